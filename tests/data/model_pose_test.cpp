// Skeletal animation: bind pose, the frame advance, sampling between keys, layers
// chosen by the motion index, skinning matrices, and object visibility from group
// keys, colour sets and the arm view.
#include "data/model/model_import.h"

#include "data_test_util.h"
#include "model_test_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using data_test::console_of;
using model_test::lines_of;
using model_test::mqo_text;
using model_test::object_chunk;
using model_test::parse;
using model_test::parse_mqo;

namespace {

// Root "r" 10 up, its child "c" 5 above it, and "g" 3 along z from "c".
const char* const SKIN =
    "skin\nCharacter {\n\tSkelton {\n"
    "\t\tLocate {\n\t\t\tname = \"rs\"\n\t\t\tspos (0,10,0)\n\t\t}\n"
    "\t\tLocate {\n\t\t\tname = \"cs\"\n\t\t\tspos (0,5,0)\n\t\t}\n"
    "\t\tLocate {\n\t\t\tname = \"gs\"\n\t\t\tspos (0,0,-3)\n\t\t}\n"
    "\t\tBone {\n\t\t\tname = \"r\"\n\t\t\tstart = \"rs\"\n\t\t\tsrot (0,0,0,1)\n\t\t}\n"
    "\t\tBone {\n\t\t\tname = \"g\"\n\t\t\tcoordinate = \"c\"\n\t\t\tstart = \"gs\"\n\t\t\tsrot (0,0,0,1)\n\t\t}\n"
    "\t\tBone {\n\t\t\tname = \"c\"\n\t\t\tcoordinate = \"r\"\n\t\t\tstart = \"cs\"\n\t\t\tsrot (0,0,0,1)\n\t\t}\n"
    "\t}\n}\n";

// A quarter turn about x.
constexpr float S45 = 0.70710677f;

// The tracks text is pasted in unchanged, so it must carry its own tabs and end in a newline; an
// empty string gives a motion with no tracks at all, as "zero" needs.
std::string motion(const std::string& name, int endframe, const std::string& tracks) {
    return "Motion {\n\tname = \"" + name + "\"\n\tendframe = " + std::to_string(endframe) + "\n" + tracks + "}\n";
}
// Each key is a line of a frame number and a quaternion in x y z w order. Empty keys produce a
// track that names the bone but holds no key, which is not the same case as having no track.
std::string rotation_track(const std::string& bone, const std::string& keys) {
    return "\tQuaternion {\n\t\tname = \"" + bone + "\"\n" + keys + "\t}\n";
}
// Each event is a frame number and a quoted value; the value picks which object of the group is
// visible from that frame on.
std::string string_track(const std::string& group, const std::string& events) {
    return "\tString {\n\t\tname = \"" + group + "\"\n" + events + "\t}\n";
}

// The text form of a quaternion made of S45. Some tests compare the parsed key with S45 exactly,
// so the digits here and there must stay the same.
const std::string QUARTER = "(0.70710677 0 0 0.70710677)";

// Each motion isolates one situation. "first0" has its only key at frame 0 and "late" has its
// first key at 5 plus an empty track for g; "rest" holds the root at its bind height of 10. In
// "groups" the weapon changes at 5 and the emblem at 8, so frames 5, 6 and 9 tell the cases apart,
// and no object belongs to "nogroup".
std::string motions_text() {
    return "motions\n" +
           motion("m10", 10,
                  "\tVector {\n\t\tname = \"anything\"\n\t\t0 (0 10 0)\n\t\t10 (0 20 0)\n\t}\n" +
                      rotation_track("c", "\t\t0 (0 0 0 1)\n\t\t10 " + QUARTER + "\n")) +
           motion("zero", 0, "") +
           motion("first0", 20, rotation_track("c", "\t\t0 " + QUARTER + "\n")) +
           motion("late", 20, rotation_track("c", "\t\t5 " + QUARTER + "\n") + rotation_track("g", "")) +
           motion("rest", 20, "\tVector {\n\t\tname = \"r\"\n\t\t0 (0 10 0)\n\t}\n") +
           motion("groups", 20,
                  string_track("weapon", "\t\t0 \"gun\"\n\t\t5 \"blade\"\n") +
                      string_track("emblem", "\t\t0 \"default\"\n\t\t8 \"crest\"\n") +
                      string_track("nogroup", "\t\t0 \"x\"\n"));
}

// Every object is the same single triangle, since only the names matter here: plain ones,
// "variant|group" pairs, "select:" entries for a group, and near misses such as "bdef:ar" beside
// "bdef:arm".
std::string objects_text() {
    std::string objects;
    for (const char* name : {"bdef:ar", "bdef:arm", "bdef:arm_l", "bdef:blade|weapon", "body", "crest|emblem",
                             "gun|weapon", "select:emblem", "select:weapon"})
        objects += object_chunk(name, {"0 0 0", "1 0 0", "0 1 0"}, {"3 V(0 1 2) M(0)"});
    return mqo_text({"\"m\" col(1 1 1 1)"}, objects);
}

// A complete model with three bones and nine objects, together with the playback state that is
// posed against it. Tests build a new one per case because poses carry over from one call to the
// next.
struct Rig {
    Model model;
    Motion_state state;

