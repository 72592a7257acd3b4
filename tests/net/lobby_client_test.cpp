// The lobby client against a scripted server over loopback: joining, refusals,
// connections that fail or break, the lobby messages, and chat with its filter.
#include "net/lobby_client.h"

#include "net/compressed_batch.h"
#include "net/network.h"
#include "net/player_manager.h"
#include "lobby_test_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace net_test;

// The limit for an attempt that is expected to be decided. Tests that expect no decision pass a
// short wait of their own instead.
constexpr uint32_t DECIDE_MS = DEADLINE_MS;

// The bytes run from 1 to 16, all different and none zero, so the hello test can tell a shifted,
// reordered or missing key from a correct one.
qv::Guid test_key() {
    qv::Guid g;
    for (uint8_t i = 0; i < 16; ++i) g.bytes[i] = static_cast<uint8_t>(i + 1);
    return g;
}

// Runs a real client network against a scripted server in the same process. Nothing advances the
// client by itself: the join moves on only through lobby_join_step, and lobby messages are handled
// only through lobby_poll, so a test decides when each is read.
class Lobby_client_test : public Pool_checked {
protected:
    void SetUp() override {
        Pool_checked::SetUp();
        rule.set_defaults();
        store("Al", "pw", server.listener.port);
    }
    // Both networks are stopped before the base's teardown runs, so neither is still at work on
    // its connections and messages by then.
    void TearDown() override {
        client_net.stop();
        server.net.stop();
        Pool_checked::TearDown();
    }

    // Replaces the client's settings as a whole, so a test may call it again before a new attempt
    // to change the name, password or port. Each strncpy leaves the last byte of its field as
    // set_defaults made it and cuts longer text.
    void store(const char* name, const char* password, uint16_t port) {
        _NETCONFIG cfg;
        cfg.set_defaults();
        std::strncpy(cfg.name, name, sizeof cfg.name - 1);
        std::strncpy(cfg.password, password, sizeof cfg.password - 1);
        cfg.port = port;
        lobby_store_settings(client, test_key(), cfg);
    }

    // lobby_join_step once a millisecond until it decides or the time is up (-1).
    int join_until_decided(uint32_t timeout_ms = DECIDE_MS) {
        // The predicate stores each answer in result, so after the wait it holds the last one. If
        // that is still pending, the time ran out, and -1 keeps this apart from joined and failed.
        int result = -1;
        wait_until([&] { return (result = lobby_join_step(client)) != LOBBY_JOIN_PENDING; }, timeout_ms);
        return result == LOBBY_JOIN_PENDING ? -1 : result;
    }
    // Looks only at join_step and ignores the answer of lobby_join_step, so an attempt that fails
    // on the way is noticed as a time-out and not at once.
    bool join_until_step(uint8_t step) {
        return wait_until([&] {
            lobby_join_step(client);
            return client.join_step == step;
        });
    }

    // Connect, accept, and take the client's hello at the server; the hello's payload
    // is copied out.
    bool reach_hello(std::vector<uint8_t>* hello = nullptr) {
        // The order matters: the client must have started connecting before the server can accept
        // it, and its hello goes out only from a later join step. Reading at the server before
        // that step would just wait.
        if (lobby_connect(client) != LOBBY_CONNECT_STARTED) return false;
        if (!server.accept_client() || !join_until_step(JOIN_STEP_HELLO_SENT)) return false;
        PacketData* p = server.next();
        // The holder is made before the checks, so the returns below it are covered as well as the
        // successful one.
        Held h(p);
        if (!p || packet_type(*p) != T_CLIENT_HELLO) return false;
        // The payload starts after the 20 header bytes. packet_length also counts the 4 tail
        // bytes, hence the subtraction: a length of 112 gives 108 bytes of payload.
        if (hello) hello->assign(p->wire + 20, p->wire + 20 + packet_length(*p) - 4);
        return true;
    }

    // A whole join: this client gets id 5 in a room where Bob (id 3) already is.
    bool join(uint32_t kind = 2) {
        // Kind 2 joins a room in its lobby, kind 1 a room with a match under way, which sets
        // watching. The reply has to list the new player too, or it is refused as malformed.
        if (!reach_hello()) return false;
        server.send(T_SERVER_HELLO, hello_reply(5, 2, {{3, "Bob", 1}, {5, "Al"}}, kind));
        return join_until_decided() == LOBBY_JOIN_JOINED;
    }

    // The attempt ends with this step and reason, the room left empty.
    void expect_failed(uint8_t step, Lobby_failure why) {
        // A failed ASSERT here leaves only this helper. The calling test goes on, so what it
        // checks next may fail as a consequence.
        ASSERT_EQ(join_until_decided(), LOBBY_JOIN_FAILED);
        EXPECT_EQ(client.join_step, step);
        EXPECT_EQ(client.failure, why);
        // Whatever the reason of the failure, the frame counter must end at 9999.
        EXPECT_EQ(client.join_frames, 9999);
        EXPECT_TRUE(room.players.empty());
    }
    // The next thing the server sees is the end of the client's connection.
    bool server_sees_close() {
        // A connection's end reaches the server as a message in its queue like the others. This
        // takes just one message, so whatever the client sent earlier must have been read before,
        // or the answer is false.
        PacketData* p = server.next();
        Held h(p);
        return p && packet_type(*p) == T_DISCONNECT;
    }

