// Builders, readers and the hello checks, against bytes written out by hand.
#include "net/messages.h"
#include "net/player_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The caller must have sized out already: bytes are overwritten in place from at onwards, with no
// growth and no bounds check.
void put_at(Bytes& out, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) out[at++] = b;
}

// Expected wire bytes: zeros, then the header, the tail and the payload patches.
struct Patch {
    size_t at;  // payload offset
    Bytes bytes;
};
Bytes expected_wire(uint32_t type, uint32_t channel, uint32_t length, const std::vector<Patch>& patches) {
    // The length field counts the payload and the four-byte tail marker but not the 20-byte
    // header. A ping of length 1012 thus has 1008 payload bytes, its tail at wire offset 1028 and
    // 1032 wire bytes in all. Offset 4 stays zero. Patches go in last, so a later one wins over an
    // earlier one or over the tail if they overlap.
    Bytes out(length + 20, 0);
    auto le = [&](size_t at, uint32_t v) {
        put_at(out, at, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    le(0, 0xaaaaaaaau);
    le(8, type);
    le(12, channel);
    le(16, length);
    le(length + 16, 0x55555555u);
    for (const Patch& patch : patches)
        for (size_t i = 0; i < patch.bytes.size(); ++i) out[20 + patch.at + i] = patch.bytes[i];
    return out;
}

// The two bytes of the ping value differ, so a swapped byte order would show up in the golden
// bytes. The name is copied without a length check and must fit the slot's field. The armour value
// that entry_patches expects is not assigned here.
_PLAYERSLOT_EX sample_entry(int32_t id, const char* name) {
    _PLAYERSLOT_EX e;
    e.init();
    e.slot.slot = 1;
    e.slot.id = id;
    std::strcpy(e.slot.name, name);
    e.slot.state = CHARASELECT_STATE_PLAYER_WATCHING;
    e.ping = 0x1234;
    return e;
}
// The same entry as payload bytes: slot 1, id, name, state 3, armour byte 10, ping.
std::vector<Patch> entry_patches(size_t at, uint8_t id, const char* name) {
    // The terminator is left out because expected_wire starts from zeros. Only the low byte of the
    // id is patched, which is enough while the ids used here stay below 256.
    Bytes name_bytes(name, name + std::strlen(name));
    return {{at + 0, {1}}, {at + 4, {id}}, {at + 8, name_bytes}, {at + 48, {3}}, {at + 64, {10}},
            {at + 88, {0x34, 0x12}}};
}

// Takes exactly wire_size bytes, so a builder that sets a wrong size fails the comparison even
// when the bytes it wrote are right.
Bytes wire_of(const PacketData& p) { return Bytes(p.wire, p.wire + p.wire_size); }

struct Builder_case {
    const char* name;
    // Held as a callable so that the same build can run on two blocks that start with different
    // contents.
    std::function<void(PacketData&)> build;
    Bytes expected;
};

std::vector<Patch> concat(std::vector<Patch> a, const std::vector<Patch>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Builders : public ::testing::Test {
protected:
    Player_Manager registry;
    void SetUp() override {
        // Keys are added in descending order and the ids run against them: key 7 has id 0, key 3
        // has id 5. The expected lists put "bo" before "ann", so they hold only when entries come
        // out by connection key, not by insertion order or by id.
        registry.add(7).entry = sample_entry(0, "ann");
        registry.add(3).entry = sample_entry(5, "bo");
    }
};

TEST_F(Builders, EveryBuilderWritesItsGoldenBytesWhateverTheBlockHeldBefore) {
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    _GAMERULE rule;
    std::memset(&rule, 0, sizeof rule);
    // 600 is 0x0258, which the golden bytes show low byte first as 0x58, 0x02 at payload offset 4.
    rule.game_time = 600;
    std::strcpy(rule.mapname, "map00.mqo");
    _PLAYERTABLE table;
    std::memset(&table, 0, sizeof table);
    table.count = 2;
    // In the client input message the third argument fills the first four payload bytes, so a
    // field at offset 168 of this record lands at payload offset 172. That is why the expected
    // patches are written as 4 + 168 and 4 + 172.
    _INPUTDATA_EX input;
    std::memset(&input, 0, sizeof input);
    input.view_reset = 2;
    input.view_pitch = 1.0f;  // 0x3f800000
    _CHATDATA chat;
    std::memset(&chat, 0, sizeof chat);
    std::strcpy(chat.name, "ann");
    chat.scope = CHAT_SCOPE_TEAM0;
    std::strcpy(chat.text, "hi");
    // A ping payload is the four-byte value, four zero bytes and then this fill: 4 + 4 + 1000 =
    // 1008, or 1012 with the tail.
    Bytes ping_fill(1000, 0xff);

    // Entry places are 92 bytes each. In the hello reply they start at payload offset 8, after the
    // id and the count, so the second is at 100 and the join kind follows the twelfth at 8 + 12 *
    // 92 = 1112. The player list has no leading id, so its places sit four bytes earlier, at 4 and
    // 96. Unused places must be zero.
    const std::vector<Builder_case> cases = {
        {"ping", [](PacketData& p) { make_ping(p, 0x01020304); },
         expected_wire(0x10000, 0, 1012, {{0, {4, 3, 2, 1}}, {8, ping_fill}})},
        {"ping reply", [](PacketData& p) { make_ping_reply(p, 0x01020304); },
         expected_wire(0x10001, 0, 1012, {{0, {4, 3, 2, 1}}, {8, ping_fill}})},
        {"client hello", [&](PacketData& p) { ASSERT_TRUE(make_client_hello(p, key, "pilot", "pw")); },
         expected_wire(0xff000001, 0, 112,
                       {{0, {0x42, 0x41, 0x42, 0x41}},
                        {4, {0x1c, 0xdd, 0x32, 0x01}},
                        {8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
                        {72, {'p', 'i', 'l', 'o', 't'}},
                        {89, {'p', 'w'}}})},
        {"client hello without name or password", [&](PacketData& p) { ASSERT_TRUE(make_client_hello(p, key, "", "")); },
         expected_wire(0xff000001, 0, 112,
                       {{0, {0x42, 0x41, 0x42, 0x41}},
                        {4, {0x1c, 0xdd, 0x32, 0x01}},
                        {8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}})},
        {"select state", [](PacketData& p) { make_select_state(p, sample_entry(5, "bo")); },
         expected_wire(0xff000005, 0, 96, entry_patches(0, 5, "bo"))},
        {"client input", [&](PacketData& p) { make_client_input(p, 321, 2, input); },
         expected_wire(0xff000002, 321, 296, {{0, {2}}, {4 + 168, {2}}, {4 + 172, {0, 0, 0x80, 0x3f}}})},
        {"client ready", [](PacketData& p) { make_client_ready(p); }, expected_wire(0xff000003, 0, 4, {})},
        {"client disconnect", [](PacketData& p) { make_client_disconnect(p, 9); },
         expected_wire(0xff000004, 0, 4, {})},
        {"game rule", [&](PacketData& p) { make_game_rule(p, rule); },
         expected_wire(0xff020002, 0, 652, {{4, {0x58, 0x02}}, {24, {'m', 'a', 'p', '0', '0', '.', 'm', 'q', 'o'}}})},
        {"chat", [&](PacketData& p) { make_chat_data(p, chat); },
         expected_wire(0xff020003, 0, 137, {{0, {'a', 'n', 'n'}}, {21, {2}}, {22, {'h', 'i'}}})},
        {"text message", [](PacketData& p) { make_text_message(p, "error"); },
         expected_wire(2, 0, 132, {{0, {'e', 'r', 'r', 'o', 'r'}}})},
        {"hello reply", [&](PacketData& p) { make_hello_reply(p, registry, JOIN_KIND_LOBBY, 5); },
         expected_wire(0xff010001, 0, 1120,
                       concat(concat({{0, {5}}, {4, {2}}, {1112, {2}}}, entry_patches(8, 5, "bo")),
                              entry_patches(100, 0, "ann")))},
        {"player list", [&](PacketData& p) { make_player_list(p, registry); },
         expected_wire(0xff00000a, 0, 1112,
                       concat(concat({{0, {2}}}, entry_patches(4, 5, "bo")), entry_patches(96, 0, "ann")))},
        {"player joined", [&](PacketData& p) { ASSERT_TRUE(make_player_joined(p, registry, 7)); },
         expected_wire(0xff010002, 0, 96, entry_patches(0, 0, "ann"))},
        {"player entry", [](PacketData& p) { make_player_entry(p, sample_entry(5, "bo")); },
         expected_wire(0xff010005, 0, 96, entry_patches(0, 5, "bo"))},
        {"start table", [&](PacketData& p) { make_start_table(p, table); },
         expected_wire(0xff000009, 0, 1356, {{0, {2}}})},
        {"player left", [](PacketData& p) { make_player_left(p, 7); }, expected_wire(0xff010003, 0, 8, {{0, {7}}})},
        {"state change", [](PacketData& p) { make_state_change(p, SERVER_STATE_LOBBY); },
         expected_wire(0xff020001, 0, 8, {{0, {2}}})},
    };
    for (const Builder_case& c : cases) {
        SCOPED_TRACE(c.name);
        PacketData clean{};
        c.build(clean);
        EXPECT_EQ(wire_of(clean), c.expected);
        PacketData junk;
        // The second block starts full of 0xcc, so a byte that a builder forgets to write differs
        // from the zeroed run. The cast to void pointer tells the compiler that overwriting the
        // raw object is intended.
        std::memset(static_cast<void*>(&junk), 0xcc, sizeof junk);
        c.build(junk);
        EXPECT_EQ(wire_of(junk), c.expected);
        // Compares the whole object, including what lies beyond wire_size and the fields outside
        // the wire buffer. A builder therefore has to clear the complete block, not just the frame
        // it fills.
        EXPECT_EQ(std::memcmp(&clean, &junk, sizeof clean), 0) << "a byte of the earlier message stayed";
        // Ties the builders to the receiving side: a message whose size changes must have its
        // accepted length changed as well.
        EXPECT_TRUE(packet_length_accept(clean));
    }
}

TEST_F(Builders, HelloReplyOfTheFirstPlayerCarriesCountOneAndItsEntry) {
    Player_Manager fresh;
    Player& p = fresh.add(4);
    p.set_authority(0, 0, CHARASELECT_STATE_PLAYER_WATCHING, 0);
    PacketData block{};
    make_hello_reply(block, fresh, JOIN_KIND_MATCH_RUNNING, 0);
    const uint8_t* payload = packet_payload(block);
    // Payload offset 4 is the count and the first entry starts at 8, so the sums below read
    // offsets 4, 48 and 64 within that entry. The value at 1112 is the join kind, placed after all
    // twelve places although just one is in use.
    EXPECT_EQ(wire_u32(payload + 4), 1u);
    EXPECT_EQ(wire_u32(payload + 8 + 4), 0u);    // id
    EXPECT_EQ(wire_u32(payload + 8 + 48), 3u);   // watching
    EXPECT_EQ(payload[8 + 64], 10);
    EXPECT_EQ(wire_u32(payload + 1112), 1u);
}

TEST_F(Builders, ListsCarryAtMostTwelveEntriesInKeyOrder) {
    Player_Manager many;
    // Twenty players go in from key 20 down to 1, each with an id equal to its key. The list must
    // hold ids 1 to 12, which shows both the ordering by key and the cut at twelve.
    for (uint32_t key = 20; key > 0; --key) many.add(key).entry.slot.id = static_cast<int32_t>(key);
    PacketData block{};
    make_player_list(block, many);
    const uint8_t* payload = packet_payload(block);
    ASSERT_EQ(wire_u32(payload), 12u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(wire_u32(payload + 4 + i * 92 + 4), i + 1);
    // The size does not depend on how many players there are: 4 for the count, 12 * 92 = 1104 for
    // the places and 4 for the tail.
    EXPECT_EQ(packet_length(block), 1112u);
}

TEST(Messages, JoinedOfAnUnknownConnectionBuildsNothing) {
    Player_Manager empty;
    PacketData block{};
    // The result has to be checked before sending: on false the block holds no message, as its
    // wire_size, still zero, shows.
    EXPECT_FALSE(make_player_joined(block, empty, 1));
    EXPECT_EQ(block.wire_size, 0u);
}

TEST(Messages, ClientDisconnectNotesTheConnectionInTheBlockOnly) {
    PacketData block{};
    make_client_disconnect(block, 9);
    // The connection number travels beside the message in the socket field. The wire has no place
    // for it: 24 bytes are the 20-byte header and the tail, with an empty payload.
    EXPECT_EQ(block.socket, 9u);
    EXPECT_EQ(block.wire_size, 24u);
}

TEST(Messages, TextMessageLongerThanItsFieldKeepsATerminator) {
    PacketData block{};
    // The text field is 128 bytes wide, so 200 characters are cut to 127 and the last byte stays
    // zero.
    make_text_message(block, std::string(200, 'x'));
    EXPECT_EQ(packet_payload(block)[126], 'x');
    EXPECT_EQ(packet_payload(block)[127], 0);
    EXPECT_EQ(read_text_message(block), std::string(127, 'x'));
}

TEST(Messages, PasswordLongerThanFifteenBytesIsNotSent) {
    const uint8_t key[16] = {};
    PacketData block{};
    // The password field starts at payload offset 89. Fifteen characters fill offsets 89 to 103
    // and leave 104 for the terminator. A sixteenth makes the builder refuse and leave the block
    // without a message, unlike make_text_message, which shortens its text.
    EXPECT_TRUE(make_client_hello(block, key, "a", std::string(15, 'p')));
    EXPECT_EQ(packet_payload(block)[89 + 14], 'p');
    EXPECT_EQ(packet_payload(block)[89 + 15], 0);
    PacketData refused{};
    EXPECT_FALSE(make_client_hello(refused, key, "a", std::string(16, 'p')));
    EXPECT_EQ(refused.wire_size, 0u);
    EXPECT_TRUE(hello_password_fits("123456789012345"));
    EXPECT_FALSE(hello_password_fits("1234567890123456"));
}

TEST(Messages, RefusalTextsAreTheirCp932Bytes) {
    // "パスワードが違います"
    EXPECT_EQ(text_of(TEXT_WRONG_PASSWORD), std::string_view("\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x82\xaa\x88\xe1"
                                                             "\x82\xa2\x82\xdc\x82\xb7"));
    // The array sizes guard the encoding too: the same Japanese text stored as UTF-8 would take
    // three bytes per kana instead of two and change them.
    EXPECT_EQ(sizeof TEXT_WRONG_GAME_ID, 30u);
    EXPECT_EQ(sizeof TEXT_WRONG_VERSION, 53u);
    EXPECT_EQ(TEXT_WRONG_VERSION[34], '\n');
    EXPECT_EQ(sizeof TEXT_SERVER_FULL, 28u);
    EXPECT_EQ(sizeof TEXT_TOO_MANY_PARTICIPANTS, 18u);
    EXPECT_EQ(text_of(TEXT_SELECT_DURING_MATCH), "error");
}

// A message frame made by hand with a chosen length field.
PacketData frame_with_length(uint32_t type, uint32_t length) {
    // The payload stays zero and no tail marker is written, so a test that needs either adds it
    // afterwards. wire_size follows the chosen length, right or wrong for the type; length + 20
    // must still fit the wire buffer.
    PacketData p{};
    put_wire_u32(p.wire + 0, 0xaaaaaaaau);
    put_wire_u32(p.wire + 8, type);
    put_wire_u32(p.wire + 16, length);
    p.wire_size = length + 20;
    return p;
}

TEST(Messages, ReceiversTakeOnlyTheExactLengthOfEachType) {
    // Most rows probe a single permitted length and its neighbours. Type 0xff010009 is different:
    // it takes a range, with both ends, 24 and 1024, included. The unknown type 0x12345 is refused
    // whatever its length would mean.
    struct Case {
        uint32_t type, length;
        bool taken;
    } cases[] = {
        {0xff000001, 112, true},  {0xff000001, 111, false}, {0xff000001, 113, false},
        {0xff020003, 137, true},  {0xff020003, 4, false},   {0xff010001, 1120, true},
        {0xff000002, 296, true},  {0xff000002, 292, false}, {2, 132, true},
        {0xff010009, 24, true},   {0xff010009, 1024, true}, {0xff010009, 1025, false},
        {0xff010009, 23, false},  {0x12345, 4, false},      {0xff010003, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << " " << std::dec << c.length);
        // The drop counter keeps running from earlier cases, so only the difference is checked:
        // one more for a refused frame, none for an accepted one.
        const uint64_t before = packet_length_drops();
        EXPECT_EQ(packet_length_accept(frame_with_length(c.type, c.length)), c.taken);
        EXPECT_EQ(packet_length_drops() - before, c.taken ? 0u : 1u);
    }
}

TEST(Messages, TextFieldsAreReadWithinTheirWidth) {
    PacketData chat = frame_with_length(PACKET_TYPE_CHAT_DATA, 137);
    std::memset(packet_payload(chat), 'x', 133);
    // Each byte of the tail marker is 0x55, the letter U. A reader that ran past the text field
    // would pick up those letters and fail the comparison. The fields themselves hold no
    // terminator, so the 20-byte name gives 19 characters and the 111-byte text gives 110.
    put_wire_u32(packet_payload(chat) + 133, 0x55555555u);
    const _CHATDATA c = read_chat_data(chat);
    EXPECT_EQ(std::string(c.name), std::string(19, 'x'));
    EXPECT_EQ(std::string(c.text), std::string(110, 'x'));

    PacketData error = frame_with_length(PACKET_TYPE_ERROR, 132);
    std::memset(packet_payload(error), 'y', 128);
    put_wire_u32(packet_payload(error) + 128, 0x55555555u);
    // Unlike the chat fields, this text is returned as a string that needs no terminator of its
    // own, so all 128 bytes count.
    EXPECT_EQ(read_text_message(error), std::string(128, 'y'));

    PacketData hello = frame_with_length(PACKET_TYPE_CLIENT_HELLO, 112);
    // Fills the 17-byte name, the 16-byte password and the three bytes after them without a break.
    // Each reader must stop by width alone: the name gives 16 characters, while the password gives
    // all 16 bytes of its field, one more than make_client_hello will send.
    std::memset(packet_payload(hello) + 72, 'n', 17 + 16 + 3);
    const Client_hello_fields h = read_client_hello(hello);
    EXPECT_EQ(h.name, std::string(16, 'n'));
    EXPECT_EQ(h.password, std::string(16, 'n'));
}

TEST(Messages, EntryNameIsTerminatedInsideItsField) {
    uint8_t bytes[92];
    // The name takes 32 bytes of the entry and is followed by more of the same letter, so only a
    // terminator placed by read_entry can end it at 31.
    std::memset(bytes, 'z', sizeof bytes);
    const _PLAYERSLOT_EX e = read_entry(bytes);
    EXPECT_EQ(std::string(e.slot.name), std::string(31, 'z'));
}

TEST(Messages, GameRuleIsReadAsItsBytes) {
    _GAMERULE rule;
    // Cleared before set_defaults so that bytes it may not assign, such as padding, have known
    // values; the memcmp below covers them as well.
    std::memset(&rule, 0, sizeof rule);
    rule.set_defaults();
    PacketData p{};
    make_game_rule(p, rule);
    const _GAMERULE back = read_game_rule(p);
    EXPECT_EQ(std::memcmp(&back, &rule, sizeof rule), 0);
}

// --- the hello handshake ---

struct Hello_setup {
    // The defaults describe a hello with the right game id and version, so a test names just the
    // parts it wants to vary.
    uint32_t game_id = PROTOCOL_GAME_ID;
    uint32_t version = PROTOCOL_VERSION;
    uint8_t key = 1;
    const char* password = "";
};

PacketData hello_block(const Hello_setup& s, uint8_t unwritten) {
    // The builder takes no game id or version, so a valid hello is built first and those two
    // fields are overwritten in place. The password must be at most fifteen bytes or the build
    // fails.
    PacketData p{};
    const uint8_t key[16] = {s.key};
    EXPECT_TRUE(make_client_hello(p, key, "pilot", s.password));
    uint8_t* payload = packet_payload(p);
    put_wire_u32(payload + 0, s.game_id);
    put_wire_u32(payload + 4, s.version);
    // These are the payload bytes that carry no field: 24 to 71, between the key and the name, and
    // 105 to 107, after the password. Filling them lets a test show that the reader ignores them.
    std::memset(payload + 24, unwritten, 48);
    std::memset(payload + 105, unwritten, 3);
    return p;
}

TEST(Hello, RefusalsComeInTheirOrder) {
    struct Case {
        const char* name;
        Hello_setup hello;
        const char* server_password;
        uint32_t connection;
        Hello_verdict verdict;
    } cases[] = {
        {"all wrong: game id first", {0x11111111, 1, 9, "bad"}, "secret", 50, Hello_verdict::wrong_game_id},
        {"version before password", {PROTOCOL_GAME_ID, 1, 9, "bad"}, "secret", 50, Hello_verdict::wrong_version},
        {"password before the key", {PROTOCOL_GAME_ID, PROTOCOL_VERSION, 9, "bad"}, "secret", 50,
         Hello_verdict::wrong_password},
        {"key of a connected player", {PROTOCOL_GAME_ID, PROTOCOL_VERSION, 9, "secret"}, "secret", 50,
         Hello_verdict::same_client},
        {"second hello on a registered connection", {PROTOCOL_GAME_ID, PROTOCOL_VERSION, 2, "secret"}, "secret",
         40, Hello_verdict::already_registered},
        {"empty password, server asks one", {PROTOCOL_GAME_ID, PROTOCOL_VERSION, 2, ""}, "secret", 50,
         Hello_verdict::wrong_password},
        {"empty password, server asks none", {PROTOCOL_GAME_ID, PROTOCOL_VERSION, 2, ""}, "", 50,
         Hello_verdict::accepted},
        {"any password, server asks none", {PROTOCOL_GAME_ID, PROTOCOL_VERSION, 2, "x"}, "", 50,
         Hello_verdict::accepted},
        {"right password", {PROTOCOL_GAME_ID, PROTOCOL_VERSION, 2, "secret"}, "secret", 50, Hello_verdict::accepted},
        {"password differs by its end", {PROTOCOL_GAME_ID, PROTOCOL_VERSION, 2, "secre"}, "secret", 50,
         Hello_verdict::wrong_password},
    };
    Player_Manager registry;
    // Connection 40 is the only registered one, so rows that use 50 come from a new connection.
    // hello_block sends a key of one given byte followed by fifteen zeros, so key 9 matches this
    // player only while the rest of its stored key is zero.
    registry.add(40).client_key[0] = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t junk : {uint8_t{0}, uint8_t{0xa5}}) {
            const Client_hello_fields h = read_client_hello(hello_block(c.hello, junk));
            EXPECT_EQ(check_client_hello(h, c.server_password, registry, c.connection), c.verdict);
        }
    }
}

// A server password longer than the hello's field holds can never be given, not even by
// a hello whose password field is full, without a terminator, of the same bytes.
TEST(Hello, AServerPasswordLongerThanAHelloCarriesRefusesEveryHello) {
    Player_Manager registry;
    const std::string sixteen(16, 'n');
    // The first of these is exactly as long as the hello's field, so a full field holds the very
    // same sixteen bytes. It must be refused all the same, which a plain comparison of the two
    // strings would not do.
    for (const std::string& server_password : {sixteen, sixteen + "n", std::string(255, 'n')}) {
        SCOPED_TRACE(server_password.size());
        PacketData hello = frame_with_length(PACKET_TYPE_CLIENT_HELLO, 112);
        put_wire_u32(packet_payload(hello) + HELLO_OFS_GAME_ID, PROTOCOL_GAME_ID);
        put_wire_u32(packet_payload(hello) + HELLO_OFS_VERSION, PROTOCOL_VERSION);
        std::memset(packet_payload(hello) + HELLO_OFS_PASSWORD, 'n', HELLO_PASSWORD_FIELD);
        for (const size_t given : {size_t{0}, HELLO_PASSWORD_MAX, HELLO_PASSWORD_FIELD}) {
            Client_hello_fields h = read_client_hello(hello);
            // The minimum keeps resize from lengthening the string, which would append zero bytes
            // and test a password that was never in the field.
            h.password.resize(std::min(given, h.password.size()));
            EXPECT_EQ(check_client_hello(h, server_password, registry, 50), Hello_verdict::wrong_password) << given;
        }
    }
}

TEST(Hello, UnwrittenBytesChangeNothingThatIsRead) {
    const Hello_setup s{PROTOCOL_GAME_ID, PROTOCOL_VERSION, 3, "pw"};
    const Client_hello_fields a = read_client_hello(hello_block(s, 0));
    // The 0xff bytes sit directly before the name and directly after the password, so a reader
    // with a wrong offset or width would bring them into one of the strings.
    const Client_hello_fields b = read_client_hello(hello_block(s, 0xff));
    EXPECT_EQ(a.game_id, b.game_id);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(std::memcmp(a.client_key, b.client_key, 16), 0);
    EXPECT_EQ(b.name, "pilot");
    EXPECT_EQ(b.password, "pw");
}

TEST(Hello, EachRefusalSendsItsText) {
    EXPECT_EQ(hello_refusal_text(Hello_verdict::accepted), "");
    EXPECT_EQ(hello_refusal_text(Hello_verdict::wrong_game_id), text_of(TEXT_WRONG_GAME_ID));
    EXPECT_EQ(hello_refusal_text(Hello_verdict::wrong_version), text_of(TEXT_WRONG_VERSION));
    // These three verdicts share one text, so a client cannot tell from it whether its password,
    // its key or its connection was the reason. Code that needs the difference has to use the
    // verdict.
    for (Hello_verdict v : {Hello_verdict::wrong_password, Hello_verdict::same_client,
                            Hello_verdict::already_registered})
        EXPECT_EQ(hello_refusal_text(v), text_of(TEXT_WRONG_PASSWORD));
}

} // namespace
