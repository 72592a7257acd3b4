#include "server/server_cfg.h"

#include "game/core/random_source.h"
#include "platform/os/cp932.h"
#include "server/server_state.h"
#include "tests/data/data_test_util.h"


#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cstring>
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

std::string qv_utf8(const std::string& cp932) { return qv::cp932_to_utf8(cp932); }

std::string block(const std::string& inner) { return "header line\nServer {\n" + inner + "}\nEof\n"; }

TEST_F(ServerCfg, SavedDefaultsEqualTheGoldenFile) {
    ASSERT_TRUE(save_server_cfg((dir / "server.cfg").string(), cfg));
    const std::string golden = read_bytes(fs::path(QV_SOURCE_DIR) / "tests/server/golden/server.cfg");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read_bytes(dir / "server.cfg"), golden);
    EXPECT_TRUE(data_test::temporary_files_in(dir).empty());
}

// The file holds the password: made anew it is the operator's alone; a file there keeps
// the mode it has.
TEST_F(ServerCfg, ANewFileIsTheOwnersAloneAndAnOldOneKeepsItsMode) {
    const fs::path path = dir / "server.cfg";
    ASSERT_TRUE(save_server_cfg(path.string(), cfg));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(save_server_cfg(path.string(), cfg));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A save removes only server.cfg's own leftovers: a file of the temporary files' shape
// that is not server.cfg's (the operator's notes) stays beside it.
TEST_F(ServerCfg, ASaveRemovesOnlyItsOwnLeftovers) {
    const std::string foreign[] = {"notes.1-0123456789abcdef.tmp", qv::temporary_file_name("server.cfg.old", 999999, 1),
                                   qv::temporary_file_name("game.cfg", 999999, 2)};
    for (const std::string& f : foreign) std::ofstream(dir / f) << "the operator's";
    const fs::path own = dir / qv::temporary_file_name("server.cfg", 999999, 3);
    std::ofstream(own) << "left by a killed save";
    ASSERT_TRUE(save_server_cfg((dir / "server.cfg").string(), cfg));
    for (const std::string& f : foreign) EXPECT_EQ(read_bytes(dir / f), "the operator's") << f;
    EXPECT_FALSE(fs::exists(own));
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

// The reader takes a file only when it can take every line of it for certain. Each of
// these holds a password; none is read: the configuration and the lobby's rule stay as
// they were, and the fault names the line and what is wrong there.
TEST_F(ServerCfg, AFileItCannotTakeWholeIsRefusedNamingTheLine) {
    const std::string pw = " server_password \"s3cret\"\n";
    const std::string binary("\0\1\2", 3);
    std::string utf8_255;
    while (utf8_255.size() < 255) utf8_255 += "\xE3\x83\x91";
    const struct {
        const char* what;
        std::string text;
        const char* fault;  // after "<file> line "
    } cases[] = {
        {"the block on the first line", "Server {\n game_time 300\n" + pw + "}\nEof\n",
         "1: the first line is never read, and this one holds settings"},
        {"a misspelt block", "\n\n\nserver {\n game_time 300\n" + pw + "}\nEof\n",
         "4: \"server {\" is no block of the file (only \"Server {\" is)"},
        {"an unknown block before the password", "\nServer {\n Extras {\n  x 1\n" + pw + "}\n",
         "2: the Server block is not closed"},
        {"an unclosed Mapnames block before the password", "\nServer {\n Mapnames {\n  \"map00.mqo\"\n" + pw + "}\n",
         "2: the Server block is not closed"},
        {"a closed unknown block", "\nServer {\n Extras {\n  x 1\n }\n" + pw + "}\n",
         "3: \"Extras {\" is no block of the Server block (only \"Mapnames {\" is)"},
        {"cut short before the password", "\nServer {\n game_time 300\n", "2: the Server block is not closed"},
        {"carriage returns alone", "\r\r\rServer {\r game_time 300\r" + pw + "}\rEof\r",
         "1: a carriage return inside the line"},
        {"an unquoted block-like password", "\nServer {\n server_password {\n }\n}\n",
         "3: \"server_password {\" is no block of the Server block"},
        {"a stray brace before the password", "\nServer {\n game_time 300\n }\n" + pw + "}\n",
         "5: a line outside the Server block"},
        {"the password after the block", "\nServer {\n game_time 300\n}\n" + pw, "5: a line outside the Server block"},
        {"the password after Eof", "\nServer {\n game_time 300\n}\nEof\n" + pw,
         "6: this server_password is not read"},
        {"a quote inside a quoted password", "\nServer {\n server_password \"ab\"cd\"\n}\n",
         "3: the value of server_password holds a double quote inside it"},
        {"a quote inside an unquoted password", "\nServer {\n server_password ab\"cd\n}\n",
         "3: the value of server_password holds a double quote inside it"},
        {"a password in two words", "\nServer {\n server_password ab cd\n}\n",
         "3: server_password has more than one value"},
        {"a Latin-1 password", "\nServer {\n server_password \"caf\xE9\"\n}\n",
         "3: server_password is neither UTF-8 nor CP932 text: no client could send it"},
        // Letters CP932 lacks, in bytes that are no CP932 text either: no client could send it.
        {"a UTF-8 password CP932 lacks", "\nServer {\n server_password \"pass\xF0\x9F\x98\x80\"\n}\n",
         "3: server_password \"pass\xF0\x9F\x98\x80\" holds letters CP932 lacks, which no client can send"},
        {"a UTF-8 name CP932 lacks", "\nServer {\n server_name \"\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2\"\n}\n",
         "3: server_name \"\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2\" holds letters CP932 lacks, which no client can show"},
        {"an unknown key", "\nServer {\n unknown_key 5\n" + pw + "}\n", "3: unknown key unknown_key"},
        {"a key without a value", "\nServer {\n game_time\n}\n", "3: game_time has no value"},
        {"chat neither on nor off", "\nServer {\n chat maybe\n}\n", "3: chat maybe is neither on nor off"},
        {"a port out of range", "\nServer {\n game_port 70000\n}\n", "3: game_port 70000 is out of range (1 to 65535)"},
        {"a port of no number", "\nServer {\n game_port abc\n}\n", "3: game_port abc is not a number"},
        {"players out of range", "\nServer {\n max_player 1\n}\n", "3: max_player 1 is out of range (2 to 8)"},
        {"a mapname of no map", "\nServer {\n mapname map100.mqo\n}\n", "3: mapname \"map100.mqo\" is not a map file name"},
        {"a map name of no map", "\nServer {\n Mapnames {\n  \"../etc.mqo\"\n }\n}\n",
         "4: map name \"../etc.mqo\" is not taken"},
        {"binary bytes before the password", "\nServer {\n game_time 300\n" + binary + "\n" + pw + "}\n",
         "4: a zero byte (binary data)"},
        {"a second Server block", "\nServer {\n}\nServer {\n" + pw + "}\n", "4: a second Server block"},
        {"no Server block", "header\n game_time 300\n", "2: a line outside the Server block"},
        {"an empty file", "", "1: no Server block"},
        // Neither UTF-8 nor CP932, it is kept as its bytes; its first 255 bytes (kept)
        // are UTF-8 for other letters, and no CP932 text to be written in UTF-8.
        {"a long name whose kept part reads otherwise", "\nServer {\n server_name \"" + utf8_255 + "\x80\x80\"\n}\n",
         "3: server_name is longer than its field, and the part kept would read as other letters than the whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cfg.item.rule.game_time = 45;
        cfg.item.game_port = 1234;
        std::snprintf(cfg.item.server_password, sizeof cfg.item.server_password, "%s", "kept");
        state.running_rule.game_time = 77;
        const std::string before = server_cfg_text(cfg);
        std::string console;
        EXPECT_FALSE(load_text(c.text, console));
        EXPECT_EQ(cfg.fault.rfind((dir / "server.cfg").string() + " line " + c.fault, 0), 0u) << cfg.fault;
        EXPECT_EQ(server_cfg_text(cfg), before);
        EXPECT_EQ(state.running_rule.game_time, 77);
        EXPECT_EQ(console.find("Server name"), std::string::npos) << console;
    }
    // A file over the largest size is refused as a whole.
    std::string console;
    EXPECT_FALSE(load_text(block("game_time 300\n") + std::string(SERVER_CFG_MAX_SIZE, '\n'), console));
    EXPECT_EQ(cfg.fault, (dir / "server.cfg").string() + " is larger than " + std::to_string(SERVER_CFG_MAX_SIZE) +
                             " bytes");
    // The writer's own file, with a title on its first line, Windows line ends or a
    // comment line, is taken, and a read clears the fault.
    for (const std::string& text :
         {block("game_time 300\n" + pw), std::string("title\r\nServer {\r\n game_time 300\r\n}\r\n"),
          block("; a note\ngame_time 300\n"), block("server_name \"no server_password here\"\ngame_time 300\n")}) {
        ASSERT_TRUE(load_text(text, console)) << cfg.fault;
        EXPECT_EQ(cfg.item.rule.game_time, 300);
        EXPECT_EQ(cfg.fault, "");
    }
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

// Texts in UTF-8 are kept in CP932, as the clients send and show them, and written back
// in UTF-8 exactly as they were; texts in CP932 are the bytes written (a name or comment
// in Latin-1 too; a password must be CP932, as only that can be sent).
TEST_F(ServerCfg, UTF8TextsAreKeptInCP932AndWrittenBackAsTheyWere) {
    const struct {
        std::string written;  // password, name and comment
        std::string kept;     // the fields
        Server_cfg::Encoding encoding;
    } cases[] = {
        {"\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89",  // "パスワード" in UTF-8
         "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68", Server_cfg::Encoding::utf8},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\x93\xfa\x96\x7b\x8c\xea", Server_cfg::Encoding::utf8},  // "日本語"
        {"\x83\x70\x83\x58", "\x83\x70\x83\x58", Server_cfg::Encoding::cp932},  // "パス" in CP932
        {"plain", "plain", Server_cfg::Encoding::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string text = block("server_password \"" + c.written + "\"\nserver_name \"" + c.written +
                                       "\"\ncomment \"" + c.written + "\"\ngame_time 300\n");
        std::string console;
        ASSERT_TRUE(load_text(text, console)) << cfg.fault;
        EXPECT_EQ(cfg.password_read.encoding, c.encoding);
        EXPECT_EQ(cfg.name_read.encoding, c.encoding);
        EXPECT_EQ(cfg.comment_read.encoding, c.encoding);
        EXPECT_EQ(std::string(cfg.item.server_password), c.kept);
        EXPECT_EQ(std::string(cfg.item.server_name), c.kept);
        EXPECT_EQ(std::string(cfg.item.comment), c.kept);
        // The console shows the name as written.
        EXPECT_EQ(count_of(console, "Server name : " + (c.encoding == Server_cfg::Encoding::utf8 ? c.written
                                                                                                : qv_utf8(c.kept)) + "\n"),
                  1u)
            << console;
        EXPECT_EQ(count_of(console, " it would be "), 0u) << console;  // each reads one way only
        const std::string written = server_cfg_text(cfg);
        EXPECT_EQ(count_of(written, "        server_password  \"" + c.written + "\"\n"), 1u) << written;
        EXPECT_EQ(count_of(written, "        server_name      \"" + c.written + "\"\n"), 1u);
        EXPECT_EQ(count_of(written, "        comment          \"" + c.written + "\"\n"), 1u);
    }
    // A name changed after the read is written in the encoding it was read in.
    std::string console;
    ASSERT_TRUE(load_text(block("server_name \"\xE3\x83\x91\"\n"), console));
    std::snprintf(cfg.item.server_name, sizeof cfg.item.server_name, "%s", "\x83\x58");  // "ス"
    EXPECT_EQ(count_of(server_cfg_text(cfg), "        server_name      \"\xE3\x82\xB9\"\n"), 1u);
    // A Latin-1 name and comment are their bytes.
    ASSERT_TRUE(load_text(block("server_name \"caf\xE9\"\ncomment \"na\xEFve\"\n"), console)) << cfg.fault;
    EXPECT_STREQ(cfg.item.server_name, "caf\xE9");
    EXPECT_EQ(count_of(server_cfg_text(cfg), "        comment          \"na\xEFve\"\n"), 1u);
    // Long texts keep their field's worth of whole characters, with one line each.
    std::string utf8_long;
    while (utf8_long.size() < 2000) utf8_long += "\xE3\x83\x91";
    ASSERT_TRUE(load_text(block("server_name \"" + utf8_long + "\"\ncomment \"" + std::string(1100, 'c') +
                                "\"\nserver_password \"" + utf8_long + "\"\ngame_time 300\n"),
                          console))
        << cfg.fault;
    EXPECT_EQ(strlen(cfg.item.server_name), 254u);
    EXPECT_EQ(std::string(cfg.item.comment), std::string(511, 'c'));
    EXPECT_EQ(strlen(cfg.item.server_password), 254u);
    EXPECT_EQ(cfg.item.rule.game_time, 300);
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
    };
    for (const Key_case& c : cases) {
        cfg.set_defaults();
        std::string console;
        ASSERT_TRUE(load_text(block(std::string(c.line) + "\n"), console)) << c.line;
        EXPECT_EQ(c.read(cfg.item), c.expected) << c.line;
    }
    // "on" clears chat off.
    std::string console;
    ASSERT_TRUE(load_text(block("chat off\n"), console));
    EXPECT_EQ(cfg.item.rule.chat, 1);
    ASSERT_TRUE(load_text(block("chat on\n"), console));
    EXPECT_EQ(cfg.item.rule.chat, 0);
}

// A key given twice says two things, and either could be the one meant (a line added
// below the old one instead of an edit): the file is refused, naming both lines, and the
// settings stay as they were. The keys that stand for another count as that key.
TEST_F(ServerCfg, AKeyGivenTwiceIsRefusedNamingBothLines) {
    const struct {
        const char* what;
        std::string inner;
        const char* fault;  // after "<file> line "
    } cases[] = {
        {"a password, then an empty one", "server_password \"s3cret\"\ngame_time 300\nserver_password \"\"\n",
         "5: server_password is given twice, on line 3 and on line 5: keep the one you mean and remove the other"},
        {"an empty password, then one", "server_password \"\"\nserver_password \"s3cret\"\n",
         "4: server_password is given twice, on line 3 and on line 4"},
        {"a password, then another", "server_password \"s3cret\"\nserver_password \"other\"\n",
         "4: server_password is given twice, on line 3 and on line 4"},
        {"the same value twice", "game_time 300\ngame_time 300\n",
         "4: game_time is given twice, on line 3 and on line 4"},
        {"a name", "server_name \"a\"\ncomment \"c\"\nserver_name \"b\"\n",
         "5: server_name is given twice, on line 3 and on line 5"},
        {"the misspelt player key", "game_player_num 4\ngame_player_nam 6\n",
         "4: game_player_nam (game_player_num) is given twice, on line 3 and on line 4"},
        {"the misspelt machine key", "game_ueschara_3 0\ngame_usechara_3 1\n",
         "4: game_usechara_3 is given twice, on line 3 and on line 4"},
        {"two map lists", "Mapnames {\n\"map01.mqo\"\n}\nMapnames {\n\"map02.mqo\"\n}\n",
         "6: the Mapnames block is given twice, on line 3 and on line 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cfg.set_defaults();
        std::snprintf(cfg.item.server_password, sizeof cfg.item.server_password, "%s", "kept");
        const std::string before = server_cfg_text(cfg);
        std::string console;
        EXPECT_FALSE(load_text(block(c.inner), console));
        EXPECT_EQ(cfg.fault.rfind((dir / "server.cfg").string() + " line " + c.fault, 0), 0u) << cfg.fault;
        EXPECT_EQ(server_cfg_text(cfg), before);
    }
}

// A number is one whole number, decimal or hexadecimal after "0x": never its leading
// digits. Anything else is refused with its line, the settings as they were.
TEST_F(ServerCfg, NumbersAreWholeDecimalOrHexadecimalNumbers) {
    const struct {
        const char* line;
        int32_t (*read)(const Server_Item&);
        int32_t expected;
    } taken[] = {
        {"game_flg 0x4000", [](const Server_Item& s) { return s.rule.game_flg; }, 0x4000},
        {"game_flg 0X80", [](const Server_Item& s) { return s.rule.game_flg; }, 0x80},
        {"game_flg 0xffFF", [](const Server_Item& s) { return s.rule.game_flg; }, 0xFFFF},
        {"game_port 0x3A98", [](const Server_Item& s) { return int32_t(s.game_port); }, 15000},
        {"game_time 010", [](const Server_Item& s) { return s.rule.game_time; }, 10},  // decimal, not octal
        {"game_time +300", [](const Server_Item& s) { return s.rule.game_time; }, 300},
        {"game_time 0", [](const Server_Item& s) { return s.rule.game_time; }, 0},
        {"game_cpulv -3", [](const Server_Item& s) { return s.rule.game_cpulv; }, -3},
        {"game_cpulv -0x10", [](const Server_Item& s) { return s.rule.game_cpulv; }, -16},
        {"game_cpulv -2147483648", [](const Server_Item& s) { return s.rule.game_cpulv; }, INT32_MIN},
        {"game_cpulv 0x7fffffff", [](const Server_Item& s) { return s.rule.game_cpulv; }, INT32_MAX},
        {"item_flg 0x5", [](const Server_Item& s) { return int32_t(s.rule.item_flg); }, 5},
        {"regist_server 0x1", [](const Server_Item& s) { return int32_t(s.regist_server); }, 1},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.line);
        std::string console;
        ASSERT_TRUE(load_text(block(std::string(c.line) + "\n"), console)) << cfg.fault;
        EXPECT_EQ(c.read(cfg.item), c.expected);
    }
    const std::string whole = " is not a number (a whole number: digits, or 0x and hexadecimal digits)";
    const struct {
        const char* line;
        std::string fault;  // after "<file> line 3: "
    } refused[] = {
        {"game_time 1e3", "game_time 1e3" + whole},
        {"game_time 3,600", "game_time 3,600" + whole},
        {"game_time 10.5", "game_time 10.5" + whole},
        {"game_time 60s", "game_time 60s" + whole},
        {"game_port 20603x", "game_port 20603x" + whole},
        {"game_port 2O6O3", "game_port 2O6O3" + whole},  // letters O for zeros
        {"game_flg 0x", "game_flg 0x" + whole},
        {"game_flg 0x4000h", "game_flg 0x4000h" + whole},
        {"game_flg x4000", "game_flg x4000" + whole},
        {"game_flg 4000h", "game_flg 4000h" + whole},
        {"game_time -", "game_time -" + whole},
        {"game_time +-5", "game_time +-5" + whole},
        {"game_time --5", "game_time --5" + whole},
        {"game_time \"300\"", "game_time \"300\"" + whole},
        {"game_time \"\"", "game_time \"\"" + whole},
        {"game_time \xEF\xBC\x93\xEF\xBC\x90\xEF\xBC\x90", "game_time ３００" + whole},  // full-width digits
        {"game_time 99999999999999999999", "game_time 99999999999999999999 is out of range (0 to 86400)"},
        {"game_cpulv 0x10000000000000000", "game_cpulv 0x10000000000000000 is out of range (-2147483648 to 2147483647)"},
        {"game_cpulv 2147483648", "game_cpulv 2147483648 is out of range (-2147483648 to 2147483647)"},
        {"game_flg 0x10000", "game_flg 0x10000 is out of range (0 to 65535)"},
        {"game_flg -0x1", "game_flg -0x1 is out of range (0 to 65535)"},
        {"game_usechara_2 0x100000000", "game_usechara_2 0x100000000 is out of range (-2147483648 to 2147483647)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.line);
        cfg.set_defaults();
        cfg.item.rule.game_time = 45;
        const std::string before = server_cfg_text(cfg);
        std::string console;
        EXPECT_FALSE(load_text(block(std::string(c.line) + "\n"), console));
        EXPECT_EQ(cfg.fault, (dir / "server.cfg").string() + " line 3: " + c.fault);
        EXPECT_EQ(server_cfg_text(cfg), before);
    }
}

// A comment line is read as a comment wherever it stands, even one naming the password
// key: it sets nothing, so it cannot leave the room open.
TEST_F(ServerCfg, ACommentNamingThePasswordIsAComment) {
    for (const std::string& text :
         {block("; server_password was \"old\"\nserver_password \"s3cret\"\n"),
          block("server_password \"s3cret\"\nMapnames {\n; server_password \"map01.mqo\"\n\"map01.mqo\"\n}\n"),
          std::string("title\n; server_password \"old\"\nServer {\nserver_password \"s3cret\"\n}\nEof\n")}) {
        SCOPED_TRACE(text);
        std::string console;
        ASSERT_TRUE(load_text(text, console)) << cfg.fault;
        EXPECT_STREQ(cfg.item.server_password, "s3cret");
    }
    // A password line itself after Eof is still refused.
    std::string console;
    EXPECT_FALSE(load_text(block("server_password \"s3cret\"\n") + "server_password \"\"\n", console));
    EXPECT_NE(cfg.fault.find("line 6: this server_password is not read"), std::string::npos) << cfg.fault;
}

// Texts changed after a read (as the settings dialog changes them) are written so that
// the next read gives the very same bytes: each in the encoding it was read in while
// that reads back the same (a text that was ASCII or absent: in that of the texts read,
// when they agree); else in the form that reads one way only. CP932 half-width katakana
// are also UTF-8 ("ﾃｽ" is C3 BD, "ý"; "ﾐｷ" D0 B7, "з"), so typed into a file whose texts
// were ASCII they are written in UTF-8, which reads one way only.
TEST_F(ServerCfg, TextsChangedAfterAReadReadBackAsTheSameBytes) {
    using Encoding = Server_cfg::Encoding;
    const std::string te_su = "\xC3\xBD", mi_ki = "\xD0\xB7";                       // ﾃｽ, ﾐｷ in CP932
    const std::string te_su8 = "\xEF\xBE\x83\xEF\xBD\xBD", mi_ki8 = "\xEF\xBE\x90\xEF\xBD\xB7";  // in UTF-8
    const std::string pasu = "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68";                 // パスワード
    const std::string pasu8 = "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89";
    const std::string ze = "\x84\x79";                                                 // "з" in CP932 (D0 B7 in UTF-8)
    const struct {
        const char* what;
        std::string file;                           // the Server block's text lines
        std::string password, name, comment;        // the fields set after the read (CP932)
        std::string password_w, name_w, comment_w;  // as written
        Encoding password_e, name_e;                // as written
        std::vector<std::string> notes;             // the writer's lines
    } cases[] = {
        {"katakana into an ASCII file", "server_name \"a\"\n", mi_ki, te_su, " ", mi_ki8, te_su8, " ",
         Encoding::utf8, Encoding::utf8,
         {"server_password is written in UTF-8 (in CP932 it would also read as other letters)",
          "server_name is written in UTF-8 (in CP932 it would also read as other letters)"}},
        {"katakana name only", "", "", mi_ki, "", "", mi_ki8, "", Encoding::none, Encoding::utf8,
         {"server_name is written in UTF-8"}},
        {"katakana beside a CP932 text stay CP932", "comment \"" + pasu + "\"\n", mi_ki, te_su, pasu, mi_ki,
         te_su, pasu, Encoding::cp932, Encoding::cp932, {}},
        {"a lone half-width letter is no UTF-8", "", "\xB1", "", "", "\xB1", "", "", Encoding::cp932, Encoding::none,
         {}},
        {"katakana into a UTF-8 file", "comment \"" + pasu8 + "\"\n", mi_ki, te_su, pasu, mi_ki8, te_su8, pasu8,
         Encoding::utf8, Encoding::utf8, {}},
        {"a UTF-8 file whose texts became ASCII", "comment \"" + pasu8 + "\"\n", "pw", "name", "c", "pw", "name",
         "c", Encoding::none, Encoding::none, {}},
        {"a Latin-1 name kept beside katakana", "server_name \"caf\xE9\"\n", mi_ki, "caf\xE9", "", mi_ki,
         "caf\xE9", "", Encoding::cp932, Encoding::cp932, {}},
        // A file of both encodings gives a text typed into it no encoding of its own.
        {"katakana into a file of both", "server_name \"" + pasu8 + "\"\ncomment \"" + pasu + "\"\n", mi_ki, pasu,
         pasu, mi_ki8, pasu8, pasu, Encoding::utf8, Encoding::utf8, {"server_password is written in UTF-8"}},
        // "з" in UTF-8 is D0 B7, read as "ﾐｷ": in a UTF-8 file it is written in CP932.
        {"a letter whose UTF-8 reads otherwise", "server_password \"" + pasu8 + "\"\n", ze, "", "", ze, "", "",
         Encoding::cp932, Encoding::none,
         {"server_password is written in CP932 (in UTF-8 it would read back as other letters)"}},
        // A text read in CP932 and changed stays CP932 while it reads back so, two ways or not.
        {"a CP932 text changed to katakana", "server_name \"" + pasu + "\"\n", "", mi_ki, "", "", mi_ki, "",
         Encoding::none, Encoding::cp932, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string console;
        ASSERT_TRUE(load_text(block(c.file), console)) << cfg.fault;
        Server_Item::set_text(cfg.item.server_password, sizeof cfg.item.server_password, "server_password", c.password);
        Server_Item::set_text(cfg.item.server_name, sizeof cfg.item.server_name, "server_name", c.name);
        Server_Item::set_text(cfg.item.comment, sizeof cfg.item.comment, "comment", c.comment);
        Server_cfg_texts texts;
        EXPECT_TRUE(server_cfg_texts(cfg, texts));
        EXPECT_EQ(texts.password_encoding, c.password_e);
        EXPECT_EQ(texts.name_encoding, c.name_e);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(save_server_cfg((dir / "server.cfg").string(), cfg));
        console = testing::internal::GetCapturedStdout();
        const std::string written = read_bytes(dir / "server.cfg");
        EXPECT_EQ(count_of(written, "        server_password  \"" + c.password_w + "\"\n"), 1u) << written;
        EXPECT_EQ(count_of(written, "        server_name      \"" + c.name_w + "\"\n"), 1u) << written;
        EXPECT_EQ(count_of(written, "        comment          \"" + c.comment_w + "\"\n"), 1u) << written;
        // A text written in another encoding than it had says so, once.
        for (const std::string& note : c.notes)
            EXPECT_EQ(count_of(console, (dir / "server.cfg").string() + ": " + note), 1u) << console;
        EXPECT_EQ(count_of(console, " is written in "), c.notes.size()) << console;
        // Read again (twice), the fields are the bytes they were, and so is the file; it
        // says nothing more of encodings.
        for (int round = 0; round < 2; ++round) {
            Server_cfg again;
            again.random = &fixed;
            testing::internal::CaptureStdout();
            const bool read = load_server_cfg((dir / "server.cfg").string(), again, state);
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(read) << again.fault;
            EXPECT_EQ(std::string(again.item.server_password), c.password);
            EXPECT_EQ(std::string(again.item.server_name), c.name);
            EXPECT_EQ(std::string(again.item.comment), c.comment);
            EXPECT_EQ(server_cfg_text(again), written);
            testing::internal::CaptureStdout();
            ASSERT_TRUE(save_server_cfg((dir / "server.cfg").string(), again));
            EXPECT_EQ(count_of(testing::internal::GetCapturedStdout(), " is written in "), 0u);
        }
    }
    // UTF-8 bytes that are no CP932 text ("パ" E3 83 91: E3 83 is one letter, 91 a lead
    // byte without its trail) in a field are read as another text ("パ" in CP932), and in
    // UTF-8 they are no letters: the file is left as it is.
    std::string console;
    ASSERT_TRUE(load_text(block("server_name \"caf\xE9\"\n"), console)) << cfg.fault;
    Server_Item::set_text(cfg.item.server_name, sizeof cfg.item.server_name, "server_name", "\xE3\x83\x91");
    const std::string before = read_bytes(dir / "server.cfg");
    Server_cfg_texts texts;
    EXPECT_FALSE(server_cfg_texts(cfg, texts));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(save_server_cfg((dir / "server.cfg").string(), cfg));
    console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("cannot be written so that they read back as they are"), std::string::npos) << console;
    EXPECT_EQ(read_bytes(dir / "server.cfg"), before);
}

// Each text is read on its own, whatever the texts beside it are: the reading of a
// password, name or comment never depends on another's encoding. Bytes that are CP932
// text and also UTF-8 for other letters are CP932 when the UTF-8 letters are ones CP932
// lacks or the CP932 ones are half-width katakana, else UTF-8; each such text is said in
// one line at the start, naming both readings. Every file is then written back as it
// was and read again the same.
TEST_F(ServerCfg, EachTextIsReadOnItsOwnAndOneReadingTwoWaysIsSaidWithBoth) {
    using Encoding = Server_cfg::Encoding;
    const std::string pasu = "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68";  // パスワード
    const std::string pasu8 = "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89";
    const std::string tesuto = "\x83\x65\x83\x58\x83\x67", tesuto8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";  // テスト
    const std::string mi_ki = "\xD0\xB7", mi_ki8 = "\xEF\xBE\x90\xEF\xBD\xB7";         // ﾐｷ
    const std::string te_su = "\xC3\xBD", te_su8 = "\xEF\xBE\x83\xEF\xBD\xBD";         // ﾃｽ
    const std::string tokyo = "\x93\x8C\x8B\x9E", tokyo8 = "\xE6\x9D\xB1\xE4\xBA\xAC";  // 東京
    const std::string cafe8 = "caf\xC3\xA9";                                           // "café" in UTF-8
    // What a client typing ﾐｷ sends.
    std::string typed;
    ASSERT_TRUE(qv::utf8_to_cp932("ﾐｷ", typed));
    ASSERT_EQ(typed, mi_ki);
    const struct {
        const char* what;
        std::string file;                    // the Server block's text lines (lines 3 to 5)
        std::string password, name, comment;  // the fields
        Encoding password_e, name_e, comment_e;
        std::vector<std::string> notes;      // after "<file> line "
    } cases[] = {
        {"a CP932 half-width password alone", "server_password \"" + mi_ki + "\"\nserver_name \"a\"\n", mi_ki, "a",
         "", Encoding::cp932, Encoding::none, Encoding::none,
         {"3: server_password is read as CP932 \"ﾐｷ\" (half-width katakana); as UTF-8 it would be \"з\""}},
        {"a CP932 half-width password", "server_password \"" + mi_ki + "\"\ncomment \"" + pasu + "\"\n", mi_ki, "",
         pasu, Encoding::cp932, Encoding::none, Encoding::cp932,
         {"3: server_password is read as CP932 \"ﾐｷ\" (half-width katakana); as UTF-8 it would be \"з\""}},
        {"the password in a UTF-8 file", "server_password \"" + mi_ki8 + "\"\ncomment \"" + pasu8 + "\"\n", mi_ki,
         "", pasu, Encoding::utf8, Encoding::none, Encoding::utf8, {}},
        {"a CP932 half-width name alone", "server_name \"" + te_su + "\"\n", "", te_su, "", Encoding::none,
         Encoding::cp932, Encoding::none,
         {"3: server_name is read as CP932 \"ﾃｽ\"; as UTF-8 it would be \"ý\", which CP932 lacks"}},
        {"a CP932 half-width name", "server_name \"" + te_su + "\"\ncomment \"" + pasu + "\"\n", "", te_su, pasu,
         Encoding::none, Encoding::cp932, Encoding::cp932,
         {"3: server_name is read as CP932 \"ﾃｽ\"; as UTF-8 it would be \"ý\", which CP932 lacks"}},
        {"the name in a UTF-8 file", "server_name \"" + te_su8 + "\"\ncomment \"" + pasu8 + "\"\n", "", te_su, pasu,
         Encoding::none, Encoding::utf8, Encoding::utf8, {}},
        {"a UTF-8 name beside a Latin-1 comment", "server_name \"" + tesuto8 + "\"\ncomment \"caf\xE9\"\n", "",
         tesuto, "caf\xE9", Encoding::none, Encoding::utf8, Encoding::cp932, {}},
        {"a CP932 name beside a UTF-8 comment", "server_name \"" + tesuto + "\"\ncomment \"" + pasu8 + "\"\n", "",
         tesuto, pasu, Encoding::none, Encoding::cp932, Encoding::utf8, {}},
        {"a UTF-8 password beside a CP932 name", "server_password \"" + pasu8 + "\"\nserver_name \"" + tesuto + "\"\n",
         pasu, tesuto, "", Encoding::utf8, Encoding::cp932, Encoding::none, {}},
        {"a UTF-8 name beside a Latin-1 comment line", "; caf\xE9\nserver_name \"" + tesuto8 + "\"\n", "", tesuto, "",
         Encoding::none, Encoding::utf8, Encoding::none, {}},
        // UTF-8 letters CP932 lacks, in a UTF-8 file and in a CP932 file: read as CP932.
        {"UTF-8 letters CP932 lacks in a UTF-8 file",
         "server_password \"p\xC3\xA4ss\"\nserver_name \"" + cafe8 + "\"\ncomment \"" + pasu8 + "\"\n",
         "p\xC3\xA4ss", cafe8, pasu, Encoding::cp932, Encoding::cp932, Encoding::utf8,
         {"3: server_password is read as CP932 \"pﾃ､ss\"; as UTF-8 it would be \"päss\", which CP932 lacks",
          "4: server_name is read as CP932 \"cafﾃｩ\"; as UTF-8 it would be \"café\", which CP932 lacks"}},
        {"UTF-8 letters CP932 lacks in a CP932 file", "server_name \"" + cafe8 + "\"\ncomment \"" + pasu + "\"\n",
         "", cafe8, pasu, Encoding::none, Encoding::cp932, Encoding::cp932,
         {"3: server_name is read as CP932 \"cafﾃｩ\"; as UTF-8 it would be \"café\", which CP932 lacks"}},
        // Letters CP932 has, read two ways, beside texts of either encoding.
        {"UTF-8 kanji that are CP932 text too", "server_name \"" + tokyo8 + "\"\ncomment \"" + pasu + "\"\n", "",
         tokyo, pasu, Encoding::none, Encoding::utf8, Encoding::cp932,
         {"3: server_name is read as UTF-8 \"東京\"; as CP932 it would be \"譚ｱ莠ｬ\""}},
        {"CP932 kanji", "server_name \"" + tokyo + "\"\ncomment \"" + pasu8 + "\"\n", "", tokyo, pasu,
         Encoding::none, Encoding::cp932, Encoding::utf8, {}},
        {"a UTF-8 comment of katakana that are CP932 text too", "comment \"\xE3\x83\x9F\xE3\x82\xAD\"\n", "", "",
         "\x83\x7E\x83\x4C", Encoding::none, Encoding::none, Encoding::utf8,
         {"3: comment is read as UTF-8 \"ミキ\"; as CP932 it would be \"繝溘く\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string console;
        ASSERT_TRUE(load_text(block(c.file), console)) << cfg.fault;
        EXPECT_EQ(std::string(cfg.item.server_password), c.password);
        EXPECT_EQ(std::string(cfg.item.server_name), c.name);
        EXPECT_EQ(std::string(cfg.item.comment), c.comment);
        EXPECT_EQ(cfg.password_read.encoding, c.password_e);
        EXPECT_EQ(cfg.name_read.encoding, c.name_e);
        EXPECT_EQ(cfg.comment_read.encoding, c.comment_e);
        EXPECT_EQ(count_of(console, "Server name : " + qv_utf8(c.name) + "\n"), 1u) << console;
        const std::string file = (dir / "server.cfg").string();
        for (const std::string& note : c.notes) EXPECT_EQ(count_of(console, file + " line " + note + "\n"), 1u) << console;
        EXPECT_EQ(count_of(console, " it would be "), c.notes.size()) << console;
        // Written back, each text is the bytes the file held, and read again it is the
        // same text, said the same way.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(save_server_cfg(file, cfg));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        const std::string written = read_bytes(dir / "server.cfg");
        for (const std::string& line : {std::string("server_password"), std::string("server_name"), std::string("comment")}) {
            const size_t at = c.file.find(line + " \"");
            if (at == std::string::npos) continue;
            const std::string value = c.file.substr(at + line.size() + 1, c.file.find('\n', at) - at - line.size() - 1);
            EXPECT_EQ(count_of(written, std::string(17 - line.size(), ' ') + value + "\n"), 1u) << line << "\n" << written;
        }
        Server_cfg again;
        again.random = &fixed;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(load_server_cfg(file, again, state)) << again.fault;
        const std::string again_console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string(again.item.server_password), c.password);
        EXPECT_EQ(std::string(again.item.server_name), c.name);
        EXPECT_EQ(std::string(again.item.comment), c.comment);
        EXPECT_EQ(count_of(again_console, " it would be "), c.notes.size()) << again_console;
        EXPECT_EQ(server_cfg_text(again), written);
    }
}

// The limits' edges are taken.
TEST_F(ServerCfg, ValuesAtTheEdgesOfTheirLimitsAreTaken) {
    std::string console;
    ASSERT_TRUE(load_text(block("game_port 65535\nmax_player 8\nserver_password \"0123456789abcde\"\n"), console));
    EXPECT_EQ(cfg.item.game_port, 65535);
    EXPECT_EQ(cfg.item.max_player, 8);
    EXPECT_STREQ(cfg.item.server_password, "0123456789abcde");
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
    for (int i = 0; i < 128; ++i) maps += "\"map" + std::to_string(i % 100) + ".mqo\"\n";
    std::string console;
    ASSERT_TRUE(load_text(block("Mapnames {\n" + maps + "}\n"), console)) << cfg.fault;
    ASSERT_EQ(cfg.item.map_names.names.size(), SERVER_MAX_MAPS);
    EXPECT_EQ(cfg.item.map_names.names.front(), "map0.mqo");
    // One more is a list the server cannot keep whole.
    EXPECT_FALSE(load_text(block("Mapnames {\n" + maps + "\"map01.mqo\"\n}\n"), console));
    EXPECT_NE(cfg.fault.find(" line 132: map name \"map01.mqo\" is not taken"), std::string::npos) << cfg.fault;
    EXPECT_EQ(count_of(console, "more than 128 map names; the rest are ignored\n"), 1u);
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
    const data_test::Temporary_names_taken taken(path);  // no temporary file can be made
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
// nothing printed, the configuration untouched, and what failed in `fault`.
TEST_F(ServerCfg, AFileThatCannotBeReadChangesNothingAndSaysWhatFailed) {
    cfg.item.rule.game_time = 45;
    std::snprintf(cfg.item.server_password, sizeof cfg.item.server_password, "%s", "kept");
    const fs::path folder = dir / "folder.cfg";
    fs::create_directories(folder);  // there, but no file of settings
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_server_cfg(folder.string(), cfg, state));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cfg.fault, folder.string() + " is not a regular file");
    EXPECT_EQ(cfg.item.rule.game_time, 45);
    EXPECT_STREQ(cfg.item.server_password, "kept");
    // A file read afterwards clears it.
    std::string console;
    ASSERT_TRUE(load_text(block("game_time 300\n"), console));
    EXPECT_EQ(cfg.fault, "");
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
    EXPECT_TRUE(data_test::temporary_files_in(dir).empty());
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(save_server_cfg(path.string(), cfg));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read_bytes(path), server_cfg_text(cfg));
}

// A server.cfg that is a symbolic link is written through to the file it names (the
// link stays a link); a link to nothing is no missing file: it is not read as one, and
// never replaced by a file.
TEST_F(ServerCfg, ALinkedFileIsWrittenThroughAndALinkToNothingIsRefused) {
    const fs::path target = dir / "kept" / "real.cfg";
    fs::create_directories(target.parent_path());
    write_bytes(target, block("game_time 300\n"));
    const fs::path link = dir / "server.cfg";
    fs::create_symlink(target, link);
    ASSERT_TRUE(load_server_cfg(link.string(), cfg, state)) << cfg.fault;
    cfg.item.rule.game_time = 420;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(save_server_cfg(link.string(), cfg));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_bytes(target), server_cfg_text(cfg));
    EXPECT_TRUE(data_test::temporary_files_in(dir).empty());

    fs::remove(target);
    cfg.item.rule.game_time = 45;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_server_cfg(link.string(), cfg, state));
    EXPECT_EQ(cfg.fault, link.string() + " is a symbolic link to a file that does not exist");
    EXPECT_EQ(cfg.item.rule.game_time, 45);
    EXPECT_FALSE(save_server_cfg(link.string(), cfg));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              link.string() + " is a symbolic link to a file that does not exist: the settings were not saved\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(target));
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
