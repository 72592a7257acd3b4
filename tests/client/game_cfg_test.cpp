#include "client/config/game_cfg.h"
#include "client/config/key_codes.h"
#include "data/file_io.h"
#include "platform/input/sdl_input.h"
#include "tests/client/shell/shell_test_util.h"
#include "tests/data/data_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string temp_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))).string();
}

_GAMECONFIG parse(const std::string& text) {
    Game_cfg cfg;
    cfg.parse_text(text);
    return cfg.item.config;
}

TEST(GameCfg, DefaultsRoundTripAndWriteNoNetworkBlock) {
    _GAMECONFIG a;
    Game_cfg_item::set_defaults(a);
    std::string path = temp_file("cfg_defaults");
    ASSERT_TRUE(Game_cfg().save(a, path.c_str()));
    std::string text = read_file(path);
    EXPECT_EQ(text.rfind("\n\n\nGameConfig {\n\t\tscreen_mode 0\n", 0), 0u);
    EXPECT_NE(text.find("\t\t\t\tjoysthik_up \"STICK_Y-\"\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t\t\tkeyboad_attack1 \"MOUSE_L\"\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t\t\traxis_min 32\n\t\t\t\tjoysthik_esc \"9\"\n\t\t\t\tjoysthik_tab \"8\"\n"),
              std::string::npos);
    EXPECT_EQ(text.find("network#"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 10), "\t\t}\n}\nEof\n");

    _GAMECONFIG b;
    std::memset(&b, 0x33, sizeof b);
    ASSERT_TRUE(Game_cfg().load(b, path.c_str()));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    std::remove(path.c_str());
}

TEST(GameCfg, ChangedValuesAndPresetsRoundTrip) {
    _GAMECONFIG a;
    Game_cfg_item::set_defaults(a);
    a.screen_mode = 1;
    a.screen_width = 1280;
    a.screen_height = 720;
    a.screen_fps = 3;
    a.bgm_volume = 7;
    a.savelog = 1;
    a.keyconfig.layout = 2;
    a.keyconfig.key_jump = 0x9C;  // DIK_NUMPADENTER
    a.keyconfig.pad_help = INPUT_POV_DOWN;
    a.keyconfig.analog_threshold = 100;
    a.keyconfig.radio_messages[9] = 13;
    a.keyconfig.radio_messages[8] = 0;  // a key with no phrase
    a.presets[2].used = 1;
    std::strcpy(a.presets[2].ip_addr, "10.0.0.2");
    std::strcpy(a.presets[2].name, "\x83\x70\x83\x43\x83\x8d\x83\x62\x83\x67");  // CP932 text
    a.presets[2].port = 15001;
    a.presets[5].used = 1;
    std::strcpy(a.presets[5].password, "pass word");
    std::string path = temp_file("cfg_changed");
    ASSERT_TRUE(Game_cfg().save(a, path.c_str()));
    _GAMECONFIG b;
    ASSERT_TRUE(Game_cfg().load(b, path.c_str()));
    for (size_t i = 0; i < sizeof a; ++i)
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&a)[i], reinterpret_cast<uint8_t*>(&b)[i]) << "byte " << i;
    std::remove(path.c_str());
}

TEST(GameCfg, ReadingRules) {
    struct Case {
        const char* text;
        size_t offset;  // byte of _GAMECONFIG checked
        uint8_t expected;
    };
    const size_t keys = offsetof(_GAMECONFIG, keyconfig);
    const Case cases[] = {
        {"\nGameConfig {\nbgm_volume 30\n}\n", offsetof(_GAMECONFIG, bgm_volume), 30},
        {"\nGameConfig {\nbgm_volume 300\n}\n", offsetof(_GAMECONFIG, bgm_volume), 50},  // never cut to 44
        {"GameConfig {\nbgm_volume 7\n}\n", offsetof(_GAMECONFIG, bgm_volume), 50},  // first line never read
        {"\nGameConfig {\nbgm_volume 7 8\n}\n", offsetof(_GAMECONFIG, bgm_volume), 50},  // three tokens
        {"\nGameConfig {\nkeyconfig {\nkeyboad_jump \"DIK_E\"\nkeyboad_jump \"DIK_SPACEBAR\"\n}\n}\n",
         keys + offsetof(_KEYCONFIG, key_jump), 0x12},  // names match whole: the earlier value stays
        {"\nGameConfig {\nkeyconfig {\njoysthik_esc \"STICK_RX-\"\n}\n}\n", keys + offsetof(_KEYCONFIG, pad_esc), 51},
        {"\nGameConfig {\nkeyconfig {\njoysthik_esc 9\n}\n}\n", keys + offsetof(_KEYCONFIG, pad_esc), 9},
        {"\nGameConfig {\nkeyconfig {\njoysthik_esc \"12\"\n}\n}\n", keys + offsetof(_KEYCONFIG, pad_esc), 12},
        {"\nGameConfig {\nkeyconfig {\njoysthik_esc \"35\"\n}\n}\n", keys + offsetof(_KEYCONFIG, pad_esc), 9},
        {"\nGameConfig {\nkeyconfig {\njoysthik_esc \"-\"\n}\n}\n", keys + offsetof(_KEYCONFIG, pad_esc), 255},
        {"\nGameConfig {\nkeyconfig {\nkeyboad_help \"-\"\n}\n}\n", keys + offsetof(_KEYCONFIG, key_help), 0},
        {"\nGameConfig {\nunknown {\nbgm_volume 9\n}\nse 0\n}\n", offsetof(_GAMECONFIG, se), 0},  // skipped block
        {"\nGameConfig {\nunknown {\nbgm_volume 9\n}\n}\n", offsetof(_GAMECONFIG, bgm_volume), 50},
        {"\nGameConfig {\n;\nsavelog 1\n}\nEof\n", offsetof(_GAMECONFIG, savelog), 1},
    };
    for (const Case& c : cases) {
        _GAMECONFIG g = parse(c.text);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&g)[c.offset], c.expected) << c.text;
    }
}

