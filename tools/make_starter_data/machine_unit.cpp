// The starter machines' frame: the model of machine 00 ("chara00.mqo"), its skeleton
// and skin ("chara00.mki"), motions ("chara00.mkm"), motion index ("chara00.mix"),
// hit model ("chara00_hit.mqo") and its two lighter models for distant views
// ("chara00_m.mqo"/".mki" without the emblem, "chara00_s.mqo"/".mki" with only the
// body, head, arms and legs), all in the archive "trchara". Machines 01 to 03 wear
// the same skeleton, skin and motions with armour of their own build: their models
// and hit models ("chara01.mqo", "chara01_m.mqo", "chara01_s.mqo", "chara01_hit.mqo"
// and so on) come from the same parts, widened or narrowed as STYLES says.
//
// The machine is a small biped of tapered boxes, built from a table of parts whose
// numbers make it 112 units tall; the files carry every length times MACHINE_SCALE
// (starter.h), so it stands about 90 units tall in the game. Each part follows one
// bone (the torso blends two). Its right side lies on -x and its front on +z as the
// files write them (the programs negate z on import). Faces are wound so that, after
// the import's z flip and corner reversal, they face outwards for the renderer's
// culling and for the hit tests' planes. Every number is fixed or computed with the
// portable maths, so each run writes the same bytes.
#include "starter.h"

#include "data/math/portable_libm.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

using P3 = Starter_point;

// ---- the skeleton -----------------------------------------------------------

struct Bone_def {
    const char* name;
    const char* parent;     // "" for the root
    P3 offset;              // start, relative to the parent's start
};

// File order is the bone index order. "gun" stands before its parent "hand_r": a
// parent may come later in the file. The chest and waist bones keep the names the
// player code turns ("mune", "kosi"); "face" carries the head.
//
// The bones after the limbs carry no skin; they mark points the game asks for by name:
// "rootbone" the body's centre (where a wreck's explosions burst and the upper body
// aims from), "blade_tip" the end of the right-hand blade (its ribbon trail sweeps from
// the gun's bone to it), "canon3[L]" and "canon3[R]" the muzzles of the shoulder
// cannons (the twin-cannon beam starts between them), "deadman" the left hand's claw
// mount (the claw's tether runs back to it), and the four "fannel" points on the back,
// which a machine of the fin-carrying build turns with its chest.
const Bone_def BONES[] = {
    {"kosi", "", {0, 50, 0}},          {"mune", "kosi", {0, 20, 0}},     {"face", "mune", {0, 20, 0}},
    {"arm_r", "mune", {-18, 18, 0}},   {"gun", "hand_r", {0, -7, 6}},    {"hand_r", "arm_r", {0, -22, 0}},
    {"arm_l", "mune", {18, 18, 0}},    {"hand_l", "arm_l", {0, -22, 0}}, {"leg_r", "kosi", {-8, -4, 0}},
    {"foot_r", "leg_r", {0, -22, 0}},  {"leg_l", "kosi", {8, -4, 0}},    {"foot_l", "leg_l", {0, -22, 0}},
    {"rootbone", "kosi", {0, 0, 0}},   {"blade_tip", "hand_r", {0, -8, 40}},
    {"canon3[L]", "mune", {18, 23, 20}}, {"canon3[R]", "mune", {-18, 23, 20}},
    {"deadman", "hand_l", {0, -10, 4}},
    {"fannel1[R]", "mune", {-10, 12, -14}}, {"fannel1[L]", "mune", {10, 12, -14}},
    {"fannel2[R]", "mune", {-12, 2, -14}},  {"fannel2[L]", "mune", {12, 2, -14}},
};

// Upper-body bones follow animation layer 1, the rest layer 0.
bool upper_body(const std::string& bone) {
    return bone == "mune" || bone == "face" || bone.starts_with("arm_") || bone.starts_with("hand_") || bone == "gun" ||
           bone == "blade_tip" || bone.starts_with("canon3") || bone == "deadman" || bone.starts_with("fannel");
}

// ---- the mesh ---------------------------------------------------------------

struct Bone_weight {
    const char* bone;
    double weight;
};