    // The character is built first, then the motions and, when mix_text is given, the motion index
    // are parsed straight into the model. A null mix_text loads no index, which changes how layers
    // advance.
    explicit Rig(const char* mix_text = nullptr, Model_variant variant = Model_variant::client) : model(variant) {
        mqo document;
        mki skin;
        parse_mqo(document, objects_text());
        parse(skin, SKIN);
        // ASSERT_TRUE returns from its function and cannot be used in a constructor, so a failed
        // build is recorded here and the test carries on.
        EXPECT_TRUE(model_build_character(model, nullptr, document, skin));
        parse(model.motions, motions_text());
        if (mix_text) mix_parse_lines(lines_of(mix_text), model.motion_index);
    }
    // The index addresses sampled, skinning and overrides in the state alike.
    uint32_t bone(const char* name) const { return model.bones.at(name).index; }
    uint8_t shown(const char* object) const { return state.visibility.at(model.object_indices.at(object)); }
    // Binding comes first because tests write into sampled and overrides straight after this call.
    // All layers then start on the same motion and frame; a test that wants them to differ
    // replaces one afterwards.
    void play(const char* motion_name, float frame, size_t layers = 2) {
        state.bind(model);
        state.layers.assign(layers, {frame, motion_name});
    }
};

// The rotation of a turn about x by degrees, as a quaternion.
Quaternion x_turn(double degrees) {
    // A quaternion holds half the angle, hence 360 rather than 180: 90 degrees gives 0.785
    // radians, whose sine and cosine are both about 0.7071.
    const double half = degrees * 3.14159265358979323846 / 360.0;
    return {static_cast<float>(std::sin(half)), 0, 0, static_cast<float>(std::cos(half))};
}

// Compares component by component, so a quaternion and its negation count as different although
// they describe the same rotation. The tolerance absorbs rounding that builds up over successive
// poses.
void expect_near(const Quaternion& a, const Quaternion& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 2e-6) << what;
    EXPECT_NEAR(a.y, b.y, 2e-6) << what;
    EXPECT_NEAR(a.z, b.z, 2e-6) << what;
    EXPECT_NEAR(a.w, b.w, 2e-6) << what;
}

