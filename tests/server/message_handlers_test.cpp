// The server's channel-0 handlers over a loopback transport: raw clients read what the
// handlers answer, the messages are handed to the handlers as the tick hands them.
#include "server_test_util.h"

#include "game/records/game_type.h"
#include "net/messages.h"
#include "server/message_handlers.h"
#include "server/server_app.h"
#include "server/server_cfg.h"
#include "server/server_state.h"
#include "server/server_tick.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

using namespace server_test;

// Hand-written CP932 of the texts the clients read.
const std::string WRONG_PASSWORD = "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x82\xaa\x88\xe1\x82\xa2\x82\xdc\x82\xb7";
const std::string TOO_MANY = "\x8e\x51\x90\xed\x90\x94\x83\x49\x81\x5b\x83\x6f\x81\x5b\x82\xc5\x82\xb7";

std::string text_in(const Bytes& m) {
    if (m.size() < 20 + 128) return "<no text message>";
    const char* at = reinterpret_cast<const char*>(m.data() + 20);
    return std::string(at, strnlen(at, 128));
}

struct Key {
    uint8_t bytes[16] = {};
    explicit Key(uint8_t seed) {
        for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(seed * 16 + i);
    }
};

class Handlers : public Server_fixture {
protected:
    struct Peer {
        Client c;
        int32_t id = -1;
    };

    void SetUp() override {
        Server_fixture::SetUp();
        cfg.set_defaults();
        server_fill_default_map(cfg);
        state.running_rule = cfg.item.rule;
        set_running_map(cfg, state);
        state.participant_limit = 8;
        ctx = std::make_unique<Server_context>(state, cfg, registry, collector, *server, *net, 10000);
        ctx->now_ms = [this] { return clock_ms; };
        ctx->installed_maps = {"map00", "map07"};
        ctx->match_start = [this](Server_context&) {
            ++match_starts;
            return start_result;
        };
        chains = build_handler_chains(*ctx);
    }

    bool handle(const Client& from, PacketData message) {
        message.socket = from.conn;
        return server_handle_system_message(*ctx, chains, message);
    }
    PacketData hello_message(const Key& key, std::string_view name, std::string_view password = "",
                             uint32_t game_id = PROTOCOL_GAME_ID, uint32_t version = PROTOCOL_VERSION) {
        PacketData p;
        make_client_hello(p, key.bytes, name, password);
        put_wire_u32(packet_payload(p) + HELLO_OFS_GAME_ID, game_id);
        put_wire_u32(packet_payload(p) + HELLO_OFS_VERSION, version);
        return p;
    }
    // A connection whose hello was accepted; its hello reply and rule are read.
    Peer joined(uint8_t key_seed, std::string_view name) {
        Peer peer;
        peer.c = connect_client();
        handle(peer.c, hello_message(Key(key_seed), name));
        const Bytes reply = read_message(peer.c.fd);
        EXPECT_EQ(message_type(reply), PACKET_TYPE_SERVER_HELLO);
        if (reply.size() >= 24) peer.id = static_cast<int32_t>(le32(reply.data() + 20));
        EXPECT_EQ(message_type(read_message(peer.c.fd)), PACKET_TYPE_GAME_RULE);
        for (Peer* other : peers) EXPECT_EQ(message_type(read_message(other->c.fd)), PACKET_TYPE_SERVER_JOIN);
        return peer;
    }
    // Everything the server sent the client before now, up to a ping's reply.
    std::vector<uint32_t> types_until_barrier(const Client& c) {
        clock_ms += 2000;  // a full ping budget again
        PacketData p;
        make_ping(p, 77);
        handle(c, p);
        std::vector<uint32_t> types;
        for (;;) {
            const Bytes m = read_message(c.fd);
            if (m.empty() || message_type(m) == PACKET_TYPE_PING_REPLY) break;
            types.push_back(message_type(m));
        }
        return types;
    }
    PacketData select_message(int32_t state_wanted, int32_t machine = 0) {
        _PLAYERSLOT_EX e;
        e.init();
        e.slot.state = state_wanted;
        e.slot.character = machine;
        PacketData p;
        make_select_state(p, e);
        return p;
    }
    Player* player_of(const Peer& peer) { return registry.find(peer.c.conn); }
    // A connection from 127.0.0.host, announced to the handlers as the tick does (the
    // transport's events of connections closed before are skipped).
    Client announced_from(uint8_t host) {
        Client c;
        c.fd = net_test::raw_connect(server->port(), 0, net_test::loopback_host(host));
        uint32_t type = 0;
        while (type != PACKET_TYPE_CONNECT && next_event(type, c.conn)) {
        }
        EXPECT_EQ(type, PACKET_TYPE_CONNECT);
        PacketData event{};
        packet_frame(event, PACKET_TYPE_CONNECT, 0, 0);
        handle(c, event);
        return c;
    }

    Server_State state;
    Server_cfg cfg;
    std::unique_ptr<Server_context> ctx;
    Handler_chains chains;
    uint64_t clock_ms = 1000;
    int match_starts = 0;
    bool start_result = true;
    std::vector<Peer*> peers;
};

TEST_F(Handlers, ChainsHoldTheirHandlersInOrder) {
    EXPECT_EQ(chains.at(SERVER_STATE_LOBBY).names(),
              (std::vector<std::string>{"conn", "DISCONNECT", "client_hello", "character_select_state_change",
                                        "client_disconnect", "chat_data", "game_rule", "packet_error", "ping"}));
    EXPECT_EQ(chains.at(SERVER_STATE_GAME).names(),
              (std::vector<std::string>{"conn", "gaming_disconnect_packet", "client_ready", "client_hello3",
                                        "character_select_state_change2", "client_disconnect", "chat_data",
                                        "packet_error", "ping"}));
    EXPECT_EQ(state.server_state, 2);
}

TEST_F(Handlers, HellosAreRefusedInOrderWithTheirTexts) {
    std::strcpy(cfg.item.server_password, "secret");

    struct Case {
        const char* what;
        uint32_t game_id, version;
        const char* password;
        uint8_t key;
        std::string text;
    };
    const Case cases[] = {
        {"game id", 0x41424143, PROTOCOL_VERSION, "secret", 2, std::string(text_of(TEXT_WRONG_GAME_ID))},
        {"version", PROTOCOL_GAME_ID, 20110619, "secret", 3, std::string(text_of(TEXT_WRONG_VERSION))},
        {"password", PROTOCOL_GAME_ID, PROTOCOL_VERSION, "secreT", 4, WRONG_PASSWORD},
        {"empty password", PROTOCOL_GAME_ID, PROTOCOL_VERSION, "", 5, WRONG_PASSWORD},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Client c = connect_client();
        EXPECT_TRUE(handle(c, hello_message(Key(k.key), "x", k.password, k.game_id, k.version)));
        const Bytes m = read_message(c.fd);
        EXPECT_EQ(message_type(m), PACKET_TYPE_ERROR);
        EXPECT_EQ(text_in(m), k.text);
        EXPECT_EQ(registry.count(), 0u);
        // Closed once the text had time to go out: the text, then the end.
        clock_ms += Connection_guard::REFUSAL_CLOSE_MS;
        server_tick_pass(*ctx, chains);
        EXPECT_TRUE(reaches_end(c.fd));
        // Three refusals in a row make the next hello wait: each case comes after it.
        clock_ms += Connection_guard::HELLO_FAILURE_WAIT_MS;
    }
    // The right password joins.
    const Client ok = connect_client();
    handle(ok, hello_message(Key(9), "ok", "secret"));
    EXPECT_EQ(message_type(read_message(ok.fd)), PACKET_TYPE_SERVER_HELLO);
    EXPECT_EQ(registry.count(), 1u);
}