// A box from min to max whose top face is scaled by top_scale (x and z) about its
// centre; its bottom corners carry the weights "bottom", its top corners "top".
struct Part {
    P3 min, max;
    double top_scale;
    int material;
    std::vector<Bone_weight> bottom, top;
};

struct Mesh_object {
    const char* name;
    std::vector<Part> parts;
    bool vertex_colours = false;   // faces carry corner colours (material "visor")
};

Part rigid(P3 min, P3 max, double top_scale, int material, const char* bone) {
    return {min, max, top_scale, material, {{bone, 1.0}}, {{bone, 1.0}}};
}

enum { ARMOR, FRAME, VISOR, GLOW };

// A machine's build: the armour plates widened (x) and deepened (z) about their own
// centres, and the taper of the head's top.
struct Frame_style {
    const char* prefix;     // file names "<prefix>.mqo", "<prefix>_m.mqo", ...
    double armour_width, armour_depth;
    double head_taper;
};

const Frame_style STYLES[] = {
    {"chara00", 1.0, 1.0, 0.85},    // the standard frame
    {"chara01", 1.3, 1.25, 1.0},    // heavy plates, a square head
    {"chara02", 0.8, 0.85, 0.55},   // slim plates, a pointed head
    {"chara03", 1.1, 1.4, 0.7},     // deep plates
};

// A box scaled in x and z about its centre (unchanged for factors of 1).
void scale_across(P3& min, P3& max, double width, double depth) {
    if (width != 1.0) {
        const double cx = (min.x + max.x) * 0.5, hx = (max.x - min.x) * 0.5 * width;
        min.x = cx - hx, max.x = cx + hx;
    }
    if (depth != 1.0) {
        const double cz = (min.z + max.z) * 0.5, hz = (max.z - min.z) * 0.5 * depth;
        min.z = cz - hz, max.z = cz + hz;
    }
}

std::vector<Mesh_object> frame_objects() {
    std::vector<Mesh_object> list;
    // Written in name order; the readers keep them by name anyway.
    list.push_back({"anchor_muzzle", {rigid({-18.5, 58.5, 27}, {-17.5, 59.5, 28}, 1.0, FRAME, "gun")}});
    list.push_back({"bdef:arms",
                    {rigid({-22, 66, -5}, {-14, 88, 5}, 1.15, ARMOR, "arm_r"),
                     rigid({-21, 52, -4}, {-15, 66, 4}, 1.1, FRAME, "hand_r"),
                     rigid({14, 66, -5}, {22, 88, 5}, 1.15, ARMOR, "arm_l"),
                     rigid({15, 52, -4}, {21, 66, 4}, 1.1, FRAME, "hand_l")}});
    list.push_back({"bdef:blade-1|weapon", {rigid({-18.5, 56, 0}, {-17.5, 60, 40}, 1.0, ARMOR, "hand_r")}});
    list.push_back({"body",
                    {{{-12, 52, -8}, {12, 88, 8}, 1.3, ARMOR, {{"kosi", 0.6}, {"mune", 0.4}}, {{"mune", 1.0}}},
                     rigid({-11, 42, -8}, {11, 52, 8}, 1.1, FRAME, "kosi")}});
    list.push_back({"bone:guide", {rigid({-1, 0, -1}, {1, 110, 1}, 1.0, FRAME, "kosi")}});
    list.push_back({"crest|emblem", {rigid({-1, 104, -2}, {1, 112, 4}, 0.5, GLOW, "face")}});
    list.push_back({"gun|weapon", {rigid({-21, 56, -4}, {-15, 62, 28}, 1.0, FRAME, "gun")}});
    list.push_back({"head", {rigid({-7, 90, -7}, {7, 104, 7}, 0.85, VISOR, "face")}, true});
    list.push_back({"legs",
                    {rigid({-13, 24, -6}, {-3, 46, 6}, 1.1, FRAME, "leg_r"),
                     rigid({-14, 0, -7}, {-2, 24, 10}, 0.8, ARMOR, "foot_r"),
                     rigid({3, 24, -6}, {13, 46, 6}, 1.1, FRAME, "leg_l"),
                     rigid({2, 0, -7}, {14, 24, 10}, 0.8, ARMOR, "foot_l")}});
    list.push_back({"sdef:cannon|weapon", {rigid({14, 90, -6}, {22, 96, 20}, 1.0, FRAME, "mune")}});
    list.push_back({"select:emblem", {rigid({-4, 76, 10}, {4, 84, 11}, 1.0, ARMOR, "mune")}});
    list.push_back({"select:weapon", {rigid({-20, 50, -3}, {-16, 54, 3}, 1.0, FRAME, "hand_r")}});
    list.push_back({"thruster", {rigid({-8, 64, -16}, {8, 84, -10}, 0.9, GLOW, "mune")}});
    return list;
}