TEST(ModelPose, FrameAdvance) {
    struct Case {
        const char* name;
        const char* motion;
        bool hold;
        // Loads the motion index below. Without one only layer 0 advances, so layer1_after equals
        // start in those cases.
        bool mix;
        float start;
        int steps;
        std::vector<float> layer0;    // after each step
        float layer1_after;           // the second layer after the steps
    };
    const char* const MIX = "index\nMotionIndex {\n\tc 1\n}\n";
    // For "m10" from 8 the counter gives 9, then 10, which is still shown, and only the next step
    // wraps to 0. Holding stays at 10 instead. An unknown motion acts as if its endframe were 0,
    // so even with hold the counter drops from 3 to 0.
    const Case cases[] = {
        {"wrap shows 0 to endframe, then 0", "m10", false, false, 8, 4, {9, 10, 0, 1}, 8},
        {"hold stays at the endframe", "m10", true, false, 8, 4, {9, 10, 10, 10}, 8},
        {"endframe 0 wraps at once", "zero", false, false, 0, 2, {0, 0}, 0},
        {"a delayed start reaches 0 after ten", "m10", false, false, -10, 11, {-9, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1}, -10},
        {"no such motion has nothing past 0", "missing", true, false, 3, 1, {0}, 3},
        {"with a motion index every layer advances", "m10", false, true, 2, 3, {3, 4, 5}, 5},
    };
    for (const Case& c : cases) {
        Rig rig(c.mix ? MIX : nullptr);
        rig.play(c.motion, c.start);
        for (int i = 0; i < c.steps; ++i) {
            rig.state.advance_frames(rig.model, c.hold);
            // Exact comparison is fine, as floats represent these whole numbers without rounding.
            EXPECT_EQ(rig.state.layers[0].frame, c.layer0[static_cast<size_t>(i)]) << c.name << " step " << i;
        }
        EXPECT_EQ(rig.state.layers[1].frame, c.layer1_after) << c.name;
    }
    // A third layer that no bone follows advances too once a motion index is loaded.
    Rig rig(MIX);
    rig.play("m10", 0, 3);
    rig.state.advance_frames(rig.model, false);
    EXPECT_EQ(rig.state.layers[2].frame, 1.0f);
}

// Starting a motion sets up two layers at frame 0 and computes one pose, which also advances layer
// 0.
TEST(ModelPose, StartMotionPosesOnceAndAdvances) {
    // "m10" moves on from 0 to 1, while "zero" has endframe 0 and wraps straight back to 0.
    const std::pair<const char*, float> cases[] = {{"m10", 1.0f}, {"zero", 0.0f}};
    for (const auto& [name, frame] : cases) {
        Rig rig;
        rig.model.start_motion(name, rig.state);
        ASSERT_EQ(rig.state.layers.size(), 2u) << name;
        EXPECT_EQ(rig.state.layers[0].frame, frame) << name;
        EXPECT_EQ(rig.state.layers[1].frame, 0.0f) << name;
        EXPECT_EQ(rig.state.layers[1].motion, name);
        EXPECT_EQ(rig.state.skinning.size(), 3u);
        // Neither motion has a String track, so the state must show just what the model shows by
        // default.
        EXPECT_EQ(rig.state.visibility, rig.model.visibility);
    }
}

TEST(ModelPose, SamplingApproachesTheNextKeyByTheFramesLeft) {
    struct Case {
        const char* name;
        const char* motion;
        float start;
        std::vector<double> degrees;   // the bone's turn after each pose
    };
    // A pose moves the previous rotation towards the next key, so results depend on every pose
    // before. In "m10" frame 1 has 9 frames left and covers 1/9 of 90 degrees, giving 10; frame 2
    // covers 1/8 of the remaining 80, giving 20. In "late" frame 0 covers 1/5 of 90, giving 18.
    const Case cases[] = {
        // Keys at 0 and 10: each frame covers 1/(frames left); frame 9 arrives.
        {"between two keys", "m10", 0, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 90, 0}},
        // The only key at frame 0, counter from -10: 1/10, then 1/9 of the rest ... at -1.
        {"a delayed start", "first0", -10, {9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 90}},
        // The first key after the start: approached from the identity.
        {"first key later", "late", 0, {18, 36, 54, 72, 90, 90, 90}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.play(c.motion, c.start);
        for (size_t i = 0; i < c.degrees.size(); ++i) {
            // Samples at the current frame and then advances the counter, so pose i of "m10" shows
            // frame i until the wrap; pose 11 is frame 0 again and takes that key directly.
            rig.model.compute_pose(rig.state, false);
            const std::string what = std::string(c.name) + " pose " + std::to_string(i);
            expect_near(rig.state.sampled[rig.bone("c")], x_turn(c.degrees[i]), what);
        }
    }
    // Frame 9 lands on the key's rotation exactly and frame 10 takes the key.
    Rig rig;
    rig.play("m10", 9);
    rig.model.compute_pose(rig.state, false);
    // One frame is left, so the fraction is 1/1 and a single pose goes from the fresh rotation all
    // the way to the key, with no rounding allowed.
    EXPECT_EQ(rig.state.sampled[rig.bone("c")], (Quaternion{S45, 0, 0, S45}));
}

