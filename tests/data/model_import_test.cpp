// Character model import: objects and their indices, skinned vertices, colours,
// groups, the server variant, refused skeletons, device buffers and textures, and
// the loaders' slots.
#include "data/chara/chara_file.h"
#include "data/model/model_import.h"
#include "data/model/model_manager.h"

#include "data_test_util.h"
#include "model_test_device.h"

#include <gtest/gtest.h>

#include <cstring>

using data_test::console_of;
using model_test::mqo_text;
using model_test::object_chunk;
using model_test::parse;
using model_test::parse_mqo;
using model_test::Recording_device;

namespace {

// A skeleton of bones b0..b(n-1) in a chain, each one unit above its parent, with
// skin weight lines for the polygon "body": (bone, "vertex ( weight )" lines).
std::string skin_text(int bones, const std::vector<std::pair<int, std::string>>& weights) {
    std::string text = "skin\nCharacter {\n\tname = \"c\"\n\tSkelton {\n\t\tname = \"s\"\n";
    // Bone i starts at its own Locate, l0 for b0 and so on, at (0,1,0). That gives each bone its
    // one unit of height over its parent.
    for (int i = 0; i < bones; ++i)
        text += "\t\tLocate {\n\t\t\tname = \"l" + std::to_string(i) + "\"\n\t\t\tspos (0,1,0)\n\t\t}\n";
    for (int i = 0; i < bones; ++i) {
        text += "\t\tBone {\n\t\t\tname = \"b" + std::to_string(i) + "\"\n";
        // Bone 0 gets no coordinate line and is thereby the root; bone 3, for instance, names b2.
        if (i > 0) text += "\t\t\tcoordinate = \"b" + std::to_string(i - 1) + "\"\n";
        text += "\t\t\tstart = \"l" + std::to_string(i) + "\"\n\t\t\tsrot (0,0,0,1)\n\t\t}\n";
    }
    text += "\t}\n\tPolygon {\n\t\tname = \"body\"\n\t\tBoneDeform {\n\t\t\tname = \"d\"\n";
    // The Weight blocks are written in the order of the list, and the order of pairs in the tests
    // rests on that. Each string must hold complete lines with their newlines.
    for (const auto& [bone, lines] : weights)
        text += "\t\t\tWeight {\n\t\t\t\tcooridnate = \"b" + std::to_string(bone) + "\"\n" + lines + "\t\t\t}\n";
    return text + "\t\t}\n\t}\n}\n";
}

// Faces choose by position: M(0) takes the material's own colour, M(1) has vcol(1) and so takes
// colours from the face's corners.
const std::vector<std::string> MATERIALS = {
    "\"plain\" col(0.500 1.000 0.250 1.000)",
    "\"painted\" vcol(1) col(1 1 1 1)",
};

std::string triangle_object(const std::string& name, const std::string& faces_extra = "") {
    // The third point has z 2, so a missing negation would show, and the six texture numbers all
    // differ, so a mixed-up corner would show too. Anything in faces_extra joins the same face
    // line.
    return object_chunk(name, {"0 0 0", "1 0 0", "0 1 2"}, {"3 V(0 1 2) M(0) UV(0.1 0.2 0.3 0.4 0.5 0.6)" + faces_extra});
}

struct Built {
    Model model;
    std::string console;
    bool ok = false;
    // The variant is fixed when the model is constructed, so a test for the server has to name it
    // here.
    explicit Built(Model_variant v = Model_variant::client) : model(v) {}
};

// Only the building is captured; what the two readers write does not reach b.console. The document
// and the skin end with this function, so afterwards the tests look at the model alone. Without a
// device the vertices are still built.
void build(Built& b, const std::string& model_text, const std::string& skin, Model_device* device = nullptr) {
    mqo document;
    mki parsed_skin;
    parse_mqo(document, model_text);
    parse(parsed_skin, skin);
    b.console = console_of([&] { b.ok = model_build_character(b.model, device, document, parsed_skin); });
}

const Mesh_part& only_part(const Model& m, const std::string& object, int32_t material) {
    // The static empty part makes a missing object or material show up as a vertex count of 0 in
    // the test. The lookups use find, so asking adds nothing to the model's maps.
    static const Mesh_part none;
    const auto o = m.meshes.find(object);
    if (o == m.meshes.end()) return none;
    const auto p = o->second.find(material);
    return p == o->second.end() ? none : p->second;
}

TEST(ModelImport, HelpersQuadsAndUnmaterialledFacesAddNothingButObjectsKeepTheirPlace) {
    // "anchor_tip" and "bone:x" are helpers and take no index. If they did, c_quad would be number
    // 3 and not 1. The last argument 0 of b_bare makes it invisible, which gives the visibility
    // list {0, 1}.
    const std::string objects =
        object_chunk("anchor_tip", {"0 0 0", "1 0 0", "0 1 0"}, {"3 V(0 1 2) M(0)"}) +
        object_chunk("b_bare", {"0 0 0", "1 0 0", "0 1 0"}, {"3 V(0 1 2)", "3 V(2 1 0) M(-1)"}, 0) +
        object_chunk("bone:x", {"0 0 0", "1 0 0", "0 1 0"}, {"3 V(0 1 2) M(0)"}) +
        object_chunk("c_quad", {"0 0 0", "1 0 0", "1 1 0", "0 1 0"}, {"4 V(0 1 2 3) M(0)", "3 V(0 1 2) M(0)"});
    Built b;
    build(b, mqo_text(MATERIALS, objects), skin_text(1, {}));
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.model.object_indices, (std::map<std::string, uint32_t, std::less<>>{{"b_bare", 0}, {"c_quad", 1}}));
    EXPECT_EQ(b.model.visibility, (std::vector<uint8_t>{0, 1}));
    ASSERT_EQ(b.model.meshes.count("b_bare"), 1u);
    // Neither face of b_bare has a usable material, one lacking M and one giving -1, yet the
    // object keeps its entry and its index.
    EXPECT_TRUE(b.model.meshes.at("b_bare").empty());
    EXPECT_EQ(only_part(b.model, "c_quad", 0).vertex_count, 3u);  // the quad adds nothing
    EXPECT_EQ(b.model.object_name(1), "c_quad");
    // An index past the last object gives an empty name.
    EXPECT_EQ(b.model.object_name(2), "");
}