TEST_F(Handlers, ADuplicateKeyIsRefusedAndLoggedAndASecondHelloOnAPlayerKeepsItsPlace) {
    Peer a = joined(1, "alice");
    peers.push_back(&a);
    const Client b = connect_client();
    testing::internal::CaptureStdout();
    handle(b, hello_message(Key(1), "bob"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("same client!!\n"), std::string::npos) << out;
    EXPECT_EQ(text_in(read_message(b.fd)), WRONG_PASSWORD);
    EXPECT_EQ(registry.count(), 1u);

    // The player says hello again on its own connection: refused, still registered.
    handle(a.c, hello_message(Key(7), "alice"));
    EXPECT_EQ(text_in(read_message(a.c.fd)), WRONG_PASSWORD);
    clock_ms += 60000;
    server_tick_pass(*ctx, chains);
    EXPECT_EQ(registry.count(), 1u);
    EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{});
}

TEST_F(Handlers, BeforeAHelloOnlyConnectionEventsHellosAndPingsAreTaken) {
    Peer a = joined(1, "alice");
    const Client stranger = connect_client();
    const _GAMERULE before = state.running_rule;

    _CHATDATA chat{};
    std::strcpy(chat.name, "x");
    std::strcpy(chat.text, "hello all");
    PacketData p;
    make_chat_data(p, chat);
    EXPECT_FALSE(handle(stranger, p));
    _GAMERULE rule = state.running_rule;
    rule.game_time = 30;
    make_game_rule(p, rule);
    EXPECT_FALSE(handle(stranger, p));
    EXPECT_FALSE(handle(stranger, select_message(CHARASELECT_STATE_PLAYER_SELECTED)));
    make_client_disconnect(p, 0);
    EXPECT_FALSE(handle(stranger, p));

    EXPECT_EQ(std::memcmp(&before, &state.running_rule, sizeof before), 0);
    EXPECT_EQ(ctx->guard.dropped(Traffic::unregistered), 4u);
    EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{});
    // A ping is answered before the hello.
    EXPECT_EQ(types_until_barrier(stranger), std::vector<uint32_t>{});
}

TEST_F(Handlers, AConnectionWithoutAHelloIsClosedAtItsDeadline) {
    const Client idle = connect_client();
    PacketData connect_event;
    packet_frame(connect_event, PACKET_TYPE_CONNECT, 0, 0);
    handle(idle, connect_event);
    clock_ms += 9999;
    server_tick_pass(*ctx, chains);
    EXPECT_TRUE(net->has_connection(idle.conn));
    clock_ms += 1;
    server_tick_pass(*ctx, chains);
    EXPECT_TRUE(reaches_end(idle.fd));
}

TEST_F(Handlers, ASelectionTakesTheWholeEntryButWhatTheServerDecides) {
    Peer a = joined(1, "alice");
    start_result = false;
    _PLAYERSLOT_EX e = selection_with_record();
    PacketData p;
    make_select_state(p, e);
    handle(a.c, p);
    const Player* me = player_of(a);
    ASSERT_NE(me, nullptr);
    // The server's own: id, slot, score, name; the state is the one asked for.
    const _PLAYERSLOT_EX expected = as_the_server_keeps(e, a.id, "alice");
    EXPECT_EQ(std::memcmp(&me->entry, &expected, sizeof expected), 0);
    EXPECT_EQ(me->state, CHARASELECT_STATE_PLAYER_SELECTING);
    const Bytes entry = read_message(a.c.fd);
    ASSERT_EQ(message_type(entry), PACKET_TYPE_SERVER_PLAYER_ENTRY);
    ASSERT_EQ(entry.size(), 20 + sizeof expected + 4);
    EXPECT_EQ(std::memcmp(entry.data() + 20, &expected, sizeof expected), 0) << "the entry sent is the one kept";

    // Refused selections leave the entry and answer the sender with it as it stands.
    struct Case {
        const char* what;
        int32_t state, machine, type, colour;
        uint8_t team;
        uint8_t armour_tenths = ARMOUR_TENTHS_UNCHANGED;
    };
    const Case refused[] = {
        {"state 5", CHARASELECT_STATE_PLAYER_PLAYING, 0, 0, 0, 0},
        {"state 4", CHARASELECT_STATE_PLAYER_SPECTATING, 0, 0, 0, 0},
        {"state 0", 0, 0, 0, 0, 0},
        {"machine 10", CHARASELECT_STATE_PLAYER_SELECTED, 10, 0, 0, 0},
        {"machine -1", CHARASELECT_STATE_PLAYER_SELECTED, -1, 0, 0, 0},
        {"variant 4", CHARASELECT_STATE_PLAYER_SELECTED, 0, 4, 0, 0},
        {"colour -1", CHARASELECT_STATE_PLAYER_SELECTED, 0, 0, -1, 0},
        {"colour 4 selected", CHARASELECT_STATE_PLAYER_SELECTED, 0, 0, 4, 0},
        {"colour 5", CHARASELECT_STATE_PLAYER_SELECTING, 0, 0, 5, 0},
        {"team 8", CHARASELECT_STATE_PLAYER_SELECTED, 0, 0, 0, 8},
        {"armour tenths 200", CHARASELECT_STATE_PLAYER_SELECTED, 0, 0, 0, 0, 200},
        {"armour tenths 1", CHARASELECT_STATE_PLAYER_SELECTED, 0, 0, 0, 0, 1},
    };
    const _PLAYERSLOT_EX kept = me->entry;
    e.ping = 5;
    for (const Case& k : refused) {
        SCOPED_TRACE(k.what);
        e.slot.state = k.state;
        e.slot.character = k.machine;
        e.slot.type = k.type;
        e.slot.colour = k.colour;
        e.slot.team = k.team;
        e.slot.armour_tenths = k.armour_tenths;
        make_select_state(p, e);
        handle(a.c, p);
        EXPECT_EQ(std::memcmp(&me->entry, &kept, sizeof kept), 0) << "nothing of a refused entry is taken";
        EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{PACKET_TYPE_SERVER_PLAYER_ENTRY});
    }
    // Armour tenths 0 (the hello's entry) and 10 (a fresh one) both leave the armour.
    e.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
    e.slot.character = 2;
    e.slot.type = 0;
    e.slot.colour = 0;
    e.slot.team = 0;
    for (const uint8_t tenths : {uint8_t{0}, ARMOUR_TENTHS_UNCHANGED}) {
        e.slot.armour_tenths = tenths;
        make_select_state(p, e);
        handle(a.c, p);
        EXPECT_EQ(me->entry.slot.armour_tenths, tenths);
        EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{PACKET_TYPE_SERVER_PLAYER_ENTRY});
    }
    EXPECT_EQ(match_starts, 0);
}

