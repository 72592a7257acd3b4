/*
 * Maps parameter names to typed fields of a machine or of the rule, and carries out "#set" and
 * "#get" lines on them. The constructor fills the table; parameter_command splits a chat line and
 * hands it to set_parameter or get_parameter, which look the name up and reach the bytes through
 * field_of, read_field and write_field. An item's type decides which record it lies in and how its
 * value is parsed and shown, while its store decides how the bytes are kept, so the two may
 * differ. The table stays constant once built; what changes is the record the caller passes as
 * target.
 */
#include "server/param_registry.h"

#include "data/number_parse.h"
#include "game/player/player_data.h"
#include "game/records/rule_records.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"
#include "server/value_limits.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Runs while the table is being built, so a missing name is reported then and not at the first
// "#set". The null stays in the item, and set_parameter allows for it when it picks the range to
// show.
const Value_limit* limit_of(const char* name) {
    const Value_limit* limit = find_value_limit(name);
    // Every name of the registry has limits: a name without them is a fault of this table.
    if (!limit) qv::console_printf("parameter registry: no limits for %s\n", name);
    return limit;
}

// The offset counts from the start of the group, not of the machine record; group_base supplies
// the rest. attack_index matters to the attack group alone.
Param_item machine_item(int32_t type, Param_store store, Param_group group, size_t offset, const char* limit,
                        uint8_t attack_index = 0) {
    return Param_item{type, store, group, attack_index, offset, limit_of(limit)};
}

// The offset counts from the start of the rule. The group and attack index are fillers, because
// field_of doesn't consult them for a rule type.
Param_item rule_item(int32_t type, Param_store store, size_t offset, const char* limit) {
    return Param_item{type, store, Param_group::base, 0, offset, limit_of(limit)};
}

// The base group starts at hp, which is why HP is registered with offset 0. The attack index is
// taken modulo ATTACK_RECORDS, so it stays inside the attacks array.
char* group_base(_PLAYERDATA& p, const Param_item& item) {
    switch (item.group) {
    case Param_group::base: return reinterpret_cast<char*>(&p.hp);
    case Param_group::status: return reinterpret_cast<char*>(&p.status);
    case Param_group::match: return reinterpret_cast<char*>(&p.match);
    case Param_group::voice: return reinterpret_cast<char*>(&p.voice);
    case Param_group::main_weapon: return reinterpret_cast<char*>(&p.attack.main_weapon);
    case Param_group::sub_weapon: return reinterpret_cast<char*>(&p.attack.sub_weapon);
    case Param_group::close_weapon: return reinterpret_cast<char*>(&p.attack.close_weapon);
    case Param_group::attack: return reinterpret_cast<char*>(&p.attacks[item.attack_index % ATTACK_RECORDS]);
    }
    return reinterpret_cast<char*>(&p.hp);
}

// The type alone tells machine from rule. set_parameter and get_parameter ask this of an entry's
// first item only, so the items of one entry must all lie in the same record.
bool on_machine(const Param_item& item) { return item.type == PARAM_PLAYER_FLOAT || item.type == PARAM_PLAYER_INT; }

// The field's bytes and its position in its record (machine or rule).
char* field_of(const Param_item& item, Param_target target, long& position) {
    // The player pointer is dereferenced here without a check, so callers must have refused a null
    // player for machine items first. The position is measured from the start of the whole machine
    // record and serves the console line.
    if (on_machine(item)) {
        char* field = group_base(*target.player, item) + item.offset;
        position = static_cast<long>(field - reinterpret_cast<char*>(target.player));
        return field;
    }
    position = static_cast<long>(item.offset);
    return reinterpret_cast<char*>(&target.rule) + item.offset;
}