TEST(ModelImport, CornersReverseZNegatesUvAndNormalFollow) {
    Built b;
    build(b, mqo_text(MATERIALS, triangle_object("body")), skin_text(1, {}));
    const Mesh_part& part = only_part(b.model, "body", 0);
    // The loops below index the vertices directly, so both counts must hold before going on.
    ASSERT_EQ(part.vertex_count, 3u);
    ASSERT_EQ(part.vertices.size(), 3u);
    // File corners 2, 1, 0 with z negated; each keeps its own texture coordinate.
    const float expect_pos[3][3] = {{0, 1, -2}, {1, 0, 0}, {0, 0, 0}};
    const float expect_uv[3][2] = {{0.5f, 0.6f}, {0.3f, 0.4f}, {0.1f, 0.2f}};
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(part.vertices[k].position[c], expect_pos[k][c]) << k;
        EXPECT_EQ(part.vertices[k].uv[0], expect_uv[k][0]) << k;
        EXPECT_EQ(part.vertices[k].uv[1], expect_uv[k][1]) << k;
    }
    // The outward side: (p2 - p0) x (p1 - p0), normalised.
    const Vec3 n = vec3_normalize(vec3_cross(Vec3{0, -1, 2}, Vec3{1, -1, 2}));
    EXPECT_EQ(part.vertices[0].normal[0], n.x);
    EXPECT_EQ(part.vertices[0].normal[1], n.y);
    EXPECT_EQ(part.vertices[0].normal[2], n.z);
}

TEST(ModelImport, FaceWithoutThreeUvPairsGetsZeroCoordinates) {
    Built b;
    build(b, mqo_text(MATERIALS, object_chunk("body", {"0 0 0", "1 0 0", "0 1 0"}, {"3 V(0 1 2) M(0) UV(1 1 1 1)"})),
          skin_text(1, {}));
    // UV(1 1 1 1) holds only two pairs. The whole list is then set aside: the first two corners
    // get 0 as well, not their 1.
    for (const Skin_vertex& v : only_part(b.model, "body", 0).vertices) {
        EXPECT_EQ(v.uv[0], 0.0f);
        EXPECT_EQ(v.uv[1], 0.0f);
    }
}

