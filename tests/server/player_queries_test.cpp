// The server's registry queries, with players set up by hand.
#include "server/player_queries.h"

#include "net/player_manager.h"
#include "server/input_collector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks what the server reads from and writes to the player registry during a lobby's life:
// selection, slots, readiness, the end of a match and removal. Each test fills registry through
// add(), calls players, then looks at the results, at the Player fields and, for slots and
// removal, at the console text. players is built over the still empty registry and sees whatever
// is added later.
class PlayerQueries : public ::testing::Test {
protected:
    // The id is the socket plus 100 (socket 6 gets 106) and is not drawn from registry.ids, so a
    // test that counts taken ids must call set_authority again.
    Player& add(uint32_t sock, int32_t state, int32_t slot = 0, const char* name = "p") {
        Player& p = registry.add(sock);
        p.set_authority(static_cast<int32_t>(sock) + 100, slot, state, 0);
        std::strcpy(p.entry.slot.name, name);
        return p;
    }
    // Must stand before players: members are initialised in declaration order, and players is
    // constructed from it.
    Player_Manager registry;
    Server_players players{registry};
};

TEST_F(PlayerQueries, SelectionIsCompleteOnlyWithNobodySelectingAndSomebodySelected) {
    struct Case {
        const char* name;
        std::vector<int32_t> states;
        bool complete;
        uint32_t participants;
    };
    // States 1 and 2 count as participants, 3 to 5 do not. A single 1 blocks completion, and
    // without a 2 there is nothing to complete, hence false for an empty room.
    const Case cases[] = {
        {"nobody", {}, false, 0},
        {"one selecting, one selected", {1, 2}, false, 2},
        {"only watchers", {3, 3}, false, 0},
        {"one selected, the rest watching", {3, 2, 3}, true, 1},
        {"selected and in a match", {2, 5, 4}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture and number their sockets from 1 again, so earlier players
        // must go first.
        registry.clear();
        uint32_t sock = 1;
        for (int32_t s : c.states) add(sock++, s);
        EXPECT_EQ(players.selection_complete(), c.complete);
        EXPECT_EQ(players.count_participants(), c.participants);
    }
}

TEST_F(PlayerQueries, AllReadyIsFalseWhileAnyoneStillWaitsForItsReadyMessage) {
    EXPECT_TRUE(players.all_ready()) << "nobody";
    // ready is 0 outside a match, 1 while the message is awaited and 2 once set_ready has run;
    // only 1 holds the others back.
    add(1, 5).ready = 0;
    add(2, 5).ready = 0;
    EXPECT_TRUE(players.all_ready()) << "no match started";
    registry.find(1)->ready = 1;
    registry.find(2)->ready = 1;
    EXPECT_FALSE(players.all_ready());
    players.set_ready(1);
    EXPECT_FALSE(players.all_ready());
    add(3, CHARASELECT_STATE_PLAYER_SPECTATING).ready = 1;
    players.set_ready(2);
    players.set_ready(77);  // nobody: nothing happens
    EXPECT_TRUE(players.all_ready()) << "a spectator still loading holds nobody back";
    EXPECT_EQ(registry.find(1)->ready, 2);
}

TEST_F(PlayerQueries, SlotsGoToTheSelectedInConnectionOrderAndWatchersKeepNone) {
    // Added first and with slot 1, which "bo" is about to get: were it not reset to -1, two
    // players would hold slot 1.
    add(3, CHARASELECT_STATE_PLAYER_WATCHING, 1, "w");  // slot of an earlier match
    add(5, CHARASELECT_STATE_PLAYER_SELECTED, 7, "ann");
    add(9, CHARASELECT_STATE_PLAYER_SELECTED, 7, "bo");
    testing::internal::CaptureStdout();
    EXPECT_EQ(players.assign_slots(), 2u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ann:0\nbo:1\nassigned=2\n");
    EXPECT_EQ(registry.participant_count, 2u);
    EXPECT_EQ(registry.find(5)->slot, 0);
    EXPECT_EQ(registry.find(9)->slot, 1);
    EXPECT_EQ(registry.find(9)->entry.slot.slot, 1) << "the entry carries the slot";
    EXPECT_EQ(registry.find(3)->slot, -1);
    uint32_t sock = 0;
    EXPECT_TRUE(players.find_socket_by_slot(1, &sock));
    EXPECT_EQ(sock, 9u);
    EXPECT_FALSE(players.find_socket_by_slot(2, &sock));
    EXPECT_FALSE(players.find_socket_by_slot(-1, &sock)) << "no slot is nobody's slot";
    // Slot 0 is held by "ann", so it is the null output pointer that makes this false.
    EXPECT_FALSE(players.find_socket_by_slot(0, nullptr));
}

TEST_F(PlayerQueries, AfterAMatchThePlayersSelectAgainAndReadinessIsCleared) {
    // The reference is used after the second add, so the registry must not move its players.
    Player& a = add(1, CHARASELECT_STATE_PLAYER_PLAYING);
    Player& b = add(2, CHARASELECT_STATE_PLAYER_SPECTATING);
    a.ready = 2;
    b.ready = 1;
    players.reset_after_match();
    EXPECT_EQ(a.state, CHARASELECT_STATE_PLAYER_SELECTING);
    EXPECT_EQ(a.entry.slot.state, CHARASELECT_STATE_PLAYER_SELECTING);
    EXPECT_EQ(b.state, CHARASELECT_STATE_PLAYER_SPECTATING);
    EXPECT_EQ(a.ready, 0);
    EXPECT_EQ(b.ready, 0);
}

TEST_F(PlayerQueries, KeysAndConnectionsAreFound) {
    Player& p = add(4, 1);
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t other[16];
    std::memcpy(other, key, sizeof other);
    // Differs from key in the last byte alone, so a match has to compare all 16.
    other[15] = 0;
    std::memcpy(p.client_key, key, sizeof key);
    EXPECT_TRUE(players.has_client_key(key));
    EXPECT_FALSE(players.has_client_key(other));
    EXPECT_TRUE(players.has_socket(4));
    EXPECT_FALSE(players.has_socket(5));
}

TEST_F(PlayerQueries, RemovingAPlayerFreesItsSlotItsIdAndItsEntryOnce) {
    INPUT_PACKET_MANAGER collector;
    collector.reset(2);
    const int id = registry.ids.get();
    Player& p = add(6, CHARASELECT_STATE_PLAYER_PLAYING, 1);
    // Replaces the 106 given by add() with the pool's id, which the removal must give back.
    p.set_authority(id, 1, CHARASELECT_STATE_PLAYER_PLAYING, 0);
    Player& watcher = add(8, CHARASELECT_STATE_PLAYER_SPECTATING, 0);  // stale slot 0
    watcher.set_authority(registry.ids.get(), 0, CHARASELECT_STATE_PLAYER_SPECTATING, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(players.remove_player(6, collector), id);
    // The second removal finds nobody and returns -1, so the id is not released twice.
    EXPECT_EQ(players.remove_player(6, collector), -1);
    EXPECT_GE(players.remove_player(8, collector), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("release id=" + std::to_string(id) + "\n"), std::string::npos) << out;
    EXPECT_FALSE(collector.active(1));
    EXPECT_TRUE(collector.active(0)) << "a spectator's stale slot names another player";
    EXPECT_EQ(collector.active_human_count(), 1);
    EXPECT_EQ(registry.ids.taken(), 0);
    EXPECT_EQ(registry.count(), 0u);
}

} // namespace
