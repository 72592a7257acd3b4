// The bone-mounted weapons on the small stage, hung on a fake skeleton of five bones
// whose posed matrices the tests set by hand: each kind's volumes, requests and life;
// what each does when a bone is missing, when its owner is gone, and when the attack
// that fired it stops, changes, freezes or never ends; the tether's vertex bound and
// the client's draw items.
#include "tests/data/data_test_util.h"
#include "tests/game/shots/shot_fixture.h"

#include "data/math/matrix.h"
#include "game/shots/shot_bones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using shot_test::expect_near;
using shot_test::expected_request;
using shot_test::same_bytes;

constexpr int32_t NOBODY = 99;
constexpr int32_t HAND = 0, TIP = 1;   // bones by index; 2 and 3 are the cannons, 4 the anchor

// The fake skeleton: bones by name with their rest positions, in index order.
const std::vector<std::pair<const char*, Vec3>> FULL_SKELETON = {
    {"hand", {0, 60, 0}},          {"tip", {-30, 60, 0}},      {"canon3[L]", {-10, 80, 0}},
    {"canon3[R]", {10, 80, 0}},    {"deadman", {0, 70, 0}},
};

struct Skeleton {
    Model model{Model_variant::server};
    explicit Skeleton(const std::vector<std::pair<const char*, Vec3>>& bones) {
        for (size_t i = 0; i < bones.size(); ++i) {
            _BONESTATE& b = model.bones[bones[i].first];
            b.index = static_cast<uint32_t>(i);
            b.name = bones[i].first;
            b.local_offset = matrix_translation(bones[i].second.x, bones[i].second.y, bones[i].second.z);
        }
        model.bone_count = static_cast<uint32_t>(bones.size());
    }
};

// The owner's frame: turned a quarter to the right, (x, y, z) -> (z, y, -x), exactly.
Matrix4 quarter_turn() {
    Matrix4 m;
    m.m[0][2] = -1.0f;
    m.m[1][1] = 1.0f;
    m.m[2][0] = 1.0f;
    m.m[3][3] = 1.0f;
    return m;
}

// The list holds the shot's volume alone.
void expect_posted(const _HITLIST& list, const _PLSHOT& shot) {
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.first, &shot.hit);
}

// The small stage with an owner standing at (100, 0, 200), turned a quarter, on the
// skeleton, every bone posed 5 along its x; its attack 2 runs (phase 1) from frame 8.
//
// So the bone-local point (x, y, z) of any bone lies at (100 + z, y, 195 + x) in the
// world: the hand's point (0, 60, 0) at (100, 60, 195), the tip's (-30, 60, 0) at
// (100, 60, 225), the cannons at (100, 80, 205) and (100, 80, 185), the anchor at
// (100, 70, 195).
struct Mount : shot_test::World {
    Skeleton skeleton;
    explicit Mount(const std::vector<std::pair<const char*, Vec3>>& bones = FULL_SKELETON) : skeleton(bones) {
        owner.model = &skeleton.model;
        owner.model_pose.bind(skeleton.model);
        owner.voice.world_matrix = quarter_turn();
        owner.position = {100, 0, 200};
        for (uint32_t b = 0; b < skeleton.model.bone_count; ++b) pose_bone(static_cast<int32_t>(b), {5, 0, 0});
        owner.attack.attack = 2;
        owner.attack.attack_phase = 1;
        owner.attack.attack_frame = 8;
    }

    // Bone b's posed matrix: a translation (kept transposed, as the pose keeps it).
    void pose_bone(int32_t b, Vec3 t) {
        owner.model_pose.skinning[static_cast<size_t>(b)] = matrix_transpose(matrix_translation(t.x, t.y, t.z));
    }

    // A shot of kind made from the owner's own request: bone `first` with offset `at`,
    // bone `second` with offset `second_at`, damage 30, blow 6, owner id 1, team 1.
    _PLSHOT* mount(int32_t kind, int32_t first, Vec3 at, int32_t second = 0, Vec3 second_at = {}, float size = 1.0f,
                   int32_t target = NOBODY) {
        const int32_t params[2] = {first, second};
        _SHOTREQUEST r{};
        r.set_with_params(kind, 1, 1, at, second_at, 30, 6, 0.0f, 0.0f, size, 1.0f, 0, target, &params);
        return create_shot(shots, 0, 500, &grid, {}, {}, r);
    }

    // One frame as the match step runs it: the owner's update first (a running attack
    // moves on a frame), the hit lists emptied, then the shot's update.
    bool frame(_PLSHOT& shot, const Shot_update_args& a) {
        if (owner.attack.attack != 0) ++owner.attack.attack_frame;
        owner_hits.init();
        shared_hits.init();
        return shot.update(a);
    }
    // Both bones of a blade or a beam rise by 10, and a frame posts the shot's volume.
    const _HITDATA& raise_and_post(_PLSHOT& shot, const Shot_update_args& a) {
        pose_bone(HAND, {5, 10, 0});
        pose_bone(TIP, {5, 10, 0});
        EXPECT_FALSE(frame(shot, a));
        expect_posted(owner_hits, shot);
        return shot.hit;
    }
    // Frames until the shot ends: the number of the frame that ended it (0: not within limit).
    uint32_t frames_to_end(_PLSHOT& shot, const Shot_update_args& a, uint32_t limit = 200) {
        for (uint32_t n = 1; n <= limit; ++n)
            if (frame(shot, a)) return n;
        return 0;
    }
};

