// Starter machine 00 (variant A) in a headless match world, posed every frame as every
// program poses it: its weapons fired from a scripted input queue the requests its
// status record calls for, byte for byte; its body volume follows its bones; and over
// one life it fires, runs dry, guards, staggers, falls, dies and leaves play.
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/player/attacks.h"
#include "game/player/damage.h"
#include "game/player/player_motion.h"
#include "game/records/game_type.h"
#include "game/records/input_record.h"
#include "tests/data/data_test_util.h"
#include "tests/game/player/player_test_util.h"
#include "tests/game/record_bytes.h"
#include "tests/game/shots/shot_fixture.h"

#include "data/hit/shape_test.h"
#include "game/hit/hit_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using player_test::requests_of;

_LOBBYENTRY entry(int32_t character, uint8_t team) {
    _LOBBYENTRY e;
    e.init();
    e.slot.character = character;
    e.slot.type = 0;
    e.slot.team = team;
    e.extra = SLOT_VALUE_IN_PLAY;
    return e;
}

// Bone rest positions of the starter skeleton in the programs' space (the files' z
// negated), the machines' table numbers at four fifths: kosi (0, 40, 0), mune 16
// above it, face 16 above that; arm_r (-14.4, 14.4, 0) from mune, hand_r (0, -17.6, 0)
// from arm_r, gun (0, -5.6, 4.8) from hand_r as filed. The sums are taken in floats as
// the pose takes them.
constexpr float KOSI_Y = 40.0f, MUNE_Y = KOSI_Y + 16.0f, ARM_Y = MUNE_Y + 14.4f, HAND_Y = ARM_Y - 17.6f;
constexpr Vec3 MUNE{0.0f, MUNE_Y, 0.0f};
constexpr Vec3 HAND_R{-14.4f, HAND_Y, 0.0f};
constexpr Vec3 GUN{-14.4f, HAND_Y - 5.6f, -4.8f};
constexpr int32_t GUN_INDEX = 4, HAND_R_INDEX = 5;   // skeleton file order
// The middle of the starter head's hit box ("face": x and z -6.4 to 6.4, y 71.2 to
// 84.8).
constexpr Vec3 HEAD_MIDDLE{0.0f, 78.0f, 0.0f};
// Where every machine stands in these tests: round numbers keep the sums exact.
constexpr Vec3 SPOT{1000.0f, 0.0f, 2000.0f};

