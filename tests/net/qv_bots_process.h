#pragma once
// qv_bots run as a child process for the tests, its output (both streams) kept in a
// file until it ends.
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace net_test {

// The frame tick of the programs of a match test that plays whole matches for what
// happens in them, not for their timing: the clients' frames come as fast as the
// server steps them.
inline const std::string FAST_TICK = "QVN_TICK_PERCENT=1";

class Qv_bots_process {
public:
    Qv_bots_process() = default;
    Qv_bots_process(const Qv_bots_process&) = delete;
    Qv_bots_process& operator=(const Qv_bots_process&) = delete;
    ~Qv_bots_process() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (!out_path_.empty()) std::remove(out_path_.c_str());
    }

    // Before launch(): one more "NAME=value" for the program's environment (such as
    // FAST_TICK).
    void add_env(const std::string& variable) { env_.push_back(variable); }

    // Start qv_bots against 127.0.0.1:port with the given arguments. False when it
    // could not be started.
    bool launch(uint16_t port, std::vector<std::string> args) {
        static int serial = 0;
        out_path_ = ::testing::TempDir() + "qv_bots_out_" + std::to_string(getpid()) + "_" +
                    std::to_string(++serial) + ".txt";
        args.insert(args.begin(), {"qv_bots", "--host", "127.0.0.1", "--port", std::to_string(port)});
        child_ = fork();
        if (child_ < 0) return false;
        if (child_ == 0) {
            const int fd = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            for (std::string& variable : env_) putenv(variable.data());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(QV_BOTS, argv.data());
            _exit(127);
        }
        return true;
    }

    // The exit code (-1 when it did not end within timeout_ms, or not normally) and
    // everything it printed.
    int finish(std::string& output, uint64_t timeout_ms = 15000) {
        int status = -1;
        const uint64_t t0 = qv::monotonic_ms();
        while (waitpid(child_, &status, WNOHANG) == 0) {
            if (qv::monotonic_ms() - t0 > timeout_ms) {
                kill(child_, SIGKILL);
                waitpid(child_, &status, 0);
                status = -1;
                break;
            }
            qv::sleep_ms(5);
        }
        child_ = -1;
        std::ifstream in(out_path_);
        std::stringstream ss;
        ss << in.rdbuf();
        output = ss.str();
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t child_ = -1;
    std::string out_path_;
    std::vector<std::string> env_;
};

} // namespace net_test