TEST_F(Handlers, TheRandomPickWhileChoosingIsTakenWithItsRandomColour) {
    // The selection window's random cell: machine 9, variant 3, colour 4.
    Peer a = joined(1, "alice");
    start_result = false;
    _PLAYERSLOT_EX e;
    e.init();
    e.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
    e.slot.character = CHARACTER_RANDOM;
    e.slot.type = 3;
    e.slot.colour = 4;
    PacketData p;
    make_select_state(p, e);
    handle(a.c, p);
    const Player* me = player_of(a);
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->state, CHARASELECT_STATE_PLAYER_SELECTING);
    EXPECT_EQ(me->entry.slot.character, CHARACTER_RANDOM);
    EXPECT_EQ(me->entry.slot.colour, 4);
    EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{PACKET_TYPE_SERVER_PLAYER_ENTRY});
}

TEST_F(Handlers, AMachineTheRuleDoesNotAllowIsRefusedRandomNeedsOneAllowed) {
    Peer a = joined(1, "alice");
    start_result = false;
    std::memset(state.running_rule.game_usechara, 0, sizeof state.running_rule.game_usechara);
    state.running_rule.game_usechara[6] = 1;  // choice 6 is machine 5
    handle(a.c, select_message(CHARASELECT_STATE_PLAYER_SELECTING, 6));
    EXPECT_EQ(player_of(a)->state, CHARASELECT_STATE_PLAYER_WATCHING);
    handle(a.c, select_message(CHARASELECT_STATE_PLAYER_SELECTING, 5));
    EXPECT_EQ(player_of(a)->state, CHARASELECT_STATE_PLAYER_SELECTING);
    handle(a.c, select_message(CHARASELECT_STATE_PLAYER_SELECTING, CHARACTER_RANDOM));
    EXPECT_EQ(player_of(a)->entry.slot.character, CHARACTER_RANDOM);
}

TEST_F(Handlers, TheParticipantLimitHoldsForSelectingAndSelectedAlike) {
    state.participant_limit = 2;
    start_result = false;
    Peer a = joined(1, "a");
    peers.push_back(&a);
    Peer b = joined(2, "b");
    peers.push_back(&b);
    Peer c = joined(3, "c");
    handle(a.c, select_message(CHARASELECT_STATE_PLAYER_SELECTING));
    handle(b.c, select_message(CHARASELECT_STATE_PLAYER_SELECTED));
    // The third asks for state 2 straight away: no way round the limit.
    handle(c.c, select_message(CHARASELECT_STATE_PLAYER_SELECTED));
    EXPECT_EQ(player_of(c)->state, CHARASELECT_STATE_PLAYER_WATCHING);
    // c saw the entries of a and b, then its refusal.
    EXPECT_EQ(message_type(read_message(c.c.fd)), PACKET_TYPE_SERVER_PLAYER_ENTRY);
    EXPECT_EQ(message_type(read_message(c.c.fd)), PACKET_TYPE_SERVER_PLAYER_ENTRY);
    EXPECT_EQ(text_in(read_message(c.c.fd)), TOO_MANY);
    // Watching is always open.
    handle(c.c, select_message(CHARASELECT_STATE_PLAYER_WATCHING));
    EXPECT_EQ(types_until_barrier(c.c), std::vector<uint32_t>{PACKET_TYPE_SERVER_PLAYER_ENTRY});
}

TEST_F(Handlers, ASelectionThatCompletesTheLobbyStartsTheMatchAndARemovalRechecksIt) {
    Peer a = joined(1, "a");
    peers.push_back(&a);
    Peer b = joined(2, "b");
    start_result = false;
    handle(a.c, select_message(CHARASELECT_STATE_PLAYER_SELECTED));
    EXPECT_EQ(match_starts, 1);  // b watches: a alone completes it (no start in this test)
    handle(b.c, select_message(CHARASELECT_STATE_PLAYER_SELECTING));
    EXPECT_EQ(match_starts, 1);
    start_result = true;
    // b leaves while still selecting: a's selection now completes the lobby.
    PacketData gone;
    packet_frame(gone, PACKET_TYPE_DISCONNECT, 0, 0);
    handle(b.c, gone);
    EXPECT_EQ(match_starts, 2);
    EXPECT_EQ(registry.count(), 1u);
}

TEST_F(Handlers, RulesAreCheckedBeforeTheyReplaceTheRunningRule) {
    Peer a = joined(1, "a");
    peers.push_back(&a);
    Peer b = joined(2, "b");
    const _GAMERULE good = state.running_rule;
    _GAMERULE bad = good;
    std::memset(bad.game_usechara, 0, sizeof bad.game_usechara);
    PacketData p;
    make_game_rule(p, bad);
    handle(a.c, p);
    EXPECT_EQ(std::memcmp(&good, &state.running_rule, sizeof good), 0);
    EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{PACKET_TYPE_GAME_RULE});  // the rule that stands
    EXPECT_EQ(types_until_barrier(b.c), std::vector<uint32_t>{});

    _GAMERULE changed = good;
    changed.game_time = 300;
    make_game_rule(p, changed);
    handle(b.c, p);
    EXPECT_EQ(state.running_rule.game_time, 300);
    EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{PACKET_TYPE_GAME_RULE});
    EXPECT_EQ(types_until_barrier(b.c), std::vector<uint32_t>{PACKET_TYPE_GAME_RULE});
}

