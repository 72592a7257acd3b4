#pragma once
// Saved replays on screen: the list of replay files with its playback question and
// refusal messages, the playback of a chosen replay, and the demo that plays the saved
// replays in turn. Both playbacks drive the match world from the recorded status and
// snapshots, frame by frame, as a network client applies received ones.
#include "game/records/input_record.h"

#include <cstdint>
#include <string>

class Game_Scene;
struct _MATCH;
struct _REPLAY;

// Rows of one column of the replay list.
constexpr int REPLAY_LIST_ROWS = 18;
// Files the list lets the cursor reach (the cursor is a signed byte).
constexpr int REPLAY_LIST_MAX = 127;

// What the list shows for the playback question and after a refused file.
enum : int8_t {
    REPLAY_ITEM_LIST = 0,
    REPLAY_ITEM_QUESTION = 1,
    REPLAY_ITEM_CANNOT_OPEN = 2,
    REPLAY_ITEM_NOT_A_REPLAY = 3,
    REPLAY_ITEM_NOT_A_REPLAY_2 = 4,
    REPLAY_ITEM_OTHER_VERSION = 5,
};

// The list item a read result leaves the screen on (the question stays only for a
// file that was read).
int8_t replay_refusal_item(int read_result);

// True when every machine a read replay names (other than a random one) is loaded in
// this match world, so that the match can be built from it; else false with why.
bool replay_machines_present(const _MATCH& match, const _REPLAY& replay, std::string& why);

// One recorded frame into the scene's match: the camera steps with camera_input, then
// the frame's status (when one was recorded) and every player's snapshot are applied,
// the kill log grows in a network battle's replay, and the frame count moves on.
// False, nothing applied, when the replay has no further frame.
bool play_replay_frame(Game_Scene& scene, const _INPUTDATA& camera_input);

// The list's drawing, plugged into the scene's frame; called once at start.
void install_replay_screens();
bool draw_replay_select_screen(Game_Scene& scene, float cx, float cy);