class StarterMachine : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        set_simulation_random(&random_);
        Match_services services;
        services.map_load_wait_ms = 0;
        match_.construct(services);
        data_test::console_of([&] { load_all_resources(match_); });
        const _LOBBYENTRY table[2] = {entry(0, 0), entry(0, 1)};
        _GAMERULE rule;
        rule.init();
        ASSERT_TRUE(match_.setup(0, table, 2, 0, rule, 0));
        match_.place_players(false);
        p_ = match_.player(0);
        ASSERT_NE(p_, nullptr);
        ASSERT_NE(p_->model, nullptr);
        record_ = match_.resources.roster.status(0, 0);
        ASSERT_NE(record_, nullptr);
        hit_model_ = &match_.resources.hit_models[0];
        ASSERT_EQ(hit_model_->count, 7);
        p_->position = SPOT;
        p_->pose.body_yaw = 180.0f;   // the model's own facing: the world matrix turns nothing
        input_.init();
    }
    void TearDown() override {
        match_.destroy();
        set_simulation_random(nullptr);
        Bin_folder_test::TearDown();
    }

    // Holds the skeleton in its rest pose: no animation plays (every table entry names
    // none), the root stands at its rest height and the rotations stay as bound.
    void hold_rest_pose() {
        for (auto& group : p_->motion_table)
            for (_MOTIONSET& e : group) {
                std::memset(e.name_a, 0, sizeof e.name_a);
                std::memset(e.name_b, 0, sizeof e.name_b);
            }
        for (Motion_layer& layer : p_->model_pose.layers) layer.motion.clear();
        p_->model_pose.root_position = {0.0f, KOSI_Y, 0.0f};   // kosi's rest height
    }

    // One frame of the parts of the per-frame update these tests need, in its order:
    // timers, the hit reaction, the attack chain and the buttons that start attacks,
    // the motion switch, the wreck and state effects, then the pose and body volume
    // and the firing. Returns the requests queued in the frame.
    std::vector<_SHOTREQUEST> frame(bool main, bool close, bool sub) {
        shot_request_clear(p_->requests);
        update_button_state(input_.buttons[BUTTON_ATTACK1], main);
        update_button_state(input_.buttons[BUTTON_ATTACK2], close);
        update_button_state(input_.buttons[BUTTON_ATTACK3], sub);
        ++p_->age;
        if (p_->match.invulnerable > 0 && --p_->match.invulnerable == 0)
            p_->match.requested_motion = p_->check_death();
        p_->tick_timers();
        const bool was_boosting = p_->match.boosting != 0;
        if (p_->match.life_state == 0) {
            const int32_t reaction = p_->react_to_hit();
            if (reaction != 0) {
                p_->match.requested_motion = reaction;
                p_->cancel_attack();
            } else if (p_->attack.down_state == 0) {
                int32_t motion = 0;
                if (p_->attack.attack != 0)
                    motion += p_->step_attack(input_.buttons[BUTTON_ATTACK1].frames_held,
                                              input_.buttons[BUTTON_ATTACK2].frames_held,
                                              input_.buttons[BUTTON_ATTACK3].frames_held);
                motion += start_from_buttons();
                p_->match.requested_motion = motion;
            }
        }
        p_->apply_motion();
        p_->emit_wreck_explosions();
        p_->advance_wreck();
        p_->emit_state_effects(was_boosting);
        hits_.init();
        if (p_->match.life_state < 2) {
            p_->pose_body(hit_model_, hits_, nullptr);
            if (p_->attack.attack != 0) p_->fire_attack(input_);
        }
        return requests_of(*p_);
    }

    // A button pressed this frame starts its weapon's attack while it is usable.
    int32_t start_from_buttons() {
        struct Choice {
            int button;
            _WEAPONDATA* weapon;
            int32_t number;
            uint8_t role;
        } choices[] = {
            {BUTTON_ATTACK3, &p_->attack.sub_weapon, p_->attack.weapon_attack[1], WEAPON_ROLE_SUB},
            {BUTTON_ATTACK1, &p_->attack.main_weapon, p_->attack.weapon_attack[0], WEAPON_ROLE_MAIN},
            {BUTTON_ATTACK2, &p_->attack.close_weapon, p_->attack.weapon_attack[2], WEAPON_ROLE_CLOSE},
        };
        if (p_->attack.attack != 0) return 0;
        for (const Choice& c : choices) {
            if (input_.buttons[c.button].frames_held != 1 || c.weapon->usable() <= 0) continue;
            const int32_t motion = p_->start_attack(c.number, c.weapon);
            if (motion) p_->attack.active_weapon_role = c.role;
            return motion;
        }
        return 0;
    }

    // Runs frames with one button pressed on the first only; the requests of each frame.
    std::vector<std::vector<_SHOTREQUEST>> fire(int button, int frames) {
        std::vector<std::vector<_SHOTREQUEST>> out;
        for (int f = 0; f < frames; ++f)
            out.push_back(frame(f == 0 && button == 0, f == 0 && button == 1, f == 0 && button == 2));
        return out;
    }

    Seeded_random random_{11};
    _MATCH match_;
    _PLAYERDATA* p_ = nullptr;
    const _PLAYERSTATUS* record_ = nullptr;
    const _HITBOXLIST* hit_model_ = nullptr;
    _HITLIST hits_;
    _INPUTDATA input_{};
};