TEST(RuleRefusal, EachFieldOutsideWhatTheServerCanPlayIsNamed) {
    // The rotation holds map00 alone; map07 is installed too, map03 is not.
    const std::vector<std::string> installed = {"map00", "map07"};
    _GAMERULE base;
    base.set_defaults();
    EXPECT_EQ(rule_refusal(base, base, installed), "");
    struct Case {
        const char* what;
        void (*change)(_GAMERULE&);
        const char* reason;  // a part of the line
    };
    const Case cases[] = {
        {"no machine", [](_GAMERULE& r) { std::memset(r.game_usechara, 0, sizeof r.game_usechara); }, "no machine"},
        {"only the tenth byte", [](_GAMERULE& r) {
             std::memset(r.game_usechara, 0, sizeof r.game_usechara);
             r.game_usechara[9] = 1;
         }, "no machine"},
        {"map not installed", [](_GAMERULE& r) {
             std::strcpy(r.mapname, "map03.mqo");
             r.map_number = 3;
         }, "map map03.mqo"},
        {"number not the name's", [](_GAMERULE& r) { r.map_number = 7; }, "not an installed map"},
        {"not a map file name", [](_GAMERULE& r) { std::strcpy(r.mapname, "../map07"); }, "not an installed map"},
        {"time", [](_GAMERULE& r) { r.game_time = -1; }, "game_time -1"},
        {"goal", [](_GAMERULE& r) { r.game_win = 0; }, "game_win 0"},
        {"delay", [](_GAMERULE& r) { r.delay = 61; }, "delay 61"},
        {"players", [](_GAMERULE& r) { r.game_player_num = 200; }, "game_player_num 200"},
        {"item time", [](_GAMERULE& r) { r.item_time = 3601; }, "item_time 3601"},
        {"type past the rule types", [](_GAMERULE& r) { r.game_type = GAME_TYPE_RULE_LAST + 1; }, "game_type 4"},
        {"type negative", [](_GAMERULE& r) { r.game_type = -1; }, "game_type -1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        _GAMERULE r = base;
        k.change(r);
        EXPECT_NE(rule_refusal(r, base, installed).find(k.reason), std::string::npos) << rule_refusal(r, base, installed);
    }
    // Every game type the lobby's rule panel and the rule screens offer is played.
    for (int32_t type = 0; type <= GAME_TYPE_RULE_LAST; ++type) {
        _GAMERULE r = base;
        r.game_type = type;
        EXPECT_EQ(rule_refusal(r, base, installed), "") << type;
    }
    // The computer level is taken as typed: the match start brings it into 1 to 10.
    for (const int32_t level : {0, -4, 11, 15, 1000}) {
        _GAMERULE r = base;
        r.game_cpulv = level;
        EXPECT_EQ(rule_refusal(r, base, installed), "") << level;
    }
    // A map installed but not in the rotation is taken.
    _GAMERULE other_map = base;
    std::strcpy(other_map.mapname, "map07.mqo");
    other_map.map_number = 7;
    EXPECT_EQ(rule_refusal(other_map, base, installed), "");
    // The running rule's own map is kept even where no map folder is found.
    EXPECT_EQ(rule_refusal(base, base, {}), "");
    EXPECT_NE(rule_refusal(other_map, base, {}), "");
}

TEST_F(Handlers, ChatIsRelayedToEveryoneAndTheCommandsAreWholeFirstTokens) {
    Peer a = joined(1, "a");
    peers.push_back(&a);
    Peer b = joined(2, "b");
    _CHATDATA chat{};
    std::strcpy(chat.name, "a");
    PacketData p;

    std::strcpy(chat.text, "#setx 1 2");
    make_chat_data(p, chat);
    handle(a.c, p);
    EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{PACKET_TYPE_CHAT_DATA});
    EXPECT_EQ(types_until_barrier(b.c), std::vector<uint32_t>{PACKET_TYPE_CHAT_DATA});

    std::strcpy(chat.text, "#set");
    make_chat_data(p, chat);
    const _GAMERULE before = state.running_rule;
    testing::internal::CaptureStdout();
    handle(a.c, p);
    const std::string out = testing::internal::GetCapturedStdout();
    // The command's lines each end on their own: its start, then its result.
    EXPECT_NE(out.find("SET id=-1\nSET id=-1 true\n"), std::string::npos) << out;
    EXPECT_EQ(std::memcmp(&before, &state.running_rule, sizeof before), 0);
    EXPECT_EQ(types_until_barrier(b.c), std::vector<uint32_t>{});

    // "#get" answers the sender alone, as "SYS".
    std::strcpy(chat.text, "#get game_time");
    make_chat_data(p, chat);
    handle(a.c, p);
    const Bytes answer = read_message(a.c.fd);
    ASSERT_EQ(message_type(answer), PACKET_TYPE_CHAT_DATA);
    EXPECT_STREQ(reinterpret_cast<const char*>(answer.data() + 20), "SYS");
    EXPECT_STREQ(reinterpret_cast<const char*>(answer.data() + 20 + 22), "game_time 600 ");
    EXPECT_EQ(types_until_barrier(b.c), std::vector<uint32_t>{});
    // The command's line ends before the lookup's line begins.
    testing::internal::CaptureStdout();
    handle(a.c, p);
    const std::string get_out = testing::internal::GetCapturedStdout();
    EXPECT_NE(get_out.find("GET id=-1\ntoken=[game_time]\n"), std::string::npos) << get_out;
    EXPECT_EQ(message_type(read_message(a.c.fd)), PACKET_TYPE_CHAT_DATA);
    EXPECT_EQ(types_until_barrier(b.c), std::vector<uint32_t>{});
    // "#get" without a name, or with one of a letter, has nothing to answer: no empty
    // chat line is sent to anyone, and the console says why on a line of its own.
    for (const char* text : {"#get", "#get x", "#get  "}) {
        SCOPED_TRACE(text);
        std::strcpy(chat.text, text);
        make_chat_data(p, chat);
        testing::internal::CaptureStdout();
        handle(a.c, p);
        const std::string none_out = testing::internal::GetCapturedStdout();
        EXPECT_NE(none_out.find("GET id=-1\nGET: no parameter name; nothing sent\n"), std::string::npos) << none_out;
        EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{});
        EXPECT_EQ(types_until_barrier(b.c), std::vector<uint32_t>{});
    }
    // "#set" lines: the registry's own lines stand between the command's two lines.
    std::strcpy(chat.text, "#set game_time 1e3");
    make_chat_data(p, chat);
    testing::internal::CaptureStdout();
    handle(a.c, p);
    const std::string set_out = testing::internal::GetCapturedStdout();
    EXPECT_NE(set_out.find("SET id=-1\ntoken=[game_time]\n#set: game_time 1e3 is not a number"), std::string::npos)
        << set_out;
    EXPECT_NE(set_out.find("; nothing changed\nSET id=-1 false\n"), std::string::npos) << set_out;
    EXPECT_EQ(state.running_rule.game_time, before.game_time);
}

TEST_F(Handlers, ChatRulesPingsAndHellosHaveAPerConnectionBudget) {
    Peer a = joined(1, "a");
    _CHATDATA chat{};
    std::strcpy(chat.name, "a");
    std::strcpy(chat.text, "spam");
    PacketData p;
    make_chat_data(p, chat);
    int relayed = 0;
    for (int i = 0; i < 30; ++i) relayed += handle(a.c, p) ? 1 : 0;
    EXPECT_EQ(relayed, 10);  // the burst; no time passed
    EXPECT_EQ(ctx->guard.dropped(Traffic::chat), 20u);
    clock_ms += 1000;  // five more a second
    relayed = 0;
    for (int i = 0; i < 30; ++i) relayed += handle(a.c, p) ? 1 : 0;
    EXPECT_EQ(relayed, 5);

    make_ping(p, 1);
    int answered = 0;
    for (int i = 0; i < 30; ++i) answered += handle(a.c, p) ? 1 : 0;
    EXPECT_EQ(answered, 10);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(message_type(read_message(a.c.fd)), PACKET_TYPE_CHAT_DATA) << i;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(message_type(read_message(a.c.fd)), PACKET_TYPE_PING_REPLY) << i;
    // The flooder is still served once its budget is back.
    EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{});
}

