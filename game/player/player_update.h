#pragma once
// The per-frame update of one machine (_PLAYERDATA::update): timers, view and lock-on,
// hit reaction, knock-down, stiffness, movement, attacks, reload, motion and map
// collision, landing, upper-body aim, provocation, radio chat, motion switch, wreck and
// effects, voices, pose, body volume and firing, in that order. Both programs run it:
// the match server and every headless program pass no view (nothing is drawn, no sound
// is played, voices go to the machine's voice player, which the server leaves null),
// and the client passes its drawing, camera and lock sounds. What the simulation
// computes never depends on the view: the pose is computed every frame, and the view
// angles come only from the input record.
#include "data/math/vector.h"

#include <cstdint>

class Floor_grid;
class Sound_output;
struct _DRAWLIST;
struct _HITBOXLIST;
struct _HITLIST;
struct _TARGET;
template <class T> struct Record_queue;

// What every program hands the update of one machine.
struct Player_update_world {
    const Floor_grid* grid = nullptr;              // the stage (never null in a match)
    const _HITBOXLIST* hit_model = nullptr;        // the hit model of the machine's character
    const Record_queue<_TARGET>* targets = nullptr; // the match target list (null: nothing to lock)
    _HITLIST* hits = nullptr;                      // the machine's own hit list (null: body volume kept)
};

// What only the client hands it: drawing, the match camera and the lock sounds.
struct Player_update_view {
    _DRAWLIST* model_draws = nullptr;
    _DRAWLIST* effect_draws = nullptr;
    bool viewed = false;              // the machine the match camera follows
    bool scope = false;               // the viewed machine is in its scope mode
    bool drawn_frame = false;         // this frame's picture is drawn
    bool local = false;               // the local player's machine (its arms when seen from inside)
    Vec3 camera_eye, camera_target;
    Sound_output* lock_sound = nullptr;  // the effects, when sound effects are on
    float effect_volume = 100.0f;
};

// Machines of this character index and above are the large machines: they float,
// only follow the floor and never lock.
constexpr uint8_t LARGE_CHARACTER_FIRST = 13;

// Chat states: a phrase 1..14, the phrase window open, closed, a support call on show.
enum : uint8_t {
    CHAT_WINDOW_OPEN = 15,
    CHAT_WINDOW_CLOSED = 16,
    CHAT_SUPPORT_CALL = 20,
    CHAT_SUPPORT_CALL_END = 80,
};

// Voice keys of the end-of-round poses besides VOICE_KEY_WIN1 and VOICE_KEY_LOSE.
enum : int32_t {
    VOICE_KEY_WIN2 = 0x1021,
    VOICE_KEY_WIN3 = 0x1022,
};

// The landing sound of a machine at least this heavy is the heavy one.
constexpr double HEAVY_LANDING_WEIGHT = 1.3;
constexpr uint8_t LANDING_SOUND_HEAVY = 8;
constexpr uint8_t LANDING_SOUND_LIGHT = 11;
// Stiffness after landing from a knock-down.
constexpr int32_t KNOCKDOWN_LANDING_STIFFNESS = 60;
// A landing this fast or faster stiffens even an attack with "TM_STOPCANCEL".
constexpr float HARD_LANDING_SPEED = -20.0f;
// Voice cooldowns: after a motion voice, a radio phrase or support call, a queued voice.
constexpr int32_t MOTION_VOICE_COOLDOWN = 15;
constexpr int32_t CHAT_VOICE_COOLDOWN = 120;
constexpr int32_t QUEUED_VOICE_COOLDOWN = 180;
// A tap of the help button lasts at most this many frames; a longer hold opens the
// phrase window.
constexpr int32_t HELP_TAP_LONGEST = 15;
// Display states the update sets: a framing of the machine, a fall out of the stage.
constexpr uint8_t DISPLAY_FRAMED = 4;
constexpr uint8_t DISPLAY_FELL_OUT = 7;