TEST(GameCfg, NetworkBlocksInheritWhatTheBlockBeforeSetAndFieldsStayTerminated) {
    _GAMECONFIG g = parse(
        "\nGameConfig {\nnetwork#1 {\nport 16000\nname \"0123456789012345678901234567890123456789\"\n}\n"
        "network#3 {\nip_addr \"1.2.3.4\"\n}\nnetwork#9 {\nport 1\n}\nnetwork#5 {\nport 17000\ndelay 8\n}\n}\n");
    // The first block: what it leaves out has the preset defaults.
    EXPECT_EQ(g.presets[1].used, 1);
    EXPECT_EQ(+g.presets[1].port, 16000);
    EXPECT_EQ(std::strlen(g.presets[1].name), 31u);
    EXPECT_STREQ(g.presets[1].ip_addr, "127.0.0.1");
    EXPECT_EQ(+g.presets[1].delay, 3);
    // Preset 3 has no port line: it keeps preset 1's port and name.
    EXPECT_EQ(g.presets[3].used, 1);
    EXPECT_EQ(+g.presets[3].port, 16000);
    EXPECT_EQ(std::string(g.presets[3].name), "0123456789012345678901234567890");
    EXPECT_STREQ(g.presets[3].ip_addr, "1.2.3.4");
    // network#9 names no preset and is skipped; preset 5 follows preset 3.
    EXPECT_EQ(+g.presets[5].port, 17000);
    EXPECT_EQ(+g.presets[5].delay, 8);
    EXPECT_STREQ(g.presets[5].ip_addr, "1.2.3.4");
    EXPECT_EQ(g.presets[5].used, 1);
    for (int n : {0, 2, 4, 6, 7}) EXPECT_EQ(g.presets[n].used, 0) << n;
}

TEST(GameCfg, UnknownInputNamesAreNamedInOneLineAndKeepTheirCode) {
    struct Case {
        const char* line;
        size_t entry;         // offset in _KEYCONFIG
        uint8_t expected;
        const char* message;  // nullptr: nothing is printed
    };
    const Case cases[] = {
        // Names no table knows: the default code stays (DIK_Z is 44; pad Esc is button 9).
        {"keyboad_help \"Z\"", offsetof(_KEYCONFIG, key_help), 44, "game.cfg: keyboad_help \"Z\" is not a key name"},
        {"keyboad_jump SPACE", offsetof(_KEYCONFIG, key_jump), 57, "keyboad_jump \"SPACE\" is not a key name"},
        {"joysthik_esc \"START\"", offsetof(_KEYCONFIG, pad_esc), 9, "joysthik_esc \"START\" is not a gamepad name"},
        {"joysthik_tab \"\"", offsetof(_KEYCONFIG, pad_tab), 8, "joysthik_tab \"\" is not a gamepad name"},
        // "-" is what the writer gives a code without a name: no control, silently.
        {"keyboad_help \"-\"", offsetof(_KEYCONFIG, key_help), 0, nullptr},
        {"joysthik_esc \"-\"", offsetof(_KEYCONFIG, pad_esc), 255, nullptr},
        // Names match whole: a name with more after it, or a mistyped longer name, is
        // no name at all (never the shorter name it starts with).
        {"keyboad_jump \"DIK_SPACEBAR\"", offsetof(_KEYCONFIG, key_jump), 57,
         "game.cfg: keyboad_jump \"DIK_SPACEBAR\" is not a key name"},
        {"keyboad_jump \"DIK_NUMPD5\"", offsetof(_KEYCONFIG, key_jump), 57, "keyboad_jump \"DIK_NUMPD5\" is not a key"},
        {"joysthik_esc \"35\"", offsetof(_KEYCONFIG, pad_esc), 9, "joysthik_esc \"35\" is not a gamepad name"},
        {"joysthik_esc \"POV_UPWARD\"", offsetof(_KEYCONFIG, pad_esc), 9, "\"POV_UPWARD\" is not a gamepad name"},
        // Names the tables know, as they read them.
        {"keyboad_jump \"DIK_NUMPAD5\"", offsetof(_KEYCONFIG, key_jump), 0x4C, nullptr},
        {"keyboad_jump \"DIK_N\"", offsetof(_KEYCONFIG, key_jump), 0x31, nullptr},
        {"joysthik_esc \"12\"", offsetof(_KEYCONFIG, pad_esc), 12, nullptr},
        {"joysthik_esc \"MOUSE_M\"", offsetof(_KEYCONFIG, pad_esc), 242, nullptr},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        _GAMECONFIG g = parse(std::string("\nGameConfig {\nkeyconfig {\n") + c.line + "\n}\n}\n");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&g.keyconfig)[c.entry], c.expected) << c.line;
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << c.line << ": " << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        } else {
            EXPECT_EQ(out, "") << c.line;
        }
    }
}

