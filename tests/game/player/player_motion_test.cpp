// The motion switch of a machine's two animation layers, the motion names, the bone
// twist, bone queries on a model that lacks what is asked for, and the draw item.
#include "game/player/player_motion.h"

#include "data/model/model.h"
#include "game/draw/draw_list.h"
#include "game/player/player_data.h"
#include "tests/data/data_test_util.h"
#include "tests/game/player/player_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using data_test::console_of;
using player_test::make_standing;

// The high byte of a code picks the group and the low byte the entry within it, so 0x101 lands in
// motion_table[1][1]. The code is not checked here, so it must name a real entry: 17 would index
// past the end of its group.
void set_entry(_PLAYERDATA& p, int32_t code, const char* a, uint32_t value_a, int32_t start_a, const char* b,
               uint32_t value_b, int32_t start_b) {
    _MOTIONSET& e = p.motion_table[code >> 8][code & 255];
    std::memset(&e, 0, sizeof e);
    std::strncpy(e.name_a, a, sizeof e.name_a);   // a full 16-byte name has no terminator
    std::strncpy(e.name_b, b, sizeof e.name_b);
    e.value_a = value_a;
    e.value_b = value_b;
    e.start_a = start_a;
    e.start_b = start_b;
}

// A machine whose table plays "walk"/"aim" for walking (1), "dash"/"aim" for dashing
// forward (13), "walk"/"shoot" for attack 1 while walking (0x101), "hurt" for the
// reactions and "taunt1"/"taunt2" for the first provocation.
struct Table_machine {
    _PLAYERDATA p;
    Table_machine() {
        make_standing(p);
        // Start counts are written positive and show up negated as the layer's frame: 4 puts layer
        // 0 at -4.0f and 6 puts layer 1 at -6.0f.
        set_entry(p, M_FORWARD, "walk", 1, 4, "aim", 2, 6);
        set_entry(p, M_DASH_FORWARD, "dash", 3, 8, "aim", 4, 10);
        set_entry(p, M_ATTACK1 + M_FORWARD, "walk", 5, 0, "shoot", 6, 2);
        set_entry(p, M_DAMAGE_BACK, "hurt", 7, 0, "hurt", 7, 0);
        set_entry(p, M_PROVOCATIOM1, "taunt1", 8, 3, "taunt2", 9, 120);
    }
    // Only files the request. The motion and both layers stay as they are until apply_motion runs.
    void ask(int32_t code) { p.match.requested_motion = code; }
    const Motion_layer& layer(int i) const { return p.model_pose.layers[static_cast<size_t>(i)]; }
};

