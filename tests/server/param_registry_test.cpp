/*
 * Feeds "#set" and "#get" chat texts to parameter_command and checks what comes back: the return
 * value, the ok flag, the answer string and the console lines, together with the fields that
 * should or should not have changed. The fixture owns the registry, one rule and one machine, and
 * its run helper passes them on with a sink that collects the console output. Rule and machine
 * live for a whole test, so tables of writing or refused cases call SetUp again before each row.
 * Most expectations compare complete strings, so a change to a message's wording or spacing fails
 * here.
 */
#include "server/param_registry.h"

#include "game/player/player_data.h"
#include "game/records/rule_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

class ParamRegistry : public ::testing::Test {
protected:
    // Restores the rule defaults and just these five machine fields. Other machine fields, such as
    // the camera position, keep what an earlier row in the same test wrote, which is why the
    // refusal tests take their own copies before each run.
    void SetUp() override {
        rule.set_defaults();
        player.hp = 100;
        player.attacks[2].shot_kind = 1;
        // The fraction is deliberate: this float is reached through an integer parameter, so 12.5
        // must show as 12 in both "#set" and "#get".
        player.attacks[0].shot_attack = 12.5f;
        player.status.move_speed = 2.5f;
    }

    // Runs one chat text with or without the machine; the console lines are kept.
    bool run(const std::string& text, bool with_player, std::string& answer, bool& ok) {
        // Without this, lines of the previous command would stay in front and break the exact
        // comparisons.
        console.clear();
        // A null player stands for a sender who has no machine in a running match. The rule is
        // passed by reference, so a successful "#set" is visible in the fixture afterwards.
        return parameter_command(registry, text, Param_target{rule, with_player ? &player : nullptr},
                                 [this](std::string_view s) { console.append(s); }, answer, ok);
    }

    // The position of a machine field as the "#set" lines show it.
    long offset_of(const void* field) const {
        // Byte distance from the start of the machine, computed so that the expected text follows
        // the layout of _PLAYERDATA. The rule rows use literal offsets (4, 600, 616) instead and
        // must be edited if those fields move.
        return static_cast<long>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&player));
    }

    Parameter_registry registry;
    _GAMERULE rule;
    _PLAYERDATA player;
    std::string console;
};

