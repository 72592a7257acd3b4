/*
 * Wraps IPv4 TCP sockets, readiness polling and a wake-up event in small calls that report
 * failures by value. Addresses are passed in network byte order and ports in host order;
 * ipv4_endpoint joins the two. socket_recv and socket_send do not block and sort each outcome into
 * an Io_result, and the send-all and receive-exact loops are built on them, waiting in wait_ready
 * when the socket would block.
 */
#include "platform/os/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

// Acts on the whole process: writing to a connection the peer has closed then fails with EPIPE
// instead of ending the program.
void ignore_sigpipe() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
}

uint32_t ipv4_loopback() { return htonl(INADDR_LOOPBACK); }

bool resolve_ipv4(const char* host, uint32_t& address) {
    if (!host) return false;
    // A dotted address is taken as it stands, without the name lookup below, which can block.
    in_addr dotted{};
    if (inet_pton(AF_INET, host, &dotted) == 1) {
        address = dotted.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Asking for one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in{};
            // Copied out rather than read through a cast pointer, which avoids alignment and
            // aliasing trouble.
            std::memcpy(&in, a->ai_addr, sizeof in);
            address = in.sin_addr.s_addr;
            ok = true;
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}

Socket tcp_socket(int& err) {
    Socket s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    err = s < 0 ? errno : 0;
    return s < 0 ? NO_SOCKET : s;
}

bool socket_set_nodelay(Socket s, bool on) {
    int v = on ? 1 : 0;
    return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0;
}

bool socket_set_nonblocking(Socket s, bool on) {
    // The other status flags are read first and written back, so just O_NONBLOCK changes.
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(s, F_SETFL, flags) == 0;
}

bool socket_set_buffer_sizes(Socket s, int receive_bytes, int send_bytes) {
    bool ok = true;
    // A size of zero or less leaves the system's default. The call stands before "&& ok" so that
    // the send size is still tried when the receive size was refused.
    if (receive_bytes > 0) ok = setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receive_bytes, sizeof receive_bytes) == 0 && ok;
    if (send_bytes > 0) ok = setsockopt(s, SOL_SOCKET, SO_SNDBUF, &send_bytes, sizeof send_bytes) == 0 && ok;
    return ok;
}

namespace {
sockaddr_in ipv4_endpoint(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(port);
    return a;
}
} // namespace

Connect_status socket_connect(Socket s, uint32_t address, uint16_t port, int& err) {
    sockaddr_in a = ipv4_endpoint(address, port);
    int rc;
    do {
        rc = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    } while (rc < 0 && errno == EINTR);
    err = rc < 0 ? errno : 0;
    if (rc == 0) return Connect_status::done;
    // On a non-blocking socket the attempt goes on in the background; once the socket turns
    // writable, socket_pending_error tells how it ended.
    if (err == EINPROGRESS) return Connect_status::in_progress;
    return Connect_status::failed;
}

size_t socket_unread_bytes(Socket s) {
    int n = 0;
    if (::ioctl(s, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

// Reading SO_ERROR also clears it, so a second call returns 0 for the same failure.
int socket_pending_error(Socket s) {
    int e = 0;
    socklen_t len = sizeof e;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &e, &len) != 0) return errno;
    return e;
}

uint32_t ipv4_any() { return htonl(INADDR_ANY); }

Socket tcp_listen(uint32_t address, uint16_t port, int backlog, int& err, Listen_step* failed_step) {
    // Names the call being tried, so on failure it tells the caller which one err belongs to.
    Listen_step step = Listen_step::socket;
    Socket s = tcp_socket(err);
    if (s != NO_SOCKET) {
        int one = 1;
        // Lets a restarted server bind its port while old connections on it are still in
        // TIME_WAIT.
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = ipv4_endpoint(address, port);
        step = Listen_step::bind;
        if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            step = Listen_step::listen;
            if (::listen(s, backlog) == 0) step = Listen_step::none;
        }
        if (step != Listen_step::none) {
            // Read before close(), which may change errno.
            err = errno;
            ::close(s);
            s = NO_SOCKET;
        } else {
            err = 0;
        }
    }
    if (failed_step) *failed_step = step;
    return s;
}

int listen_backlog_max() {
    int most = SOMAXCONN;
    // Linux cuts a backlog to net.core.somaxconn, which may be raised above SOMAXCONN.
    if (FILE* f = std::fopen("/proc/sys/net/core/somaxconn", "r")) {
        int n = 0;
        // The figure can raise the result but not lower it; a larger backlog than the kernel
        // allows is simply cut.
        if (std::fscanf(f, "%d", &n) == 1 && n > most) most = n;
        std::fclose(f);
    }
    return most;
}

// Tells which port the system picked after a bind to port 0; 0 means failure.
uint16_t socket_local_port(Socket s) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

bool socket_bind_ipv4(Socket s, uint32_t address, uint16_t port) {
    sockaddr_in a = ipv4_endpoint(address, port);
    return ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

uint32_t socket_peer_ipv4(Socket s) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getpeername(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) return 0;
    return a.sin_addr.s_addr;
}

std::string ipv4_text(uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &a, text, sizeof text)) return "?";
    return text;
}

Socket tcp_accept(Socket listener, int& err) {
    Socket s;
    do {
        // The new socket does not inherit the listener's non-blocking mode on Linux; socket_recv
        // and socket_send do not depend on it, as they ask for it on each call.
        s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (s < 0 && errno == EINTR);
    err = s < 0 ? errno : 0;
    return s < 0 ? NO_SOCKET : s;
}

// Sorts failures by what the accepting loop can do next. In the first group no connection is ready
// or a single one was lost, so the listener itself is still good. When descriptors or memory run
// out, the waiting connection stays queued and the listener stays readable, so an immediate retry
// would spin.
Accept_failure accept_failure_kind(int err) {
    switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ECONNABORTED:
    case EINTR:
    case EPROTO:
        return Accept_failure::none_pending;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return Accept_failure::out_of_resources;
    default:
        return Accept_failure::other;
    }
}