TEST(ModelImport, VertexColours) {
    struct Case {
        const char* name;
        _MQOMATERIAL material;
        std::vector<uint32_t> colours;
        // The corner counts within the face, 0 to 2, and picks the entry of the colours list.
        int corner;
        uint32_t expect;
    };
    auto material = [](float r, float g, float b, float a, int32_t vcol = 0) {
        _MQOMATERIAL m;
        m.col[0] = r, m.col[1] = g, m.col[2] = b, m.col[3] = a;
        m.vcol = vcol;
        return m;
    };
    // Each channel is multiplied by 255 and cut to an integer: 0.5 gives 127.5, then 127 or 7F,
    // and 0.25 gives 63 or 3F. Nothing is clamped: 1.5 gives 382, which is 17E in hex and leaves
    // 7E; -0.5 gives -127, whose low byte is 81. Face colours skip this arithmetic and only swap
    // two bytes, so 112233 becomes 332211 while alpha stays.
    const Case cases[] = {
        {"material colour, truncated", material(0.5f, 1.0f, 0.25f, 1.0f), {}, 0, 0xFF7FFF3Fu},
        {"over 1 keeps the low 8 bits", material(1.5f, 0, 0, 1), {}, 0, 0xFF7E0000u},
        {"negative keeps the low 8 bits", material(-0.5f, 0, 0, 1), {}, 0, 0xFF810000u},
        {"beyond 32 bits gives 0", material(1e20f, 0, 0, 1), {}, 0, 0xFF000000u},
        {"corner colour, red and blue exchanged", material(0, 0, 0, 1, 1), {0xFF112233u, 0, 0}, 0, 0xFF332211u},
        {"third corner's own entry", material(0, 0, 0, 1, 1), {0, 0, 0x80ABCDEFu}, 2, 0x80EFCDABu},
        {"corner without an entry is white", material(0, 0, 0, 1, 1), {0xFF112233u}, 1, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        _MQOFACE face;
        face.vertex_indices = {0, 1, 2};
        // The list may be shorter than the face. With one entry and corner 1 there is nothing to
        // read, and the vertex becomes opaque white rather than taking the material colour, which
        // is black in that row.
        face.colours = c.colours;
        const Skin_vertex v = mesh_vertex(face, c.material, {{}, 0, c.corner}, {});
        EXPECT_EQ(v.diffuse, c.expect) << c.name;
    }
}

TEST(ModelImport, SkinWeightsTakeTheFirstEightPairsAndBlendIndicesAreBoneTimesThree) {
    // Vertex 0: ten pairs (bones 0 to 9); vertex 1: two pairs (bones 4 and 1); vertex 2: none.
    std::vector<std::pair<int, std::string>> weights;
    // Vertex 0 gets 0.05 from bone 0 up to 0.5 from bone 9. The eight kept are the first in file
    // order, 0.05 to 0.4, although bones 8 and 9 weigh more. Nothing is rescaled either: the kept
    // weights add up to 1.8.
    for (int bone = 0; bone < 10; ++bone) {
        std::string lines = "\t\t\t\t0 ( " + std::to_string(0.05 * (bone + 1)) + " )\n";
        if (bone == 4) lines += "\t\t\t\t1 ( 0.25 )\n";
        if (bone == 1) lines += "\t\t\t\t1 ( 0.75 )\n";
        weights.emplace_back(bone, lines);
    }
    Built b;
    // The object's name carries a prefix, a number and a group, and its weights are still found
    // under the polygon "body".
    build(b, mqo_text(MATERIALS, triangle_object("bdef:body-2|grp")), skin_text(10, weights));
    ASSERT_TRUE(b.ok) << b.console;
    const Mesh_part& part = only_part(b.model, "bdef:body-2|grp", 0);
    ASSERT_EQ(part.vertices.size(), 3u);
    // List order is file corners 2, 1, 0.
    const Skin_vertex& v0 = part.vertices[2];
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(v0.weights[k], 0.05f * static_cast<float>(k + 1)) << k;
        // The stored index is the bone's number times three: bone 7 is written as 21.
        EXPECT_EQ(v0.indices[k], 3 * k) << k;
    }
    const Skin_vertex& v1 = part.vertices[1];
    // Bones in file order of their weight blocks: bone 1's block precedes bone 4's.
    EXPECT_EQ(v1.weights[0], 0.75f);
    EXPECT_EQ(v1.indices[0], 3);
    EXPECT_EQ(v1.weights[1], 0.25f);
    EXPECT_EQ(v1.indices[1], 12);
    // Unused places are written as weight 0 and index 0, so they add nothing to the blend.
    for (int k = 2; k < 8; ++k) {
        EXPECT_EQ(v1.weights[k], 0.0f);
        EXPECT_EQ(v1.indices[k], 0);
    }
    // Without any pair: the first bone alone, not the previous vertex's values.
    const Skin_vertex& v2 = part.vertices[0];
    // A vertex without pairs would vanish from the blend with all weights 0. It gets weight 1 on
    // index 0 and follows the first bone.
    EXPECT_EQ(v2.weights[0], 1.0f);
    for (int k = 1; k < 8; ++k) EXPECT_EQ(v2.weights[k], 0.0f);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(v2.indices[k], 0);
}

TEST(ModelImport, WeightsNamingAMissingBoneAreSkippedWithoutMakingABone) {
    mki skin;
    parse(skin, skin_text(2, {{1, "\t\t\t\t0 ( 0.5 )\n"}}));
    // A weight block the reader would have dropped, put in place by hand.
    mki::WEIGHT ghost;
    // The ghost goes in front of the real block. If its pair were kept, it would be the first one
    // found for vertex 0, and the check on begin(0) would see it.
    ghost.name = "ghost";
    ghost.pairs = {{0, 0.25f}, {1, 0.5f}};
    skin.characters[0].polygons.at("body").deform->weights.insert(
        skin.characters[0].polygons.at("body").deform->weights.begin(), ghost);
    Model model;
    ASSERT_TRUE(model.build_skeleton(skin));
    // The last argument is the number of vertices, so the valid ones here are 0 to 2.
    const Skin_weight_index index(skin, model, "body", 3);
    // Both pairs of the ghost count, one for vertex 0 and one for vertex 1, not just the block
    // once.
    EXPECT_EQ(index.skipped(), 2u);
    ASSERT_EQ(index.count(0), 1u);
    // The index holds the plain bone number 1; the factor of three is applied only in the finished
    // vertex.
    EXPECT_EQ(index.begin(0)->bone, 1u);
    EXPECT_EQ(index.count(1), 0u);
    // Vertices outside the range answer 0, on both sides, so a caller may ask before checking.
    EXPECT_EQ(index.count(-1), 0u);
    EXPECT_EQ(index.count(3), 0u);
    // Looking up the unknown name must not insert it, as operator[] on a map would; the skeleton
    // keeps its two bones.
    EXPECT_FALSE(model.bones.contains("ghost"));
    EXPECT_EQ(model.bones.size(), 2u);
}