// The parts of a machine of the given build. The objects, their parts and vertex
// order stay those of the frame, so every build shares one skeleton and skin.
std::vector<Mesh_object> mesh_objects(const Frame_style& style) {
    std::vector<Mesh_object> list = frame_objects();
    for (Mesh_object& o : list)
        for (Part& p : o.parts) {
            // Plates widen and deepen; a weapon keeps its length on every build.
            const bool weapon = std::string(o.name).ends_with("|weapon");
            if (p.material == ARMOR && !weapon) scale_across(p.min, p.max, style.armour_width, style.armour_depth);
            if (std::string(o.name) == "head") p.top_scale = style.head_taper;
        }
    return list;
}

// The 8 corners of a part: bottom 0-3, top 4-7, each face counter-clockwise from
// (-x, -z) seen from above.
std::vector<P3> corners_of(const Part& p) {
    const double cx = (p.min.x + p.max.x) * 0.5;
    const double cz = (p.min.z + p.max.z) * 0.5;
    const double hx = (p.max.x - p.min.x) * 0.5;
    const double hz = (p.max.z - p.min.z) * 0.5;
    std::vector<P3> c;
    for (int level = 0; level < 2; ++level) {
        const double s = level == 0 ? 1.0 : p.top_scale;
        const double y = level == 0 ? p.min.y : p.max.y;
        c.push_back({cx - hx * s, y, cz - hz * s});
        c.push_back({cx + hx * s, y, cz - hz * s});
        c.push_back({cx + hx * s, y, cz + hz * s});
        c.push_back({cx - hx * s, y, cz + hz * s});
    }
    return c;
}

struct Triangle {
    int v[3];
    double uv[3][2];
};

// The 12 triangles of a box over its corners (0-7), with texture coordinates. Each
// is wound so that (v1 - v0) x (v2 - v0) points into the box, the way the model
// files store faces.
std::vector<Triangle> box_triangles(const std::vector<P3>& c) {
    static const int quads[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    static const double quad_uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    static const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
    P3 centre{0, 0, 0};
    for (const P3& p : c) centre = {centre.x + p.x / 8, centre.y + p.y / 8, centre.z + p.z / 8};
    std::vector<Triangle> out;
    for (const auto& q : quads) {
        for (const auto& pick : halves) {
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                t.v[k] = q[pick[k]];
                t.uv[k][0] = quad_uv[pick[k]][0];
                t.uv[k][1] = quad_uv[pick[k]][1];
            }
            const P3 normal = cross(c[t.v[1]] - c[t.v[0]], c[t.v[2]] - c[t.v[0]]);
            if (dot(normal, centre - c[t.v[0]]) < 0) {
                std::swap(t.v[1], t.v[2]);
                std::swap(t.uv[1], t.uv[2]);
            }
            out.push_back(t);
        }
    }
    return out;
}

// Corner colours of the visor material, as the files store them (0xAABBGGRR):
// a bright band on the front, darker elsewhere.
uint32_t visor_colour(const P3& p) { return p.z > 0 && p.y > 95 ? 0xFF60E030u : 0xFF403020u; }

const char* const MATERIAL_LINES[] = {
    "\t\"armor\" col(0.700 0.720 0.780 1.000) dif(0.800) amb(0.600) emi(0.000) spc(0.200) power(5.00)\r\n",
    "\t\"frame\" col(0.250 0.260 0.300 1.000) dif(0.800) amb(0.600) emi(0.000) spc(0.100) power(5.00)\r\n",
    // The corner colours of its faces are used, so its col() (after vcol()) is not read.
    "\t\"visor\" shader(3) vcol(1) col(0.200 0.900 0.600 1.000) dif(0.800) amb(0.600) emi(0.300)\r\n",
    "\t\"moveUV_glow\" col(0.300 0.800 1.000 1.000) dif(1.000) amb(1.000) emi(1.000) spc(0.000) power(5.00)\r\n",
};

