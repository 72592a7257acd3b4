// Shots that post their hit volume and end in the same update: the match step's shot
// walk takes the volume out of the collision lists before the shot is freed. The
// fixture keeps the lists from frame to frame exactly as the step does (the shared list
// emptied at the start of a frame, a player's list just before its turn) and runs the
// collision pass after every walk, so a freed volume left behind would be read there.
#include "game/match/match.h"
#include "tests/data/data_test_util.h"
#include "tests/game/shots/shot_fixture.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t NOBODY = 99;   // a target id no machine has: the missiles fly straight

// One player's match: its list, the shared list and its shot list, with the stage and
// machines of the shot fixture.
struct Shot_walk {
    shot_test::World world;
    _MATCH match;
    _HITDATA body;            // a volume of the owner that stays in its list all frame

    Shot_walk() {
        match.hit_lists.assign(2, _HITLIST{});
        match.shot_lists = std::make_unique<Shot_list[]>(1);
        match.player_table = {&world.owner, &world.target};
        match.player_count = 1;
        body.setup(HIT_SPHERE, 1, 0, 0, 1, 1, 1, {0, -3000, 0}, {0, -3000, 0}, 10.0f, 1.0f);
    }
    ~Shot_walk() { shot_list_clear(match.shot_lists[0]); }

    _PLSHOT* spawn(int32_t kind, Vec3 position, Vec3 velocity) {
        _SHOTREQUEST r{};
        r.set_with_target(kind, 0, 1, 1, 30, 6, position, velocity, 0, 0, 1.0f, 1.0f, NOBODY);
        return create_shot(match.shot_lists[0], 0, match.next_shot_id++, &world.grid, {}, {}, r);
    }

    // One frame of the step for player 0: lists emptied as the step empties them, the
    // owner's body posted, the shot walk, then the collision pass over what is left.
    void frame() {
        _HITLIST& shared = match.hit_lists[1];
        _HITLIST& own = match.hit_lists[0];
        shared.init();
        own.init();
        own.append(&body);
        Shot_update_args args = world.args(false);
        args.owner_hits = &own;
        args.shared_hits = &shared;
        args.players = match.player_table.data();
        match.walk_shots(0, args);
        match.collision_pass();
    }

    bool listed(const _HITDATA* volume) const {
        for (const _HITLIST& list : match.hit_lists)
            for (const _HITDATA* at = list.first; at; at = at->next)
                if (at == volume) return true;
        return false;
    }
};

struct Ending_case {
    const char* what;
    int32_t kind, state;
    uint32_t age;             // the update raises it by one, past the kind's end
};

TEST(MatchShotVolumes, AShotThatPostsAndEndsInOneUpdateLeavesNoVolumeBehind) {
    const Ending_case cases[] = {
        {"bouncing shot at the end of its fade", 38, 7, 13},
        {"sight-line missile at the end of its stop", 58, 2, 6},
    };
    for (const Ending_case& c : cases) {
        SCOPED_TRACE(c.what);
        Shot_walk walk;
        _PLSHOT* ending = walk.spawn(c.kind, {0, 500, 0}, {0, 0, 10});
        _PLSHOT* living = walk.spawn(c.kind, {0, 500, 300}, {0, 0, 10});
        walk.frame();
        ASSERT_EQ(walk.match.shot_lists[0].count, 2);
        ASSERT_TRUE(walk.listed(&ending->hit)) << "the shot posts its volume while it flies";
        ending->state = c.state;
        ending->age = c.age;
        walk.frame();
        EXPECT_EQ(walk.match.shot_lists[0].count, 1) << "the shot ended in this update";
        const _HITLIST& own = walk.match.hit_lists[0];
        ASSERT_EQ(own.count, 2) << "the body and the living shot's volume stay";
        EXPECT_EQ(own.first, &walk.body);
        EXPECT_EQ(own.first->next, &living->hit);
        EXPECT_EQ(own.last, &living->hit);
        EXPECT_EQ(own.last->next, nullptr);
        // The next frames go on from the lists as the step leaves them.
        walk.frame();
        EXPECT_TRUE(walk.listed(&living->hit));
    }
}

// A request of a kind the factory does not know makes no shot: its id is used up, but
// no creation record goes out (a receiver would drop the player's whole snapshot).
TEST(MatchShotRequests, ARefusedKindMakesNoShotAndNoCreationRecord) {
    Shot_walk walk;
    Shot_request_queue queue;
    for (const int32_t kind : {999, 1}) {
        _SHOTREQUEST r{};
        r.set_with_target(kind, 0, 1, 1, 30, 6, {0, 500, 0}, {0, 0, 10}, 0, 0, 1.0f, 1.0f, NOBODY);
        shot_request_push(queue, r);
    }
    walk.match.next_shot_id = 10;
    Shot_update_args args = walk.world.args(false);
    args.players = walk.match.player_table.data();
    data_test::console_of([&] { walk.match.make_shots(0, queue, true, args); });
    EXPECT_EQ(walk.match.next_shot_id, 12);
    ASSERT_EQ(walk.match.shot_lists[0].count, 1);
    EXPECT_EQ(walk.match.shot_lists[0].first->id, 11);
    const Shot_spawn_queue& spawns = walk.world.owner.attack.spawn_events;
    ASSERT_EQ(spawns.count, 1);
    EXPECT_EQ(spawns.first->record.shot_id, 11);
    EXPECT_EQ(spawns.first->record.kind, 1);
}

} // namespace
