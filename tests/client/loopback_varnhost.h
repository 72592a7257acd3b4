#pragma once
// The varnhost program run by a client test in a temporary folder of its own,
// loopback only, on a free port: its server.cfg written by the test (the password and
// any further lines of the server block), optionally the starter data beside it so
// that it can play matches, its console kept in a file. The process can be stopped,
// paused and resumed by signal.
#include "tests/net/net_test_util.h"
#include "tests/net/program_process.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

class Loopback_varnhost {
public:
    // server_lines: more lines of the server block (game keys), each ending in '\n'.
    // with_data: the starter data made beside the built programs is linked in.
    explicit Loopback_varnhost(const std::string& password, const std::string& server_lines = "",
                               bool with_data = false)
        : program_(QV_VARNHOST, "client_varnhost", with_data) {
        {
            net_test::Loopback_listener probe;
            port = probe.port;
        }
        std::ofstream(program_.folder() / "server.cfg") << "\n\n\nServer {\n        game_port        " << port
                                                        << "\n        server_password  \"" << password
                                                        << "\"\n        regist_server    0\n"
                                                        << server_lines << "}\nEof\n";
    }
    Loopback_varnhost(const Loopback_varnhost&) = delete;
    Loopback_varnhost& operator=(const Loopback_varnhost&) = delete;

    // Before start(): one more "NAME=value" for the program's environment.
    void add_env(const std::string& variable) { program_.add_env(variable); }

    bool start() {
        if (!program_.launch(true)) return false;
        return net_test::wait_until([&] { return console().find("listening on port") != std::string::npos; }, net_test::DEADLINE_MS);
    }
    // A signal to the running program (SIGSTOP, SIGCONT, SIGKILL ...); a SIGKILL also
    // waits for its end.
    void signal(int number) {
        program_.signal(number);
        if (number == SIGKILL) program_.wait_exit(10000);
    }
    std::string console() const { return program_.console(); }
    std::filesystem::path folder() const { return program_.folder(); }
    uint16_t port = 0;

private:
    net_test::Program_process program_;
};
