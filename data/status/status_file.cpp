/*
 * Turns the text of a status file into one _PLAYERSTATUS record. load fetches the lines from the
 * character archive and parse_text runs the parser over them: read_line takes the plain key lines,
 * while open_block hands a section to the member node for its kind and copies the node's record
 * into status_. Once the whole text is read, keep_values_usable replaces values out of range, and
 * only then does the record go to the caller. The defaults are set in the constructor, not in
 * parse_text.
 */
#include "data/status/status_file.h"

#include "data/chara/chara_file.h"
#include "data/file_values.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using qv::Field_key;
using qv::Field_kind;
using qv::Symbol;

// The keyword in the file is the member's name itself, so renaming a member changes which lines
// are recognised. Odd spellings such as mid_hight have to stay as the data files write them.
#define QV_FIELD(rec, name, kind) {#name, offsetof(rec, name), Field_kind::kind}

// Each entry pairs a byte offset with a kind, so the kind has to fit the member's type: nothing in
// the table checks that they agree.
constexpr Field_key status_keys[] = {
    QV_FIELD(_PLAYERSTATUS, max_hp, int32),           QV_FIELD(_PLAYERSTATUS, dash_energy, int32),
    QV_FIELD(_PLAYERSTATUS, mid_hight, float32),      QV_FIELD(_PLAYERSTATUS, hit_head, float32),
    QV_FIELD(_PLAYERSTATUS, hit_range, float32),      QV_FIELD(_PLAYERSTATUS, hit_weight, float32),
    QV_FIELD(_PLAYERSTATUS, angle_dy, float32),       QV_FIELD(_PLAYERSTATUS, angle_dx, float32),
    QV_FIELD(_PLAYERSTATUS, lockon_length, float32),  QV_FIELD(_PLAYERSTATUS, stop_wait, float32),
    QV_FIELD(_PLAYERSTATUS, move_speed, float32),     QV_FIELD(_PLAYERSTATUS, move_acc, float32),
    QV_FIELD(_PLAYERSTATUS, move_dec, float32),       QV_FIELD(_PLAYERSTATUS, dash_speed, float32),
    QV_FIELD(_PLAYERSTATUS, dash_acc, float32),       QV_FIELD(_PLAYERSTATUS, jump_acc, float32),
    QV_FIELD(_PLAYERSTATUS, jump_speed, float32),     QV_FIELD(_PLAYERSTATUS, f_move_speed, float32),
    QV_FIELD(_PLAYERSTATUS, f_move_acc, float32),     QV_FIELD(_PLAYERSTATUS, f_move_dec, float32),
    QV_FIELD(_PLAYERSTATUS, f_dash_speed, float32),   QV_FIELD(_PLAYERSTATUS, f_dash_acc, float32),
    QV_FIELD(_PLAYERSTATUS, close_l_range, float32),  QV_FIELD(_PLAYERSTATUS, close_s_range, float32),
    QV_FIELD(_PLAYERSTATUS, dash_ok, int32),          QV_FIELD(_PLAYERSTATUS, f_move_ok, int32),
    QV_FIELD(_PLAYERSTATUS, dash_energy_use, int32),  QV_FIELD(_PLAYERSTATUS, f_move_use, int32),
    QV_FIELD(_PLAYERSTATUS, dash_se, float_low8),     QV_FIELD(_PLAYERSTATUS, jump_se, float_low8),
    QV_FIELD(_PLAYERSTATUS, walk_se, float_low8),     QV_FIELD(_PLAYERSTATUS, walk_se_time, float_low8),
};

// "flg" and "name" are left out because they accept symbols; Weapon_parameter_node::read_line
// handles them after this table.
constexpr Field_key weapon_keys[] = {
    QV_FIELD(_WEAPONDATA, max_energy, int32),
    QV_FIELD(_WEAPONDATA, use_energy, int32),
    QV_FIELD(_WEAPONDATA, min_nam, int32),
    QV_FIELD(_WEAPONDATA, motion, int32),
};

