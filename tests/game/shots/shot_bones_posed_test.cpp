// Bone-mounted weapons on starter machine 00 in a headless match world, posed every
// frame from its real animations as every program poses it: a beam follows its bone
// through a walk, and the machine's own close attack swings a blade that lives while
// the attack's firing phase runs.
#include "data/math/matrix.h"
#include "game/draw/draw_list.h"
#include "game/match/match.h"
#include "game/player/player_motion.h"
#include "game/records/input_record.h"
#include "game/shots/shot_kinds.h"
#include "tests/game/match/headless_match.h"
#include "tests/game/shots/shot_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using shot_test::expect_near;

// The beam's own product of the bone's matrices and this test's rounding differ in the last bits.
constexpr float NEAR = 2e-3f;

float distance(Vec3 a, Vec3 b) { return vec3_length(a - b); }

class PosedStarter : public match_test::Headless_match_test {
protected:
    PosedStarter() : Headless_match_test(31) {}
    void SetUp() override {
        Headless_match_test::SetUp();
        const _LOBBYENTRY table[2] = {match_test::entry(0, 0), match_test::entry(0, 1)};
        _GAMERULE rule;
        rule.init();
        ASSERT_TRUE(match_.setup(0, table, 2, 0, rule, 0));
        match_.place_players(false);
        p_ = match_.player(0);
        ASSERT_NE(p_, nullptr);
        ASSERT_NE(p_->model, nullptr);
        hand_ = bone_index(p_->model, "hand_r");
        gun_ = bone_index(p_->model, "gun");
        ASSERT_GE(hand_, 0);
        ASSERT_GE(gun_, 0);
        ASSERT_TRUE(p_->bone_pivot("hand_r", hand_rest_));
        ASSERT_TRUE(p_->bone_pivot("gun", gun_rest_));
    }

    // Where a bone's rest point stands now: moved by the bone's posed matrix and the
    // machine's world matrix, then by its position.
    Vec3 posed(int32_t bone, Vec3 rest) const {
        Matrix4 m;
        EXPECT_TRUE(p_->bone_matrix_at(bone, m));
        const Vec4 q = vec3_transform(rest, matrix_multiply(m, p_->voice.world_matrix));
        return {q.x + p_->position.x, q.y + p_->position.y, q.z + p_->position.z};
    }

    _PLAYERDATA* p_ = nullptr;
    int32_t hand_ = -1, gun_ = -1;
    Vec3 hand_rest_, gun_rest_;
};

TEST_F(PosedStarter, BeamFollowsItsBoneAcrossSixtyFramesOfAWalk) {
    p_->set_motion_by_name(0, "walk", 0, 215.0f);   // turned, so the world matrix turns too
    p_->attack.attack = 2;
    p_->attack.attack_phase = 1;
    // Kind 72 as a close attack asks for it: on the right hand, its axis toward the gun.
    const int32_t params[2] = {hand_, gun_};
    _SHOTREQUEST r{};
    r.set_with_params(72, p_->id, p_->match.team, hand_rest_, gun_rest_, 40, 10, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0,
                      &params);
    Shot_list list;
    _PLSHOT* beam = create_shot(list, 0, 900, &match_.map.grid, {}, {}, r);
    ASSERT_NE(beam, nullptr);

    _HITLIST body, beam_hits;
    _DRAWLIST effects;
    effects.unsorted = 1;
    Shot_request_queue requests;
    Shot_update_args args;
    args.floor = &match_.map.grid;
    args.owner_hits = &beam_hits;
    args.player_count = match_.player_count;
    args.players = match_.player_table.data();
    args.requests = &requests;
    args.effect_draws = &effects;
    args.spawn_visuals = 1;

    Vec3 last_tip, first_root, farthest_root;
    for (int f = 1; f <= 60; ++f) {
        SCOPED_TRACE(f);
        body.init();
        beam_hits.init();
        effects.clear();
        p_->pose_body(&match_.resources.hit_models[p_->character], body, nullptr);
        ++p_->attack.attack_frame;
        ASSERT_FALSE(beam->update(args));

        const Vec3 root = posed(hand_, hand_rest_);
        const Vec3 toward = posed(gun_, gun_rest_) - root;
        const Vec3 tip = root + toward * (180.0f / vec3_length(toward));
        // The beam's model stands on the hand every frame.
        ASSERT_NE(effects.first(), nullptr);
        expect_near(effects.first()->position, root, NEAR);
        if (f == 1) first_root = farthest_root = root;
        if (distance(root, first_root) > distance(farthest_root, first_root)) farthest_root = root;
        // From its seventh frame it posts the triangle the beam swept since the last.
        if (f >= 7) {
            ASSERT_EQ(beam_hits.first, &beam->hit);
            expect_near(beam->hit.v0, tip, NEAR);
            expect_near(beam->hit.v1, root, NEAR);
            expect_near(beam->hit.v2, last_tip, NEAR);
        } else {
            EXPECT_EQ(beam_hits.count, 0);
        }
        last_tip = tip;
    }
    // The walk swings the arm: the hand travels, and the beam with it.
    EXPECT_GT(distance(farthest_root, first_root), 5.0f);
}