TEST(ModelPose, BonesWithoutATrackKeepTheirRotationAndEmptyTracksGiveIdentity) {
    Rig rig;
    rig.play("m10", 3);
    // Deliberately not of unit length (its squares sum to 0.95), so normalising an untracked bone
    // would show up as well as overwriting it.
    const Quaternion kept{0.1f, 0.2f, 0.3f, 0.9f};
    rig.state.sampled[rig.bone("g")] = kept;
    rig.model.compute_pose(rig.state, false);
    EXPECT_EQ(rig.state.sampled[rig.bone("g")], kept);
    rig.play("late", 3);
    // Seeded again after play, so that the identity expected below can only come from the empty
    // track.
    rig.state.sampled[rig.bone("g")] = kept;
    rig.model.compute_pose(rig.state, false);
    EXPECT_EQ(rig.state.sampled[rig.bone("g")], Quaternion{});
}

TEST(ModelPose, LayersFollowTheMotionIndexAndOutOfRangeLayersMeanLayerZero) {
    // c follows layer 1; g's entry names layer 7, which no state has: layer 0.
    Rig rig("index\nMotionIndex {\n\tc 1\n\tg 7\n\tr -1\n}\n");
    // The second argument is the number of layers. An entry counts only if it lies below that
    // number: 1 of 2 holds, while 7 of 2, -1 and 1 of 1 all fall back to layer 0.
    EXPECT_EQ(rig.model.bone_layer(rig.model.bones.at("c"), 2), 1);
    EXPECT_EQ(rig.model.bone_layer(rig.model.bones.at("g"), 2), 0);
    EXPECT_EQ(rig.model.bone_layer(rig.model.bones.at("r"), 2), 0);
    EXPECT_EQ(rig.model.bone_layer(rig.model.bones.at("c"), 1), 0);
    rig.play("zero", 0);
    // Layer 0 plays "zero", which has no tracks, so a quarter turn on c can only come from layer
    // 1. Frame 10 sits on a key and needs no approach.
    rig.state.layers[1] = {10, "m10"};
    rig.model.compute_pose_layered(rig.state, false, false);
    EXPECT_EQ(rig.state.sampled[rig.bone("c")], (Quaternion{S45, 0, 0, S45}));
    // A layer playing a motion the model lacks is skipped: the rotation stays.
    rig.state.layers[1] = {10, "missing"};
    rig.state.sampled[rig.bone("c")] = Quaternion{0, 1, 0, 0};
    rig.model.compute_pose_layered(rig.state, false, false);
    EXPECT_EQ(rig.state.sampled[rig.bone("c")], (Quaternion{0, 1, 0, 0}));
}

TEST(ModelPose, RestPoseGivesIdentitySkinning) {
    Rig rig;
    rig.play("rest", 0);
    rig.model.compute_pose(rig.state, false);
    // With the root at its bind height and no bone turned, each world matrix cancels its inverse
    // bind matrix exactly.
    for (size_t b = 0; b < rig.state.skinning.size(); ++b) EXPECT_EQ(rig.state.skinning[b], matrix_identity()) << b;
    // The world matrices carry each bone to its bind position.
    EXPECT_EQ(rig.model.bones.at("g").world.m[3][1], 15.0f);
    // The skin text gives -3 for z and the built skeleton has +3, so the sign of z flips on the
    // way in. The height above is 10 from r plus 5 from c.
    EXPECT_EQ(rig.model.bones.at("g").world.m[3][2], 3.0f);
}

