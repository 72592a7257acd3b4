// The id pool, the server's own fields of a player, the client's lobby mirror and
// the registry under several threads at once.
#include "net/messages.h"
#include "net/player_manager.h"
#include "net/player_mirror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Drives the id pool, a player's entry, the player registry and the lobby message handler
// directly, with no socket between them. The mirror tests build messages in local blocks and feed
// them to one manager that a two-player hello has filled, then judge each message by the return
// value and by the players left in the manager. The last test shares a manager between four
// threads, where its lock keeps a player's lookup, id release and removal together.
TEST(UniqNumber, HandsOutIdsInOrderAndTheLastReleasedFirst) {
    Uniq_Number ids;
    EXPECT_EQ(ids.get(), 0);
    EXPECT_EQ(ids.get(), 1);
    EXPECT_EQ(ids.get(), 2);
    ids.release(1);
    EXPECT_EQ(ids.get(), 1);
    // 0 goes back before 2, so 2 comes out first and 0 next; with nothing left to reuse, the
    // following get goes on to 3.
    ids.release(0);
    ids.release(2);
    EXPECT_EQ(ids.get(), 2);
    EXPECT_EQ(ids.get(), 0);
    EXPECT_EQ(ids.get(), 3);
}

TEST(UniqNumber, TheSixtyFifthGetFails) {
    Uniq_Number ids;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(ids.get(), i);
    // Ids run from 0 to 63. The failed get must not count as taken, and it must not stop a later
    // release from making its id available again.
    EXPECT_EQ(ids.get(), -1);
    EXPECT_EQ(ids.taken(), 64);
    ids.release(17);
    EXPECT_EQ(ids.get(), 17);
}

TEST(UniqNumber, ReleaseIgnoresIdsThatAreNotTaken) {
    Uniq_Number ids;
    ids.release(0);  // none taken
    EXPECT_EQ(ids.taken(), 0);
    EXPECT_EQ(ids.get(), 0);
    EXPECT_EQ(ids.get(), 1);
    // -1 and 64 lie just outside the range, 1000 lies far outside, and 5 is in range but was not
    // handed out.
    for (int bogus : {-1, 64, 1000, 5}) ids.release(bogus);
    ids.release(1);
    // If the second release counted, taken would drop to 0 and the two gets below would both
    // return 1.
    ids.release(1);  // twice
    EXPECT_EQ(ids.taken(), 1);
    EXPECT_EQ(ids.get(), 1);
    EXPECT_EQ(ids.get(), 2);  // no id handed out twice
}

TEST(Player, NewPlayerHasAClearedEntry) {
    Player p;
    EXPECT_EQ(p.ready, 0);
    EXPECT_EQ(p.entry.slot.id, 0);
    EXPECT_EQ(p.entry.slot.name[0], 0);
    // A cleared entry is not all zero bytes: this field starts at 10.
    EXPECT_EQ(p.entry.slot.armour_tenths, 10);
    EXPECT_EQ(p.entry.ping, 0);
}

TEST(Player, ClientEntryCannotChangeWhatTheServerDecides) {
    Player p;
    p.set_authority(4, 2, CHARASELECT_STATE_PLAYER_SELECTING, 7);
    std::strcpy(p.entry.slot.name, "host");
    _PLAYERSLOT_EX sent;
    // The fill leaves the sent name without a terminator and makes any field copied by mistake
    // visible.
    std::memset(&sent, 'q', sizeof sent);
    sent.slot.id = 33;
    sent.slot.slot = 9;
    sent.slot.state = CHARASELECT_STATE_PLAYER_PLAYING;
    sent.slot.score = 999;
    sent.slot.character = 3;
    sent.ping = 80;
    p.take_client_entry(sent);
    EXPECT_EQ(p.entry.slot.id, 4);
    EXPECT_EQ(p.entry.slot.slot, 2);
    EXPECT_EQ(p.entry.slot.state, CHARASELECT_STATE_PLAYER_SELECTING);
    EXPECT_EQ(p.entry.slot.score, 7);
    EXPECT_EQ(p.entry.slot.character, 3);
    EXPECT_EQ(p.entry.ping, 80);
    // The name is the one the server gave at the hello, its field zeroed after it.
    char name[sizeof p.entry.slot.name] = "host";
    // Comparing the whole field also catches client bytes left behind the terminator, which a
    // string comparison would miss.
    EXPECT_EQ(std::memcmp(p.entry.slot.name, name, sizeof name), 0);
}