// A double holds every float, 32-bit integer and byte exactly, so one return type serves all
// stores. The byte is read as unsigned: 200 comes back as 200, not -56.
double read_field(const char* field, Param_store store) {
    switch (store) {
    case Param_store::f32: {
        float f;
        std::memcpy(&f, field, sizeof f);
        return f;
    }
    case Param_store::i32: {
        int32_t i;
        std::memcpy(&i, field, sizeof i);
        return i;
    }
    case Param_store::u8: return static_cast<uint8_t>(*field);
    }
    return 0;
}

// A stored value shown as an integer: truncated, a value beyond 32 bits (or not a
// number) shown at the nearest bound (0).
int32_t as_int(double v) {
    // Has to come before the bounds: a comparison with NaN is false, so NaN would pass both of
    // them and reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Converts to the stored form whatever the item's type is: an attack damage read as the integer 30
// is stored as 30.0f, and a dash_energy of 250.7 is truncated to 250.
void write_field(char* field, Param_store store, double v) {
    switch (store) {
    case Param_store::f32: {
        const float f = static_cast<float>(v);
        std::memcpy(field, &f, sizeof f);
        return;
    }
    case Param_store::i32: {
        const int32_t i = as_int(v);
        std::memcpy(field, &i, sizeof i);
        return;
    }
    // Keeps the low eight bits, so 300 would be stored as 44; the range has to be checked before
    // this point.
    case Param_store::u8: *field = static_cast<char>(static_cast<uint8_t>(as_int(v))); return;
    }
}

// The type must pick both the format and the argument, since %f needs a double and %d an int. The
// longest float takes 47 characters with its sign and six decimals, so with "old:" in front it
// still fits the buffer.
std::string format_value(const char* int_format, const char* float_format, int32_t type, double v) {
    char buf[64];
    if (type == PARAM_PLAYER_FLOAT)
        std::snprintf(buf, sizeof buf, float_format, v);
    else
        std::snprintf(buf, sizeof buf, int_format, as_int(v));
    return buf;
}

// For display only: the text is cut while still CP932 and then converted to UTF-8. Lookup and
// parsing use the full token.
std::string shown(std::string_view cp932) {
    return qv::cp932_to_utf8(cp932.substr(0, qv::cp932_cut_length(cp932, 64)));
}

} // namespace

Parameter_registry::Parameter_registry() {
    using G = Param_group;
    using S = Param_store;
    // Assigns the items, so adding a name twice would leave the later definition in force.
    auto add = [this](const std::string& name, std::vector<Param_item> items) {
        entries_[name].items = std::move(items);
    };
    // Makes three items in the order x, y, z, which is the order of the values on the line: "#set
    // camera_pos 1 2 3" gives x = 1, y = 2, z = 3. All three share one limit.
    auto vec3 = [](size_t at, const char* limit) {
        std::vector<Param_item> items;
        for (size_t component : {offsetof(Vec3, x), offsetof(Vec3, y), offsetof(Vec3, z)})
            items.push_back(machine_item(PARAM_PLAYER_FLOAT, S::f32, G::match, at + component, limit));
        return items;
    };
    add("camera_pos", vec3(offsetof(Player_match_state, camera_pos), "camera_pos"));
    add("camera_vec", vec3(offsetof(Player_match_state, camera_view), "camera_vec"));
    add("HP", {machine_item(PARAM_PLAYER_INT, S::i32, G::base, 0, "HP")});

// One word serves as parameter name, field name and limit name, so renaming the field also renames
// the parameter and the limit it looks for.
#define QV_VOICE_FLOAT(name) add(#name, {machine_item(PARAM_PLAYER_FLOAT, S::f32, G::voice, offsetof(Player_voice_view, name), #name)})
    QV_VOICE_FLOAT(mid_hight);
    QV_VOICE_FLOAT(hit_head);
    QV_VOICE_FLOAT(hit_range);
    QV_VOICE_FLOAT(hit_weight);
#undef QV_VOICE_FLOAT
    // The status files' dash_energy is the boost reserve's size, which the machine
    // keeps as an integer; it is read and written as a number of the float kind.
    add("dash_energy",
        {machine_item(PARAM_PLAYER_FLOAT, S::i32, G::match, offsetof(Player_match_state, boost_max), "dash_energy")});

#define QV_STATUS(type, store, name) add(#name, {machine_item(type, store, G::status, offsetof(Player_status_values, name), #name)})
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, move_speed);
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, move_acc);
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, move_dec);
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, dash_speed);
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, dash_acc);
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, jump_acc);
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, jump_speed);
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, f_move_speed);
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, f_move_acc);
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, f_move_dec);
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, f_dash_speed);
    QV_STATUS(PARAM_PLAYER_FLOAT, S::f32, f_dash_acc);
    QV_STATUS(PARAM_PLAYER_INT, S::i32, dash_ok);
    QV_STATUS(PARAM_PLAYER_INT, S::i32, f_move_ok);
    QV_STATUS(PARAM_PLAYER_INT, S::i32, dash_energy_use);
    QV_STATUS(PARAM_PLAYER_INT, S::i32, f_move_use);