std::string mqo_header() {
    return "QUORVANE text model\r\nFormat Text Ver 1.0\r\n\r\n"
           "Scene {\r\n\tpos 0.0000 60.0000 1500.0000\r\n\tlookat 0.0000 55.0000 0.0000\r\n"
           "\thead -0.5236\r\n\tpich 0.3491\r\n\tortho 0\r\n\tzoom2 5.0000\r\n\tamb 0.250 0.250 0.250\r\n}\r\n";
}

std::string object_text(const std::string& name, const std::vector<Part>& parts, bool vertex_colours,
                        bool with_uv) {
    std::string vertices, faces;
    size_t vertex_count = 0, face_count = 0;
    for (const Part& part : parts) {
        const std::vector<P3> c = corners_of(part);
        for (const P3& p : c)
            vertices += starter_format("\t\t%.4f %.4f %.4f\r\n", p.x * MACHINE_SCALE, p.y * MACHINE_SCALE,
                                       p.z * MACHINE_SCALE);
        for (const Triangle& t : box_triangles(c)) {
            const auto base = static_cast<int>(vertex_count);
            faces += starter_format("\t\t3 V(%d %d %d) M(%d)", base + t.v[0], base + t.v[1], base + t.v[2], part.material);
            if (with_uv) {
                faces += starter_format(" UV(%.5f %.5f %.5f %.5f %.5f %.5f)", t.uv[0][0], t.uv[0][1], t.uv[1][0], t.uv[1][1],
                                t.uv[2][0], t.uv[2][1]);
            }
            if (vertex_colours) {
                faces += starter_format(" COL(%u %u %u)", visor_colour(c[t.v[0]]), visor_colour(c[t.v[1]]),
                                visor_colour(c[t.v[2]]));
            }
            faces += "\r\n";
            ++face_count;
        }
        vertex_count += c.size();
    }
    return starter_format("Object \"%s\" {\r\n\tvisible 15\r\n\tlocking 0\r\n\tshading 1\r\n\tfacet 59.5\r\n"
                  "\tcolor_type 0\r\n\tvertex %zu {\r\n",
                  name.c_str(), vertex_count) +
           vertices + starter_format("\t}\r\n\tface %zu {\r\n", face_count) + faces + "\t}\r\n}\r\n";
}

// Which objects a model of the machine holds.
enum class Detail { FULL, MIDDLE, FAR };

bool in_model(const std::string& name, Detail detail) {
    switch (detail) {
    case Detail::FULL:
        return true;
    case Detail::MIDDLE:
        return !name.ends_with("|emblem") && name != "select:emblem";
    case Detail::FAR:
        return name == "body" || name == "head" || name == "legs" || name == "bdef:arms";
    }
    return false;
}

std::string model_text(const Frame_style& style, Detail detail) {
    std::string text = mqo_header();
    text += starter_format("Material %zu {\r\n", std::size(MATERIAL_LINES));
    for (const char* line : MATERIAL_LINES) text += line;
    text += "}\r\n";
    for (const Mesh_object& o : mesh_objects(style))
        if (in_model(o.name, detail)) text += object_text(o.name, o.parts, o.vertex_colours, true);
    return text + "Eof\r\n";
}

// The hit model: one box per bone that can be hit, named after the bone, in name
// order (which is also the order the boxes are tested in), widened and deepened with
// the machine's armour.
std::string hit_model_text(const Frame_style& style) {
    struct Hit_box {
        const char* bone;
        P3 min, max;
    };
    const Hit_box boxes[] = {
        {"arm_l", {13, 52, -6}, {23, 90, 6}},   {"arm_r", {-23, 52, -6}, {-13, 90, 6}},
        {"face", {-8, 89, -8}, {8, 106, 8}},    {"kosi", {-12, 40, -9}, {12, 56, 9}},
        {"leg_l", {2, 0, -10}, {14, 42, 10}},   {"leg_r", {-14, 0, -10}, {-2, 42, 10}},
        {"mune", {-16, 56, -11}, {16, 89, 11}},
    };
    std::string text = mqo_header();
    text += "Material 1 {\r\n\t\"hit\" col(1.000 0.000 0.000 0.500)\r\n}\r\n";
    for (const Hit_box& b : boxes) {
        P3 min = b.min, max = b.max;
        scale_across(min, max, style.armour_width, style.armour_depth);
        text += object_text(b.bone, {rigid(min, max, 1.0, 0, b.bone)}, false, false);
    }
    return text + "Eof\r\n";
}