// "flg1" and "flg2" are left out: they take a list of symbols, which flag_sum adds up.
constexpr Field_key attack_keys[] = {
    QV_FIELD(_ATTACKDATA, stop_time, int32),      QV_FIELD(_ATTACKDATA, shot_next, int32),
    QV_FIELD(_ATTACKDATA, st_time, int32),        QV_FIELD(_ATTACKDATA, ed_time, int32),
    QV_FIELD(_ATTACKDATA, shot_kind, int32),      QV_FIELD(_ATTACKDATA, shot_effect, int32),
    QV_FIELD(_ATTACKDATA, shot_attack, float32),  QV_FIELD(_ATTACKDATA, shot_se, float_low8),
    QV_FIELD(_ATTACKDATA, shot_size, float32),    QV_FIELD(_ATTACKDATA, shot_weight, float32),
    QV_FIELD(_ATTACKDATA, shot_blow, float32),    QV_FIELD(_ATTACKDATA, shot_speed, float32),
    QV_FIELD(_ATTACKDATA, shot_fire, int32),      QV_FIELD(_ATTACKDATA, shot_start, int32),
    QV_FIELD(_ATTACKDATA, shot_time, int32),      QV_FIELD(_ATTACKDATA, shot_end, int32),
    QV_FIELD(_ATTACKDATA, shot_angleX, float32),  QV_FIELD(_ATTACKDATA, shot_angleY, float32),
    QV_FIELD(_ATTACKDATA, shot_dangleX, float32), QV_FIELD(_ATTACKDATA, shot_dangleY, float32),
    QV_FIELD(_ATTACKDATA, bone1, text16),         QV_FIELD(_ATTACKDATA, bonev1, text16),
    QV_FIELD(_ATTACKDATA, bone2, text16),         QV_FIELD(_ATTACKDATA, bonev2, text16),
};

// Here "flg" is a plain integer field, unlike the weapon line of the same name.
constexpr Field_key boost_keys[] = {
    QV_FIELD(_BOOSTDATA, flg, int32),          QV_FIELD(_BOOSTDATA, max_zoom, float32),
    QV_FIELD(_BOOSTDATA, model1, int32),       QV_FIELD(_BOOSTDATA, model2, int32),
    QV_FIELD(_BOOSTDATA, point_bone, text16),  QV_FIELD(_BOOSTDATA, vector_bone, text16),
};

#undef QV_FIELD

// Consecutive numbers, not bits: a "flg" line of a weapon takes one of them, from its first value
// token.
constexpr Symbol weapon_flg_symbols[] = {{"SK_CLOSE", 0}, {"SK_RELOAD", 1}, {"SK_NORELOAD", 2}};

// Shot kinds of the weapons' "name" line. No symbol stands for 28 to 30.
constexpr Symbol shot_name_symbols[] = {
    {"SN_BEAMGUN", 0},         {"SN_GRENADE", 1},        {"SN_MEGALAUNCHER", 2},  {"SN_GRENADE2", 3},
    {"SN_HANDLASER", 4},       {"SN_HOMINGLASER", 5},    {"SN_DRILLROCKET", 6},   {"SN_DRILLBOMB", 7},
    {"SN_KUNAI", 8},           {"SN_DUMMY", 9},          {"SN_VANSIH", 10},       {"SN_SYURIKEN", 11},
    {"SN_MEGABEAM", 12},       {"SN_GATLINGGUN", 13},    {"SN_PLASMABOMB", 14},   {"SN_BUASTMODE", 15},
    {"SN_SHOCWAVE", 16},       {"SN_TORNADO", 17},       {"SN_SHOTGUN", 18},      {"SN_MISSILE", 19},
    {"SN_GIGABEAM", 20},       {"SN_LASERGUN", 21},      {"SN_GBAZOOKA", 22},     {"SN_DLASER", 23},
    {"SN_THUNDERSTORM", 24},   {"SN_ENERGYBALL", 25},    {"SN_LARTILLERY", 26},   {"SN_VLASER", 27},
    {"SN_NONAME", 31},         {"SN_SNIPERRIFLE", 32},   {"SN_LESSERGUN", 33},    {"SN_OBON", 34},
    {"SN_OBONSHIELD", 35},     {"SN_VIOLENTNEEDLE", 36}, {"SN_ROCLETPUNCH", 37},  {"SN_ONIGIRI", 38},
    {"SN_DBAZOOKA", 39},       {"SN_TOKKAN", 40},        {"SN_STICKYBOMB", 41},   {"SN_FTURRET", 42},
    {"SN_HSHOTGUN", 43},       {"SN_GFIELD", 44},        {"SN_TLASER", 45},       {"SN_HOMINGMINE", 46},
    {"SN_ASSAULTRIFLE", 47},   {"SN_CLUSTERBOMB", 48},   {"SN_PLASMAGUN", 49},    {"SN_BLADESHIELD", 50},
    {"SN_SONICBOOM", 51},      {"SN_MISSILE2", 52},      {"SN_BAKUENRYU", 53},    {"SN_CKATAR", 54},
};

