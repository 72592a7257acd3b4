// The skeleton and skin reader: blocks and keys as the files spell them, the z
// conversion, the skin lookup, and skeletons that could never be built refused.
#include "data/model/mki.h"

#include "data_test_util.h"
#include "model_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using data_test::console_of;
using data_test::line_count;
using model_test::parse_text;

namespace {

// Puts the opening line "skeleton" before the body, so the bodies in the tests start straight at
// their blocks. The reader's console lines come out while this runs, so a test that counts them
// must call it inside console_of.
mki parsed(const std::string& body) {
    mki m;
    parse_text(m, "skeleton\n" + body);
    return m;
}

// An empty parent or start leaves its line out altogether, so bone("a", "") is a root without a
// coordinate key, not one with an empty key. Both pointers are read here and must not be null.
std::string bone(const char* name, const char* parent, const char* start = "") {
    std::string b = std::string(" Bone {\n  name = \"") + name + "\"\n";
    if (*parent) b += std::string("  coordinate = \"") + parent + "\"\n";
    if (*start) b += std::string("  start = \"") + start + "\"\n";
    return b + " }\n";
}

// "Skelton" is the spelling the reader knows. ReaderRules shows that a "Skeleton" block is passed
// over without a word, so correcting the word here would leave the tests without bones.
std::string skeleton(const std::string& bones) { return "Skelton {\n name = \"s\"\n" + bones + "}\n"; }

std::string character(const std::string& inside) { return "Character {\n name = \"c\"\n" + inside + "}\n"; }

// The key "cooridnate" is also needed as it stands, since a block keyed "coordinate" names no
// bone. The pairs are whole lines with their own newlines, and each parenthesis stands apart from
// its number, as in "   0 ( 1 )".
std::string weights(const char* polygon, const char* bone_name, const char* pairs) {
    return std::string("Polygon {\n name = \"") + polygon + "\"\n BoneDeform {\n  Weight {\n   cooridnate = \"" +
           bone_name + "\"\n" + pairs + "  }\n }\n}\n";
}

// Each bone's parent chain ends at a root: every parent exists and no walk up
// meets its own path (bones already known to reach a root end a walk early).
void expect_forest(const mki::SKELTON& s) {
    // emplace keeps the first index for a repeated name, so a child is followed to the earliest
    // bone of that name.
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < s.bones.size(); ++i) index.emplace(s.bones[i].name, i);
    std::vector<int> state(s.bones.size(), 0);  // 0 unseen, 1 on the path, 2 reaches a root
    for (size_t first = 0; first < s.bones.size(); ++first) {
        std::vector<size_t> path;
        size_t at = first;
        // Each bone joins a path once, so the whole check takes time in proportion to the bones.
        // With root a and child b, the first walk marks a with 2; the second puts b on its path,
        // steps to a and stops there.
        while (state[at] == 0) {
            state[at] = 1;
            path.push_back(at);
            if (s.bones[at].coordinate.empty()) break;
            auto it = index.find(s.bones[at].coordinate);
            // A fatal assertion leaves only this function, which must therefore return void. It
            // has to come before the iterator is used, because end() has no second.
            ASSERT_NE(it, index.end()) << s.bones[at].name;
            at = it->second;
            // The loop condition alone would also stop at a bone in state 1 and let the loop of
            // parents pass as a good chain, so the state is checked on arrival.
            ASSERT_NE(state[at], 1) << "loop through " << s.bones[at].name;
        }
        // The path is marked only after the walk has ended well, at a root or at a bone known to
        // reach one.
        for (size_t p : path) state[p] = 2;
    }
}

} // namespace

TEST(Mki, SkeletonAndSkinAsWrittenWithZNegated) {
    const mki m = parsed(character(skeleton(" Locate {\n  name = \"root_s\"\n  coordinate = \"root\"\n"
                                            "  spos (1,2,3)\n }\n"
                                            " Bone {\n  name = \"root\"\n  start = \"root_s\"\n  end = \"root_e\"\n"
                                            "  srot (0.1, 0.2, 0.3, 0.9)\n }\n" +
                                            bone("arm", "root")) +
                                   weights("body", "root", "   0 ( 0.75 )\n   3 ( 1 )\n   0 ( 0.25 )\n") +
                                   "coordinate = \"model\"\n"));
    ASSERT_EQ(m.characters.size(), 1u);
    const mki::Character& c = m.characters[0];
    EXPECT_EQ(c.name, "c");
    // This key stands after the Skelton and Polygon blocks in the text, so it also shows that the
    // reader is back at the level of the Character once they close.
    EXPECT_EQ(c.coordinate, "model");
    ASSERT_TRUE(c.skeleton);
    const mki::LOCATE* l = c.skeleton->find_locate("root_s");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->coordinate, "root");
    EXPECT_EQ(l->spos[0], 1.0f);
    EXPECT_EQ(l->spos[1], 2.0f);
    EXPECT_EQ(l->spos[2], -3.0f);
    ASSERT_EQ(c.skeleton->bones.size(), 2u);
    const mki::BONE& root = c.skeleton->bones[0];
    EXPECT_EQ(root.start, "root_s");
    EXPECT_EQ(root.end, "root_e");
    // Only the third component changes sign, 0.3 to -0.3; x, y and w stay as written.
    EXPECT_EQ(root.srot, (Quaternion{0.1f, 0.2f, -0.3f, 0.9f}));
    EXPECT_EQ(c.skeleton->bones[1].coordinate, "root");
    // One Weight block lists vertex 0 twice. The pairs stay apart in file order, 0.75 then 0.25,
    // and are not summed to 1; the line for vertex 3 does not show up here.
    const auto w = m.bone_weights("body", 0);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], (std::pair<std::string, float>{"root", 0.75f}));
    EXPECT_EQ(w[1], (std::pair<std::string, float>{"root", 0.25f}));
}

