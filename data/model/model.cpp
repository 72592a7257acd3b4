// Model records: construction, the mesh map and object groups, device buffers and
// material textures, the motion index, and the per-instance state's lifecycle.
#include "data/model/model.h"

#include "data/model/model_device.h"
#include "data/model/model_import.h"
#include "data/model/model_text_local.h"
#include "data/model/mqo.h"
#include "data/pack.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <algorithm>

namespace {

constexpr std::string_view SELECT_PREFIX = "select:";

} // namespace

// ---- texture cache ------------------------------------------------------------

Texture_entry* Texture_cache::find(std::string_view file) const {
    // The pack is not compared, so an entry read from one pack also answers for a file of the same
    // name in another.
    for (const auto& entry : entries)
        if (entry->file == file) return entry.get();
    return nullptr;
}

// Colour sets and models hold plain copies of these texture pointers and must not use them after
// this call.
void Texture_cache::free() {
    for (auto& entry : entries) {
        if (entry->texture) entry->texture->release();
        entry->texture = nullptr;
    }
    entries.clear();
}

bool get_texture_by_name(Color_set& set, Model_device* device, Texture_cache& cache, std::string_view file) {
    // Held from the search to the insertion, so two callers on one device cannot both miss a file
    // and add it twice.
    Model_device_lock lock(device);
    for (const auto& entry : cache.entries) {
        if (entry->file != file) continue;
        if (entry->texture) {
            set.textures.push_back(entry->texture);
            return true;
        }
        break;   // an entry without a texture counts as absent
    }
    Device_texture* texture = nullptr;
    if (device) {
        Pack_data data;
        // An empty file counts as unreadable. The data is released below on success and failure
        // alike.
        if (pack_registry().load("trchara", file, data) && data.size > 0) texture = device->create_texture(data.data, data.size);
        data.release();
    }
    if (!texture) {
        model_text::report("colour set", "texture %s cannot be read; its material is drawn untextured",
                           model_text::shown(file).c_str());
        set.textures.push_back(nullptr);
        return false;
    }
    auto entry = std::make_unique<Texture_entry>();
    entry->texture = texture;
    entry->file = std::string(file);
    cache.entries.push_back(std::move(entry));
    set.textures.push_back(texture);
    return true;
}

// ---- motion state ---------------------------------------------------------------

void Motion_state::clear() {
    release();
    root_position = {};
    colour_set = nullptr;
}

void Motion_state::release() {
    skinning.clear();
    sampled.clear();
    overrides.clear();
    visibility.clear();
    layers.clear();
}

// clear() leaves the vectors their capacity; shrink_to_fit then asks for that storage back.
void Motion_state::destroy() {
    clear();
    skinning.shrink_to_fit();
    sampled.shrink_to_fit();
    overrides.shrink_to_fit();
    visibility.shrink_to_fit();
    layers.shrink_to_fit();
}

// Run this after the skeleton and objects are built, since the list sizes come from the model at
// this moment. assign drops old contents, so a state can move to a model with another bone count.
// The visibility is a copy, so an instance can switch objects without changing the model.
void Motion_state::bind(const Model& model) {
    skinning.assign(model.bone_count, matrix_identity());
    sampled.assign(model.bone_count, Quaternion{});
    overrides.assign(model.bone_count, Bone_override{});
    root_position = {};
    visibility = model.visibility;
}

// ---- model -------------------------------------------------------------------------

Model::Model(Model_variant variant) : variant_(variant) {}

// Textures are left alone because the caches own them.
Model::~Model() { release_device_objects(); }

uint32_t Model::add_object(std::string_view name, bool visible) {
    // The visibility and name lists grow together, so one index serves both. A repeated name gets
    // a new index and takes over the lookup: adding a, b, a gives 0, 1, 2, and a then maps to 2.
    const auto index = static_cast<uint32_t>(object_names_.size());
    visibility.push_back(visible ? 1 : 0);
    object_indices[std::string(name)] = index;
    object_names_.emplace_back(name);
    return index;
}

const std::string& Model::object_name(uint32_t index) const {
    // Static, so that the reference returned for an index out of range stays valid.
    static const std::string none;
    return index < object_names_.size() ? object_names_[index] : none;
}