// A request written field by field (the shot tests' helper) with its target and kind
// parameters.
_SHOTREQUEST request(int32_t kind, int32_t owner, int32_t team, Vec3 position, Vec3 velocity, int32_t damage,
                     int32_t blow, float pitch, float yaw, float size, float hit_scale, uint8_t sound, int32_t target,
                     int32_t param1, int32_t param2) {
    _SHOTREQUEST r = shot_test::expected_request(kind, owner, team, position, velocity, damage, blow, pitch, yaw,
                                                 size, hit_scale, sound);
    r.target_id = target;
    r.param1 = param1;
    r.param2 = param2;
    return r;
}

// The request queued on the firing frame of each weapon, from the machine's status
// record: a sound carrier (kind 100) with the attack's sound at the muzzle, then the
// shot of the attack's kind, damage (x handicap 100 %) and blow.
TEST_F(StarterMachine, EachWeaponQueuesTheRequestsOfItsStatusRecord) {
    hold_rest_pose();
    const _ATTACKDATA& main = record_->attacks[0];
    const _ATTACKDATA& close = record_->attacks[1];
    const _ATTACKDATA& sub = record_->attacks[2];
    // What the starter record says, the ground of the table below.
    ASSERT_EQ(record_->main_weapon.motion, 1);
    ASSERT_EQ(record_->close_weapon.motion, 2);
    ASSERT_EQ(record_->sub_weapon.motion, 3);
    ASSERT_EQ(main.shot_start, 4);
    ASSERT_EQ(main.shot_time, 4);
    ASSERT_EQ(main.shot_attack, 60.0f);
    ASSERT_EQ(main.shot_blow, 20.0f);
    ASSERT_EQ(main.shot_speed, 40.0f);
    ASSERT_EQ(main.shot_se, 3);
    ASSERT_EQ(close.shot_start, 8);
    ASSERT_EQ(close.shot_attack, 150.0f);
    ASSERT_EQ(close.shot_blow, 60.0f);
    ASSERT_EQ(close.shot_se, 5);
    ASSERT_EQ(sub.shot_start, 10);
    ASSERT_EQ(sub.shot_attack, 120.0f);
    ASSERT_EQ(sub.shot_blow, 50.0f);
    ASSERT_EQ(sub.shot_speed, 20.0f);
    ASSERT_EQ(sub.shot_se, 7);

    const Vec3 gun = SPOT + GUN;
    const Vec3 mune = SPOT + MUNE;
    const struct {
        const char* weapon;
        int button;
        Vec3 aim;                          // straight ahead (+z) of the muzzle: pitch 0
        int fire_frame;                    // attack frame of the volley
        std::vector<_SHOTREQUEST> expected;
        int32_t shots_left;
    } cases[] = {
        // Main: aimed by its lock-shot flag along +z (yaw 0); the gun bone posed in the world.
        {"main", 0, gun + Vec3{0, 0, 500}, 4,
         {request(100, 1, 0, gun, {}, 0, 0, 0, 0, 1, 1, 3, 0, 0, 0),
          request(main.shot_kind, 1, 0, gun, {0, 0, 40}, 60, 20, 0, 0, 1, 1, 0, 1, GUN_INDEX, 0)},
         5},
        // Close: rides on its bones, so it names them unposed (model space); it turns
        // with the body (yaw 180) and carries the gun bone's rest position as velocity.
        {"close", 1, HAND_R + Vec3{0, 0, 500}, 8,
         {request(100, 1, 0, HAND_R, {}, 0, 0, 0, 0, 1, 1, 5, 0, 0, 0),
          request(close.shot_kind, 1, 0, HAND_R, GUN, 150, 60, 0, 180, 1, 1, 0, 1, HAND_R_INDEX, GUN_INDEX)},
         1},
        // Sub: from the chest, along the body (yaw 180: -z), at the locked candidate (id 2).
        {"sub", 2, mune + Vec3{0, 0, 500}, 10,
         {request(100, 1, 0, mune, {}, 0, 0, 0, 0, 1, 1, 7, 0, 0, 0),
          request(sub.shot_kind, 1, 0, mune, {0, 0, -20}, 120, 50, 0, 180, 1, 1, 0, 2, 1, 0)},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weapon);
        p_->match.aim_point = c.aim;
        p_->lock.has_candidate = 1;
        p_->lock.candidate = 2;
        const auto frames = fire(c.button, 40);
        for (int f = 0; f < 40; ++f) {
            if (f == c.fire_frame) {
                ASSERT_EQ(frames[f].size(), c.expected.size());
                for (size_t i = 0; i < c.expected.size(); ++i)
                    EXPECT_EQ(bytes_of(frames[f][i]), bytes_of(c.expected[i])) << "request " << i;
            } else {
                EXPECT_TRUE(frames[f].empty()) << "frame " << f;
            }
        }
        const _WEAPONDATA& w = c.button == 0 ? p_->attack.main_weapon
                               : c.button == 1 ? p_->attack.close_weapon
                                               : p_->attack.sub_weapon;
        EXPECT_EQ(w.shots, c.shots_left);
        EXPECT_EQ(p_->attack.attack, 0) << "the attack has ended";
    }
}