TEST(Mki, ReaderRules) {
    // Most weight rows need bones that exist, since weights of an unknown bone cost a console line
    // and these rows must stay silent.
    const std::string two_bones = skeleton(bone("a", "") + bone("b", "a"));
    struct Rule {
        const char* name;
        std::string body;
        std::function<void(const mki&)> check;
    };
    const Rule rules[] = {
        {"a skeleton keyword spelled with a second e is skipped",
         character("Skeleton {\n Bone {\n  name = \"x\"\n }\n}\n"),
         [](const mki& m) { EXPECT_FALSE(m.characters[0].skeleton); }},
        {"a later Skelton replaces the earlier", character(two_bones + skeleton(bone("z", ""))),
         [](const mki& m) { EXPECT_EQ(m.characters[0].skeleton->bones.size(), 1u); }},
        {"a Polygon without BoneDeform is not stored",
         character(two_bones + "Polygon {\n name = \"p\"\n}\n"),
         [](const mki& m) {
             EXPECT_TRUE(m.characters[0].polygons.empty());
             // A lookup for a polygon that was not stored gives an empty list, so callers need no
             // check beforehand.
             EXPECT_TRUE(m.bone_weights("p", 0).empty());
         }},
        {"a bdef: name with a number suffix uses the plain polygon",
         character(two_bones + weights("word", "b", "   4 ( 0.5 )\n")),
         [](const mki& m) {
             // The prefix "bdef:" and everything from the "-" are cut, so the three names lead to
             // the polygon "word" and its one pair for vertex 4.
             for (const char* name : {"bdef:word-3", "word", "word-12"}) {
                 const auto w = m.bone_weights(name, 4);
                 ASSERT_EQ(w.size(), 1u) << name;
                 EXPECT_EQ(w[0].first, "b");
             }
             // "sdef:" is not cut off, so this asks for a polygon called "sdef:word", which the
             // file lacks.
             EXPECT_TRUE(m.bone_weights("sdef:word", 4).empty());
             EXPECT_TRUE(m.bone_weights("word", 5).empty());
         }},
        {"weights come character by character, block by block",
         character(two_bones + weights("p", "a", "   1 ( 0.5 )\n")) +
             character(weights("p", "b", "   1 ( 0.25 )\n   1 ( 0.125 )\n")),
         [](const mki& m) {
             // The pairs come as a 0.5, b 0.25, b 0.125. The second Character has no Skelton of
             // its own, and its weights for b are still taken without complaint.
             const auto w = m.bone_weights("p", 1);
             ASSERT_EQ(w.size(), 3u);
             EXPECT_EQ(w[0].first, "a");
             EXPECT_EQ(w[2].second, 0.125f);
         }},
        {"a weight line needs its parentheses as tokens",
         character(two_bones + weights("p", "a", "   1 (0.5)\n   2 ( 0.5 )\n")),
         [](const mki& m) {
             // In "(0.5)" the parentheses stick to the number, so the line gives no pair and no
             // message either.
             EXPECT_TRUE(m.bone_weights("p", 1).empty());
             EXPECT_EQ(m.bone_weights("p", 2).size(), 1u);
         }},
        {"an srot with the wrong separators is not read",
         character(skeleton(" Bone {\n  name = \"a\"\n  srot (0.1 0.2 0.3 0.9)\n }\n")),
         [](const mki& m) { EXPECT_EQ(m.characters[0].skeleton->bones[0].srot, Quaternion{}); }},
    };
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.name);
        // Reading and checking both run inside the capture, so a line written by a lookup would
        // fail the row as well.
        const std::string out = console_of([&] { r.check(parsed(r.body)); });
        EXPECT_EQ(out, "");
    }
}