// Ready messages and selections reach everyone, so they have a budget per sender too;
// the drop line of a burst is printed once a second at most, and the count it ends on
// is printed once that second has passed.
TEST(ConnectionGuard, ReadyAndSelectionHaveBudgetsAndABurstsFinalCountIsPrinted) {
    Connection_guard guard;
    testing::internal::CaptureStdout();
    int allowed = 0;
    for (int i = 0; i < 3000; ++i) allowed += guard.allow(7, Traffic::ready, 1000) ? 1 : 0;
    EXPECT_EQ(allowed, 3);
    for (int i = 0; i < 30; ++i) allowed += guard.allow(7, Traffic::select, 1000) ? 1 : 0;
    EXPECT_EQ(allowed, 13);
    guard.report(1500);  // within the second: nothing more
    guard.report(2000);
    guard.report(3000);  // nothing new since: nothing
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "dropped 1 messages so far (ready 1); last: ready from sock=7\n"
              "dropped 3017 messages so far (ready 2997, selection 20); last: selection from sock=7\n");
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Every kind of message a peer can send has a budget: a flood of 200 shows the line of
// the first few only, the rest dropped and counted on the drop line.
TEST_F(Handlers, EveryKindOfMessageHasABudgetAndAFloodShowsAFewLinesThenACount) {
    auto framed = [](uint32_t type, uint32_t payload, uint32_t channel = 0) {
        PacketData p{};
        packet_frame(p, type, channel, payload);
        return p;
    };
    PacketData text;
    make_text_message(text, "look at me");
    _INPUTDATA_EX input;
    input.init();
    PacketData input_on_zero;
    make_client_input(input_on_zero, 0, 0, input);
    PacketData wrong_chat = framed(PACKET_TYPE_CHAT_DATA, 50);
    struct Case {
        const char* what;
        PacketData message;
        bool joined;       // sent by a player (else by a connection that never said hello)
        Traffic kind;
        const char* line;  // the line each taken message prints
        size_t shown;      // how many of them
    };
    const Case cases[] = {
        {"a text message from a player", text, true, Traffic::error, "Proc:packet_error look at me\n", 3},
        {"an input on channel 0", input_on_zero, true, Traffic::unexpected, "Unknown System Packet\n", 3},
        {"a server-only type with a wrong length", framed(PACKET_TYPE_START_TABLE, 8), true, Traffic::malformed,
         "drop type=ff000009 length=12", 3},
        {"a server-only type of its own length", framed(PACKET_TYPE_SERVER_HELLO, 1116), true, Traffic::unexpected,
         "Unknown System Packet\n", 3},
        {"a type the protocol does not have", framed(0xff00u, 16), true, Traffic::unexpected,
         "Unknown System Packet\n", 3},
        {"a leave message", framed(PACKET_TYPE_CLIENT_DISCONNECT, 0), true, Traffic::leave, "client DISCONNECT", 2},
        {"a chat of a wrong length before any hello", wrong_chat, false, Traffic::unregistered, "drop type=", 0},
    };
    uint8_t key = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The drop line of this case is printed at its first drop, and the lines of its
        // kind (a budget of the sender's address) are whole again.
        clock_ms += 15000;
        Client from;
        if (c.joined) from = joined(key++, "flooder").c;
        else from = connect_client();
        const uint64_t dropped_before = ctx->guard.dropped(c.kind);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 200; ++i) handle(from, c.message);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(count_of(out, c.line), c.shown) << out;
        EXPECT_EQ(ctx->guard.dropped(c.kind) - dropped_before, 200u - c.shown);
        EXPECT_EQ(count_of(out, "dropped "), 1u) << out;
        EXPECT_LT(out.size(), 1000u) << out;
        if (c.kind == Traffic::leave) {
            // Each leave taken is answered; none of the dropped ones.
            EXPECT_EQ(types_until_barrier(from),
                      (std::vector<uint32_t>{PACKET_TYPE_SERVER_DISCONNECT, PACKET_TYPE_SERVER_DISCONNECT}));
        }
    }
}

// After three refused hellos from one address its next hellos wait five seconds: a hello
// that comes meanwhile is kept, unanswered, and taken up when the wait is over. A
// player's own hellos are neither held nor counted.
TEST_F(Handlers, ThreeFailedHellosFromAnAddressMakeItsNextHellosWaitFiveSeconds) {
    std::snprintf(cfg.item.server_password, sizeof cfg.item.server_password, "%s", "pw");
    auto connected = [&] {
        Client c = connect_client();
        PacketData event{};
        packet_frame(event, PACKET_TYPE_CONNECT, 0, 0);
        handle(c, event);
        return c;
    };
    Peer player;
    player.c = connected();
    handle(player.c, hello_message(Key(1), "player", "pw"));
    ASSERT_EQ(message_type(read_message(player.c.fd)), PACKET_TYPE_SERVER_HELLO);
    ASSERT_EQ(message_type(read_message(player.c.fd)), PACKET_TYPE_GAME_RULE);

    testing::internal::CaptureStdout();
    for (uint8_t k = 2; k <= 4; ++k) {
        const Client guesser = connected();
        handle(guesser, hello_message(Key(k), "guess", "pX"));
        EXPECT_EQ(text_in(read_message(guesser.fd)), WRONG_PASSWORD);
    }
    const uint64_t failed_at = clock_ms;
    // The player's hello again: answered at once ("same client"), and not counted.
    handle(player.c, hello_message(Key(1), "player", "pw"));
    EXPECT_EQ(text_in(read_message(player.c.fd)), WRONG_PASSWORD);
    const Client late = connected();
    handle(late, hello_message(Key(5), "late", "pw"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "3 failed hellos from 127.0.0.1: its hellos wait 5000 ms\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "name(late)"), 0u) << "the late hello is not considered yet: " << out;
    EXPECT_EQ(types_until_barrier(late), std::vector<uint32_t>{}) << "nothing answers it during the wait";
    EXPECT_TRUE(ctx->guard.tracked(late.conn));
    // Its hello deadline (10 s from its connection) is kept; a wait past it would move it.
    clock_ms = failed_at + Connection_guard::HELLO_FAILURE_WAIT_MS - 1;
    server_tick_pass(*ctx, chains);
    EXPECT_FALSE(registry.find(late.conn)) << "still waiting";
    clock_ms = failed_at + Connection_guard::HELLO_FAILURE_WAIT_MS;
    server_tick_pass(*ctx, chains);
    EXPECT_EQ(message_type(read_message(late.fd)), PACKET_TYPE_SERVER_HELLO);
    EXPECT_TRUE(registry.find(late.conn));

    // The count starts again after a wait: two more failures do not make it wait.
    for (uint8_t k = 6; k <= 7; ++k) {
        const Client guesser = connected();
        handle(guesser, hello_message(Key(k), "guess", "pY"));
        EXPECT_EQ(text_in(read_message(guesser.fd)), WRONG_PASSWORD);
    }
    const Client next = connected();
    handle(next, hello_message(Key(8), "next", "pw"));
    EXPECT_EQ(message_type(read_message(next.fd)), PACKET_TYPE_SERVER_HELLO);
}

// Hellos of a waiting address: one kept per connection (a second one dropped and
// counted), each connection's deadline moved past the wait; failures forgotten a minute
// after the last; other addresses never wait.
TEST(ConnectionGuard, AWaitingAddressKeepsOneHelloPerConnectionAndOthersDoNotWait) {
    constexpr uint32_t A = 0x0100007f, B = 0x0200007f;
    Connection_guard guard(1000);
    testing::internal::CaptureStdout();
    guard.connected(1, 0, A);
    guard.connected(2, 0, A);
    guard.connected(3, 0, B);
    guard.hello_failed(1, 0);
    guard.hello_failed(1, 100);
    guard.hello_failed(1, 100 + Connection_guard::HELLO_FAILURE_MEMORY_MS);  // the first two are forgotten
    EXPECT_FALSE(guard.hello_waits(2, 100 + Connection_guard::HELLO_FAILURE_MEMORY_MS));
    const uint64_t t = 200 + Connection_guard::HELLO_FAILURE_MEMORY_MS;
    guard.connected(1, t, A);
    guard.connected(2, t, A);
    guard.hello_failed(1, t);
    guard.hello_failed(1, t);
    EXPECT_TRUE(guard.hello_waits(2, t));
    EXPECT_FALSE(guard.hello_waits(3, t));
    PacketData hello{};
    packet_frame(hello, PACKET_TYPE_CLIENT_HELLO, 0, HELLO_PAYLOAD);
    guard.hold_hello(2, hello, t);
    guard.hold_hello(2, hello, t);
    EXPECT_EQ(guard.dropped(Traffic::hello), 1u);
    EXPECT_FALSE(guard.next_due_hello(t + Connection_guard::HELLO_FAILURE_WAIT_MS - 1));
    // The deadlines (1 s) of connections 1 and 3 have passed; connection 2 waits for its hello.
    EXPECT_EQ(guard.due_closes(t + Connection_guard::HELLO_FAILURE_WAIT_MS - 1), (std::vector<uint32_t>{1, 3}));
    const std::optional<PacketData> due = guard.next_due_hello(t + Connection_guard::HELLO_FAILURE_WAIT_MS);
    ASSERT_TRUE(due);
    EXPECT_EQ(packet_type(*due), PACKET_TYPE_CLIENT_HELLO);
    EXPECT_FALSE(guard.next_due_hello(t + Connection_guard::HELLO_FAILURE_WAIT_MS));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "3 failed hellos from 127.0.0.1: its hellos wait"), 1u) << out;
}

