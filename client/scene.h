#pragma once
// The client's scene object: the state machine of screens and battles that the
// shell steps and draws. This holds the fields and operations the shell relies
// on; the screens themselves grow here.
#include "client/render_device.h"
#include "client/text_entry.h"
#include "data/save_file.h"
#include "game/match/match.h"
#include "game/player/player_view.h"
#include "game/records/input_record.h"
#include "net/lobby_identity.h"
#include "client/sound/music_block.h"

#include <array>
#include <cstdint>
#include <memory>

struct _KEYCONFIG;

enum Scene_state : int32_t {
    SCENE_NONE = 0,
    SCENE_TITLE = 16,
    SCENE_SOLO_BATTLE = 32,
    SCENE_FREE_BATTLE = 34,
    SCENE_NET_BATTLE = 64,
    SCENE_LOBBY = 80,
    SCENE_FADE_LOAD = 128,
};

// One entry of the network battle record: times used, kills, times shot down, wins, losses.
struct Battle_record_entry {
    int32_t used, kills, downed, wins, losses;
};

// What the shell lends the scene: the device-reset flag it must honour, the draw
// phase of the current step, and the live key configuration.
struct Scene_host {
    const bool* device_reset = nullptr;
    const uint8_t* draw_phase = nullptr;
    _KEYCONFIG* live_keys = nullptr;
    int32_t screen_width = 800;
    int32_t screen_height = 600;
    const uint8_t* se_enabled = nullptr;  // the runtime sound-effect setting and volume
    const float* se_volume = nullptr;
    Model_device* model_device = nullptr; // models and textures of the match world (null: headless)
    Voice_player* voices = nullptr;       // character voices (null: silent)
};

// The menu-dialog kind: 0 none, 1 to 3 the menu and yes/no dialogs. Process-wide.
extern uint8_t g_menu_dialog_kind;

class Game_Scene {
public:
    Game_Scene();
    ~Game_Scene();

    // Start the scene: fonts stored, state 0 then the first fade toward the title,
    // pointer at the screen centre, key capture cleared. Returns 1.
    int start(const Scene_host& host);
    // One 60 Hz step; 1 when the program must quit.
    int update(_INPUTDATA input);
    // Draw the state latched by the last update (inside the device lock).
    void draw();
    // Undo an unfinished key capture: restore the saved key configuration.
    void cancel_key_capture();
    // Begin capturing keys: keep a copy of the live configuration to restore on cancel.
    void begin_key_capture();

    int32_t state = SCENE_NONE;
    // The match world: its resources are loaded by the first fade and kept for the run.
    _MATCH match;
    uint8_t net_frame_skip = 0;      // 0 none, 1 draw every second step, 2 every third
    int32_t net_frame_count = 0;     // network frames completed since the shell last sampled
    uint8_t status_overlay = 0;      // 1 while Tab is held
    uint8_t text_entry_active = 0;
    uint8_t chat_target = 0;         // 0 everyone, 2 + team
    _TEXTENTRY text_entry{};         // chat and name entry, fed by the window while active
    // The device record's fonts: 16 pixels bold (also the match world's HUD font),
    // 12 pixels bold, 24 pixels; given again after every device reset.
    qv::gfx::Font* font_large = nullptr;
    qv::gfx::Font* hud_font = nullptr;
    qv::gfx::Font* font_small = nullptr;
    qv::gfx::Font* font_title = nullptr;
    // The character preview's render target, released and made again around a device reset.
    Render_target_set preview_target{};
    int32_t pointer_x = 0, pointer_y = 0;
    int8_t local_player = -1;        // negative when the client has no machine
    std::array<uint8_t, 8> player_teams{};
    uint8_t game_type = 0;           // bit 0 set: a free-for-all type
    uint8_t key_capture = 0;
    int32_t state_frames = 0;        // frames spent in the current state

    // Save-file blocks, in their stored order: block 1, block 3, block 4, block 2.
    _SAVEDATA_A save_block1{};
    alignas(4) std::array<uint8_t, 800> save_block3{};
    alignas(4) std::array<uint8_t, 2136> save_block4{};
    alignas(4) std::array<uint8_t, 636> save_block2{};

    _VIEWANGLES view{};
    _NETIDENTITY net_identity{};
    // The music block: the selected track and its notice (title or volume) on screen.
    qv::audio::Music_block music{};

    uint16_t stage_number = 0;
    uint8_t level = 0;

    uint64_t steps = 0;              // updates run (diagnostics and tests)
    uint64_t draws = 0;              // draws run

private:
    Scene_host host_{};
    std::unique_ptr<_KEYCONFIG> saved_keys_;
};
