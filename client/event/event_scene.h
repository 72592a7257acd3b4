#pragma once
// The scene's side of the story event player: where an event comes from, how the
// running event drives the match's camera and music, and the text cutting of its
// windows. Game_Scene::step_event and Game_Scene::draw_event are defined with these.
//
// Where events come from: a solo stage plays an event when the stage's pack holds a
// script beside the stage record, named like it with ".evt" for ".dop"
// ("easy_st2.dop" -> "easy_st2.evt"). The solo build reads it after the match is set
// up and places the player into the scene's slot; a stage without a script has no
// event, and a script the reader refuses leaves one line and no event.
//
// Its place in the round: the intro (the versus splash) runs as in any stage and
// places the machines; then the round waits in the event phase, one of the match's
// idle phases, which shows no HUD and no banner and in which the match camera keeps
// the framing the game flow gives it, while the event plays (its step, then the
// camera it drives, then the match step); when it is over the machines are placed
// again and the round opens with its banners.
#include "game/event/event_player.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _MATCH;
class Game_Scene;

// The script entry of a stage record's entry name: its extension replaced by ".evt".
std::string event_script_entry(std::string_view stage_entry);

// The event of a stage: null when the pack has no script for it, or (with one line)
// when the script is refused. The player starts with the match's chosen music and
// the camera on the local player.
std::shared_ptr<Event_Player> load_stage_event(const _MATCH& match, std::string_view pack,
                                               std::string_view stage_entry);

// The round's phase while its event plays.
constexpr int32_t EVENT_PHASE = 20;
// The event is set and the round is in its event phase: the event steps and draws.
bool event_playing(const Game_Scene& scene);
// After the match step of a solo battle: a round whose intro has just ended while an
// event waits goes to the event phase; a round whose event has just ended (it was
// playing before this update) is placed again and opens with its banners. Each change
// of phase is reported as the match step reports one (2), or 0.
int32_t event_round_step(Game_Scene& scene, bool was_playing);

// What the running event sets in the match each frame: the watched player, the event
// camera (mode 1, the event's pitch, the watched machine's body yaw plus the event's
// yaw offset, distance 150) and the chosen music track.
void event_drive_match(_MATCH& match, const Event_Player& player);
constexpr float EVENT_CAMERA_DISTANCE = 150.0f;

// A window's text cut into lines of at most `width` bytes (the window's width / 6,
// made even), never inside a double-byte character; a backslash followed by 'n' ends
// a line early and both are dropped. A window narrower than one character still
// takes one character per line, so the cutting always ends.
std::vector<std::string> event_window_lines(const char* text, float window_width);