// Apart from TM_NONE each symbol is a single bit of its own, so adding different symbols gives the
// same word as combining them with OR. 0x200 has no symbol here.
constexpr Symbol attack_flg1_symbols[] = {
    {"TM_NONE", 0},           {"TM_SHOT", 0x1},          {"TM_CLOSE", 0x2},        {"TM_STATUSCHG", 0x4},
    {"TM_RAPIDOK", 0x8},      {"TM_LOCKSHOT", 0x10},     {"TM_LOCKON", 0x20},      {"TM_CHARAVEL", 0x40},
    {"TM_ATTACK2POS", 0x80},  {"TM_CHARGESHOT", 0x100},  {"TM_ANGLERANDOM", 0x400}, {"TM_ANGLESTATIC", 0x800},
    {"TM_BOTOUT", 0x1000},    {"TM_ATTACK4POS", 0x2000}, {"TM_ANGLECOUNT", 0x4000}, {"TM_ANGLERANDOM2", 0x8000},
};

// The same bits carry other symbols than in flg1: 0x1 is TM_DASHSTOP here and TM_SHOT there. Each
// line therefore has to be summed with its own table.
constexpr Symbol attack_flg2_symbols[] = {
    {"TM_NONE", 0},           {"TM_DASHSTOP", 0x1},          {"TM_STOPCANCEL", 0x2},  {"TM_MOVESTOP", 0x4},
    {"TM_DASHATTACK", 0x8},   {"TM_JUMPSTOP", 0x10},         {"TM_CAMERASTOP", 0x20}, {"TM_NOHITCHARACTER", 0x40},
    {"TM_STOPUPPER", 0x80},   {"TM_DASHATTACK2", 0x100},     {"TM_DASHATTACK3", 0x200},
};

// The flag word of a "flg1"/"flg2" line: the values of its symbols added up (a
// symbol given twice adds twice; other tokens add nothing).
uint32_t flag_sum(std::span<const Symbol> table, const Token_list& tokens) {
    uint32_t sum = 0;
    // Starts at 1 because token 0 is the keyword. "flg1 TM_SHOT TM_LOCKON" gives 0x1 + 0x20 =
    // 0x21, while TM_SHOT given twice gives 0x2, the value of TM_CLOSE.
    for (size_t i = 1; i < tokens.size(); ++i) {
        // Left without a value on purpose of the lookup: v is read only when find_symbol reports a
        // match.
        int32_t v;
        if (qv::find_symbol(table, tokens[i], v)) sum += static_cast<uint32_t>(v);
    }
    return sum;
}

// The index token of a section's opening line: atol cut to 8 bits; "{" reads 0.
uint8_t section_index(const Token_list& tokens) { return tokens.size() > 1 ? qv::token_low8(tokens[1]) : 0; }

} // namespace

bool Camera_parameter_node::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    // A line needs its keyword and three numbers; a shorter one leaves the record as it was.
    // ignore_line is also the result for lines that were used, here and in the other read_line
    // methods.
    if (tokens.size() < 4) return ignore_line();
    float* target = tokens[0] == "camera_pos" ? record.camera_pos : tokens[0] == "camera_view" ? record.camera_view
                                                                                             : nullptr;
    if (target)
        for (int i = 0; i < 3; ++i) target[i] = qv::token_float(tokens[static_cast<size_t>(i) + 1]);
    return ignore_line();
}

bool Weapon_parameter_node::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    // The length test comes first, since the code below reads tokens[1]. When the key table has
    // taken the line nothing is left to do; otherwise it may still be one of the two symbol lines.
    if (tokens.size() < 2 || qv::set_keyed_field(weapon_keys, &record, tokens)) return ignore_line();
    if (tokens[0] == "flg") record.flg = qv::symbol_or_int(weapon_flg_symbols, tokens[1]);
    if (tokens[0] == "name") record.name = qv::symbol_or_int(shot_name_symbols, tokens[1]);
    return ignore_line();
}

