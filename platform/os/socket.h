#pragma once
// TCP over IPv4, readiness waits and a wake-up event: the small part of the POSIX
// socket interface the network layer and its tests use. Nothing above platform/
// includes the system's socket headers; it calls these instead.
//
// Every send passes MSG_NOSIGNAL, so writing to a peer that has gone away returns an
// error instead of raising SIGPIPE; ignore_sigpipe() covers the rest of the process.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// A socket descriptor; NO_SOCKET is none.
using Socket = int;
constexpr Socket NO_SOCKET = -1;

// SIGPIPE is ignored from here on (idempotent).
void ignore_sigpipe();

// 127.0.0.1 as an address value of this layer (network byte order).
uint32_t ipv4_loopback();
// The IPv4 address of a host name or a dotted address; false when it has none.
bool resolve_ipv4(const char* host, uint32_t& address);

// A new TCP socket (blocking, close-on-exec); NO_SOCKET with the reason in err.
Socket tcp_socket(int& err);
bool socket_set_nodelay(Socket s, bool on);
bool socket_set_nonblocking(Socket s, bool on);
// Kernel buffer sizes; 0 leaves that one as it is. Set before connecting or
// listening for the value to shape the connection's window.
bool socket_set_buffer_sizes(Socket s, int receive_bytes, int send_bytes);

enum class Connect_status { done, in_progress, failed };
// Connect to address:port. A non-blocking socket gives in_progress; the outcome is
// then reported as writability and socket_pending_error().
Connect_status socket_connect(Socket s, uint32_t address, uint16_t port, int& err);
// The error left on the socket (SO_ERROR, cleared by reading it); 0 when none.
int socket_pending_error(Socket s);
// Bytes received on the socket and not yet read (0 when none, or unknown).
size_t socket_unread_bytes(Socket s);

// A listening socket bound to address:port (port 0: any free port) with address reuse.
// NO_SOCKET with the reason in err; failed_step, when given, tells which call failed.
enum class Listen_step : uint8_t { none, socket, bind, listen };
Socket tcp_listen(uint32_t address, uint16_t port, int backlog, int& err, Listen_step* failed_step = nullptr);
// The largest backlog of pending connections the system keeps for a listening socket
// (its own limit where it says one, else the platform's SOMAXCONN): a larger one is cut
// to it.
int listen_backlog_max();
// 0.0.0.0: every local address (network byte order, like ipv4_loopback()).
uint32_t ipv4_any();
// The local port a socket is bound to; 0 on failure.
uint16_t socket_local_port(Socket s);
// Bind a socket to a local address (port 0: any free port) before connecting, so the
// connection comes from that address.
bool socket_bind_ipv4(Socket s, uint32_t address, uint16_t port);
// The IPv4 address of a connected socket's peer (network byte order); 0 when unknown.
uint32_t socket_peer_ipv4(Socket s);
// An address as dotted text ("127.0.0.1").
std::string ipv4_text(uint32_t address);
// The next pending connection of a listening socket; NO_SOCKET with the reason in err
// when there is none or the accept failed. The new socket is close-on-exec and blocking.
Socket tcp_accept(Socket listener, int& err);
// What a failed accept's err means: nothing was pending (or the newcomer gave up
// before it was taken), the process or system is out of descriptors or memory (the
// pending connection stays and the listener stays readable), or another failure.
enum class Accept_failure : uint8_t { none_pending, out_of_resources, other };
Accept_failure accept_failure_kind(int err);

// The outcome of one non-blocking read or write.
struct Io_result {
    enum Kind : uint8_t { data, would_block, closed, error };
    Kind kind = error;
    size_t bytes = 0;  // bytes moved (data)
    int err = 0;       // the system's error number (error)
};
// One recv of at most size bytes without waiting; closed means the peer ended its side.
Io_result socket_recv(Socket s, void* buffer, size_t size);
// One send of at most size bytes without waiting and without SIGPIPE.
Io_result socket_send(Socket s, const void* buffer, size_t size);

// Blocking helpers for simple peers (tests, benchmarks): the whole buffer or failure.
bool socket_send_all(Socket s, const void* buffer, size_t size);
// Bytes received into buffer (up to size) before the peer closed, an error, or
// timeout_ms passed without data; size when all arrived.
size_t socket_recv_exact(Socket s, void* buffer, size_t size, int timeout_ms);

// No more sends on this socket (the peer reads an end of stream).
void socket_shutdown_send(Socket s);
void socket_close(Socket s);
// Close so that the peer sees a reset instead of an orderly end.
void socket_abort(Socket s);

// Readiness of several descriptors at once.
enum Poll_bits : uint16_t {
    POLL_READ = 1,      // data or an end of stream to read
    POLL_WRITE = 2,     // room to send; also a finished connect
    POLL_ERROR = 4,     // an error is pending
    POLL_HANGUP = 8,    // both directions are shut
    POLL_INVALID = 16,  // not an open descriptor
};
struct Poll_item {
    int fd = -1;
    uint16_t want = 0;  // POLL_READ and/or POLL_WRITE
    uint16_t got = 0;   // filled by poll_wait
};
// Wait until one item is ready or timeout_ms passes (-1: no limit). The number of
// ready items, 0 on time-out or an interrupted wait, -1 when the wait failed.
int poll_wait(Poll_item* items, size_t count, int timeout_ms);

// A counter descriptor that becomes readable when signalled: wakes a thread that
// waits in poll_wait. Signals before the wait are not lost.
class Wake_event {
public:
    Wake_event();
    ~Wake_event();
    Wake_event(const Wake_event&) = delete;
    Wake_event& operator=(const Wake_event&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void signal();
    // Reset to not signalled.
    void drain();

private:
    int fd_ = -1;
};

} // namespace qv