// The position track in "m10" is called "anything", which shows that the root takes the first
// Vector track whatever its name.
TEST(ModelPose, RootFollowsTheFirstPositionTrack) {
    Rig rig;
    rig.play("m10", 0);
    rig.model.compute_pose(rig.state, false);
    EXPECT_EQ(rig.state.root_position, (Vec3{0, 10, 0}));
    rig.model.compute_pose(rig.state, false);  // frame 1: 1/9 of the way to (0, 20, 0)
    EXPECT_FLOAT_EQ(rig.state.root_position.y, 10.0f + 10.0f / 9.0f);
    // The root's translation carries every skinning matrix.
    EXPECT_NEAR(rig.state.skinning[rig.bone("r")].m[1][3], 10.0f / 9.0f, 1e-6);
}

TEST(ModelPose, BindPositionTurnsByTheParentsOwnRotationOnly) {
    mki skin;
    skin.characters.emplace_back();
    mki::SKELTON& s = skin.characters[0].skeleton.emplace();
    const Quaternion quarter_y{0, S45, 0, S45};
    // Adds a bone and the locate it starts from, linked by name. An empty parent makes a root, and
    // x is the offset from the parent.
    auto add = [&](const char* name, const char* parent, float x) {
        mki::LOCATE l;
        l.name = std::string(name) + "s";
        l.spos[0] = x;
        s.locates[l.name] = l;
        mki::BONE b;
        b.name = name;
        b.coordinate = parent;
        b.start = l.name;
        b.srot = quarter_y;
        s.bones.push_back(b);
    };
    add("r", "", 0);
    add("c", "r", 1);
    add("g", "c", 1);
    Model model;
    ASSERT_TRUE(model.build_skeleton(skin));
    // +x turned a quarter about y points along -z; each step turns by one quarter only.
    const Matrix4& g = model.bones.at("g").local_offset;
    // c's offset (1,0,0) turned by r becomes (0,0,-1), and g's turned by c alone adds another
    // (0,0,-1), giving -2. If turns piled up along the chain, g's step would be a half turn to
    // (-1,0,0) and x would not be 0.
    EXPECT_NEAR(g.m[3][0], 0.0f, 1e-6);
    EXPECT_NEAR(g.m[3][2], -2.0f, 1e-6);
    const Matrix4& inverse = model.bones.at("g").inverse_bind;
    EXPECT_EQ(inverse.m[3][2], -g.m[3][2]);
    EXPECT_EQ(inverse.m[3][3], 1.0f);
}

TEST(ModelPose, OverridesTurnABoneAndItsChildren) {
    Rig plain, turned;
    plain.play("rest", 0);
    turned.play("rest", 0);
    turned.state.overrides[turned.bone("c")] = {1, x_turn(30)};
    plain.model.compute_pose(plain.state, false);
    turned.model.compute_pose(turned.state, false);
    // An override acts on its own bone and passes down the chain: the parent r is untouched, while
    // g moves although it has no override itself.
    EXPECT_EQ(turned.state.skinning[turned.bone("r")], plain.state.skinning[plain.bone("r")]);
    EXPECT_NE(turned.state.skinning[turned.bone("c")], plain.state.skinning[plain.bone("c")]);
    EXPECT_NE(turned.state.skinning[turned.bone("g")], plain.state.skinning[plain.bone("g")]);
    // Disabled, the same override changes nothing.
    turned.state.overrides[turned.bone("c")].enabled = 0;
    turned.model.compute_pose(turned.state, false);
    EXPECT_EQ(turned.state.skinning, plain.state.skinning);
}

TEST(ModelPose, StateBoundToAnotherSkeletonIsLeftAlone) {
    Rig rig;
    Motion_state other;
    other.layers = {{0, "m10"}, {0, "m10"}};
    // Room for one bone against a model of three is how the mismatch shows. No matrix may be
    // written then, yet the frame counter still advances.
    other.skinning.resize(1);
    other.sampled.resize(1);
    other.overrides.resize(1);
    rig.model.compute_pose(other, false);
    EXPECT_EQ(other.skinning[0], Matrix4{});
    EXPECT_EQ(other.layers[0].frame, 1.0f);
}

