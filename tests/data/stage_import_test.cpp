// Stage and object import: marker objects into floor triangles, spawn points and the
// start point; kinds and groups by material name; neighbour links; the drawable
// objects beside the markers; files, textures and device objects.
#include "data/math/angles.h"
#include "data/model/model_manager.h"
#include "data/model/stage_import.h"
#include "data/pack_write.h"

#include "data_test_util.h"
#include "model_test_device.h"

#include <gtest/gtest.h>

#include <array>

using data_test::console_of;
using model_test::mqo_text;
using model_test::object_chunk;
using model_test::parse_mqo;
using model_test::Recording_device;

namespace {

// A vertex line for a point in the programs' axes (files store z negated).
std::string at(float x, float y, float z) {
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(-z);
}

const std::vector<std::string> MARKER_MATERIALS = {
    "\"pos_start\" col(1 1 1 1)",  "\"pos_start_r\" col(1 1 1 1)", "\"pos_start_b\" col(1 1 1 1)",
    "\"pos_start_c\" col(1 1 1 1)", "\"pos_item\" col(1 1 1 1)",   "\"pos_bom\" col(1 1 1 1)",
    "\"pos_core_r\" col(1 1 1 1)",  "\"pos_core_b\" col(1 1 1 1)", "\"elsewhere\" col(1 1 1 1)",
    "\"b_ground\" col(1 1 1 1)",    "\"b_regions\" col(1 1 1 1)",  "\"b_dead\" col(1 1 1 1)",
    "\"moveUV_sea\" col(1 1 1 1) tex(\"sea.png\")",
};

struct Stage {
    Model model;
    Map_data map;
    Stage_floor_notes notes;
    std::string console;
    explicit Stage(const std::string& text, Model_variant variant = Model_variant::client) : model(variant) {
        mqo document;
        parse_mqo(document, text);
        console = console_of([&] { notes = stage_build(model, document, map); });
    }
};

// A floor face of three points, wound for the floor test, with a material.
struct Floor_face {
    Vec3 p[3];
    int material;
};

std::string bounds_object(const std::vector<Floor_face>& faces) {
    std::vector<std::string> vertices, lines;
    for (const Floor_face& f : faces) {
        const int base = static_cast<int>(vertices.size());
        for (const Vec3& p : f.p) vertices.push_back(at(p.x, p.y, p.z));
        std::string line = "3 V(" + std::to_string(base) + " " + std::to_string(base + 1) + " " + std::to_string(base + 2) + ")";
        if (f.material >= 0) line += " M(" + std::to_string(f.material) + ")";
        lines.push_back(line);
    }
    return object_chunk("bounds", vertices, lines);
}

// A floor triangle around (x, z) at height y, wound so its inside holds the centre.
Floor_face floor_at(float x, float y, float z, int material = -1) {
    return {{{x - 100, y, z - 100}, {x, y, z + 100}, {x + 100, y, z - 100}}, material};
}

TEST(StageImport, SpawnPointsTakeTheirGroupFromTheMaterialNameAndFaceTheOrigin) {
    // Each triangle's corners sum to three times its centre, so the centre is exact.
    // The yaw is that of the direction to the origin: 0 along +z, 90 along +x.
    struct Case {
        int material;            // -1: none
        Vec3 centre;
        uint8_t group;
        float yaw;
    };
    const Case cases[] = {
        {0, {100, 10, 0}, 0, -90.0f},   {1, {0, 10, 100}, 1, 180.0f},   {2, {-100, 10, 0}, 2, 90.0f},
        {3, {0, 10, -100}, 3, 0.0f},    {4, {100, 10, 100}, 4, -135.0f}, {5, {-100, 10, 100}, 5, 135.0f},
        {6, {100, 10, -100}, 6, -45.0f}, {7, {-100, 10, -100}, 7, 45.0f}, {8, {200, 10, 0}, 0, -90.0f},
        {-1, {0, 10, 200}, 0, 180.0f},
    };
    std::vector<std::string> vertices, faces;
    for (const Case& c : cases) {
        const Vec3 m = c.centre;
        const int base = static_cast<int>(vertices.size());
        vertices.push_back(at(m.x - 30, m.y, m.z - 15));
        vertices.push_back(at(m.x + 30, m.y, m.z - 15));
        vertices.push_back(at(m.x, m.y, m.z + 30));
        std::string face = "3 V(" + std::to_string(base) + " " + std::to_string(base + 1) + " " + std::to_string(base + 2) + ")";
        if (c.material >= 0) face += " M(" + std::to_string(c.material) + ")";
        faces.push_back(face);
    }
    Stage s(mqo_text(MARKER_MATERIALS, object_chunk("startpos", vertices, faces)));
    ASSERT_EQ(s.map.spawn_points.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const _SPAWNPOINT& p = s.map.spawn_points[i];
        EXPECT_EQ(p.group, cases[i].group);
        EXPECT_EQ(p.position, cases[i].centre);
        EXPECT_NEAR(p.yaw, cases[i].yaw, 1e-4f);
        EXPECT_EQ(p.in_use, 0);
    }
    EXPECT_TRUE(s.model.object_indices.empty());
    EXPECT_TRUE(s.model.meshes.empty());
}

TEST(StageImport, FloorKindsByMaterialName) {
    // A material index the file does not define names no material: walkable, as -1.
    const std::pair<int, int8_t> cases[] = {{-1, FLOOR_KIND_GROUND}, {9, FLOOR_KIND_GROUND}, {10, FLOOR_KIND_REGION},
                                            {11, FLOOR_KIND_DEAD},   {8, FLOOR_KIND_SOLID},  {0, FLOOR_KIND_SOLID},
                                            {99, FLOOR_KIND_GROUND}};
    std::vector<Floor_face> faces;
    for (size_t i = 0; i < std::size(cases); ++i) faces.push_back(floor_at(300.0f * static_cast<float>(i), 0, 0, cases[i].first));
    Stage s(mqo_text(MARKER_MATERIALS, bounds_object(faces)));
    ASSERT_EQ(s.map.grid.triangles.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(s.map.grid.triangles[i].blocking, cases[i].second) << i;
    EXPECT_EQ(s.console, "");
}

TEST(StageImport, FloorTrianglesAreTheFacesCornersInOrderWithTheirBounds) {
    // A ramp rising 1 in 10 toward +z, every corner at positive coordinates.
    const Vec3 p0{300, 0, 300}, p1{300, 30, 600}, p2{600, 0, 300};
    Stage s(mqo_text(MARKER_MATERIALS, bounds_object({{{p0, p1, p2}, -1}})));
    ASSERT_EQ(s.map.grid.triangles.size(), 1u);
    const _FLOORTRIANGLE& t = s.map.grid.triangles[0];
    EXPECT_EQ(t.corners[0], p0);
    EXPECT_EQ(t.corners[1], p1);
    EXPECT_EQ(t.corners[2], p2);
    // Corners sum to (1200, 30, 1200); times the single-precision third that rounds to:
    EXPECT_EQ(t.centre, (Vec3{400, 10, 400}));
    // The farthest corner is p1, at (-100, 20, 200) from the centre: sqrt(50400).
    EXPECT_NEAR(t.radius, 224.49944f, 1e-3f);
    // Edge k through corners k and k + 1: a = dz, b = -dx, c = -a x - b z.
    const float edges[3][3] = {{300, 0, -90000}, {-300, -300, 270000}, {0, 300, -90000}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(t.edges[k].a, edges[k][0]) << k;
        EXPECT_EQ(t.edges[k].b, edges[k][1]) << k;
        EXPECT_EQ(t.edges[k].c, edges[k][2]) << k;
    }
    // Normal (p1 - p0) x (p2 - p0) = (0, 90000, -9000), over its length 9000 sqrt(101);
    // d = -(normal . p0) = 300 / sqrt(101).
    EXPECT_EQ(t.plane.a, 0.0f);
    EXPECT_NEAR(t.plane.b, 0.99503719f, 1e-6f);
    EXPECT_NEAR(t.plane.c, -0.09950372f, 1e-6f);
    EXPECT_NEAR(t.plane.d, 29.851116f, 1e-4f);
    EXPECT_EQ(t.blocking, FLOOR_KIND_GROUND);
    EXPECT_EQ(s.map.grid.minimum, (Vec3{0, 0, 0}));
    EXPECT_EQ(s.map.grid.maximum, (Vec3{600, 30, 600}));
    // The grid answers at the triangle's centre, where the ramp is 10 high.
    ASSERT_TRUE(s.map.grid.build());
    int32_t cached = -1;
    EXPECT_EQ(s.map.grid.find_floor(cached, Vec3{400, 11, 400}), 0);
    EXPECT_NEAR(s.map.grid.height_at(0, 400, 400), 10.0f, 1e-4f);
}

TEST(StageImport, NeighboursShareTwoVertexIndices) {
    // Faces 0 and 1 share the edge between vertices 1 and 2; face 2 touches face 1 at
    // one vertex only.
    const std::string bounds = object_chunk(
        "bounds", {at(0, 0, 0), at(0, 0, 200), at(200, 0, 0), at(200, 0, 200), at(400, 0, 200)},
        {"3 V(0 1 2)", "3 V(2 1 3)", "3 V(3 4 2)"});
    Stage s(mqo_text(MARKER_MATERIALS, bounds));
    ASSERT_EQ(s.map.grid.triangles.size(), 3u);
    const auto links = [&](size_t i) {
        const int32_t* n = s.map.grid.triangles[i].neighbours;
        return std::vector<int32_t>{n[0], n[1], n[2]};
    };
    EXPECT_EQ(links(0), (std::vector<int32_t>{-1, 1, -1}));  // edge 1: vertices 1 and 2
    EXPECT_EQ(links(1), (std::vector<int32_t>{0, -1, 2}));    // edge 2: vertices 3 and 2
    EXPECT_EQ(links(2), (std::vector<int32_t>{-1, -1, 1}));   // edge 2: vertices 2 and 3
}

TEST(StageImport, BothNeighbourSearchesGiveTheLinksWorkedOutByHand) {
    using Links = std::vector<std::array<int32_t, 3>>;
    struct Case {
        const char* name;
        std::vector<std::vector<int32_t>> faces;
        Links links;
    };
    const Case cases[] = {
        // Face 0's edge 1 (1, 2) is shared by faces 1 and 2: the first in face order
        // takes it. The quad (face 3) holds edges (0, 1) and (1, 3) but links nothing.
        // Face 4 repeats vertex 3: its edge (3, 3) finds no face holding two 3s; edge
        // (3, 1) takes face 1, so edge (1, 3) may not take it again. Face 5 touches
        // nothing; face 6 has no corners (as the reader leaves a face it refused).
        {"first in face order, other corner counts, repeated corners",
         {{0, 1, 2}, {2, 1, 3}, {1, 2, 4}, {0, 1, 2, 3}, {3, 3, 1}, {5, 6, 7}, {}},
         {{-1, 1, -1}, {0, -1, 4}, {0, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, -1}}},
        // Faces 0 and 1 are one triangle both ways round: face 0's edge 0 takes face 1,
        // and its edges 1 and 2, which face 1 also holds, go on to the next faces.
        {"a face taken by an earlier edge is passed over",
         {{0, 1, 2}, {2, 1, 0}, {1, 2, 3}},
         {{1, 2, -1}, {0, -1, -1}, {0, -1, -1}}},
    };
    using Search = void (*)(const mqo::Object&, std::vector<_FLOORTRIANGLE>&);
    const std::pair<const char*, Search> searches[] = {{"indexed", stage_face_neighbours},
                                                       {"every face", stage_face_neighbours_naive}};
    for (const Case& c : cases) {
        mqo::Object object;
        object.vertices.resize(8);
        for (const auto& corners : c.faces) object.faces.push_back({corners, -1, {}, {}});
        for (const auto& [search_name, search] : searches) {
            SCOPED_TRACE(std::string(c.name) + ", " + search_name);
            std::vector<_FLOORTRIANGLE> triangles(object.faces.size());
            search(object, triangles);
            Links got;
            for (const _FLOORTRIANGLE& t : triangles) got.push_back({t.neighbours[0], t.neighbours[1], t.neighbours[2]});
            EXPECT_EQ(got, c.links);
        }
    }
}

TEST(StageImport, TriangleIStaysFaceIWhenTheReaderRefusesFaces) {
    // Face 1 names a vertex the object lacks and face 3 has an unreadable vertex list:
    // the reader refuses both, and each leaves a solid placeholder in its place.
    const std::string bounds =
        object_chunk("bounds", {at(0, 0, 0), at(0, 0, 200), at(200, 0, 0), at(200, 0, 200)},
                     {"3 V(0 1 2)", "3 V(0 1 9)", "3 V(2 1 3)", "3 V(0 x 2)"});
    Stage s(mqo_text(MARKER_MATERIALS, bounds));
    ASSERT_EQ(s.map.grid.triangles.size(), 4u);
    const auto& t = s.map.grid.triangles;
    EXPECT_EQ(t[2].corners[0], (Vec3{200, 0, 0}));
    EXPECT_EQ(t[2].corners[1], (Vec3{0, 0, 200}));
    EXPECT_EQ(t[2].corners[2], (Vec3{200, 0, 200}));
    EXPECT_EQ(t[0].blocking, FLOOR_KIND_GROUND);
    EXPECT_EQ(t[2].blocking, FLOOR_KIND_GROUND);
    for (size_t i : {size_t{1}, size_t{3}}) {
        EXPECT_EQ(t[i].blocking, FLOOR_KIND_SOLID) << i;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(t[i].neighbours[k], -1) << i;
    }
    // Faces 0 and 2 share the edge between vertices 1 and 2 and name each other.
    EXPECT_EQ(t[0].neighbours[1], 2);
    EXPECT_EQ(t[2].neighbours[0], 0);
    EXPECT_EQ(s.notes.placeholder_faces, 2u);
    // The floor under a point inside face 2 is triangle 2.
    ASSERT_TRUE(s.map.grid.build());
    int32_t cached = -1;
    EXPECT_EQ(s.map.grid.find_floor(cached, Vec3{150, 1, 150}), 2);
    EXPECT_EQ(s.map.grid.find_floor(cached, Vec3{50, 1, 50}), 0);
}

TEST(StageImport, FacesWithoutThreeCornersKeepTheirPlaceAsBlockingTriangles) {
    const std::string bounds = object_chunk(
        "bounds", {at(0, 0, 0), at(0, 0, 200), at(200, 0, 0), at(200, 0, 200)},
        {"3 V(0 1 2)", "4 V(0 1 3 2)", "3 V(2 1 3)"});
    Stage s(mqo_text(MARKER_MATERIALS, bounds));
    ASSERT_EQ(s.map.grid.triangles.size(), 3u);
    EXPECT_GT(s.map.grid.triangles[1].blocking, 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.map.grid.triangles[1].neighbours[k], -1);
    EXPECT_EQ(s.map.grid.triangles[0].neighbours[1], 2);  // face 2, triangle 2
    EXPECT_EQ(s.notes.placeholder_faces, 1u);
    EXPECT_EQ(data_test::line_count(s.console), 1) << s.console;
}

TEST(StageImport, UprightTrianglesKeepTheirKindUnlessItIsWalkable) {
    // An upright triangle has no floor height: a walkable one becomes solid, the other
    // kinds stay as their material names them.
    const std::pair<int, int8_t> upright[] = {{-1, FLOOR_KIND_SOLID}, {9, FLOOR_KIND_SOLID},  {8, FLOOR_KIND_SOLID},
                                              {10, FLOOR_KIND_REGION}, {11, FLOOR_KIND_DEAD}};
    std::vector<Floor_face> faces;
    for (size_t i = 0; i < std::size(upright); ++i) {
        const float x = 300.0f * static_cast<float>(i);
        faces.push_back({{{x, 0, 0}, {x, 100, 0}, {x + 100, 0, 0}}, upright[i].first});
    }
    Floor_face backwards = floor_at(2000, 0, 0);
    std::swap(backwards.p[1], backwards.p[2]);
    Floor_face dead = floor_at(2400, 0, 0, 11);
    std::swap(dead.p[1], dead.p[2]);                       // not walkable: its winding does not matter
    faces.push_back(backwards);
    faces.push_back(dead);
    faces.push_back(floor_at(2800, 0, 0));
    Stage s(mqo_text(MARKER_MATERIALS, bounds_object(faces)));
    ASSERT_EQ(s.map.grid.triangles.size(), std::size(upright) + 3);
    for (size_t i = 0; i < std::size(upright); ++i) EXPECT_EQ(s.map.grid.triangles[i].blocking, upright[i].second) << i;
    EXPECT_EQ(s.map.grid.triangles[std::size(upright)].blocking, FLOOR_KIND_GROUND);
    // Two walkable upright triangles made solid, one walkable triangle wound the other way.
    EXPECT_EQ(s.notes.vertical, 2u);
    EXPECT_EQ(s.notes.wound_backwards, 1u);
    EXPECT_EQ(data_test::line_count(s.console), 2) << s.console;
}

TEST(StageImport, CameraTakesTheLastTriangleCentre) {
    const std::string camera = object_chunk(
        "camerapos", {at(0, 0, 0), at(30, 0, 0), at(0, 30, 0), at(300, 600, 900), at(330, 600, 900), at(300, 630, 900)},
        {"3 V(0 1 2)", "3 V(3 4 5)"});
    Stage s(mqo_text(MARKER_MATERIALS, camera));
    EXPECT_EQ(s.map.start_point, (Vec3{300 + 330 + 300, 600 + 600 + 630, 900 * 3}) * 0.33333334f);
}

TEST(StageImport, MarkersAreNotObjectsAndObjectIndicesSkipThem) {
    const std::string tri = "3 V(0 1 2) M(12)";
    const std::string objects = object_chunk("a", {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, {tri}) +
                                bounds_object({floor_at(0, 0, 0)}) +
                                object_chunk("b", {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, {tri}, 0) +
                                object_chunk("bone:c", {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, {tri}) +
                                object_chunk("camerapos", {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, {tri}) +
                                object_chunk("startpos", {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, {tri});
    Stage client(mqo_text(MARKER_MATERIALS, objects));
    EXPECT_EQ(client.model.object_indices, (std::map<std::string, uint32_t, std::less<>>{{"a", 0}, {"b", 1}}));
    EXPECT_EQ(client.model.visibility, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(client.model.meshes.size(), 2u);
    EXPECT_EQ(client.model.meshes.at("a").at(12).vertex_count, 3u);
    // Static models carry no skin.
    for (const Skin_vertex& v : client.model.meshes.at("a").at(12).vertices)
        for (int k = 0; k < 8; ++k) EXPECT_EQ(v.weights[k], 0.0f);
    EXPECT_EQ(client.map.spawn_points.size(), 1u);
    EXPECT_EQ(client.map.grid.triangles.size(), 1u);

    // The server reads the same markers and keeps the same objects, without meshes.
    Stage server(mqo_text(MARKER_MATERIALS, objects), Model_variant::server);
    EXPECT_EQ(server.model.object_indices, client.model.object_indices);
    EXPECT_EQ(server.model.visibility, client.model.visibility);
    EXPECT_TRUE(server.model.meshes.empty());
    EXPECT_EQ(server.map.spawn_points.size(), 1u);
    EXPECT_EQ(server.map.grid.triangles.size(), 1u);
    EXPECT_EQ(server.map.start_point, client.map.start_point);

    // In an object model the marker names are ordinary objects.
    Model object_model;
    mqo document;
    parse_mqo(document, mqo_text(MARKER_MATERIALS, objects));
    build_static_objects(object_model, nullptr, document, false);
    EXPECT_EQ(object_model.object_indices.size(), 5u);
    EXPECT_TRUE(object_model.meshes.contains("bounds"));
}

class StageFiles : public data_test::Temp_folder_test {};

TEST_F(StageFiles, StageFromItsPackWithTexturesAndDeviceObjects) {
    const uint8_t rgba[8 * 8 * 4] = {};
    data_test::write_file("map/st_d/sea.png", qv::encode_png_rgba(8, 8, rgba));
    const std::string text = mqo_text(
        MARKER_MATERIALS, object_chunk("sea", {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, {"3 V(0 1 2) M(12)"}) +
                              bounds_object({floor_at(0, 0, 0)}));
    // The map file in the archive, its texture only in the loose folder.
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(qv::build_pack_archive({{"st.mqo", {text.begin(), text.end()}, qv::Pack_method::zlib, "st.mqo"}},
                                       archive, error))
        << error;
    data_test::write_file("map/st", archive);
    Recording_device device;
    Model_manager manager(Model_variant::client, &device);
    Map_data map;
    bool ok = false;
    const std::string out =
        console_of([&] { ok = manager.create_map_model(manager.stage, manager.stage_textures, "map\\st", "st.mqo", map); });
    EXPECT_TRUE(ok) << out;
    EXPECT_EQ(out, "");
    const Model* stage = manager.stage.main();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(map.grid.triangles.size(), 1u);
    ASSERT_EQ(stage->material_textures.size(), MARKER_MATERIALS.size());
    ASSERT_NE(stage->material_textures[12], nullptr);
    EXPECT_EQ(stage->material_names[12], "moveUV_sea");
    EXPECT_EQ(manager.stage_textures.entries.size(), 1u);
    EXPECT_EQ(device.buffers_made, 1);
    EXPECT_NE(stage->meshes.at("sea").at(12).buffer, nullptr);
    EXPECT_EQ(device.depth, 0);
    // Every archive is closed at the end of a stage import.
    EXPECT_EQ(pack_registry().find("map\\st"), nullptr);
    Pack_data probe;
    ASSERT_TRUE(pack_registry().load("map\\st", "st.mqo", probe));
    EXPECT_NE(pack_registry().find("map\\st"), nullptr);

    manager.free_stage(map);
    EXPECT_EQ(manager.stage.main(), nullptr);
    EXPECT_EQ(device.buffers_released, 1);
    EXPECT_EQ(device.textures_released, 1);
    EXPECT_TRUE(map.grid.triangles.empty());
}

TEST_F(StageFiles, AStageThatCannotBeReadIsAFailureNotAnEmptyWorld) {
    Model_manager manager(Model_variant::client);
    Map_data map;
    bool ok = true;
    const std::string out =
        console_of([&] { ok = manager.create_map_model(manager.stage, manager.stage_textures, "map\\none", "none.mqo", map); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(data_test::line_count(out), 1);
    EXPECT_NE(out.find("none.mqo could not be read"), std::string::npos) << out;
    ASSERT_NE(manager.stage.main(), nullptr);
    EXPECT_TRUE(manager.stage.main()->object_indices.empty());
    EXPECT_TRUE(map.grid.triangles.empty());
    EXPECT_TRUE(map.spawn_points.empty());
    EXPECT_EQ(map.start_point, Vec3{});
}

TEST_F(StageFiles, ObjectModelsAndTheirSecondPack) {
    const uint8_t rgba[4 * 4 * 4] = {};
    data_test::write_file("second_d/s.png", qv::encode_png_rgba(4, 4, rgba));
    data_test::write_file("second_d/shot001.mqo",
                          mqo_text({"\"m\" col(1 1 1 1) tex(\"s.png\")"},
                                   object_chunk("bounds", {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, {"3 V(0 1 2) M(0)"})));
    Recording_device device;
    Model_manager manager(Model_variant::client, &device);
    EXPECT_EQ(manager.load_shot_models("first", "second"), 1);
    const Model* shot = manager.shots[1].main();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->meshes.at("bounds").at(0).vertex_count, 3u);
    ASSERT_EQ(shot->material_textures.size(), 1u);
    EXPECT_NE(shot->material_textures[0], nullptr);
    // A shot model found in neither pack keeps the empty model made for it.
    ASSERT_NE(manager.shots[0].main(), nullptr);
    EXPECT_TRUE(manager.shots[0].main()->meshes.empty());
    EXPECT_EQ(manager.shots[0].get(MODEL_MIDDLE), nullptr);
    // Device objects are made with the others, later.
    EXPECT_EQ(device.buffers_made, 0);
    EXPECT_TRUE(manager.create_device_objects());
    EXPECT_EQ(device.buffers_made, 1);
    manager.release_device_objects();
    EXPECT_EQ(device.buffers_released, 1);

    Model_manager server(Model_variant::server, &device);
    EXPECT_EQ(server.load_shot_models("first", "second"), SHOT_MODEL_SLOTS);
    for (const Model_slot& slot : server.shots) EXPECT_TRUE(slot.empty());
    EXPECT_EQ(server.device(), nullptr);
}

} // namespace
