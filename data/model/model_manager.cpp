// The model manager: slots and the loaders that fill them.
#include "data/model/model_manager.h"

#include "data/chara/chara_file.h"
#include "data/model/model_device.h"
#include "data/model/model_import.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <cstdio>
#include <cstring>

namespace {

// Fills and empties the model slots of characters, shots and the stage. A loader has fresh_model
// put a new Model into the slot under the device lock, and an import function then fills it.
// load_character takes its file names from a definition, through field, which also copes with a
// name that fills all 32 bytes without a terminator. The server variant works without a device and
// leaves lighter and shot models out. On teardown, device objects are released before the models
// that hold them are destroyed.
std::string_view field(const char (&text)[32]) { return {text, strnlen(text, sizeof text)}; }

} // namespace

// The server drops any device passed in, so locks do nothing there and imports get null.
Model_manager::Model_manager(Model_variant variant, Model_device* device)
    : variant_(variant), device_(variant == Model_variant::client ? device : nullptr) {}

Model_manager::~Model_manager() {
    // release_device_objects locks again inside this scope, which relies on the lock being
    // re-entrant. The device must outlive the manager, since it is still used here.
    Model_device_lock lock(device_);
    release_device_objects();
    for (Model_slot& slot : characters) slot.models = {};
    for (Model_slot& slot : shots) slot.models = {};
    stage.models = {};
    textures.free();
    stage_textures.free();
}

// Allocates outside the lock, but the assignment destroys the slot's previous model and so happens
// inside it. The reference holds until the slot is refilled or cleared.
Model& Model_manager::fresh_model(Model_slot& slot, Model_detail detail) {
    auto model = std::make_unique<Model>(variant_);
    Model_device_lock lock(device_);
    slot.models[detail] = std::move(model);
    return *slot.models[detail];
}

void Model_manager::clear_model(Model_slot& slot, Model_detail detail) {
    Model_device_lock lock(device_);
    slot.models[detail].reset();
}

// After a failed read the model stays in the slot with whatever could be built, unlike in
// load_lighter_model.
bool Model_manager::load_character_model(Model_slot& slot, std::string_view mqo_file, std::string_view mki_file,
                                         std::string_view mkm_file) {
    Model& model = fresh_model(slot, MODEL_MAIN);
    return import_model_file(model, device_, CHARACTER_ARCHIVE, mqo_file, CHARACTER_ARCHIVE, mki_file,
                             CHARACTER_ARCHIVE, mkm_file);
}

bool Model_manager::load_lighter_model(Model_slot& slot, Model_detail detail, std::string_view mqo_file,
                                       std::string_view mki_file) {
    // Counts as success: on the server an empty slot is the intended outcome.
    if (variant_ == Model_variant::server) {
        clear_model(slot, detail);
        return true;
    }
    Model& model = fresh_model(slot, detail);
    // An empty name never reaches the import. Either way of failing empties the slot, so no
    // half-built lighter model remains.
    if (mqo_file.empty() ||
        !import_model_file_no_motion(model, device_, CHARACTER_ARCHIVE, mqo_file, CHARACTER_ARCHIVE, mki_file)) {
        clear_model(slot, detail);
        return false;
    }
    return true;
}

bool Model_manager::load_character_model_m(Model_slot& slot, std::string_view mqo_file, std::string_view mki_file) {
    return load_lighter_model(slot, MODEL_MIDDLE, mqo_file, mki_file);
}

bool Model_manager::load_character_model_s(Model_slot& slot, std::string_view mqo_file, std::string_view mki_file) {
    return load_lighter_model(slot, MODEL_FAR, mqo_file, mki_file);
}

bool Model_manager::load_character_mix(Model_slot& slot, std::string_view mix_file) {
    // The motion index goes to the main model only, so that one has to be loaded first.
    Model* model = slot.main();
    if (model && model->load_mix(CHARACTER_ARCHIVE, mix_file)) return true;
    qv::console_printf("model: motion index %s:%s could not be read\n", CHARACTER_ARCHIVE,
                       qv::cp932_to_utf8(mix_file).c_str());
    return false;
}