#undef QV_STATUS

    // The three weapons: energy size, energy, the attack the weapon starts, its reload
    // kind and its shot kind.
    struct Weapon_field {
        const char* suffix;
        size_t offset;
    };
    // The first word is what the user types and need not be the field's name: "kind" reaches
    // motion here, but shot_kind in the attack table below.
    const Weapon_field weapon_fields[] = {
        {"max_energy", offsetof(_WEAPONDATA, max_energy)}, {"energy", offsetof(_WEAPONDATA, energy)},
        {"kind", offsetof(_WEAPONDATA, motion)},           {"flg", offsetof(_WEAPONDATA, flg)},
        {"name", offsetof(_WEAPONDATA, name)},
    };
    const std::pair<const char*, G> weapons[] = {
        {"m_shot_", G::main_weapon}, {"s_shot_", G::sub_weapon}, {"close_", G::close_weapon}};
    for (const auto& [prefix, group] : weapons) {
        for (const Weapon_field& f : weapon_fields) {
            // The limit is shared by the three weapons: m_shot_energy, s_shot_energy and
            // close_energy all use weapon_energy.
            const std::string limit = std::string("weapon_") + f.suffix;
            add(prefix + std::string(f.suffix), {machine_item(PARAM_PLAYER_INT, S::i32, group, f.offset, limit.c_str())});
        }
    }

    // The eight attacks. Their damage is a float of the record, read and written as an
    // integer number of points.
    struct Attack_field {
        const char* suffix;
        int32_t type;
        Param_store store;
        size_t offset;
    };
    const Attack_field attack_fields[] = {
        {"flg", PARAM_PLAYER_INT, S::i32, offsetof(_ATTACKDATA, flg1)},
        {"flg2", PARAM_PLAYER_INT, S::i32, offsetof(_ATTACKDATA, flg2)},
        {"stop_time", PARAM_PLAYER_INT, S::i32, offsetof(_ATTACKDATA, stop_time)},
        {"next", PARAM_PLAYER_INT, S::i32, offsetof(_ATTACKDATA, shot_next)},
        {"st_time", PARAM_PLAYER_INT, S::i32, offsetof(_ATTACKDATA, st_time)},
        {"ed_time", PARAM_PLAYER_INT, S::i32, offsetof(_ATTACKDATA, ed_time)},
        {"kind", PARAM_PLAYER_INT, S::i32, offsetof(_ATTACKDATA, shot_kind)},
        {"damage", PARAM_PLAYER_INT, S::f32, offsetof(_ATTACKDATA, shot_attack)},
        {"speed", PARAM_PLAYER_FLOAT, S::f32, offsetof(_ATTACKDATA, shot_speed)},
        {"fire", PARAM_PLAYER_INT, S::i32, offsetof(_ATTACKDATA, shot_fire)},
        {"shot_start", PARAM_PLAYER_INT, S::i32, offsetof(_ATTACKDATA, shot_start)},
        {"shot_time", PARAM_PLAYER_INT, S::i32, offsetof(_ATTACKDATA, shot_time)},
        {"shot_end", PARAM_PLAYER_INT, S::i32, offsetof(_ATTACKDATA, shot_end)},
        {"angleX", PARAM_PLAYER_FLOAT, S::f32, offsetof(_ATTACKDATA, shot_angleX)},
        {"angleY", PARAM_PLAYER_FLOAT, S::f32, offsetof(_ATTACKDATA, shot_angleY)},
        {"dangleX", PARAM_PLAYER_FLOAT, S::f32, offsetof(_ATTACKDATA, shot_dangleX)},
        {"dangleY", PARAM_PLAYER_FLOAT, S::f32, offsetof(_ATTACKDATA, shot_dangleY)},
    };
    // Names count from 1 and records from 0: attack1_damage reaches attacks[0] and is checked
    // against attack_damage, the limit shared by all attacks.
    for (int k = 1; k <= ATTACK_RECORDS; ++k) {
        for (const Attack_field& f : attack_fields) {
            const std::string limit = std::string("attack_") + f.suffix;
            add("attack" + std::to_string(k) + "_" + f.suffix,
                {machine_item(f.type, f.store, G::attack, f.offset, limit.c_str(), static_cast<uint8_t>(k - 1))});
        }
    }