TEST(ModelImport, IndexedSkinWeightsEqualTheSkinFilesOwnLookup) {
    // Two Characters both skin "body"; vertex v gets pairs from bones (v + k) mod 12 in
    // both, up to eleven pairs, so the first eight cross from one Character to the next.
    std::string text = "skin\n";
    for (int character = 0; character < 2; ++character) {
        text += "Character {\n";
        // Only the first Character has a skeleton. The weights of the second name those same
        // bones.
        if (character == 0) {
            text += "\tSkelton {\n";
            for (int b = 0; b < 12; ++b) text += "\t\tBone {\n\t\t\tname = \"b" + std::to_string(b) + "\"\n\t\t}\n";
            text += "\t}\n";
        }
        text += "\tPolygon {\n\t\tname = \"body\"\n\t\tBoneDeform {\n";
        for (int b = 0; b < 12; ++b) {
            text += "\t\t\tWeight {\n\t\t\t\tcooridnate = \"b" + std::to_string(b) + "\"\n";
            // The test on the remainder picks four or five of the twelve bones per Character.
            // Vertex 0 gets bones 0, 2, 5, 7 and 10 from the first and 0, 3, 5, 8 and 10 from the
            // second, ten in all, so its first eight are the whole first list and then 0, 3 and 5.
            for (int v = 0; v < 40; ++v)
                if ((v * 7 + b * 3 + character) % 5 < 2)
                    text += "\t\t\t\t" + std::to_string(v) + " ( " + std::to_string(0.01 * (b + 1)) + " )\n";
            text += "\t\t\t}\n";
        }
        text += "\t\t}\n\t}\n}\n";
    }
    mki skin;
    parse(skin, text);
    Model model;
    ASSERT_TRUE(model.build_skeleton(skin));
    // The first three names all lead to the polygon "body". "other" has no polygon, so each of its
    // vertices must count 0.
    for (const char* object : {"body", "bdef:body-3|group", "body|group", "other"}) {
        const Skin_weight_index index(skin, model, object, 40);
        size_t most = 0;
        for (int32_t v = 0; v < 40; ++v) {
            // The plain lookup in the skin file is the reference. It returns the full list, and
            // the cut to SKIN_MAX_WEIGHTS is made here.
            const auto pairs = skin.bone_weights(skin_polygon_name(object), v);
            const size_t expect = std::min<size_t>(pairs.size(), SKIN_MAX_WEIGHTS);
            most = std::max(most, pairs.size());
            ASSERT_EQ(index.count(v), expect) << object << " vertex " << v;
            // The pairs of one vertex lie side by side from begin(v), so stepping the pointer
            // reaches the rest.
            const Skin_weight_index::Pair* p = index.begin(v);
            for (size_t k = 0; k < expect; ++k, ++p) {
                EXPECT_EQ(p->bone, model.bones.at(pairs[k].first).index) << object << " " << v << " " << k;
                EXPECT_EQ(p->weight, pairs[k].second) << object << " " << v << " " << k;
            }
        }
        // Makes sure the data goes over the limit; if no vertex had more pairs than are kept, the
        // cut would go untested.
        if (std::string_view(object) != "other") {
            EXPECT_GT(most, size_t{SKIN_MAX_WEIGHTS}) << object;
        }
    }
}

TEST(ModelImport, SkinPolygonNamesFollowTheSkinLookup) {
    // The steps are: drop a leading "bdef:", cut at the last "|", then cut at the first "-". So
    // "a|b|c" keeps "a|b", "leg-1-2" becomes "leg", and "-x" becomes empty. "sdef:" stays on the
    // name.
    const std::pair<const char*, const char*> cases[] = {
        {"body", "body"},           {"bdef:arm-3|grp", "arm"}, {"sdef:gun|weapon", "sdef:gun"},
        {"a|b|c", "a|b"},           {"-x", ""},                {"bdef:", ""},
        {"leg-1-2", "leg"},
    };
    for (const auto& [object, polygon] : cases) EXPECT_EQ(skin_polygon_name(object), polygon) << object;
}

TEST(ModelImport, GroupsFromSelectorsAndVariants) {
    // The group "arm" exists because of "select:arm". No object selects "nogroup", so "v|nogroup"
    // opens no group, and the helper "bone:z|arm" is not a variant.
    const std::string objects = triangle_object("bdef:y|arm") + triangle_object("bone:z|arm") +
                                triangle_object("select:arm") + triangle_object("sdef:w|arm") +
                                triangle_object("v|nogroup") + triangle_object("x|arm");
    Built b;
    build(b, mqo_text(MATERIALS, objects), skin_text(1, {}));
    ASSERT_EQ(b.model.groups.size(), 1u);
    const auto& arm = b.model.groups.at("arm").variants;
    // A variant's key is the object's name without prefix and group, and the selector itself is
    // filed as "default". Here "sdef:" is cut off as well, unlike in the polygon names:
    // "sdef:w|arm" is filed as "w".
    EXPECT_EQ(arm, (std::map<std::string, uint32_t, std::less<>>{
                       {"default", b.model.object_indices.at("select:arm")},
                       {"w", b.model.object_indices.at("sdef:w|arm")},
                       {"x", b.model.object_indices.at("x|arm")},
                       {"y", b.model.object_indices.at("bdef:y|arm")},
                   }));
    // A group met again is said on the console, never in a box, and the first stays.
    const std::string out = console_of([&] { b.model.group_objects(); });
    EXPECT_EQ(out, "同一グループが存在している: arm\n");
    EXPECT_EQ(b.model.groups.at("arm").variants, arm);
}