bool Model_manager::load_character(const _CHARFILE_DATA& definition) {
    const int32_t number = definition.character_no;
    if (number < 0 || number >= MODEL_CHARACTER_SLOTS) {
        qv::console_printf("model: character number %d has no model slot: not loaded\n", number);
        return false;
    }
    Model_slot& slot = characters[static_cast<size_t>(number)];
    // Only the main model decides the result; what the lighter models and the motion index return
    // is ignored.
    const bool loaded =
        load_character_model(slot, field(definition.mqo.file), field(definition.mki.file), field(definition.mkm.file));
    load_character_model_m(slot, field(definition.m_mqo.file), field(definition.m_mki.file));
    load_character_model_s(slot, field(definition.s_mqo.file), field(definition.s_mki.file));
    if (!field(definition.mix.file).empty()) load_character_mix(slot, field(definition.mix.file));
    return loaded;
}

bool Model_manager::load_object_model(std::string_view file, Model_slot& slot, Texture_cache& cache,
                                      std::string_view pack) {
    if (variant_ == Model_variant::server) {
        clear_model(slot, MODEL_MAIN);
        return true;
    }
    Model& model = fresh_model(slot, MODEL_MAIN);
    return import_object_model(model, device_, cache, pack, file);
}

// Slot 7 looks for "shot007.mqo" in the first pack, then in the second, whose attempt replaces the
// model left by the first. On the server each slot counts as loaded, so the result is
// SHOT_MODEL_SLOTS.
int Model_manager::load_shot_models(std::string_view first_pack, std::string_view second_pack) {
    int loaded = 0;
    for (int n = 0; n < SHOT_MODEL_SLOTS; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "shot%03d.mqo", n);
        Model_slot& slot = shots[static_cast<size_t>(n)];
        if (load_object_model(name, slot, textures, first_pack) ||
            load_object_model(name, slot, textures, second_pack))
            ++loaded;
    }
    return loaded;
}

// Has no early return for the server: the import runs there too, with a null device, and still
// receives map.
bool Model_manager::create_map_model(Model_slot& slot, Texture_cache& cache, std::string_view pack,
                                     std::string_view file, Map_data& map) {
    Model& model = fresh_model(slot, MODEL_MAIN);
    return import_stage_model(device_, cache, model, pack, file, map);
}

// Skips empty slots, and visits only the main model of the stage and the shots. Callers hold the
// device lock around the walk.
template <class F>
void Model_manager::each_model(F&& f) {
    if (Model* m = stage.main()) f(*m);
    for (Model_slot& slot : characters)
        for (Model_detail d : {MODEL_MAIN, MODEL_FAR, MODEL_MIDDLE})
            if (Model* m = slot.get(d)) f(*m);
    for (Model_slot& slot : shots)
        if (Model* m = slot.main()) f(*m);
}

bool Model_manager::create_device_objects() {
    if (!device_) return false;
    Model_device_lock lock(device_);
    bool all = true;
    // The call stands before "&& all" so that one failing model does not keep the rest from
    // getting their objects.
    each_model([&](Model& m) { all = m.create_device_objects(device_) && all; });
    return all;
}

void Model_manager::release_device_objects() {
    Model_device_lock lock(device_);
    each_model([](Model& m) { m.release_device_objects(); });
}

// One lock spans all the steps, so drawing under the same lock cannot meet a half-freed stage. The
// stage has its own texture cache, so character and shot textures are untouched.
void Model_manager::free_stage(Map_data& map) {
    Model_device_lock lock(device_);
    map.reset();
    if (Model* m = stage.main()) m->release_device_objects();
    stage.models = {};
    stage_textures.free();
}
