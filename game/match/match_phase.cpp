// The round's phases: intro, ready, battle, decision, results, the story and stage
// tallies and the waiting phases the client's game flow drives; and the result pass
// that decides who won and poses every machine.
#include "game/match/match.h"
#include "game/records/game_type.h"

namespace {

// Events the phase machine reports to its caller.
enum : int {
    EVENT_NONE = 0,
    EVENT_MATCH_OVER = 1,
    EVENT_CHANGED = 2,
    EVENT_GAME_OVER = 3,
    EVENT_STAGE_CLEAR = 4,
    EVENT_CONTINUE = 5,
    EVENT_LEAVE = 6,
    EVENT_SEQUENCE_END = 7,
    EVENT_RESULT = 8,
};

// Bit 0 is clear in all three values, because set_result_states later adds 1 for a flawless win,
// and 16 or 32 for the side. A flawless win for team 0 in a team game gives 2 + 16 + 1 = 19.
constexpr uint8_t RESULT_TIME_UP = 8, RESULT_WON = 2, RESULT_LOST = 4;

// A machine guarding in place (guard state 3) drops its guard and its attack.
void end_guard(_PLAYERDATA& p) {
    if (p.match.guard_state != 3) return;
    p.match.guard_state = 0;
    p.cancel_attack();
}

// An end phase reports its event on the first frame its condition holds, not again.
int once(bool condition, bool& reported, int event) {
    // The phases using this stay put until the caller moves the match on, so their condition keeps
    // holding frame after frame. enter_phase clears the flag again.
    if (!condition || reported) return 0;
    reported = true;
    return event;
}

// Widened to 64 bits so the product cannot overflow. The bound is strict: with max_hp 1000, 199
// counts and 200 does not.
bool below_a_fifth(const _PLAYERDATA& p) { return int64_t{p.hp} * 5 < int64_t{p.max_hp}; }

} // namespace

// Steps the clocks without running the phase machine: time_counter stops at 0 here and the phase
// stays as it is. update_phase does the same clearing and counting itself, so calling both in one
// frame would count that frame twice.
void _MATCH::tick_timers() {
    model_draws.clear();
    effect_draws.clear();
    ++frame_counter;
    if (phase == 2 && time_counter > 0) --time_counter;
}

// The counter restarts at 0 and update_phase raises it before testing, so a test such as f > 180
// first holds on the 181st update of the phase. result_kind and time_counter carry over.
void _MATCH::enter_phase(int32_t next) {
    phase = next;
    frame_counter = 0;
    end_reported = false;
}

bool _MATCH::goal_reached(int32_t team) const {
    // A goal of 0 (a side with nobody to defeat) is reached at once: such a battle is
    // decided on its first frame instead of running to its time limit.
    const size_t t = static_cast<size_t>(team);
    // A negative team turns into a huge index and fails the size test, so it reads as not reached.
    // goals must be at least as long as team_scores.
    return t < team_scores.size() && team_scores[t] >= goals[t];
}

void _MATCH::go_to_decision() {
    enter_phase(15);
    for (_PLAYERDATA* p : player_table) end_guard(*p);
}

int _MATCH::battle_phase() {
    int event = EVENT_NONE;
    // A time_counter that is already 0 never expires, which leaves the battle without a time
    // limit. The goal checks below still run on the frame time runs out, so a goal reached on that
    // frame moves the phase on to 15.
    if (time_counter > 0 && --time_counter == 0) {
        enter_phase(3);
        result_kind = RESULT_TIME_UP;
        current_music = MUSIC_LOSE;
        for (_PLAYERDATA* p : player_table) end_guard(*p);
        for (int32_t i = 0; i < player_count; ++i) player_table[static_cast<size_t>(i)]->set_result_state(i == watched_player, 1);
        event = EVENT_CHANGED;
    }
    if (team_scores.empty()) return event;
    if (mode >= 256) {
        if (goal_reached(0)) {
            winner = 0;
            go_to_decision();
            return EVENT_CHANGED;
        }
    } else if (game_type_survival_free_for_all(game_type)) {
        if (goal_reached(0)) {
            // The winner is the team of the first living machine; none alive, no winner.
            winner = -1;
            for (const _PLAYERDATA* p : player_table)
                if (p->match.life_state == 0) {
                    winner = static_cast<int8_t>(p->match.team);
                    break;
                }
            go_to_decision();
            return EVENT_CHANGED;
        }
    } else {
        // When two teams reach their goals on the same frame, the lower index wins.
        for (int32_t t = 0; t < team_count; ++t)
            if (goal_reached(t)) {
                winner = static_cast<int8_t>(t);
                go_to_decision();
                return EVENT_CHANGED;
            }
    }
    return event;
}

