#pragma once
// The model manager: every model of a match lives in a slot of three references
// (main model, "m_" model, "s_" model; shot and stage slots use the first only),
// and the loaders create a fresh model in a slot, destroying the one it held.
// 14 character slots by character number, 73 shot-model slots, one stage slot.
//
// The client's manager has a Model_device and keeps mesh parts; the server's has
// none and keeps the skeleton, motions, motion index, visibility and object indices
// of each character's main model only (no "m_"/"s_" models, no object models, no
// textures, no device objects, no lock).
//
// Loading runs on the loader thread while the main thread draws: slots change and
// models are destroyed inside the device lock.
#include "data/model/model.h"
#include "data/model/stage_import.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

struct _CHARFILE_DATA;

constexpr int MODEL_CHARACTER_SLOTS = 14;
constexpr int SHOT_MODEL_SLOTS = 73;

enum Model_detail : uint8_t {
    MODEL_MAIN = 0,                // the full model
    MODEL_MIDDLE = 1,              // "m_": lighter, for middle distances
    MODEL_FAR = 2,                 // "s_": lightest
};

struct Model_slot {
    std::array<std::unique_ptr<Model>, 3> models;

    Model* main() const { return models[MODEL_MAIN].get(); }
    Model* get(Model_detail detail) const { return models[detail].get(); }
    bool empty() const { return !models[0] && !models[1] && !models[2]; }
};

class Model_manager {
public:
    explicit Model_manager(Model_variant variant, Model_device* device = nullptr);
    ~Model_manager();
    Model_manager(const Model_manager&) = delete;
    Model_manager& operator=(const Model_manager&) = delete;

    Model_variant variant() const { return variant_; }
    Model_device* device() const { return device_; }

    std::array<Model_slot, MODEL_CHARACTER_SLOTS> characters;
    std::array<Model_slot, SHOT_MODEL_SLOTS> shots;
    Model_slot stage;
    Texture_cache textures;        // colour-set and shot-model textures
    Texture_cache stage_textures;  // the stage's own, freed with the stage

    // The main model from "trchara" (text model, skeleton, motions). A file that
    // cannot be read leaves its part empty, prints one line and gives false; the model
    // stays in the slot either way (an absent text model leaves an empty model).
    bool load_character_model(Model_slot& slot, std::string_view mqo_file, std::string_view mki_file,
                              std::string_view mkm_file);
    // The "m_" and "s_" models (no motions). When the text model cannot be read the
    // slot's reference is emptied and the result is false, quietly (not every machine
    // has them). A skin file that cannot be read prints one line; the model is kept
    // unskinned and the result is true. The server loads neither: the reference stays
    // empty and the result is true.
    bool load_character_model_m(Model_slot& slot, std::string_view mqo_file, std::string_view mki_file);
    bool load_character_model_s(Model_slot& slot, std::string_view mqo_file, std::string_view mki_file);
    // The main model's motion index. False (with one line) when it cannot be read or
    // the slot has no main model.
    bool load_character_mix(Model_slot& slot, std::string_view mix_file);
    // All four of a character definition into the slot of its number. False, with one
    // line, when the number has no slot; else the main model's result (a definition
    // without a motion-index file name loads none).
    bool load_character(const _CHARFILE_DATA& definition);

    // An object model into the slot's first reference, mesh and textures from the
    // pack. The result is the import's: the (possibly empty) model stays in the slot
    // on failure. The server has no object models: the slot is emptied, true.
    bool load_object_model(std::string_view file, Model_slot& slot, Texture_cache& cache, std::string_view pack);
    // Shot model n from "shot%03d.mqo" for n = 0 to 72: first pack, then once more from
    // the second pack when the first fails. Returns the number of models loaded.
    int load_shot_models(std::string_view first_pack, std::string_view second_pack);

    // The stage model into the slot with its floor triangles, spawn points and start
    // point (map must be reset beforehand). False, with one line, when the map file
    // cannot be read.
    bool create_map_model(Model_slot& slot, Texture_cache& cache, std::string_view pack, std::string_view file,
                          Map_data& map);

    // Device buffers of every loaded model: stage, each character's main, "s_" and "m_"
    // models, each shot model. One model's failure does not stop the pass; false when
    // any failed, or without a device.
    bool create_device_objects();
    // Releases them, same models, same order.
    void release_device_objects();
    // Inside the device lock: the stage's device objects released, its model destroyed,
    // its textures freed, map reset.
    void free_stage(Map_data& map);

private:
    // Replaces a slot reference with a new empty model (inside the device lock).
    Model& fresh_model(Model_slot& slot, Model_detail detail);
    void clear_model(Model_slot& slot, Model_detail detail);
    bool load_lighter_model(Model_slot& slot, Model_detail detail, std::string_view mqo_file,
                            std::string_view mki_file);
    template <class F>
    void each_model(F&& f);

    Model_variant variant_;
    Model_device* device_;
};