TEST(ModelPose, Visibility) {
    struct Case {
        const char* name;
        float frame;
        const char* colour_group;       // null: no colour set
        std::function<void(Rig&)> pose;
        // Lists only the objects that matter to the case; the rest go unchecked.
        std::vector<std::pair<const char*, uint8_t>> expect;
    };
    // The three ways to pose: a single layer, layered, and layered with the last argument
    // switching on the arm view.
    auto single = [](Rig& r) { r.model.compute_pose(r.state, false); };
    auto layered = [](Rig& r) { r.model.compute_pose_layered(r.state, false, false); };
    auto arm = [](Rig& r) { r.model.compute_pose_layered(r.state, false, true); };
    // A single layer reacts only to an event exactly on its frame: at 5 "blade" hides the other
    // weapon objects, but at 6 nothing fires and all stay visible. Layered posing looks back
    // instead, so 6 still finds "blade" from 5 and "default" from 0, which shows select:emblem. At
    // 9 the motion asks for "crest", but the colour set's "default" wins.
    const Case cases[] = {
        {"single layer: an event on the frame", 5, nullptr, single,
         {{"bdef:blade|weapon", 1}, {"gun|weapon", 0}, {"select:weapon", 0}, {"body", 1}, {"crest|emblem", 1}}},
        {"single layer: no event between keys", 6, nullptr, single,
         {{"bdef:blade|weapon", 1}, {"gun|weapon", 1}, {"select:weapon", 1}}},
        {"single layer: nothing while negative", -3, nullptr, single,
         {{"bdef:blade|weapon", 1}, {"gun|weapon", 1}, {"select:weapon", 1}}},
        {"layered: the last event at or before the frame", 6, nullptr, layered,
         {{"bdef:blade|weapon", 1}, {"gun|weapon", 0}, {"select:emblem", 1}, {"crest|emblem", 0}, {"bdef:ar", 1}}},
        {"layered: a negative counter counts as 0", -3, nullptr, layered,
         {{"bdef:blade|weapon", 0}, {"gun|weapon", 1}, {"select:emblem", 1}}},
        {"layered: the colour set's group shows its variant", 9, "emblem", layered,
         {{"crest|emblem", 0}, {"select:emblem", 1}, {"bdef:blade|weapon", 1}}},
        {"arm view: only full bdef:arm names and the weapon", 6, nullptr, arm,
         {{"bdef:arm", 1}, {"bdef:arm_l", 1}, {"bdef:ar", 0}, {"body", 0}, {"crest|emblem", 0},
          {"bdef:blade|weapon", 1}, {"gun|weapon", 0}, {"select:weapon", 0}}},
        {"arm view: a negative counter counts as 0", -3, nullptr, arm,
         {{"gun|weapon", 1}, {"bdef:blade|weapon", 0}}},
    };
    for (const Case& c : cases) {
        // A new rig per case matters because a pose without an event leaves the flags as they
        // were, and old ones would leak into the next case.
        Rig rig;
        rig.play("groups", c.frame);
        // The state keeps only a pointer to this set, so it is declared outside the if to live
        // through the pose below.
        Color_set set;
        if (c.colour_group) {
            std::strcpy(set.selector_group, c.colour_group);
            std::strcpy(set.selector_variant, "default");
            rig.state.colour_set = &set;
        }
        c.pose(rig);
        for (const auto& [object, shown] : c.expect) EXPECT_EQ(rig.shown(object), shown) << c.name << ": " << object;
    }
}

// Thirty poses cover "m10" more than twice, since one round is the 11 frames from 0 to 10, so both
// the key approach and the wrap are compared. Equality is exact, and ASSERT stops at the first
// differing frame because later poses build on it.
TEST(ModelPose, ServerPoseMatchesTheClientBitForBit) {
    Rig client, server(nullptr, Model_variant::server);
    client.play("m10", 0);
    server.play("m10", 0);
    for (int frame = 0; frame < 30; ++frame) {
        client.model.compute_pose(client.state, false);
        server.model.compute_pose_without_keys(server.state, false);
        ASSERT_EQ(client.state.skinning, server.state.skinning) << frame;
        ASSERT_EQ(client.state.root_position, server.state.root_position) << frame;
        ASSERT_EQ(client.state.layers[0].frame, server.state.layers[0].frame) << frame;
    }
}

} // namespace
