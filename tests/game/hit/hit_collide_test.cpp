// The pairwise test of two hit volumes: every pair of shapes with its exact answer,
// the body tests box by box, and the starter machine's hit boxes.
#include "game/hit/hit_test.h"

#include "data/hit/hitbox_list.h"
#include "data/pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using Volume = std::unique_ptr<_HITDATA>;

Volume sphere(Vec3 a, float r) {
    auto h = std::make_unique<_HITDATA>();
    h->shape = HIT_SPHERE;
    h->point_a = h->point_b = h->bound_centre = a;
    h->radius = h->bound_radius = r;
    return h;
}

Volume capsule(Vec3 a, Vec3 b, float r) {
    auto h = std::make_unique<_HITDATA>();
    h->shape = HIT_CAPSULE;
    h->point_a = a;
    h->point_b = b;
    h->radius = r;
    h->bound_centre = (a + b) * 0.5f;
    h->bound_radius = vec3_length(b - a) * 0.5f + r;
    return h;
}

Volume triangle(Vec3 v0, Vec3 v1, Vec3 v2, float r) {
    auto h = std::make_unique<_HITDATA>();
    h->shape = HIT_TRIANGLE;
    h->v0 = v0;
    h->v1 = v1;
    h->v2 = v2;
    h->radius = r;
    h->bound_centre = (v0 + v1 + v2) * (1.0f / 3.0f);
    h->bound_radius = std::max({vec3_length(v0 - h->bound_centre), vec3_length(v1 - h->bound_centre),
                                vec3_length(v2 - h->bound_centre)}) +
                      r;
    return h;
}

// An axis-aligned box from lo to hi with outward-facing triangles; centre and
// radius set as the per-frame pose sets them.
_HITBOX box(const char* name, Vec3 lo, Vec3 hi) {
    static const int32_t faces[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
                                         {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3}, {3, 7, 4}, {3, 4, 0}};
    _HITBOX b;
    b.name = name;
    for (int level = 0; level < 2; ++level) {
        const float y = level ? hi.y : lo.y;
        b.corners[level * 4 + 0] = {lo.x, y, lo.z};
        b.corners[level * 4 + 1] = {hi.x, y, lo.z};
        b.corners[level * 4 + 2] = {hi.x, y, hi.z};
        b.corners[level * 4 + 3] = {lo.x, y, hi.z};
    }
    std::copy(&faces[0][0], &faces[0][0] + 36, &b.triangles[0][0]);
    b.centre = (lo + hi) * 0.5f;
    b.radius = vec3_length(hi - lo) * 0.5f;
    return b;
}

// A body with the given boxes; its bounding sphere covers them.
Volume body(std::vector<_HITBOX> boxes, int32_t hit_class = 0, Vec3 s0 = {}, Vec3 s1 = {}, float r = 1) {
    auto h = std::make_unique<_HITDATA>();
    const Vec3 segment[2] = {s0, s1};
    EXPECT_TRUE(h->init(static_cast<uint8_t>(hit_class), 1, 0, 0, (s0 + s1) * 0.5f, s1, 100.0f, 1.0f, segment, r));
    for (const _HITBOX& b : boxes) EXPECT_TRUE(hitbox_list_append(*h->shapes, b));
    return h;
}

// A unit-size head box and a chest box below it.
_HITBOX head(const char* name = "face") { return box(name, {-1, 2, -1}, {1, 4, 1}); }
_HITBOX chest() { return box("mune", {-2, -2, -2}, {2, 2, 2}); }

struct Pair_case {
    const char* name;
    std::function<Volume()> first, second;
    int expected;
    std::optional<Vec3> contact;  // checked when given
};

} // namespace

