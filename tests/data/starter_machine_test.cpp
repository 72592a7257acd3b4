// The generated starter machine reads cleanly with every reader and holds what
// the model, animation and hit code expect of a machine.
#include "data/hit/hitbox_list.h"
#include "data/model/mix.h"
#include "data/model/mki.h"
#include "data/model/mkm.h"
#include "data/model/mqo.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

using data_test::console_of;

namespace {

// Loads one machine's mesh, skin, motions, bone index and hit boxes afresh for each test and
// checks that they agree with each other. SetUp fills the shared members and demands that the
// readers print nothing; the tests then only read them. One test pins the whole content as a text
// summary, while the others check relations between the files: skin weights against bones, motion
// tracks and events against bones and mesh variants, hit boxes against the model they were built
// from. The lighter models go through the same skin check as the full one.
class StarterMachine : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        // A failing ASSERT_TRUE returns from the lambda only: the loads after it are skipped, but
        // SetUp goes on to compare the captured output.
        const std::string out = console_of([this] {
            ASSERT_TRUE(load_mqo(model_, "trchara", "chara00.mqo"));
            ASSERT_TRUE(load_mki(skin_, "trchara", "chara00.mki"));
            ASSERT_TRUE(load_mkm(motions_, "trchara", "chara00.mkm"));
            ASSERT_TRUE(load_mix(index_, "trchara", "chara00.mix"));
            ASSERT_TRUE(load_hitboxes("trchara", "chara00_hit.mqo", boxes_));
        });
        EXPECT_EQ(out, "") << "the starter machine must read without a diagnostic";
    }
    void TearDown() override {
        // The boxes are a chain linked by next and are loaded anew for each test, so the chain is
        // emptied here, before the base class tears down.
        hitbox_list_clear(boxes_);
        Bin_folder_test::TearDown();
    }

    mqo model_;
    mki skin_;
    mkm motions_;
    mix index_;
    _HITBOXLIST boxes_;
};

// The variant a grouped object adds to its group: the name before its last "|",
// without a "sdef:" or "bdef:" prefix.
std::string variant_of(const std::string& name) {
    // "bdef:blade-1|weapon" gives "blade-1" and "gun|weapon" gives "gun". Without a "|", rfind
    // returns npos and substr keeps the whole name. Both prefixes are five characters long, hence
    // the single erase.
    std::string v = name.substr(0, name.rfind('|'));
    if (v.starts_with("sdef:") || v.starts_with("bdef:")) v.erase(0, 5);
    return v;
}

} // namespace

