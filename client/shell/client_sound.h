#pragma once
// The client's sound as game code and the scene see it: the sound system made by
// the shell, offered to game code through the Sound_output interface, the scene's
// music notice drawn on screen and the effects the match resources register.
#include "game/core/sound_output.h"
#include "client/sound/sound_system.h"

#include <cstdint>

class Game_Scene;

// Game code's view of the client's sound: effects go to the sound system, music
// tracks are selected with the scene's music block and the runtime BGM setting.
class Client_sound_output final : public Sound_output {
public:
    Client_sound_output(qv::audio::Sound_system& sound, Game_Scene& scene, const uint8_t& bgm_enabled)
        : sound_(sound), scene_(scene), bgm_enabled_(bgm_enabled) {}

    bool available() const override { return sound_.available(); }
    bool load_sound_effect(int32_t id, const char* pack, const char* file, int32_t copies) override;
    bool play_sound_effect(int32_t id, float volume, int32_t pan) override;
    void play_effect_ui(int32_t id, float volume) override;
    void play_effect_3d(int32_t id, float volume, Vec3 source, Vec3 view_direction, Vec3 listener) override;
    bool bgm_select_track(int32_t id) override;

    qv::audio::Sound_system& system() { return sound_; }

private:
    qv::audio::Sound_system& sound_;
    Game_Scene& scene_;
    const uint8_t& bgm_enabled_;
};

// The client's sound system while the shell has one (else null).
qv::audio::Sound_system* client_sound_system();
void set_client_sound_system(qv::audio::Sound_system* sound);

// Draws the scene's music notice (the song title, or the music volume for a while)
// with the scene's 16-pixel font at y = screen height - 25. Only while sound is
// available and a stage theme (id 1 or more) was selected.
void draw_bgm_notice(Game_Scene& scene, bool show_title, int32_t x, int32_t screen_height);

