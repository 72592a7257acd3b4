// Every message the server builds, as a client reads it off the wire, against bytes
// written out by hand. The registry is filled from real connections, so the entries
// come in the order the clients connected.
#include "server_test_util.h"

#include "net/compressed_batch.h"
#include "net/messages.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace server_test;

// Builds expected messages from zeroed buffers plus small pieces at known offsets, then compares
// them whole with what a connected client reads, so a stray nonzero byte fails as surely as a
// wrong field. The fixture connects three clients and registers them with distinct slots, states
// and scores, which the expected player entries repeat. One test runs a table of builders, sending
// each message to the first client and reading it before the next is built. The other moves all
// three clients into the playing state, queues a compressed batch, and inflates what each
// receives.
void put(Bytes& out, size_t at, const Bytes& bytes) { std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<long>(at)); }
// Lowest byte first whatever the host's byte order: le(0x0102) gives 02 01 00 00.
Bytes le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Leaves out the terminator; in an expected message the zeros already in the buffer stand in for
// it.
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Zeros, the header of type, channel 0 and length, the tail; then the payload pieces.
Bytes wire(uint32_t type, uint32_t length, const std::vector<std::pair<size_t, Bytes>>& payload) {
    // The length field counts the payload and the 4-byte tail but not the 20 bytes before them.
    // With length 8 the message is 28 bytes: payload at 20 to 23, tail at 24.
    Bytes out(length + 20, 0);
    put(out, 0, {0xaa, 0xaa, 0xaa, 0xaa});
    put(out, 8, le(type));
    put(out, 16, le(length));
    put(out, length + 16, {0x55, 0x55, 0x55, 0x55});
    // Pieces are written in order, so a later one wins where two overlap. Their offsets count from
    // the payload, not from the start of the message.
    for (const auto& [at, bytes] : payload) put(out, 20 + at, bytes);
    return out;
}

// A lobby entry as payload pieces at offset at: slot, id, name, score, state, armour 10.
std::vector<std::pair<size_t, Bytes>> entry_at(size_t at, uint32_t slot, uint32_t id, const char* name, uint32_t score,
                                               uint32_t state) {
    // Bytes no piece covers are expected to be zero. An entry takes 92 bytes, so neighbours in a
    // list start at 0, 92 and 184.
    return {{at + 0, le(slot)}, {at + 4, le(id)}, {at + 8, text(name)}, {at + 44, le(score)}, {at + 48, le(state)},
            {at + 64, {10}}};
}
std::vector<std::pair<size_t, Bytes>> operator+(std::vector<std::pair<size_t, Bytes>> a,
                                                const std::vector<std::pair<size_t, Bytes>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ServerMessages : public Server_fixture {
protected:
    // The base fixture must be set up first, since connecting needs its running server. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        Server_fixture::SetUp();
        const char* names[] = {"ann", "bo", "cy"};
        const int32_t slots[] = {0, -1, 1};
        const int32_t states[] = {CHARASELECT_STATE_PLAYER_SELECTED, CHARASELECT_STATE_PLAYER_WATCHING,
                                  CHARASELECT_STATE_PLAYER_SELECTING};
        for (int i = 0; i < 3; ++i) {
            clients[i] = connect_client();
            ASSERT_NE(clients[i].conn, 0u);
            net->set_admitted(clients[i].conn);  // as the hello handler does
            Player& p = registry.add(clients[i].conn);
            // Scores come out as 0, 0x0102 and 0x0204; the differing low bytes make a swapped byte
            // order visible.
            p.set_authority(registry.ids.get(), slots[i], states[i], 0x0102 * i);
            std::strcpy(p.entry.slot.name, names[i]);
        }
        // The expected lists hold ann, bo and cy in this order, so connection ids that do not rise
        // stop the test here instead of showing up as a byte mismatch.
        ASSERT_LT(clients[0].conn, clients[1].conn);
        ASSERT_LT(clients[1].conn, clients[2].conn);
    }
    Client clients[3];
};