TEST(ModelImport, ServerVariantKeepsIndicesAndSkeletonButNoMeshOrGroups) {
    const std::string objects = triangle_object("select:arm") + triangle_object("x|arm");
    Built client, server(Model_variant::server);
    build(client, mqo_text(MATERIALS, objects), skin_text(3, {}));
    build(server, mqo_text(MATERIALS, objects), skin_text(3, {}));
    EXPECT_TRUE(server.model.meshes.empty());
    EXPECT_TRUE(server.model.groups.empty());
    // Indices and visibility must be the same on both sides, so that an object number means the
    // same object to the server and the client.
    EXPECT_EQ(server.model.object_indices, client.model.object_indices);
    EXPECT_EQ(server.model.visibility, client.model.visibility);
    EXPECT_EQ(server.model.bone_count, 3u);
    for (const auto& [name, bone] : client.model.bones) EXPECT_EQ(server.model.bones.at(name).local_offset, bone.local_offset);
    // Shows that the text does give meshes, so the empty maps above come from the variant and not
    // from the input.
    EXPECT_FALSE(client.model.meshes.empty());
}

TEST(ModelImport, FacesNamingVerticesOrMaterialsOutsideTheirListsAreDropped) {
    // Records put together by hand: the reader empties faces naming a vertex outside
    // their object itself, but keeps material indices as written, so the builder
    // checks those.
    mqo document;
    // With a single material, 0 is the only valid index.
    document.materials.resize(1);
    mqo::Object& o = document.objects["body"];
    o.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto face = [](std::vector<int32_t> v, int32_t m) {
        _MQOFACE f;
        f.vertex_indices = std::move(v);
        f.material_index = m;
        return f;
    };
    // The first two faces name vertex 3 and vertex -1, where only 0 to 2 exist; the next two name
    // materials 1 and -7. Only the last face is whole.
    o.faces = {face({0, 1, 3}, 0), face({0, -1, 2}, 0), face({0, 1, 2}, 1), face({0, 1, 2}, -7), face({0, 1, 2}, 0)};
    Material_vertex_lists lists;
    // The return value is the number of faces dropped, not the number kept.
    EXPECT_EQ(build_object_vertices(document, o, nullptr, lists), 4u);
    // A dropped face must not leave an empty list behind for its material, or there would be an
    // entry for 1 or -7.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists.at(0).size(), 3u);
}

TEST(ModelImport, PartsCountVerticesInThirtyTwoBits) {
    // 21,846 triangles of one material: 65,538 vertices, beyond a 16-bit count.
    std::vector<std::string> face_lines(21846, "3 V(0 1 2) M(0)");
    Built b;
    build(b, mqo_text(MATERIALS, object_chunk("big", {"0 0 0", "1 0 0", "0 1 0"}, face_lines)), skin_text(1, {}));
    const Mesh_part& part = only_part(b.model, "big", 0);
    EXPECT_EQ(part.vertex_count, 65538u);
    EXPECT_EQ(part.vertices.size(), 65538u);
}

TEST(ModelImport, SkeletonsThatCannotBeBuiltAreRefusedWithOneLine) {
    // The bones are made by hand because the skin reader repairs or drops such skeletons itself,
    // and the model's own checks would not be reached.
    auto bone = [](const char* name, const char* parent) {
        mki::BONE b;
        b.name = name;
        b.coordinate = parent;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<mki::BONE> bones;
        const char* said;
    };
    std::vector<mki::BONE> too_many;
    // The "<=" gives one bone more than MODEL_MAX_BONES allows.
    for (uint32_t i = 0; i <= MODEL_MAX_BONES; ++i) too_many.push_back(bone(("b" + std::to_string(i)).c_str(), ""));
    const Case cases[] = {
        {"too many bones", too_many, "more than the 82"},
        {"a name twice", {bone("a", ""), bone("b", "a"), bone("a", "")}, "a second bone named"},
        {"a missing parent", {bone("a", ""), bone("b", "nobody")}, "no bone of the skeleton"},
        {"a loop of parents", {bone("a", ""), bone("b", "c"), bone("c", "b")}, "parents loop"},
        {"its own parent", {bone("a", "a")}, "parents loop"},
    };
    for (const Case& c : cases) {
        mki skin;
        skin.characters.emplace_back();
        skin.characters[0].skeleton.emplace();
        skin.characters[0].skeleton->bones = c.bones;
        Model model;
        // Starts as true, so the false below has to come from the call.
        bool built = true;
        const std::string out = console_of([&] { built = model.build_skeleton(skin); });
        EXPECT_FALSE(built) << c.name;
        EXPECT_EQ(data_test::line_count(out), 1) << c.name << ": " << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << c.name << ": " << out;
        // A refusal may not leave half a skeleton: the count, the named bones and the roots are
        // all empty, even where the first bones were good.
        EXPECT_EQ(model.bone_count, 0u) << c.name;
        EXPECT_TRUE(model.bones.empty()) << c.name;
        EXPECT_TRUE(model.root_bones.empty()) << c.name;
    }
    // The most the shader constants hold is accepted.
    mki skin;
    skin.characters.emplace_back();
    skin.characters[0].skeleton.emplace();
    // Takes off the one bone too many and so tests the limit itself. The row in the table has its
    // own copy and is not touched.
    too_many.pop_back();
    skin.characters[0].skeleton->bones = too_many;
    Model model;
    EXPECT_TRUE(model.build_skeleton(skin));
    EXPECT_EQ(model.bone_count, MODEL_MAX_BONES);
}