// Lookup is exact and case-sensitive, and an unknown or empty name gives 0 rather than an error.
// M_PROVOCATIOM3 is the spelling the lookup knows; M_PROVOCATION1 falls through to 0. M_STOP and
// M_DASH share code 12, so a code does not lead back to a single name.
TEST(MotionNames, CodesByName) {
    const struct {
        const char* name;
        int32_t code;
    } cases[] = {
        {"M_FORWARD", 1},        {"M_STOP", 12},         {"M_DASH", 12},           {"M_DASH_BACK", 16},
        {"M_ATTACK1", 0x100},    {"M_ATTACK8", 0x800},   {"M_DAMAGE_FRONT", 0x903}, {"M_WIN3", 0x90D},
        {"M_PROVOCATIOM3", 0x910}, {"M_PROVOCATION1", 0}, {"", 0},                  {"m_forward", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(motion_code_by_name(c.name), c.code) << c.name;
}

// Ten groups of 17 entries make 170, so 0x910 (9 x 17 + 16 = 169) is the last valid code. Code 17
// is the telling case: as a flat offset it would reach group 1, but as group 0, index 17 it has to
// be refused. Negative and very large codes must give null as well.
TEST(MotionTable, EntriesOnlyInsideTheTable) {
    _PLAYERDATA p;
    const struct {
        int32_t code;
        int entry;   // group x 17 + index, or -1 for none
    } cases[] = {
        {0, 0}, {16, 16}, {0x100, 17}, {0x910, 169}, {17, -1}, {0x9FE, -1}, {0x9FF, -1},
        {0xA00, -1}, {0x1000, -1}, {-1, -1}, {0x7FFFFFFF, -1},
    };
    for (const auto& c : cases) {
        const _MOTIONSET* e = motion_table_entry(p, c.code);
        if (c.entry < 0) {
            EXPECT_EQ(e, nullptr) << std::hex << c.code;
        } else {
            // Comparing addresses against a flat offset pins the row length as well as the lookup,
            // and needs nothing filled into the table.
            EXPECT_EQ(e, &p.motion_table[0][0] + c.entry) << std::hex << c.code;
        }
    }
}

// Each layer compares its own animation name with the new entry's, and restarts only when the two
// differ. The motion values follow the new entry even on a layer that plays on.
TEST(MotionSwitch, LayersSwitchOnlyWhereTheAnimationDiffers) {
    Table_machine m;
    m.ask(M_FORWARD);
    EXPECT_FALSE(m.p.apply_motion()) << "a new movement group waits for its voice";
    EXPECT_EQ(m.p.match.motion, M_FORWARD);
    EXPECT_EQ(m.layer(0).motion, "walk");
    EXPECT_EQ(m.layer(0).frame, -4.0f);
    EXPECT_EQ(m.layer(1).motion, "aim");
    EXPECT_EQ(m.layer(1).frame, -6.0f);
    EXPECT_EQ(m.p.attack.motion_value_a, 1u);

    // Playing on: the same code again keeps both layers where they are.
    m.p.model_pose.layers[0].frame = 7.0f;
    // 7 and 3 are frames no switch would set, so a restart to -4 or -6 would show at once.
    m.p.model_pose.layers[1].frame = 3.0f;
    EXPECT_FALSE(m.p.apply_motion());
    EXPECT_EQ(m.layer(0).frame, 7.0f);

    // Dashing forward after walking: only layer 0's animation differs.
    m.ask(M_DASH_FORWARD);
    m.p.apply_motion();
    EXPECT_EQ(m.layer(0).motion, "dash");
    EXPECT_EQ(m.layer(0).frame, -8.0f);
    EXPECT_EQ(m.layer(1).motion, "aim");
    // The dash entry gives "aim" a start of 10, so a restarted layer would read -10 here instead
    // of 3.
    EXPECT_EQ(m.layer(1).frame, 3.0f) << "a shared animation goes on";
    EXPECT_EQ(m.p.attack.motion_value_a, 3u);
    EXPECT_EQ(m.p.attack.motion_value_b, 4u) << "its time is not below 0: the value is taken";
}

// The return value of apply_motion says whether a voice is due on this call. An attack only marks
// its voice as pending when it begins; a reaction reports it in the very call that switches the
// motion.
TEST(MotionSwitch, AttackVoiceAtItsFifthFrameAReactionsAtOnce) {
    Table_machine m;
    m.ask(M_ATTACK1 + M_FORWARD);
    EXPECT_FALSE(m.p.apply_motion());
    EXPECT_EQ(m.p.voice.motion_voice_pending, 1);
    // The request stays the same throughout, so the voice depends on the pending mark and
    // attack_frame alone. Frame 6 shows that it is not given twice.
    for (int frame = 1; frame <= 6; ++frame) {
        m.p.attack.attack_frame = frame;
        EXPECT_EQ(m.p.apply_motion(), frame == 5) << frame;
    }
    EXPECT_EQ(m.p.voice.motion_voice_pending, 0);

    m.ask(M_DAMAGE_BACK);
    EXPECT_TRUE(m.p.apply_motion());
    EXPECT_EQ(m.layer(0).motion, "hurt");
}

// For a provocation the second start is no start at all: its 120 becomes provocation_time, and
// layer 1 begins at -3 along with layer 0.
TEST(MotionSwitch, ProvocationStartsBothLayersAndKeepsItsLength) {
    Table_machine m;
    m.ask(M_PROVOCATIOM1);
    EXPECT_TRUE(m.p.apply_motion());
    EXPECT_EQ(m.layer(0).motion, "taunt1");
    EXPECT_EQ(m.layer(1).motion, "taunt2");
    EXPECT_EQ(m.layer(0).frame, -3.0f);
    EXPECT_EQ(m.layer(1).frame, -3.0f) << "both from the first start";
    EXPECT_EQ(m.p.attack.provocation_time, 120);
    EXPECT_EQ(m.p.attack.motion_value_b, 9u);
}

TEST(MotionSwitch, HeldPosesAndCodesOutsideTheTable) {
    // Requests never leave a held pose; set_motion_by_name and force_motion do.
    for (int32_t held : {int32_t{MOTION_HELD_POSE1}, int32_t{MOTION_HELD_POSE2}}) {
        Table_machine m;
        m.p.force_motion(held);
        m.ask(M_FORWARD);
        EXPECT_FALSE(m.p.apply_motion());
        EXPECT_EQ(m.p.match.motion, held);
        m.p.force_motion(M_FORWARD);
        EXPECT_EQ(m.p.match.motion, M_FORWARD);
        m.p.force_motion(held);
        m.p.set_motion_by_name(0, "stand_A", 0, 45.0f);
        EXPECT_EQ(m.p.match.motion, 0);
    }
    // A code without an entry (received, or out of play) becomes the motion but
    // switches no layer and plays no voice.
    for (int32_t code : {int32_t{MOTION_HELD_POSE1}, 0x911, 0xA00, int32_t{MOTION_OUT_OF_PLAY}, -5}) {
        // Walking first gives the layers known contents, so "walk" still at -4 proves that the
        // later code left them alone.
        Table_machine m;
        m.ask(M_FORWARD);
        m.p.apply_motion();
        m.ask(code);
        EXPECT_FALSE(m.p.apply_motion()) << std::hex << code;
        // The code is stored even when the table has no entry for it, so match.motion cannot be
        // used as a table index without going through motion_table_entry.
        EXPECT_EQ(m.p.match.motion, code);
        EXPECT_EQ(m.layer(0).motion, "walk");
        EXPECT_EQ(m.layer(0).frame, -4.0f);
    }
}

TEST(MotionSwitch, SetByNamePlaysTheNameFromFrameZero) {
    Table_machine m;
    m.ask(M_FORWARD);
    m.p.apply_motion();
    m.p.set_motion_by_name(0, "stand_B", 3, -90.0f);
    EXPECT_EQ(m.p.match.motion, 0);
    // The old request has to go too: with M_FORWARD still filed, the next apply_motion would
    // switch straight back to walking.
    EXPECT_EQ(m.p.match.requested_motion, 0);
    EXPECT_EQ(m.p.attack.result_pose, 3);
    EXPECT_EQ(m.p.yaw, -90.0f);
    EXPECT_EQ(m.p.pose.body_yaw, -90.0f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m.layer(i).motion, "stand_B");
        EXPECT_EQ(m.layer(i).frame, 0.0f);
    }
}

// A model of three bones: "kosi" at (0, 50, 0), "mune" above it, "face" above that.
struct Three_bone_model {
    Model model{Model_variant::server};
    // The bones are entered by hand at heights 50, 70 and 90, with indices 0, 1 and 2 in that
    // order. The tests below address the overrides by these indices.
    Three_bone_model() {
        const char* names[] = {"kosi", "mune", "face"};
        for (uint32_t i = 0; i < 3; ++i) {
            _BONESTATE& b = model.bones[names[i]];
            b.index = i;
            b.name = names[i];
            b.local_offset = matrix_translation(0.0f, 50.0f + 20.0f * static_cast<float>(i), 0.0f);
        }
        model.bone_count = 3;
    }
};

// Override 1 is "mune", bent by chest_pitch, and override 0 is "kosi", bent by waist_pitch. "face"
// has no twist and must stay disabled. Character 13 gets the same 60 degree chest pitch, yet none
// of its bones is bent.
TEST(BoneTwist, ChestAndWaistBendLargeMachinesStayStraight) {
    Three_bone_model m;
    _PLAYERDATA p;
    make_standing(p);
    p.model = &m.model;
    p.model_pose.bind(m.model);
    p.pose.chest_pitch = 60.0f;
    p.pose.waist_pitch = -180.0f;
    p.twist_bones();
    const Bone_override& chest = p.model_pose.overrides[1];
    EXPECT_EQ(chest.enabled, 1);
    // Half of 60 degrees about x: (sin 30, 0, 0, cos 30).
    EXPECT_NEAR(chest.rotation.x, 0.5f, 1e-6f);
    EXPECT_NEAR(chest.rotation.w, 0.8660254f, 1e-6f);
    const Bone_override& waist = p.model_pose.overrides[0];
    EXPECT_NEAR(waist.rotation.x, -1.0f, 1e-6f);
    // The wider tolerance is needed: 90 x 0.01745328 falls about 1.1e-6 short of a right angle, so
    // the cosine would miss a limit of 1e-6.
    EXPECT_NEAR(waist.rotation.w, 0.0f, 1e-5f);   // degrees turn to radians by 0.01745328
    EXPECT_EQ(p.model_pose.overrides[2].enabled, 0);

    _PLAYERDATA large;
    make_standing(large);
    large.character = 13;
    large.model = &m.model;
    large.model_pose.bind(m.model);
    large.pose.chest_pitch = 60.0f;
    large.twist_bones();
    for (const Bone_override& o : large.model_pose.overrides) EXPECT_EQ(o.enabled, 0);
}

// A failed query still writes its output, a zero vector or an identity matrix, so a caller that
// ignores the false result never reads leftovers.
TEST(BoneQueries, MissingBonesAndIndicesAreSkippedWithOneLinePerModel) {
    Three_bone_model m;
    _PLAYERDATA p;
    make_standing(p);
    p.character = 7;   // it also bends four "fannel" bones, which this model lacks
    p.model = &m.model;
    p.model_pose.bind(m.model);
    p.position = {10.0f, 0.0f, 0.0f};
    const std::string first = console_of([&] { p.twist_bones(); });
    EXPECT_EQ(data_test::line_count(first), 4) << first;
    EXPECT_NE(first.find("fannel1[R]"), std::string::npos);
    EXPECT_EQ(console_of([&] { p.twist_bones(); }), "") << "said once per model";

    Vec3 pivot{1, 2, 3};
    Matrix4 matrix;
    // Three different queries for the same missing bone give one line between them, so the record
    // of what was reported is shared by the query functions.
    std::string said = console_of([&] {
        EXPECT_FALSE(p.bone_pivot("rootbone", pivot));
        EXPECT_FALSE(p.bone_matrix("rootbone", matrix));
        EXPECT_EQ(p.bone_point("rootbone"), p.position) << "a missing bone stands at the machine's origin";
    });
    EXPECT_EQ(data_test::line_count(said), 1) << said;
    EXPECT_EQ(pivot, Vec3{});
    EXPECT_EQ(matrix, matrix_identity());

    // 3 is the first index past the end of this model. Each bad index gets a line of its own; one
    // report does not silence the next.
    for (int32_t index : {3, -1, 1000}) {
        said = console_of([&] { EXPECT_FALSE(p.bone_matrix_at(index, matrix)); });
        EXPECT_EQ(data_test::line_count(said), 1) << index;
        EXPECT_EQ(matrix, matrix_identity());
    }
    EXPECT_TRUE(p.bone_matrix_at(2, matrix));
    EXPECT_TRUE(p.bone_pivot("face", pivot));
    // Offsets count from the model's origin and are not summed along the chain: "face" stands at
    // 90, not at 50 + 70 + 90 = 210.
    EXPECT_EQ(pivot, (Vec3{0.0f, 90.0f, 0.0f}));
    EXPECT_EQ(bone_index(&m.model, "mune"), 1);
}

TEST(PlayerDraw, WorldMatrixAlwaysModelItemOnlyWithAList) {
    _PLAYERDATA p;
    make_standing(p);
    // The model is turned by body_yaw - 180, so 270 gives the 90 degree turn checked below.
    p.pose.body_yaw = 270.0f;   // turned 90 degrees from the model's own facing
    p.position = {100.0f, 0.0f, 200.0f};
    Matrix4 world;
    p.draw(world, nullptr, false, 0, 0.0f);
    // About y by 90: the model's x axis becomes -z.
    EXPECT_NEAR(world.m[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(world.m[0][2], -1.0f, 1e-5f);
    // The matrix handed back holds the turn only. The position appears just in the queued item's
    // world matrix, in row 3.
    EXPECT_EQ(world.m[3][0], 0.0f) << "no translation";

    _DRAWLIST list;
    list.unsorted = 1;
    p.draw(world, &list, false, 0, 500.0f);
    ASSERT_NE(list.first(), nullptr);
    const _DRAWITEM& item = *list.first();
    EXPECT_EQ(item.posed, 1);
    EXPECT_EQ(item.variant, 1) << "between 400 and 800: the middle model";
    EXPECT_EQ(item.world.m[3][0], 100.0f);
    EXPECT_EQ(item.world.m[3][2], 200.0f);
    // The item points at the machine's own pose instead of copying it, so the machine must outlive
    // the list, and a pose changed before drawing changes what is drawn.
    EXPECT_EQ(item.motion, &p.model_pose);
    EXPECT_EQ(item.colour, 0xFFFFFFFFu);
}

// Colours have opacity in the top byte and the tint below it. For guard 2 the opacity fits (ratio
// - 9167) / 3.27, truncated: 10000 gives 833 / 3.27 = 254, and 9168 gives 1 / 3.27 = 0, which
// still queues an item. At 5000 there is none.
TEST(PlayerDraw, TintHidingAndBlink) {
    const struct {
        uint8_t guard;
        int32_t ratio, status_bits;
        int16_t protection;
        bool viewed;
        // 100 and 900 lie on either side of the 400 to 800 band and pick variants 0 and 2; the
        // middle model is covered by the test above.
        float distance;
        bool drawn;
        uint32_t colour;
        uint8_t variant;
    } cases[] = {
        {0, 0, 0, 0, false, 100, true, 0xFFFFFFFF, 0},
        {0, 0, 0x10, 0, false, 900, true, 0xFFFFFF00, 2},
        {0, 0, 0x30 | 0x80, 0, false, 100, true, 0xFFFF0000, 0},
        {0, 0, 0x50, 0, false, 100, true, 0xFFFF00FF, 0},
        {1, 9000, 0x20, 0, false, 100, true, 0xFFFFA040, 0},   // the hard guard wins over the item
        {1, 9600, 0, 0, false, 100, true, 0xFFFFFFFF, 0},
        {3, 0, 0, 0, true, 100, false, 0, 0},                  // the scope seen from inside
        {3, 0, 0, 0, false, 100, true, 0xFFFFFFFF, 0},
        {2, 5000, 0, 0, false, 100, false, 0, 0},              // vanished
        {2, 10000, 0, 0, false, 100, true, 0xFEFFFFFF, 0},     // fading out: trunc(833 / 3.27) = 254
        {2, 9168, 0, 0, false, 100, true, 0x00FFFFFF, 0},
        {2, 0, 0, 0, false, 100, true, 0xFFFFFFFF, 0},         // back in full
        {0, 0, 0, 6, false, 100, false, 0, 0},                 // 6 mod 4 = 2: a blink
        {0, 0, 0, 5, false, 100, true, 0xFFFFFFFF, 0},
    };
    for (const auto& c : cases) {
        _PLAYERDATA p;
        make_standing(p);
        p.match.guard_state = c.guard;
        p.action.guard_ratio = c.ratio;
        p.match.status_bits = c.status_bits;
        p.attack.protection = c.protection;
        _DRAWLIST list;
        list.unsorted = 1;
        Matrix4 world;
        p.draw(world, &list, c.viewed, 0, c.distance);
        // Hidden means that no item is queued at all, not one with zero opacity, so the colour and
        // variant of such a row are not compared.
        if (!c.drawn) {
            EXPECT_EQ(list.first(), nullptr) << int(c.guard) << " " << c.ratio << " " << c.protection;
            continue;
        }
        ASSERT_NE(list.first(), nullptr) << int(c.guard) << " " << c.ratio;
        EXPECT_EQ(list.first()->colour, c.colour) << int(c.guard) << " " << c.ratio << " " << c.status_bits;
        EXPECT_EQ(list.first()->variant, c.variant);
    }
}

TEST(DrawItems, TrailHoldsAtMost256Points) {
    std::vector<Skin_vertex> points(300);
    // Each point carries its own index as x, so strip[255] reading 255 shows that the copy runs in
    // order up to the last slot.
    for (size_t i = 0; i < points.size(); ++i) points[i].position[0] = static_cast<float>(i);
    _DRAWITEM item;
    EXPECT_EQ(fill_trail_draw_item(item, 256, 5, DRAW_STRIP, {}, matrix_identity(), points.data()), 256);
    EXPECT_EQ(item.strip[255].position[0], 255.0f);
    EXPECT_EQ(item.flags, DRAW_STRIP);
    EXPECT_EQ(item.model_index, 5);
    EXPECT_EQ(fill_trail_draw_item(item, 300, 5, DRAW_STRIP, {}, matrix_identity(), points.data()), 256);
    EXPECT_EQ(item.strip_count, 256);
    // The same item held 256 points from the call before, so a negative count has to reset
    // strip_count to 0 or the old trail would remain.
    EXPECT_EQ(fill_trail_draw_item(item, -3, 5, DRAW_STRIP, {}, matrix_identity(), points.data()), 0);
    EXPECT_EQ(item.strip_count, 0);
}

} // namespace