// ---- skeleton and skin ------------------------------------------------------

// The polygon (skin) name of a mesh object, as the skin lookup derives it: the
// name before its last "|", without a "bdef:" prefix, cut at its first "-".
std::string polygon_name(std::string name) {
    if (const size_t bar = name.rfind('|'); bar != std::string::npos) name.resize(bar);
    if (name.starts_with("bdef:")) name.erase(0, 5);
    if (const size_t dash = name.find('-'); dash != std::string::npos) name.resize(dash);
    return name;
}

std::string skeleton_text(Detail detail) {
    std::string text = "QUORVANE skeleton and skin\r\nCharacter {\r\n\tname = \"chara00\"\r\n"
                       "\tcoordinate = \"model\"\r\n\tSkelton {\r\n\t\tname = \"chara00_skeleton\"\r\n";
    for (const Bone_def& b : BONES) {
        text += starter_format("\t\tLocate {\r\n\t\t\tname = \"%s_s\"\r\n\t\t\tcoordinate = \"%s\"\r\n"
                       "\t\t\tspos (%.4f,%.4f,%.4f)\r\n\t\t}\r\n",
                       b.name, b.name, b.offset.x * MACHINE_SCALE, b.offset.y * MACHINE_SCALE,
                       b.offset.z * MACHINE_SCALE);
        text += starter_format("\t\tLocate {\r\n\t\t\tname = \"%s_e\"\r\n\t\t\tcoordinate = \"%s\"\r\n"
                       "\t\t\tspos (0.0000,%.4f,0.0000)\r\n\t\t}\r\n",
                       b.name, b.name, -4.0 * MACHINE_SCALE);
    }
    for (const Bone_def& b : BONES) {
        text += starter_format("\t\tBone {\r\n\t\t\tname = \"%s\"\r\n", b.name);
        if (*b.parent) text += starter_format("\t\t\tcoordinate = \"%s\"\r\n", b.parent);
        text += starter_format("\t\t\tstart = \"%s_s\"\r\n\t\t\tend = \"%s_e\"\r\n"
                       "\t\t\tsrot (0.0000,0.0000,0.0000,1.0000)\r\n\t\t}\r\n",
                       b.name, b.name);
    }
    text += "\t}\r\n";
    for (const Mesh_object& o : frame_objects()) {
        const std::string name = o.name;
        if (name.starts_with("bone:") || name.starts_with("anchor")) continue;  // not drawn, not skinned
        if (!in_model(name, detail)) continue;
        // One weight block per bone, in skeleton order, listing its vertices.
        std::string weights;
        for (const Bone_def& bone : BONES) {
            std::string pairs;
            int vertex = 0;
            for (const Part& part : o.parts) {
                for (int k = 0; k < 8; ++k, ++vertex) {
                    for (const Bone_weight& w : k < 4 ? part.bottom : part.top) {
                        if (std::string(w.bone) == bone.name)
                            pairs += starter_format("\t\t\t\t%d ( %.4f )\r\n", vertex, w.weight);
                    }
                }
            }
            if (pairs.empty()) continue;
            weights += starter_format("\t\t\tWeight {\r\n\t\t\t\tcooridnate = \"%s\"\r\n", bone.name);
            weights += pairs + "\t\t\t}\r\n";
        }
        text += starter_format("\tPolygon {\r\n\t\tname = \"%s\"\r\n\t\tcoordinate = \"model\"\r\n"
                       "\t\tBoneDeform {\r\n\t\t\tname = \"deform\"\r\n",
                       polygon_name(name).c_str()) +
                weights + "\t\t}\r\n\t}\r\n";
    }
    return text + "}\r\nEof\r\n";
}

