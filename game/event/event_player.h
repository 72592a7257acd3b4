#pragma once
// The story event player: runs a script of event commands inside a solo battle. Talks
// type out in two text windows, eight display slots show pictures, frames, the
// character preview and full-screen fades, the camera watches a chosen machine, actors
// are put into play, placed and animated, and the music track can change. The battle
// goes on meanwhile with every player on neutral input.
//
// This half is the logic the update steps (no drawing): the scene draws the slots and
// windows from the state kept here.
#include "data/chara/machine_names.h"
#include "game/event/event_script.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct _MATCH;

// One display slot: kind byte (low nibble the kind, high nibble the slide flag),
// picture (machine portrait index, or the preview's colour for kind 3), duration and
// elapsed drawn frames, texture and screen rectangles, colour.
struct _EVENTSLOT {
    uint8_t kind = EVSLOT_EMPTY;
    uint8_t picture = 0;
    uint16_t duration = 0;
    uint16_t elapsed = 0;       // counted per drawn frame, held at EVENT_ELAPSED_MAX
    float uv[4] = {};
    float rect[4] = {};
    uint32_t colour = 0;

    // Takes kind (low byte of who), picture (low byte of arg), duration, uv, rect and
    // colour from the record; elapsed := 0.
    void set(const _EVENTCMD& cmd);
};
constexpr uint16_t EVENT_ELAPSED_MAX = 60000;

// One of the two text windows.
enum : uint8_t { EVWINDOW_CLOSED = 0, EVWINDOW_TALK = 1, EVWINDOW_SCROLL_OPENED = 2, EVWINDOW_SCROLLING = 3 };
struct _EVENTWINDOW {
    uint8_t state = EVWINDOW_CLOSED;
    float rect[4] = {};
    char speaker[EVENT_SPEAKER_SIZE] = {};
    char text[EVENT_TEXT_SIZE] = {};
    uint32_t colour = 0;
};

// Step results.
constexpr int EVENT_RUN_WAITING = 1;
constexpr int EVENT_RUN_FINISHED = 100;

// Motion codes an actor takes.
constexpr int32_t EVENT_ACTOR_HOLD = 0x9FE;
constexpr int32_t EVENT_ACTOR_HOLD_FLAGGED = 0x9FF;

struct Event_Player {
    // A player at the start of a script: index 0, frames 0, every slot empty, both
    // windows closed, current command 0 (so the first step runs the script at once).
    // The music track starts as the match's chosen one, the camera on the local player.
    Event_Player(std::vector<_EVENTCMD> commands, uint8_t music, uint8_t watched);

    // Runs records from the next index until one that waits: EVENT_RUN_WAITING, or
    // EVENT_RUN_FINISHED when the script is exhausted. frames := 0 first.
    int run(_MATCH& match);
    // One simulation frame; ok is the OK button pressed this frame. 1 when the script
    // ended, else 0.
    int step(bool ok, _MATCH& match);

    // The talk typed out so far: the record's text up to the bytes the count has reached,
    // never cutting a double-byte character, followed by the cursor character (0x81
    // 0x51) while shorter than the text. out holds EVENT_TEXT_SIZE + 2 bytes.
    void typed_text(char* out) const;

    uint32_t next_index = 0;
    uint32_t frames = 0;
    uint8_t music_track = 0;
    float camera_yaw = 0.0f;
    float camera_pitch = 0.0f;
    uint8_t watched_player = 0;
    std::vector<_EVENTCMD> script;
    _EVENTSLOT slots[EVENT_SLOTS];
    _EVENTCMD current{};
    _EVENTWINDOW window1, window2;

private:
    void perform(const _EVENTCMD& cmd, _MATCH& match);
    void place_actor(const _EVENTCMD& cmd, _MATCH& match);
};

// The portrait of a speaker: machines 0..8 by their display names (machine 3 by its
// short and its full name), 9 the operator, 10 for the unseen voices ("？？？" and the
// alarm, no portrait), 0 for any other name. Names are CP932.
int32_t event_speaker_portrait(std::string_view speaker);
// The motion code of a motion name ("M_FORWARD" 1 ... "M_PROVOCATIOM3" 0x910); 0 for
// any other name.
int32_t motion_code_from_name(std::string_view name);