    // Wait until n messages wait on the client's channel 0.
    bool queued(size_t n) {
        // Lets a test be sure that messages have arrived before it polls. Without it, lobby_poll
        // could find an empty queue and answer that there is nothing, which is also the right
        // answer for many handled messages.
        return wait_until([&] { return client_queues.size(0) >= n; });
    }
    // Send one message and handle it: lobby_poll's answer.
    int deliver(uint32_t type, const std::vector<uint8_t>& payload) {
        // The queue should be empty beforehand: a message still waiting would satisfy queued(1)
        // and could be polled in place of the new one. The -1 means that the message was not sent
        // or did not arrive in time.
        if (!server.send(type, payload) || !queued(1)) return -1;
        return lobby_poll(client);
    }
    std::vector<uint32_t> room_ids() {
        // The ids come in the order in which the room iterates, and the tests compare them with
        // ascending lists.
        std::vector<uint32_t> ids;
        for (const auto& [key, player] : room.players) ids.push_back(key);
        return ids;
    }

    // The order of these members matters. The network and the batch queue are built on
    // client_queues, and the client on the network, room, rule and batches, so each is declared
    // after what it refers to and destroyed before it.
    Scripted_server server;
    Receive_queues client_queues;
    Network client_net{client_queues};
    Player_Manager room;
    _GAMERULE rule;
    COMPRESSED_PACKET_QUEUE batches{client_queues};
    Lobby_client client{client_net, room, rule, &batches};
};

// ---- joining ------------------------------------------------------------------------------

TEST_F(Lobby_client_test, AJoinSendsTheHelloAndFillsTheRoomFromTheReply) {
    ASSERT_EQ(lobby_connect(client), LOBBY_CONNECT_STARTED);
    EXPECT_EQ(client.join_step, JOIN_STEP_CONNECTING);
    EXPECT_NE(client.server_conn, 0u);
    EXPECT_EQ(batches.server_connection(), client.server_conn) << "fragments are taken from the server only";
    ASSERT_TRUE(server.accept_client());
    ASSERT_TRUE(join_until_step(JOIN_STEP_HELLO_SENT));

    PacketData* p = server.next();
    ASSERT_NE(p, nullptr);
    Held h(p);
    ASSERT_EQ(packet_type(*p), T_CLIENT_HELLO);
    // The length is 108 payload bytes and the 4 of the tail. Within the payload the mark is at 0,
    // a number at 4, the key at 8, the name at 72 and the password at 89.
    ASSERT_EQ(packet_length(*p), 112u);
    const uint8_t* payload = p->wire + 20;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload), 4), "BABA");
    EXPECT_EQ(get_at(payload + 4), 20110620u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(payload[8 + i], i + 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(payload + 72), "Al");
    EXPECT_STREQ(reinterpret_cast<const char*>(payload + 89), "pw");
    // The two characters of the password take bytes 89 and 90; the rest of its field, up to 104,
    // must be zero, so no leftover memory goes out.
    for (int i = 91; i < 105; ++i) EXPECT_EQ(payload[i], 0) << "password field byte " << i;

    // Nothing is decided before the reply.
    EXPECT_EQ(lobby_join_step(client), LOBBY_JOIN_PENDING);
    server.send(T_SERVER_HELLO, hello_reply(5, 2, {{3, "Bob", 1}, {5, "Al"}}, 2));
    ASSERT_EQ(join_until_decided(), LOBBY_JOIN_JOINED);
    EXPECT_EQ(client.join_step, JOIN_STEP_JOINED);
    EXPECT_EQ(client.own_player_id, 5);
    EXPECT_EQ(client.watching, 0);
    EXPECT_EQ(room_ids(), (std::vector<uint32_t>{3, 5}));
    // The client's own entry is found through the assigned id 5, so this shows that the id and the
    // room's list fit together.
    _PLAYERSLOT_EX me;
    ASSERT_TRUE(lobby_own_entry(client, me));
    EXPECT_STREQ(me.slot.name, "Al");
    EXPECT_STREQ(room.find(3)->entry.slot.name, "Bob");
    EXPECT_EQ(room.find(3)->entry.slot.state, 1);
    EXPECT_EQ(client.failure, Lobby_failure::none);
}

TEST_F(Lobby_client_test, AJoinDuringAMatchWatchesUntilTheNextRule) {
    ASSERT_TRUE(join(1));
    EXPECT_EQ(client.watching, 1);
    // The rule is what turns a watcher back into a player. It gives no code of its own, so the
    // change can be seen only in the field.
    EXPECT_EQ(deliver(T_GAME_RULE, rule_payload(2, 7, 5)), LOBBY_POLL_NOTHING);
    EXPECT_EQ(client.watching, 0);
}

TEST_F(Lobby_client_test, ARefusalEndsTheAttemptWithTheServersTextAndClosesTheConnection) {
    ASSERT_TRUE(reach_hello());
    // The same message type means something else after joining: there it is a text to show, here
    // it ends the attempt.
    server.send(T_ERROR, text_payload(text_of(TEXT_WRONG_PASSWORD)));
    expect_failed(JOIN_STEP_REFUSED, Lobby_failure::refused);
    EXPECT_EQ(std::string(client.refusal_text), std::string(text_of(TEXT_WRONG_PASSWORD)));
    EXPECT_TRUE(server_sees_close()) << "the client closed its side";
}