// ---- motions ----------------------------------------------------------------

// A rotation of degrees about the x axis, as a quaternion line's four values.
std::string x_rotation(double degrees) {
    const double half = degrees * PI / 360.0;
    return starter_format("%.4f 0.0000 0.0000 %.4f", portable_sin(half), portable_cos(half));
}

struct Angle_key {
    int frame;
    double degrees;
};

struct Motion_def {
    const char* name;
    int endframe;
    int loop;
    std::vector<std::pair<int, double>> root_height;            // root keys (frame, y)
    std::vector<std::pair<const char*, std::vector<Angle_key>>> bones;
    std::vector<std::pair<int, const char*>> weapon;             // "weapon" group events
};

const std::vector<Motion_def>& motions() {
    static const std::vector<Motion_def> list = {
        {"stand", 60, 1, {{0, 50}, {30, 49}, {60, 50}}, {{"mune", {{0, 0}, {30, 3}, {60, 0}}}}, {{0, "gun"}}},
        {"walk",
         40,
         1,
         {{0, 50}, {10, 48}, {20, 50}, {30, 48}, {40, 50}},
         {{"leg_r", {{0, 25}, {20, -25}, {40, 25}}},
          {"leg_l", {{0, -25}, {20, 25}, {40, -25}}},
          {"foot_r", {{0, -10}, {10, -35}, {20, -5}, {40, -10}}},
          {"foot_l", {{0, -5}, {20, -10}, {30, -35}, {40, -5}}},
          {"arm_r", {{0, -15}, {20, 15}, {40, -15}}},
          {"arm_l", {{0, 15}, {20, -15}, {40, 15}}}},
         {{0, "gun"}}},
        {"dash",
         20,
         1,
         {{0, 46}, {10, 45}, {20, 46}},
         {{"mune", {{0, 20}, {20, 20}}},
          {"leg_r", {{0, -30}, {20, -30}}},
          {"leg_l", {{0, -20}, {20, -20}}},
          {"arm_r", {{0, -30}, {20, -30}}},
          {"arm_l", {{0, -30}, {20, -30}}}},
         {{0, "gun"}}},
        {"jump",
         30,
         0,
         {{0, 50}, {8, 44}, {30, 50}},
         {{"leg_r", {{0, 0}, {8, 40}, {30, 10}}},
          {"leg_l", {{0, 0}, {8, 40}, {30, 10}}},
          {"foot_r", {{0, 0}, {8, -60}, {30, -15}}},
          {"foot_l", {{0, 0}, {8, -60}, {30, -15}}}},
         {{0, "gun"}}},
        {"attack1",
         36,
         0,
         {{0, 50}, {36, 50}},
         {{"arm_r", {{0, 0}, {10, -80}, {20, 40}, {36, 0}}}, {"mune", {{0, 0}, {10, -10}, {20, 15}, {36, 0}}}},
         {{0, "blade-1"}, {34, "gun"}}},
        {"damage",
         24,
         0,
         {{0, 50}, {4, 52}, {24, 50}},
         {{"mune", {{0, 0}, {4, -25}, {24, 0}}}, {"face", {{0, 0}, {4, -15}, {24, 0}}}},
         {{0, "gun"}}},
        // A held pose: its only frame is frame 0.
        {"win", 0, 0, {{0, 50}}, {{"arm_r", {{0, -150}}}, {"face", {{0, 10}}}}, {{0, "cannon"}}},
        // The idle poses of the four machine types (the selection screen's and the one a
        // machine stands in when it comes back): A at ease with the gun, B with the blade
        // held upright before it, C crouched behind the cannon, D reaching out with the
        // claw hand.
        {"stand_A", 60, 1, {{0, 50}, {30, 49}, {60, 50}}, {{"mune", {{0, 0}, {30, 4}, {60, 0}}}}, {{0, "gun"}}},
        {"stand_B",
         60,
         1,
         {{0, 50}, {30, 49}, {60, 50}},
         {{"arm_r", {{0, -20}, {30, -26}, {60, -20}}},
          {"hand_r", {{0, -50}, {60, -50}}},
          {"mune", {{0, -5}, {30, 0}, {60, -5}}}},
         {{0, "blade-1"}}},
        {"stand_C",
         60,
         1,
         {{0, 46}, {30, 45}, {60, 46}},
         {{"leg_r", {{0, 20}, {60, 20}}},
          {"leg_l", {{0, -10}, {60, -10}}},
          {"foot_r", {{0, -20}, {60, -20}}},
          {"arm_r", {{0, -90}, {30, -95}, {60, -90}}},
          {"face", {{0, 5}, {30, 0}, {60, 5}}}},
         {{0, "cannon"}}},
        // D reaches forward with the left hand, where the claw sits, and leans into it.
        {"stand_D",
         60,
         1,
         {{0, 49}, {30, 48}, {60, 49}},
         {{"arm_l", {{0, -70}, {30, -78}, {60, -70}}},
          {"mune", {{0, 8}, {30, 10}, {60, 8}}},
          {"leg_l", {{0, -15}, {60, -15}}},
          {"leg_r", {{0, 10}, {60, 10}}}},
         {{0, "gun"}}},
    };
    return list;
}