#define QV_RULE(name) add(#name, {rule_item(PARAM_RULE_INT, S::i32, offsetof(_GAMERULE, name), #name)})
    QV_RULE(game_type);
    QV_RULE(game_time);
    QV_RULE(game_win);
    QV_RULE(game_team);
    QV_RULE(game_flg);
    QV_RULE(game_dash);
    QV_RULE(game_hp);
    QV_RULE(game_shot);
    QV_RULE(game_cpulv);
#undef QV_RULE
    // The byte has a type of its own: set_parameter reads it as a whole number like the other rule
    // values, but get_parameter leaves it out of the answer.
    add("game_player_num",
        {rule_item(PARAM_RULE_BYTE, S::u8, offsetof(_GAMERULE, game_player_num), "game_player_num")});
}

const Param_entry* Parameter_registry::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

bool Parameter_registry::set_parameter(const Token_list& tokens, Param_target target,
                                       const Param_console& console) const {
    // A "#set" without a name or a value does nothing and still counts as success.
    if (tokens.size() < 3) return true;
    const std::string_view name = tokens[1];
    console("token=[" + shown(name) + "]\n");
    const Param_entry* entry = find(name);
    if (!entry) {
        console("parameter not found\n");
        return false;
    }
    const std::vector<Param_item>& items = entry->items;
    // The size is at least 3 here, so the subtraction can't wrap. Surplus values are ignored:
    // "#set HP 100 5" sets HP to 100.
    if (tokens.size() - 2 < items.size()) {
        console("#set " + shown(name) + " needs " + std::to_string(items.size()) + " values; nothing changed\n");
        return false;
    }
    // Keeps field_of from following a null player. Rule parameters pass, so they can be set
    // without a machine.
    if (!target.player && on_machine(items.front())) {
        console("#set " + shown(name) + " needs a machine in the running match; nothing changed\n");
        return false;
    }
    // Every value is read and checked before any field changes. A value is one number
    // and nothing else (never its leading digits); an integer may be written in
    // hexadecimal after "0x".
    std::vector<double> values(items.size());
    // With "#set camera_pos 1 2 abc" the loop returns at the third value, and x and y keep their
    // old contents.
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string_view text = tokens[i + 2];
        const Value_limit* limit = items[i].limit;
        Value_limit range = limit ? *limit : Value_limit{};
        bool out_of_range = false;
        bool read = false;
        // The float parser reports only whether the text is a number, so the limit is checked
        // separately; read_whole_value reports both in one result.
        if (items[i].type == PARAM_PLAYER_FLOAT) {
            float f = 0;
            read = qv::parse_whole_float(text, f);
            values[i] = f;
            out_of_range = read && !value_within(limit, values[i]);
        } else {
            int32_t n = 0;
            const Whole_value whole = read_whole_value(text, limit, n, range);
            read = whole != Whole_value::not_a_number;
            out_of_range = whole == Whole_value::out_of_range;
            values[i] = n;
        }
        if (!read) {
            console("#set: " + shown(name) + " " + shown(text) + " is not a number" +
                    (items[i].type == PARAM_PLAYER_FLOAT ? std::string() : std::string(" (") + WHOLE_NUMBER_HINT + ")") +
                    "; nothing changed\n");
            return false;
        }
        if (out_of_range) {
            console(out_of_range_line("#set", name, text, range));
            return false;
        }
    }
    // Nothing in this pass can refuse. The field is read again after the write, so the console
    // shows what was really stored, for example 250.000000 after a dash_energy of 250.7.
    for (size_t i = 0; i < items.size(); ++i) {
        const Param_item& item = items[i];
        long position = 0;
        char* field = field_of(item, target, position);
        char line[64];
        std::snprintf(line, sizeof line, "%d TYPE=%d offset=%ld\n", static_cast<int>(i), item.type, position);
        console(line);
        console(format_value("old:%d", "old:%f", item.type, read_field(field, item.store)));
        write_field(field, item.store, values[i]);
        console(format_value("→:%d\n", "→:%f\n", item.type, read_field(field, item.store)));
    }
    return true;
}

