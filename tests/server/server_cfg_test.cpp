#include "server/server_cfg.h"

#include "game/core/random_source.h"
#include "server/server_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A source whose every draw is 2: the default music is then 2 mod 6 + 1 = 3.
class Fixed_random final : public Random_source {
public:
    uint32_t next() override { return 2; }
};

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ServerCfg : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qv_server_cfg_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        cfg.random = &fixed;
        cfg.set_defaults();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Loads text written to a file, capturing the console.
    bool load_text(const std::string& text, std::string& console) {
        write_bytes(dir / "server.cfg", text);
        testing::internal::CaptureStdout();
        const bool ok = load_server_cfg((dir / "server.cfg").string(), cfg, state);
        console = testing::internal::GetCapturedStdout();
        return ok;
    }

    fs::path dir;
    Fixed_random fixed;
    Server_cfg cfg;
    Server_State state;
};

std::string block(const std::string& inner) { return "header line\nServer {\n" + inner + "}\nEof\n"; }

TEST_F(ServerCfg, SavedDefaultsEqualTheGoldenFile) {
    ASSERT_TRUE(save_server_cfg((dir / "server.cfg").string(), cfg));
    const std::string golden = read_bytes(fs::path(QV_SOURCE_DIR) / "tests/server/golden/server.cfg");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read_bytes(dir / "server.cfg"), golden);
    EXPECT_FALSE(fs::exists(dir / "server.cfg.tmp"));
}

TEST_F(ServerCfg, GoldenFileLoadsAndSavesBackByteForByte) {
    const std::string golden = read_bytes(fs::path(QV_SOURCE_DIR) / "tests/server/golden/server.cfg");
    cfg.item.rule.game_time = 1;
    std::string console;
    ASSERT_TRUE(load_text(golden, console));
    EXPECT_EQ(cfg.item.rule.game_time, 600);
    EXPECT_EQ(cfg.item.rule.game_bgm, 3);
    ASSERT_TRUE(save_server_cfg((dir / "again.cfg").string(), cfg));
    EXPECT_EQ(read_bytes(dir / "again.cfg"), golden);
}

