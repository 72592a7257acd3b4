// qv_bots run against a scripted server: its clients join, print what they see, select
// a machine, and the exit status tells whether every client joined.
#include "net/messages.h"
#include "lobby_test_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace net_test;

class Qv_bots_run : public Pool_checked {
protected:
    void TearDown() override {
        net.stop();
        Pool_checked::TearDown();
    }

    // Start qv_bots with the listener's port and the given arguments; its output goes
    // to a file.
    void launch(std::vector<std::string> args) {
        out_path_ = ::testing::TempDir() + "qv_bots_out_" + std::to_string(getpid()) + ".txt";
        const std::string port = std::to_string(listener.port);
        args.insert(args.begin(), {"qv_bots", "--host", "127.0.0.1", "--port", port});
        child_ = fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            const int fd = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(QV_BOTS, argv.data());
            _exit(127);
        }
    }
    // Accept n connections into the transport.
    void accept(int n) {
        for (int i = 0; i < n; ++i) {
            qv::Poll_item item{listener.fd, qv::POLL_READ, 0};
            ASSERT_EQ(qv::poll_wait(&item, 1, 10000), 1) << "qv_bots never connected";
            ASSERT_NE(net.adopt(listener.accept()), 0u);
        }
        ASSERT_TRUE(net.start());
    }
    // The next message from a client that is not a connection event.
    PacketData* next_message() {
        for (;;) {
            PacketData* p = pop_within(queues, 0, 10000);
            if (!p || (packet_type(*p) != T_CONNECT && packet_type(*p) != T_DISCONNECT)) return p;
            release_packet(p);
        }
    }
    bool send(uint32_t conn, uint32_t type, const std::vector<uint8_t>& payload) {
        Frame_spec f;
        f.type = type;
        f.payload = payload;
        return net.send_packet(conn, block_of(frame_bytes(f)));
    }
    // The exit code (-1 when it did not end within 15 s) and the output.
    int finish(std::string& output) {
        int status = -1;
        const uint64_t t0 = qv::monotonic_ms();
        while (waitpid(child_, &status, WNOHANG) == 0) {
            if (qv::monotonic_ms() - t0 > 15000) {
                kill(child_, SIGKILL);
                waitpid(child_, &status, 0);
                return -1;
            }
            qv::sleep_ms(5);
        }
        std::ifstream in(out_path_);
        std::stringstream ss;
        ss << in.rdbuf();
        output = ss.str();
        std::remove(out_path_.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    Receive_queues queues;
    Network net{queues};
    Loopback_listener listener;
    pid_t child_ = -1;
    std::string out_path_;
};

TEST_F(Qv_bots_run, EveryClientJoinsSeesTheRoomAndSelectsAMachine) {
    launch({"--count", "2", "--name", "b", "--select", "--seconds", "3"});
    accept(2);
    // Answer each hello: ids 1 and 2 in order of arrival, then the rule (machine 3 is
    // the first allowed, map 5).
    std::vector<uint8_t> rule = rule_payload(1, 4, 5);
    rule[620 + 3] = 1;
    rule[620 + 6] = 1;
    std::map<uint32_t, std::string> names;
    for (uint32_t id = 1; id <= 2; ++id) {
        PacketData* p = next_message();
        ASSERT_NE(p, nullptr);
        Held h(p);
        ASSERT_EQ(packet_type(*p), T_CLIENT_HELLO);
        const std::string name(reinterpret_cast<const char*>(p->wire + 20 + 72));
        names[p->socket] = name;
        ASSERT_TRUE(send(p->socket, T_SERVER_HELLO, hello_reply(id, 1, {{id, name}}, 2)));
        ASSERT_TRUE(send(p->socket, T_GAME_RULE, rule));
        ASSERT_TRUE(send(p->socket, T_CHAT, chat_payload("Bob", 0, "hi")));
    }
    EXPECT_EQ(names.size(), 2u);
    for (const auto& [conn, name] : names) EXPECT_TRUE(name == "b1" || name == "b2") << name;

    // Both select machine 3.
    for (int i = 0; i < 2; ++i) {
        PacketData* p = next_message();
        ASSERT_NE(p, nullptr);
        Held h(p);
        ASSERT_EQ(packet_type(*p), T_SELECT_STATE);
        EXPECT_EQ(get_at(p->wire + 20 + 48), 2u) << "state selected";
        EXPECT_EQ(get_at(p->wire + 20 + 52), 3u) << "machine";
    }
    std::string out;
    EXPECT_EQ(finish(out), 0) << out;
    for (const char* line : {"bot 1 joined id=", "bot 2 joined id=", "bot 1 rule map=5 key_rate=1 delay=4",
                             "bot 2 rule map=5 key_rate=1 delay=4", "bot 1 chat Bob: hi", "bot 2 chat Bob: hi",
                             "bot 1 selected machine=3", "bot 2 selected machine=3"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(Qv_bots_run, ARefusedClientEndsTheRunWithTheServersText) {
    launch({"--count", "1", "--seconds", "10"});
    accept(1);
    PacketData* p = next_message();
    ASSERT_NE(p, nullptr);
    Held h(p);
    ASSERT_EQ(packet_type(*p), T_CLIENT_HELLO);
    ASSERT_TRUE(send(p->socket, T_ERROR, text_payload(text_of(TEXT_WRONG_PASSWORD))));
    std::string out;
    const uint64_t t0 = qv::monotonic_ms();
    EXPECT_EQ(finish(out), 1) << out;
    EXPECT_LT(qv::monotonic_ms() - t0, 5000u) << "the refusal ends the run at once";
    EXPECT_NE(out.find("bot 1 refused: パスワードが違います\n"), std::string::npos) << out;
}

TEST_F(Qv_bots_run, AClientThatHasNotJoinedWhenTheTimeIsUpFailsTheRun) {
    launch({"--count", "1", "--seconds", "1"});
    accept(1);
    std::string out;
    EXPECT_EQ(finish(out), 1) << out;
    EXPECT_NE(out.find("bot 1 did not join within 1 s\n"), std::string::npos) << out;
}

} // namespace