namespace {
// Must be called straight after the system call, while errno still belongs to it.
Io_result io_outcome(ssize_t n) {
    Io_result r;
    if (n > 0) {
        r.kind = Io_result::data;
        r.bytes = static_cast<size_t>(n);
    } else if (n == 0) {
        r.kind = Io_result::closed;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        r.kind = Io_result::would_block;
    } else {
        r.kind = Io_result::error;
        r.err = errno;
    }
    return r;
}
} // namespace

Io_result socket_recv(Socket s, void* buffer, size_t size) {
    ssize_t n;
    do {
        n = ::recv(s, buffer, size, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return io_outcome(n);
}

Io_result socket_send(Socket s, const void* buffer, size_t size) {
    ssize_t n;
    do {
        n = ::send(s, buffer, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    Io_result r = io_outcome(n);
    // A send of zero bytes is not an end of stream.
    if (r.kind == Io_result::closed) r.kind = Io_result::data;
    return r;
}

namespace {
// Wait until the socket is ready for the given poll events; false on time-out or error.
bool wait_ready(Socket s, short events, int timeout_ms) {
    // poll also returns above zero for an error or a hang-up, so true does not promise data; the
    // caller's next send or receive brings the failure out.
    pollfd p{s, events, 0};
    int rc;
    do {
        // A signal restarts the wait with the full time-out.
        rc = ::poll(&p, 1, timeout_ms);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}
} // namespace

// Waits without limit for a slow peer. If 4000 of 10000 bytes are taken, the loop goes on with the
// other 6000. After false, part of the buffer may already have been sent.
bool socket_send_all(Socket s, const void* buffer, size_t size) {
    const auto* at = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        Io_result r = socket_send(s, at, size);
        if (r.kind == Io_result::data) {
            at += r.bytes;
            size -= r.bytes;
        } else if (r.kind == Io_result::would_block) {
            if (!wait_ready(s, POLLOUT, -1)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The time-out applies to each wait, not to the whole read: with 1000 ms, a peer sending one byte
// every 900 ms keeps it going. A result below size means time-out, end of stream or error, and
// that many bytes are in the buffer.
size_t socket_recv_exact(Socket s, void* buffer, size_t size, int timeout_ms) {
    auto* at = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < size) {
        Io_result r = socket_recv(s, at + got, size - got);
        if (r.kind == Io_result::data) {
            got += r.bytes;
        } else if (r.kind == Io_result::would_block) {
            if (!wait_ready(s, POLLIN, timeout_ms)) break;
        } else {
            break;
        }
    }
    return got;
}

void socket_shutdown_send(Socket s) {
    // Ends the sending side alone: the peer sees the end of the stream, and its remaining data can
    // still be received.
    if (s >= 0) ::shutdown(s, SHUT_WR);
}

void socket_close(Socket s) {
    if (s >= 0) ::close(s);
}

void socket_abort(Socket s) {
    if (s < 0) return;
    // Lingering for zero seconds makes close() drop unsent data and reset the connection instead
    // of ending it in order.
    linger l{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(s);
}

int poll_wait(Poll_item* items, size_t count, int timeout_ms) {
    // Small sets live on the stack; the transport's table holds at most 64 sockets.
    constexpr size_t kStack = 80;
    pollfd stack[kStack];
    pollfd* fds = stack;
    pollfd* heap = nullptr;
    // heap stays null for small sets, so the delete[] on each way out then does nothing.
    if (count > kStack) fds = heap = new pollfd[count];
    for (size_t i = 0; i < count; ++i) {
        fds[i].fd = items[i].fd;
        fds[i].events = static_cast<short>(((items[i].want & POLL_READ) ? POLLIN : 0) |
                                           ((items[i].want & POLL_WRITE) ? POLLOUT : 0));
        fds[i].revents = 0;
    }
    int rc = ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
    // Returns before the got fields are written, so they keep their earlier values.
    if (rc < 0) {
        delete[] heap;
        return errno == EINTR ? 0 : -1;
    }
    for (size_t i = 0; i < count; ++i) {
        short r = fds[i].revents;
        // Errors, hang-ups and invalid descriptors are reported even for an item that did not ask
        // for them.
        items[i].got = static_cast<uint16_t>(((r & POLLIN) ? POLL_READ : 0) | ((r & POLLOUT) ? POLL_WRITE : 0) |
                                             ((r & POLLERR) ? POLL_ERROR : 0) | ((r & POLLHUP) ? POLL_HANGUP : 0) |
                                             ((r & POLLNVAL) ? POLL_INVALID : 0));
    }
    delete[] heap;
    return rc;
}

// Non-blocking, so drain() returns at once when nothing is pending.
Wake_event::Wake_event() { fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

Wake_event::~Wake_event() {
    if (fd_ >= 0) ::close(fd_);
}

void Wake_event::signal() {
    uint64_t one = 1;
    // The counter cannot overflow in practice; a full counter is still signalled.
    ssize_t n = ::write(fd_, &one, sizeof one);
    (void)n;
}

// One read takes the whole count and resets it to zero: three signals before a drain make a single
// wake-up.
void Wake_event::drain() {
    uint64_t value;
    ssize_t n = ::read(fd_, &value, sizeof value);
    (void)n;
}

} // namespace qv