TEST_F(StarterMachine, GoldenSummary) {
    std::string s = "materials:";
    for (const _MQOMATERIAL& m : model_.materials) s += " " + m.name + (m.vcol ? "/vcol" : "");
    // Objects are listed in file order, so moving one in the file changes the summary even when
    // its content stays the same. Each shows vertices/faces: "head=8/12" is 8 vertices and 12
    // faces.
    s += "\nobjects:";
    for (const mqo::Object_entry* e : model_.objects_in_file_order())
        s += " " + e->first + "=" + std::to_string(e->second.vertices.size()) + "/" +
             std::to_string(e->second.faces.size());
    ASSERT_EQ(skin_.characters.size(), 1u);
    const mki::Character& c = skin_.characters[0];
    ASSERT_TRUE(c.skeleton);
    s += "\nbones:";
    // The name after "<" is the bone's coordinate, left out when empty, as for kosi. A bone may
    // stand before the one it names: "gun<hand_r" comes ahead of "hand_r<arm_r".
    for (const mki::BONE& b : c.skeleton->bones) s += " " + b.name + (b.coordinate.empty() ? "" : "<" + b.coordinate);
    s += "\nlocates: " + std::to_string(c.skeleton->locates.size()) + "\npolygons:";
    for (const auto& [name, p] : c.polygons) s += " " + name + "=" + std::to_string(p.deform->weights.size());
    // Per motion: end frame (L when it loops) / tracks / keys: vector keys +
    // quaternion keys, then string events.
    s += "\nmotions:";
    // For example "attack1=36/1v2q2s/2+8k/3e" ends at frame 36 without looping, has one vector,
    // two quaternion and two string tracks, 2 vector keys plus 8 quaternion keys, and 3 events.
    for (const auto& [name, m] : motions_.motions) {
        size_t vector_keys = 0, quaternion_keys = 0, events = 0;
        for (const mkm::VECTOR& v : m.vectors) vector_keys += v.keys.size();
        for (const auto& [bone, q] : m.quaternions) quaternion_keys += q.keys.size();
        for (const auto& [group, e] : m.strings) events += e.events.size();
        s += " " + name + "=" + std::to_string(m.endframe) + (m.loop ? "L" : "") + "/" +
             std::to_string(m.vectors.size()) + "v" + std::to_string(m.quaternions.size()) + "q" +
             std::to_string(m.strings.size()) + "s/" + std::to_string(vector_keys) + "+" +
             std::to_string(quaternion_keys) + "k/" + std::to_string(events) + "e";
    }
    s += "\nindex: " + std::to_string(index_.index.line_count) + " lines, upper:";
    // Only names on layer 1 are listed. The 15 of them leave out kosi, the legs, the feet and
    // rootbone among the 21 bones.
    for (const auto& [name, layer] : index_.index.entries)
        if (layer == 1) s += " " + name;
    s += "\nhit boxes:";
    for (const _HITBOX* b = boxes_.head; b; b = b->next) s += " " + b->name;

    // A deliberate change to the generated machine has to be carried over into this text.
    EXPECT_EQ(s,
              "materials: armor frame visor/vcol moveUV_glow\n"
              "objects: anchor_muzzle=8/12 bdef:arms=32/48 bdef:blade-1|weapon=8/12 body=16/24 bone:guide=8/12 "
              "crest|emblem=8/12 gun|weapon=8/12 head=8/12 legs=32/48 sdef:cannon|weapon=8/12 select:emblem=8/12 "
              "select:weapon=8/12 thruster=8/12\n"
              "bones: kosi mune<kosi face<mune arm_r<mune gun<hand_r hand_r<arm_r arm_l<mune hand_l<arm_l "
              "leg_r<kosi foot_r<leg_r leg_l<kosi foot_l<leg_l rootbone<kosi blade_tip<hand_r canon3[L]<mune "
              "canon3[R]<mune deadman<hand_l fannel1[R]<mune fannel1[L]<mune fannel2[R]<mune fannel2[L]<mune\n"
              "locates: 42\n"
              "polygons: arms=4 blade=1 body=2 crest=1 gun=1 head=1 legs=4 sdef:cannon=1 select:emblem=1 "
              "select:weapon=1 thruster=1\n"
              "motions: attack1=36/1v2q2s/2+8k/3e damage=24/1v2q2s/3+6k/2e dash=20L/1v5q2s/3+10k/2e "
              "jump=30/1v4q2s/3+12k/2e stand=60L/1v1q2s/3+3k/2e stand_A=60L/1v1q2s/3+3k/2e stand_B=60L/1v3q2s/3+8k/2e "
              "stand_C=60L/1v5q2s/3+12k/2e stand_D=60L/1v4q2s/3+10k/2e walk=40L/1v6q2s/5+20k/2e "
              "win=0/1v2q2s/1+2k/2e\n"
              "index: 21 lines, upper: arm_l arm_r blade_tip canon3[L] canon3[R] deadman face fannel1[L] fannel1[R] "
              "fannel2[L] fannel2[R] gun hand_l hand_r mune\n"
              "hit boxes: arm_l arm_r face kosi leg_l leg_r mune");
}

namespace {

// Every drawn vertex gets weights summing to 1 from bones of the skeleton; every
// face is a textured triangle with corner colours exactly where its material asks.
void expect_skinned_triangles(const mqo& model, const mki& skin) {
    for (const auto& [name, object] : model.objects) {
        for (const _MQOFACE& f : object.faces) {
            ASSERT_EQ(f.vertex_indices.size(), 3u) << name;
            ASSERT_EQ(f.uv.size(), 3u) << name;
            // A negative index becomes a huge size_t, so at() throws instead of reading outside
            // the materials.
            const _MQOMATERIAL& m = model.materials.at(static_cast<size_t>(f.material_index));
            EXPECT_EQ(f.colours.size(), m.vcol ? 3u : 0u) << name;
        }
        // These objects need no weights, but their faces have been checked above like the others.
        if (name.starts_with("bone:") || name.starts_with("anchor")) continue;
        // Unlike variant_of, this keeps the prefix: "bdef:blade-1|weapon" is looked up as
        // "bdef:blade-1", and bone_weights has to find its weights from that.
        const std::string skin_name = name.substr(0, name.rfind('|'));
        for (int32_t v = 0; v < static_cast<int32_t>(object.vertices.size()); ++v) {
            float sum = 0.0f;
            for (const auto& [bone, weight] : skin.bone_weights(skin_name, v)) {
                EXPECT_NE(skin.characters.at(0).skeleton->find_bone(bone), nullptr) << bone;
                sum += weight;
            }
            // A vertex without weights leaves the sum at 0 and fails here.
            EXPECT_FLOAT_EQ(sum, 1.0f) << name << " vertex " << v;
        }
    }
}

} // namespace

TEST_F(StarterMachine, MeshUsesEveryNameRuleAndSkinsEveryVertex) {
    std::set<std::string> prefixes;
    for (const auto& [name, object] : model_.objects) {
        // One name can count for several rules, so the loop does not stop at the first match:
        // "bdef:arms" adds both "bdef:" and "bdef:arm".
        for (const char* p : {"bone:", "anchor", "select:", "sdef:", "bdef:", "bdef:arm"})
            if (name.starts_with(p)) prefixes.insert(p);
        if (name.find('|') != std::string::npos) prefixes.insert("|");
    }
    EXPECT_EQ(prefixes, (std::set<std::string>{"bone:", "anchor", "select:", "sdef:", "bdef:", "bdef:arm", "|"}));
    bool scrolls = false;
    for (const _MQOMATERIAL& m : model_.materials) scrolls = scrolls || m.name.starts_with("moveUV");
    EXPECT_TRUE(scrolls);
    expect_skinned_triangles(model_, skin_);
}