TEST(ModelImport, RefusedSkeletonLeavesTheModelEmpty) {
    mki skin;
    mqo document;
    parse_mqo(document, mqo_text(MATERIALS, triangle_object("body")));
    parse(skin, skin_text(1, {}));
    // A repeated bone, which the reader itself would have dropped.
    skin.characters[0].skeleton->bones.push_back(skin.characters[0].skeleton->bones[0]);
    Model model;
    bool ok = true;
    console_of([&] { ok = model_build_character(model, nullptr, document, skin); });
    EXPECT_FALSE(ok);
    // The objects in the document are good, but without a skeleton none of them may stay in the
    // model, neither as meshes nor as indices.
    EXPECT_TRUE(model.meshes.empty());
    EXPECT_TRUE(model.object_indices.empty());
}

TEST(ModelImport, DeviceBuffersPerPartAndTheFirstRefusalStops) {
    // Objects a and b have one part each and c has two, one per material, which makes the four
    // buffers expected below.
    const std::string objects = triangle_object("a") + triangle_object("b") +
                                object_chunk("c", {"0 0 0", "1 0 0", "0 1 0"}, {"3 V(0 1 2) M(0)", "3 V(0 2 1) M(1)"});
    // Declared before the model so that it is destroyed after it; the model gives its buffers back
    // to the device in its destructor.
    Recording_device device;
    Built b;
    build(b, mqo_text(MATERIALS, objects), skin_text(1, {}), &device);
    // The lock was taken once per object stored.
    EXPECT_EQ(device.locks, 3);
    {
        // The caller holds the device lock while buffers are made, and the block around it ends
        // the hold before the next step.
        Model_device_lock lock(&device);
        ASSERT_TRUE(b.model.create_device_objects(&device));
    }
    EXPECT_EQ(device.buffers_made, 4);
    for (const auto& [object, parts] : b.model.meshes)
        for (const auto& [material, part] : parts) {
            ASSERT_NE(part.buffer, nullptr) << object << material;
            const auto* buffer = static_cast<const Recording_device::Buffer*>(part.buffer);
            ASSERT_EQ(buffer->vertices.size(), part.vertices.size());
            // The buffer must hold the vertices byte for byte, with nothing converted on the way.
            EXPECT_EQ(std::memcmp(buffer->vertices.data(), part.vertices.data(), part.vertices.size() * sizeof(Skin_vertex)), 0);
        }
    // Making them again changes nothing.
    {
        Model_device_lock lock(&device);
        EXPECT_TRUE(b.model.create_device_objects(&device));
    }
    EXPECT_EQ(device.buffers_made, 4);
    b.model.release_device_objects();
    EXPECT_EQ(device.buffers_released, 4);
    // The pointers are cleared as well as released, and that is what lets the parts get new
    // buffers below.
    for (const auto& [object, parts] : b.model.meshes)
        for (const auto& [material, part] : parts) EXPECT_EQ(part.buffer, nullptr);

    // The second part refused: it and the later ones stay without a buffer.
    device.refuse_after = device.buffers_made + 1;
    {
        Model_device_lock lock(&device);
        EXPECT_FALSE(b.model.create_device_objects(&device));
    }
    int with = 0, without = 0;
    for (const auto& [object, parts] : b.model.meshes)
        for (const auto& [material, part] : parts) (part.buffer ? with : without) += 1;
    EXPECT_EQ(with, 1);
    EXPECT_EQ(without, 3);
    // Having no device is a failure too, not an empty success.
    EXPECT_FALSE(b.model.create_device_objects(nullptr));
}

TEST(ModelImport, ModelDestroyedWithBuffersGivesThemBack) {
    Recording_device device;
    {
        Built b;
        build(b, mqo_text(MATERIALS, triangle_object("a")), skin_text(1, {}), &device);
        // Destroyed before the model, as the later of the two, so the lock is already given back
        // when the model releases its buffer.
        Model_device_lock lock(&device);
        ASSERT_TRUE(b.model.create_device_objects(&device));
    }
    EXPECT_EQ(device.buffers_made, 1);
    EXPECT_EQ(device.buffers_released, 1);
}

// ---- loaders and files ---------------------------------------------------------------

class ModelFiles : public data_test::Temp_folder_test {
protected:
    // The loaders are given bare file names and look in the pack "trchara", here its loose folder.
    // The set is small enough to count: two objects, two bones, one motion "m" and one index entry
    // that puts b1 on layer 1.
    void write_character(const std::string& prefix) {
        data_test::write_file("trchara_d/" + prefix + ".mqo",
                              mqo_text(MATERIALS, triangle_object("body") + triangle_object("select:g")));
        data_test::write_file("trchara_d/" + prefix + ".mki", skin_text(2, {{1, "\t\t\t\t0 ( 1.0 )\n"}}));
        data_test::write_file("trchara_d/" + prefix + ".mkm",
                              "motions\nMotion {\n\tname = \"m\"\n\tendframe = 5\n}\n");
        data_test::write_file("trchara_d/" + prefix + ".mix", "index\nMotionIndex {\n\tb1 1\n}\n");
    }
};