// The boxes of a body that a sphere touches, by name.
std::vector<std::string> boxes_touched(const _HITDATA& body, Vec3 centre, float radius) {
    std::vector<std::string> names;
    int32_t left = body.shapes ? body.shapes->count : 0;
    for (const _HITBOX* box = body.shapes ? body.shapes->head : nullptr; box && left > 0; box = box->next, --left) {
        for (int i = 0; i < HITBOX_TRIANGLES; ++i) {
            Vec3 corners[3];
            Plane plane;
            Vec3 contact;
            float depth = 0.0f;
            if (hitbox_triangle(*box, i, corners, plane) &&
                sphere_triangle_hit(contact, corners, centre, radius, depth, plane)) {
                names.push_back(box->name);
                break;
            }
        }
    }
    return names;
}

const _HITBOX* box_named(const _HITDATA& body, const char* name) {
    for (const _HITBOX* box = body.shapes ? body.shapes->head : nullptr; box; box = box->next)
        if (box->name == name) return box;
    return nullptr;
}

TEST_F(StarterMachine, BodyVolumeFollowsTheBones) {
    hold_rest_pose();
    frame(false, false, false);
    const _HITDATA& body = p_->hit;
    ASSERT_EQ(hits_.first, &body);
    EXPECT_EQ(body.shape, HIT_BODY);
    EXPECT_EQ(body.owner_id, 1);
    EXPECT_EQ(body.hit_class, 1) << "a living body pushes";
    ASSERT_NE(body.shapes, nullptr);
    EXPECT_EQ(body.shapes->count, 7);
    EXPECT_EQ(body.point_a, (Vec3{1000.0f, 44.0f, 2000.0f})) << "the eye";

    // In the rest pose the head's middle lies 78 above the feet: a sphere there
    // reaching 6.6 touches the head box's sides (6.4 away) and nothing else.
    const Vec3 head = SPOT + HEAD_MIDDLE;
    const Vec3 face = box_named(body, "face")->centre;   // an average of corners: floats
    EXPECT_NEAR(face.x, head.x, 1e-3f);
    EXPECT_NEAR(face.y, head.y, 1e-3f);
    EXPECT_NEAR(face.z, head.z, 1e-3f);
    EXPECT_EQ(boxes_touched(body, head, 6.6f), std::vector<std::string>{"face"});
    Vec3 contact;
    _HITDATA sphere;
    sphere.shape = HIT_SPHERE;
    sphere.point_a = sphere.bound_centre = head;
    sphere.radius = sphere.bound_radius = 6.6f;
    EXPECT_EQ(hitdata_collide(&body, &sphere, contact), 2) << "a hit on the head";

    // Bend the chest 30 degrees and turn the body 90: the head swings about the chest
    // bone (0, 56, 0), 22 below it, to (0, 56 + 22 cos 30, +-22 sin 30) in the model,
    // and the turn takes the model's z to the world's x.
    p_->pose.chest_pitch = 30.0f;
    p_->pose.body_yaw = 270.0f;
    frame(false, false, false);
    const Vec3 bent = box_named(p_->hit, "face")->centre;
    EXPECT_NEAR(bent.y, 56.0f + 19.052559f, 2e-3f);
    EXPECT_NEAR(std::fabs(bent.x - SPOT.x), 11.0f, 2e-3f);
    EXPECT_NEAR(bent.z, SPOT.z, 2e-3f);
    EXPECT_EQ(boxes_touched(p_->hit, bent, 6.6f), std::vector<std::string>{"face"});
    EXPECT_TRUE(boxes_touched(p_->hit, head + Vec3{0.0f, 32.0f, 0.0f}, 6.6f).empty());
    // The body's reach covers every corner from the eye.
    for (const _HITBOX* box = p_->hit.shapes->head; box; box = box->next)
        for (const Vec3& corner : box->corners)
            EXPECT_LE(std::sqrt(vec3_dot(corner - p_->match.eye, corner - p_->match.eye)), p_->hit.bound_radius);
}

