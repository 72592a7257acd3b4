// Items inside a real match world: the timed drop's requests make items that land on
// the item points of each starter stage, and a starter machine standing on one is
// touched by it in the match's collision pass and takes its effect through its own
// damage intake.
#include "game/match/match.h"
#include "game/player/damage.h"
#include "game/shots/shot_frame.h"
#include "tests/game/match/headless_match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class ItemPickUp : public match_test::Headless_match_test {
protected:
    ItemPickUp() : Headless_match_test(21) {}

    void start(const char* map_file, int32_t map_number) {
        const _LOBBYENTRY table[2] = {match_test::entry(0, 0), match_test::entry(1, 1)};
        _GAMERULE rule;
        rule.init();
        std::memset(rule.mapname, 0, sizeof rule.mapname);
        std::strncpy(rule.mapname, map_file, sizeof rule.mapname - 1);
        rule.map_number = map_number;
        ASSERT_TRUE(match_.setup(0, table, 2, 0, rule, 0)) << map_file;
        match_.place_players(false);
        for (const _SPAWNPOINT& point : match_.map.spawn_points)
            if (point.group == SPAWN_GROUP_ITEM) item_points_.push_back(point.position);
    }
    void TearDown() override {
        shot_list_clear(items_);
        Headless_match_test::TearDown();
    }

    _HITLIST& list_of(int32_t slot) { return match_.hit_lists[static_cast<size_t>(slot)]; }
    _HITLIST& shared_list() { return list_of(match_.player_count); }
    void empty_lists() {
        for (_HITLIST& list : match_.hit_lists) list.init();
    }

    // The arguments of player slot's shot walk in the match step.
    Shot_update_args args(int32_t slot = 0) {
        Shot_update_args a;
        a.floor = &match_.map.grid;
        a.owner_hits = &list_of(slot);
        a.shared_hits = &shared_list();
        a.player_count = match_.player_count;
        a.players = match_.player_table.data();
        a.requests = &local_requests_;
        return a;
    }

    // An item as the timed drop asks for it (owner id 0, team -1, slot byte 255, no damage
    // or blow, still, size and scale 1), made as one of player 0's own requests.
    _PLSHOT* drop(int32_t kind, Vec3 at) {
        _SHOTREQUEST r{};
        r.set(kind, 0, -1, at, {}, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0);
        return create_shot(items_, 0, match_.next_shot_id++, &match_.map.grid, {}, {}, r);
    }

    // Steps the item of slot's list until it lies on the floor and posts its volume;
    // false when it never does.
    bool settle(_PLSHOT& item, int32_t slot = 0) {
        for (int n = 0; n < 100; ++n) {
            empty_lists();
            if (item.update(args(slot))) return false;
            int32_t posted = 0;
            for (const _HITLIST& list : match_.hit_lists) posted += list.count;
            if (posted > 0) return true;
        }
        return false;
    }

    // Machine 0 stands where the item lies (its body in its own list, the item's
    // volume where the item posted it) and the match's collision pass runs.
    void stand_on(_PLSHOT& item) {
        _PLAYERDATA& machine = *match_.player(0);
        machine.position = {item.position.x, item.position.y - 50.0f, item.position.z};
        machine.pose_body(&match_.resources.hit_models[machine.character], list_of(0), nullptr);
        match_.collision_pass();
    }

    std::vector<Vec3> item_points_;
    Shot_list items_;
    Shot_request_queue local_requests_;
};

struct Effect_case {
    int32_t kind;
    int32_t status;      // status_bits after the pick-up
    int32_t time;        // status time
    bool repaired;
};

const Effect_case EFFECTS[] = {
    {73, 0, 0, true},        {48, 0x10, 600, false}, {49, 0x20, 1200, false},
    {50, 0x30, 1200, false}, {51, 0x40, 1200, false}, {74, 0x50, 600, false},
};

