#pragma once
// A scene for the menu screens' update tests: not started (no device, no loader),
// an 800 x 600 screen and the test's key configuration as the live one.
#include "client/config/game_cfg.h"
#include "client/scene.h"
#include "game/records/input_record.h"

#include <memory>

inline std::unique_ptr<Game_Scene> make_screen_scene(_KEYCONFIG& keys) {
    auto scene = std::make_unique<Game_Scene>();
    scene->host.live_keys = &keys;
    scene->host.screen_width = 800;
    scene->host.screen_height = 600;
    return scene;
}

// An input record with nothing held.
inline _INPUTDATA blank_input() {
    _INPUTDATA in{};
    in.init();
    return in;
}