TEST_F(StarterMachine, DrawingOnlyReadsThePose) {
    // Two machines of the same frame and state, one drawn by a client and one not (as on
    // the server): their poses and bodies are the same bits every frame.
    _PLAYERDATA* drawn = match_.player(1);
    ASSERT_NE(drawn, nullptr);
    const _HITBOXLIST* drawn_hits = &match_.resources.hit_models[drawn->character];
    ASSERT_EQ(drawn->model, p_->model) << "the same machine";
    _DRAWLIST list;
    list.unsorted = 1;
    Player_draw_args args;
    args.model_draws = &list;
    args.camera_distance = 300.0f;
    _HITLIST other;
    for (_PLAYERDATA* q : {p_, drawn}) {
        q->position = SPOT;
        q->pose.chest_pitch = 12.0f;
        q->set_motion_by_name(0, "walk", 0, 35.0f);
    }
    for (int f = 0; f < 50; ++f) {
        hits_.init();
        other.init();
        p_->pose_body(hit_model_, hits_, nullptr);
        drawn->pose_body(drawn_hits, other, &args);
        ASSERT_EQ(p_->model_pose.skinning.size(), drawn->model_pose.skinning.size());
        for (size_t b = 0; b < p_->model_pose.skinning.size(); ++b)
            ASSERT_EQ(p_->model_pose.skinning[b], drawn->model_pose.skinning[b]) << "frame " << f << " bone " << b;
        EXPECT_EQ(p_->model_pose.layers[0].frame, drawn->model_pose.layers[0].frame);
        EXPECT_EQ(p_->voice.world_matrix, drawn->voice.world_matrix);
    }
    EXPECT_NE(list.first(), nullptr) << "the drawn machine added its model";
    EXPECT_EQ(p_->hit.bound_radius, drawn->hit.bound_radius);
}