TEST_F(ItemPickUp, DroppedItemsLandOnEveryItemPointOfBothStarterStages) {
    for (const auto& [file, number] : {std::pair{"map00.mqo", 0}, std::pair{"map01.mqo", 1}}) {
        start(file, number);
        ASSERT_FALSE(item_points_.empty()) << file;
        for (const Vec3& point : item_points_) {
            _PLSHOT* item = drop(73, point);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(settle(*item)) << file << " point " << point.x << " " << point.z;
            EXPECT_EQ(item->state, 1);
            EXPECT_EQ(shared_list().count, 1);
            shot_list_remove(items_, item);
        }
        shot_list_clear(items_);
        match_.teardown();
        item_points_.clear();
    }
}

TEST_F(ItemPickUp, MachineZeroTouchingADroppedItemReceivesItsEffect) {
    start("map00.mqo", 0);
    ASSERT_FALSE(item_points_.empty());
    _PLAYERDATA& machine = *match_.player(0);
    for (const Effect_case& c : EFFECTS) {
        _PLSHOT* item = drop(c.kind, item_points_[0]);
        ASSERT_TRUE(settle(*item)) << c.kind;
        machine.hp = 1;
        machine.match.status_bits = machine.match.status_time = 0;
        machine.attack.main_weapon.energy = 0;
        stand_on(*item);
        ASSERT_TRUE(machine.hit.hit_by & HIT_CLASS_ITEM) << c.kind;
        EXPECT_EQ(machine.react_to_hit(), 0) << c.kind;
        EXPECT_EQ(machine.hp, c.repaired ? machine.max_hp : 1) << c.kind;
        EXPECT_EQ(machine.match.status_bits, c.status) << c.kind;
        EXPECT_EQ(machine.match.status_time, c.time) << c.kind;
        const bool refilled = c.repaired || c.status == 0x50;
        EXPECT_EQ(machine.attack.main_weapon.energy, refilled ? machine.attack.main_weapon.max_energy : 0) << c.kind;
        // The item saw the body's class and is gone at its next update.
        EXPECT_TRUE(item->update(args())) << c.kind;
        shot_list_remove(items_, item);
    }
}

// The drop is made in player 0's shot list; posted there, beside player 0's own body,
// the pass (which never pairs two volumes of one list) would never let player 0 take it.
TEST_F(ItemPickUp, InPlayerZerosOwnListItCouldNeverBeTaken) {
    start("map00.mqo", 0);
    _PLSHOT* item = drop(48, item_points_.at(0));
    ASSERT_TRUE(settle(*item));
    ASSERT_EQ(shared_list().count, 1);
    empty_lists();
    list_of(0).append(&item->hit);
    stand_on(*item);
    EXPECT_EQ(match_.player(0)->hit.hit_by, 0);
    EXPECT_EQ(item->hit.hit_by, 0);
}

TEST_F(ItemPickUp, RepairDroppedByAnotherMachineHeals) {
    start("map00.mqo", 0);
    ASSERT_FALSE(item_points_.empty());
    _PLAYERDATA& machine = *match_.player(0);
    const _PLAYERDATA& dropper = *match_.player(1);
    // Kind 36 made by machine 1 goes into machine 1's list with machine 1's id as owner
    // and group, so machine 1 never takes it itself.
    _SHOTREQUEST r{};
    r.set(36, dropper.id, dropper.match.team, item_points_[0], {}, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0);
    _PLSHOT* item = create_shot(items_, 1, match_.next_shot_id++, &match_.map.grid, {}, {}, r);
    ASSERT_TRUE(settle(*item, 1));
    ASSERT_EQ(list_of(1).count, 1);
    EXPECT_EQ(list_of(1).first->group, dropper.id);
    ASSERT_GE(machine.max_hp, 150);
    machine.hp = 50;
    stand_on(*item);
    EXPECT_EQ(machine.react_to_hit(), 0);
    EXPECT_EQ(machine.hp, 150);  // + 100
    EXPECT_TRUE(item->update(args(1)));
    shot_list_remove(items_, item);
}

}  // namespace