bool Attack_parameter_node::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    if (tokens.size() < 2 || qv::set_keyed_field(attack_keys, &record, tokens)) return ignore_line();
    // The sum is assigned, not merged, so a second "flg1" line in a section replaces the first.
    if (tokens[0] == "flg1") record.flg1 = flag_sum(attack_flg1_symbols, tokens);
    if (tokens[0] == "flg2") record.flg2 = flag_sum(attack_flg2_symbols, tokens);
    return ignore_line();
}

bool Boost_parameter_node::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    // The result is not needed, because this section has no symbol lines to try afterwards.
    qv::set_keyed_field(boost_keys, &record, tokens);
    return ignore_line();
}

bool State_parameter_node::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    // The eight tokens are the keyword, the entry index, and two groups of name, value and start,
    // which fill the _a and _b halves of the entry.
    if (tokens.size() < 8 || tokens[0] != "motion_set") return ignore_line();
    const uint8_t index = qv::token_low8(tokens[1]);
    // The index is unsigned after the cut to 8 bits, so one comparison covers both ends: "-1"
    // arrives as 255, not as a negative index.
    if (index >= MOTION_GROUP_ENTRIES) return ignore_line();
    _MOTIONSET& e = group[index];
    qv::token_text(e.name_a, tokens[2]);
    e.value_a = qv::token_low8(tokens[3]);
    e.start_a = qv::token_int(tokens[4]);
    qv::token_text(e.name_b, tokens[5]);
    e.value_b = qv::token_low8(tokens[6]);
    e.start_b = qv::token_int(tokens[7]);
    return ignore_line();
}

Player_status_file::Player_status_file() {
    // Has to come first, since it would wipe the defaults below. Fields not named there start at
    // zero, hit_weight among them: a file without that line gets the message and the 1.0 from
    // keep_values_usable.
    std::memset(static_cast<void*>(&status_), 0, sizeof status_);
    status_.max_hp = 1;
    status_.dash_energy = 1;
    status_.angle_dy = 0.25f;
    status_.angle_dx = 0.25f;
    status_.lockon_length = 2000.0f;
    status_.stop_wait = 0.8f;
    // Camera sets and attacks for which the file has no section keep these defaults.
    for (_CAMERASET& c : status_.cameras) c = default_camera_set();
    for (_ATTACKDATA& a : status_.attacks) a = default_attack_data();
}

// Takes a section only when both its kind and its index fit; a known kind with an index out of
// range ends in decline_block like an unknown one. tokens must hold at least the kind, which is
// read without a test.
bool Player_status_file::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    const std::string_view kind = tokens[0];
    const uint8_t index = section_index(tokens);
    if (kind == "CameraParameter" && index < CAMERA_SETS) {
        camera_.parse(cursor, end);
        status_.cameras[index] = camera_.record;
        // Set after the copy, which would otherwise overwrite it. It marks the camera as given by
        // the file.
        status_.cameras[index].set = 1;
        return true;
    }
    // The three weapon kinds share one node and differ only in where the result is stored. Their
    // index token plays no part.
    _WEAPONDATA* weapon = kind == "MainWeaponParameter"    ? &status_.main_weapon
                          : kind == "SubWeaponParameter"   ? &status_.sub_weapon
                          : kind == "CloseWeaponParameter" ? &status_.close_weapon
                                                           : nullptr;
    if (weapon) {
        weapon_.parse(cursor, end);
        *weapon = weapon_.record;
        return true;
    }
    // Attacks are numbered from 1 in the file and stored from 0: "AttackParameter 3" fills
    // attacks[2]. A section without a number reads as index 0 and is declined, whereas for
    // cameras, boosts and motions 0 is the first entry.
    if (kind == "AttackParameter" && index >= 1 && index <= ATTACK_RECORDS) {
        attack_.parse(cursor, end);
        status_.attacks[index - 1] = attack_.record;
        return true;
    }
    if (kind == "BoostParameter" && index < BOOST_RECORDS) {
        boost_.parse(cursor, end);
        status_.boosts[index] = boost_.record;
        return true;
    }
    if (kind == "MotionParameter" && index < MOTION_GROUPS) {
        motion_.parse(cursor, end);
        // A motion section yields an array, which cannot be assigned, so its bytes are copied; the
        // destination group must have the same size.
        std::memcpy(status_.motion_groups[index], motion_.group, sizeof motion_.group);
        return true;
    }
    return decline_block();
}