TEST(HitCollide, EveryPairOfShapes) {
    const Vec3 tri[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    auto flat = [tri](float r) { return [=] { return triangle(tri[0], tri[1], tri[2], r); }; };
    auto rod = [](Vec3 a, Vec3 b, float r) { return [=] { return capsule(a, b, r); }; };
    auto ball = [](Vec3 a, float r) { return [=] { return sphere(a, r); }; };
    const Pair_case cases[] = {
        // Two spheres meet as their bounding spheres; the contact divides the gap by the radii.
        {"sphere-sphere overlapping", ball({0, 0, 0}, 2), ball({3, 0, 0}, 1), 1, Vec3{2, 0, 0}},
        {"sphere-sphere apart", ball({0, 0, 0}, 2), ball({3.5f, 0, 0}, 1), 0, {}},
        {"sphere-sphere both of radius 0 at one point", ball({1, 1, 1}, 0), ball({1, 1, 1}, 0), 1, Vec3{1, 1, 1}},
        {"capsule-sphere within reach", rod({0, 0, 0}, {10, 0, 0}, 1), ball({5, 2, 0}, 1), 1, Vec3{5, 0, 0}},
        {"capsule-sphere just past the end", rod({0, 0, 0}, {10, 0, 0}, 1), ball({10.5f, 0, 0}, 1), 0, {}},
        {"sphere-capsule within reach", ball({5, 2, 0}, 1), rod({0, 0, 0}, {10, 0, 0}, 1), 1, Vec3{5, 0, 0}},
        {"capsule-capsule axes crossing", rod({-5, 0, 0}, {5, 0, 0}, 1), rod({0, -5, 0}, {0, 5, 0}, 1), 0, {}},
        // The contact lies on the second capsule's surface (its radius 0.5 of 1.5).
        {"capsule-capsule skew", rod({-5, 0, 0}, {5, 0, 0}, 1), rod({0, -5, 1.5f}, {0, 5, 1.5f}, 0.5f), 1,
         Vec3{0, 0, 1}},
        {"capsule-capsule degenerate", rod({0, 0, 0}, {0, 0, 0}, 2), rod({0, -5, 1}, {0, 5, 1}, 2), 0, {}},
        // Sphere and triangle: the triangle's radius is added to the sphere's.
        {"triangle-sphere within the sum of radii", flat(1), ball({2, 2, 2.5f}, 2), 1, Vec3{2, 2, 0}},
        {"triangle-sphere beyond the sphere alone", flat(0), ball({2, 2, 2.5f}, 2), 0, {}},
        {"sphere-triangle within the sum of radii", ball({2, 2, 2.5f}, 2), flat(1), 1, Vec3{2, 2, 0}},
        // Capsule and triangle: only the capsule's radius counts.
        {"triangle-capsule ignores the triangle's radius", flat(10), rod({5, -2.5f, -5}, {5, -2.5f, 5}, 0.5f), 0,
         {}},
        {"triangle-capsule reaching an edge", flat(0), rod({5, -2.5f, -5}, {5, -2.5f, 5}, 2), 1, Vec3{5, -0.5f, 0}},
        {"capsule-triangle through the face", rod({2, 2, -5}, {2, 2, 5}, 0.5f), flat(10), 1, Vec3{2, 2, 0}},
        // The flat triangle's first edge is tested first; it passes 2 from the other's
        // upright edge, within their two edge radii of 1: the contact lies between.
        {"triangle-triangle piercing", flat(0), [] { return triangle({2, 2, -5}, {2, 2, 5}, {3, 6, 5}, 0); }, 1,
         Vec3{2, 1, 0}},
        {"triangle-triangle apart", flat(0), [] { return triangle({2, 2, 5}, {3, 2, 5}, {2, 3, 6}, 0); }, 0, {}},
        // Bodies: the first triangle hit decides; a box named exactly "face" gives 2.
        {"body-sphere on the face box", [] { return body({head()}); }, ball({0, 3, -1.5f}, 1), 2, Vec3{0, 3, -1}},
        {"body-sphere on a box named Face", [] { return body({head("Face")}); }, ball({0, 3, -1.5f}, 1), 1, {}},
        {"body-sphere on a box named face2", [] { return body({head("face2")}); }, ball({0, 3, -1.5f}, 1), 1, {}},
        {"body-sphere missing every box", [] { return body({head(), chest()}); }, ball({0, 3, -5}, 1), 0, {}},
        {"sphere-body on the face box", ball({0, 3, -1.5f}, 1), [] { return body({head()}); }, 2, {}},
        {"body-capsule through the chest", [] { return body({head(), chest()}); },
         rod({-5, 0, 0}, {5, 0, 0}, 0.5f), 1, {}},
        // Box edges reach 1 beyond the box: at 1.6 above the chest only the head is hit.
        {"capsule-body through the head", rod({-5, 3.6f, 0}, {5, 3.6f, 0}, 0.5f),
         [] { return body({chest(), head()}); }, 2, {}},
        {"capsule-body within an edge's reach of the chest", rod({-5, 3.5f, 0}, {5, 3.5f, 0}, 0.5f),
         [] { return body({chest(), head()}); }, 1, {}},
        // Only box surfaces count: a volume wholly inside a box, farther than its
        // radius from every face and edge, hits nothing although the bounds overlap.
        {"body-sphere wholly inside the chest", [] { return body({chest()}); }, ball({0, 0, 0}, 1), 0, {}},
        {"sphere-body wholly inside the face box", ball({0, 3, 0}, 0.5f), [] { return body({head()}); }, 0, {}},
        {"body-capsule wholly inside the chest", [] { return body({chest()}); },
         rod({-0.5f, 0, 0}, {0.5f, 0, 0}, 0.5f), 0, {}},
        {"capsule-body wholly inside the chest", rod({0, -0.5f, 0}, {0, 0.5f, 0}, 0.5f),
         [] { return body({chest()}); }, 0, {}},
        {"body-triangle piercing the chest", [] { return body({chest()}); },
         [] { return triangle({0, 0, -5}, {0, 0, 5}, {0, 5, 0}, 0); }, 1, {}},
        {"triangle-body piercing the head", [] { return triangle({0, 3, -5}, {0, 3, 5}, {5, 3, 0}, 0); },
         [] { return body({head()}); }, 2, {}},
        // Two push bodies (class 1 both) meet as capsules along their segments, boxes or not.
        {"push bodies side by side", [] { return body({}, 1, {0, 0, 0}, {0, 10, 0}, 1); },
         [] { return body({}, 1, {1.5f, 0, 0}, {1.5f, 10, 0}, 1); }, 1, {}},
        {"class 1 on one side goes box by box", [] { return body({}, 1, {0, 0, 0}, {0, 10, 0}, 1); },
         [] { return body({}, 2, {1.5f, 0, 0}, {1.5f, 10, 0}, 1); }, 0, {}},
        {"body-body boxes overlapping: face read from the first", [] { return body({head()}); },
         [] { return body({box("x", {0.5f, 2.5f, -3}, {3, 3.5f, 3})}); }, 2, {}},
        {"body-body the other way round", [] { return body({box("x", {0.5f, 2.5f, -3}, {3, 3.5f, 3})}); },
         [] { return body({head()}); }, 1, {}},
        {"body-body apart", [] { return body({head()}); }, [] { return body({box("x", {5, 5, 5}, {6, 6, 6})}); }, 0,
         {}},
    };
    for (const Pair_case& c : cases) {
        const Volume f = c.first();
        const Volume s = c.second();
        Vec3 contact{-999, -999, -999};
        EXPECT_EQ(hitdata_collide(f.get(), s.get(), contact), c.expected) << c.name;
        if (c.contact) {
            EXPECT_EQ(contact, *c.contact) << c.name << ": " << contact.x << " " << contact.y << " " << contact.z;
        }
    }
}

TEST(HitCollide, RefusedPairs) {
    Vec3 contact;
    const Volume a = sphere({0, 0, 0}, 5);
    EXPECT_EQ(hitdata_collide(nullptr, a.get(), contact), 0);
    EXPECT_EQ(hitdata_collide(a.get(), nullptr, contact), 0);
    const Volume odd = sphere({0, 0, 0}, 5);
    odd->shape = 8;
    EXPECT_EQ(hitdata_collide(odd.get(), a.get(), contact), 0);
    EXPECT_EQ(hitdata_collide(a.get(), odd.get(), contact), 0);
    // Bounding spheres apart decide before the shapes: a body whose boxes lie
    // elsewhere is not reached through its boxes.
    const Volume far_body = body({head()});
    far_body->bound_centre = {100, 0, 0};
    far_body->bound_radius = 1;
    EXPECT_EQ(hitdata_collide(far_body.get(), sphere({0, 3, -1.5f}, 1).get(), contact), 0);
    // A body without a box list has nothing to hit.
    const Volume empty = body({});
    empty->free_shapes();
    EXPECT_EQ(hitdata_collide(empty.get(), a.get(), contact), 0);
}

TEST(HitCollide, ABodyAgainstItselfEnds) {
    const Volume b = body({head(), chest(), box("arm", {2, -1, -1}, {4, 3, 1})});
    Vec3 shared_contact, copied_contact;
    const int shared = hitdata_collide(b.get(), b.get(), shared_contact);
    const Volume copy = body({head(), chest(), box("arm", {2, -1, -1}, {4, 3, 1})});
    const int copied = hitdata_collide(b.get(), copy.get(), copied_contact);
    EXPECT_EQ(shared, copied);
    EXPECT_EQ(shared_contact, copied_contact);
    EXPECT_NE(shared, 0);  // touching boxes of one body meet
    EXPECT_EQ(b->shapes->cursor, nullptr);  // the walks keep their own places
}

// ---- the starter machine ----------------------------------------------------

namespace {

class StarterHitModel : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(QV_BIN_DIR);
        // A missing file also answers true: the boxes themselves show that it read.
        ASSERT_TRUE(load_hitboxes("trchara", "chara00_hit.mqo", boxes_));
        ASSERT_GT(boxes_.count, 0);
        // The bind pose: what the per-frame pose computes for an unmoved machine.
        for (_HITBOX* b = boxes_.head; b; b = b->next) {
            b->centre = {};
            for (const Vec3& c : b->corners) b->centre = b->centre + c * 0.125f;
            b->radius = 0;
            for (const Vec3& c : b->corners) b->radius = std::max(b->radius, vec3_length(c - b->centre));
        }
    }
    void TearDown() override {
        hitbox_list_clear(boxes_);
        pack_registry_delete();
        std::filesystem::current_path(old_);
    }

    // A body volume holding the boxes in the given order of names.
    Volume machine(const std::vector<std::string>& order) {
        std::vector<_HITBOX> list;
        for (const std::string& name : order)
            for (const _HITBOX* b = boxes_.head; b; b = b->next)
                if (b->name == name) list.push_back(*b);
        return body(list, 0, {0, 0, 0}, {0, 100, 0}, 20);
    }

    std::filesystem::path old_;
    _HITBOXLIST boxes_;
};

} // namespace

