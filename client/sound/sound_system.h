#pragma once
// The client's sound: output start-up and shutdown, the effect pool, the music
// player and the music control of the scene (track table, notices). Every call
// does nothing while sound is not available.
#include "data/math/vector.h"
#include "client/sound/effects.h"
#include "client/sound/music.h"
#include "client/sound/music_block.h"
#include "client/sound/sound.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv::audio {

// Effect ids of the two jingles the track table plays instead of music.
constexpr int32_t EFFECT_COMPLETE = 198;
constexpr int32_t EFFECT_FAILED = 199;

// One line of a notice to draw: CP932 text at (x, y) in screen pixels.
struct Notice_line {
    std::string text;
    int32_t x = 0;
    int32_t y = 0;
};

struct Sound_options {
    bool open_device = true;                 // false: a mixer without device, pulled by tests
    bool start_threads = true;               // false: the stream is serviced by the caller
    std::function<uint32_t()> clock;         // milliseconds for the 160 ms rule (default: since boot)
};

class Sound_system {
public:
    explicit Sound_system(Sound_options options = {});
    ~Sound_system();

    // Starts output (DSBase::Init). False (after the "DSBase::Init()" message saying the
    // game runs without sound, and one line naming the reason) when no audio device can
    // be opened: the game then runs silent.
    bool dsbase_init();
    // Frees every effect and the music, stops output; sound is no longer available.
    void shutdown_sound();
    bool available() const { return available_; }

    // Effects (see Effect_pool); each does nothing and returns false without sound.
    bool load_sound_effect(int32_t id, std::string_view pack, std::string_view file, int32_t copies);
    bool play_sound_effect(int32_t id, float volume, int32_t pan);
    // At half the volume, in the middle.
    void play_effect_ui(int32_t id, float volume);
    // Attenuated by distance and panned by bearing (place_effect_3d).
    void play_effect_3d(int32_t id, float volume, Vec3 source, Vec3 view_direction, Vec3 listener);
    void free_sound_effects();

    // Music control by track id; bgm_enabled is the runtime BGM setting.
    bool bgm_select_track(Music_block& block, int32_t id, bool bgm_enabled);
    // Applies the block's music volume to the stream when a track is loaded.
    void bgm_apply_volume(const Music_block& block);
    // Stops and frees the current music.
    void bgm_release(Music_block& block);
    // True when a track is loaded (the stream state byte is set).
    bool music_loaded() const { return music_.stream_state != STREAM_NONE; }

    // The notice of a drawn frame: the song title (kind 1, with show_title) centred
    // on x, or "BGM VOLUME %d" (kind 2) ending at x, at y = screen_height - 25. Kind 2
    // counts its frames down here and returns to kind 1 at 0. False when nothing is shown.
    bool bgm_notice(Music_block& block, bool show_title, int32_t x, int32_t screen_height, Notice_line& out);

    CSoundManager& manager() { return manager_; }
    Mixer& mixer() { return manager_.mixer(); }
    Effect_pool& effects() { return effects_; }
    Music_player& music() { return music_; }

private:
    Sound_options options_;
    CSoundManager manager_;
    Effect_pool effects_;
    Music_player music_;
    std::atomic<bool> available_{false};  // read by the loader thread too
};

// File of a music track id, or null for ids without a file (-4, -5 and unknown ids).
const char* music_track_file(int32_t id);

} // namespace qv::audio