// Skeletons and skins that could not be used as written: each refused with one
// line, leaving a skeleton whose parent chains all end at a root.
TEST(Mki, HostileFilesAreRefusedWithOneLine) {
    struct Hostile {
        const char* name;
        std::string body;
        std::function<void(const mki&)> check;
    };
    // Some rows look at a neighbour of the bad value. The spos (1,nan,3) leaves z at 0, so one bad
    // number drops the whole triple; the vertex index "x" loses its pair but the Weight block
    // stays.
    const Hostile cases[] = {
        {"a second bone of the same name",
         character(skeleton(bone("a", "") + bone("b", "a") + bone("a", "b"))),
         [](const mki& m) {
             const auto& bones = m.characters[0].skeleton->bones;
             // The second "a" names b as its parent. Had it replaced the first, a and b would be
             // each other's parents; dropping it keeps the first a as root.
             ASSERT_EQ(bones.size(), 2u);
             EXPECT_TRUE(bones[0].coordinate.empty());
         }},
        {"a parent the skeleton lacks", character(skeleton(bone("a", "") + bone("b", "ghost"))),
         [](const mki& m) { EXPECT_TRUE(m.characters[0].skeleton->bones[1].coordinate.empty()); }},
        {"a bone that is its own parent", character(skeleton(bone("a", "a"))),
         [](const mki& m) { EXPECT_TRUE(m.characters[0].skeleton->bones[0].coordinate.empty()); }},
        {"parents that lead round in a loop",
         character(skeleton(bone("root", "") + bone("a", "c") + bone("b", "a") + bone("c", "b"))),
         [](const mki& m) {
             const auto& bones = m.characters[0].skeleton->bones;
             int roots = 0;
             for (const auto& b : bones) roots += b.coordinate.empty();
             // The loop a, c, b is opened by clearing one parent, which makes one new root beside
             // the bone "root". The other two links survive.
             EXPECT_EQ(roots, 2);
         }},
        {"a start that names no Locate", character(skeleton(bone("a", "", "nowhere"))),
         [](const mki& m) { EXPECT_EQ(m.characters[0].skeleton->bones[0].start, "nowhere"); }},
        {"weights of a bone the skeleton lacks",
         character(skeleton(bone("a", "")) + weights("p", "ghost", "   0 ( 1 )\n")),
         [](const mki& m) { EXPECT_TRUE(m.bone_weights("p", 0).empty()); }},
        {"weights keyed \"coordinate\" name no bone",
         character(skeleton(bone("a", "")) +
                   "Polygon {\n name = \"p\"\n BoneDeform {\n  Weight {\n   coordinate = \"a\"\n"
                   "   0 ( 1 )\n  }\n }\n}\n"),
         [](const mki& m) { EXPECT_TRUE(m.bone_weights("p", 0).empty()); }},
        {"weights in a file without a skeleton", character(weights("p", "a", "   0 ( 1 )\n")),
         [](const mki& m) { EXPECT_TRUE(m.bone_weights("p", 0).empty()); }},
        {"a NaN in spos", character(skeleton(" Locate {\n  name = \"l\"\n  spos (1,nan,3)\n }\n")),
         [](const mki& m) { EXPECT_EQ(m.characters[0].skeleton->find_locate("l")->spos[2], 0.0f); }},
        {"an infinite srot", character(skeleton(" Bone {\n  name = \"a\"\n  srot (0,0,inf,1)\n }\n")),
         [](const mki& m) { EXPECT_EQ(m.characters[0].skeleton->bones[0].srot, Quaternion{}); }},
        {"a weight that is not finite", character(skeleton(bone("a", "")) + weights("p", "a", "   0 ( nan )\n")),
         [](const mki& m) { EXPECT_TRUE(m.bone_weights("p", 0).empty()); }},
        {"a vertex index that is not an integer",
         character(skeleton(bone("a", "")) + weights("p", "a", "   x ( 1 )\n")),
         [](const mki& m) { EXPECT_TRUE(m.characters[0].polygons.at("p").deform->weights[0].pairs.empty()); }},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        const std::string out = console_of([&] {
            const mki m = parsed(h.body);
            h.check(m);
            // Runs after the row's own check. The row with weights alone has no skeleton, so there
            // is no forest to look at.
            if (m.characters[0].skeleton) expect_forest(*m.characters[0].skeleton);
        });
        // Exactly one line: silence would hide the refusal, and more would mean that one fault is
        // reported again by a later step.
        EXPECT_EQ(line_count(out), 1) << out;
    }
}

TEST(Mki, LongParentChainsAreCheckedInOneWalk) {
    // 20,000 bones, each the parent of the one before it; the last names the first,
    // closing one loop through all of them.
    constexpr int n = 20000;
    std::string bones;
    for (int i = 0; i < n; ++i) {
        const std::string self = "b" + std::to_string(i);
        // The remainder closes the ring: bone 0 names b1 and bone 19,999 names b0.
        const std::string parent = "b" + std::to_string((i + 1) % n);
        bones += bone(self.c_str(), parent.c_str());
    }
    std::string out = console_of([&] {
        const mki m = parsed(character(skeleton(bones)));
        expect_forest(*m.characters[0].skeleton);
    });
    // Only the first 200 characters are shown on failure, as a reader that complained about each
    // bone would print thousands of lines.
    EXPECT_EQ(line_count(out), 1) << out.substr(0, 200);
}