TEST_F(Lobby_client_test, ARefusalTextFillingTheWholeFieldIsKeptTerminated) {
    ASSERT_TRUE(reach_hello());
    // All 128 bytes are characters, so no terminator arrives. The client keeps 127 and uses the
    // last place for its own.
    server.send(T_ERROR, std::vector<uint8_t>(128, 'x'));
    ASSERT_EQ(join_until_decided(), LOBBY_JOIN_FAILED);
    EXPECT_EQ(std::string(client.refusal_text), std::string(127, 'x'));
}

TEST_F(Lobby_client_test, NothingListeningFailsTheAttemptQuicklyWithoutSendingAHello) {
    uint16_t dead_port;
    {
        // The listener is opened only to get a free port number and is gone at the end of this
        // block, so the attempt below meets a port where nothing listens.
        Loopback_listener gone;
        dead_port = gone.port;
    }
    store("Al", "pw", dead_port);
    ASSERT_EQ(lobby_connect(client), LOBBY_CONNECT_STARTED);
    // Decided by the refused connection itself: no frame of the join's time-out passes here.
    expect_failed(JOIN_STEP_FAILED, Lobby_failure::connect_failed);
    EXPECT_EQ(lobby_failure_text(client.failure), "the server could not be reached");
    // A new attempt after the failure starts cleanly.
    store("Al", "pw", server.listener.port);
    // No cancel or stop comes between the two attempts: lobby_connect itself has to cope with what
    // the failed one left behind.
    ASSERT_TRUE(join());
}

TEST_F(Lobby_client_test, AServerThatHangsUpAfterTheHelloFailsTheAttempt) {
    ASSERT_TRUE(reach_hello());
    server.hang_up();
    // The reason differs from connect_failed, because here the connection had been made and was
    // lost afterwards.
    expect_failed(JOIN_STEP_FAILED, Lobby_failure::connection_lost);
}

TEST_F(Lobby_client_test, AServerThatNeverAnswersLeavesTheAttemptWaitingUntilTheCallerGivesUp) {
    ASSERT_TRUE(reach_hello());
    // The client sets no limit within this time: -1 means still pending, not failed. Giving up is
    // the caller's decision, made with lobby_cancel.
    EXPECT_EQ(join_until_decided(300), -1);
    EXPECT_EQ(client.join_step, JOIN_STEP_HELLO_SENT);
    lobby_cancel(client);
    EXPECT_EQ(client.join_step, JOIN_STEP_IDLE);
    EXPECT_FALSE(client_net.running());
    EXPECT_TRUE(server_sees_close());
}

TEST_F(Lobby_client_test, AnAnswerThatIsNoReplyToAHelloFailsTheAttempt) {
    ASSERT_TRUE(reach_hello());
    // A state change is an ordinary message once in the lobby. Before the reply to the hello it is
    // out of place and ends the attempt.
    server.send(T_STATE_CHANGE, u32_payload(1));
    expect_failed(JOIN_STEP_FAILED, Lobby_failure::unexpected_message);
    EXPECT_TRUE(server_sees_close());
}

TEST_F(Lobby_client_test, AnUnknownJoinKindIsIgnoredAndTheNextReplyCounts) {
    ASSERT_TRUE(reach_hello());
    // All but the kind is valid in this reply, so only the 3 can be why it is passed over. The
    // next reply assigns id 6 instead of 5, which shows which of the two was used.
    server.send(T_SERVER_HELLO, hello_reply(5, 1, {{5, "Al"}}, 3));
    EXPECT_EQ(join_until_decided(300), -1);
    EXPECT_TRUE(room.players.empty());
    server.send(T_SERVER_HELLO, hello_reply(6, 1, {{6, "Al"}}, 2));
    ASSERT_EQ(join_until_decided(), LOBBY_JOIN_JOINED);
    EXPECT_EQ(client.own_player_id, 6);
}

// The count is given apart from the entries, so a reply can announce a number that differs from
// what it carries.
struct Bad_reply_case {
    const char* what;
    uint32_t id;
    uint32_t count;
    std::vector<Entry_spec> entries;
};

TEST_F(Lobby_client_test, MalformedHelloRepliesAreRefused) {
    // Each row breaks one rule. In the second, the assigned id and its entry agree on 64, so only
    // the range is wrong; in the last, the count and the ids are fine but id 5 is not listed.
    const Bad_reply_case cases[] = {
        {"count above twelve", 5, 13, {{5, "Al"}}},
        {"assigned id outside 0..63", 64, 1, {{64, "Al"}}},
        {"an entry id outside 0..63", 5, 2, {{5, "Al"}, {200, "Zed"}}},
        {"no entry for the new player", 5, 1, {{3, "Bob"}}},
    };
    for (const Bad_reply_case& c : cases) {
        ASSERT_TRUE(reach_hello()) << c.what;
        server.send(T_SERVER_HELLO, hello_reply(c.id, c.count, c.entries, 2));
        SCOPED_TRACE(c.what);
        expect_failed(JOIN_STEP_FAILED, Lobby_failure::bad_reply);
        // The server's side is stopped too, so the next round starts from a new connection and not
        // from what this one left.
        server.net.stop();
    }
}