TEST_F(StarterMachine, APosedLifeFiresRunsDryGuardsStaggersFallsAndWrecks) {
    // The real motions play here: the machine is posed from them every frame.
    p_->grounded = 1;
    p_->match.aim_point = p_->position + Vec3{0.0f, 60.0f, 1000.0f};
    int bullets = 0;
    const int32_t bullet_kind = record_->attacks[0].shot_kind;
    for (int shot = 0; shot < 8; ++shot)
        for (const auto& requests : fire(0, 24))
            for (const _SHOTREQUEST& r : requests) bullets += r.kind == bullet_kind ? 1 : 0;
    EXPECT_EQ(bullets, 6) << "60 energy at 10 a shot";
    EXPECT_EQ(p_->attack.main_weapon.usable(), 0);
    EXPECT_EQ(p_->model_pose.layers.size(), 2u);

    // Every weapon it has fires.
    int close_hits = 0, missiles = 0;
    for (const auto& requests : fire(1, 40))
        for (const _SHOTREQUEST& r : requests) close_hits += r.kind == record_->attacks[1].shot_kind ? 1 : 0;
    for (const auto& requests : fire(2, 40))
        for (const _SHOTREQUEST& r : requests) missiles += r.kind == record_->attacks[2].shot_kind ? 1 : 0;
    EXPECT_EQ(close_hits, 1);
    EXPECT_EQ(missiles, 1);

    // A frontal guard absorbs a hit from ahead (the hit arrives with the collision pass,
    // which writes the body's received fields after the pose).
    auto hit = [&](int32_t flags, int32_t damage, int32_t blow, Vec3 direction) {
        p_->hit.hit_by = flags;
        p_->hit.received_damage = damage;
        p_->hit.received_blow = blow;
        p_->hit.hit_direction = direction;
        p_->hit.attacker_id = 2;
        p_->hit.attacker_team = 1;
        p_->hit.force = 8.0f;
        p_->hit.hit_point = p_->match.eye;
        return frame(false, false, false);
    };
    p_->yaw = 0.0f;
    p_->match.view_dir = {0.0f, 0.0f, 1.0f};
    p_->match.guard_state = 4;
    p_->match.guard_points = 500;
    auto r = hit(HIT_CLASS_SHOT, 100, 10, {0.0f, 0.0f, -1.0f});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, 124) << "the guard's spark";
    EXPECT_EQ(p_->hp, 1000);
    EXPECT_EQ(p_->match.guard_points, 400);
    for (int i = 0; i < 60; ++i) frame(false, false, false);   // its invulnerability runs out
    p_->match.guard_state = 0;

    // A blow of 40 from ahead staggers it; the reaction's animation plays.
    hit(HIT_CLASS_SHOT, 100, 40, {0.0f, 0.0f, -1.0f});
    EXPECT_EQ(p_->match.motion, M_DAMAGE_FRONT);
    EXPECT_EQ(p_->model_pose.layers[0].motion, "damage");
    EXPECT_EQ(p_->hp, 900);
    for (int i = 0; i < 30; ++i) frame(false, false, false);

    // A blow of 100 knocks it down.
    hit(HIT_CLASS_SHOT, 100, 100, {0.0f, 0.0f, -1.0f});
    EXPECT_EQ(p_->match.motion, M_DROP);
    EXPECT_NE(p_->attack.down_state, 0);
    EXPECT_EQ(p_->model_pose.layers[0].motion, "jump");

    // Back on its feet (its blow worn off), a light fatal hit wrecks it; the wreck burns
    // and leaves play.
    p_->match.blow_total = 0;
    p_->attack.down_state = 0;
    p_->grounded = 1;
    p_->match.invulnerable = 0;
    hit(HIT_CLASS_SHOT, 5000, 10, {0.0f, 0.0f, -1.0f});
    EXPECT_EQ(p_->match.motion, M_DEAD_FRONT);
    EXPECT_EQ(p_->match.life_state, 1);
    EXPECT_EQ(p_->hp, 0);
    int explosions = 0, first_explosion = 0;
    for (int f = 1; f <= 181; ++f) {
        for (const _SHOTREQUEST& q : frame(false, false, false)) {
            if (q.kind != 106) continue;
            ++explosions;
            if (first_explosion == 0) first_explosion = f;
        }
    }
    EXPECT_EQ(first_explosion, 35);
    EXPECT_EQ(explosions, 24) << "every 5th frame from 35 to 150";
    EXPECT_EQ(p_->match.life_state, 2);
    EXPECT_EQ(p_->match.motion, MOTION_OUT_OF_PLAY);
}

} // namespace
