// qv_bots run against a scripted server: its clients join, print what they see, select
// a machine, and the exit status tells whether every client joined.
#include "net/messages.h"
#include "lobby_test_server.h"
#include "qv_bots_process.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace net_test;

class Qv_bots_run : public Pool_checked {
protected:
    void TearDown() override {
        net.stop();
        Pool_checked::TearDown();
    }

    // Start qv_bots with the listener's port and the given arguments.
    void launch(std::vector<std::string> args) { ASSERT_TRUE(bots_.launch(listener.port, std::move(args))); }
    // Accept n connections into the transport.
    void accept(int n) {
        for (int i = 0; i < n; ++i) {
            qv::Poll_item item{listener.fd, qv::POLL_READ, 0};
            ASSERT_EQ(qv::poll_wait(&item, 1, net_test::DEADLINE_MS), 1) << "qv_bots never connected";
            ASSERT_NE(net.adopt(listener.accept()), 0u);
        }
        ASSERT_TRUE(net.start());
    }
    // The next message from a client that is not a connection event.
    PacketData* next_message() {
        for (;;) {
            PacketData* p = pop_within(queues, 0, net_test::DEADLINE_MS);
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
    int finish(std::string& output) { return bots_.finish(output); }

    Receive_queues queues;
    Network net{queues};
    Loopback_listener listener;
    Qv_bots_process bots_;
};

TEST_F(Qv_bots_run, EveryClientJoinsSeesTheRoomAndSelectsAMachine) {
    // The run's time must hold the start, both joins and both selections on a busy
    // machine; it ends only when that time is up.
    launch({"--count", "2", "--name", "b", "--select", "--seconds", "10"});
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
    EXPECT_EQ(finish(out), 1) << out;
    EXPECT_NE(out.find("bot 1 refused: パスワードが違います\n"), std::string::npos) << out;
    // The refusal ended the run, not its time: that end would have said so.
    EXPECT_EQ(out.find("did not join"), std::string::npos) << out;
}

TEST_F(Qv_bots_run, AClientThatHasNotJoinedWhenTheTimeIsUpFailsTheRun) {
    launch({"--count", "1", "--seconds", "1"});
    accept(1);
    std::string out;
    EXPECT_EQ(finish(out), 1) << out;
    EXPECT_NE(out.find("bot 1 did not join within 1 s\n"), std::string::npos) << out;
}

} // namespace