void _MATCH::credit_bonuses(bool no_miss_bonus) {
    if (player_table.empty()) return;
    _PLAYERDATA& p0 = *player_table[0];
    // Integer division pays for full units of 60 only: with 3659 left, 60 * 100 = 6000. Five kills
    // and two deaths add 9000, while a negative balance costs nothing. With bit 0 of result_kind
    // set the total is 115000, as the 100000 replaces the no-miss bonus instead of joining it.
    int64_t bonus = int64_t{100} * (time_counter / 60);
    const int64_t points = int64_t{3000} * (int32_t{p0.match.kill_count} - int32_t{p0.match.death_count});
    if (points > 0) bonus += points;
    if (result_kind & 1)
        bonus += 100000;
    else if (no_miss_bonus && p0.match.death_count == 0)
        bonus += 50000;
    p0.match.score = saturated_score(int64_t{p0.match.score} + bonus);
}

int _MATCH::update_phase(bool confirm, bool skip) {
    if (server_build) confirm = skip = false;   // the server has no keys
    model_draws.clear();
    effect_draws.clear();
    ++frame_counter;
    // Holds this frame's count, since enter_phase resets the member.
    const uint32_t f = frame_counter;
    switch (phase) {
    case 0:
        if (f > 300 || confirm) {
            enter_phase(1);
            place_players(true);
            return EVENT_CHANGED;
        }
        return EVENT_NONE;
    case 1:
        if (f > (mode == 0 ? 180u : 270u)) {
            enter_phase(2);
            return EVENT_CHANGED;
        }
        return EVENT_NONE;
    case 2:
        return battle_phase();
    case 3:
    case 5:
    case 17:
        if (mode == 0) {
            if (f > 600) {
                enter_phase(6);
                return EVENT_MATCH_OVER;
            }
            return EVENT_NONE;
        }
        if (f > 180) {
            enter_phase(continue_offered ? 7 : 8);
            return EVENT_RESULT;
        }
        return EVENT_NONE;
    case 4:
        if (mode == 0) {
            if (f > 600) {
                enter_phase(6);
                return EVENT_MATCH_OVER;
            }
            return EVENT_NONE;
        }
        // Bit 0 marks a flawless win, which stays on screen twice as long.
        if (f > ((result_kind & 1) ? 360u : 180u)) enter_phase(9);
        return EVENT_NONE;
    case 7: {
        // The test below reads the member and not f because skip has just moved it. Held down,
        // skip advances 61 a frame and passes 600 on the tenth. confirm only reports the event;
        // the phase change is left to the caller.
        if (skip) frame_counter += 60;
        if (frame_counter >= 600) enter_phase(8);
        return confirm ? EVENT_CONTINUE : EVENT_NONE;
    }
    case 8:
        return once(f > 180, end_reported, EVENT_GAME_OVER);
    case 9:
        if (f > 360) {
            // Phase 11 is idle, so leaving for it right after the payment keeps the bonus from
            // being paid again next frame.
            credit_bonuses(true);
            enter_phase(11);
            return EVENT_STAGE_CLEAR;
        }
        return EVENT_NONE;
    case 12:
        if (f > 270) {
            enter_phase(2);
            return EVENT_CHANGED;
        }
        return EVENT_NONE;
    case 13:
        if (f > 240) {
            enter_phase(2);
            return EVENT_CHANGED;
        }
        return EVENT_NONE;
    case 14:
        if (f > 360) {
            credit_bonuses(false);
            enter_phase(11);
            return EVENT_STAGE_CLEAR;
        }
        return EVENT_NONE;
    case 15:
        if (f <= 180) return EVENT_NONE;
        if (mode >= 256) {
            const _PLAYERDATA* local = player(local_player);
            // With no local player the round counts as lost.
            if (local && local->match.team == winner) {
                enter_phase(11);
                return EVENT_STAGE_CLEAR;
            }
            enter_phase(5);
            result_kind = RESULT_LOST;
            current_music = MUSIC_LOSE;
            return EVENT_NONE;
        }
        camera_byte = 0;
        // Picks the next phase itself: 4 for a win, 5 for a loss, 17 when there is no watched
        // player.
        set_result_states(mode == 0);
        return EVENT_CHANGED;
    case 16:
    case 26:
        return once(confirm || skip, end_reported, EVENT_LEAVE);
    case 18:
        return once(f > 600 || (confirm && f > 300), end_reported, EVENT_SEQUENCE_END);
    case 19:
        return once(f > 5400 || (confirm && f > 1000), end_reported, EVENT_SEQUENCE_END);
    case 21:
    case 22:
        if (f > 300 || confirm) {
            // The argument is evaluated before enter_phase overwrites phase, so 21 leads to 12 and
            // 22 to 13; both then run on into the battle.
            enter_phase(phase == 21 ? 12 : 13);
            return EVENT_CHANGED;
        }
        return EVENT_NONE;
    case 24:
        if (f > 600 || (confirm && f > 300)) {
            current_music = MUSIC_STOP;
            enter_phase(26);
        }
        return EVENT_NONE;
    case 25:
        return once(f > 5200 || (confirm && f > 3400), end_reported, EVENT_LEAVE);
    default:   // 6, 10, 11, 20, 23 and any other: idle
        return EVENT_NONE;
    }
}