TEST_F(ParamRegistry, SetWritesTheFieldsAndPrintsOldAndNewValues) {
    struct Case {
        std::string text;
        bool with_player;
        bool ok;
        std::string console;
    };
    // The old values come from SetUp and the rule defaults, for example 600 for game_time. The
    // attack number in a name counts from 1, so attack3_kind is attacks[2].
    const Case cases[] = {
        {"#set game_time 300", false, true, "token=[game_time]\n0 TYPE=2 offset=4\nold:600→:300\n"},
        {"#set game_player_num 6", false, true, "token=[game_player_num]\n0 TYPE=3 offset=600\nold:4→:6\n"},
        // Taken as typed: the match start brings the level into 1 to 10.
        {"#set game_cpulv 15", false, true, "token=[game_cpulv]\n0 TYPE=2 offset=616\nold:5→:15\n"},
        {"#set HP 50", true, true,
         "token=[HP]\n0 TYPE=1 offset=" + std::to_string(offset_of(&player.hp)) + "\nold:100→:50\n"},
        {"#set move_speed 3.25", true, true,
         "token=[move_speed]\n0 TYPE=0 offset=" + std::to_string(offset_of(&player.status.move_speed)) +
             "\nold:2.500000→:3.250000\n"},
        {"#set attack3_kind 5", true, true,
         "token=[attack3_kind]\n0 TYPE=1 offset=" + std::to_string(offset_of(&player.attacks[2].shot_kind)) +
             "\nold:1→:5\n"},
        {"#set attack1_damage 25", true, true,
         "token=[attack1_damage]\n0 TYPE=1 offset=" + std::to_string(offset_of(&player.attacks[0].shot_attack)) +
             "\nold:12→:25\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        std::string answer;
        bool ok = false;
        ASSERT_TRUE(run(c.text, c.with_player, answer, ok)) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(console, c.console) << c.text;
        EXPECT_EQ(answer, "") << c.text;
    }
    // Relies on attack1_damage being the last row: SetUp would put 12.5 back before any row added
    // after it.
    EXPECT_FLOAT_EQ(player.attacks[0].shot_attack, 25.0f);
}

TEST_F(ParamRegistry, SetChangesTheRuleAndTheMachine) {
    std::string answer;
    bool ok = false;
    run("#set game_time 300", false, answer, ok);
    EXPECT_EQ(rule.game_time, 300);
    // One name can cover several values. Each prints its own block, numbered from 0, so the third
    // coordinate appears as "2 TYPE=0" with its old and new value.
    run("#set camera_pos 1.5 -2 30", true, answer, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(player.match.camera_pos, (Vec3{1.5f, -2.0f, 30.0f}));
    EXPECT_NE(console.find("0 TYPE=0"), std::string::npos);
    EXPECT_NE(console.find("2 TYPE=0"), std::string::npos);
    EXPECT_NE(console.find("old:0.000000→:30.000000\n"), std::string::npos);
    run("#set s_shot_energy 40", true, answer, ok);
    EXPECT_EQ(player.attack.sub_weapon.energy, 40);
    // The parameter name and the field name differ here: dash_energy writes boost_max.
    run("#set dash_energy 250", true, answer, ok);
    EXPECT_EQ(player.match.boost_max, 250);
}

TEST_F(ParamRegistry, SetRefusesWithoutChangingAnything) {
    struct Case {
        const char* text;
        bool with_player;
        bool ok;
        const char* console;
    };
    // A missing name or value is no failure: ok stays true and not even the token line is printed.
    // The bytes 83 54 are Shift-JIS for one katakana, which the console must show converted. In
    // "camera_pos 1 2 1e9" the first two values are valid, yet they must not be written either, so
    // every value has to be checked before the first write.
    const Case cases[] = {
        {"#set", false, true, ""},
        {"#set game_time", false, true, ""},
        {"#set nosuch 1", false, false, "token=[nosuch]\nparameter not found\n"},
        {"#set \x83\x54 1", false, false, "token=[サ]\nparameter not found\n"},
        {"#set camera_pos 1 2", true, false, "token=[camera_pos]\n#set camera_pos needs 3 values; nothing changed\n"},
        {"#set game_time abc", false, false,
         "token=[game_time]\n#set: game_time abc is not a number (a whole number: digits, or 0x and hexadecimal "
         "digits); nothing changed\n"},
        {"#set game_win 0", false, false,
         "token=[game_win]\n#set: game_win 0 is out of range (1 to 255); the old value stays\n"},
        {"#set camera_pos 1 2 1e9", true, false,
         "token=[camera_pos]\n#set: camera_pos 1e9 is out of range (-100000 to 100000); the old value stays\n"},
        {"#set m_shot_name 200", true, false,
         "token=[m_shot_name]\n#set: m_shot_name 200 is out of range (0 to 76); the old value stays\n"},
        {"#set HP 10", false, false, "token=[HP]\n#set HP needs a machine in the running match; nothing changed\n"},
        {"#set game_player_num 300", false, false,
         "token=[game_player_num]\n#set: game_player_num 300 is out of range (0 to 8); the old value stays\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        const _GAMERULE rule_before = rule;
        const Vec3 camera_before = player.match.camera_pos;
        std::string answer;
        // Starts as the opposite of the expected value, so a command that never sets ok fails the
        // row.
        bool ok = !c.ok;
        ASSERT_TRUE(run(c.text, c.with_player, answer, ok)) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(console, c.console) << c.text;
        // Compares the whole rule, not just the named field, so a write that lands in the wrong
        // place shows up too.
        EXPECT_EQ(std::memcmp(&rule, &rule_before, sizeof rule), 0) << c.text;
        EXPECT_EQ(player.match.camera_pos, camera_before) << c.text;
        EXPECT_EQ(player.hp, 100) << c.text;
        EXPECT_EQ(player.attack.main_weapon.name, 0) << c.text;
    }
}

// A value is one number and nothing else: an integer in decimal or, after "0x", in
// hexadecimal; a float as "%f" writes one. Never its leading digits: anything else is
// refused with one line and nothing changes.
TEST_F(ParamRegistry, ValuesAreWholeNumbersHexadecimalIncluded) {
    // "010" must give 10, not the octal 8, and a sign may stand before "0x". attack1_damage takes
    // hexadecimal although its field is a float, because the parameter itself is an integer.
    const struct {
        const char* text;
        // Called after the command has run, so it reads the new value. The casts to int32_t let
        // integer and float fields share one expected column.
        std::function<int32_t()> read;
        int32_t expected;
    } taken[] = {
        {"#set game_flg 0x4000", [this] { return rule.game_flg; }, 0x4000},
        {"#set game_flg 0XC080", [this] { return rule.game_flg; }, 0xC080},
        {"#set game_time 010", [this] { return rule.game_time; }, 10},
        {"#set game_time +90", [this] { return rule.game_time; }, 90},
        {"#set game_player_num 0x6", [this] { return int32_t(rule.game_player_num); }, 6},
        {"#set game_cpulv -0x2", [this] { return rule.game_cpulv; }, -2},
        {"#set HP 0x20", [this] { return player.hp; }, 32},
        {"#set attack1_damage 0x19", [this] { return int32_t(player.attacks[0].shot_attack); }, 25},
        {"#set move_speed 1e1", [this] { return int32_t(player.status.move_speed); }, 10},
    };
    for (const auto& c : taken) {
        SetUp();
        std::string answer;
        bool ok = false;
        ASSERT_TRUE(run(c.text, true, answer, ok)) << c.text;
        EXPECT_TRUE(ok) << c.text << console;
        EXPECT_EQ(c.read(), c.expected) << c.text;
    }
    const std::string whole = " is not a number (a whole number: digits, or 0x and hexadecimal digits); nothing changed\n";
    // "3,600" would pass as 3 if leading digits were enough. The limits are probed one step
    // outside: 0x10000 is 65536 against a maximum of 65535, and 0x80000000 is 2147483648, which
    // must not wrap to a negative number. The twenty-digit value counts as out of range, not as
    // malformed. With several values, the message quotes the one at fault.
    const struct {
        const char* text;
        std::string line;  // after the token line
    } refused[] = {
        {"#set game_time 1e3", "#set: game_time 1e3" + whole},
        {"#set game_time 3,600", "#set: game_time 3,600" + whole},
        {"#set game_time 10.5", "#set: game_time 10.5" + whole},
        {"#set game_time 60s", "#set: game_time 60s" + whole},
        {"#set game_flg 0x", "#set: game_flg 0x" + whole},
        {"#set game_flg 0x40g", "#set: game_flg 0x40g" + whole},
        {"#set game_time -", "#set: game_time -" + whole},
        {"#set game_time \"300\"", "#set: game_time \"300\"" + whole},
        {"#set HP 5hp", "#set: HP 5hp" + whole},
        {"#set move_speed 1.5x", "#set: move_speed 1.5x is not a number; nothing changed\n"},
        {"#set move_speed 0x10", "#set: move_speed 0x10 is not a number; nothing changed\n"},
        {"#set camera_pos 1 2 3,5", "#set: camera_pos 3,5 is not a number; nothing changed\n"},
        {"#set game_flg 0x10000", "#set: game_flg 0x10000 is out of range (0 to 65535); the old value stays\n"},
        {"#set game_cpulv 99999999999999999999",
         "#set: game_cpulv 99999999999999999999 is out of range (-2147483648 to 2147483647); the old value stays\n"},
        {"#set game_cpulv 0x80000000",
         "#set: game_cpulv 0x80000000 is out of range (-2147483648 to 2147483647); the old value stays\n"},
    };
    for (const auto& c : refused) {
        SetUp();
        const _GAMERULE rule_before = rule;
        const Vec3 camera_before = player.match.camera_pos;
        const float speed_before = player.status.move_speed;
        std::string answer;
        bool ok = true;
        ASSERT_TRUE(run(c.text, true, answer, ok)) << c.text;
        EXPECT_FALSE(ok) << c.text;
        // Drops the token line and compares the rest. If no newline was printed, npos + 1 wraps to
        // 0 and the whole console text is compared.
        EXPECT_EQ(console.substr(console.find('\n') + 1), c.line) << c.text;
        EXPECT_EQ(std::memcmp(&rule, &rule_before, sizeof rule), 0) << c.text;
        EXPECT_EQ(player.match.camera_pos, camera_before) << c.text;
        EXPECT_EQ(player.status.move_speed, speed_before) << c.text;
        EXPECT_EQ(player.hp, 100) << c.text;
    }
}

TEST_F(ParamRegistry, GetAnswersTheCurrentValues) {
    player.match.camera_view = Vec3{0.0f, 0.5f, -1.0f};
    player.attacks[7].shot_dangleY = 12.0f;
    struct Case {
        const char* text;
        bool with_player;
        const char* answer;
        const char* console;
    };
    const Case cases[] = {
        {"#get HP", true, "HP 100 ", "token=[HP]\n"},
        {"#get game_time", false, "game_time 600 ", "token=[game_time]\n"},
        {"#get game_player_num", false, "game_player_num ", "token=[game_player_num]\n?? \n"},
        {"#get camera_vec", true, "camera_vec 0.000000 0.500000 -1.000000 ", "token=[camera_vec]\n"},
        {"#get attack8_dangleY", true, "attack8_dangleY 12.000000 ", "token=[attack8_dangleY]\n"},
        {"#get attack1_damage", true, "attack1_damage 12 ", "token=[attack1_damage]\n"},
        {"#get nosuch", true, "not found\n", "token=[nosuch]\n"},
        {"#get attack9_kind", true, "not found\n", "token=[attack9_kind]\n"},
        {"#get x", true, "", ""},
        {"#get", true, "", ""},
        {"#get HP", false, "not in a match\n", "token=[HP]\n"},
    };
    // No SetUp between rows, since reading leaves the state as it is.
    for (const Case& c : cases) {
        std::string answer;
        bool ok = false;
        ASSERT_TRUE(run(c.text, c.with_player, answer, ok)) << c.text;
        EXPECT_TRUE(ok) << c.text;
        EXPECT_EQ(answer, c.answer) << c.text;
        EXPECT_EQ(console, c.console) << c.text;
    }
}

TEST_F(ParamRegistry, OnlyTheWholeFirstTokenIsACommand) {
    for (const char* text : {"#settle game_time 300", "hello #set game_time 300", "#GET HP", ""}) {
        // Filled beforehand to prove that the answer is emptied even when the text is not a
        // command.
        std::string answer = "x";
        bool ok = false;
        EXPECT_FALSE(run(text, true, answer, ok)) << text;
        EXPECT_EQ(console, "") << text;
        EXPECT_EQ(answer, "") << text;
    }
    // Still the default, so neither of the texts containing "game_time 300" was carried out.
    EXPECT_EQ(rule.game_time, 600);
}

TEST_F(ParamRegistry, EveryAttackAndWeaponNameIsThere) {
    for (int k = 1; k <= 8; ++k) {
        for (const char* field : {"flg", "flg2", "stop_time", "next", "st_time", "ed_time", "kind", "damage", "speed",
                                  "fire", "shot_start", "shot_time", "shot_end", "angleX", "angleY", "dangleX",
                                  "dangleY"}) {
            const std::string name = "attack" + std::to_string(k) + "_" + field;
            const Param_entry* entry = registry.find(name);
            // Must be an ASSERT, because the next lines dereference the entry.
            ASSERT_NE(entry, nullptr) << name;
            ASSERT_EQ(entry->items.size(), 1u) << name;
            // Checks 8 times 17 names, each with exactly one value and a limit. The weapon names
            // below are checked for presence only.
            EXPECT_NE(entry->items[0].limit, nullptr) << name;
        }
    }
    for (const char* prefix : {"m_shot_", "s_shot_", "close_"})
        for (const char* field : {"max_energy", "energy", "kind", "flg", "name"})
            EXPECT_NE(registry.find(std::string(prefix) + field), nullptr) << prefix << field;
    // Attack numbers run from 1 to 8, so 0 must not resolve to an entry.
    EXPECT_EQ(registry.find("attack0_kind"), nullptr);
    EXPECT_EQ(registry.find("game_bgm"), nullptr);  // not a "#set" name
}

} // namespace
