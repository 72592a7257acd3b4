#pragma once
// A scene for the interface tests: an 800 x 600 screen, effects on, replay saving
// as the test sets it, a live key configuration of its own, and the interface
// sounds played recorded in order.
#include "client/config/game_cfg.h"
#include "client/scene/scene.h"
#include "game/core/sound_output.h"
#include "game/records/input_record.h"
#include "platform/os/cp932.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class Ui_sound_log final : public Sound_output {
public:
    std::vector<int32_t> ui;
    bool available() const override { return true; }
    bool load_sound_effect(int32_t, const char*, const char*, int32_t) override { return true; }
    bool play_sound_effect(int32_t, float, int32_t) override { return true; }
    void play_effect_ui(int32_t id, float) override { ui.push_back(id); }
    void play_effect_3d(int32_t, float, Vec3, Vec3, Vec3) override {}
    bool bgm_select_track(int32_t) override { return true; }
};

struct Ui_scene {
    std::unique_ptr<Game_Scene> scene = std::make_unique<Game_Scene>();
    Ui_sound_log sounds;
    uint8_t se = 1, savelog = 1, backstop = 0;
    float se_volume = 80.0f;
    _KEYCONFIG keys{};

    Ui_scene() {
        Scene_host& h = scene->host;
        h.screen_width = 800;
        h.screen_height = 600;
        h.se_enabled = &se;
        h.se_volume = &se_volume;
        h.savelog = &savelog;
        h.backstop = &backstop;
        h.live_keys = &keys;
        set_sound_output(&sounds);
        dialog_kind = 0;
    }
    ~Ui_scene() {
        set_sound_output(nullptr);
        dialog_kind = 0;
    }
    Game_Scene& operator*() { return *scene; }
    Game_Scene* operator->() { return scene.get(); }

    // Names the system images as if their files had been loaded (no device: the
    // calls are logged, not drawn).
    void name_textures() {
        char name[32];
        for (int i = 0; i < 11; ++i) {
            std::snprintf(name, sizeof name, "system%02d.png", i);
            scene->system_textures[static_cast<size_t>(i)].name = name;
        }
        scene->system_textures[11].name = "system12.png";
        scene->tag_texture.name = "tag1.png";
    }

    void point(int32_t x, int32_t y) {
        scene->cursor_x = x;
        scene->cursor_y = y;
    }
};

// An input record with nothing held.
inline _INPUTDATA no_input() {
    _INPUTDATA in{};
    in.init();
    return in;
}
inline _INPUTDATA decide() {
    _INPUTDATA in = no_input();
    in.buttons[BUTTON_OK].frames_held = 1;
    return in;
}
inline _INPUTDATA cancel() {
    _INPUTDATA in = no_input();
    in.buttons[BUTTON_CANCEL].frames_held = 1;
    return in;
}
inline _INPUTDATA direction(uint8_t bits) {
    _INPUTDATA in = no_input();
    in.direction = bits;
    return in;
}

// A text of the tests, written in UTF-8, as the CP932 bytes the program draws.
inline std::string cp932(const char* utf8) {
    std::string out;
    EXPECT_TRUE(qv::utf8_to_cp932(utf8, out)) << utf8;
    return out;
}
