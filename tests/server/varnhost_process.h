#pragma once
// The varnhost program run in a temporary folder of its own on a loopback port, and raw
// peers that connect to it, say hello and ping it.
#include "server_test_util.h"
#include "tests/net/program_process.h"
#include "tests/net/starter_data_links.h"

#include "net/messages.h"
#include "server/server_cfg.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace server_test {

inline uint16_t free_port() {
    net_test::Loopback_listener probe;
    return probe.port;
}

// One run of the program in a temporary folder, its console in a file there.
class Varnhost {
public:
    // with_data: the starter data made beside the built programs is linked in beside it.
    // tune: changes to the default configuration written for the run.
    Varnhost(const std::string& password, const std::string& extra_env = "", bool with_data = false,
             void (*tune)(Server_cfg&) = nullptr)
        : program_(QV_VARNHOST, "varnhost_test", with_data) {
        if (!extra_env.empty()) program_.add_env(extra_env);
        port = free_port();
        cfg.set_defaults();
        cfg.item.game_port = port;
        std::snprintf(cfg.item.server_password, sizeof cfg.item.server_password, "%s", password.c_str());
        if (tune) tune(cfg);
        write_cfg();
    }

    bool start() {
        // The program works from its own folder whatever the folder it was started in.
        if (!program_.launch(false)) return false;
        return wait_for("listening on port");
    }
    // Starts the program without waiting for it to listen.
    bool launch() { return program_.launch(false); }
    std::string console() const { return program_.console(); }
    bool wait_for(const std::string& text, uint32_t timeout_ms = net_test::DEADLINE_MS) const {
        return net_test::wait_until([&] { return console().find(text) != std::string::npos; }, timeout_ms);
    }
    // Send a signal and wait for the exit; the exit code, or -1 when it did not end.
    int stop(int signal_number) {
        if (!program_.running()) return -1;  // never started, or already stopped: signal nothing
        program_.signal(signal_number);
        return program_.wait_exit(net_test::DEADLINE_MS);
    }
    std::filesystem::path folder() const { return program_.folder(); }
    // Before start(): one more "NAME=value" for the program's environment.
    void add_env(const std::string& variable) { program_.add_env(variable); }
    // Before start(): the program is run by a user without privileges, so that the
    // permissions of its files count: the test's own user when that is not root, else
    // "nobody". False, with why set, when the test runs as root and cannot become that
    // user or that user cannot run the program in its folder.
    bool run_unprivileged(std::string& why) {
        if (geteuid() != 0) return true;
        const passwd* user = getpwnam("nobody");
        if (!user) {
            why = "there is no user \"nobody\" to run the server as";
            return false;
        }
        program_.run_as(user->pw_uid, user->pw_gid);
        switch (program_.can_run_as()) {
        case 0: return true;
        case 1: why = "this test cannot change its user to \"nobody\""; return false;
        default: why = "\"nobody\" cannot run the server in " + folder().string(); return false;
        }
    }
    // Waits for the program's end: its exit code, or -1 when it did not end in time.
    int wait_exit(uint32_t timeout_ms = net_test::DEADLINE_MS) { return program_.wait_exit(timeout_ms); }
    // Before start(): server.cfg written again from `cfg` (changed by the caller).
    void write_cfg() { std::ofstream(program_.folder() / "server.cfg") << server_cfg_text(cfg); }

    uint16_t port = 0;
    Server_cfg cfg;

private:
    net_test::Program_process program_;
};

struct Peer {
    qv::Socket fd = qv::NO_SOCKET;
    int32_t id = -1;
    Peer() = default;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    Peer(Peer&& o) noexcept : fd(o.fd), id(o.id) { o.fd = qv::NO_SOCKET; }
    ~Peer() {
        if (fd != qv::NO_SOCKET) qv::socket_close(fd);
    }
};

inline bool send_block(const Peer& p, const PacketData& m) { return qv::socket_send_all(p.fd, m.wire, m.wire_size); }

inline PacketData hello(uint8_t key_seed, const char* name, const char* password) {
    uint8_t key[16];
    for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(key_seed * 16 + i);
    PacketData p;
    make_client_hello(p, key, name, password);
    return p;
}

// receive_buffer: the socket's receive buffer (0: the system's own); local_address: the
// loopback address the connection comes from (0: 127.0.0.1).
inline Peer connect_to(const Varnhost& server, int receive_buffer = 0, uint32_t local_address = 0) {
    Peer p;
    p.fd = net_test::raw_connect(server.port, receive_buffer, local_address);
    return p;
}

// Connects and says hello; the reply and, in the lobby, the rule are read.
inline Peer join(const Varnhost& server, uint8_t key_seed, const char* name, const char* password,
                 int receive_buffer = 0, uint32_t local_address = 0) {
    Peer p = connect_to(server, receive_buffer, local_address);
    if (p.fd == qv::NO_SOCKET || !send_block(p, hello(key_seed, name, password))) return p;
    const Bytes reply = read_message(p.fd);
    if (message_type(reply) != PACKET_TYPE_SERVER_HELLO) return p;
    p.id = static_cast<int32_t>(le32(reply.data() + 20));
    if (message_type(read_message(p.fd)) != PACKET_TYPE_GAME_RULE) p.id = -1;
    return p;
}

// The next message of a type, skipping others; empty when none came in time.
inline Bytes next_of(const Peer& p, uint32_t type, int timeout_ms = net_test::DEADLINE_MS) {
    for (;;) {
        Bytes m = read_message(p.fd, timeout_ms);
        if (m.empty() || message_type(m) == type) return m;
    }
}

// The server still answers: a ping comes back (other messages before it are skipped).
inline bool answers_ping(const Peer& p) {
    PacketData ping;
    make_ping(ping, 4242);
    if (!send_block(p, ping)) return false;
    const Bytes reply = next_of(p, PACKET_TYPE_PING_REPLY);
    return !reply.empty() && le32(reply.data() + 20) == 4242;
}

// Send the unit (unit_messages whole messages) again and again for ms milliseconds, as
// fast as the server takes it, reading away whatever the server sends meanwhile; the
// messages sent. The socket is left non-blocking.
inline uint64_t flood_for(qv::Socket fd, const std::vector<uint8_t>& unit, uint64_t ms, size_t unit_messages) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < 64 * 1024) bytes.insert(bytes.end(), unit.begin(), unit.end());
    qv::socket_set_nonblocking(fd, true);
    uint64_t sent = 0;
    size_t at = 0;
    uint8_t sink[16384];
    const uint64_t end = qv::monotonic_ms() + ms;
    while (qv::monotonic_ms() < end) {
        bool moved = false;
        const qv::Io_result out = qv::socket_send(fd, bytes.data() + at, bytes.size() - at);
        if (out.kind == qv::Io_result::data) {
            sent += out.bytes;
            at = (at + out.bytes) % bytes.size();
            moved = true;
        } else if (out.kind != qv::Io_result::would_block) {
            break;
        }
        const qv::Io_result in = qv::socket_recv(fd, sink, sizeof sink);
        if (in.kind == qv::Io_result::data) moved = true;
        else if (in.kind != qv::Io_result::would_block) break;
        if (!moved) {
            qv::Poll_item item{fd, static_cast<uint16_t>(qv::POLL_READ | qv::POLL_WRITE), 0};
            qv::poll_wait(&item, 1, 5);
        }
    }
    return sent * unit_messages / unit.size();
}

} // namespace server_test