void Model::store_object_vertices(std::string_view object, const Material_vertex_lists& per_material) {
    if (!keeps_meshes()) return;
    // The entry is made before the loop, so a selector object without triangles is still found by
    // group_objects, which walks this map.
    auto& parts = meshes[std::string(object)];
    for (const auto& [material, list] : per_material) {
        if (list.empty()) continue;
        Mesh_part& part = parts[material];
        // Vertices are appended and the count is taken from the whole list: 3 present and 6 new
        // give 9. Store them before create_device_objects, which passes over a part that already
        // has a buffer.
        part.vertices.insert(part.vertices.end(), list.begin(), list.end());
        part.vertex_count = static_cast<uint32_t>(part.vertices.size());
    }
}

void Model::group_objects() {
    // Selectors get a pass of their own because a variant joins only an existing group, and name
    // order may put it first: cap|hat sorts before select:hat.
    for (const auto& [name, parts] : meshes) {
        if (!name.starts_with(SELECT_PREFIX)) continue;
        const auto index = object_indices.find(name);
        if (index == object_indices.end()) continue;
        const std::string group = name.substr(SELECT_PREFIX.size());
        if (groups.contains(group)) {
            // A second selector for one group: said once on the console; the first stays.
            qv::console_printf("同一グループが存在している: %s\n",
                               qv::cp932_to_utf8(std::string_view(group).substr(0, qv::cp932_cut_length(group, 64)))
                                   .c_str());
            continue;
        }
        groups[group].variants.emplace("default", index->second);
    }
    for (const auto& [name, parts] : meshes) {
        if (is_helper_object(name)) continue;
        // The last bar separates the group, so a variant name may itself hold bars: a|b|hat is
        // variant a|b of group hat.
        const size_t bar = name.rfind('|');
        if (bar == std::string::npos) continue;
        const auto group = groups.find(std::string_view(name).substr(bar + 1));
        if (group == groups.end()) continue;
        std::string_view variant_name = std::string_view(name).substr(0, bar);
        if (variant_name.starts_with("sdef:") || variant_name.starts_with("bdef:")) variant_name.remove_prefix(5);
        const auto index = object_indices.find(name);
        if (index == object_indices.end()) continue;
        // emplace keeps an existing variant, so default|hat cannot displace the selector's own
        // entry. The index was looked up by the full name, prefix included.
        group->second.variants.emplace(std::string(variant_name), index->second);
    }
}

bool Model::create_device_objects(Model_device* device) {
    if (!device) return false;
    for (auto& [object, parts] : meshes) {
        for (auto& [material, part] : parts) {
            // Passing over finished parts lets a call after a refusal carry on without making the
            // earlier buffers again.
            if (part.vertex_count == 0 || part.buffer) continue;
            part.buffer = device->create_vertex_buffer(part.vertices.data(), part.vertex_count);
            if (!part.buffer) return false;
        }
    }
    return true;
}

void Model::release_device_objects() {
    for (auto& [object, parts] : meshes) {
        for (auto& [material, part] : parts) {
            if (part.buffer) part.buffer->release();
            // Nulled so that a second call or the destructor does not release it again, and so
            // that create_device_objects can rebuild the buffer from the vertices, which are kept.
            part.buffer = nullptr;
        }
    }
}

void Model::load_material_textures(Model_device* device, Texture_cache& cache, std::string_view pack,
                                   const std::vector<_MQOMATERIAL>& materials) {
    if (!keeps_meshes()) return;
    for (const _MQOMATERIAL& material : materials) {
        // Each material adds one name here and one texture, possibly null, at the end of the loop,
        // so position k in what a call appends to both lists means the same material.
        material_names.push_back(material.name);
        Device_texture* texture = nullptr;
        if (const Texture_entry* cached = material.tex.empty() ? nullptr : cache.find(material.tex)) {
            texture = cached->texture;
        } else if (!material.tex.empty() && device) {
            Pack_data data;
            if (pack_registry().load(pack, material.tex, data) && data.size > 0) {
                // Taken after the pack has been read, so the lock covers only the device call and
                // the cache insertion.
                Model_device_lock lock(device);
                texture = device->create_texture(data.data, data.size);
                if (texture) {
                    auto entry = std::make_unique<Texture_entry>();
                    entry->texture = texture;
                    entry->file = material.tex;
                    entry->pack = std::string(pack);
                    cache.entries.push_back(std::move(entry));
                } else {
                    model_text::report("model", "texture %s is no image the device reads",
                                       model_text::shown(material.tex).c_str());
                }
            }
            data.release();
        }
        material_textures.push_back(texture);
    }
}

// The leading :: is needed because the member's name hides the free function inside the class.
bool Model::load_mix(std::string_view pack, std::string_view file) { return ::load_mix(motion_index, pack, file); }