TEST_F(ServerCfg, EveryKeyReadsAndTheWriterGivesItBack) {
    const std::string text = block(
        "        game_type        3\n"
        "        game_time        300\n"
        "        game_win         7\n"
        "        game_team        2\n"
        "        game_bgm         13\n"
        "        game_flg         20608\n"
        "        game_player_num  4\n"
        "        game_dash        150\n"
        "        game_hp          50\n"
        "        game_shot        200\n"
        "        game_cpulv       9\n"
        "        game_usechara_0 0\n"
        "        game_usechara_9 1\n"
        "        game_port        27015\n"
        "        server_password  \"secret\"\n"
        "        max_player       6\n"
        "        key_rate         2\n"
        "        delay            8\n"
        "        server_name      \"Night Arena\"\n"
        "        comment          \"\x83\x54\x81\x5B\x83\x6F\"\n"
        "        regist_server    1\n"
        "        log_enable       1\n"
        "        chat       off\n"
        "        item_flg         5\n"
        "        item_time        30\n"
        "        map_random      1\n"
        "        mapname          map07.mqo\n"
        "        Mapnames {\n"
        "            \"map03.mqo\"\n"
        "            \"map11.mqo\"\n"
        "        }\n");
    std::string console;
    ASSERT_TRUE(load_text(text, console));
    const Server_Item& s = cfg.item;
    const _GAMERULE& r = s.rule;
    EXPECT_EQ(r.game_type, 3);
    EXPECT_EQ(r.game_time, 300);
    EXPECT_EQ(r.game_win, 7);
    EXPECT_EQ(r.game_bgm, 13);
    EXPECT_EQ(r.game_flg, 0x5080);
    EXPECT_EQ(r.game_player_num, 4);
    EXPECT_EQ(r.game_dash, 150);
    EXPECT_EQ(r.game_hp, 50);
    EXPECT_EQ(r.game_shot, 200);
    EXPECT_EQ(r.game_cpulv, 9);
    EXPECT_EQ(r.game_usechara[0], 0);
    EXPECT_EQ(r.game_usechara[1], 1);
    EXPECT_EQ(r.game_usechara[9], 1);
    EXPECT_EQ(s.game_port, 27015);
    EXPECT_STREQ(s.server_password, "secret");
    EXPECT_EQ(s.max_player, 6);
    EXPECT_EQ(r.key_rate, 2);
    EXPECT_EQ(r.delay, 8);
    EXPECT_STREQ(s.server_name, "Night Arena");
    EXPECT_STREQ(s.comment, "\x83\x54\x81\x5B\x83\x6F");  // CP932 bytes stay CP932
    EXPECT_EQ(s.regist_server, 1);
    EXPECT_EQ(r.log_enable, 1);
    EXPECT_EQ(r.chat, 1);
    EXPECT_EQ(r.item_flg, 5);
    EXPECT_EQ(r.item_time, 30);
    EXPECT_EQ(s.map_random, 1);
    EXPECT_STREQ(r.mapname, "map07.mqo");
    EXPECT_EQ(s.map_names.names, (std::vector<std::string>{"map03.mqo", "map11.mqo"}));
    // The console: the block mark, each line's key and token count, then the summary in UTF-8.
    EXPECT_NE(console.find("!\ngame_type 2\ngame_time 2\n"), std::string::npos);
    EXPECT_NE(console.find("Server name : Night Arena\nComment     : サーバ\n"), std::string::npos);
    EXPECT_NE(console.find("MAPNAMES=======\nmap03.mqo\nmap11.mqo\n==============\n"), std::string::npos);
    // The loaded rule is the lobby's rule now.
    EXPECT_EQ(state.running_rule.game_time, 300);
    EXPECT_EQ(state.running_rule.game_type, 3);

    ASSERT_TRUE(save_server_cfg((dir / "saved.cfg").string(), cfg));
    const std::string saved = read_bytes(dir / "saved.cfg");
    for (const char* line : {"        game_flg         20608\n", "        game_usechara_0 0\n",
                             "        game_usechara_9 1\n", "        server_password  \"secret\"\n",
                             "        server_name      \"Night Arena\"\n",
                             "        comment          \"\x83\x54\x81\x5B\x83\x6F\"\n", "        chat       off\n",
                             "        item_flg         5\n", "        map_random      1\n",
                             "        Mapnames {\n            \"map03.mqo\"\n            \"map11.mqo\"\n        }\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    EXPECT_EQ(saved.find("mapname"), std::string::npos);  // the map choice is never written

    // Reading the written file back gives the same file again.
    Server_cfg again;
    again.random = &fixed;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(load_server_cfg((dir / "saved.cfg").string(), again, state));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(server_cfg_text(again), saved);
}

TEST_F(ServerCfg, OnlyATimeLineKeepsEveryOtherDefaultAndAnEmptyMapList) {
    std::string console;
    ASSERT_TRUE(load_text("\nServer {\n game_time 300\n}\n", console));
    Server_cfg expected;
    expected.random = &fixed;
    expected.set_defaults();
    expected.item.rule.game_time = 300;
    EXPECT_EQ(server_cfg_text(cfg), server_cfg_text(expected));
    // An empty list is the program's to fill ("map00.mqo" at start).
    EXPECT_TRUE(cfg.item.map_names.names.empty());
}

// The first line is never read: a file with its block there, like one whose block has
// another name or that has none, holds no settings the reader finds. It is damaged (the
// program keeps it beside itself before writing), not a file of defaults.
TEST_F(ServerCfg, TheFirstLineIsNeverReadAndAFileWithoutItsBlockIsDamaged) {
    const std::pair<const char*, std::string> cases[] = {
        {"the block on the first line", "Server {\n game_time 300\n game_port 20000\n}\nEof\n"},
        {"a misspelt block", "\n\n\nSever {\n game_time 300\n game_port 20000\n}\nEof\n"},
        {"the block's lines without the block", "header\n game_time 300\n game_port 20000\nEof\n"},
        {"an empty file", ""},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        cfg.item.rule.game_time = 45;
        cfg.item.game_port = 1234;
        state.running_rule.game_time = 77;
        std::string console;
        EXPECT_FALSE(load_text(text, console));
        EXPECT_TRUE(cfg.no_server_block);
        EXPECT_EQ(cfg.item.rule.game_time, 600);
        EXPECT_EQ(cfg.item.game_port, SERVER_DEFAULT_PORT);
        EXPECT_EQ(console.find("!\n"), std::string::npos);
        EXPECT_EQ(count_of(console, "設定ファイル[" + (dir / "server.cfg").string() + "]読み込みエラー\n"), 1u) << console;
        EXPECT_EQ(state.running_rule.game_time, 77);
    }
    // A file whose block was found is not one without it, damaged or not.
    std::string console;
    EXPECT_FALSE(load_text("\nServer {\n game_time 300\n", console));
    EXPECT_FALSE(cfg.no_server_block);
    ASSERT_TRUE(load_text(block("game_time 300\n"), console));
    EXPECT_FALSE(cfg.no_server_block);
}

// A computer level outside 1 to 10 is kept and written back as it stands: the match
// start brings it into 1 to 10.
TEST_F(ServerCfg, AComputerLevelIsKeptAsWritten) {
    for (const int32_t level : {15, 11, 0, -3}) {
        std::string console;
        ASSERT_TRUE(load_text(block("game_cpulv " + std::to_string(level) + "\n"), console));
        EXPECT_EQ(cfg.item.rule.game_cpulv, level);
        EXPECT_EQ(state.running_rule.game_cpulv, level);
        EXPECT_EQ(console.find("out of range"), std::string::npos) << console;
        EXPECT_EQ(count_of(server_cfg_text(cfg), "        game_cpulv       " + std::to_string(level) + "\n"), 1u);
    }
}

// A password is never dropped, which would open the room to everyone: one longer than a
// client's hello carries is kept whole (the server then refuses every hello), and one
// longer than its field keeps the field's worth with one line.
TEST_F(ServerCfg, APasswordIsNeverDroppedForItsLength) {
    const std::string over = std::string(200, 'p') + std::string(100, 'q');
    const struct {
        std::string written;
        std::string kept;
        size_t lines;
    } cases[] = {
        {"0123456789abcdef", "0123456789abcdef", 0},
        {std::string(255, 'p'), std::string(255, 'p'), 0},
        {over, over.substr(0, 255), 1},
        // A line far longer than any the writer makes is read whole, not taken for damage.
        {std::string(2000, 'L'), std::string(255, 'L'), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.size());
        std::string console;
        ASSERT_TRUE(load_text(block("server_password \"" + c.written + "\"\n"), console));
        EXPECT_EQ(std::string(cfg.item.server_password), c.kept);
        EXPECT_EQ(count_of(console, "server_password is longer than 255 bytes; its first 255 bytes are kept\n"),
                  c.lines)
            << console;
        // Written back and read again, it stays.
        const std::string text = server_cfg_text(cfg);
        EXPECT_EQ(count_of(text, "        server_password  \"" + c.kept + "\"\n"), 1u);
        Server_cfg again;
        ASSERT_TRUE(parse_server_cfg_text(text, "again", again, state));
        EXPECT_EQ(std::string(again.item.server_password), c.kept);
    }
}

// The file's texts are bytes: a password, name or comment in UTF-8, Latin-1 or CP932 is
// kept exactly as written (whatever its last byte looks like in one code page), printed
// nowhere as too long, written back as it was and read again the same. Texts longer than
// their field keep its worth; the lines after them are read.
TEST_F(ServerCfg, TextsInAnyEncodingKeepTheBytesWritten) {
    const std::string texts[] = {
        "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89",  // "パスワード" in UTF-8
        "\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x90",                          // "サーバ" in UTF-8
        "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",                          // "テスト" in UTF-8
        "caf\xE9",                                                          // "café" in Latin-1
        "\x83\x70\x83\x58",                                                // "パス" in CP932
        "\x83",                                                             // a lone lead byte
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        std::string console;
        ASSERT_TRUE(load_text(block("server_password \"" + t + "\"\nserver_name \"" + t + "\"\ncomment \"" + t +
                                    "\"\ngame_time 300\n"),
                              console));
        EXPECT_EQ(std::string(cfg.item.server_password), t);
        EXPECT_EQ(std::string(cfg.item.server_name), t);
        EXPECT_EQ(std::string(cfg.item.comment), t);
        EXPECT_EQ(cfg.item.rule.game_time, 300);
        EXPECT_EQ(console.find("longer than"), std::string::npos) << console;
        EXPECT_EQ(console.find("old value"), std::string::npos) << console;
        const std::string text = server_cfg_text(cfg);
        EXPECT_EQ(count_of(text, "        server_password  \"" + t + "\"\n"), 1u);
        EXPECT_EQ(count_of(text, "        server_name      \"" + t + "\"\n"), 1u);
        EXPECT_EQ(count_of(text, "        comment          \"" + t + "\"\n"), 1u);
        Server_cfg again;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(parse_server_cfg_text(text, "again", again, state));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string(again.item.server_password), t);
        EXPECT_EQ(std::string(again.item.comment), t);
    }
    // Long lines: each text keeps its field's worth of bytes with one line, even where
    // that ends inside a character; the line after them still counts.
    const std::string utf8_long = [] {
        std::string s;
        while (s.size() < 2000) s += "\xE3\x83\x91";
        return s;
    }();
    std::string console;
    ASSERT_TRUE(load_text(block("server_name \"" + utf8_long + "\"\ncomment \"" + std::string(1100, 'c') +
                                "\"\nserver_password \"" + utf8_long + "\"\ngame_time 300\n"),
                          console));
    EXPECT_EQ(std::string(cfg.item.server_name), utf8_long.substr(0, 255));
    EXPECT_EQ(std::string(cfg.item.comment), std::string(511, 'c'));
    EXPECT_EQ(std::string(cfg.item.server_password), utf8_long.substr(0, 255));
    EXPECT_EQ(cfg.item.rule.game_time, 300);
    EXPECT_EQ(count_of(console, "server.cfg: server_name is longer than 255 bytes; its first 255 bytes are kept\n"), 1u)
        << console;
    EXPECT_EQ(count_of(console, "server.cfg: comment is longer than 511 bytes; its first 511 bytes are kept\n"), 1u)
        << console;
    EXPECT_EQ(count_of(console, "longer than"), 3u) << console;
}

struct Key_case {
    const char* line;
    int (*read)(const Server_Item&);
    int expected;
};

TEST_F(ServerCfg, AliasesChatAndSwitchesReadAsTheKeysTheyStandFor) {
    const Key_case cases[] = {
        {"game_player_nam 6", [](const Server_Item& s) { return int(s.rule.game_player_num); }, 6},
        {"game_player_num 6", [](const Server_Item& s) { return int(s.rule.game_player_num); }, 6},
        {"game_ueschara_9 1", [](const Server_Item& s) { return int(s.rule.game_usechara[9]); }, 1},
        {"game_ueschara_3 0", [](const Server_Item& s) { return int(s.rule.game_usechara[3]); }, 0},
        {"game_usechara_9 7", [](const Server_Item& s) { return int(s.rule.game_usechara[9]); }, 1},
        {"chat off", [](const Server_Item& s) { return int(s.rule.chat); }, 1},
        {"regist_server 5", [](const Server_Item& s) { return int(s.regist_server); }, 1},
        {"log_enable -1", [](const Server_Item& s) { return int(s.rule.log_enable); }, 1},
        {"server_name \"two words\"", [](const Server_Item& s) { return int(std::string(s.server_name) == "two words"); }, 1},
        {"unknown_key 5", [](const Server_Item& s) { return s.rule.game_time; }, 600},
        {"game_time", [](const Server_Item& s) { return s.rule.game_time; }, 600},
    };
    for (const Key_case& c : cases) {
        cfg.set_defaults();
        std::string console;
        ASSERT_TRUE(load_text(block(std::string(c.line) + "\n"), console)) << c.line;
        EXPECT_EQ(c.read(cfg.item), c.expected) << c.line;
    }
    // "on" clears chat off; any other word leaves it.
    for (const auto& [word, expected] : {std::pair{"on", 0}, std::pair{"maybe", 1}}) {
        std::string console;
        ASSERT_TRUE(load_text(block("chat off\nchat " + std::string(word) + "\n"), console));
        EXPECT_EQ(cfg.item.rule.chat, expected) << word;
    }
}

struct Refusal_case {
    const char* line;
    const char* message;
};

TEST_F(ServerCfg, AValueOutOfItsLimitsKeepsTheDefaultWithOneLine) {
    const Refusal_case cases[] = {
        {"game_port 70000", "game_port 70000 is out of range (1 to 65535); the old value stays\n"},
        {"game_port 0", "game_port 0 is out of range (1 to 65535)"},
        {"game_port abc", "game_port abc is not a number; the old value stays\n"},
        {"max_player 200", "max_player 200 is out of range (2 to 8)"},
        {"max_player 1", "max_player 1 is out of range (2 to 8)"},
        {"game_time -1", "game_time -1 is out of range"},
        {"game_win 0", "game_win 0 is out of range (1 to 255)"},
        {"game_type 4", "game_type 4 is out of range (0 to 3)"},
        {"game_player_num 300", "game_player_num 300 is out of range (0 to 8)"},
        {"game_dash 5000", "game_dash 5000 is out of range (0 to 1000)"},
        {"delay 61", "delay 61 is out of range (0 to 60)"},
        {"item_flg 200", "item_flg 200 is out of range (0 to 7)"},
        {"item_time 99999", "item_time 99999 is out of range (0 to 3600)"},
        {"mapname map100.mqo", "mapname \"map100.mqo\" is not a map file name"},
    };
    Server_cfg defaults;
    defaults.random = &fixed;
    defaults.set_defaults();
    for (const Refusal_case& c : cases) {
        cfg.set_defaults();
        std::string console;
        ASSERT_TRUE(load_text(block(std::string(c.line) + "\n"), console)) << c.line;
        EXPECT_EQ(count_of(console, c.message), 1u) << c.line << "\n" << console;
        EXPECT_EQ(count_of(console, "stays\n"), 1u) << c.line;
        EXPECT_EQ(server_cfg_text(cfg), server_cfg_text(defaults)) << c.line;
        EXPECT_STREQ(cfg.item.rule.mapname, "map00.mqo") << c.line;
    }
    // The limits' edges are taken.
    std::string console;
    ASSERT_TRUE(load_text(block("game_port 65535\nmax_player 8\nserver_password \"0123456789abcde\"\n"), console));
    EXPECT_EQ(cfg.item.game_port, 65535);
    EXPECT_EQ(cfg.item.max_player, 8);
    EXPECT_STREQ(cfg.item.server_password, "0123456789abcde");
}

TEST_F(ServerCfg, ADamagedFileKeepsWhatWasReadBeforeTheDamageWithOneLine) {
    struct Case {
        const char* what;
        std::string text;
        int32_t game_time;  // what the configuration holds after it
        uint16_t port;
        const char* password;
        bool password_unread;  // a password line lies in what could not be read
    };
    const std::string binary("\0\1\2", 3);
    const Case cases[] = {
        {"binary bytes after the block", block("game_time 300\nserver_password \"pw\"\n") + binary, 300, 15000, "pw",
         false},
        {"binary bytes before the others", block(binary + "\ngame_time 300\n"), 600, 15000, "", false},
        {"binary bytes before the password",
         block("game_time 300\n" + binary + "\nserver_password \"topsecret\"\n"), 300, 15000, "", true},
        {"the settings block cut short",
         "\nServer {\n game_time 300\n game_port 20000\n server_password \"topsecret\"\n", 300, 20000, "topsecret",
         false},
        {"over the largest size", block("server_password \"topsecret\"\n") + std::string(SERVER_CFG_MAX_SIZE, '\n'), 600,
         15000, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cfg.item.rule.game_time = 45;
        cfg.item.game_port = 1234;
        state.running_rule.game_time = 77;
        std::string console;
        EXPECT_FALSE(load_text(c.text, console));
        const std::string expected = "設定ファイル[" + (dir / "server.cfg").string() + "]読み込みエラー\n";
        EXPECT_EQ(count_of(console, expected), 1u) << console;
        EXPECT_EQ(cfg.item.rule.game_time, c.game_time);
        EXPECT_EQ(cfg.item.game_port, c.port);
        EXPECT_STREQ(cfg.item.server_password, c.password);
        EXPECT_EQ(cfg.item.max_player, 8) << "the defaults for what the file did not hold";
        EXPECT_EQ(state.running_rule.game_time, 77);  // the lobby's rule is not replaced
        EXPECT_EQ(cfg.password_unread, c.password_unread);
        EXPECT_EQ(cfg.unreadable, "");
    }
}

TEST_F(ServerCfg, ADamagedFileIsKeptBesideItselfUnderAFreeName) {
    const fs::path path = dir / "server.cfg";
    const std::string damaged = "\nServer {\n game_port 20000\n";
    write_bytes(path, damaged);
    write_bytes(dir / "server.cfg.bad", "an earlier copy");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(keep_damaged_server_cfg(path.string(), cfg));
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, path.string() + " is damaged: what was read before the damage is used, the defaults for the "
                                       "rest; the file is kept as " + (dir / "server.cfg.bad.2").string() + "\n");
    EXPECT_EQ(read_bytes(dir / "server.cfg.bad.2"), damaged);
    EXPECT_EQ(read_bytes(dir / "server.cfg.bad"), "an earlier copy");
    // A file without its block says so, in its one line.
    const std::string first_line = "Server {\n game_port 20000\n}\n";
    write_bytes(path, first_line);
    std::string reading;
    EXPECT_FALSE(load_text(first_line, reading));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(keep_damaged_server_cfg(path.string(), cfg));
    console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, path.string() + " has no Server block the reader can find (the first line is never read): the "
                                       "defaults are used; the file is kept as " +
                           (dir / "server.cfg.bad.3").string() + "\n");
    EXPECT_EQ(read_bytes(dir / "server.cfg.bad.3"), first_line);
    // No file: nothing to keep, and it may be written.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(keep_damaged_server_cfg((dir / "absent.cfg").string(), cfg));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ServerCfg, AMissingFileChangesNothingAndSaysNothing) {
    cfg.item.rule.game_time = 45;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_server_cfg((dir / "absent.cfg").string(), cfg, state));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cfg.item.rule.game_time, 45);
}

