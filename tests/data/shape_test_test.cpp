// The geometric hit tests, each on small shapes whose answers are exact in
// single precision, and the hit-box loader.
#include "data/hit/hitbox_list.h"
#include "data/hit/shape_test.h"
#include "data/model/mqo.h"

#include "data_test_util.h"
#include "model_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

using data_test::console_of;
using data_test::line_count;

namespace {

// Seeds the contact before a test runs. A test that returns true without writing its contact then
// shows up as (-999, -999, -999) in the failure text, instead of passing with whatever was there.
constexpr Vec3 MISS{-999, -999, -999};

// The contact a test gives, or nullopt for a miss.
template <class F>
std::optional<Vec3> contact_of(F&& test) {
    Vec3 c = MISS;
    if (!test(c)) return std::nullopt;
    return c;
}

// Results are compared as text. std::to_string prints six decimals, so differences well below a
// millionth vanish, while a negative zero prints as -0.000000 and does not match 0.000000.
std::string shown(const std::optional<Vec3>& c) {
    if (!c) return "miss";
    return "(" + std::to_string(c->x) + ", " + std::to_string(c->y) + ", " + std::to_string(c->z) + ")";
}

// The triangle (0,0,0), (10,0,0), (0,10,0) in the plane z = 0, normal +z.
const Vec3 TRI[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
// Built from the same corners in the same order as TRI, because the order decides which side the
// normal points to. TRI has to stay declared above it.
const Plane TRI_PLANE = plane_from_points(TRI[0], TRI[1], TRI[2]);

// One row of a test table. The factories in the tests return lambdas that copy their arguments,
// since the stored function is called after the factory's own parameters are gone.
struct Shape_case {
    const char* name;
    std::function<bool(Vec3&)> test;
    std::optional<Vec3> expected;
};

// Uses EXPECT rather than ASSERT, so one wrong case does not hide the ones after it; the case name
// says which row failed.
void run(const std::vector<Shape_case>& cases) {
    for (const Shape_case& c : cases) EXPECT_EQ(shown(contact_of(c.test)), shown(c.expected)) << c.name;
}

} // namespace

TEST(ShapeTest, PointAgainstWidenedSegment) {
    const Vec3 p{0, 0, 0}, q{10, 0, 0};
    // The expected contact is the foot of m on the axis, not a point on the surface: (5, 2, 0)
    // gives (5, 0, 0). A distance equal to the radius is a hit, and a foot exactly on q still
    // counts.
    auto at = [&](Vec3 m, float r) { return [=](Vec3& c) { return point_segment_hit(p, q, m, r, c); }; };
    run({
        {"within the radius", at({5, 2, 0}, 3), Vec3{5, 0, 0}},
        {"touching", at({5, 3, 0}, 3), Vec3{5, 0, 0}},
        {"just outside", at({5, 3, 0}, 2.99f), std::nullopt},
        {"at the end", at({10, 1, 0}, 2), Vec3{10, 0, 0}},
        {"beyond the end, within the radius of it: no end caps", at({10.5f, 0, 0}, 5), std::nullopt},
        {"before the start", at({-0.5f, 0, 0}, 5), std::nullopt},
        {"a segment of no length", [](Vec3& c) { return point_segment_hit({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 5, c); },
         std::nullopt},
    });
}

// Unlike point_segment_hit, which accepts a foot lying exactly on the segment's end, this check
// refuses both end points themselves.
TEST(ShapeTest, PointBetweenIsStrict) {
    EXPECT_TRUE(point_between({5, 0, 0}, {0, 0, 0}, {10, 0, 0}));
    EXPECT_FALSE(point_between({0, 0, 0}, {0, 0, 0}, {10, 0, 0}));
    EXPECT_FALSE(point_between({10, 0, 0}, {0, 0, 0}, {10, 0, 0}));
    EXPECT_FALSE(point_between({11, 0, 0}, {0, 0, 0}, {10, 0, 0}));
}

TEST(ShapeTest, CapsuleAgainstCapsule) {
    const Vec3 p0{-5, 0, 0}, p1{5, 0, 0};
    // The second axis runs along y at height z, so the axes are z apart and the radii add up to 2:
    // a height of 2 hits, 2.0001 does not. The contact lies r1 from the first axis towards the
    // second, hence z = 0.5 for r1 = 0.5. At height 0 that direction does not exist. With x = 6
    // the second axis passes beyond p1 at x = 5 and misses, though only 1 away.
    auto across = [&](float z, float x = 0, float r1 = 1, float r2 = 1) {
        return [=](Vec3& c) { return capsule_capsule_hit(p0, p1, {x, -5, z}, {x, 5, z}, r1, r2, c); };
    };
    // Both axes run along x here, so y is their distance: 1 is within the radius sum of 2, and 3
    // is not. Where the second sticks out past the first, the contact takes x = 10 from the
    // first's end; where it lies inside, it is q0's foot on the first axis, (2, 0, 0).
    auto along = [&](Vec3 q0, Vec3 q1) {
        return [=](Vec3& c) { return capsule_capsule_hit({0, 0, 0}, {10, 0, 0}, q0, q1, 1, 1, c); };
    };
    run({
        {"axes crossing exactly do not hit", across(0), std::nullopt},
        {"skew axes within reach: contact on the first surface", across(1.5f), Vec3{0, 0, 1}},
        {"skew, weighted by the first radius", across(1.5f, 0, 0.5f, 1.5f), Vec3{0, 0, 0.5f}},
        {"touching", across(2), Vec3{0, 0, 1}},
        {"out of reach", across(2.0001f), std::nullopt},
        {"closest point beyond an end", across(1, 6), std::nullopt},
        {"parallel, overlapping past the first's end plane", along({5, 1, 0}, {15, 1, 0}), Vec3{10, 1, 0}},
        {"parallel, the second inside the first's span", along({2, 1, 0}, {8, 1, 0}), Vec3{2, 0, 0}},
        {"parallel, too far apart", along({5, 3, 0}, {15, 3, 0}), std::nullopt},
        {"parallel, end to end without overlap", along({20, 1, 0}, {30, 1, 0}), std::nullopt},
        {"a capsule of no length", along({5, 1, 0}, {5, 1, 0}), std::nullopt},
    });
}

TEST(ShapeTest, SegmentAgainstTriangle) {
    // The width counts against the edges only and does not lengthen the segment: one that starts 1
    // above the face with width 1 still misses. Beside an edge the reach is w + 1, so 1.5 away
    // hits and 3 away does not. The contact's y of -0.5 is -1.5 plus the width of 1.
    auto seg = [](Vec3 s0, Vec3 s1, float w = 1) {
        return [=](Vec3& c) { return segment_triangle_hit(c, TRI, s0, s1, w, TRI_PLANE); };
    };
    run({
        {"through the face", seg({2, 2, -5}, {2, 2, 5}), Vec3{2, 2, 0}},
        {"exactly through an edge counts as inside", seg({5, 0, -5}, {5, 0, 5}), Vec3{5, 0, 0}},
        {"exactly through a corner", seg({0, 0, -5}, {0, 0, 5}), Vec3{0, 0, 0}},
        {"not reaching the plane", seg({2, 2, 1}, {2, 2, 5}), std::nullopt},
        {"parallel to the plane", seg({2, 2, 1}, {3, 2, 1}), std::nullopt},
        {"outside an edge, beyond the edge capsule", seg({5, -3, -5}, {5, -3, 5}), std::nullopt},
        // Outside edge 0 by 1.5: the segment (radius 1) meets the edge (radius 1);
        // the contact lies on the segment's surface towards the edge.
        {"outside an edge, within the edge capsule", seg({5, -1.5f, -5}, {5, -1.5f, 5}), Vec3{5, -0.5f, 0}},
        {"a triangle without area",
         [](Vec3& c) {
             const Vec3 flat[3] = {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}};
             // Three equal corners give a zero normal and edges of no length, so neither the plane
             // nor the edges can report a hit, even though the segment runs exactly through the
             // point.
             const Plane none = plane_from_points(flat[0], flat[1], flat[2]);
             return segment_triangle_hit(c, flat, {1, 1, -1}, {1, 1, 1}, 1, none);
         },
         std::nullopt},
    });
}

TEST(ShapeTest, SphereAgainstTriangle) {
    float depth = -1;
    // Depth is captured by reference, so all the cases write to the same variable. The ball behind
    // the face misses because the nearest edges are sqrt(4 + 6.25), about 3.2, from its centre.
    // The one beside the corner is about 1.41 away, within its radius of 1.5, but its foot falls
    // before the start of both edges. For the centre at height 1, the contact is its foot in the
    // plane, (5, -1, 0), moved by the radius 2 towards the edge.
    auto ball = [&depth](Vec3 m, float r) {
        return [m, r, &depth](Vec3& c) { return sphere_triangle_hit(c, TRI, m, r, depth, TRI_PLANE); };
    };
    run({
        {"through the face", ball({2, 2, 2.5f}, 3), Vec3{2, 2, 0}},
        {"touching the face does not reach through it", ball({2, 2, 3}, 3), std::nullopt},
        {"too far from the plane", ball({2, 2, 3.5f}, 3), std::nullopt},
        {"behind the face: only the edges count", ball({2, 2, -2.5f}, 3), std::nullopt},
        {"outside an edge, the edge capsule reached", ball({5, -1, 1}, 2), Vec3{5, 1, 0}},
        {"beside a corner, beyond both edges' ends: no end caps", ball({-1, -1, 0}, 1.5f), std::nullopt},
        {"beside an edge in the plane", ball({5, -1, 0}, 1.5f), Vec3{5, 0, 0}},
    });
    Vec3 c;
    ASSERT_TRUE(sphere_triangle_hit(c, TRI, {2, 2, 2.5f}, 3, depth, TRI_PLANE));
    // The depth is how far the sphere reaches through the plane: radius 3 less height 2.5. Both
    // numbers are exact in binary, so a plain equality holds.
    EXPECT_EQ(depth, 0.5f);
    // A triangle without area: no plane stage, no NaN depth, and its edges still count.
    const Vec3 line[3] = {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}};
    // Corners on one line make the cross product zero, and dividing by the length of such a normal
    // would give NaN.
    const Plane none = plane_from_points(line[0], line[1], line[2]);
    EXPECT_TRUE(sphere_triangle_hit(c, line, {5, 1, 0}, 2, depth, none));
    // Depth still held 0.5 from the call above, so this also shows that a hit found through an
    // edge sets it afresh.
    EXPECT_EQ(depth, 0.0f);
    EXPECT_EQ(c, (Vec3{5, 0, 0}));
    const Vec3 point[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    EXPECT_FALSE(sphere_triangle_hit(c, point, {1, 1, 1}, 2, depth, plane_from_points(point[0], point[1], point[2])));
    EXPECT_FALSE(std::isnan(depth));
}

TEST(ShapeTest, CapsuleAndTriangleAgainstTriangle) {
    // The capsule lying flat is only 1 above the face with a radius of 5 and still misses, so this
    // is not a true distance test. Beside an edge the reach is the radius plus 1: at 2.5 away,
    // radius 2 hits with y = -2.5 + 2 = -0.5, and radius 1.4 falls short by 0.1.
    auto capsule = [](Vec3 s0, Vec3 s1, float r) {
        return [=](Vec3& c) { return capsule_triangle_hit(c, TRI, s0, s1, r, TRI_PLANE); };
    };
    // The piercing triangle crosses the face twice, along a-b at (2, 2, 0) and along d-a at (2.5,
    // 4, 0). The expected contact is the one on a-b, so the case also fixes which crossing is
    // reported.
    auto triangle = [](Vec3 a, Vec3 b, Vec3 d) {
        return [=](Vec3& c) {
            const Vec3 other[3] = {a, b, d};
            return triangle_triangle_hit(c, TRI, other, TRI_PLANE, plane_from_points(a, b, d));
        };
    };
    run({
        {"capsule through the face", capsule({2, 2, -5}, {2, 2, 5}, 0.5f), Vec3{2, 2, 0}},
        {"capsule lying above the face reaches no edge", capsule({2, 2, 1}, {3, 3, 1}, 5), std::nullopt},
        // The crossing point lies outside edge 0: the segment (radius 2) against that
        // edge (radius 1) decides, with the contact on the capsule's surface.
        {"capsule outside an edge, reaching it", capsule({5, -2.5f, -5}, {5, -2.5f, 5}, 2), Vec3{5, -0.5f, 0}},
        {"capsule outside an edge, short of it", capsule({5, -2.5f, -5}, {5, -2.5f, 5}, 1.4f), std::nullopt},
        {"triangle piercing the face", triangle({2, 2, -5}, {2, 2, 5}, {3, 6, 5}), Vec3{2, 2, 0}},
        {"triangle apart", triangle({2, 2, 5}, {3, 2, 5}, {2, 3, 6}), std::nullopt},
        {"triangle whose edge passes beside the face, within 1 + 1", triangle({5, -1.5f, -5}, {5, -1.5f, 5},
                                                                                  {5, -8, 0}),
         Vec3{5, -0.5f, 0}},
    });
}

TEST(ShapeTest, SegmentClearOfPlane) {
    // TRI's plane is z = 0 with normal (0, 0, 100): the margin is measured in units.
    struct Case {
        const char* name;
        Vec3 s0, s1;
        // Clear means both ends lie on the same side, each farther off than this. If the raw
        // normal of length 100 were used without scaling, a height of 0.5 would count as 50 and
        // pass a margin of 1. An end that is not a number must come out as not clear, so that the
        // filter does not skip the full test.
        float margin;
        bool clear;
    };
    const Case cases[] = {
        {"above, beyond the margin", {2, 2, 5}, {30, -4, 10}, 1, true},
        {"below, beyond the margin", {2, 2, -5}, {2, 2, -1.5f}, 1, true},
        {"the nearer end within the margin", {2, 2, 0.5f}, {2, 2, 10}, 1, false},
        {"the nearer end just past a margin of 3", {2, 2, 3.25f}, {2, 2, 10}, 3, true},
        {"crossing the plane", {2, 2, -5}, {2, 2, 5}, 1, false},
        {"an end on the plane", {2, 2, 0}, {2, 2, 5}, 1, false},
        {"far from the triangle, still crossing its plane", {900, 900, -5}, {900, 900, 5}, 1, false},
        {"an end not a number", {2, 2, NAN}, {2, 2, 5}, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(segment_clear_of_plane(TRI_PLANE, c.s0, c.s1, c.margin), c.clear) << c.name;
    const Vec3 points[3] = {{1, -7, 2}, {-3, 0.5f, 6}, {0, 0, -4}};
    // The sign is ignored: 7 comes from the y of -7 in the first point.
    EXPECT_EQ(largest_magnitude(points, 3), 7.0f);
    // The margin grows with the coordinates, since floats lie farther apart there: near 200000
    // neighbouring values differ by 1/64.
    EXPECT_EQ(plane_rounding(2e5f), 3.0f);
}

// The segment test never hits a segment the plane filter calls clear, whatever the
// width: random small triangles and segments near them, many of them hits.
TEST(ShapeTest, NoHitThroughAPlaneTheSegmentIsClearOf) {
    // A fixed seed repeats the same cases on each run with a given standard library. The
    // distributions may turn the same generator output into other numbers on another library, so
    // the totals at the end are only lower bounds.
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> where(-3000, 3000), off(-60, 60), tilt(-1, 1);
    int hits = 0, clear = 0;
    for (int i = 0; i < 20000; ++i) {
        // Braces evaluate their parts from left to right, which keeps the order of the random
        // draws fixed.
        const Vec3 c{where(rng), where(rng) * 0.3f, where(rng)};
        const Vec3 corners[3] = {c + Vec3{off(rng), off(rng), off(rng)}, c + Vec3{off(rng), off(rng), off(rng)},
                                 c + Vec3{off(rng), off(rng), off(rng)}};
        const Plane plane = plane_from_points(corners[0], corners[1], corners[2]);
        // Segments ending near the triangle, some of them nearly along its plane.
        const Vec3 s0 = c + Vec3{off(rng), off(rng), off(rng)} * 2.0f;
        // Every third segment can be much longer, which mixes in far reaching ones that cross the
        // plane away from the triangle.
        const Vec3 run = Vec3{tilt(rng), tilt(rng), tilt(rng)} * (i % 3 == 0 ? 500.0f : 80.0f);
        const Vec3 s1 = s0 + run;
        const Vec3 ends[2] = {s0, s1};
        // All five points count, because the rounding error in the plane distances depends on the
        // largest coordinate that goes into them.
        const float magnitude = std::max(largest_magnitude(corners, 3), largest_magnitude(ends, 2));
        const bool is_clear = segment_clear_of_plane(plane, s0, s1, plane_rounding(magnitude));
        clear += is_clear;
        // The filter is never told the width. The property has to hold for 30 as well as 0, since
        // a segment that stays off the plane may not hit through its width alone.
        for (const float w : {0.0f, 1.0f, 30.0f}) {
            Vec3 contact;
            const bool hit = segment_triangle_hit(contact, corners, s0, s1, w, plane);
            hits += hit;
            ASSERT_FALSE(hit && is_clear) << "segment " << i << " width " << w;
        }
    }
    // Without these two totals the loop could pass while testing nothing, for instance if no
    // segment hit or none was clear. Hits are counted per width, out of 60000, and clear segments
    // out of 20000.
    EXPECT_GT(hits, 800);
    EXPECT_GT(clear, 5000);
}

// ---- the hit-box loader -----------------------------------------------------

namespace {

// Writes one object in the model's text format. The counts in the headers always match the lines
// written, and every face repeats the same face_line, whose indices may go beyond the vertices
// given.
std::string box_object(const char* name, int vertices, int faces, const char* face_line = "3 V(0 1 2)") {
    std::string text = std::string("Object \"") + name + "\" {\n vertex " + std::to_string(vertices) + " {\n";
    // Vertex i is (i, 1, i + 10), so a corner shows which vertex it came from, and z is never 0,
    // so a missing sign change cannot go unseen.
    for (int i = 0; i < vertices; ++i) text += " " + std::to_string(i) + " 1 " + std::to_string(i + 10) + "\n";
    text += " }\n face " + std::to_string(faces) + " {\n";
    for (int j = 0; j < faces; ++j) text += std::string(" ") + face_line + "\n";
    return text + " }\n}\n";
}

} // namespace

class HitboxLoad : public data_test::Temp_folder_test {};

TEST_F(HitboxLoad, BoxesInFileOrderWithZNegated) {
    // The loader is given "pack" and finds the file in "pack_d". The box called "face" has the
    // same name as a chunk keyword, so a reader that searched for the bare word would go wrong on
    // it.
    data_test::write_file("pack_d/hit.mqo", "hit\n" + box_object("zeta", 8, 2, "3 V(7 6 5)") +
                                                box_object("alpha", 3, 1) + box_object("face", 8, 12, "4 V(3 2 1 0)"));
    _HITBOXLIST list;
    const std::string out = console_of([&] { EXPECT_TRUE(load_hitboxes("pack", "hit.mqo", list)); });
    EXPECT_EQ(out, "");
    ASSERT_EQ(list.count, 3);
    const _HITBOX* zeta = list.head;
    EXPECT_EQ(zeta->name, "zeta");
    EXPECT_EQ(zeta->next->name, "alpha");
    EXPECT_EQ(list.tail->name, "face");
    EXPECT_EQ(zeta->kind, 0);
    // Vertex 7 was written as (7, 1, 17); only z changes sign. The corner order of the faces is
    // not turned round to match, as the next checks show.
    EXPECT_EQ(zeta->corners[7], (Vec3{7, 1, -17}));
    EXPECT_EQ(zeta->triangles[1][0], 7);  // face order, corners as written
    EXPECT_EQ(zeta->triangles[1][2], 5);
    EXPECT_EQ(zeta->triangles[2][0], 0);  // unfilled triangles stay (0, 0, 0)
    EXPECT_EQ(zeta->next->corners[5], Vec3{});  // beyond the object's three vertices
    EXPECT_EQ(list.tail->triangles[11][0], 3);  // a four-corner face gives its first three
    EXPECT_EQ(list.tail->triangles[11][2], 1);
    hitbox_list_clear(list);
}

TEST_F(HitboxLoad, FacesNamingMaterialsTheModelLacksStillMakeTriangles) {
    // Only vertex indices make a box: a material index outside the list, or a model
    // without any material chunk, takes no triangle away.
    struct Case {
        const char* name;
        std::string materials;
    };
    const Case cases[] = {
        {"one material, faces naming material 3", "Material 1 {\n \"m\" col(1 1 1 1)\n}\n"},
        {"no material chunk, faces naming material 3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // M(3) is out of range both for the list of one material and for none at all.
        data_test::write_file("pack_d/hit.mqo", "hit\n" + c.materials + box_object("chest", 8, 12, "3 V(7 6 5) M(3)"));
        _HITBOXLIST list;
        const std::string out = console_of([&] { EXPECT_TRUE(load_hitboxes("pack", "hit.mqo", list)); });
        EXPECT_EQ(out, "");
        ASSERT_EQ(list.count, 1);
        for (int j = 0; j < HITBOX_TRIANGLES; ++j) {
            EXPECT_EQ(list.head->triangles[j][0], 7) << j;
            EXPECT_EQ(list.head->triangles[j][2], 5) << j;
        }
        hitbox_list_clear(list);
    }
}

TEST_F(HitboxLoad, AFaceTheReaderRefusesLeavesItsTriangleUnfilled) {
    // Face 1 names vertex 8 of an eight-vertex box: the reader says so and empties it;
    // the box keeps its other faces at their own numbers.
    std::string object = "Object \"arm\" {\n vertex 8 {\n";
    for (int k = 0; k < 8; ++k) object += " " + std::to_string(k) + " 0 0\n";
    object += " }\n face 3 {\n 3 V(0 1 2)\n 3 V(1 2 8)\n 3 V(5 6 7)\n }\n}\n";
    data_test::write_file("pack_d/hit.mqo", "hit\n" + object);
    _HITBOXLIST list;
    // A refused face costs one console line but not the load: the call still returns true and the
    // box is kept.
    const std::string out = console_of([&] { EXPECT_TRUE(load_hitboxes("pack", "hit.mqo", list)); });
    EXPECT_EQ(line_count(out), 1) << out;
    ASSERT_EQ(list.count, 1);
    // The middle row is zero because the refused face keeps its slot. Closing the gap would move
    // (5, 6, 7) to triangle 1.
    const int32_t expected[3][3] = {{0, 1, 2}, {0, 0, 0}, {5, 6, 7}};
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(list.head->triangles[j][c], expected[j][c]) << j << " " << c;
    hitbox_list_clear(list);
}

TEST_F(HitboxLoad, OversizedObjectsAreRefusedWithOneLineEach) {
    // "nine" is one vertex over the limit of 8, "thirteen" one face over the limit of 12, and
    // "short" has a face with too few corners for a triangle. "ok" sits exactly on both limits and
    // comes last, so it also proves that loading carries on after a refusal.
    data_test::write_file("pack_d/hit.mqo", "hit\n" + box_object("nine", 9, 1) + box_object("thirteen", 8, 13) +
                                                box_object("short", 8, 1, "2 V(0 1)") + box_object("ok", 8, 12));
    _HITBOXLIST list;
    const std::string out = console_of([&] { EXPECT_TRUE(load_hitboxes("pack", "hit.mqo", list)); });
    EXPECT_EQ(line_count(out), 3) << out;
    for (const char* name : {"nine", "thirteen", "short"}) EXPECT_NE(out.find(name), std::string::npos) << name;
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.head->name, "ok");
    hitbox_list_clear(list);
}

TEST_F(HitboxLoad, MissingFileLeavesTheListAndSaysSo) {
    _HITBOXLIST list;
    _HITBOX kept;
    kept.name = "kept";
    ASSERT_TRUE(hitbox_list_append(list, kept));
    // The result is true even without a file, so a caller learns of it only from the console line.
    const std::string out = console_of([&] { EXPECT_TRUE(load_hitboxes("pack", "none.mqo", list)); });
    EXPECT_EQ(line_count(out), 1) << out;
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.head->name, "kept");
    hitbox_list_clear(list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
}

TEST(Hitbox, TriangleLookupRefusesIndicesOutsideTheBox) {
    _HITBOX box;
    // Points (k, 0, k * k) lie on a parabola, where no three are in line, so any three different
    // corners give a plane with a real normal.
    for (int k = 0; k < HITBOX_CORNERS; ++k) box.corners[k] = {static_cast<float>(k), 0, static_cast<float>(k * k)};
    box.triangles[3][0] = 1;
    box.triangles[3][1] = 2;
    box.triangles[3][2] = 3;
    Vec3 corners[3];
    Plane plane;
    ASSERT_TRUE(hitbox_triangle(box, 3, corners, plane));
    EXPECT_EQ(corners[2], (Vec3{3, 0, 9}));
    EXPECT_EQ(plane, plane_from_points(box.corners[1], box.corners[2], box.corners[3]));
    // 12 is the first index past the end, and -1 checks the lower bound.
    EXPECT_FALSE(hitbox_triangle(box, 12, corners, plane));
    EXPECT_FALSE(hitbox_triangle(box, -1, corners, plane));
    // The stored corner indices are checked at lookup as well, so a bad one makes the call fail
    // instead of reading outside corners. 8 is one past the last corner.
    box.triangles[0][1] = 8;
    EXPECT_FALSE(hitbox_triangle(box, 0, corners, plane));
    box.triangles[0][1] = -1;
    EXPECT_FALSE(hitbox_triangle(box, 0, corners, plane));

    _HITBOX copy;
    // Set before the copy so that the copied link can be seen. The copy ends up pointing at
    // itself, and a walk along next would never end, so code that puts a copy into a list has to
    // set its link anew.
    box.next = &copy;
    hitbox_copy_construct(copy, box);
    EXPECT_EQ(copy.next, &copy);  // the link is copied too
    EXPECT_EQ(copy.triangles[3][2], 3);
}