TEST(PlayerManager, AddReplacesAndRemoveErases) {
    Player_Manager m;
    m.add(5).entry.slot.id = 1;
    m.add(5).entry.slot.id = 2;
    EXPECT_EQ(m.count(), 1u);
    EXPECT_EQ(m.find(5)->entry.slot.id, 2);
    m.remove(5);
    m.remove(6);
    EXPECT_EQ(m.find(5), nullptr);
    EXPECT_EQ(m.count(), 0u);
}

// --- client mirror ---

_PLAYERSLOT_EX entry_of(int32_t id, int32_t character) {
    _PLAYERSLOT_EX e;
    e.init();
    e.slot.id = id;
    e.slot.character = character;
    return e;
}

// The payload has a fixed size with room for 12 entries of 92 bytes from offset 8, whatever number
// is passed. count_field is separate from the entries so that a message can claim more than it
// carries.
PacketData hello_of(std::vector<_PLAYERSLOT_EX> entries, uint32_t count_field) {
    PacketData p{};
    packet_frame(p, PACKET_TYPE_SERVER_HELLO, 0, 1116);
    put_wire_u32(packet_payload(p) + 4, count_field);
    for (size_t i = 0; i < entries.size(); ++i) std::memcpy(packet_payload(p) + 8 + i * 92, &entries[i], 92);
    return p;
}
// Here the entries start at offset 4, so 12 of them end exactly at 4 + 12 * 92 = 1108; a 13th
// would overwrite the frame's tail.
PacketData list_of(std::vector<_PLAYERSLOT_EX> entries, uint32_t count_field) {
    PacketData p{};
    packet_frame(p, PACKET_TYPE_PLAYER_LIST, 0, 1108);
    put_wire_u32(packet_payload(p), count_field);
    for (size_t i = 0; i < entries.size(); ++i) std::memcpy(packet_payload(p) + 4 + i * 92, &entries[i], 92);
    return p;
}
PacketData single(uint32_t type, const _PLAYERSLOT_EX& e) {
    PacketData p{};
    packet_frame(p, type, 0, 92);
    std::memcpy(packet_payload(p), &e, 92);
    return p;
}
PacketData leave_of(uint32_t id) {
    PacketData p{};
    packet_frame(p, PACKET_TYPE_SERVER_LEAVE, 0, 4);
    put_wire_u32(packet_payload(p), id);
    return p;
}

class Mirror : public ::testing::Test {
protected:
    Player_Manager m;
    // Each test starts with player 0 as character 1 and player 4 as character 2. A failed
    // assertion here skips the test body.
    void SetUp() override { ASSERT_TRUE(mirror_lobby_message(m, hello_of({entry_of(0, 1), entry_of(4, 2)}, 2))); }
    int32_t character_of(uint32_t id) { return m.find(id) ? m.find(id)->entry.slot.character : -1; }
};

TEST_F(Mirror, ServerHelloAddsEveryEntryUnderItsId) {
    EXPECT_EQ(m.count(), 2u);
    EXPECT_EQ(character_of(0), 1);
    EXPECT_EQ(character_of(4), 2);
}

TEST_F(Mirror, JoinOfAKnownIdLeavesItUnchanged) {
    // True means the message was handled, even when it changes nothing: the known player keeps
    // character 2 rather than taking 8.
    EXPECT_TRUE(mirror_lobby_message(m, single(PACKET_TYPE_SERVER_JOIN, entry_of(4, 8))));
    EXPECT_EQ(character_of(4), 2);
    EXPECT_TRUE(mirror_lobby_message(m, single(PACKET_TYPE_SERVER_JOIN, entry_of(6, 8))));
    EXPECT_EQ(character_of(6), 8);
}

TEST_F(Mirror, EntryForAnUnknownIdIsIgnored) {
    EXPECT_TRUE(mirror_lobby_message(m, single(PACKET_TYPE_SERVER_PLAYER_ENTRY, entry_of(9, 5))));
    EXPECT_EQ(m.find(9), nullptr);
    EXPECT_EQ(m.count(), 2u);
    EXPECT_TRUE(mirror_lobby_message(m, single(PACKET_TYPE_SERVER_PLAYER_ENTRY, entry_of(0, 5))));
    EXPECT_EQ(character_of(0), 5);
}

