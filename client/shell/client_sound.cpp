/*
 * Forwards game code's sound calls to the sound system and holds the shared pointer through which
 * the music notice finds that system.
 */
#include "client/shell/client_sound.h"

#include "client/scene/scene.h"
#include "client/shell/text_draw.h"

#include <atomic>
#include <cstdio>

namespace {
// Nothing here deletes the object, so whoever sets the pointer must store null before the object
// goes away. The release store pairs with the acquire load: a thread that sees the pointer also
// sees the writes made before it was stored.
std::atomic<qv::audio::Sound_system*> g_sound{nullptr};
} // namespace

bool Client_sound_output::load_sound_effect(int32_t id, const char* pack, const char* file, int32_t copies) {
    return sound_.load_sound_effect(id, pack ? pack : "", file ? file : "", copies);
}

bool Client_sound_output::play_sound_effect(int32_t id, float volume, int32_t pan) {
    return sound_.play_sound_effect(id, volume, pan);
}

void Client_sound_output::play_effect_ui(int32_t id, float volume) { sound_.play_effect_ui(id, volume); }

void Client_sound_output::play_effect_3d(int32_t id, float volume, Vec3 source, Vec3 view_direction, Vec3 listener) {
    sound_.play_effect_3d(id, volume, source, view_direction, listener);
}

bool Client_sound_output::bgm_select_track(int32_t id) {
    return sound_.bgm_select_track(scene_.music_state, id, bgm_enabled_ != 0);
}

qv::audio::Sound_system* client_sound_system() { return g_sound.load(std::memory_order_acquire); }

void set_client_sound_system(qv::audio::Sound_system* sound) { g_sound.store(sound, std::memory_order_release); }

void draw_bgm_notice(Game_Scene& scene, bool show_title, int32_t x, int32_t screen_height) {
    qv::audio::Sound_system* sound = client_sound_system();
    qv::audio::Notice_line line;
    // No sound system or a false result leaves line unused and draws nothing.
    if (!sound || !sound->bgm_notice(scene.music_state, show_title, x, screen_height, line)) return;
    draw_text(scene.font_large, line.text.c_str(), line.x, line.y);
}