TEST_F(ServerCfg, TheMapListIsBoundedAndTakesOnlyMapNames) {
    std::string maps;
    for (int i = 0; i < 200; ++i) maps += "\"map" + std::to_string(i % 100 < 10 ? i % 10 : i % 100) + ".mqo\"\n";
    maps += "\"map0000000000000000000000000000000001.mqo\"\n";
    std::string console;
    ASSERT_TRUE(load_text(block("Mapnames {\n\"../etc.mqo\"\n" + maps + "}\n"), console));
    ASSERT_EQ(cfg.item.map_names.names.size(), SERVER_MAX_MAPS);
    EXPECT_EQ(cfg.item.map_names.names.front(), "map0.mqo");
    EXPECT_EQ(count_of(console, "more than 128 map names; the rest are ignored\n"), 1u);
    EXPECT_EQ(count_of(console, "map name \"../etc.mqo\" is not a map file name"), 1u);
}

TEST_F(ServerCfg, NoMachineAllowedFallsBackToTheDefaultMachines) {
    std::string lines;
    for (int i = 0; i < 10; ++i) lines += "game_usechara_" + std::to_string(i) + " 0\n";
    std::string console;
    ASSERT_TRUE(load_text(block(lines), console));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(cfg.item.rule.game_usechara[i], i < 9 ? 1 : 0) << i;
    EXPECT_EQ(count_of(console, "no machine may be chosen"), 1u);
}

