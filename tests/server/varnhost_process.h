#pragma once
// The varnhost program run in a temporary folder of its own on a loopback port, and raw
// peers that connect to it, say hello and ping it.
#include "server_test_util.h"
#include "tests/net/starter_data_links.h"

#include "net/messages.h"
#include "server/server_cfg.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
             void (*tune)(Server_cfg&) = nullptr) {
        namespace fs = std::filesystem;
        if (!extra_env.empty()) env_.push_back(extra_env);
        dir_ = fs::temp_directory_path() / ("varnhost_test_" + std::to_string(getpid()) + "_" + std::to_string(++runs_));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(QV_VARNHOST, dir_ / "varnhost");
        fs::permissions(dir_ / "varnhost", fs::perms::owner_all);
        if (with_data) net_test::link_starter_data(fs::path(QV_VARNHOST).parent_path(), dir_);
        port = free_port();
        cfg.set_defaults();
        cfg.item.game_port = port;
        std::snprintf(cfg.item.server_password, sizeof cfg.item.server_password, "%s", password.c_str());
        if (tune) tune(cfg);
        write_cfg();
    }
    ~Varnhost() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }

    bool start() {
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            // The program works from its own folder whatever the folder it was started in.
            const std::string out = (dir_ / "console.txt").string();
            std::FILE* f = std::freopen(out.c_str(), "w", stdout);
            if (!f) _exit(126);
            dup2(fileno(stdout), 2);
            setenv("QVN_LOOPBACK_ONLY", "1", 1);
            for (std::string& variable : env_) putenv(variable.data());
            const std::string exe = (dir_ / "varnhost").string();
            execl(exe.c_str(), "varnhost", static_cast<char*>(nullptr));
            _exit(127);
        }
        return wait_for("listening on port");
    }
    std::string console() const {
        std::ifstream in(dir_ / "console.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool wait_for(const std::string& text, uint32_t timeout_ms = 10000) const {
        return net_test::wait_until([&] { return console().find(text) != std::string::npos; }, timeout_ms);
    }
    // Send a signal and wait for the exit; the exit code, or -1 when it did not end.
    int stop(int signal_number) {
        if (pid_ <= 0) return -1;  // never started, or already stopped: signal nothing
        kill(pid_, signal_number);
        int status = 0;
        const bool ended = net_test::wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 15000);
        pid_ = -1;
        if (!ended || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    std::filesystem::path folder() const { return dir_; }
    // Before start(): one more "NAME=value" for the program's environment.
    void add_env(const std::string& variable) { env_.push_back(variable); }
    // Before start(): server.cfg written again from `cfg` (changed by the caller).
    void write_cfg() { std::ofstream(dir_ / "server.cfg") << server_cfg_text(cfg); }

    uint16_t port = 0;
    Server_cfg cfg;

private:
    static inline int runs_ = 0;
    std::filesystem::path dir_;
    std::vector<std::string> env_;
    pid_t pid_ = -1;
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

inline Peer connect_to(const Varnhost& server) {
    Peer p;
    p.fd = net_test::raw_connect(server.port);
    return p;
}

// Connects and says hello; the reply and, in the lobby, the rule are read.
inline Peer join(const Varnhost& server, uint8_t key_seed, const char* name, const char* password) {
    Peer p = connect_to(server);
    if (p.fd == qv::NO_SOCKET || !send_block(p, hello(key_seed, name, password))) return p;
    const Bytes reply = read_message(p.fd);
    if (message_type(reply) != PACKET_TYPE_SERVER_HELLO) return p;
    p.id = static_cast<int32_t>(le32(reply.data() + 20));
    if (message_type(read_message(p.fd)) != PACKET_TYPE_GAME_RULE) p.id = -1;
    return p;
}

// The next message of a type, skipping others; empty when none came in time.
inline Bytes next_of(const Peer& p, uint32_t type, int timeout_ms = 5000) {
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

} // namespace server_test
