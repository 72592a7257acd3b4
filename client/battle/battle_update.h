#pragma once
// The offline battles as the scene runs them, one update per step: the solo stage
// battle with its stage progression, clear bonuses, continues and ranking; the free
// battle under the free rules; and the retry prompt between free battles. Each step
// builds one input record per match player (the local player's from the device, the
// others' from their computer players), steps the match, acts on the step's result
// and records the frame into the replay container while one is being recorded.
//
// The pieces are free functions over the scene so that tests can drive a result
// without playing a whole round to it.
#include "game/records/input_record.h"

#include <cstdint>
#include <vector>

class Game_Scene;
struct Scene_host;
struct _MATCH;
struct Match_step_view;

// Results of the match step that the battles act on.
enum : int32_t {
    BATTLE_RESULT_NONE = 0,
    BATTLE_RESULT_ROUND_OVER = 1,     // a free round is over: the retry prompt
    BATTLE_RESULT_STATUS = 2,         // the status changed (recorded)
    BATTLE_RESULT_RUN_OVER = 3,       // the solo run is over: the ranking
    BATTLE_RESULT_STAGE_CLEAR = 4,
    BATTLE_RESULT_CONTINUE = 5,
    BATTLE_RESULT_RUN_LOST = 6,       // back to the title
    BATTLE_RESULT_NEXT_STAGE = 7,
    BATTLE_RESULT_END = 8,
};

// Progress bits of the records block written by the solo battle.
enum : uint32_t {
    SAVE_FLAG_EASY_CLEARED = 0x1,
    SAVE_FLAG_NORMAL_CLEARED = 0x2,
    SAVE_FLAG_HARD_CLEARED = 0x4,
    SAVE_FLAG_VERYHARD_REACHED = 0x8,
    SAVE_FLAG_NIGHTMARE_REACHED = 0x10,
    SAVE_FLAG_EXTRA_MACHINE = 0x1000,   // set once any of the three clears is
};

constexpr int32_t CLEAR_BONUS = 500000;
constexpr int32_t NO_CONTINUE_BONUS = 1000000;

// What clearing a stage means for a difficulty: the progress bit it sets (0 none)
// and how the run goes on: 0 to the next stage, 1 the run ends with the short
// clear screen, 2 the run ends with the ending scene.
struct Stage_clear_outcome {
    uint32_t flag = 0;
    int32_t ending = 0;
};
Stage_clear_outcome stage_clear_outcome(uint8_t difficulty, uint16_t stage);

// The music track the match asks for now, as a signed track id (jingles and the
// score music are negative).
int32_t battle_music_track(const _MATCH& match);

// One input record per match player: the default (idle) record for each, then the
// local player's from this step's input (vertical view turned under invert-Y) and
// the computer players' from their AIs (the versus-CPU ones in solo stages, the
// scripted ones otherwise). An AI whose player index is outside the match is refused
// with one line and writes nothing.
void battle_inputs(Game_Scene& scene, const _INPUTDATA& in, bool cpu_opponents, std::vector<_INPUTDATA_EX>& out);

// The radio-chat menu while the local machine (the match's local player) holds it open: its input record is
// cleared and the menu chooses the phrase (decide on entry n: n + 1 below 13, else
// withdraw; cancel: withdraw). A radio-blocked machine withdraws, whatever was chosen.
void battle_radio_chat(Game_Scene& scene, const _INPUTDATA& in, _INPUTDATA& local);

// The frame's view of the match: drawn or not, with the lock sounds at the effect
// volume while effects are on.
Match_step_view battle_step_view(const Game_Scene& scene);

// Acts on a solo battle's step result.
void solo_battle_result(Game_Scene& scene, int32_t result);

// The frame's records into the replay while recording, else every player's pending
// shot events dropped.
void battle_record_frame(Game_Scene& scene);

// What the client hands the battles at start: the client's own step (visual-only
// shot children), and the shots' sound effects played through the sound output at
// the effect volume while effects are on.
void battle_flow_start(Game_Scene& scene);
// The hook goes with the scene it was installed for.
void battle_flow_stop(const Game_Scene& scene);