TEST_F(ServerCfg, AFailedWriteLeavesTheOldFileAndSaysSo) {
    const fs::path path = dir / "server.cfg";
    write_bytes(path, "old contents\n");
    fs::create_directories(dir / "server.cfg.tmp");  // the temporary file cannot be made
    testing::internal::CaptureStdout();
    EXPECT_FALSE(save_server_cfg(path.string(), cfg));
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_bytes(path), "old contents\n");
    EXPECT_EQ(count_of(console, "could not be written"), 1u);
    EXPECT_EQ(count_of(console, "\n"), 1u);
}

TEST_F(ServerCfg, TextSettersRefuseWhatTheFileCouldNotCarry) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Server_Item::set_text(cfg.item.server_name, sizeof cfg.item.server_name, "server_name", "a\"b"));
    EXPECT_FALSE(Server_Item::set_text(cfg.item.comment, sizeof cfg.item.comment, "comment", "line\r\nbreak"));
    EXPECT_TRUE(Server_Item::set_text(cfg.item.server_password, sizeof cfg.item.server_password, "server_password",
                                      "old"));
    // A zero byte would end the password early: "\0secret" would open the room.
    EXPECT_FALSE(Server_Item::set_text(cfg.item.server_password, sizeof cfg.item.server_password, "server_password",
                                       std::string("\0secret", 7)));
    EXPECT_TRUE(Server_Item::set_text(cfg.item.server_name, sizeof cfg.item.server_name, "server_name", "Arena"));
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(cfg.item.server_name, "Arena");
    EXPECT_STREQ(cfg.item.comment, "");
    EXPECT_STREQ(cfg.item.server_password, "old");
    EXPECT_EQ(count_of(console, "holds a double quote, a line break or a zero byte; the old value stays\n"), 3u)
        << console;
}