TEST_F(ModelFiles, MainModelReportsAMissingFileAndKeepsWhatItRead) {
    write_character("c");
    Model_manager manager(Model_variant::client);
    Model_slot slot;
    bool ok = false;
    std::string out = console_of([&] { ok = manager.load_character_model(slot, "c.mqo", "c.mki", "c.mkm"); });
    EXPECT_TRUE(ok) << out;
    EXPECT_EQ(out, "");
    ASSERT_NE(slot.main(), nullptr);
    EXPECT_EQ(slot.main()->bone_count, 2u);
    EXPECT_NE(slot.main()->motions.find("m"), nullptr);

    // The motions are missing: the rest is built, the failure said and returned.
    Model* before = slot.main();
    // The other two files are good, so what is missing can only be the motions.
    out = console_of([&] { ok = manager.load_character_model(slot, "c.mqo", "c.mki", "none.mkm"); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("none.mkm could not be read"), std::string::npos) << out;
    ASSERT_NE(slot.main(), nullptr);
    EXPECT_NE(slot.main(), before) << "a loader makes a fresh model";
    EXPECT_EQ(slot.main()->bone_count, 2u);
    EXPECT_EQ(slot.main()->object_indices.size(), 2u);

    // No text model at all: an empty model stays in the slot.
    out = console_of([&] { ok = manager.load_character_model(slot, "none.mqo", "c.mki", "c.mkm"); });
    EXPECT_FALSE(ok);
    // The main model differs from the lighter ones here: its slot keeps an empty model when the
    // text model is missing, while theirs is emptied.
    ASSERT_NE(slot.main(), nullptr);
    EXPECT_TRUE(slot.main()->meshes.empty());
}

TEST_F(ModelFiles, LighterModelsEmptyTheirSlotWithoutATextModelAndTheServerLoadsNone) {
    write_character("c");
    // The loaders for both lighter models have the same signature, so a pointer to member lets one
    // loop test the two.
    Model_manager client(Model_variant::client), server(Model_variant::server);
    using Loader = bool (Model_manager::*)(Model_slot&, std::string_view, std::string_view);
    const struct {
        Model_detail detail;
        Loader load;
    } lighter[] = {{MODEL_MIDDLE, &Model_manager::load_character_model_m},
                   {MODEL_FAR, &Model_manager::load_character_model_s}};
    for (const auto& l : lighter) {
        SCOPED_TRACE(static_cast<int>(l.detail));
        Model_slot slot;
        const auto load = [&](const char* mqo_file, const char* mki_file) {
            bool ok = false;
            const std::string out = console_of([&] { ok = (client.*l.load)(slot, mqo_file, mki_file); });
            return std::pair{ok, out};
        };
        auto [ok, out] = load("c.mqo", "c.mki");
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, "");
        ASSERT_NE(slot.get(l.detail), nullptr);
        EXPECT_EQ(slot.get(l.detail)->bone_count, 2u);
        // Lighter models take no motion file, so their motion list stays empty.
        EXPECT_TRUE(slot.get(l.detail)->motions.motions.empty());

        // The text model read but not its skin: said, and kept without a skeleton.
        std::tie(ok, out) = load("c.mqo", "none.mki");
        EXPECT_TRUE(ok);
        EXPECT_NE(out.find("none.mki could not be read"), std::string::npos) << out;
        ASSERT_NE(slot.get(l.detail), nullptr);
        EXPECT_EQ(slot.get(l.detail)->bone_count, 0u);
        EXPECT_EQ(slot.get(l.detail)->object_indices.size(), 2u);
        // Two triangles give six vertices. With no bones and no pairs each one falls back to
        // weight 1 on index 0, and the count makes sure that the loop saw them all.
        size_t vertices = 0;
        for (const auto& [object, parts] : slot.get(l.detail)->meshes)
            for (const auto& [material, part] : parts)
                for (const Skin_vertex& v : part.vertices) {
                    EXPECT_EQ(v.weights[0], 1.0f) << object;
                    EXPECT_EQ(v.indices[0], 0) << object;
                    ++vertices;
                }
        EXPECT_EQ(vertices, 6u);

        // No text model (a machine without this model) or no file name: quietly empty.
        for (const char* mqo_file : {"none.mqo", ""}) {
            // Fills the slot first, so that finding it empty afterwards proves that the failed
            // load cleared it.
            ASSERT_TRUE(load("c.mqo", "c.mki").first);
            std::tie(ok, out) = load(mqo_file, "c.mki");
            EXPECT_FALSE(ok) << mqo_file;
            EXPECT_EQ(out, "") << mqo_file;
            EXPECT_EQ(slot.get(l.detail), nullptr) << mqo_file;
        }
    }

    Model_slot server_slot;
    // Skipping the model is a success on the server, so a caller must not take true to mean that
    // the slot is filled.
    EXPECT_TRUE(server.load_character_model_s(server_slot, "c.mqo", "c.mki"));
    EXPECT_TRUE(server_slot.empty());
}