std::string Parameter_registry::get_parameter(const Token_list& tokens, Param_target target,
                                              const Param_console& console) const {
    // A name of one character gets an empty answer, as a missing name does; the shortest
    // registered name, HP, has two.
    if (tokens.size() < 2 || tokens[1].size() < 2) return {};
    const std::string_view name = tokens[1];
    console("token=[" + shown(name) + "]\n");
    const Param_entry* entry = find(name);
    if (!entry) return "not found\n";
    if (!target.player && on_machine(entry->items.front())) return "not in a match\n";
    // The answer repeats the name as typed, not the shortened UTF-8 form, and ends in a space: an
    // HP of 100 gives "HP 100 ".
    std::string answer(name);
    answer += ' ';
    for (const Param_item& item : entry->items) {
        if (item.type == PARAM_RULE_BYTE) {
            // A byte of the rule is not answered; the mark ends its console line.
            console("?? \n");
            // The answer to "#get game_player_num" is therefore the name and a space, with no
            // value.
            continue;
        }
        long position = 0;
        const char* field = field_of(item, target, position);
        answer += format_value("%d ", "%f ", item.type, read_field(field, item.store));
    }
    return answer;
}

// Built on the first call and shared afterwards, so reports of missing limits appear at that
// moment.
const Parameter_registry& parameter_registry() {
    static const Parameter_registry registry;
    return registry;
}

// The result tells whether the line was a command, not whether it worked. A refused "#set" returns
// true with ok false; a failed "#get" leaves ok true and explains itself in the answer. For other
// chat the result is false, with ok true and an empty answer.
bool parameter_command(const Parameter_registry& registry, std::string_view chat_text, Param_target target,
                       const Param_console& console, std::string& answer, bool& ok) {
    Token_list tokens;
    tokenize_line(chat_text, tokens);
    answer.clear();
    ok = true;
    if (tokens.empty()) return false;
    if (tokens[0] == "#set") {
        ok = registry.set_parameter(tokens, target, console);
        return true;
    }
    if (tokens[0] == "#get") {
        answer = registry.get_parameter(tokens, target, console);
        return true;
    }
    return false;
}

// Fits the console parameter of the functions above, which pass text with its own line ends.
void param_console_stdout(std::string_view utf8) { qv::console_write(utf8); }