TEST_F(Lobby_client_test, APasswordTheHelloCannotCarryIsRefusedBeforeConnecting) {
    // The hello has 16 bytes for the password, terminator included, so 15 characters is the most
    // it can carry. Cutting a longer one would send a different password from the one typed.
    store("Al", "0123456789abcdef", server.listener.port);  // 16 characters
    EXPECT_EQ(lobby_connect(client), LOBBY_CONNECT_FAILED);
    EXPECT_EQ(client.failure, Lobby_failure::password_too_long);
    EXPECT_EQ(client.join_step, JOIN_STEP_IDLE);
    EXPECT_FALSE(client_net.running());
    // Waits 200 ms for a connection that must not come; a check without a wait could pass before a
    // late one showed up.
    EXPECT_FALSE(server.connection_pending(200)) << "no connection is made";

    // 15 characters and a double-byte one: the stored copy is cut to the 15, which
    // would fit, but the password typed does not.
    store("Al", "0123456789abcde\x83\x41", server.listener.port);
    EXPECT_EQ(lobby_connect(client), LOBBY_CONNECT_FAILED);
    EXPECT_EQ(client.failure, Lobby_failure::password_too_long);
    EXPECT_FALSE(server.connection_pending(200)) << "no connection is made";

    store("Al", "0123456789abcde", server.listener.port);  // 15 characters fit
    std::vector<uint8_t> hello;
    ASSERT_TRUE(reach_hello(&hello));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hello.data() + 89)), "0123456789abcde");
}

TEST_F(Lobby_client_test, ConnectWithoutSettingsIsNotReady) {
    // This client never had settings stored. Its two counters are given values first, to show that
    // lobby_connect clears them even when it then declines to start.
    Lobby_client fresh(client_net, room, rule);
    fresh.net_key_rate = 4;
    fresh.join_frames = 30;
    EXPECT_EQ(lobby_connect(fresh), LOBBY_CONNECT_NOT_READY);
    EXPECT_EQ(fresh.net_key_rate, 0);
    EXPECT_EQ(fresh.join_frames, 0);
    EXPECT_FALSE(client_net.running());
}

// ---- the lobby -------------------------------------------------------------------------------

TEST_F(Lobby_client_test, AMatchStartStopsThePollAndLaterMessagesWaitForTheNextCall) {
    ASSERT_TRUE(join());
    server.send(T_STATE_CHANGE, u32_payload(1));
    std::vector<uint8_t> ping(1008, 0xff);
    // The stamp is set 40 ms in the past, so the round trip has a known lower limit without the
    // test having to sleep.
    const uint32_t stamped = qv::time_get_time() - 40;
    put_at(ping, 0, stamped);
    put_at(ping, 4, 0);
    server.send(T_PING_REPLY, ping);
    // Both messages must be there before the first poll. Otherwise the queue size of 1 below would
    // depend on when the second arrived.
    ASSERT_TRUE(queued(2));
    EXPECT_EQ(lobby_poll(client), LOBBY_POLL_MATCH_STARTS);
    EXPECT_EQ(client_queues.size(0), 1u);
    // Still zero, so the reply behind the match start was left unread and not merely handled
    // without a code.
    EXPECT_EQ(client.ping_ms, 0);
    EXPECT_EQ(lobby_poll(client), LOBBY_POLL_NOTHING);
    // The round trip on the client's own clock: from the stamp to the poll that read it.
    const uint32_t read_by = qv::time_get_time();
    // The exact time cannot be known, so it is held between limits: at least the 40 ms put into
    // the stamp, at most the time from the stamp to a clock reading taken after the poll.
    EXPECT_GE(client.ping_ms, 40);
    EXPECT_LE(static_cast<uint32_t>(client.ping_ms), read_by - stamped);
    EXPECT_EQ(deliver(T_STATE_CHANGE, u32_payload(2)), LOBBY_POLL_LOBBY);
}

TEST_F(Lobby_client_test, TheRoomFollowsJoinsEntriesLeavesAndLists) {
    ASSERT_TRUE(join());
    EXPECT_EQ(deliver(T_SERVER_JOIN, entry_bytes({7, "Cy"})), LOBBY_POLL_NOTHING);
    EXPECT_EQ(room_ids(), (std::vector<uint32_t>{3, 5, 7}));
    // A join for a known id leaves it unchanged.
    EXPECT_EQ(deliver(T_SERVER_JOIN, entry_bytes({3, "Impostor"})), LOBBY_POLL_NOTHING);
    EXPECT_STREQ(room.find(3)->entry.slot.name, "Bob");
    // Unlike a join, an entry for a known id replaces what the room holds: state 1 becomes 2 and
    // the score becomes 12.
    EXPECT_EQ(deliver(T_PLAYER_ENTRY, entry_bytes({3, "Bob", 2, 12})), LOBBY_POLL_NOTHING);
    EXPECT_EQ(room.find(3)->entry.slot.state, 2);
    EXPECT_EQ(room.find(3)->entry.slot.score, 12);
    EXPECT_EQ(deliver(T_SERVER_LEAVE, u32_payload(3)), LOBBY_POLL_NOTHING);
    EXPECT_EQ(room_ids(), (std::vector<uint32_t>{5, 7}));
    // A list replaces the whole room and is not merged into it: 7 goes because it is not listed,
    // and 9 is new.
    EXPECT_EQ(deliver(T_PLAYER_LIST, entry_list(2, {{5, "Al"}, {9, "Dee"}})), LOBBY_POLL_NOTHING);
    EXPECT_EQ(room_ids(), (std::vector<uint32_t>{5, 9}));
    // A list with a count the message cannot hold is refused whole.
    EXPECT_EQ(deliver(T_PLAYER_LIST, entry_list(40, {{1, "X"}})), LOBBY_POLL_NOTHING);
    EXPECT_EQ(room_ids(), (std::vector<uint32_t>{5, 9}));
    // Zero is a valid count and empties the room, the client's own entry included. Only a count
    // that does not fit the message is refused.
    EXPECT_EQ(deliver(T_PLAYER_LIST, entry_list(0, {})), LOBBY_POLL_NOTHING);
    EXPECT_TRUE(room.players.empty());
}

