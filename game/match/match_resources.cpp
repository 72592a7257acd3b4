// The resources every match shares: characters, shot models, overlay textures and
// sound effects, loaded once by the loading job and kept until the world is destroyed.
#include "game/match/match.h"

#include "data/model/model_device.h"
#include "data/pack.h"
#include "data/voice/voice_player.h"
#include "game/core/sound_output.h"
#include "platform/os/console.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* RESOURCE_PACK = "trchara";

// Overlay texture files by index: "tag0.png" .. "tag12.png", then the shot texture,
// then "tag13.png".
std::string overlay_file(int index) {
    if (index == 13) return "shot063.png";
    return "tag" + std::to_string(index == 14 ? 13 : index) + ".png";
}

// The loading order of the overlays (it only moves the progress counter).
constexpr int OVERLAY_ORDER[OVERLAY_TEXTURES] = {0, 2, 8, 12, 13, 1, 3, 4, 14, 5, 6, 7, 10, 11, 9};

void progress(_MATCH& match) { ++match.loading_progress; }

// A name may fill all 32 bytes with no terminator; strnlen stops at the array's end. The view
// points into the record, so it must not outlive it.
std::string_view field(const char (&text)[32]) { return {text, strnlen(text, sizeof text)}; }

// Gives callers a reference even when the match has no voice player; the silent one is a single
// object shared by every match.
Voice_player& voices_of(const _MATCH& match) {
    static Null_voice_player silent;
    return match.services.voices ? *match.services.voices : silent;
}

// Null when there is no device, the file can't be read or the device refuses the image. The pack
// is read before the lock is taken, so the device is held just for creating the texture.
Device_texture* load_overlay(Model_device* device, const std::string& file) {
    if (!device) return nullptr;
    Pack_data data;
    if (!pack_registry().load(RESOURCE_PACK, file, data)) {
        qv::console_printf("overlay texture \"%s\" could not be read\n", file.c_str());
        return nullptr;
    }
    Model_device_lock lock(device);
    Device_texture* texture = device->create_texture(data.data, data.size);
    if (!texture) qv::console_printf("overlay texture \"%s\" is no image the device reads\n", file.c_str());
    return texture;
}

// Six colour sets on the main model of a loaded character: one per definition record
// 0 to 5, whatever the colour-set count says.
void build_colour_sets(_MATCH& match, const _CHARFILE_DATA& definition, Model& main) {
    Model_manager& models = *match.resources.models;
    // Emptied first, so loading the character again replaces its sets instead of adding six more.
    main.colour_sets.clear();
    for (int n = 0; n < 6; ++n) {
        const _COLORSET& record = definition.colour_sets[n];
        auto set = std::make_unique<Color_set>();
        // The stored count is clamped before it bounds the loop: -2 gives 0, and anything above
        // COLOUR_SET_TEXTURES gives COLOUR_SET_TEXTURES.
        const int32_t pairs = record.pair_count < 0 ? 0
                              : record.pair_count > COLOUR_SET_TEXTURES ? COLOUR_SET_TEXTURES
                                                                         : record.pair_count;
        for (int32_t k = 0; k < pairs; ++k)
            get_texture_by_name(*set, models.device(), models.textures, field(record.textures[k].replacement));
        // The copy takes the destination's full size, then the last byte is forced to 0: a
        // selector that fills the array loses its final character but is still terminated.
        std::memcpy(set->selector_group, record.selector_group, sizeof set->selector_group);
        set->selector_group[sizeof set->selector_group - 1] = 0;
        std::memcpy(set->selector_variant, record.selector_variant, sizeof set->selector_variant);
        set->selector_variant[sizeof set->selector_variant - 1] = 0;
        // Added even when the record has no pairs, so colour_sets[n] stays the set of definition
        // record n.
        main.colour_sets.push_back(std::move(set));
        progress(match);
    }
}

} // namespace