// Returns 1 for a machine not on the winning team, 4 for a flawless win, 3 for a narrow one and 2
// otherwise. The flawless test comes first, so it outranks a narrow win.
uint8_t _MATCH::result_pose_code(const _PLAYERDATA& p) const {
    if (p.match.team != winner) return 1;
    const bool untouched = p.match.hits_taken == 0;
    // Pairs team 0 with 1. Where the opposing team does not exist, its score and goal read as 0.
    const int32_t other = (p.match.team + 1) % 2;
    const int32_t other_score = other < team_count ? team_scores[static_cast<size_t>(other)] : 0;
    const int32_t other_goal = other < team_count ? goals[static_cast<size_t>(other)] : 0;
    const bool survival = game_type_survival(game_type), deathmatch = game_type_free_for_all(game_type);
    if (survival && deathmatch) {
        if (untouched && p.match.death_count == 0) return 4;
        return below_a_fifth(p) ? 3 : 2;
    }
    if (deathmatch) {
        if (untouched && p.match.death_count == 0) return 4;
        // One more death would have reached the goal: with goal 3, two deaths give 3. A goal of 1
        // leaves no such margin, so remaining hp decides.
        if (goal > 1) return p.match.death_count == goal - 1 ? 3 : 2;
        return below_a_fifth(p) ? 3 : 2;
    }
    if (survival) {
        if (untouched && other_score == 0) return 4;
        return below_a_fifth(p) ? 3 : 2;
    }
    if (untouched && other_score == 0) return 4;
    // Narrow means the opponents were one point short, such as 2 of 3.
    if (other_goal > 1) return other_score == other_goal - 1 ? 3 : 2;
    if (other_goal == 1) return below_a_fifth(p) ? 3 : 2;
    return 2;
}

void _MATCH::set_result_states(bool free_battle) {
    if (spectator_mode == 0 && local_player > 0) watched_player = local_player;
    const _PLAYERDATA* watched = player(watched_player);
    if (!watched) {
        enter_phase(17);
    } else if (watched->match.team == winner) {
        enter_phase(4);
        result_kind = RESULT_WON;
        current_music = MUSIC_WIN;
    } else {
        enter_phase(5);
        result_kind = RESULT_LOST;
        current_music = MUSIC_LOSE;
    }
    for (int32_t i = 0; i < player_count; ++i) {
        _PLAYERDATA& p = *player_table[static_cast<size_t>(i)];
        const bool w = i == watched_player;
        if (free_battle && w && game_type_team(game_type)) result_kind = static_cast<int16_t>(result_kind + (p.match.team == 0 ? 16 : 32));
        const uint8_t code = result_pose_code(p);
        // Code 4 goes only to the winning team, so this turns 2 into 3 and sets the bit that phase
        // 4 and credit_bonuses test.
        if (code == 4 && w) ++result_kind;
        // The server rewards the winners at the end of the round: 5000 each, and 5000
        // more for a winner never hit who lost no machine (free-for-all) or whose
        // opponents scored nothing (team games).
        if (server_build && free_battle && p.match.team == winner) {
            int64_t award = 5000;
            if (game_type_free_for_all(game_type)) {
                if (p.match.hits_taken == 0 && p.match.death_count == 0) award += 5000;
            } else {
                const size_t other = static_cast<size_t>((winner + 1) % 2);
                if (p.match.hits_taken == 0 && other < team_scores.size() && team_scores[other] == 0) award += 5000;
            }
            p.match.score = saturated_score(int64_t{p.match.score} + award);
        }
        p.set_result_state(w, code);
    }
}