// A file that is there but cannot be read is told apart from a missing or a damaged one:
// nothing printed, the configuration untouched, and what failed in `unreadable`.
TEST_F(ServerCfg, AFileThatCannotBeReadChangesNothingAndSaysWhatFailed) {
    cfg.item.rule.game_time = 45;
    std::snprintf(cfg.item.server_password, sizeof cfg.item.server_password, "%s", "kept");
    const fs::path folder = dir / "folder.cfg";
    fs::create_directories(folder);  // there, but no file of settings
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_server_cfg(folder.string(), cfg, state));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cfg.unreadable, folder.string() + " is not a regular file");
    EXPECT_EQ(cfg.item.rule.game_time, 45);
    EXPECT_STREQ(cfg.item.server_password, "kept");
    EXPECT_FALSE(cfg.password_unread);
    // A file read afterwards clears it.
    std::string console;
    ASSERT_TRUE(load_text(block("game_time 300\n"), console));
    EXPECT_EQ(cfg.unreadable, "");
}

// A file the operator made read-only is not replaced, even by a user the system lets
// write anything: one line says the settings were not saved. A writable one is.
TEST_F(ServerCfg, AReadOnlyFileIsNotReplaced) {
    const fs::path path = dir / "server.cfg";
    const std::string old = "# my settings\n\nServer {\n game_time 300\n}\n";
    write_bytes(path, old);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(save_server_cfg(path.string(), cfg));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), path.string() + " is read-only: the settings were not saved\n");
    EXPECT_EQ(read_bytes(path), old);
    EXPECT_FALSE(fs::exists(dir / "server.cfg.tmp"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(save_server_cfg(path.string(), cfg));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read_bytes(path), server_cfg_text(cfg));
}

TEST(MapNumber, ReadsOnlyMapFileNames) {
    const std::pair<const char*, int> good[] = {{"map00.mqo", 0}, {"map7.mqo", 7}, {"map99.mqo", 99}};
    for (const auto& [name, number] : good) {
        int32_t n = -1;
        EXPECT_TRUE(map_number_of(name, n)) << name;
        EXPECT_EQ(n, number) << name;
    }
    for (const char* bad : {"map100.mqo", "map.mqo", "mapxy.mqo", "map01.mqo2", "stage01.mqo", "map-1.mqo", ""}) {
        int32_t n = -1;
        EXPECT_FALSE(map_number_of(bad, n)) << bad;
    }
}

} // namespace