// Returns 0 just when the roster refuses the definition. The roster's index c also picks the hit
// model and the model slot. With two status variants loaded, a main model and a device, the
// counter moves 1 + 1 + 2 + 6 = 10 steps.
int load_character(_MATCH& match, std::string_view definition_file) {
    Match_resources& r = match.resources;
    const int c = r.roster.load_character_files(definition_file, voices_of(match));
    if (c < 0) return 0;
    const Character_entry& entry = *r.roster.character(c);
    const _CHARFILE_DATA& d = entry.definition;
    r.models->load_character(d);
    progress(match);
    hitbox_list_clear(r.hit_models[c]);
    load_hitboxes(RESOURCE_PACK, field(d.hit.file), r.hit_models[c]);
    progress(match);
    for (int v = 0; v < STATUS_VARIANTS; ++v)
        if (entry.variant_loaded[v]) progress(match);
    Model* main = r.models->characters[static_cast<size_t>(c)].main();
    if (main && r.models->device()) build_colour_sets(match, d, *main);
    return 1;
}

// The counter jumps by SHOT_MODEL_SLOTS in one go after the load, however many models came in; a
// server build leaves it alone.
int load_shot_models(std::string_view first_pack, _MATCH& match, std::string_view second_pack) {
    if (match.server_build) return 1;   // the server draws no shots
    match.resources.models->load_shot_models(first_pack, second_pack);
    match.loading_progress = static_cast<uint16_t>(match.loading_progress + SHOT_MODEL_SLOTS);
    return 1;
}

void resources_bind_device(_MATCH& match) {
    if (!match.resources_loaded || !match.resources.models) return;
    match.resources.models->create_device_objects();
}

// A refused character doesn't stop the loading: load_character's result is ignored, and its name
// has already moved the counter once.
int load_all_resources(_MATCH& match) {
    qv::console_write("Now loading\n");
    for (const char* name : CHARACTER_DEFINITION_FILES) {
        progress(match);
        load_character(match, name);
    }
    load_shot_models(RESOURCE_PACK, match, RESOURCE_PACK);

    Model_device* device = match.resources.models->device();
    for (int index : OVERLAY_ORDER) {
        // Without a device the slots stay as they are, yet each index still counts as progress.
        if (device) {
            Device_texture*& slot = match.resources.overlays[index];
            // The old texture is released before the slot is overwritten; a failed load then
            // leaves null there, not a released pointer.
            if (slot) slot->release();
            slot = load_overlay(device, overlay_file(index));
        }
        progress(match);
    }

    Sound_output* sound = match.services.sound;
    if (sound && sound->available() && match.services.sound_effects_on) {
        char name[32];
        // Availability is asked again before each sound, so an output lost midway ends the loop.
        // Id 7 reads "se007.ogg".
        for (int id = 0; id < SOUND_EFFECT_IDS && sound->available(); ++id) {
            std::snprintf(name, sizeof name, "se%03d.ogg", id);
            sound->load_sound_effect(id, RESOURCE_PACK, name, 4);
            progress(match);
        }
        if (sound->available()) sound->load_sound_effect(SOUND_EFFECT_COMPLETE, RESOURCE_PACK, "complete.ogg", 0);
        if (sound->available()) sound->load_sound_effect(SOUND_EFFECT_FAILED, RESOURCE_PACK, "failed.ogg", 0);
    }

    pack_registry_delete();
    // Set before binding, because resources_bind_device returns at once while it is 0.
    match.resources_loaded = 1;
    {
        Model_device_lock lock(device);
        resources_bind_device(match);
    }
    return 1;
}

// A failed read returns 0 and leaves out untouched. A short entry leaves the rest of out zero, and
// bytes beyond the size of out are ignored.
int load_stage_data(_STAGEDATA& out, std::string_view pack, std::string_view entry) {
    Pack_data data;
    if (!pack_registry().load(pack, entry, data)) return 0;
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, data.data, data.size < sizeof out ? data.size : sizeof out);
    return 1;
}
