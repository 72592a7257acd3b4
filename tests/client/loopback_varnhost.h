#pragma once
// The varnhost program run by a client test in a temporary folder of its own,
// loopback only, on a free port: its server.cfg written by the test (the password and
// any further lines of the server block), optionally the starter data beside it so
// that it can play matches, its console kept in a file. The process can be stopped,
// paused and resumed by signal.
#include "tests/net/net_test_util.h"
#include "tests/net/starter_data_links.h"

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

class Loopback_varnhost {
public:
    // server_lines: more lines of the server block (game keys), each ending in '\n'.
    // with_data: the starter data made beside the built programs is linked in.
    explicit Loopback_varnhost(const std::string& password, const std::string& server_lines = "",
                               bool with_data = false) {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() /
               ("client_varnhost_" + std::to_string(getpid()) + "_" + std::to_string(++runs_));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(QV_VARNHOST, dir_ / "varnhost");
        fs::permissions(dir_ / "varnhost", fs::perms::owner_all);
        if (with_data) net_test::link_starter_data(fs::path(QV_VARNHOST).parent_path(), dir_);
        {
            net_test::Loopback_listener probe;
            port = probe.port;
        }
        std::ofstream(dir_ / "server.cfg") << "\n\n\nServer {\n        game_port        " << port
                                           << "\n        server_password  \"" << password
                                           << "\"\n        regist_server    0\n"
                                           << server_lines << "}\nEof\n";
    }
    ~Loopback_varnhost() {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }
    Loopback_varnhost(const Loopback_varnhost&) = delete;
    Loopback_varnhost& operator=(const Loopback_varnhost&) = delete;

    // Before start(): one more "NAME=value" for the program's environment.
    void add_env(const std::string& variable) { env_.push_back(variable); }

    bool start() {
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            const std::string out = (dir_ / "console.txt").string();
            if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
            dup2(fileno(stdout), 2);
            if (chdir(dir_.c_str()) != 0) _exit(125);
            setenv("QVN_LOOPBACK_ONLY", "1", 1);
            for (std::string& variable : env_) putenv(variable.data());
            const std::string exe = (dir_ / "varnhost").string();
            execl(exe.c_str(), "varnhost", static_cast<char*>(nullptr));
            _exit(127);
        }
        return net_test::wait_until([&] { return console().find("listening on port") != std::string::npos; }, 10000);
    }
    // A signal to the running program (SIGSTOP, SIGCONT, SIGKILL ...); a SIGKILL also
    // waits for its end.
    void signal(int number) {
        if (pid_ <= 0) return;
        kill(pid_, number);
        if (number == SIGKILL) {
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    std::string console() const {
        std::ifstream in(dir_ / "console.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path folder() const { return dir_; }
    uint16_t port = 0;

private:
    static inline int runs_ = 0;
    std::filesystem::path dir_;
    std::vector<std::string> env_;
    pid_t pid_ = -1;
};