TEST_F(ServerMessages, EachMessageArrivesAsItsGoldenBytes) {
    // Slot 0xffffffff is the watcher's -1 as it looks on the wire.
    const auto players = entry_at(0, 0, 0, "ann", 0, 2) + entry_at(92, 0xffffffff, 1, "bo", 0x0102, 3) +
                         entry_at(184, 1, 2, "cy", 0x0204, 1);
    // Moves the three entries past whatever precedes them: 4 bytes for the player list's count, 8
    // for the two leading fields of a hello reply.
    auto shifted = [&](size_t by) {
        std::vector<std::pair<size_t, Bytes>> out;
        for (const auto& [at, bytes] : players) out.push_back({at + by, bytes});
        return out;
    };
    _PLAYERSLOT_EX entry;
    entry.init();
    entry.slot.id = 2;
    std::strcpy(entry.slot.name, "cy");
    entry.slot.state = CHARASELECT_STATE_PLAYER_SELECTED;
    entry.slot.character = 6;
    _PLAYERTABLE table;
    // Cleared as a whole, because the expected bytes are zero wherever no piece is given; leftover
    // stack contents would fail the comparison.
    std::memset(&table, 0, sizeof table);
    table.count = 3;
    table.cpu_count = 1;
    std::strcpy(table.entries[2].slot.name, "CPU");
    _GAMERULE rule;
    std::memset(&rule, 0, sizeof rule);
    rule.game_time = 300;
    std::strcpy(rule.mapname, "map01.mqo");
    _CHATDATA chat;
    std::memset(&chat, 0, sizeof chat);
    std::strcpy(chat.name, "bo");
    // The chat case has no piece for the scope, so it expects this value to put no nonzero byte on
    // the wire.
    chat.scope = CHAT_SCOPE_ALL;
    std::strcpy(chat.text, "gg");

    struct Case {
        const char* name;
        std::function<void(PacketData&)> build;
        Bytes expected;
    };
    // The expected bytes are computed here, while the builders run later in the loop; those that
    // capture by reference need the locals above to stay alive and unchanged until then.
    const std::vector<Case> cases = {
        {"too many participants", [](PacketData& p) { make_text_message(p, text_of(TEXT_TOO_MANY_PARTICIPANTS)); },
         wire(2, 132,
              {{0, {0x8e, 0x51, 0x90, 0xed, 0x90, 0x94, 0x83, 0x49, 0x81, 0x5b, 0x83, 0x6f, 0x81, 0x5b, 0x82, 0xc5, 0x82,
                    0xb7}}})},
        {"selection during a match", [](PacketData& p) { make_text_message(p, text_of(TEXT_SELECT_DURING_MATCH)); },
         wire(2, 132, {{0, text("error")}})},
        {"ping reply", [](PacketData& p) { make_ping_reply(p, 0x0a0b0c0d); },
         wire(0x10001, 1012, {{0, {0x0d, 0x0c, 0x0b, 0x0a}}, {8, Bytes(1000, 0xff)}})},
        {"hello reply", [&](PacketData& p) { make_hello_reply(p, registry, JOIN_KIND_LOBBY, 2); },
         wire(0xff010001, 1120, std::vector<std::pair<size_t, Bytes>>{{0, le(2)}, {4, le(3)}, {1112, le(2)}} + shifted(8))},
        {"hello reply while a match runs", [&](PacketData& p) { make_hello_reply(p, registry, JOIN_KIND_MATCH_RUNNING, 1); },
         wire(0xff010001, 1120, std::vector<std::pair<size_t, Bytes>>{{0, le(1)}, {4, le(3)}, {1112, le(1)}} + shifted(8))},
        {"player list", [&](PacketData& p) { make_player_list(p, registry); },
         wire(0xff00000a, 1112, std::vector<std::pair<size_t, Bytes>>{{0, le(3)}} + shifted(4))},
        {"player joined", [&](PacketData& p) { ASSERT_TRUE(make_player_joined(p, registry, clients[1].conn)); },
         wire(0xff010002, 96, entry_at(0, 0xffffffff, 1, "bo", 0x0102, 3))},
        {"player entry", [&](PacketData& p) { make_player_entry(p, entry); },
         wire(0xff010005, 96, entry_at(0, 0, 2, "cy", 0, 2) + std::vector<std::pair<size_t, Bytes>>{{52, le(6)}})},
        {"start table", [&](PacketData& p) { make_start_table(p, table); },
         wire(0xff000009, 1356, {{0, le(3)}, {4, le(1)}, {8 + 2 * 84 + 8, text("CPU")}})},
        {"player left", [](PacketData& p) { make_player_left(p, 2); }, wire(0xff010003, 8, {{0, le(2)}})},
        {"state change", [](PacketData& p) { make_state_change(p, SERVER_STATE_GAME); }, wire(0xff020001, 8, {{0, le(1)}})},
        {"game rule", [&](PacketData& p) { make_game_rule(p, rule); },
         wire(0xff020002, 652, {{4, le(300)}, {24, text("map01.mqo")}})},
        {"chat", [&](PacketData& p) { make_chat_data(p, chat); },
         wire(0xff020003, 137, {{0, text("bo")}, {22, text("gg")}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacketData* block = alloc_packet();
        ASSERT_TRUE(block);
        c.build(*block);
        ASSERT_TRUE(server->send_packet(clients[0].conn, *block));
        // Released before the client reads, so the comparison also shows that the send does not
        // depend on the block afterwards.
        release_packet(block);
        EXPECT_EQ(read_message(clients[0].fd), c.expected);
    }
}

TEST_F(ServerMessages, AFrameBatchArrivesAsOneFragmentThatInflatesToTheFrame) {
    // The states given in SetUp are lobby states, which a batch does not reach. Each player keeps
    // its id and only the playing state matters here.
    for (Client& c : clients) registry.find(c.conn)->set_authority(registry.find(c.conn)->id, 0, CHARASELECT_STATE_PLAYER_PLAYING, 0);
    // The frame end of frame 0x2a: the only message of this batch.
    const Bytes frame_end = {0xaa, 0xaa, 0xaa, 0xaa, 0, 0, 0, 0, 0x06, 0x00, 0x01, 0xff,
                             0x2a, 0, 0, 0, 4, 0, 0, 0, 0x55, 0x55, 0x55, 0x55};
    COMPRESSED_PACKET_MAKER maker;
    ASSERT_TRUE(maker.append_wire(frame_end.data(), static_cast<uint32_t>(frame_end.size())));
    ASSERT_TRUE(server->queue_batch(maker));
    for (const Client& c : clients) {
        const Bytes m = read_message(c.fd);
        // 44 is the size around the compressed data: 20 of header, five 4-byte batch fields and
        // the 4-byte tail. The fixed-offset reads below rely on it.
        ASSERT_GE(m.size(), 44u);
        // Taken from the message because the compressed size is zlib's choice; the other sizes are
        // checked against it. The length field must be chunk + 24, for the batch fields and the
        // tail.
        const uint32_t chunk = le32(m.data() + 28);
        EXPECT_EQ(Bytes(m.begin(), m.begin() + 20),
                  cat({0xaa, 0xaa, 0xaa, 0xaa, 0, 0, 0, 0, 0x09, 0x00, 0x01, 0xff, 0, 0, 0, 0}, le(chunk + 24)));
        EXPECT_EQ(le32(m.data() + 20), 0u) << "index";
        EXPECT_EQ(le32(m.data() + 24), 1u) << "count";
        EXPECT_EQ(le32(m.data() + 32), 24u) << "raw size";
        // With a single fragment, its chunk is the whole compressed batch, so both sizes agree.
        EXPECT_EQ(le32(m.data() + 36), chunk) << "compressed size";
        EXPECT_EQ(m.size(), chunk + 44);
        EXPECT_EQ(Bytes(m.end() - 4, m.end()), (Bytes{0x55, 0x55, 0x55, 0x55}));
        Bytes inflated(64);
        // Passed in as the room available, 64 bytes, and set by uncompress to the bytes produced.
        // The resize then trims the buffer to that size, 24 for this frame, before the comparison.
        uLongf size = inflated.size();
        ASSERT_EQ(uncompress(inflated.data(), &size, m.data() + 40, chunk), Z_OK);
        inflated.resize(size);
        EXPECT_EQ(inflated, frame_end);
    }
}

} // namespace