// A kept hello that passed is taken up at the end of the wait it met: failures of its
// address after it was kept start a new wait that does not move it, and once taken up it
// waits no more; one that failed waits for the end of that new wait. Their connections
// are not closed for their deadlines while the hellos are kept.
TEST(ConnectionGuard, AKeptHelloIsTakenUpAtTheEndOfTheWaitItMetAndWaitsNoMore) {
    const uint32_t A = net_test::loopback_host(1);
    Connection_guard guard(1000);
    testing::internal::CaptureStdout();
    for (uint32_t c = 1; c <= 4; ++c) guard.connected(c, 0, A);
    for (int i = 0; i < Connection_guard::HELLO_FAILURES_BEFORE_WAIT; ++i) guard.hello_failed(1, 0);
    ASSERT_TRUE(guard.hello_waits(4, 0));
    PacketData hello{};
    packet_frame(hello, PACKET_TYPE_CLIENT_HELLO, 0, HELLO_PAYLOAD);
    guard.hold_hello(4, hello, 10, true);
    guard.hold_hello(3, hello, 10, false);
    // Just before the wait ends, more failures start a new wait for the address.
    const uint64_t end = Connection_guard::HELLO_FAILURE_WAIT_MS;
    for (int i = 0; i < Connection_guard::HELLO_FAILURES_BEFORE_WAIT; ++i) guard.hello_failed(2, end - 1);
    EXPECT_TRUE(guard.hello_waits(4, end));
    EXPECT_FALSE(guard.next_due_hello(end - 1));
    EXPECT_EQ(guard.due_closes(end - 1), (std::vector<uint32_t>{1, 2})) << "the hellos of 3 and 4 are kept";
    const std::optional<PacketData> due = guard.next_due_hello(end);
    EXPECT_TRUE(due);
    EXPECT_TRUE(guard.take_released(4));
    EXPECT_FALSE(guard.take_released(4)) << "once";
    EXPECT_FALSE(guard.take_released(3));
    EXPECT_FALSE(guard.next_due_hello(end - 1 + Connection_guard::HELLO_FAILURE_WAIT_MS - 1)) << "3's waits on";
    EXPECT_TRUE(guard.next_due_hello(end - 1 + Connection_guard::HELLO_FAILURE_WAIT_MS));
    EXPECT_TRUE(guard.take_released(3));
    testing::internal::GetCapturedStdout();
}

// Twelve connections of an address whose hellos wait after failed ones, each holding a
// hello with a wrong password, and a player among them whose hello passes: when the wait
// ends, the player joins and three of the guesses are answered (the failures that start
// the next wait), not all twelve; three more at the end of that wait.
TEST_F(Handlers, AtTheEndOfAWaitAnAddressTriesThreeOfItsKeptHellosAndThePlayerAmongThemJoins) {
    std::snprintf(cfg.item.server_password, sizeof cfg.item.server_password, "%s", "pw");
    testing::internal::CaptureStdout();
    for (uint8_t k = 1; k <= 3; ++k) {
        const Client guesser = announced_from(9);
        handle(guesser, hello_message(Key(k), "guess", "no"));
        EXPECT_EQ(text_in(read_message(guesser.fd)), WRONG_PASSWORD);
        qv::socket_close(guesser.fd);
    }
    const uint64_t wait_end = clock_ms + Connection_guard::HELLO_FAILURE_WAIT_MS;
    std::vector<Client> guessers;
    for (uint8_t k = 10; k < 21; ++k) {
        guessers.push_back(announced_from(9));
        handle(guessers.back(), hello_message(Key(k), "guess", "no"));
    }
    const Client player = announced_from(9);
    handle(player, hello_message(Key(30), "player", "pw"));
    EXPECT_FALSE(registry.find(player.conn));
    auto answered = [&] {
        int n = 0;
        for (const Client& g : guessers)
            if (!read_message(g.fd, 20).empty()) ++n;
        return n;
    };
    clock_ms = wait_end;
    server_tick_pass(*ctx, chains);
    EXPECT_TRUE(registry.find(player.conn)) << "the player's hello is taken up at the end of the wait it met";
    EXPECT_EQ(answered(), Connection_guard::HELLO_FAILURES_BEFORE_WAIT);
    clock_ms = wait_end + Connection_guard::HELLO_FAILURE_WAIT_MS - 1;
    server_tick_pass(*ctx, chains);
    EXPECT_EQ(answered(), 0) << "the others wait for the end of the next wait";
    clock_ms += 1;
    server_tick_pass(*ctx, chains);
    EXPECT_EQ(answered(), Connection_guard::HELLO_FAILURES_BEFORE_WAIT);
    testing::internal::GetCapturedStdout();
    for (const Client& g : guessers) qv::socket_close(g.fd);
    qv::socket_close(player.fd);
}