// A hand-edited file with mistyped names: one line names them, every setting keeps the
// value it had (no other key is bound in place of a mistyped key name), and the file
// as it was is kept beside it before the next write replaces it.
TEST(GameCfg, MistypedNamesAreNamedInOneLineKeepTheirValuesAndTheFileIsKept) {
    namespace fs = std::filesystem;
    const fs::path dir = temp_file("cfg_typo");
    const std::string path = (dir / "game.cfg").string();
    struct Case {
        const char* what;
        const char* lines;  // inside the settings block
        const char* named;  // what the one line names
        uint8_t key_jump, bgm_volume;
    };
    const Case cases[] = {
        {"key name", "keyconfig {\nkeyboad_jump \"DIK_E\"\nkeyboad_jump \"DIK_NUMPD5\"\n}\nbgm_volume 30\n",
         "keyboad_jump \"DIK_NUMPD5\" is not a key name", 0x12, 30},
        {"setting name", "bgm_volume 30\nbgm_volme 70\n", "bgm_volme is not a setting name", 57, 30},
        {"both", "keyconfig {\nkeyboad_jump \"DIK_NUMPD5\"\n}\nbgm_volme 70\n",
         "keyboad_jump \"DIK_NUMPD5\" is not a key name; bgm_volme is not a setting name", 57, 50},
        {"setting name in the key block", "keyconfig {\nkeyboad_jmp \"DIK_N\"\n}\n", "keyboad_jmp is not a setting name",
         57, 50},
        {"setting name in a preset", "network#0 {\nprot 16000\n}\n", "prot is not a setting name", 57, 50},
        {"block name", "keyconfg {\nkeyboad_jump \"DIK_N\"\n}\n", "keyconfg is not a block name", 57, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string text = std::string("\n\n\nGameConfig {\n") + c.lines + "}\nEof\n";
        std::ofstream(path, std::ios::binary) << text;
        _GAMECONFIG g;
        Game_cfg cfg;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(cfg.load(g, path.c_str()));
        const std::string out = testing::internal::GetCapturedStdout();
        const bool several = std::strchr(c.named, ';') != nullptr;
        EXPECT_EQ(out, path + ": " + c.named + (several ? ": these lines are" : ": the line is") +
                           " not used (the settings keep their values); the file is kept as " + path + ".bad\n");
        EXPECT_EQ(cfg.file_state, Cfg_file_state::damaged_kept);
        // Everything else as a new file has it: no key moved, nothing dropped.
        _GAMECONFIG expected;
        Game_cfg_item::set_defaults(expected);
        expected.keyconfig.key_jump = c.key_jump;
        expected.bgm_volume = c.bgm_volume;
        if (std::strstr(c.lines, "network#0")) expected.presets[0].used = 1;
        EXPECT_EQ(std::memcmp(&g, &expected, sizeof g), 0);
        EXPECT_EQ(read_file(path + ".bad"), text);

        // The next write replaces the file; the copy keeps what it held, and the new
        // file reads back without a word.
        ASSERT_TRUE(Game_cfg().save(g, path.c_str()));
        EXPECT_EQ(read_file(path + ".bad"), text);
        _GAMECONFIG again;
        Game_cfg clean;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(clean.load(again, path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(clean.file_state, Cfg_file_state::read);
        EXPECT_EQ(std::memcmp(&again, &g, sizeof g), 0);
    }

    // Many unknown names: the first eight are named, the rest counted, still one line.
    std::string many = "\n\n\nGameConfig {\n";
    for (int i = 0; i < 11; ++i) many += "typo" + std::to_string(i) + " 1\n";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(path, std::ios::binary) << many + "}\n";
    _GAMECONFIG g;
    testing::internal::CaptureStdout();
    Game_cfg().load(g, path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("typo7 is not a setting name; and 3 more: these lines"), std::string::npos) << out;

    // With no copy possible the file must stay as it is: the settings are not saved.
    for (int n = 1; n <= qv::KEPT_COPY_LAST; ++n) std::ofstream(qv::kept_copy_name(path, n)) << "older";
    Game_cfg cfg;
    testing::internal::CaptureStdout();
    cfg.load(g, path.c_str());
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(cfg.file_state, Cfg_file_state::damaged_left);
    EXPECT_NE(out.find("no copy could be made (every name from "), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    fs::remove_all(dir);
}

TEST(GameCfg, MissingFileLeavesSettingsAndQuotesNeverBreakALine) {
    _GAMECONFIG g;
    std::memset(&g, 0x11, sizeof g);
    _GAMECONFIG before = g;
    EXPECT_FALSE(Game_cfg().load(g, "/nonexistent/game.cfg"));
    EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0);

    Game_cfg_item::set_defaults(g);
    g.presets[0].used = 1;
    std::strcpy(g.presets[0].name, "a\"b");
    std::string path = temp_file("cfg_quote");
    ASSERT_TRUE(Game_cfg().save(g, path.c_str()));
    _GAMECONFIG back;
    ASSERT_TRUE(Game_cfg().load(back, path.c_str()));
    EXPECT_STREQ(back.presets[0].name, "ab");
    std::remove(path.c_str());
}

TEST(GameCfg, QuoteInsideAValueIsRefusedWithOneLine) {
    testing::internal::CaptureStdout();
    _GAMECONFIG g = parse("\nGameConfig {\nnetwork#0 {\nname \"a\"b\"\npassword \"ok\"\n}\n}\n");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g.presets[0].name[0], 0);
    EXPECT_STREQ(g.presets[0].password, "ok");
    EXPECT_NE(out.find("game.cfg: name holds a double quote"), std::string::npos);
}

// A field of the record, one or four bytes wide, read without assuming alignment.
int32_t field_at(const _GAMECONFIG& g, size_t offset, size_t size) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&g) + offset;
    if (size == 1) return bytes[0];
    int32_t v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

TEST(GameCfg, OutOfRangeValuesTakeTheirDefaults) {
    struct Case {
        const char* block;    // inner block holding the line, or nullptr for GameConfig itself
        const char* line;
        size_t offset;
        size_t size;          // 1 or 4 bytes
        int32_t expected;
        const char* message;  // nullptr: nothing is printed
    };
    const size_t keys = offsetof(_GAMECONFIG, keyconfig);
    const size_t preset2 = offsetof(_GAMECONFIG, presets) + 2 * sizeof(_NETCONFIG);
    const Case cases[] = {
        {nullptr, "screen_fps 0", offsetof(_GAMECONFIG, screen_fps), 1, 1, "screen_fps 0 is out of range"},
        {nullptr, "screen_fps 4", offsetof(_GAMECONFIG, screen_fps), 1, 1, "screen_fps 4"},
        {nullptr, "screen_mode 2", offsetof(_GAMECONFIG, screen_mode), 1, 0, "screen_mode 2"},
        {nullptr, "bgm_volume 101", offsetof(_GAMECONFIG, bgm_volume), 1, 50, "bgm_volume 101"},
        {nullptr, "se_volume 255", offsetof(_GAMECONFIG, se_volume), 1, 100, "se_volume 255"},
        {nullptr, "cv 7", offsetof(_GAMECONFIG, cv), 1, 1, "cv 7"},
        {"keyconfig", "joystick_on 3", keys + offsetof(_KEYCONFIG, layout), 1, 0, "joystick_on 3"},
        {"keyconfig", "radiochat_4 14", keys + offsetof(_KEYCONFIG, radio_messages) + 4, 1, 5, "radiochat_4 14"},
        {"keyconfig", "radiochat_9 15", keys + offsetof(_KEYCONFIG, radio_messages) + 9, 1, 10, "radiochat_9 15"},
        // Beyond a byte: judged on the whole number, never on its low eight bits.
        {nullptr, "bgm_volume 300", offsetof(_GAMECONFIG, bgm_volume), 1, 50, "bgm_volume 300 is out of range"},
        {nullptr, "screen_fps 257", offsetof(_GAMECONFIG, screen_fps), 1, 1, "screen_fps 257 is out of range"},
        {nullptr, "se_volume 356", offsetof(_GAMECONFIG, se_volume), 1, 100, "se_volume 356 is out of range"},
        {"keyconfig", "radiochat_3 270", keys + offsetof(_KEYCONFIG, radio_messages) + 3, 1, 4, "radiochat_3 270"},
        {"keyconfig", "joystick_on 258", keys + offsetof(_KEYCONFIG, layout), 1, 0, "joystick_on 258"},
        // Negative numbers.
        {nullptr, "bgm_volume -1", offsetof(_GAMECONFIG, bgm_volume), 1, 50, "bgm_volume -1 is out of range"},
        {"keyconfig", "mouse_sensitivity -156", keys + offsetof(_KEYCONFIG, mouse_sensitivity), 1, 100,
         "mouse_sensitivity -156 is out of range"},
        {"keyconfig", "raxis_min -5", keys + offsetof(_KEYCONFIG, analog_threshold), 4, 32, "raxis_min -5"},
        {nullptr, "screen_width -800", offsetof(_GAMECONFIG, screen_width), 4, 800, "screen size -800 x 600"},
        // Not a number, or too big for 32 bits.
        {nullptr, "screen_width 99999999999", offsetof(_GAMECONFIG, screen_width), 4, 800,
         "screen_width 99999999999 is not a 32-bit number"},
        {nullptr, "cv_volume -99999999999", offsetof(_GAMECONFIG, cv_volume), 1, 100, "cv_volume -99999999999"},
        {nullptr, "bgm_volume loud", offsetof(_GAMECONFIG, bgm_volume), 1, 50, "bgm_volume loud is not a"},
        {"network#2", "port 4294982296", preset2 + offsetof(_NETCONFIG, port), 4, 15000, "port 4294982296"},
        {"network#2", "delay 4294967299", preset2 + offsetof(_NETCONFIG, delay), 4, 3, "delay 4294967299"},
        // In range: taken as written, nothing printed.
        {nullptr, "bgm_volume 100", offsetof(_GAMECONFIG, bgm_volume), 1, 100, nullptr},
        {nullptr, "screen_width 1024", offsetof(_GAMECONFIG, screen_width), 4, 1024, nullptr},
        {"keyconfig", "radiochat_0 13", keys + offsetof(_KEYCONFIG, radio_messages), 1, 13, nullptr},
        {"keyconfig", "radiochat_1 0", keys + offsetof(_KEYCONFIG, radio_messages) + 1, 1, 0, nullptr},  // no phrase
        {"keyconfig", "mouse_sensitivity 255", keys + offsetof(_KEYCONFIG, mouse_sensitivity), 1, 255, nullptr},
        {"network#2", "port 65535", preset2 + offsetof(_NETCONFIG, port), 4, 65535, nullptr},
    };
    for (const Case& c : cases) {
        std::string text = "\nGameConfig {\n";
        if (c.block) text += std::string(c.block) + " {\n";
        text += std::string(c.line) + "\n";
        if (c.block) text += "}\n";
        text += "}\n";
        std::string path = temp_file("cfg_range");
        std::ofstream(path) << text;
        _GAMECONFIG g;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Game_cfg().load(g, path.c_str()));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(field_at(g, c.offset, c.size), c.expected) << c.line;
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << c.line << ": " << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.line << ": " << out;  // one line only
        } else {
            EXPECT_TRUE(out.empty()) << c.line << ": " << out;
        }
        std::remove(path.c_str());
    }
    // The wider fields.
    _GAMECONFIG g;
    Game_cfg_item::set_defaults(g);
    g.keyconfig.analog_threshold = 129;
    g.presets[6].port = 70000;
    g.screen_width = 1024;
    g.screen_height = 100;
    testing::internal::CaptureStdout();
    EXPECT_EQ(validate_game_config(g), 3);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(+g.keyconfig.analog_threshold, 32);
    EXPECT_EQ(+g.presets[6].port, 15000);
    EXPECT_EQ(+g.screen_width, 1024);
    EXPECT_EQ(+g.screen_height, 600);
}