TEST_F(Lobby_client_test, InANetworkBattleALeaveIsSaidWithWhetherThePlayerWasKnown) {
    ASSERT_TRUE(join());
    struct Case {
        uint8_t in_battle;
        uint32_t id;
        const char* said;
    } cases[] = {
        {0, 5, ""},  // in the lobby the room changes silently
        {1, 3, "PACKET_TYPE_SERVER_LEAVE!!!\nexist=3\n"},
        {1, 3, "PACKET_TYPE_SERVER_LEAVE!!!\nnone =3\n"},  // gone already: nothing changes
    };
    // The rows share one room, so their order matters: the first removes id 5, the second removes
    // Bob, and the third repeats the second to meet an id that is no longer there.
    for (const Case& c : cases) {
        client.in_net_battle = c.in_battle;
        testing::internal::CaptureStdout();
        EXPECT_EQ(deliver(T_SERVER_LEAVE, u32_payload(c.id)), LOBBY_POLL_NOTHING);
        const std::string out = testing::internal::GetCapturedStdout();
        // After the poll's own line for the message, the leave's lines (or none).
        EXPECT_EQ(out.substr(out.find('\n') + 1), c.said) << out;
        EXPECT_EQ(room.find(c.id), nullptr);
    }
    EXPECT_EQ(room_ids(), std::vector<uint32_t>{});
}

TEST_F(Lobby_client_test, ARuleSetsTheMapTheKeyRateAndTheLargerDelay) {
    ASSERT_TRUE(join());
    testing::internal::CaptureStdout();
    // The arguments are key rate 2, input delay 7 and map 5. The key rate is taken as it comes,
    // while the delay is only ever raised.
    EXPECT_EQ(deliver(T_GAME_RULE, rule_payload(2, 7, 5)), LOBBY_POLL_NOTHING);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GAMERULE\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ループ -16646142\n"), std::string::npos) << out;  // 0xff020002 as a signed number
    EXPECT_STREQ(rule.mapname, "map05.mqo");
    EXPECT_EQ(rule.map_number, 5);
    EXPECT_EQ(client.map_preview_wanted, 1);
    EXPECT_EQ(client.map_preview_number, 5);
    char pack[16], entry[16];
    ASSERT_TRUE(lobby_map_preview_names(client.map_preview_number, pack, entry));
    EXPECT_STREQ(pack, "map\\map05");
    EXPECT_STREQ(entry, "map05.png");
    EXPECT_EQ(client.net_key_rate, 2);
    EXPECT_EQ(client.input_delay, 7);  // the stored 3 was smaller
    // A smaller delay keeps the larger one; a map number without a map asks no preview.
    client.map_preview_wanted = 0;
    EXPECT_EQ(deliver(T_GAME_RULE, rule_payload(0, 2, 120)), LOBBY_POLL_NOTHING);
    EXPECT_EQ(client.input_delay, 7);
    EXPECT_EQ(client.net_key_rate, 0);
    EXPECT_EQ(client.map_preview_wanted, 0);
    // Map 120 has no preview, and the number becomes -1 so that map 5 from the earlier rule does
    // not stay behind.
    EXPECT_EQ(client.map_preview_number, -1);
    EXPECT_FALSE(lobby_map_preview_names(120, pack, entry));
}

TEST_F(Lobby_client_test, AStartTableIsKeptAndOneWithImpossibleCountsIsRefused) {
    ASSERT_TRUE(join());
    // The two counts stand at bytes 0 and 4 and the entries begin at byte 8. One buffer is changed
    // step by step, and a refused table must leave start_table null, so the table found at the end
    // can only come from the last message.
    std::vector<uint8_t> table(1352, 0);
    put_at(table, 0, 17);
    EXPECT_EQ(deliver(T_START_TABLE, table), LOBBY_POLL_NOTHING);
    EXPECT_EQ(client.start_table, nullptr);
    put_at(table, 0, 2);
    put_at(table, 4, 3);  // more computer players than players
    EXPECT_EQ(deliver(T_START_TABLE, table), LOBBY_POLL_NOTHING);
    EXPECT_EQ(client.start_table, nullptr);
    put_at(table, 4, 1);
    put_text(table, 8 + 4, std::string(1, '\0'));
    put_at(table, 8 + 4, 5);                       // entry 0: id 5
    // The name fills its 32 bytes without a terminator; the client keeps 31 characters and ends
    // the text itself, as it does with a refusal text.
    put_text(table, 8 + 8, std::string(32, 'n'));  // a name without terminator
    EXPECT_EQ(deliver(T_START_TABLE, table), LOBBY_POLL_NOTHING);
    ASSERT_NE(client.start_table, nullptr);
    EXPECT_EQ(client.start_table->count, 2);
    EXPECT_EQ(client.start_table->cpu_count, 1);
    EXPECT_EQ(client.start_table->entries[0].slot.id, 5);
    EXPECT_EQ(std::string(client.start_table->entries[0].slot.name), std::string(31, 'n'));
}