TEST_F(StarterHitModel, HeadChestAndMiss) {
    std::vector<std::string> file_order;
    for (const _HITBOX* b = boxes_.head; b; b = b->next) file_order.push_back(b->name);
    const Volume m = machine(file_order);
    Vec3 contact;
    // The machine's front is -z in the program's axes (the files write +z).
    EXPECT_EQ(hitdata_collide(sphere({0, 77.6f, -7.6f}, 1.6f).get(), m.get(), contact), 2);
    EXPECT_EQ(contact.z, -6.4f);
    EXPECT_EQ(hitdata_collide(sphere({0, 56, -10}, 1.6f).get(), m.get(), contact), 1);
    EXPECT_EQ(hitdata_collide(capsule({-32, 16, 0}, {32, 16, 0}, 1).get(), m.get(), contact), 1);  // both legs
    EXPECT_EQ(hitdata_collide(sphere({0, 77.6f, -24}, 1.6f).get(), m.get(), contact), 0);
}

TEST_F(StarterHitModel, TheBoxOrderDecidesAHitOnTwoBoxes) {
    // A sphere at the neck reaches both the head box and the chest box below it.
    const Volume neck = sphere({0, 72, -8.4f}, 2.4f);
    Vec3 contact;
    std::vector<std::string> file_order;
    for (const _HITBOX* b = boxes_.head; b; b = b->next) file_order.push_back(b->name);
    ASSERT_LT(std::find(file_order.begin(), file_order.end(), "face") - file_order.begin(),
              std::find(file_order.begin(), file_order.end(), "mune") - file_order.begin());
    EXPECT_EQ(hitdata_collide(neck.get(), machine(file_order).get(), contact), 2);
    std::vector<std::string> reversed(file_order.rbegin(), file_order.rend());
    EXPECT_EQ(hitdata_collide(neck.get(), machine(reversed).get(), contact), 1);
}
