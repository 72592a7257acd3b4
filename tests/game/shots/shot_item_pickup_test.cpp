// Items inside a real match world: the timed drop's requests make items that land on
// the item points of each starter stage, and a starter machine standing on one takes
// its effect through its own damage intake.
#include "game/core/random_source.h"
#include "game/hit/hit_test.h"
#include "game/match/match.h"
#include "game/player/damage.h"
#include "game/shots/shot_frame.h"
#include "tests/data/data_test_util.h"
#include "tests/game/match/starter_match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What the collision pass does to one volume for a contact with another: the other's
// class and team always; its owner id (the item code for items) and the contact point
// unless it is a slowing zone. Damage is left out: items deal none.
void take_touch(_HITDATA& touched, const _HITDATA& by, int code, Vec3 contact) {
    touched.hit_by |= by.hit_class;
    touched.contact |= static_cast<uint8_t>(code);
    if (by.hit_class != HIT_CLASS_SLOW_ZONE) {
        touched.hit_point = contact;
        touched.attacker_id = by.owner_id;
    }
    touched.attacker_team = by.team;
}

class ItemPickUp : public data_test::Bin_folder_test {
protected:
    void start(const char* map_file, int32_t map_number) {
        set_simulation_random(&random_);
        const _LOBBYENTRY table[2] = {match_test::starter_entry(0, 0), match_test::starter_entry(1, 1)};
        _GAMERULE rule;
        rule.init();
        std::memset(rule.mapname, 0, sizeof rule.mapname);
        std::strncpy(rule.mapname, map_file, sizeof rule.mapname - 1);
        rule.map_number = map_number;
        ASSERT_TRUE(match_test::start_starter_match(match_, table, 2, rule)) << map_file;
        for (const _SPAWNPOINT& point : match_.map.spawn_points)
            if (point.group == SPAWN_GROUP_ITEM) item_points_.push_back(point.position);
    }
    void TearDown() override {
        shot_list_clear(items_);
        match_.destroy();
        set_simulation_random(nullptr);
        Bin_folder_test::TearDown();
    }

    // The arguments of player 0's shot walk in the match step.
    Shot_update_args args() {
        Shot_update_args a;
        a.floor = &match_.map.grid;
        a.owner_hits = &own_hits_;
        a.shared_hits = &shared_hits_;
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

    // Steps the item until it lies on the floor and posts; false when it never does.
    bool settle(_PLSHOT& item) {
        for (int n = 0; n < 100; ++n) {
            own_hits_.init();
            shared_hits_.init();
            if (item.update(args())) return false;
            if (shared_hits_.count + own_hits_.count > 0) return true;
        }
        return false;
    }

    // The machine stands where the item lies; its body and the item's volume (the only
    // one of list) meet in the pass.
    bool touch(_PLAYERDATA& machine, _PLSHOT& item, _HITLIST& list) {
        machine.position = {item.position.x, item.position.y - 50.0f, item.position.z};
        _HITLIST body_list;
        machine.pose_body(&match_.resources.hit_models[machine.character], body_list, nullptr);
        if (body_list.count != 1 || list.count != 1) return false;
        _HITDATA& body = *body_list.first;
        _HITDATA& volume = *list.first;
        Vec3 contact;
        const int code = hitdata_collide(&body, &volume, contact);
        if (code == 0) return false;
        take_touch(body, volume, code, contact);
        take_touch(volume, body, code, contact);
        return true;
    }

    Seeded_random random_{21};
    _MATCH match_;
    std::vector<Vec3> item_points_;
    Shot_list items_;
    _HITLIST own_hits_, shared_hits_;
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
            EXPECT_EQ(own_hits_.count, 0);  // player 0's own list: its body would never meet it there
            shot_list_remove(items_, item);
        }
        shot_list_clear(items_);
        match_.destroy();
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
        ASSERT_TRUE(touch(machine, *item, shared_hits_)) << c.kind;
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

TEST_F(ItemPickUp, RepairDroppedByAnotherMachineHeals) {
    start("map00.mqo", 0);
    ASSERT_FALSE(item_points_.empty());
    _PLAYERDATA& machine = *match_.player(0);
    const _PLAYERDATA& dropper = *match_.player(1);
    // Kind 36 made by machine 1: its volume goes into machine 1's list (the own list
    // here stands for it) with machine 1's id as owner and group, so machine 1 never
    // takes it itself.
    _SHOTREQUEST r{};
    r.set(36, dropper.id, dropper.match.team, item_points_[0], {}, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0);
    _PLSHOT* item = create_shot(items_, 1, match_.next_shot_id++, &match_.map.grid, {}, {}, r);
    ASSERT_TRUE(settle(*item));
    ASSERT_EQ(own_hits_.count, 1);
    EXPECT_EQ(own_hits_.first->group, dropper.id);
    ASSERT_GE(machine.max_hp, 150);
    machine.hp = 50;
    ASSERT_TRUE(touch(machine, *item, own_hits_));
    EXPECT_EQ(machine.react_to_hit(), 0);
    EXPECT_EQ(machine.hp, 150);  // + 100
    EXPECT_TRUE(item->update(args()));
    shot_list_remove(items_, item);
}

}  // namespace