TEST_F(Lobby_client_test, AServerTextInTheLobbyIsShown) {
    ASSERT_TRUE(join());
    EXPECT_EQ(deliver(T_ERROR, text_payload(text_of(TEXT_TOO_MANY_PARTICIPANTS))), LOBBY_POLL_TEXT);
    EXPECT_EQ(client.refusal_shown, 1);
    EXPECT_EQ(std::string(client.refusal_text), std::string(text_of(TEXT_TOO_MANY_PARTICIPANTS)));
}

TEST_F(Lobby_client_test, AMessageOfTheWrongLengthIsDroppedAndThePollGoesOn) {
    ASSERT_TRUE(join());
    // Two bytes are too few for a state change, which carries four. A single poll must drop this
    // one and go on to the valid one behind it, so it answers with the second message and leaves
    // the queue empty.
    server.send(T_STATE_CHANGE, std::vector<uint8_t>(2, 1));
    server.send(T_STATE_CHANGE, u32_payload(2));
    ASSERT_TRUE(queued(2));
    EXPECT_EQ(lobby_poll(client), LOBBY_POLL_LOBBY);
    EXPECT_EQ(client_queues.size(0), 0u);
}

TEST_F(Lobby_client_test, LosingTheServerClearsTheRoomAndStopsTheNetwork) {
    ASSERT_TRUE(join());
    server.hang_up();
    // The loss arrives as a message on channel 0, in line with the others. Until it is polled, the
    // client's room stays as it was.
    ASSERT_TRUE(queued(1));
    EXPECT_EQ(lobby_poll(client), LOBBY_POLL_GONE);
    EXPECT_TRUE(room.players.empty());
    EXPECT_FALSE(client_net.running());
    EXPECT_EQ(client_net.connection_count(), 0);
}

TEST_F(Lobby_client_test, TheServersDisconnectMessageEndsTheConnection) {
    ASSERT_TRUE(join());
    // The connection is still open here, so the client has to close it itself, and the server then
    // sees that end. In the test above, the server had hung up first.
    EXPECT_EQ(deliver(T_SERVER_DISCONNECT, {}), LOBBY_POLL_GONE);
    EXPECT_TRUE(room.players.empty());
    EXPECT_FALSE(client_net.running());
    EXPECT_TRUE(server_sees_close());
}

TEST_F(Lobby_client_test, MessagesReachTheServerOnlyWhileConnected) {
    EXPECT_FALSE(lobby_send_ping(client)) << "no connection yet";
    ASSERT_TRUE(join());
    ASSERT_TRUE(lobby_send_ping(client));
    PacketData* p = server.next();
    ASSERT_NE(p, nullptr);
    Held h(p);
    EXPECT_EQ(packet_type(*p), 0x10000u);
    // The client puts its own clock at the start of the ping. The reply is measured against that
    // stamp, so the clocks of the two sides need not agree.
    const uint32_t stamp = get_at(p->wire + 20);
    // The subtraction is unsigned, so it stays right if the millisecond clock wraps between the
    // two readings.
    EXPECT_LE(qv::time_get_time() - stamp, 1000u);
}

// ---- chat ------------------------------------------------------------------------------------

TEST_F(Lobby_client_test, ChatSendSendsFinishedLinesAndAnEmptyLineClosesTheEntry) {
    ASSERT_TRUE(join());
    // While text_entry_mode is 0 even a finished line is turned down. Once it is 1, true means
    // only that the call was accepted: text still being edited gets true as well, and nothing is
    // sent.
    EXPECT_FALSE(chat_send(client, CHAT_SCOPE_ALL, CHAT_ENTRY_LINE, "closed entry"));
    client.text_entry_mode = 1;
    EXPECT_TRUE(chat_send(client, CHAT_SCOPE_TEAM1, CHAT_ENTRY_EDITING, "half typed"));
    EXPECT_TRUE(chat_send(client, CHAT_SCOPE_TEAM1, CHAT_ENTRY_LINE, std::string(120, 'h')));
    // Sending a line keeps the entry open for the next one; only the empty line sets the mode back
    // to 0.
    EXPECT_EQ(client.text_entry_mode, 1);
    EXPECT_TRUE(chat_send(client, CHAT_SCOPE_ALL, CHAT_ENTRY_EMPTY_LINE, ""));
    EXPECT_EQ(client.text_entry_mode, 0);

    PacketData* p = server.next();
    ASSERT_NE(p, nullptr);
    Held h(p);
    ASSERT_EQ(packet_type(*p), T_CHAT);
    // The payload is 133 bytes and the tail 4. The text starts at 22 and has 111 bytes, so of the
    // 120 characters typed 110 are sent, followed by the terminator.
    ASSERT_EQ(packet_length(*p), 137u);
    const uint8_t* payload = p->wire + 20;
    EXPECT_STREQ(reinterpret_cast<const char*>(payload), "Al");
    EXPECT_EQ(payload[20], 0);
    EXPECT_EQ(payload[21], CHAT_SCOPE_TEAM1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload + 22)), std::string(110, 'h'));
    // A short wait, as nothing should come. The half-typed text would have arrived before the line
    // and the empty one after it, so this and the check of the first message rule out both.
    PacketData* more = server.next(200);
    Held h2(more);
    EXPECT_EQ(more, nullptr) << "only the finished non-empty line is sent";
}

// A chat block as it arrives.
PacketData chat_block(std::string_view name, uint8_t scope, std::string_view text) {
    // Built directly in memory, so chat_receive can be tried without a connection; the bytes are
    // laid out as a received frame all the same.
    Frame_spec f;
    f.type = T_CHAT;
    f.payload = chat_payload(name, scope, text);
    return block_of(frame_bytes(f));
}

