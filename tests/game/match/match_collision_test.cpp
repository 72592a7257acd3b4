// The collision pass of the match step: which volumes meet, and what each receives.
#include "game/match/match.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

struct Volume {
    int list;            // hit list index; the last list is the shared one
    int32_t hit_class, damage, blow, owner, team, group;
    float x;             // spheres of radius 10 on the x axis
    int32_t flag_word = 0;
    float scale = 1.0f;  // the force the volume hits with
};

// A world of three players' lists and the shared list, filled with the volumes.
struct Pass {
    _MATCH match;
    std::deque<_HITDATA> volumes;
    explicit Pass(const std::vector<Volume>& table) {
        match.hit_lists.assign(4, _HITLIST{});
        for (const Volume& v : table) {
            _HITDATA& h = volumes.emplace_back();
            h.setup(HIT_SPHERE, v.hit_class, v.damage, v.blow, v.owner, v.team, v.group, {v.x, 0, 0}, {v.x, 0, 0},
                    10.0f, v.scale);
            h.flag_word = v.flag_word;
            match.hit_lists[static_cast<size_t>(v.list)].append(&h);
        }
        match.collision_pass();
    }
    const _HITDATA& at(size_t i) const { return volumes[i]; }
};

TEST(MatchCollision, AShotInItsOwnersListNeverHitsTheOwner) {
    // Player 1's body and its own shot share list 1; the shot meets player 2's body.
    Pass p({{1, 1, 0, 0, 1, 0, 1, 0.0f}, {1, 1, 30, 5, 1, 0, 2, 5.0f}, {2, 1, 0, 0, 2, 1, 3, 5.0f}});
    EXPECT_EQ(p.at(0).received_damage, 0);
    EXPECT_EQ(p.at(0).hit_by, 1) << "the owner's body touched player 2's body";
    EXPECT_EQ(p.at(2).received_damage, 30);
    EXPECT_EQ(p.at(2).received_blow, 5);
    EXPECT_EQ(p.at(2).attacker_id, 1);
    EXPECT_EQ(p.at(2).attacker_team, 0);
}

TEST(MatchCollision, TheSharedListHitsTheOwnerToo) {
    Pass p({{1, 1, 0, 0, 1, 0, 1, 0.0f}, {3, 8, 40, 0, 1, 0, -1, 5.0f}});
    EXPECT_EQ(p.at(0).received_damage, 40) << "the same owner always counts";
    EXPECT_EQ(p.at(0).hit_by, 8);
}

TEST(MatchCollision, TeamMatesExchangeFlagsButNoDamageWithoutFriendlyFire) {
    Pass p({{1, 1, 0, 0, 1, 0, 1, 0.0f}, {2, 1, 25, 3, 2, 0, 2, 5.0f}});
    EXPECT_EQ(p.at(0).received_damage, 0);
    EXPECT_EQ(p.at(0).received_blow, 0);
    EXPECT_EQ(p.at(0).hit_by, 1);
    EXPECT_EQ(p.at(0).attacker_id, 2);
    Pass ff({{1, 1, 0, 0, 1, 0, 1, 0.0f, 0x80}, {2, 1, 25, 3, 2, 0, 2, 5.0f}});
    EXPECT_EQ(ff.at(0).received_damage, 25) << "the friendly-fire bit";
}

TEST(MatchCollision, BeamsCountTheirLargestBulletsTheirSum) {
    Pass beams({{0, 1, 0, 0, 1, 0, 1, 0.0f},
                {1, 0x10, 30, 0, 2, 1, 2, 1.0f},
                {2, 0x10, 50, 0, 3, 1, 3, 2.0f},
                {3, 0x10, 40, 0, 4, 1, 4, 3.0f}});
    EXPECT_EQ(beams.at(0).received_damage, 50);
    Pass bullets({{0, 1, 0, 0, 1, 0, 1, 0.0f},
                  {1, 1, 30, 0, 2, 1, 2, 1.0f},
                  {2, 1, 50, 0, 3, 1, 3, 2.0f},
                  {3, 1, 40, 0, 4, 1, 4, 3.0f}});
    EXPECT_EQ(bullets.at(0).received_damage, 120);
}

TEST(MatchCollision, AZoneMarksWithoutOverwritingTheHitter) {
    Pass p({{0, 1, 0, 0, 1, 0, 1, 0.0f}, {1, 1, 10, 0, 2, 1, 2, 3.0f}, {2, 0x1000, 0, 0, 3, 2, 3, 6.0f}});
    const _HITDATA& body = p.at(0);
    EXPECT_EQ(body.hit_by, 1 | 0x1000);
    EXPECT_EQ(body.attacker_id, 2) << "the bullet's owner stays the hitter";
    EXPECT_EQ(body.attacker_team, 2) << "the team is the zone's";
}

TEST(MatchCollision, OneGroupNeverMeetsAndApartNeverMeets) {
    Pass same({{0, 1, 0, 0, 1, 0, 7, 0.0f}, {1, 1, 30, 0, 2, 1, 7, 5.0f}});
    EXPECT_EQ(same.at(0).hit_by, 0);
    Pass apart({{0, 1, 0, 0, 1, 0, 1, 0.0f}, {1, 1, 30, 0, 2, 1, 2, 25.0f}});
    EXPECT_EQ(apart.at(0).hit_by, 0);
    EXPECT_EQ(apart.at(1).hit_by, 0);
}

// The force a volume receives is the largest scale of the pass's hitters, in whatever
// order they touch it; the volume's own scale plays no part.
TEST(MatchCollision, TheForceIsTheLargestHitterScaleOfThePass) {
    const float body_scale = 5.0f;
    Pass strong_first({{0, 1, 0, 0, 1, 0, 1, 0.0f, 0, body_scale},
                       {1, 1, 10, 0, 2, 1, 2, 1.0f, 0, 3.0f},
                       {2, 1, 10, 0, 3, 1, 3, 2.0f, 0, 1.5f}});
    EXPECT_FLOAT_EQ(strong_first.at(0).force, 3.0f);
    EXPECT_EQ(strong_first.at(0).attacker_id, 3) << "the last hitter is still the one recorded";
    Pass strong_last({{0, 1, 0, 0, 1, 0, 1, 0.0f, 0, body_scale},
                      {1, 1, 10, 0, 2, 1, 2, 1.0f, 0, 1.5f},
                      {2, 1, 10, 0, 3, 1, 3, 2.0f, 0, 3.0f}});
    EXPECT_FLOAT_EQ(strong_last.at(0).force, 3.0f);
    Pass one({{0, 1, 0, 0, 1, 0, 1, 0.0f, 0, body_scale}, {1, 1, 10, 0, 2, 1, 2, 1.0f, 0, 0.5f}});
    EXPECT_FLOAT_EQ(one.at(0).force, 0.5f);
}

} // namespace