// The lines a wrong length makes are an address's few, not a few per connection: new
// connections from one address get none once its address has had its lines, while
// another address has lines of its own, and the first gets one more after five seconds.
TEST_F(Handlers, WrongLengthLinesAreAFewPerAddressHoweverManyConnectionsItOpens) {
    PacketData wrong{};
    packet_frame(wrong, PACKET_TYPE_CLIENT_HELLO, 0, 0);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 10; ++i) {
        const Client c = announced_from(7);
        handle(c, wrong);
        handle(c, wrong);
        qv::socket_close(c.fd);
    }
    const std::string first = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(first, "drop type="), 3u) << first;
    testing::internal::CaptureStdout();
    const Client other = announced_from(8);
    handle(other, wrong);
    clock_ms += 5000;
    const Client again = announced_from(7);
    handle(again, wrong);
    handle(again, wrong);
    const std::string second = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(second, "drop type="), 2u) << second;
    qv::socket_close(other.fd);
    qv::socket_close(again.fd);
}

// Joins and leaves over and over from one address: a burst of a room's worth, then a few
// a second; the hellos beyond wait and are answered when their turn comes, while a hello
// from another address is answered at once.
TEST_F(Handlers, BeyondABurstOfJoinsFromOneAddressItsHellosWaitAndOtherAddressesDoNot) {
    testing::internal::CaptureStdout();
    auto leave = [&](const Client& c) {
        PacketData event{};
        packet_frame(event, PACKET_TYPE_DISCONNECT, 0, 0);
        handle(c, event);
        qv::socket_close(c.fd);
    };
    const int burst = static_cast<int>(Connection_guard::JOINS_BURST);
    for (int i = 0; i < burst; ++i) {
        const Client c = announced_from(5);
        Key key(0);  // a key of its own
        key.bytes[0] = 0xee;
        key.bytes[1] = static_cast<uint8_t>(i);
        handle(c, hello_message(key, "churn"));
        ASSERT_EQ(message_type(read_message(c.fd)), PACKET_TYPE_SERVER_HELLO) << "join " << i;
        leave(c);
    }
    const Client waits = announced_from(5);
    handle(waits, hello_message(Key(40), "waits"));
    EXPECT_FALSE(registry.find(waits.conn));
    EXPECT_TRUE(read_message(waits.fd, 200).empty()) << "its hello waits";
    const Client other = announced_from(6);
    handle(other, hello_message(Key(41), "other"));
    EXPECT_EQ(message_type(read_message(other.fd)), PACKET_TYPE_SERVER_HELLO) << "another address is not held up";
    // The next join of the first address is due after 1 / JOINS_PER_SECOND seconds.
    clock_ms += static_cast<uint64_t>(1000 / Connection_guard::JOINS_PER_SECOND) - 10;
    server_tick_pass(*ctx, chains);
    EXPECT_FALSE(registry.find(waits.conn));
    clock_ms += 20;
    server_tick_pass(*ctx, chains);
    EXPECT_EQ(message_type(read_message(waits.fd)), PACKET_TYPE_SERVER_HELLO);
    EXPECT_TRUE(registry.find(waits.conn));
    // A player's hello again is never held up, however many joins its address made.
    handle(waits, hello_message(Key(40), "waits"));
    EXPECT_FALSE(read_message(waits.fd, 1000).empty()) << "answered at once";
    EXPECT_TRUE(registry.find(waits.conn));
    testing::internal::GetCapturedStdout();
    qv::socket_close(waits.fd);
    qv::socket_close(other.fd);
}

// Connections that join and leave in a burst: the lines of the first few are printed
// whole, the others not at all, and one line a second counts them; every player is
// still told of every join and leave.
TEST_F(Handlers, TheLinesOfAFloodOfJoinsAndLeavesAreAFewAndThenACount) {
    Peer watcher = joined(1, "watcher");
    testing::internal::CaptureStdout();
    const int shown = static_cast<int>(Connection_guard::EVENT_LINES_BURST);
    const int total = shown + 16;
    int joins_told = 0, leaves_told = 0;
    for (int i = 0; i < total; ++i) {
        // Ten hosts, each within its burst of joins and of lines.
        Client c;
        c.fd = net_test::raw_connect(server->port(), 0, net_test::loopback_host(static_cast<uint8_t>(10 + i % 10)));
        uint32_t type = 0;
        while (type != PACKET_TYPE_CONNECT) ASSERT_TRUE(next_event(type, c.conn));
        PacketData event{};
        packet_frame(event, PACKET_TYPE_CONNECT, 0, 0);
        handle(c, event);
        Key key(0);  // a key of its own
        key.bytes[0] = 0xee;
        key.bytes[1] = static_cast<uint8_t>(i);
        handle(c, hello_message(key, "churn"));
        ASSERT_EQ(message_type(read_message(c.fd)), PACKET_TYPE_SERVER_HELLO) << i;
        packet_frame(event, PACKET_TYPE_DISCONNECT, 0, 0);
        handle(c, event);
        qv::socket_close(c.fd);
        joins_told += message_type(read_message(watcher.c.fd)) == PACKET_TYPE_SERVER_JOIN;
        leaves_told += message_type(read_message(watcher.c.fd)) == PACKET_TYPE_SERVER_LEAVE;
    }
    // The count line once its second has passed (the tick calls this every pass; the
    // transport's own events of the closed sockets are left unhandled here).
    clock_ms += 1000;
    ctx->guard.report(clock_ms);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(joins_told, total);
    EXPECT_EQ(leaves_told, total);
    for (const char* line : {"Proc:conn\n", "name(churn)", "get id=", "\nid=", "Proc:DISCONNECT", "release id="})
        EXPECT_EQ(count_of(out, line), static_cast<size_t>(shown)) << line << "\n" << out;
    EXPECT_EQ(count_of(out, "not shown, too many at once: 16 connections, 16 joins, 16 leaves\n"), 1u) << out;
}

TEST_F(Handlers, AReadyMessageInTheLobbyIsUnknown) {
    Peer a = joined(1, "a");
    PacketData p;
    make_client_ready(p);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(handle(a.c, p));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unknown System Packet\n"), std::string::npos);
}

// A type the protocol does not have, of any length, is one no handler takes, in either chain.
TEST_F(Handlers, ATypeTheProtocolDoesNotHaveIsAnUnknownSystemPacket) {
    Peer a = joined(1, "a");
    for (const bool in_match : {false, true}) {
        if (in_match) state.enter_match(5000);
        for (const uint32_t payload : {0u, 12u, 300u}) {
            SCOPED_TRACE(payload);
            clock_ms += 5000;  // a type no handler takes has a budget too: one more now
            PacketData p{};
            ASSERT_TRUE(packet_frame(p, 0xff00u, 0, payload));
            testing::internal::CaptureStdout();
            EXPECT_FALSE(handle(a.c, p));
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown System Packet\n");
        }
    }
    EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{});
}