TEST_F(StarterMachine, LighterModelsForDistantViews) {
    const struct {
        const char* mqo_file;
        // The full model has 13 objects; these keep 11 and 4, yet must have as many bones as the
        // full skeleton.
        const char* mki_file;
        size_t objects;
    } models[] = {{"chara00_m.mqo", "chara00_m.mki", 11}, {"chara00_s.mqo", "chara00_s.mki", 4}};
    for (const auto& m : models) {
        mqo model;
        mki skin;
        const std::string out = console_of([&] {
            ASSERT_TRUE(load_mqo(model, "trchara", m.mqo_file));
            ASSERT_TRUE(load_mki(skin, "trchara", m.mki_file));
        });
        EXPECT_EQ(out, "") << m.mqo_file;
        EXPECT_EQ(model.objects.size(), m.objects) << m.mqo_file;
        EXPECT_EQ(skin.characters.at(0).skeleton->bones.size(), skin_.characters[0].skeleton->bones.size());
        expect_skinned_triangles(model, skin);
    }
}

TEST_F(StarterMachine, MotionsCoverTheMovesAndNameRealVariantsAndBones) {
    for (const char* name : {"stand", "walk", "dash", "jump", "attack1", "damage", "stand_A", "stand_B", "stand_C"})
        EXPECT_NE(motions_.find(name), nullptr) << name;
    // "default" is allowed although no object bears that name; the other allowed texts come from
    // the objects ending in "|weapon".
    std::set<std::string> weapon_variants = {"default"};
    for (const auto& [name, object] : model_.objects)
        if (name.ends_with("|weapon")) weapon_variants.insert(variant_of(name));
    const mki::SKELTON& skeleton = *skin_.characters[0].skeleton;
    for (const auto& [name, m] : motions_.motions) {
        // at() throws when a motion has no "weapon" track, so each motion needs one.
        for (const mkm::STRING::Event& e : m.strings.at("weapon").events)
            EXPECT_EQ(weapon_variants.count(e.text), 1u) << name << ": " << e.text;
        for (const auto& [bone, track] : m.quaternions) {
            EXPECT_NE(skeleton.find_bone(bone), nullptr) << name << ": " << bone;
            for (const auto& k : track.keys) {
                EXPECT_LE(static_cast<uint32_t>(k.frame), m.endframe);
                // Rotation keys must be unit quaternions: the squared length may be off by 0.001
                // at most.
                EXPECT_NEAR(k.x * k.x + k.y * k.y + k.z * k.z + k.w * k.w, 1.0f, 1e-3f);
            }
        }
        EXPECT_EQ(m.vectors.at(0).name, skeleton.bones.at(0).name);  // the root moves
    }
}

TEST_F(StarterMachine, HitBoxesFollowBonesAndFaceOutwards) {
    const mki::SKELTON& skeleton = *skin_.characters[0].skeleton;
    // The hit file is read a second time as a plain model, to compare the converted boxes with
    // their source vertices.
    mqo hit;
    ASSERT_TRUE(load_mqo(hit, "trchara", "chara00_hit.mqo"));
    const mqo::Object& face_object = hit.objects.at("face");
    for (const _HITBOX* b = boxes_.head; b; b = b->next) {
        EXPECT_NE(skeleton.find_bone(b->name), nullptr) << b->name;
        Vec3 centre;
        // An eighth of each of the eight corners adds up to their average, a point inside the box.
        for (const Vec3& c : b->corners) centre = centre + c * 0.125f;
        for (int i = 0; i < HITBOX_TRIANGLES; ++i) {
            Vec3 corners[3];
            Plane plane;
            ASSERT_TRUE(hitbox_triangle(*b, i, corners, plane));
            // The box's middle lies behind every face: the planes face outwards.
            EXPECT_LT(plane.a * centre.x + plane.b * centre.y + plane.c * centre.z + plane.d, 0.0f) << b->name << i;
        }
    }
    // The loader's conversion: corner k is vertex k of the model with z negated.
    const _HITBOX* face = boxes_.head->next->next;
    // The boxes come in the order arm_l, arm_r, face. Should that order change, the test stops
    // here instead of comparing the wrong box.
    ASSERT_EQ(face->name, "face");
    for (int k = 0; k < HITBOX_CORNERS; ++k) {
        const Vec3 v = face_object.vertices.at(static_cast<size_t>(k));
        // A vertex at (1, 2, 3) must become a corner at (1, 2, -3).
        EXPECT_EQ(face->corners[k], (Vec3{v.x, v.y, -v.z}));
    }
    // The indices keep the file's order even though negating z mirrors the box.
    EXPECT_EQ(face->triangles[0][0], face_object.faces[0].vertex_indices[0]);
    EXPECT_EQ(face->triangles[0][1], face_object.faces[0].vertex_indices[1]);
}