// The slot and team matter only for scoped lines: -1 is a client without a slot in the battle, and
// 4 stands for no team. kept_scope is checked only when the line is taken.
struct Chat_case {
    const char* what;
    const char* own_name;
    std::string sender;
    uint8_t scope;
    std::string text;
    uint8_t in_battle;
    int32_t slot;
    uint8_t team;
    bool taken;
    uint8_t kept_scope;
};

TEST_F(Lobby_client_test, ChatReceiveAppliesTheScopeAndWhisperRules) {
    const std::string lead_at = std::string("\x83") + "@Bob hello";  // '@' as the second byte of a character
    // A whisper is kept as scope 1 whatever scope it came with. The name after the mark is
    // compared only over the length of the own name: "Al" matches "@Alice", and an empty name
    // matches everything. The sender is compared the same way, so "Alice" passes for "Al". Scopes
    // 2 and 3 are for teams 0 and 1.
    const Chat_case cases[] = {
        {"plain line", "Al", "Bob", 0, "hello all", 0, -1, 0, true, 0},
        {"whisper to a name beginning with mine", "Al", "Bob", 0, "@Alice hi", 0, -1, 0, true, 1},
        {"whisper mark after a space, to another", "Al", "Bob", 0, "hi @Bob", 0, -1, 0, false, 0},
        {"whisper mark after a space, to me", "Al", "Bob", 0, "hi @Al there", 0, -1, 0, true, 1},
        {"my own whisper to another", "Al", "Al", 0, "@Bob psst", 0, -1, 0, true, 1},
        {"a sender whose name begins with mine", "Al", "Alice", 0, "@Bob psst", 0, -1, 0, true, 1},
        {"'@' after a lead byte is an ordinary line", "Al", "Bob", 0, lead_at, 0, -1, 0, true, 0},
        {"an empty own name matches every whisper", "", "Bob", 0, "@Zed hi", 0, -1, 0, true, 1},
        {"team line in the lobby", "Al", "Bob", 2, "go", 0, -1, 0, false, 0},
        {"team line to a spectator", "Al", "Bob", 2, "go", 1, -1, 0, false, 0},
        {"own team 0 line in battle", "Al", "Bob", 2, "go", 1, 0, 0, true, 2},
        {"other team's line in battle", "Al", "Bob", 3, "go", 1, 0, 0, false, 0},
        {"team 1 takes scope 3", "Al", "Bob", 3, "go", 1, 2, 1, true, 3},
        {"a player of no team takes every scoped line", "Al", "Bob", 3, "go", 1, 1, 4, true, 3},
    };
    for (const Chat_case& c : cases) {
        // The own name used by the whisper rule comes from the stored settings, so it has to be
        // stored anew for each row.
        store(c.own_name, "", server.listener.port);
        // The log and the timer are cleared because a refused line must leave both untouched,
        // which could not be seen after a row that was taken.
        client.chat_log.clear();
        client.chat_timer = 0;
        client.in_net_battle = c.in_battle;
        client.own_slot_index = c.slot;
        client.own_team = c.team;
        const PacketData block = chat_block(c.sender, c.scope, c.text);
        testing::internal::CaptureStdout();
        const bool taken = chat_receive(block, client);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(taken, c.taken) << c.what;
        if (!c.taken) {
            EXPECT_TRUE(client.chat_log.empty()) << c.what;
            EXPECT_EQ(client.chat_timer, 0) << c.what;
            continue;
        }
        ASSERT_EQ(client.chat_log.size(), 1u) << c.what;
        EXPECT_EQ(client.chat_log[0].scope, c.kept_scope) << c.what;
        EXPECT_EQ(std::string(client.chat_log[0].text), c.text) << c.what;
        EXPECT_EQ(client.chat_timer, 900) << c.what;
        // The row that starts with the byte 0x83 is left out of the console check; its text was
        // already compared byte for byte in the log.
        if (c.text[0] != '\x83') {
            EXPECT_NE(out.find("NAME:" + c.sender + " COMMENT:" + c.text + "\n"), std::string::npos) << out;
        }
    }
}

TEST_F(Lobby_client_test, ChatReceiveTakesOnlyChatLines) {
    PacketData state = block_of(frame_bytes({T_STATE_CHANGE, 0, u32_payload(1)}));
    EXPECT_FALSE(chat_receive(state, client));
    // A chat message carries 133 bytes. With 20 it holds no scope and no text, so it must be
    // refused by its length before those are read.
    PacketData short_chat = block_of(frame_bytes({T_CHAT, 0, std::vector<uint8_t>(20, 'a')}));
    EXPECT_FALSE(chat_receive(short_chat, client)) << "a chat message of the wrong length";
    EXPECT_TRUE(client.chat_log.empty());
}

TEST_F(Lobby_client_test, TheChatLogKeepsTheNewestLines) {
    const PacketData first = chat_block("Bob", 0, "first");
    const PacketData later = chat_block("Bob", 0, "later");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(chat_receive(first, client));
    // With the first line this makes ten more than the log holds. The oldest must go, so "first"
    // is no longer at the front.
    for (size_t i = 1; i < CHAT_LOG_LIMIT + 10; ++i) ASSERT_TRUE(chat_receive(later, client));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(client.chat_log.size(), CHAT_LOG_LIMIT);
    EXPECT_STREQ(client.chat_log.front().text, "later");
}