// The window sizes a file may hold: a size the screens can use on the display is
// kept without a word; any other takes the nearest usable one, said in one line.
TEST(GameCfg, WindowSizesTheScreensCannotUseTakeTheNearestUsableOne) {
    struct Case {
        const char* width;
        const char* height;
        Screen_bound display;
        int32_t expected_width, expected_height;
    };
    const Screen_bound xga{1024, 768}, none{};
    const Case cases[] = {
        // Usable: kept.
        {"800", "600", xga, 800, 600},
        {"1024", "768", xga, 1024, 768},
        {"1024", "600", xga, 1024, 600},
        {"1920", "1080", none, 1920, 1080},
        {"8192", "8192", none, 8192, 8192},
        // Smaller than every screen fits: raised side by side.
        {"640", "480", xga, 800, 600},
        {"320", "240", xga, 800, 600},
        {"799", "600", xga, 800, 600},
        {"1000", "599", xga, 1000, 600},
        {"0", "0", none, 800, 600},
        {"-800", "-600", none, 800, 600},
        // Larger than the display: its size.
        {"8192", "8192", xga, 1024, 768},
        {"1920", "700", xga, 1024, 700},
        {"2147483647", "-2147483648", xga, 1024, 600},
        {"9000", "9000", none, 8192, 8192},
        // A display smaller than the smallest usable size still gets that one.
        {"1024", "768", {640, 480}, 800, 600},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("\nGameConfig {\nscreen_width ") + c.width + "\nscreen_height " + c.height +
                                 "\n}\n";
        const std::string path = temp_file("cfg_size");
        std::ofstream(path) << text;
        _GAMECONFIG g;
        Game_cfg cfg;
        cfg.screen_bound = c.display;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(cfg.load(g, path.c_str()));
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string what = std::string(c.width) + " x " + c.height;
        EXPECT_EQ(+g.screen_width, c.expected_width) << what;
        EXPECT_EQ(+g.screen_height, c.expected_height) << what;
        const bool kept = std::to_string(c.expected_width) == c.width && std::to_string(c.expected_height) == c.height;
        EXPECT_EQ(screen_size_usable(std::atoi(c.width), std::atoi(c.height), c.display), kept) << what;
        if (kept) {
            EXPECT_TRUE(out.empty()) << what << ": " << out;
        } else {
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << what << ": " << out;
            EXPECT_NE(out.find("screen size " + what), std::string::npos) << out;
            EXPECT_NE(out.find("using " + std::to_string(c.expected_width) + " x " + std::to_string(c.expected_height)),
                      std::string::npos)
                << out;
        }
        std::remove(path.c_str());
    }
}