// Items of the effect list with the model index, first to last.
std::vector<const _DRAWITEM*> items_of(const _DRAWLIST& list, int8_t model) {
    std::vector<const _DRAWITEM*> out;
    for (const _DRAWITEM* item = list.first(); item; item = item->next)
        if (item->model_index == model) out.push_back(item);
    return out;
}


// ---- spheres on a bone: 12, 13, 17, 44 ---------------------------------------------------

TEST(BoneSpheres, FollowTheirBoneWhileTheAttackRunsAndEndOnTheFrameItStops) {
    struct Case {
        int32_t kind;
        int32_t hit_class;
        float radius;
        Vec3 b;                    // the second point on the first frame
    };
    const Vec3 p{100, 60, 195};
    const Case cases[] = {
        {12, HIT_CLASS_SPARK_B, 50.0f, p},
        {17, HIT_CLASS_SPARK_A, 50.0f, p},
        {44, HIT_CLASS_SPARK_A, 100.0f, p},
        // The owner's eye 100 straight back along -z: the second point 50 toward it.
        {13, HIT_CLASS_AREA, 50.0f, {100, 60, 145}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Mount m;
        m.owner.match.eye = {100, 60, 95};
        _PLSHOT* shot = m.mount(c.kind, HAND, {0, 60, 0});
        const Shot_update_args args = m.args();
        for (int f = 1; f <= 5; ++f) {
            if (f == 3) m.pose_bone(HAND, {5, 10, 0});   // the hand rises by 10
            ASSERT_FALSE(m.frame(*shot, args)) << f;
            expect_posted(m.owner_hits, *shot);
            const _HITDATA& h = shot->hit;
            EXPECT_EQ(h.shape, HIT_SPHERE);
            EXPECT_EQ(h.hit_class, c.hit_class);
            EXPECT_EQ(h.radius, c.radius);
            EXPECT_EQ(h.damage, 30);
            EXPECT_EQ(h.blow, 6);
            EXPECT_EQ(h.owner_id, 1);
            EXPECT_EQ(h.group, 1);
            EXPECT_EQ(h.team, 1);
            EXPECT_EQ(h.point_a, (f < 3 ? p : Vec3{100, 70, 195}));
            if (f == 1) {
                EXPECT_EQ(h.point_b, c.b);
            }
        }
        // The owner's attack leaves its firing phase: the shot ends on that very frame,
        // before posting.
        m.owner.attack.attack_phase = 0;
        EXPECT_TRUE(m.frame(*shot, args));
        EXPECT_EQ(m.owner_hits.count, 0);
        EXPECT_TRUE(m.take_requests().empty());
    }
}

TEST(BoneSpheres, SecondPointIsTheCentreWhenTheEyeSitsOnIt) {
    Mount m;
    m.owner.match.eye = {100, 60, 195};
    _PLSHOT* shot = m.mount(13, HAND, {0, 60, 0});
    ASSERT_FALSE(m.frame(*shot, m.args()));
    EXPECT_EQ(shot->hit.point_a, (Vec3{100, 60, 195}));
    EXPECT_EQ(shot->hit.point_b, (Vec3{100, 60, 195}));
    EXPECT_EQ(shot->hit.bound_radius, 50.0f);
}

TEST(BoneSpheres, SparkSphere44AsksForItsEffectEveryTenthFrame) {
    Mount m;
    m.owner.pitch = 10.0f;
    m.owner.yaw = 20.0f;
    _PLSHOT* shot = m.mount(44, HAND, {0, 60, 0});
    const Shot_update_args args = m.args();
    for (int f = 1; f <= 25; ++f) {
        if (f == 15) m.pose_bone(HAND, {5, 10, 0});
        ASSERT_FALSE(m.frame(*shot, args));
        const std::vector<_SHOTREQUEST> asked = m.take_requests();
        if (f != 10 && f != 20) {
            EXPECT_TRUE(asked.empty()) << f;
            continue;
        }
        // Effect 113 at the sphere's centre with the owner's angles: still, harmless,
        // size and scale 1, no sound, nobody's (slot byte 255).
        const Vec3 at = f == 10 ? Vec3{100, 60, 195} : Vec3{100, 70, 195};
        ASSERT_EQ(asked.size(), 1u) << f;
        EXPECT_TRUE(same_bytes(asked[0], expected_request(113, 1, 1, at, {}, 0, 0, 10.0f, 20.0f, 1.0f, 1.0f, 0)))
            << f;
    }
}

// ---- kind 02: the blade between two bones --------------------------------------------------

TEST(BoneBlade, PostsNothingOnItsFirstFrameThenASphereRoundTheBladesMiddle) {
    Mount m;
    // From the hand's (0, 60, 0) to the tip's (-30, 60, 0): (100, 60, 195) to (100, 60, 225).
    _PLSHOT* shot = m.mount(2, HAND, {0, 60, 0}, TIP, {-30, 60, 0});
    EXPECT_EQ(shot->hit_template.shape, HIT_TRIANGLE);
    EXPECT_EQ(shot->hit_template.radius, 32.0f);
    const Shot_update_args args = m.args();
    ASSERT_FALSE(m.frame(*shot, args));
    EXPECT_EQ(m.owner_hits.count, 0);

    // The blade rises by 10: a sphere round its middle (100, 70, 210), 1.2 x 30 wide,
    // reaching back to last frame's middle (100, 60, 210).
    const _HITDATA& h = m.raise_and_post(*shot, args);
    EXPECT_EQ(h.shape, HIT_SPHERE);
    EXPECT_EQ(h.hit_class, HIT_CLASS_AREA);
    EXPECT_EQ(h.point_a, (Vec3{100, 70, 210}));
    EXPECT_EQ(h.point_b, (Vec3{100, 60, 210}));
    EXPECT_EQ(h.radius, 36.0f);
    EXPECT_EQ(h.bound_centre, (Vec3{100, 65, 210}));
    EXPECT_EQ(h.bound_radius, 41.0f);
    EXPECT_EQ(h.damage, 30);
    EXPECT_EQ(h.blow, 6);

    // Still: both points at the middle.
    ASSERT_FALSE(m.frame(*shot, args));
    EXPECT_EQ(shot->hit.point_b, (Vec3{100, 70, 210}));
    EXPECT_EQ(shot->hit.bound_radius, 36.0f);

    m.owner.attack.attack_phase = 0;
    EXPECT_TRUE(m.frame(*shot, args));
    EXPECT_EQ(m.owner_hits.count, 0);
    EXPECT_TRUE(m.take_requests().empty());
    EXPECT_EQ(m.effects.first(), nullptr) << "the blade draws nothing";
}

// ---- kind 72: the long beam along a bone axis --------------------------------------------

TEST(BoneBeam, RisesFiveFramesPostsFromTheSeventhAndFadesFifteenAfterTheAttack) {
    Mount m;
    // Root at the hand (100, 60, 195), axis toward the tip: +z; size 2, so 360 long and
    // a posted radius of 360 (the template's size x 180) x 2 again.
    _PLSHOT* shot = m.mount(72, HAND, {0, 60, 0}, TIP, {-30, 60, 0}, 2.0f);
    EXPECT_EQ(shot->hit_template.radius, 360.0f);
    const Shot_update_args args = m.args();
    for (int f = 1; f <= 6; ++f) {
        ASSERT_FALSE(m.frame(*shot, args)) << f;
        EXPECT_EQ(m.owner_hits.count, 0) << f;
    }
    EXPECT_EQ(shot->state, 1);
    EXPECT_EQ(shot->yaw, 0.0f);
    // The beam sweeps up by 10: the triangle of this frame's tip and root and last
    // frame's tip.
    const _HITDATA& h = m.raise_and_post(*shot, args);
    EXPECT_EQ(h.shape, HIT_TRIANGLE);
    EXPECT_EQ(h.hit_class, HIT_CLASS_SPARK_C);
    EXPECT_EQ(h.v0, (Vec3{100, 70, 555}));
    EXPECT_EQ(h.v1, (Vec3{100, 70, 195}));
    EXPECT_EQ(h.v2, (Vec3{100, 60, 555}));
    EXPECT_EQ(h.edge, (Vec3{0, 0, 360}));
    EXPECT_EQ(h.radius, 720.0f);
    EXPECT_EQ(h.damage, 30);
    for (int f = 8; f <= 9; ++f) {
        ASSERT_FALSE(m.frame(*shot, args));
        expect_posted(m.owner_hits, *shot);
    }
    // Frame 10: the attack stops; the beam fades (posting nothing) for 15 frames and is
    // removed on the 16th.
    m.owner.attack.attack_phase = 0;
    for (int f = 10; f <= 25; ++f) {
        ASSERT_FALSE(m.frame(*shot, args)) << f;
        EXPECT_EQ(m.owner_hits.count, 0) << f;
        EXPECT_EQ(shot->state, 2);
    }
    EXPECT_TRUE(m.frame(*shot, args));
}

TEST(BoneBeam, RunsWithoutTheOwnersListPostingNothingAndTheServerDrawsNothing) {
    for (bool client : {true, false}) {
        Mount m;
        _PLSHOT* shot = m.mount(72, HAND, {0, 60, 0}, TIP, {-30, 60, 0});
        Shot_update_args args = m.args(client);
        args.owner_hits = nullptr;
        uint32_t ended = 0;
        for (uint32_t f = 1; f <= 40 && ended == 0; ++f) {
            if (f == 10) m.owner.attack.attack_phase = 0;
            if (m.frame(*shot, args)) ended = f;
            EXPECT_EQ(m.owner_hits.count, 0);
        }
        EXPECT_EQ(ended, 26u) << client;
        EXPECT_EQ(m.effects.first() != nullptr, client);
    }
}

TEST(BoneBeam, ModelGrowsFadesAndWearsTheSecondColourEntryWhenTheSetHasIt) {
    int textures[3] = {};
    Color_set full, short_set;
    for (int& t : textures) full.textures.push_back(reinterpret_cast<Device_texture*>(&t));
    short_set.textures.assign(full.textures.begin(), full.textures.begin() + 2);
    for (const Color_set* set : {&full, &short_set}) {
        Mount m;
        m.owner.model_pose.colour_set = set;
        _PLSHOT* shot = m.mount(72, HAND, {0, 60, 0}, TIP, {-30, 60, 0}, 2.0f);
        const Shot_update_args args = m.args();
        // Scale size x (age while rising, 4 while active, 4 - age / 4 while fading), never above size x 4.
        const float expected[] = {2, 4, 6, 8, 8, 8, 8, 8, 8, 7.5f, 7};
        for (int f = 1; f <= 11; ++f) {
            if (f == 9) m.owner.attack.attack_phase = 0;   // fading from frame 9 at age 0
            m.effects.clear();
            ASSERT_FALSE(m.frame(*shot, args));
            const auto items = items_of(m.effects, 70);
            ASSERT_EQ(items.size(), 1u) << f;
            const _DRAWITEM& item = *items[0];
            // The beam points along +z: no turn, so the matrix holds the scale itself.
            EXPECT_EQ(item.world.m[0][0], expected[f - 1]) << f;
            EXPECT_EQ(item.position, (Vec3{100, 60, 195}));
            EXPECT_EQ(item.world.m[3][2], 195.0f);
            if (set == &full) {
                EXPECT_EQ(item.flags, 0xA002u);
                EXPECT_EQ(item.texture, full.textures[2]);
            } else {
                EXPECT_EQ(item.flags, 0x2002u) << "an entry the set lacks: no explicit texture";
                EXPECT_EQ(item.texture, nullptr);
            }
        }
    }
}

TEST(BoneBeam, TwoBonesAtOnePointAimTheBeamAlongZ) {
    Mount m;
    _PLSHOT* shot = m.mount(72, HAND, {0, 60, 0}, TIP, {0, 60, 0});
    const Shot_update_args args = m.args();
    for (int f = 1; f <= 7; ++f) ASSERT_FALSE(m.frame(*shot, args));
    EXPECT_EQ(shot->hit.v0, (Vec3{100, 60, 375}));
    EXPECT_EQ(shot->hit.v1, (Vec3{100, 60, 195}));
    EXPECT_TRUE(std::isfinite(shot->hit.bound_radius));
}

// ---- kind 23: the twin-cannon beam ---------------------------------------------------------

// The owner 15 further along z, facing +z: the cannons' midpoint at (100, 80, 210).
void face_the_wall(Mount& m) {
    m.owner.position = {100, 0, 215};
    m.owner.pitch = 0.0f;
    m.owner.yaw = 0.0f;
}

TEST(TwinCannon, GrowsToSixtyFramesSparksOnAWallAndFadesSixteen) {
    Mount m;
    face_the_wall(m);
    _PLSHOT* shot = m.mount(23, 0, {}, 0, {0, 0, 20});   // speed 20
    EXPECT_EQ(shot->tail_point, Vec3{}) << "the request position until its first frame";
    const Shot_update_args args = m.args();
    for (uint32_t f = 1; f <= 61; ++f) {
        ASSERT_FALSE(m.frame(*shot, args)) << f;
        EXPECT_EQ(shot->tail_point, (Vec3{100, 80, 210})) << f;
        expect_posted(m.owner_hits, *shot);
        const _HITDATA& h = shot->hit;
        EXPECT_EQ(h.shape, HIT_CAPSULE);
        EXPECT_EQ(h.hit_class, HIT_CLASS_SHOT);
        EXPECT_EQ(h.point_b, (Vec3{100, 80, 210}));
        // Width 30 x the size's eighth per frame, up to the size.
        EXPECT_EQ(h.radius, f < 8 ? 3.75f * static_cast<float>(f) : 30.0f) << f;
        const std::vector<_SHOTREQUEST> asked = m.take_requests();
        if (f == 40) {
            // The tip's last 20 units (990 to 1010) cross the wall at z 1000: a spark
            // there facing back along -z (yaw 180, pitch the negated zero of the
            // normal's level), and this frame's beam ends at the wall.
            EXPECT_EQ(h.point_a, (Vec3{100, 80, 1000}));
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_TRUE(same_bytes(
                asked[0], expected_request(111, 1, 1, {100, 80, 1000}, {}, 0, 0, -0.0f, 180.0f, 1.0f, 1.0f, 19)));
        } else {
            // Other frames reach through: the beam goes on, 20 a frame up to 60 frames.
            const float reach = 20.0f * static_cast<float>(std::min<uint32_t>(f, 60));
            EXPECT_EQ(h.point_a, (Vec3{100, 80, 210 + reach})) << f;
            EXPECT_TRUE(asked.empty()) << f;
        }
    }
    EXPECT_EQ(shot->state, 1) << "fading after 60 frames";
    for (int f = 62; f <= 76; ++f) {
        ASSERT_FALSE(m.frame(*shot, args)) << f;
        EXPECT_EQ(m.owner_hits.count, 0);
    }
    EXPECT_TRUE(m.frame(*shot, args));
}

TEST(TwinCannon, StopsFiringTheFrameItsOwnerIsHit) {
    for (int32_t motion : {0x8FF, 0x900, 0x905}) {
        Mount m;
        face_the_wall(m);
        _PLSHOT* shot = m.mount(23, 0, {}, 0, {0, 0, 20});
        const Shot_update_args args = m.args();
        for (int f = 1; f < 10; ++f) ASSERT_FALSE(m.frame(*shot, args));
        m.owner.match.motion = motion;
        EXPECT_EQ(m.frames_to_end(*shot, args), motion >= 0x900 ? 17u : 68u) << motion;
    }
}

TEST(TwinCannon, DrawsAGlowAtEachEndAndOneAlongTheBeam) {
    Mount m;
    face_the_wall(m);
    _PLSHOT* shot = m.mount(23, 0, {}, 0, {0, 0, 20});
    const Shot_update_args args = m.args();
    for (int f = 1; f <= 8; ++f) {
        m.effects.clear();
        ASSERT_FALSE(m.frame(*shot, args));
    }
    // Frame 8: width 1, the beam 160 long from (100, 80, 210).
    const auto ends = items_of(m.effects, 24);
    const auto middle = items_of(m.effects, 23);
    ASSERT_EQ(ends.size(), 2u);
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_EQ(middle[0]->position, (Vec3{100, 80, 290}));
    EXPECT_EQ(middle[0]->scale, (Vec3{1, 1, 160 * 0.020833334f}));
    EXPECT_EQ(middle[0]->flags, 0x2002u);
    std::vector<Vec3> at = {ends[0]->position, ends[1]->position};
    std::sort(at.begin(), at.end(), [](Vec3 a, Vec3 b) { return a.z < b.z; });
    EXPECT_EQ(at[0], (Vec3{100, 80, 210}));
    EXPECT_EQ(at[1], (Vec3{100, 80, 370}));
    for (const _DRAWITEM* end : ends) EXPECT_EQ(end->scale, (end->position.z < 300 ? Vec3{1, 1, 1} : Vec3{1, 1, 2}));
}

// ---- kind 42: the claw on its tether -------------------------------------------------------

constexpr Vec3 ANCHOR_AT{100, 70, 195};

TEST(TetherClaw, FliesOutFifteenFramesThenHeadsBackAndIsRemovedOnItsThirtySecond) {
    Mount m;
    // Out along +x at 10 a frame: yaw 90 out, and still 90 on the way back (facing outward).
    _PLSHOT* shot = m.mount(42, 0, ANCHOR_AT, 0, {10, 0, 0});
    EXPECT_EQ(shot->hit_template.radius, 20.0f);
    const Shot_update_args args = m.args();
    for (int f = 1; f <= 31; ++f) {
        ASSERT_FALSE(m.frame(*shot, args)) << f;
        const float x = f <= 15 ? 100.0f + 10.0f * static_cast<float>(f) : 250.0f - 10.0f * static_cast<float>(f - 15);
        EXPECT_EQ(shot->position, (Vec3{x, 70, 195})) << f;
        EXPECT_EQ(shot->yaw, 90.0f) << f;
        if (f <= 15) {
            // Striking: a sphere where the claw stood before the move.
            expect_posted(m.owner_hits, *shot);
            EXPECT_EQ(shot->hit.point_a, (Vec3{x - 10, 70, 195}));
            EXPECT_EQ(shot->hit.hit_class, HIT_CLASS_SPARK_A);
            EXPECT_EQ(shot->hit.radius, 20.0f);
        } else {
            EXPECT_EQ(m.owner_hits.count, 0) << f;
            EXPECT_EQ(shot->state, 1);
        }
    }
    EXPECT_TRUE(m.frame(*shot, args));
    EXPECT_TRUE(m.take_requests().empty());
}

TEST(TetherClaw, TurnsTowardATargetAheadButNotOneBehind) {
    struct Case {
        Vec3 eye;
        Vec3 direction;
    };
    const Case cases[] = {
        // 90 degrees to the side: d + (u - d) x 10 / 90, normalised: (1, 0, 8) / sqrt(65).
        {{300, 70, 300}, {0.12403473f, 0.0f, 0.99227788f}},
        {{200, 70, 200}, {0.0f, 0.0f, 1.0f}},   // behind: no turn
    };
    for (const Case& c : cases) {
        Mount m;
        m.target.match.eye = c.eye;
        _PLSHOT* shot = m.mount(42, 0, {200, 70, 300}, 0, {0, 0, 10}, 1.0f, 2);
        ASSERT_FALSE(m.frame(*shot, m.args()));
        expect_near(shot->direction, c.direction, 1e-5f);
        expect_near(shot->velocity, c.direction * 10.0f, 1e-5f);
    }
}

TEST(TetherClaw, AWallEndsItsStrikeWithASpark) {
    Mount m;
    _PLSHOT* shot = m.mount(42, 0, {100, 70, 985}, 0, {0, 0, 10});
    const Shot_update_args args = m.args();
    for (int f = 1; f <= 2; ++f) {
        ASSERT_FALSE(m.frame(*shot, args));
        expect_posted(m.owner_hits, *shot);
    }
    // Frame 3: the last 10 units (995 to 1005) cross the wall at 1000.
    ASSERT_FALSE(m.frame(*shot, args));
    EXPECT_EQ(m.owner_hits.count, 0);
    EXPECT_EQ(shot->state, 1);
    const std::vector<_SHOTREQUEST> asked = m.take_requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(
        same_bytes(asked[0], expected_request(111, 1, 1, {100, 70, 1000}, {}, 0, 0, -0.0f, 180.0f, 1.0f, 1.0f, 44)));
    EXPECT_EQ(shot->position, (Vec3{100, 70, 1010})) << "it still moves on that frame";
    for (int f = 4; f <= 31; ++f) {
        ASSERT_FALSE(m.frame(*shot, args));
        EXPECT_EQ(m.owner_hits.count, 0);
    }
    EXPECT_TRUE(m.frame(*shot, args));
    EXPECT_TRUE(m.take_requests().empty());
}

// The strips of the effect list, first to last.
std::vector<const _DRAWITEM*> strips_of(const _DRAWLIST& list) {
    std::vector<const _DRAWITEM*> out;
    for (const _DRAWITEM* item = list.first(); item; item = item->next)
        if (item->flags & DRAW_STRIP) out.push_back(item);
    return out;
}

Vec3 vertex_at(const _DRAWITEM& item, int32_t i) {
    const Skin_vertex& v = item.strip[i];
    return {v.position[0], v.position[1], v.position[2]};
}

// A claw one frame out from `out` units up the anchor's +z with a tether of out + 10.
struct Tether {
    Mount m;
    std::vector<const _DRAWITEM*> strips;
    explicit Tether(float out) {
        m.effects.unsorted = 1;   // arrival order
        _PLSHOT* shot = m.mount(42, 0, ANCHOR_AT + Vec3{0, 0, out}, 0, {0, 0, 10});
        EXPECT_FALSE(m.frame(*shot, m.args()));
        strips = strips_of(m.effects);
    }
};

TEST(TetherClaw, TetherIsTwoCrossedRibbonsOfPairsEveryNineAndAHalf) {
    Tether t(20.0f);   // 30 long: pairs at 0, 9.5 and 19, and the claw at 30
    ASSERT_EQ(t.strips.size(), 2u);
    for (size_t ribbon = 0; ribbon < 2; ++ribbon) {
        const _DRAWITEM& s = *t.strips[ribbon];
        EXPECT_EQ(s.flags, 0x3000u);
        EXPECT_EQ(s.model_index, 52);
        ASSERT_EQ(s.strip_count, 8);
        // The first ribbon stands up and down (y +-0.67), the second lies across (x +-0.67).
        const Vec3 side = ribbon == 0 ? Vec3{0, 0.67f, 0} : Vec3{0.67f, 0, 0};
        const float z[4] = {195, 204.5f, 214, 225};
        // v by pair: 0.0081 and 0.697 in turn; the last pair by how far the last stretch
        // reaches into its step: 0.697 - (30 / 9.5 - 3) x 0.6889.
        const float v[4] = {0.0081f, 0.697f, 0.0081f, 0.697f - 0.15789474f * 0.6889f};
        for (int32_t i = 0; i < 4; ++i) {
            expect_near(vertex_at(s, 2 * i), Vec3{100, 70, z[i]} + side, 1e-4f);
            expect_near(vertex_at(s, 2 * i + 1), Vec3{100, 70, z[i]} - side, 1e-4f);
            EXPECT_FLOAT_EQ(s.strip[2 * i].uv[0], 0.6194f);
            EXPECT_FLOAT_EQ(s.strip[2 * i + 1].uv[0], 0.7169f);
            EXPECT_NEAR(s.strip[2 * i].uv[1], v[i], 1e-6f) << i;
            EXPECT_EQ(s.strip[2 * i].diffuse, 0xFFFFFFFFu);
            EXPECT_EQ(s.strip[2 * i].normal[2], -1.0f);
        }
    }
}

TEST(TetherClaw, TetherNeverHoldsMoreThanTwoHundredVertices) {
    struct Case {
        float length;
        int32_t vertices;
    };
    const Case cases[] = {
        {940.0f, 198},    // 98 steps and the claw
        {940.5f, 200},    // 99 steps exactly: the claw closes the hundredth pair
        {2000.0f, 200},   // 210 steps: cut after 99, the claw's pair closes it
        {5000.0f, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Tether t(c.length - 10.0f);
        ASSERT_EQ(t.strips.size(), 2u);
        for (const _DRAWITEM* s : t.strips) {
            ASSERT_EQ(s->strip_count, c.vertices);
            const int32_t last = c.vertices / 2 - 1;
            EXPECT_NEAR(vertex_at(*s, 2 * last).z, 195.0f + c.length, 1e-3f) << "the last pair at the claw";
            EXPECT_NEAR(vertex_at(*s, 2 * (last - 1)).z, 195.0f + 9.5f * static_cast<float>(last - 1), 1e-3f);
            // The cut tether's last stretch takes a whole step of the texture.
            if (c.length > 950.0f) {
                EXPECT_NEAR(s->strip[2 * last].uv[1], 0.0081f, 1e-6f);
            }
        }
    }
    for (float length = 1.0f; length < 3000.0f; length += 37.3f) {
        Tether t(length - 10.0f);
        for (const _DRAWITEM* s : t.strips) EXPECT_LE(s->strip_count, TETHER_VERTICES) << length;
    }
}

TEST(TetherClaw, ClawWearsTheThirdColourEntryWhenTheSetHasIt) {
    int textures[4] = {};
    Color_set full;
    for (int& t : textures) full.textures.push_back(reinterpret_cast<Device_texture*>(&t));
    Color_set short_set;
    short_set.textures.assign(full.textures.begin(), full.textures.begin() + 3);
    const Color_set* sets[] = {&full, &short_set, nullptr};
    for (const Color_set* set : sets) {
        Mount m;
        m.owner.model_pose.colour_set = set;
        _PLSHOT* shot = m.mount(42, 0, ANCHOR_AT, 0, {0, 0, 10}, 2.0f);
        ASSERT_FALSE(m.frame(*shot, m.args()));
        std::vector<const _DRAWITEM*> claws;
        for (const _DRAWITEM* item : items_of(m.effects, 52))
            if (!(item->flags & DRAW_STRIP)) claws.push_back(item);
        ASSERT_EQ(claws.size(), 1u);
        EXPECT_EQ(claws[0]->position, (Vec3{100, 70, 205}));
        EXPECT_EQ(claws[0]->world.m[0][0], 2.0f) << "scaled by its size";
        EXPECT_EQ(claws[0]->texture, set == &full ? full.textures[3] : nullptr);
        EXPECT_EQ(claws[0]->flags, set == &full ? 0x8000u : 0u);
    }
}

// ---- what every member does when its machine cannot carry it -----------------------------

struct Member {
    int32_t kind;
    int32_t first, second;
    Vec3 at, second_at;
};
const Member MEMBERS[] = {
    {2, HAND, TIP, {0, 60, 0}, {-30, 60, 0}},
    {12, HAND, 0, {0, 60, 0}, {}},
    {13, HAND, 0, {0, 60, 0}, {}},
    {17, HAND, 0, {0, 60, 0}, {}},
    {44, HAND, 0, {0, 60, 0}, {}},
    {72, HAND, TIP, {0, 60, 0}, {-30, 60, 0}},
    {23, 0, 0, {}, {0, 0, 20}},
    {42, 0, 0, ANCHOR_AT, {0, 0, 10}},
};

_PLSHOT* mount_member(Mount& m, const Member& k) { return m.mount(k.kind, k.first, k.at, k.second, k.second_at); }

// The first frame ends the shot, with nothing posted, asked for or drawn.
void expect_ends_at_once(Mount& m, _PLSHOT& shot, const Shot_update_args& args) {
    EXPECT_TRUE(m.frame(shot, args));
    EXPECT_EQ(m.owner_hits.count, 0);
    EXPECT_TRUE(m.take_requests().empty());
    EXPECT_EQ(m.effects.first(), nullptr);
}

TEST(BoneMounted, BoneIndexesTheSkeletonLacksEndTheShotAtOnce) {
    struct Case {
        int32_t kind;
        int32_t first, second;
    };
    const Case cases[] = {
        {12, -1, 0}, {13, 5, 0}, {17, 1000, 0}, {44, INT32_MIN, 0},  {2, HAND, 5},
        {2, -2, TIP}, {72, HAND, 9}, {72, 6, TIP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.first << " " << c.second);
        Mount m;
        _PLSHOT* shot = m.mount(c.kind, c.first, {0, 60, 0}, c.second, {-30, 60, 0});
        const std::string said = data_test::console_of([&] { expect_ends_at_once(m, *shot, m.args()); });
        EXPECT_EQ(data_test::line_count(said), 1) << said;
        EXPECT_NE(said.find("bone index"), std::string::npos) << said;
    }
}

TEST(BoneMounted, NamedBonesTheModelLacksEndTheCannonsAndTheClawAtOnce) {
    const std::vector<std::vector<std::pair<const char*, Vec3>>> skeletons = {
        {{"hand", {0, 60, 0}}, {"tip", {-30, 60, 0}}},
        {{"canon3[L]", {-10, 80, 0}}, {"deadman", {0, 70, 0}}},   // no right cannon
        {{"canon3[R]", {10, 80, 0}}},                               // no left cannon, no anchor
    };
    for (const auto& bones : skeletons) {
        for (int32_t kind : {23, 42}) {
            Mount m(bones);
            const bool has_anchor = m.skeleton.model.bones.count("deadman") != 0;
            if (kind == 42 && has_anchor) continue;
            SCOPED_TRACE(testing::Message() << kind << " " << bones.front().first);
            _PLSHOT* shot = kind == 23 ? m.mount(23, 0, {}, 0, {0, 0, 20}) : m.mount(42, 0, ANCHOR_AT, 0, {0, 0, 10});
            const std::string said = data_test::console_of([&] { expect_ends_at_once(m, *shot, m.args()); });
            EXPECT_NE(said.find("bone"), std::string::npos) << said;
        }
    }
}

TEST(BoneMounted, AnOwnerThatIsGoneEndsEveryMemberAtOnce) {
    enum Gone { local_shot, slot_past_players, another_machine, no_players, no_model };
    for (const Member& k : MEMBERS) {
        for (Gone gone : {local_shot, slot_past_players, another_machine, no_players, no_model}) {
            SCOPED_TRACE(testing::Message() << k.kind << " case " << gone);
            Mount m;
            _PLSHOT* shot = mount_member(m, k);
            Shot_update_args args = m.args();
            switch (gone) {
            case local_shot: shot->owner_slot = -1; break;
            case slot_past_players: shot->owner_slot = 2; break;
            case another_machine: m.owner.id = 7; break;       // the slot changed hands
            case no_players: args.players = nullptr; break;
            case no_model: m.owner.model = nullptr; break;     // no skeleton at all
            }
            data_test::console_of([&] { expect_ends_at_once(m, *shot, args); });
        }
    }
}

// Without the owner's list (a network client's copy of a remote shot) every member
// runs, posting nothing, while its attack runs as the snapshots show it.
TEST(BoneMounted, WithoutTheOwnersListEveryMemberRunsPostingNothing) {
    for (const Member& k : MEMBERS) {
        SCOPED_TRACE(k.kind);
        Mount m;
        _PLSHOT* shot = mount_member(m, k);
        Shot_update_args args = m.args();
        args.owner_hits = nullptr;
        for (int f = 1; f <= 10; ++f) EXPECT_FALSE(m.frame(*shot, args)) << f;
        EXPECT_EQ(m.owner_hits.count, 0);
    }
}

// What happens to an attack-bound shot's attack (or owner, or the server's word on it)
// after the shot's second frame.
enum Change { phase_zero, another_attack, restarted, frozen, wrecked, out_of_play, ended_by_server };

void apply_change(Change change, Mount& m, Shot_update_args& args) {
    Player_attack_state& a = m.owner.attack;
    switch (change) {
    case phase_zero: a.attack_phase = 0; break;
    case another_attack: a.attack = 3; break;     // a follow-up with no frame of phase 0 between
    case restarted: a.attack_frame = 0; break;    // the same attack afresh
    case frozen: --a.attack_frame; break;         // phase 1 still, but its frame stands still a frame
    case wrecked: m.owner.match.life_state = 1; break;
    case out_of_play: m.owner.match.life_state = 2; break;
    case ended_by_server: args.removed_by_server = 1; break;
    }
}

// Frames from the change to the end of an attack-bound member (72: is removed, after
// its 15 frames of fading; it rises until frame 5 and only then looks at its attack);
// 0 when it runs on through the frames a change could take.
uint32_t frames_after_change(const Member& k, Change change, bool network_copy) {
    Mount m;
    _PLSHOT* shot = mount_member(m, k);
    Shot_update_args args = m.args();
    if (network_copy) args.owner_hits = nullptr;
    EXPECT_FALSE(m.frame(*shot, args));
    EXPECT_FALSE(m.frame(*shot, args));
    apply_change(change, m, args);
    const uint32_t ended = m.frames_to_end(*shot, args, k.kind == 72 ? 30 : 10);
    if (network_copy) {
        EXPECT_EQ(m.owner_hits.count, 0);
    }
    return ended;
}

// The attack-bound members end when their attack stops, changes, restarts or freezes,
// or their owner falls. A network client's copy follows what the snapshots show: the
// client's own attack clock starts again whenever the machine's motion changes, so a
// restarted or standing clock does not end it; the server's announced end does.
TEST(BoneMounted, AShotEndsWhenItsAttackStopsChangesRestartsFreezesOrItsOwnerFalls) {
    for (const Member& k : MEMBERS) {
        if (k.kind == 23 || k.kind == 42) continue;   // these live their own fixed lives
        const uint32_t ends = k.kind == 72 ? 6 - 2 + 16 : 1;
        for (Change change : {phase_zero, another_attack, restarted, frozen, wrecked, out_of_play, ended_by_server}) {
            SCOPED_TRACE(testing::Message() << k.kind << " change " << change);
            // The match step's shot has its owner's list and never hears from a server.
            EXPECT_EQ(frames_after_change(k, change, false), change == ended_by_server ? 0 : ends);
            EXPECT_EQ(frames_after_change(k, change, true), change == restarted || change == frozen ? 0 : ends);
        }
    }
}

TEST(BoneMounted, AnAttackThatNeverEndsMeetsTheLifeCap) {
    Mount m;
    _PLSHOT* shot = m.mount(12, HAND, {0, 60, 0});
    uint32_t ended = 0;
    const std::string said = data_test::console_of([&] { ended = m.frames_to_end(*shot, m.args(false), 8000); });
    EXPECT_EQ(ended, SHOT_LIFE_CAP + 1);
    EXPECT_EQ(said, "shot 500 of kind 12 ended: still alive after 7200 frames\n");
}

TEST(BoneMounted, StateTheSimulationReadsIsHashed) {
    Mount m;
    _PLSHOT* a = m.mount(2, HAND, {0, 60, 0}, TIP, {-30, 60, 0});
    _PLSHOT* b = m.mount(2, HAND, {0, 60, 0}, TIP, {-30, 60, 0});
    const Shot_update_args args = m.args();
    m.owner_hits.init();
    ASSERT_FALSE(a->update(args));
    ASSERT_FALSE(b->update(args));
    ASSERT_EQ(shot_state_hash(*a), shot_state_hash(*b));
    b->mount_ends[0].y += 1.0f;
    EXPECT_NE(shot_state_hash(*a), shot_state_hash(*b));
    b->mount_ends[0].y -= 1.0f;
    b->mount_attack_start += 1;
    EXPECT_NE(shot_state_hash(*a), shot_state_hash(*b));
    b->mount_attack_start -= 1;
    b->mount_attack = 5;
    EXPECT_NE(shot_state_hash(*a), shot_state_hash(*b));
}

TEST(BoneMounted, TheServerBuildLivesAsLongAndDrawsNothing) {
    for (const Member& k : MEMBERS) {
        uint32_t ends[2] = {};
        for (bool client : {true, false}) {
            Mount m;
            face_the_wall(m);
            _PLSHOT* shot = mount_member(m, k);
            const Shot_update_args args = m.args(client);
            for (uint32_t f = 1; f <= 200 && ends[client] == 0; ++f) {
                if (f == 20) m.owner.attack.attack_phase = 0;
                if (m.frame(*shot, args)) ends[client] = f;
            }
            if (!client) {
                EXPECT_EQ(m.effects.first(), nullptr) << k.kind;
            }
        }
        EXPECT_EQ(ends[0], ends[1]) << k.kind;
        EXPECT_NE(ends[0], 0u) << k.kind;
    }
}

}  // namespace