std::string motion_text() {
    std::string text = "QUORVANE motions\r\n";
    for (const Motion_def& m : motions()) {
        text += starter_format("Motion {\r\n\tname = \"%s\"\r\n\tendframe = %d\r\n\tloop = %d\r\n", m.name, m.endframe, m.loop);
        text += "\tVector {\r\n\t\tname = \"kosi\"\r\n";
        for (const auto& [frame, y] : m.root_height)
            text += starter_format("\t\t%d (0.0000 %.4f 0.0000)\r\n", frame, y * MACHINE_SCALE);
        text += "\t}\r\n";
        for (const auto& [bone, keys] : m.bones) {
            text += starter_format("\tQuaternion {\r\n\t\tname = \"%s\"\r\n\t\tclass = \"bone\"\r\n", bone);
            for (const Angle_key& k : keys) text += starter_format("\t\t%d (%s)\r\n", k.frame, x_rotation(k.degrees).c_str());
            text += "\t}\r\n";
        }
        text += "\tString {\r\n\t\tname = \"weapon\"\r\n\t\tclass = \"group\"\r\n\t\tmember = \"visible\"\r\n";
        for (const auto& [frame, variant] : m.weapon) text += starter_format("\t\t%d \"%s\"\r\n", frame, variant);
        text += "\t}\r\n";
        // The emblem group shows its default unless a colour set picks a variant.
        text += "\tString {\r\n\t\tname = \"emblem\"\r\n\t\tclass = \"group\"\r\n\t\tmember = \"visible\"\r\n"
                "\t\t0 \"default\"\r\n\t}\r\n";
        text += "}\r\n";
    }
    return text + "Eof\r\n";
}

std::string motion_index_text() {
    std::string text = "QUORVANE motion index\r\nMotionIndex {\r\n";
    for (const Bone_def& b : BONES) text += starter_format("\t%s %d\r\n", b.name, upper_body(b.name) ? 1 : 0);
    return text + "}\r\nEof\r\n";
}

void generate(Starter_set& set) {
    set.add({"trchara", "chara00.mki", starter_bytes_of(skeleton_text(Detail::FULL))});
    set.add({"trchara", "chara00_m.mki", starter_bytes_of(skeleton_text(Detail::MIDDLE))});
    set.add({"trchara", "chara00_s.mki", starter_bytes_of(skeleton_text(Detail::FAR))});
    set.add({"trchara", "chara00.mkm", starter_bytes_of(motion_text())});
    set.add({"trchara", "chara00.mix", starter_bytes_of(motion_index_text())});
    for (const Frame_style& style : STYLES) {
        const std::string p = style.prefix;
        set.add({"trchara", p + ".mqo", starter_bytes_of(model_text(style, Detail::FULL))});
        set.add({"trchara", p + "_m.mqo", starter_bytes_of(model_text(style, Detail::MIDDLE))});
        set.add({"trchara", p + "_s.mqo", starter_bytes_of(model_text(style, Detail::FAR))});
        set.add({"trchara", p + "_hit.mqo", starter_bytes_of(hit_model_text(style))});
    }
}

const Starter_unit machine_unit("10_machine", generate);

} // namespace