TEST(GameCfg, LongLinesArriveInPartsAndNeverOverrunAField) {
    // A 2000-byte name: the first 1023 bytes form a line of their own, cut to the field;
    // the rest is a line of one token and is ignored. A long line of junk does not
    // disturb the lines after it.
    std::string text = "\nGameConfig {\nnetwork#1 {\nname \"" + std::string(2000, 'n') + "\"\nport 16000\n}\n" +
                       std::string(3000, 'x') + "\nbgm_volume 9\n}\n";
    testing::internal::CaptureStdout();
    _GAMECONFIG g = parse(text);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(g.presets[1].name), std::string(31, 'n'));
    EXPECT_EQ(+g.presets[1].port, 16000);
    EXPECT_EQ(g.bgm_volume, 9);
    EXPECT_TRUE(out.empty()) << out;
}

TEST(GameCfg, FilesOverOneMebibyteAreNotReadButKept) {
    namespace fs = std::filesystem;
    const fs::path dir = temp_file("cfg_huge");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "game.cfg").string();
    const std::string head = "\nGameConfig {\nbgm_volume 9\n}\n";
    const struct {
        size_t size;
        bool read;
    } cases[] = {{size_t(1) << 20, true}, {(size_t(1) << 20) + 1, false}};
    for (const auto& c : cases) {
        const std::string text = head + std::string(c.size - head.size(), '\n');
        std::ofstream(path, std::ios::binary) << text;
        _GAMECONFIG g;
        std::memset(&g, 0x5A, sizeof g);
        const _GAMECONFIG before = g;
        Game_cfg cfg;
        testing::internal::CaptureStdout();
        EXPECT_EQ(cfg.load(g, path.c_str()), c.read) << c.size;
        std::string out = testing::internal::GetCapturedStdout();
        if (c.read) {
            EXPECT_EQ(g.bgm_volume, 9);
            EXPECT_TRUE(out.empty()) << out;
            EXPECT_EQ(cfg.file_state, Cfg_file_state::read);
        } else {
            EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0);  // settings untouched
            EXPECT_EQ(out, path + " is larger than 1 MiB: the defaults are used; the file is kept as " + path + ".bad\n");
            EXPECT_EQ(cfg.file_state, Cfg_file_state::damaged_kept);
            EXPECT_EQ(fs::file_size(path + ".bad"), c.size);
        }
    }
    fs::remove_all(dir);
}