TEST_F(Mirror, LeaveRemovesAKnownId) {
    EXPECT_TRUE(mirror_lobby_message(m, leave_of(0)));
    EXPECT_TRUE(mirror_lobby_message(m, leave_of(30)));
    EXPECT_EQ(m.count(), 1u);
    EXPECT_EQ(m.find(0), nullptr);
}

TEST_F(Mirror, PlayerListReplacesEverything) {
    EXPECT_TRUE(mirror_lobby_message(m, list_of({entry_of(7, 3)}, 1)));
    EXPECT_EQ(m.count(), 1u);
    EXPECT_EQ(character_of(7), 3);
    // An empty list is valid and clears the registry, unlike a refused one, which leaves it as it
    // was.
    EXPECT_TRUE(mirror_lobby_message(m, list_of({}, 0)));
    EXPECT_EQ(m.count(), 0u);
}

TEST_F(Mirror, HostileListsAreRefusedWhole) {
    // The bad values sit at or beyond the limits: 13 is one more than a list holds, 64 one more
    // than the highest id, and 0xffffffff would pass an upper bound check if read as signed -1. In
    // the id 64 list the first entry is sound, so storing entries before checking them all would
    // leave player 1 behind.
    struct Case {
        const char* name;
        PacketData message;
    } cases[] = {
        {"list count 13", list_of({entry_of(1, 1)}, 13)},
        {"hello count 0xffffffff", hello_of({entry_of(1, 1)}, 0xffffffffu)},
        {"list id 64", list_of({entry_of(1, 1), entry_of(64, 1)}, 2)},
        {"join id -1", single(PACKET_TYPE_SERVER_JOIN, entry_of(-1, 1))},
        {"entry id 100", single(PACKET_TYPE_SERVER_PLAYER_ENTRY, entry_of(100, 1))},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(mirror_lobby_message(m, c.message));
        EXPECT_EQ(m.count(), 2u);
        EXPECT_EQ(character_of(0), 1);
    }
    PacketData short_list = list_of({}, 0);
    // With its proper length this empty list would clear the registry, so the two players still
    // present show that the length was checked before anything was removed.
    put_wire_u32(short_list.wire + PACKET_OFS_LENGTH, 1000);
    EXPECT_FALSE(mirror_lobby_message(m, short_list));
    EXPECT_EQ(m.count(), 2u);
}

TEST_F(Mirror, OtherMessagesAreNotTheMirrors) {
    PacketData ping{};
    make_ping(ping, 1);
    // False covers both a refused lobby message and one of another kind; either way the players
    // stay.
    EXPECT_FALSE(mirror_lobby_message(m, ping));
    EXPECT_EQ(m.count(), 2u);
}

// --- several threads ---

TEST(PlayerManager, ConcurrentAddRemoveAndListBuilding) {
    Player_Manager m;
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 3; ++t) {
        threads.emplace_back([&m, t] {
            for (uint32_t i = 0; i < 300; ++i) {
                // Each thread has its own ten keys, such as 1000 to 1009 for t = 1, so no thread
                // replaces or removes another's player.
                const uint32_t key = t * 1000 + i % 10;
                const int id = m.ids.get();
                {
                    // add returns a reference into the manager, so the lock is held until the
                    // fields are set; otherwise another thread could list or move a half-filled
                    // player.
                    std::lock_guard<std::recursive_mutex> hold(m.lock);
                    m.add(key).set_authority(id, 0, CHARASELECT_STATE_PLAYER_WATCHING, 0);
                }
                PacketData block{};
                make_player_list(block, m);  // takes the lock again inside
                EXPECT_LE(wire_u32(packet_payload(block)), 12u);
                std::lock_guard<std::recursive_mutex> hold(m.lock);
                if (Player* p = m.find(key)) {
                    // The id is read from the player before remove, after which p must not be
                    // used.
                    m.ids.release(p->id);
                    m.remove(key);
                }
            }
        });
    }
    threads.emplace_back([&m] {
        for (int i = 0; i < 300; ++i) {
            PacketData block{};
            make_hello_reply(block, m, JOIN_KIND_LOBBY, 0);
            const uint32_t count = wire_u32(packet_payload(block) + 4);
            EXPECT_LE(count, 12u);
        }
    });
    // The threads use m by reference, so all must end before the totals are read. Every add was
    // paired with a release and a remove, which brings both counts back to 0.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(m.count(), 0u);
    EXPECT_EQ(m.ids.taken(), 0);
}

} // namespace
