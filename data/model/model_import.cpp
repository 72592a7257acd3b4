// Character model import: skeleton, skinned mesh parts and object groups.
#include "data/model/model_import.h"

#include "data/model/mki.h"
#include "data/model/model_device.h"
#include "data/model/model_text_local.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns parsed text model, skin and motion data into one Model. Both public importers go through
// import_model, which reads the files and hands the text model and skin to model_build_character.
// That builds the skeleton first, because Skin_weight_index looks bones up in the model. Then,
// object by object, build_object_vertices takes each vertex's pairs from the index and sorts the
// triangles into lists per material, which the model stores. Grouping comes last, once the objects
// are in place. A Model that keeps no meshes takes the same path but gets its objects with empty
// lists.
constexpr std::string_view BDEF_PREFIX = "bdef:";

// x86's float-to-int conversion result for values it cannot represent.
int32_t truncate_or_invalid(float v) {
    // NaN fails the comparisons and ends here too. The lower bound is the next float below
    // -2147483648 (floats are 256 apart there), so -2147483648 itself still converts.
    if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Wraps instead of clamping: 0.5 gives 127.5, cut to 127, while 1.5 gives 382, whose low 8 bits
// are 126.
uint32_t channel_byte(float c) { return static_cast<uint32_t>(truncate_or_invalid(c * 255.0f)) & 0xFFu; }

// Corner colours are stored 0xAABBGGRR; vertices want 0xAARRGGBB.
uint32_t swap_red_blue(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

} // namespace

// "bone:" needs its colon, while a name like "anchor2" matches by its beginning alone. Case
// matters.
bool is_helper_object(std::string_view name) { return name.starts_with("bone:") || name.starts_with("anchor"); }

std::string skin_polygon_name(std::string_view object_name) {
    // Without a '|' rfind returns npos, which min turns into the full length. "bdef:arm-1|V"
    // becomes "bdef:arm-1", then "arm-1", then "arm".
    std::string_view n = object_name.substr(0, std::min(object_name.size(), object_name.rfind('|')));
    if (n.starts_with(BDEF_PREFIX)) n.remove_prefix(BDEF_PREFIX.size());
    if (const size_t dash = n.find('-'); dash != std::string_view::npos) n = n.substr(0, dash);
    return std::string(n);
}

// ---- skin index --------------------------------------------------------------------

Skin_weight_index::Skin_weight_index(const mki& skin, const Model& model, std::string_view object_name,
                                     size_t vertex_count) {
    struct Entry {
        uint32_t vertex;
        Pair pair;
    };
    std::vector<Entry> entries;
    const std::string polygon = skin_polygon_name(object_name);
    if (!polygon.empty()) {
        for (const mki::Character& character : skin.characters) {
            const auto found = character.polygons.find(polygon);
            if (found == character.polygons.end() || !found->second.deform) continue;
            for (const mki::WEIGHT& weight : found->second.deform->weights) {
                // Looked up once per weight, since its pairs share the bone. A missing bone is
                // counted per pair below, after the vertex test, so skipped_ leaves out pairs
                // whose vertex is outside the object.
                const auto bone = model.bones.find(weight.name);
                for (const mki::WEIGHT::Pair& p : weight.pairs) {
                    if (p.vertex < 0 || static_cast<size_t>(p.vertex) >= vertex_count) continue;
                    if (bone == model.bones.end()) {
                        ++skipped_;
                        continue;
                    }
                    entries.push_back({static_cast<uint32_t>(p.vertex), {bone->second.index, p.weight}});
                }
            }
        }
    }
    // A stable counting sort by vertex keeps each vertex's pairs in file order.
    std::vector<uint32_t> counts(vertex_count + 1, 0);
    // Counting stops at SKIN_MAX_WEIGHTS, so surplus pairs get no room in pairs_. The weights kept
    // are not rescaled.
    for (const Entry& e : entries)
        if (counts[e.vertex] < SKIN_MAX_WEIGHTS) ++counts[e.vertex];
    first_.assign(vertex_count + 1, 0);
    // Running sums turn counts into start positions: counts 2, 0, 1 give first_ 0, 2, 2, 3, so
    // vertex 1 has an empty range.
    for (size_t v = 0; v < vertex_count; ++v) first_[v + 1] = first_[v] + counts[v];
    pairs_.resize(first_[vertex_count]);
    std::vector<uint32_t> filled(vertex_count, 0);
    for (const Entry& e : entries) {
        // Applies the same cap as the counting; without it a surplus pair would land in the next
        // vertex's range.
        if (filled[e.vertex] >= counts[e.vertex]) continue;
        pairs_[first_[e.vertex] + filled[e.vertex]++] = e.pair;
    }
}

const Skin_weight_index::Pair* Skin_weight_index::begin(int32_t vertex) const {
    // begin and end return the same pointer here, which makes the range empty. first_ has one
    // element more than there are vertices, hence the + 1.
    if (vertex < 0 || static_cast<size_t>(vertex) + 1 >= first_.size()) return pairs_.data();
    return pairs_.data() + first_[static_cast<size_t>(vertex)];
}

const Skin_weight_index::Pair* Skin_weight_index::end(int32_t vertex) const {
    if (vertex < 0 || static_cast<size_t>(vertex) + 1 >= first_.size()) return pairs_.data();
    return pairs_.data() + first_[static_cast<size_t>(vertex) + 1];
}

// ---- vertices ------------------------------------------------------------------------

uint32_t material_colour(const _MQOMATERIAL& material) {
    // A col of 1, 0.5, 0, 1 gives 0xFFFF7F00: col[3] is the top byte.
    return channel_byte(material.col[3]) << 24 | channel_byte(material.col[0]) << 16 |
           channel_byte(material.col[1]) << 8 | channel_byte(material.col[2]);
}

Vec3 mesh_triangle_normal(const Mqo_corner (&corners)[3]) {
    // The order of the two edges sets the direction: corners (0,0,0), (1,0,0), (0,1,0) give
    // (0,0,-1), and swapping the edges would turn it round.
    const Vec3 p0 = corners[0].position;
    return vec3_normalize(vec3_cross(corners[2].position - p0, corners[1].position - p0));
}

Skin_vertex mesh_vertex(const _MQOFACE& face, const _MQOMATERIAL& material, const Mqo_corner& corner, Vec3 normal) {
    Skin_vertex v{};
    v.position[0] = corner.position.x;
    v.position[1] = corner.position.y;
    v.position[2] = corner.position.z;
    v.normal[0] = normal.x;
    v.normal[1] = normal.y;
    v.normal[2] = normal.z;
    // corner.corner is the slot in the face's own lists, not the position in the corners array, so
    // coordinates and colours stay with their vertex when the corner order is reversed.
    if (face.uv.size() == 3) {
        v.uv[0] = face.uv[static_cast<size_t>(corner.corner)][0];
        v.uv[1] = face.uv[static_cast<size_t>(corner.corner)][1];
    }
    if (material.vcol == 0) {
        v.diffuse = material_colour(material);
    } else {
        const auto slot = static_cast<size_t>(corner.corner);
        v.diffuse = slot < face.colours.size() ? swap_red_blue(face.colours[slot]) : 0xFFFFFFFFu;
    }
    return v;
}

size_t build_object_vertices(const mqo& document, const mqo::Object& object, const Skin_weight_index* skin,
                             Material_vertex_lists& lists) {
    lists.clear();
    size_t dropped = 0;
    for (const _MQOFACE& face : object.faces) {
        // Faces skipped here are not added to dropped, so they cause no report.
        if (face.vertex_indices.size() != 3 || face.material_index == -1) continue;
        Mqo_corner corners[3];
        // The range test comes first because materials is indexed below. corners may be used only
        // after mqo_mesh_triangle has returned true.
        if (face.material_index < 0 || static_cast<size_t>(face.material_index) >= document.materials.size() ||
            !mqo_mesh_triangle(object, face, corners)) {
            ++dropped;
            continue;
        }
        const _MQOMATERIAL& material = document.materials[static_cast<size_t>(face.material_index)];
        const Vec3 normal = mesh_triangle_normal(corners);
        std::vector<Skin_vertex>& list = lists[face.material_index];
        for (const Mqo_corner& corner : corners) {
            Skin_vertex v = mesh_vertex(face, material, corner, normal);
            if (skin) {
                // k needs no bound of its own: the index holds at most SKIN_MAX_WEIGHTS pairs per
                // vertex.
                int k = 0;
                for (const auto* p = skin->begin(corner.vertex_index); p != skin->end(corner.vertex_index); ++p, ++k) {
                    v.weights[k] = p->weight;
                    // Stores the bone's first row, not its number. Only 8 bits are kept, so the
                    // product must not exceed 255.
                    v.indices[k] = static_cast<uint8_t>(p->bone * SKIN_ROWS_PER_BONE);
                }
                // A vertex the skin does not name follows the first bone alone.
                if (k == 0) v.weights[0] = 1.0f;
            }
            list.push_back(v);
        }
    }
    return dropped;
}

// ---- the character import --------------------------------------------------------------

bool model_build_character(Model& model, Model_device* device, const mqo& document, const mki& skin) {
    if (!model.build_skeleton(skin)) return false;
    Material_vertex_lists lists;
    for (const auto& [name, object] : document.objects) {
        if (is_helper_object(name)) continue;
        // Without meshes the vertex work is left out and lists stays empty, but the object is
        // still added with its visibility.
        if (model.keeps_meshes()) {
            const Skin_weight_index weights(skin, model, name, object.vertices.size());
            if (const size_t dropped = build_object_vertices(document, object, &weights, lists))
                model_text::report("model", "object %s: %zu faces name a vertex or material it lacks: dropped",
                                   model_text::shown(name).c_str(), dropped);
            if (weights.skipped())
                model_text::report("model", "object %s: %zu skin weights name a bone the skeleton lacks: skipped",
                                   model_text::shown(name).c_str(), weights.skipped());
        }
        model.add_object(name, object.visible != 0);
        // Taken only for the store, so the drawing thread is not held up while the vertices are
        // built. A null device makes the lock do nothing.
        Model_device_lock lock(model.keeps_meshes() ? device : nullptr);
        model.store_object_vertices(name, lists);
        lists.clear();
    }
    model.group_objects();
    return true;
}

namespace {

// Passes the read result through unchanged; quiet silences only the message.
bool read_part(bool read, std::string_view pack, std::string_view file, bool quiet) {
    if (!read && !quiet) {
        qv::console_printf("model: %s:%s could not be read\n", qv::cp932_to_utf8(pack).c_str(),
                           qv::cp932_to_utf8(file).c_str());
    }
    return read;
}

// The main model (with motions) builds what it could read and reports any missing file
// as a failure. A lighter model (no motions) is optional: an absent text model means the
// machine has none, quietly; with its text model read, a missing skin is said and the
// model is kept unskinned.
bool import_model(Model& model, Model_device* device, std::string_view mqo_pack, std::string_view mqo_file,
                  std::string_view mki_pack, std::string_view mki_file, const std::string_view* motion) {
    const bool lighter = motion == nullptr;
    mqo document;
    mki skin;
    bool ok = read_part(load_mqo(document, mqo_pack, mqo_file), mqo_pack, mqo_file, lighter);
    // Returns before the skin is read or anything is built, so the model is left as it was passed
    // in.
    if (lighter && !ok) return false;
    const bool skinned = read_part(load_mki(skin, mki_pack, mki_file), mki_pack, mki_file, false);
    if (!lighter) ok = skinned && ok;
    // The read stands before "&& ok" so that motions load even when an earlier file failed.
    if (motion) ok = read_part(load_mkm(model.motions, motion[0], motion[1]), motion[0], motion[1], false) && ok;
    model_text::Label_scope label(std::string(mqo_pack) + ":" + std::string(mqo_file));
    // Builds even when ok is already false; the earlier failure then only decides the result.
    return model_build_character(model, device, document, skin) && ok;
}

} // namespace

bool import_model_file(Model& model, Model_device* device, std::string_view mqo_pack, std::string_view mqo_file,
                       std::string_view mki_pack, std::string_view mki_file, std::string_view mkm_pack,
                       std::string_view mkm_file) {
    // Pack first, then file, as import_model indexes them. A non-null pointer is also what selects
    // the main model's rules.
    const std::string_view motion[2] = {mkm_pack, mkm_file};
    return import_model(model, device, mqo_pack, mqo_file, mki_pack, mki_file, motion);
}

bool import_model_file_no_motion(Model& model, Model_device* device, std::string_view mqo_pack,
                                 std::string_view mqo_file, std::string_view mki_pack, std::string_view mki_file) {
    return import_model(model, device, mqo_pack, mqo_file, mki_pack, mki_file, nullptr);
}