TEST_F(PosedStarter, CloseAttackSwingsABladeThatLivesWhileItsPhaseRuns) {
    match_.phase = 2;
    std::vector<_INPUTDATA_EX> inputs(2);
    for (_INPUTDATA_EX& in : inputs) in.init();
    const _PLSHOT* blade = nullptr;
    int32_t born = 0, volumes = 0, gone = 0;
    for (int32_t f = 1; f <= 40 && gone == 0; ++f) {
        update_button_state(inputs[0].input.buttons[BUTTON_ATTACK2], f == 1);
        data_test::console_of([&] { match_.step(inputs.data(), nullptr); });
        const _PLSHOT* found = nullptr;
        for (const _PLSHOT* s = match_.shot_lists[0].first; s; s = s->next)
            if (s->kind == 2) found = s;
        if (found && !blade) {
            blade = found;
            born = f;
            EXPECT_EQ(p_->attack.attack_frame, 8) << "fired at the start of the firing phase";
            EXPECT_EQ(blade->param1, hand_);
            EXPECT_EQ(blade->param2, gun_);
            continue;
        }
        if (blade && !found) {
            gone = f;
            EXPECT_EQ(p_->attack.attack_phase, 0);
            break;
        }
        if (!blade) continue;
        ASSERT_EQ(p_->attack.attack_phase, 1) << f;
        // Its volume of this frame, among the owner's: a sphere round the middle of the
        // blade from the hand to the gun as the attack's swing poses them now.
        const _HITDATA* posted = nullptr;
        for (const _HITDATA* h = match_.hit_lists[0].first; h; h = h->next)
            if (h == &blade->hit) posted = h;
        if (f == born + 1) {
            EXPECT_EQ(posted, nullptr) << "nothing on its first frame";
            continue;
        }
        ASSERT_NE(posted, nullptr) << f;
        ++volumes;
        const Vec3 a = posed(hand_, hand_rest_), b = posed(gun_, gun_rest_);
        expect_near(posted->point_a, (a + b) * 0.5f, NEAR);
        EXPECT_NEAR(posted->radius, 1.2f * distance(a, b), 1e-3f);
        EXPECT_EQ(posted->hit_class, HIT_CLASS_AREA);
        EXPECT_EQ(posted->damage, 150);
    }
    ASSERT_NE(blade, nullptr) << "the close attack fired its blade";
    // Fired on attack frame 8, updated on frames 9 to 20 (posting from 10), removed on
    // frame 21, when the firing phase ends.
    EXPECT_EQ(gone - born, 13);
    EXPECT_EQ(volumes, 11);
}

}  // namespace