TEST_F(Lobby_client_test, AChatLineInTheLobbyIsLoggedAndThePollGoesOn) {
    ASSERT_TRUE(join());
    // Here the line takes the whole way through the network, the queue and lobby_poll, not the
    // direct call used above. The poll gives it no code; the log is where it shows.
    EXPECT_EQ(deliver(T_CHAT, chat_payload("Bob", 0, "welcome")), LOBBY_POLL_NOTHING);
    ASSERT_EQ(client.chat_log.size(), 1u);
    EXPECT_STREQ(client.chat_log[0].name, "Bob");
    EXPECT_STREQ(client.chat_log[0].text, "welcome");
}

} // namespace

namespace {

// The busy tests mix this message in to show that it is taken from the queue and leaves no code
// behind.
constexpr uint32_t T_CLIENT_READY = 0xff000003u;

class Lobby_client_busy_test : public Lobby_client_test {
protected:
    // The messages sent, all of them on the client's channel 0, then read while busy.
    void read_while_busy(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& messages) {
        for (const auto& [type, payload] : messages) ASSERT_TRUE(server.send(type, payload));
        // All messages must have arrived first: one that came after the busy read would stay
        // queued, and polled() would then report it as if it had been held.
        ASSERT_TRUE(queued(messages.size()));
        lobby_read_while_busy(client);
    }
    // What lobby_poll hands out until it has nothing more.
    std::vector<int> polled() {
        std::vector<int> codes;
        // The limit of 16 ends the loop even if lobby_poll keeps handing out codes. The code is
        // fetched before the limit is tested, so a code that meets the limit is dropped.
        for (int code; (code = lobby_poll(client)) != LOBBY_POLL_NOTHING && codes.size() < 16;) codes.push_back(code);
        return codes;
    }
};

// While the client cannot act (its replay question is up), the room is read at once:
// players, ping replies, nothing left queued; a refusal text waits for the lobby, and a
// match the room started meanwhile leaves the client watching until the next rule.
TEST_F(Lobby_client_busy_test, TheRoomIsTakenAtOnceAndWhatTheLobbyMustDoWaitsInOrder) {
    ASSERT_TRUE(join());
    std::vector<uint8_t> ping(1008, 0xff);
    put_at(ping, 0, qv::time_get_time() - 40);
    put_at(ping, 4, 0);
    // The match start is followed by another room change, so the busy read must go on past it,
    // where lobby_poll would have stopped and left the rest queued.
    read_while_busy({{T_SERVER_JOIN, entry_bytes({7, "Cy"})},
                     {T_PING_REPLY, ping},
                     {T_ERROR, text_payload("full")},
                     {T_STATE_CHANGE, u32_payload(1)},
                     {T_PLAYER_ENTRY, entry_bytes({3, "Bob", 2, 12})},
                     {T_CLIENT_READY, u32_payload(0)}});
    EXPECT_EQ(client_queues.size(0), 0u) << "nothing piles up";
    EXPECT_EQ(room_ids(), (std::vector<uint32_t>{3, 5, 7}));
    EXPECT_EQ(room.find(3)->entry.slot.state, 2);
    EXPECT_GE(client.ping_ms, 40);
    EXPECT_EQ(client.watching, 1) << "the match began without this client";
    // The match start is not handed out later: its only trace is watching, and the held text is
    // the single code left.
    EXPECT_EQ(polled(), (std::vector<int>{LOBBY_POLL_TEXT}));
    EXPECT_STREQ(client.refusal_text, "full");
    // Then the connection again: the match over, the next rule ends the watching.
    EXPECT_EQ(deliver(T_STATE_CHANGE, u32_payload(2)), LOBBY_POLL_LOBBY);
    EXPECT_EQ(deliver(T_GAME_RULE, rule_payload(0, 0, 3)), LOBBY_POLL_NOTHING);
    EXPECT_EQ(client.watching, 0);
}

// Only what still matters is held: the last refusal text, and a lost connection ends
// all of it.
TEST_F(Lobby_client_busy_test, WhatNoLongerMattersIsNotHeld) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> messages;
        std::vector<int> held;
    };
    // A start and an end cancel out, so nothing is held. Two texts give one code, since only the
    // last can still be shown. After a lost connection its code comes alone, without the text that
    // came before it.
    const std::vector<Case> cases = {
        {"a match begun and over", {{T_STATE_CHANGE, u32_payload(1)}, {T_CLIENT_READY, u32_payload(0)},
                                    {T_STATE_CHANGE, u32_payload(2)}}, {}},
        {"two texts", {{T_ERROR, text_payload("one")}, {T_ERROR, text_payload("two")}}, {LOBBY_POLL_TEXT}},
        {"the server's leave", {{T_ERROR, text_payload("bye")}, {T_SERVER_DISCONNECT, {}}}, {LOBBY_POLL_GONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every round needs a new join, so the last one is taken down first. Both queues are
        // emptied after the stops, because a leftover message could be read as the hello at the
        // server or as the reply at the client.
        client_net.stop();
        server.net.stop();
        client_queues.clear_all();
        server.queues.clear_all();
        ASSERT_TRUE(join());
        read_while_busy(c.messages);
        EXPECT_EQ(polled(), c.held);
    }
    // Checked after the last row: the text that came before the server's leave is still stored,
    // although no code was handed out for it.
    EXPECT_STREQ(client.refusal_text, "bye");
    EXPECT_FALSE(client_net.running()) << "the server's leave stopped the network";
}

}  // namespace