TEST_F(Handlers, DuringAMatchAHelloJoinsAsAWatcherWithoutTheRule) {
    Peer a = joined(1, "a");
    state.enter_match(5000);
    const Client late = connect_client();
    handle(late, hello_message(Key(5), "late"));
    const Bytes reply = read_message(late.fd);
    ASSERT_EQ(message_type(reply), PACKET_TYPE_SERVER_HELLO);
    EXPECT_EQ(le32(reply.data() + 20 + SERVER_HELLO_OFS_JOIN_KIND), JOIN_KIND_MATCH_RUNNING);
    EXPECT_EQ(types_until_barrier(late), std::vector<uint32_t>{});
    EXPECT_EQ(registry.find(late.conn)->state, CHARASELECT_STATE_PLAYER_WATCHING);
    EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{PACKET_TYPE_SERVER_JOIN}) << "the others hear of it";
}

// The match starts while a selection is on its way (sent in the lobby, taken after the
// switch): its sender is told the place the match gave it, playing or watching, never
// an error text (which a client loading its match takes for the end of its
// connection); nobody else hears of it, and the watcher's ready message then counts.
TEST_F(Handlers, ASelectionThatCrossesTheMatchStartIsAnsweredWithTheSendersPlaceInTheMatch) {
    Peer a = joined(1, "a");
    peers.push_back(&a);
    Peer b = joined(2, "b");
    peers.push_back(&b);
    Peer c = joined(3, "c");
    player_of(a)->set_authority(a.id, 0, CHARASELECT_STATE_PLAYER_PLAYING, 0);
    player_of(b)->set_authority(b.id, -1, CHARASELECT_STATE_PLAYER_SPECTATING, 0);
    player_of(c)->set_authority(c.id, -1, CHARASELECT_STATE_PLAYER_SPECTATING, 0);
    for (Peer* p : {&a, &b, &c}) player_of(*p)->ready = 1;
    state.enter_match(5000);

    struct Case {
        Peer* sender;
        int32_t wanted;
        int32_t told;
    } cases[] = {
        {&b, CHARASELECT_STATE_PLAYER_SELECTED, CHARASELECT_STATE_PLAYER_SPECTATING},
        {&c, CHARASELECT_STATE_PLAYER_SELECTING, CHARASELECT_STATE_PLAYER_SPECTATING},
        {&a, CHARASELECT_STATE_PLAYER_SELECTING, CHARASELECT_STATE_PLAYER_PLAYING},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sender->id);
        testing::internal::CaptureStdout();
        handle(k.sender->c, select_message(k.wanted));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Proc:character_select_state_change2\n"),
                  std::string::npos);
        const Bytes told = read_message(k.sender->c.fd);
        ASSERT_EQ(message_type(told), PACKET_TYPE_SERVER_PLAYER_ENTRY);
        _PLAYERSLOT_EX e;
        std::memcpy(&e, told.data() + 20, sizeof e);
        EXPECT_EQ(e.slot.id, k.sender->id);
        EXPECT_EQ(e.slot.state, k.told);
        EXPECT_EQ(types_until_barrier(k.sender->c), std::vector<uint32_t>{}) << "no error text";
        EXPECT_EQ(player_of(*k.sender)->state, k.told) << "the match's place stands";
        for (Peer* other : {&a, &b, &c}) {
            if (other == k.sender) continue;
            EXPECT_EQ(types_until_barrier(other->c), std::vector<uint32_t>{});
        }
    }

    PacketData ready;
    make_client_ready(ready);
    handle(b.c, ready);
    EXPECT_EQ(player_of(b)->ready, 2) << "the watcher's ready counts";
}

TEST_F(Handlers, AnInGameDisconnectOfASpectatorLeavesTheCollectorAlone) {
    Peer player = joined(1, "p");
    peers.push_back(&player);
    Peer watcher = joined(2, "w");
    player_of(player)->set_authority(player.id, 0, CHARASELECT_STATE_PLAYER_PLAYING, 0);
    player_of(watcher)->set_authority(watcher.id, -1, CHARASELECT_STATE_PLAYER_SPECTATING, 0);
    collector.reset(1);
    state.enter_match(1000);
    const int taken = registry.ids.taken();

    PacketData gone;
    packet_frame(gone, PACKET_TYPE_DISCONNECT, 0, 0);
    testing::internal::CaptureStdout();
    handle(watcher.c, gone);
    const std::string out = testing::internal::GetCapturedStdout();
    char line[64];
    std::snprintf(line, sizeof line, "gaming DISCONNECT sock=%x ID=%d\n", watcher.c.conn, watcher.id);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find("CHARASELECT_STATE_PLAYER_PLAYING"), std::string::npos);
    EXPECT_EQ(registry.ids.taken(), taken - 1);
    EXPECT_EQ(registry.find(watcher.c.conn), nullptr);
    EXPECT_EQ(collector.active_human_count(), 1);
    const Bytes left = read_message(player.c.fd);
    ASSERT_EQ(message_type(left), PACKET_TYPE_SERVER_LEAVE);
    EXPECT_EQ(static_cast<int32_t>(le32(left.data() + 20)), watcher.id);

    // The player's own departure takes its slot out of the collector, once.
    testing::internal::CaptureStdout();
    gaming_disconnect(*ctx, player.c.conn);
    gaming_disconnect(*ctx, player.c.conn);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("  CHARASELECT_STATE_PLAYER_PLAYING\n"), std::string::npos);
    EXPECT_EQ(collector.active_human_count(), 0);
}

TEST_F(Handlers, TheReadyForwardGoesOutWhenTheLastWaitingPlayerLeaves) {
    Peer a = joined(1, "a");
    peers.push_back(&a);
    Peer b = joined(2, "b");
    state.enter_match(1000);
    player_of(a)->ready = 1;
    player_of(b)->ready = 1;
    PacketData ready;
    make_client_ready(ready);
    handle(a.c, ready);
    EXPECT_EQ(types_until_barrier(a.c), std::vector<uint32_t>{});
    PacketData gone;
    packet_frame(gone, PACKET_TYPE_DISCONNECT, 0, 0);
    handle(b.c, gone);
    EXPECT_EQ(types_until_barrier(a.c), (std::vector<uint32_t>{PACKET_TYPE_SERVER_LEAVE, PACKET_TYPE_CLIENT_READY}));
}

TEST_F(Handlers, ADeferredStepHoldsChannelZeroBackUntilItsTime) {
    Peer a = joined(1, "a");
    bool ran = false;
    ctx->deferred = Server_context::Deferred{clock_ms + 1000, [&](Server_context&) { ran = true; }};
    PacketData ping_block;
    make_ping(ping_block, 5);
    ping_block.socket = a.c.conn;
    ASSERT_TRUE(net_test::wait_until([&] { return queues.empty(0); }));
    // A message waiting on channel 0 stays there while the step is pending.
    qv::socket_send_all(a.c.fd, ping_block.wire, ping_block.wire_size);
    ASSERT_TRUE(net_test::wait_until([&] { return !queues.empty(0); }));
    EXPECT_EQ(server_tick_pass(*ctx, chains), 0u);
    EXPECT_FALSE(ran);
    clock_ms += 1000;
    EXPECT_EQ(server_tick_pass(*ctx, chains), 1u);
    EXPECT_TRUE(ran);
    EXPECT_EQ(message_type(read_message(a.c.fd)), PACKET_TYPE_PING_REPLY);
}

} // namespace