bool Player_status_file::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    // Lines outside the sections set fields of status_ directly; a keyword not in the table
    // changes nothing.
    qv::set_keyed_field(status_keys, &status_, tokens);
    return ignore_line();
}

// Runs after the whole text, when a later line can no longer replace a value. Each message is
// printed before the assignment, so it shows the number the file gave. The label is converted from
// CP932 because the console text is UTF-8.
void Player_status_file::keep_values_usable(std::string_view label) {
    const std::string name = qv::cp932_to_utf8(label);
    if (status_.max_hp < 1) {
        qv::console_printf("status file %s: max_hp %d is not above 0; 1 is used\n", name.c_str(), status_.max_hp);
        status_.max_hp = 1;
    }
    if (status_.dash_energy < 1) {
        qv::console_printf("status file %s: dash_energy %d is not above 0; 1 is used\n", name.c_str(),
                           status_.dash_energy);
        status_.dash_energy = 1;
    }
    // The weight divides every push and knock speed.
    if (!std::isfinite(status_.hit_weight) || !(status_.hit_weight > 0.0f)) {
        // Reached for zero, negative numbers, NaN and infinity. The comparison alone would let
        // positive infinity through, hence the separate isfinite test.
        qv::console_printf("status file %s: hit_weight %g is not a number above 0; 1.0 is used\n", name.c_str(),
                           static_cast<double>(status_.hit_weight));
        status_.hit_weight = 1.0f;
    }
    // Attack numbers index the eight attack records: a weapon starts one of 1 to 8
    // (0: none), an attack names 1 to 8 as its follow-up (0: none).
    const struct {
        const char* label;
        // A reference, so the correction in the loop changes status_ itself even though the loop
        // variable is const.
        _WEAPONDATA& weapon;
    } weapons[] = {{"MainWeaponParameter", status_.main_weapon},
                   {"SubWeaponParameter", status_.sub_weapon},
                   {"CloseWeaponParameter", status_.close_weapon}};
    for (const auto& w : weapons) {
        // The upper bound is inclusive because attack numbers start at 1: with eight records 8 is
        // kept and 9 becomes 0.
        if (w.weapon.motion < 0 || w.weapon.motion > ATTACK_RECORDS) {
            qv::console_printf("status file %s: %s motion %d is no attack 1 to %d; the weapon starts none\n",
                               name.c_str(), w.label, w.weapon.motion, ATTACK_RECORDS);
            w.weapon.motion = 0;
        }
    }
    for (int i = 0; i < ATTACK_RECORDS; ++i) {
        _ATTACKDATA& a = status_.attacks[i];
        // Checks every record, also those left at their defaults. The message prints i + 1, the
        // number used in the section's opening line.
        if (a.shot_next < 0 || a.shot_next > ATTACK_RECORDS) {
            qv::console_printf("status file %s: AttackParameter %d shot_next %d is no attack 1 to %d; none follows\n",
                               name.c_str(), i + 1, a.shot_next, ATTACK_RECORDS);
            a.shot_next = 0;
        }
        // Only the upper end is limited; zero and negative counts stay as read.
        if (a.shot_fire > ATTACK_MAX_SHOTS_PER_VOLLEY) {
            qv::console_printf("status file %s: AttackParameter %d shot_fire %d is above %d; %d is used\n",
                               name.c_str(), i + 1, a.shot_fire, ATTACK_MAX_SHOTS_PER_VOLLEY,
                               ATTACK_MAX_SHOTS_PER_VOLLEY);
            a.shot_fire = ATTACK_MAX_SHOTS_PER_VOLLEY;
        }
    }
}

// The order matters: out is written once, as a whole, after the corrections, so the caller gets no
// value that keep_values_usable would have replaced.
void Player_status_file::parse_text(const Text_lines& lines, std::string_view label, _PLAYERSTATUS& out) {
    parse_lines(lines, *this);
    keep_values_usable(label);
    std::memcpy(static_cast<void*>(&out), &status_, sizeof out);
}

bool Player_status_file::load(std::string_view entry_name, _PLAYERSTATUS& out) {
    Text_lines lines;
    // When the entry cannot be loaded, out is left untouched. Once the lines are there the result
    // is true whatever they contain, since faults in the values are corrected and reported, not
    // refused.
    if (!load_text_lines(lines, CHARACTER_ARCHIVE, entry_name)) return false;
    parse_text(lines, entry_name, out);
    return true;
}