TEST_F(ModelFiles, MotionIndexGoesToTheMainModel) {
    write_character("c");
    Model_manager manager(Model_variant::client);
    Model_slot slot;
    // The file exists, but the slot has no main model to take the index, so the load fails. The
    // model has to be loaded first, and since each model load makes a fresh model, the index has
    // to follow it each time.
    std::string out = console_of([&] { EXPECT_FALSE(manager.load_character_mix(slot, "c.mix")); });
    EXPECT_NE(out.find("c.mix could not be read"), std::string::npos);
    ASSERT_TRUE(manager.load_character_model(slot, "c.mqo", "c.mki", "c.mkm"));
    EXPECT_TRUE(manager.load_character_mix(slot, "c.mix"));
    EXPECT_EQ(slot.main()->motion_index.loaded, 1);
    // Bone 1 is b1, which the index file puts on layer 1; with two layers that layer exists.
    EXPECT_EQ(slot.main()->bone_layer(*slot.main()->bone_at(1), 2), 1);
}

TEST_F(ModelFiles, MaterialTexturesComeFromTheCacheOrThePack) {
    const std::vector<uint8_t> png = [] {
        const uint8_t rgba[4 * 4 * 4] = {};
        return qv::encode_png_rgba(4, 4, rgba);
    }();
    data_test::write_file("pk_d/t.png", png);
    data_test::write_file("pk_d/bad.png", std::string("not an image"));
    std::vector<_MQOMATERIAL> materials(5);
    // Materials 0 and 3 share a file, 1 names none, 2 names one that is not there, and 4 names a
    // file that is not an image.
    const char* textures[] = {"t.png", "", "missing.png", "t.png", "bad.png"};
    for (size_t i = 0; i < materials.size(); ++i) {
        materials[i].name = "m" + std::to_string(i);
        materials[i].tex = textures[i];
    }
    Recording_device device;
    Texture_cache cache;
    Model model, second;
    std::string out = console_of([&] {
        model.load_material_textures(&device, cache, "pk", materials);
        second.load_material_textures(&device, cache, "pk", materials);
    });
    EXPECT_NE(out.find("bad.png"), std::string::npos) << out;
    EXPECT_EQ(model.material_names, (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
    // The list has one place per material, with null where there is no texture, so a material
    // index can be used on it directly.
    ASSERT_EQ(model.material_textures.size(), 5u);
    ASSERT_NE(model.material_textures[0], nullptr);
    EXPECT_EQ(model.material_textures[0]->width(), 4);
    EXPECT_EQ(model.material_textures[1], nullptr);
    EXPECT_EQ(model.material_textures[2], nullptr);
    EXPECT_EQ(model.material_textures[3], model.material_textures[0]);
    EXPECT_EQ(model.material_textures[4], nullptr);
    EXPECT_EQ(second.material_textures, model.material_textures);
    // Across two models and four uses of "t.png" the device makes one texture; the second model
    // gets the same pointers from the cache.
    EXPECT_EQ(device.textures_made, 1);
    // Files that were missing or could not be decoded leave no entry behind.
    ASSERT_EQ(cache.entries.size(), 1u);
    EXPECT_EQ(cache.entries[0]->file, "t.png");
    EXPECT_EQ(cache.entries[0]->pack, "pk");
    // The cache owns the textures. After this the pointers still held by the two models must not
    // be followed.
    cache.free();
    EXPECT_EQ(device.textures_released, 1);
    EXPECT_TRUE(cache.entries.empty());

    // Without a device nothing is read; the server keeps no textures at all.
    Model no_device, server(Model_variant::server);
    no_device.load_material_textures(nullptr, cache, "pk", materials);
    server.load_material_textures(&device, cache, "pk", materials);
    // The places are there even without a device, all null, whereas the server keeps neither
    // textures nor names.
    EXPECT_EQ(no_device.material_textures, std::vector<Device_texture*>(5, nullptr));
    EXPECT_TRUE(server.material_textures.empty());
    EXPECT_TRUE(server.material_names.empty());
    EXPECT_EQ(device.textures_made, 1);
}

TEST_F(ModelFiles, CharacterDefinitionNumberMustNameASlot) {
    write_character("c");
    _CHARFILE_DATA definition;
    // The definition is cleared before the four names are copied in, so the file names of the
    // lighter models stay unset.
    definition.clear();
    std::strcpy(definition.mqo.file, "c.mqo");
    std::strcpy(definition.mki.file, "c.mki");
    std::strcpy(definition.mkm.file, "c.mkm");
    std::strcpy(definition.mix.file, "c.mix");
    Model_manager manager(Model_variant::client);
    // 14 is refused and 13 is accepted below, which pins the end of the range from both sides.
    definition.character_no = 14;
    std::string out = console_of([&] { EXPECT_FALSE(manager.load_character(definition)); });
    EXPECT_NE(out.find("character number 14 has no model slot"), std::string::npos);
    // The refusal comes before any loading: the files named are good, and still no slot is filled.
    for (const Model_slot& s : manager.characters) EXPECT_TRUE(s.empty());
    definition.character_no = 13;
    // The lighter models have no files here, and that does not make the whole load fail.
    EXPECT_TRUE(manager.load_character(definition));
    ASSERT_NE(manager.characters[13].main(), nullptr);
    EXPECT_EQ(manager.characters[13].main()->motion_index.loaded, 1);
    EXPECT_EQ(manager.characters[13].get(MODEL_MIDDLE), nullptr);  // no "m_" files named
}

} // namespace