TEST(GameCfg, DamagedFilesAreSaidInOneLineAndKeptAsACopy) {
    const char garbage_text[] = "\x89PNG\r\n\x1a\n\0\0\xff{{ }}\x01";
    const std::string garbage(garbage_text, sizeof garbage_text - 1);
    namespace fs = std::filesystem;
    const fs::path dir = temp_file("cfg_damaged");
    const std::string path = (dir / "game.cfg").string();
    std::string whole = "\n\n\nGameConfig {\n\t\tbgm_volume 9\n\t\tkeyconfig {\n\t\t\t\tkeyboad_jump \"DIK_E\"\n"
                        "\t\t\t\tkeyboad_help \"DIK_Q\"\n\t\t}\n\t\tse_volume 7\n}\nEof\n";
    struct Case {
        const char* what;
        std::string bytes;
        const char* line;         // the line printed after the path; nullptr: nothing printed
        Cfg_file_state state;
        uint8_t bgm_volume, key_jump, key_help, se_volume;
    };
    const char* no_settings = " holds no settings: the defaults are used; the file is kept as ";
    const char* cut = " ends before its settings do: the defaults are used for the settings after the cut; the file is "
                      "kept as ";
    const Case cases[] = {
        {"whole", whole, nullptr, Cfg_file_state::read, 9, 0x12, 0x10, 7},
        {"without Eof", whole.substr(0, whole.size() - 4), nullptr, Cfg_file_state::read, 9, 0x12, 0x10, 7},
        {"garbage", garbage, no_settings, Cfg_file_state::damaged_kept,
         50, 57, 44, 100},
        {"empty", "", no_settings, Cfg_file_state::damaged_kept, 50, 57, 44, 100},
        {"settings on the first line", "GameConfig {\nbgm_volume 9\n}\n", no_settings, Cfg_file_state::damaged_kept, 50,
         57, 44, 100},
        // Cut inside the key configuration: what comes before the cut is used.
        {"cut short", whole.substr(0, whole.find("\t\t\t\tkeyboad_help")), cut, Cfg_file_state::damaged_kept, 9,
         0x12, 44, 100},
        // Cut just before the closing brace: every value is there, the block is still open.
        {"cut before the last brace", whole.substr(0, whole.rfind('}')), cut, Cfg_file_state::damaged_kept, 9, 0x12,
         0x10, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(path, std::ios::binary) << c.bytes;
        _GAMECONFIG g;
        Game_cfg cfg;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(cfg.load(g, path.c_str()));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(cfg.file_state, c.state);
        EXPECT_EQ(g.bgm_volume, c.bgm_volume);
        EXPECT_EQ(g.keyconfig.key_jump, c.key_jump);
        EXPECT_EQ(g.keyconfig.key_help, c.key_help);
        EXPECT_EQ(g.se_volume, c.se_volume);
        if (!c.line) {
            EXPECT_EQ(out, "");
            EXPECT_FALSE(fs::exists(path + ".bad"));
            continue;
        }
        EXPECT_EQ(out, path + c.line + path + ".bad\n");
        EXPECT_EQ(read_file(path + ".bad"), c.bytes);
        EXPECT_EQ(read_file(path), c.bytes);  // the file itself is left for the next write
    }

    // A copy kept earlier is never overwritten: the next damaged file takes the next name.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(path + ".bad") << "older copy";
    std::ofstream(path + ".bad.2") << "older copy 2";
    std::ofstream(path) << "garbage";
    _GAMECONFIG g;
    testing::internal::CaptureStdout();
    Game_cfg().load(g, path.c_str());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("kept as " + path + ".bad.3\n"), std::string::npos);
    EXPECT_EQ(read_file(path + ".bad"), "older copy");
    EXPECT_EQ(read_file(path + ".bad.2"), "older copy 2");
    EXPECT_EQ(read_file(path + ".bad.3"), "garbage");

    // With every name taken no copy can be kept: the file must stay as it is.
    for (int n = 3; n <= qv::KEPT_COPY_LAST; ++n) std::ofstream(qv::kept_copy_name(path, n)) << "older";
    Game_cfg cfg;
    testing::internal::CaptureStdout();
    cfg.load(g, path.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(cfg.file_state, Cfg_file_state::damaged_left);
    EXPECT_EQ(out, path + " holds no settings: the defaults are used; no copy could be made (every name from " +
                       path + ".bad to " + path + ".bad.99 is taken), so the file stays as it is and the settings "
                       "are not saved\n");

    // No file at all: the defaults, without a word and without a copy.
    fs::remove_all(dir);
    fs::create_directories(dir);
    testing::internal::CaptureStdout();
    Game_cfg missing;
    EXPECT_FALSE(missing.load(g, path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(missing.file_state, Cfg_file_state::missing);
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

TEST(GameCfg, FailedSaveIsReportedAndLeavesTheOldFile) {
    namespace fs = std::filesystem;
    const fs::path dir = temp_file("cfg_save_fail");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string old_text = "\n\n\nGameConfig {\n\t\tbgm_volume 9\n}\nEof\n";
    _GAMECONFIG settings;
    Game_cfg_item::set_defaults(settings);
    enum class Block { no_folder, tmp_is_a_directory, target_is_a_directory };
    for (Block block : {Block::no_folder, Block::tmp_is_a_directory, Block::target_is_a_directory}) {
        SCOPED_TRACE(static_cast<int>(block));
        fs::path path = dir / "game.cfg";
        fs::remove_all(path);
        std::optional<data_test::Temporary_names_taken> taken;
        if (block == Block::no_folder) {
            path = dir / "missing" / "game.cfg";
        } else if (block == Block::tmp_is_a_directory) {
            std::ofstream(path, std::ios::binary) << old_text;
            taken.emplace(path);  // every temporary name is taken
        } else {
            fs::create_directories(path / "inside");  // a folder in the file's place is never replaced
        }
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Game_cfg().save(settings, path.string().c_str()));
        std::string out = testing::internal::GetCapturedStdout();
        // One line, with the reason.
        if (block == Block::target_is_a_directory)
            EXPECT_EQ(out, path.string() + " is not a regular file: it is not written, and the settings of this run are not saved\n");
        else
            EXPECT_EQ(out.rfind(path.string() + " could not be written: cannot ", 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        if (block == Block::no_folder) {
            EXPECT_FALSE(fs::exists(path.parent_path()));
        } else if (block == Block::tmp_is_a_directory) {
            EXPECT_EQ(read_file(path), old_text);
            EXPECT_EQ(data_test::temporary_files_in(dir).size(), 1u);  // the taken name: not removed, it is not ours
        } else {
            EXPECT_TRUE(fs::is_directory(path / "inside"));
            EXPECT_TRUE(data_test::temporary_files_in(dir).empty());  // nothing was written
        }
    }
    fs::remove_all(dir);
}

// A file without write permission is left as it is, with one line; written again once
// the permission is back. (The test as an unprivileged user of the whole program is
// among the client's process tests.)
// The file holds the network presets' passwords: made anew it is the player's alone; a
// file there keeps the mode it has.
TEST(GameCfg, ANewFileIsTheOwnersAloneAndAnOldOneKeepsItsMode) {
    namespace fs = std::filesystem;
    const fs::path dir = temp_file("cfg_modes");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "game.cfg").string();
    _GAMECONFIG settings;
    Game_cfg_item::set_defaults(settings);
    ASSERT_TRUE(Game_cfg().save(settings, path.c_str()));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    ASSERT_TRUE(Game_cfg().save(settings, path.c_str()));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::remove_all(dir);
}

// A file holding passwords that only its owner may read keeps that in the copy kept of
// it (a damaged line, an unknown name): the copy has the file's mode, also behind a
// link. The save that follows removes only game.cfg's own leftovers, in the folder
// the file lies in: a file of the temporary files' shape that is not game.cfg's stays.
TEST(GameCfg, TheKeptCopyHasTheFilesModeAndASaveRemovesOnlyItsOwnLeftovers) {
    namespace fs = std::filesystem;
    const fs::path dir = temp_file("cfg_kept_modes");
    const std::string path = (dir / "game.cfg").string();
    const mode_t old_umask = umask(022);
    const struct {
        const char* what;
        mode_t mode;
        bool linked;
    } cases[] = {{"0600", 0600, false}, {"0640", 0640, false}, {"0600 behind a link", 0600, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir / "real");
        const fs::path file = c.linked ? dir / "real" / "game.cfg" : fs::path(path);
        std::ofstream(file, std::ios::binary) << "\n\n\nGameConfig {\nbgm_volme 70\n}\nEof\n";
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        if (c.linked) fs::create_symlink("real/game.cfg", path);
        _GAMECONFIG g;
        Game_cfg cfg;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(cfg.load(g, path.c_str()));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(cfg.file_state, Cfg_file_state::damaged_kept);
        struct stat st {};
        ASSERT_EQ(lstat((path + ".bad").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.mode);

        const fs::path folder = file.parent_path();
        const std::string foreign[] = {"notes.1-0123456789abcdef.tmp", qv::temporary_file_name("game.cfg.old", 999999, 1),
                                       qv::temporary_file_name("qvn.dat", 999999, 2)};
        for (const std::string& f : foreign) std::ofstream(folder / f) << "the user's";
        const fs::path own = folder / qv::temporary_file_name("game.cfg", 999999, 3);
        std::ofstream(own) << "left by a killed save";
        ASSERT_TRUE(Game_cfg().save(g, path.c_str()));
        for (const std::string& f : foreign) EXPECT_EQ(read_file((folder / f).string()), "the user's") << f;
        EXPECT_FALSE(fs::exists(own));
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, static_cast<fs::perms>(c.mode));
    }
    umask(old_umask);
    fs::remove_all(dir);
}

TEST(GameCfg, AReadOnlyFileIsNotWrittenAndSaysSoInOneLine) {
    namespace fs = std::filesystem;
    const fs::path dir = temp_file("cfg_read_only");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "game.cfg").string();
    const std::string old_text = "\n\n\nGameConfig {\n\t\tbgm_volume 9\n}\nEof\n";
    std::ofstream(path, std::ios::binary) << old_text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    _GAMECONFIG settings;
    Game_cfg_item::set_defaults(settings);
    Game_cfg cfg;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(cfg.save(settings, path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              path + " is read-only: it is not written, and the settings of this run are not saved\n");
    EXPECT_TRUE(cfg.read_only_refused);
    EXPECT_EQ(read_file(path), old_text);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(data_test::temporary_files_in(fs::path(path).parent_path()).empty());

    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(cfg.save(settings, path.c_str()));
    EXPECT_FALSE(cfg.read_only_refused);
    EXPECT_NE(read_file(path), old_text);
    fs::remove_all(dir);
}

// A settings file that is a link is read and written through it: the link stays and
// the file it names holds the settings (one the link names but that is missing is
// made). Whatever is not a regular file (a pipe, a folder, a device) is refused at
// once with one line, never waited on, kept or written.
TEST(GameCfg, ALinkIsWrittenThroughAndWhatIsNoFileIsRefusedAtOnce) {
    namespace fs = std::filesystem;
    const fs::path dir = temp_file("cfg_shapes");
    fs::remove_all(dir);
    fs::create_directories(dir / "real");
    const std::string path = (dir / "game.cfg").string();
    const std::string old_text = "\n\n\nGameConfig {\n\t\tbgm_volume 9\n}\nEof\n";
    _GAMECONFIG settings;
    Game_cfg_item::set_defaults(settings);
    settings.bgm_volume = 77;

    const struct {
        const char* what;
        const char* names;  // what the link names
        bool target_before;
    } links[] = {
        {"link", "real/game.cfg", true},
        {"dangling link", "real/missing.cfg", false},
    };
    for (const auto& c : links) {
        SCOPED_TRACE(c.what);
        const fs::path target = dir / c.names;
        if (c.target_before) std::ofstream(target, std::ios::binary) << old_text;
        fs::create_symlink(c.names, path);
        _GAMECONFIG read;
        Game_cfg_item::set_defaults(read);
        Game_cfg cfg;
        testing::internal::CaptureStdout();
        EXPECT_EQ(cfg.load(read, path.c_str()), c.target_before);
        EXPECT_TRUE(cfg.save(settings, path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        if (c.target_before) {
            EXPECT_EQ(read.bgm_volume, 9);
        }
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::read_symlink(path).string(), c.names);
        EXPECT_NE(read_file(target.string()).find("\t\tbgm_volume 77\n"), std::string::npos);
        EXPECT_TRUE(data_test::temporary_files_in(target.parent_path()).empty());
        EXPECT_FALSE(fs::exists(path + ".bad"));
        fs::remove(path);
        fs::remove(target);
    }

    const struct {
        const char* what;
        void (*make)(const std::string&);
        bool (*still_there)(const std::string&);
    } refused[] = {
        {"pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         [](const std::string& p) { return fs::is_fifo(p); }},
        {"folder", [](const std::string& p) { fs::create_directory(p); },
         [](const std::string& p) { return fs::is_directory(p); }},
        {"link to a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         [](const std::string& p) { return fs::is_symlink(p) && fs::is_character_file(p); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        c.make(path);
        _GAMECONFIG read;
        Game_cfg_item::set_defaults(read);
        Game_cfg cfg;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(cfg.load(read, path.c_str()));  // a pipe with no writer: at once
        EXPECT_EQ(cfg.file_state, Cfg_file_state::not_regular);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, path + " is not a regular file: the defaults are used, and it is not written\n");
        // Tried all the same, the write is refused too.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(cfg.save(settings, path.c_str()));
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, path + " is not a regular file: it is not written, and the settings of this run are not saved\n");
        EXPECT_TRUE(c.still_there(path));
        EXPECT_FALSE(fs::exists(path + ".bad"));
        EXPECT_TRUE(data_test::temporary_files_in(fs::path(path).parent_path()).empty());
        fs::remove(path);
    }
    fs::remove_all(dir);
}

TEST(GameCfg, DefaultsFileMatchesTheGoldenFile) {
    _GAMECONFIG a;
    Game_cfg_item::set_defaults(a);
    std::string path = temp_file("cfg_golden");
    ASSERT_TRUE(Game_cfg().save(a, path.c_str()));
    EXPECT_EQ(read_file(path), read_file(QV_SOURCE_DIR "/tests/client/fixtures/game_cfg_defaults.cfg"));
    std::remove(path.c_str());
}

TEST(KeyCodes, EveryNamedCodeReadsBack) {
    char name[32];
    for (int code = 0; code < 256; ++code) {
        key_code_to_name(name, static_cast<uint8_t>(code));
        if (std::strcmp(name, "-") != 0) {
            EXPECT_EQ(key_name_to_code(name), code) << name;
        }
        pad_code_to_name(name, static_cast<uint8_t>(code));
        if (std::strcmp(name, "-") != 0) {
            EXPECT_EQ(pad_name_to_code(name), code) << name;
        }
    }
    key_code_to_name(name, 0x39);
    EXPECT_STREQ(name, "DIK_SPACE");
    key_code_to_name(name, INPUT_WHEEL_UP);
    EXPECT_STREQ(name, "-");
    pad_code_to_name(name, 44);
    EXPECT_STREQ(name, "STICK_RY+");
    EXPECT_EQ(key_name_to_code("DIK_NUMPAD1"), 0x4F);
    EXPECT_EQ(key_name_to_code("nothing"), 0);
    EXPECT_EQ(pad_name_to_code("nothing"), INPUT_NONE);
    // Whole names only: never the shorter name a text starts with.
    for (const char* text : {"DIK_NUMPD5", "DIK_SPACEBAR", "DIK_A ", "DIK_", "MOUSE_LEFT", ""})
        EXPECT_EQ(key_name_to_code(text), 0) << text;
    for (const char* text : {"35", "1x", "STICK_X+1", "POV_UPWARD", "MOUSE_L2", ""})
        EXPECT_EQ(pad_name_to_code(text), INPUT_NONE) << text;
}

// Every code a capture can give (the settings dialog's and the in-game key screen's):
// each key the input layer reports, each mouse button, each gamepad control. Written
// into game.cfg and read again, each comes back as itself, under a name that fits the
// key dialogs' edit field.
TEST(KeyCodes, EveryCapturableCodeIsWrittenUnderANameThatReadsBack) {
    std::vector<uint8_t> keyboard;
    for (int scancode = 0; scancode < 512; ++scancode) {
        const uint8_t code = qv::input::scan_code_of(scancode);
        if (code != 0 && std::find(keyboard.begin(), keyboard.end(), code) == keyboard.end()) keyboard.push_back(code);
    }
    ASSERT_GE(keyboard.size(), 100u);   // letters, digits, F keys, the keypad, the editing keys ...
    std::vector<uint8_t> pad;
    for (int code = 0; code < 32; ++code) pad.push_back(static_cast<uint8_t>(code));
    for (int code = INPUT_POV_LEFT; code <= INPUT_POV_DOWN; ++code) pad.push_back(static_cast<uint8_t>(code));
    for (int code = INPUT_AXIS_PLUS; code < INPUT_AXIS_MINUS + 8; ++code) pad.push_back(static_cast<uint8_t>(code));
    for (int button = 0; button < 8; ++button) {
        keyboard.push_back(static_cast<uint8_t>(INPUT_MOUSE_BUTTON + button));
        pad.push_back(static_cast<uint8_t>(INPUT_MOUSE_BUTTON + button));   // the gamepad-with-mouse captures
    }

    const std::string path = temp_file("cfg_captured");
    const size_t rounds = std::max(keyboard.size(), pad.size());
    for (size_t i = 0; i < rounds; ++i) {
        _GAMECONFIG written;
        Game_cfg_item::set_defaults(written);
        const uint8_t key = keyboard[i % keyboard.size()];
        const uint8_t button = pad[i % pad.size()];
        written.keyconfig.key_jump = key;
        written.keyconfig.pad_jump = button;
        ASSERT_TRUE(Game_cfg().save(written, path.c_str()));
        _GAMECONFIG read;
        ASSERT_TRUE(Game_cfg().load(read, path.c_str()));
        EXPECT_EQ(read.keyconfig.key_jump, key) << "key code " << int(key);
        EXPECT_EQ(read.keyconfig.pad_jump, button) << "pad code " << int(button);

        char name[32];
        key_code_to_name(name, key);
        EXPECT_STRNE(name, "-") << int(key);
        EXPECT_LE(std::strlen(name), 15u) << name;
        pad_code_to_name(name, button);
        EXPECT_STRNE(name, "-") << int(button);
        EXPECT_LE(std::strlen(name), 15u) << name;
    }
    std::remove(path.c_str());

    // The keys the platform adds are named as the player knows them; the names the
    // file always had are written as before.
    const std::pair<uint8_t, const char*> names[] = {
        {0x0F, "DIK_TAB"}, {0x0E, "DIK_BACKSPACE"}, {0x3B, "DIK_F1"}, {0x44, "DIK_F10"}, {0x66, "DIK_F15"},
        {0xC7, "DIK_HOME"}, {0x3A, "DIK_CAPSLOCK"}, {0x39, "DIK_SPACE"}, {0x9C, "DIK_NUMPADENTER"},
        {0x31, "DIK_N"}, {0x4F, "DIK_NUMPAD1"}, {0xF0, "MOUSE_L"},
    };
    for (const auto& [code, expected] : names) {
        char name[32];
        key_code_to_name(name, code);
        EXPECT_STREQ(name, expected);
    }
}

TEST(KeyCodes, DefaultSets) {
    _KEYCONFIG k;
    default_key_config(k);
    EXPECT_EQ(k.pad_view_left, 43);
    EXPECT_EQ(k.pad_view_right, 51);
    EXPECT_EQ(k.key_up, 17);
    EXPECT_EQ(k.radio_keys[0], 2);
    EXPECT_EQ(k.radio_keys[9], 11);
    EXPECT_EQ(k.radio_messages[9], 10);
    EXPECT_EQ(+k.analog_threshold, 32);
    _KEYCONFIG p;
    std::memset(&p, 0, sizeof p);
    default_pad_keys(p);
    EXPECT_EQ(p.pad_view_left, 51);
    EXPECT_EQ(p.pad_view_up, 52);
    EXPECT_EQ(p.key_up, 0);  // keyboard entries untouched
    default_keyboard_keys(p);
    EXPECT_EQ(p.key_jump, 57);
    EXPECT_EQ(p.pad_view_down, 44);
}

} // namespace
