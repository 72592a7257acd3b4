#include "server/value_limits.h"

#include "data/number_parse.h"
#include "data/status/status_records.h"
#include "game/match/match.h"
#include "game/records/game_type.h"
#include "game/shots/shot.h"
#include "platform/os/cp932.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Frames and counts a status file could plausibly hold; far below where a sum of them
// or a multiplication by 60 could overflow 32 bits.
constexpr double FRAMES_MAX = 100000;
constexpr double AMOUNT_MAX = 999999;
constexpr double DISTANCE_MAX = 100000;
constexpr double SPEED_MAX = 10000;

// The participant limit is a signed byte: the most players must stay below 128.
static_assert(MATCH_MAX_PLAYERS <= 127);

constexpr Value_limit value_limits[] = {
    // The rule (settings file keys and "#set" names).
    {"game_type", 0, GAME_TYPE_RULE_LAST},    // bit 0 free-for-all, bit 1 survival
    {"game_time", 0, 86400},                  // seconds
    {"game_win", 1, 255},                     // the match keeps the goal in a byte
    {"game_team", 2, 8},
    {"game_bgm", 0, 33},                      // tracks, 32 and 33 the machines' own
    {"game_flg", 0, 0xFFFF},
    {"game_player_num", 0, MATCH_MAX_PLAYERS},
    {"game_dash", 0, 1000},                   // percentages; 0 leaves the value
    {"game_hp", 0, 1000},
    {"game_shot", 0, 1000},
    // Kept and sent as typed: the match start brings the computer players' level into
    // 1 to 10.
    {"game_cpulv", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
    {"key_rate", 0, 60},
    {"delay", 0, 60},                         // frames
    {"item_flg", 0, 7},                       // written back as a signed byte
    {"item_time", 0, 3600},                   // seconds
    // The server's own settings.
    {"game_port", 1, 65535},
    {"max_player", 2, MATCH_MAX_PLAYERS},     // kept in a signed byte as the participant limit
    // A machine's values ("#set" names).
    {"camera_pos", -DISTANCE_MAX, DISTANCE_MAX},
    {"camera_vec", -DISTANCE_MAX, DISTANCE_MAX},
    {"HP", 0, AMOUNT_MAX},
    {"mid_hight", 0, DISTANCE_MAX},
    {"hit_head", 0, DISTANCE_MAX},
    {"hit_range", 0, DISTANCE_MAX},
    {"hit_weight", 0, DISTANCE_MAX},
    {"dash_energy", 1, AMOUNT_MAX},           // the boost gauge divides by it
    {"move_speed", -SPEED_MAX, SPEED_MAX},
    {"move_acc", -SPEED_MAX, SPEED_MAX},
    {"move_dec", -SPEED_MAX, SPEED_MAX},
    {"dash_speed", -SPEED_MAX, SPEED_MAX},
    {"dash_acc", -SPEED_MAX, SPEED_MAX},
    {"jump_acc", -SPEED_MAX, SPEED_MAX},
    {"jump_speed", -SPEED_MAX, SPEED_MAX},
    {"f_move_speed", -SPEED_MAX, SPEED_MAX},
    {"f_move_acc", -SPEED_MAX, SPEED_MAX},
    {"f_move_dec", -SPEED_MAX, SPEED_MAX},
    {"f_dash_speed", -SPEED_MAX, SPEED_MAX},
    {"f_dash_acc", -SPEED_MAX, SPEED_MAX},
    {"dash_ok", 0, 1},
    {"f_move_ok", 0, 1},
    {"dash_energy_use", 0, AMOUNT_MAX},
    {"f_move_use", 0, AMOUNT_MAX},
    {"weapon_max_energy", 0, AMOUNT_MAX},
    {"weapon_energy", 0, AMOUNT_MAX},
    {"weapon_kind", 0, ATTACK_RECORDS},       // the attack the weapon starts, 0 none
    {"weapon_flg", 0, 2},                     // close, reloading, not reloading
    {"weapon_name", 0, SHOT_KIND_COUNT - 1},  // the weapon's shot kind
    {"attack_flg", 0, 0xFFFF},
    {"attack_flg2", 0, 0xFFFF},
    {"attack_stop_time", 0, FRAMES_MAX},
    {"attack_next", 0, ATTACK_RECORDS},
    {"attack_st_time", 0, FRAMES_MAX},
    {"attack_ed_time", 0, FRAMES_MAX},
    {"attack_kind", 0, SHOT_EFFECT_LAST},     // shot kinds, effect kinds, guard states
    {"attack_damage", 0, AMOUNT_MAX},
    {"attack_speed", -SPEED_MAX, SPEED_MAX},
    {"attack_fire", 0, ATTACK_MAX_SHOTS_PER_VOLLEY},
    {"attack_shot_start", 0, FRAMES_MAX},
    {"attack_shot_time", 0, FRAMES_MAX},
    {"attack_shot_end", 0, FRAMES_MAX},
    {"attack_angleX", -360, 360},
    {"attack_angleY", -360, 360},
    {"attack_dangleX", -360, 360},
    {"attack_dangleY", -360, 360},
};

} // namespace

const Value_limit* find_value_limit(std::string_view name) {
    for (const Value_limit& limit : value_limits)
        if (name == limit.name) return &limit;
    return nullptr;
}

bool value_within(const Value_limit* limit, double value) {
    return !limit || (value >= limit->low && value <= limit->high);
}

Whole_value read_whole_value(std::string_view text, const Value_limit* limit, int32_t& out, Value_limit& range) {
    constexpr int64_t int_low = std::numeric_limits<int32_t>::min();
    constexpr int64_t int_high = std::numeric_limits<int32_t>::max();
    range = limit ? *limit : Value_limit{"", static_cast<double>(int_low), static_cast<double>(int_high)};
    int64_t value = 0;
    const qv::Whole_number read = qv::parse_whole_number(text, value);
    if (read == qv::Whole_number::not_a_number) return Whole_value::not_a_number;
    if (read == qv::Whole_number::too_large || value < int_low || value > int_high ||
        !value_within(&range, static_cast<double>(value)))
        return Whole_value::out_of_range;
    out = static_cast<int32_t>(value);
    return Whole_value::ok;
}

namespace {

// A number as a person would write it: whole numbers without an exponent.
std::string number_text(double v) {
    char text[64];
    if (v > -1e15 && v < 1e15 && v == static_cast<double>(static_cast<long long>(v)))
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    else
        std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

} // namespace

std::string out_of_range_line(std::string_view source, std::string_view name, double value, const Value_limit& limit) {
    return out_of_range_line(source, name, std::string_view(number_text(value)), limit);
}

std::string out_of_range_line(std::string_view source, std::string_view name, std::string_view value_text,
                              const Value_limit& limit) {
    const auto utf8 = [](std::string_view cp932) {
        return qv::cp932_to_utf8(cp932.substr(0, qv::cp932_cut_length(cp932, 64)));
    };
    std::string line(source);
    line += ": " + utf8(name) + " " + utf8(value_text) + " is out of range (" + number_text(limit.low) + " to " +
            number_text(limit.high) + "); the old value stays\n";
    return line;
}
