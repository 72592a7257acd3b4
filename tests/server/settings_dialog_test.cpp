// The server's settings dialog as a model: its pages against the configuration and
// server.cfg, its buttons, and loading and saving through files.
#include "server/settings_dialog.h"

#include "game/core/random_source.h"
#include "platform/os/cp932.h"
#include "server/server_cfg.h"
#include "server/server_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Fixed_random final : public Random_source {
public:
    uint32_t next() override { return 2; }
};

// A settings file with every dialog field away from its default.
const char* const FULL_CFG =
    "\n\n\nServer {\n"
    "        game_type        3\n        game_time        300\n        game_win         7\n"
    "        game_team        2\n        game_bgm         32\n        game_flg         43136\n"
    "        game_player_num  6\n        game_dash        120\n        game_hp          80\n"
    "        game_shot        50\n        game_cpulv       9\n"
    "        game_usechara_0 1\n        game_usechara_1 0\n        game_usechara_2 1\n        game_usechara_3 0\n"
    "        game_usechara_4 1\n        game_usechara_5 1\n        game_usechara_6 0\n        game_usechara_7 1\n"
    "        game_usechara_8 0\n        game_usechara_9 0\n"
    "        game_port        16000\n        server_password  \"secret\"\n        max_player       6\n"
    "        key_rate         7\n        delay            3\n        server_name      \"Arena one\"\n"
    "        comment          \"Friendly games\"\n        regist_server    1\n        log_enable       1\n"
    "        chat       off\n        item_flg         5\n        item_time        45\n"
    "        map_random      1\n        Mapnames {\n            \"map02.mqo\"\n            \"map00.mqo\"\n"
    "        }\n}\nEof\n";

struct Fixture {
    Fixed_random random;
    Server_cfg cfg;
    Server_State state;
    Server_settings_dialog dialog{cfg, state, {"map00", "map01", "map02", "map03", "map04"}};

    explicit Fixture(const char* text = nullptr) {
        cfg.random = &random;
        cfg.set_defaults();
        if (text) {
            EXPECT_TRUE(parse_server_cfg_text(text, "test", cfg, state));
        }
        dialog.open();
    }
};

struct Temp_dir {
    fs::path path = fs::temp_directory_path() / ("qv_srv_dialog_" + std::to_string(::getpid()));
    Temp_dir() { fs::create_directories(path); }
    ~Temp_dir() { fs::remove_all(path); }
};

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "開く" (or "名前をつけて保存") on a file, OK to the question; the box that follows says
// `said` and is closed.
void open_and_answer(Server_settings_dialog& dialog, const std::string& file, const std::string& said,
                     bool save = false) {
    if (save) dialog.choose_save_file();
    else dialog.choose_open_file();
    dialog.chooser->name.set(file);
    dialog.file_chooser_ok();
    dialog.answer_message(true);
    ASSERT_NE(dialog.message(), nullptr);
    EXPECT_EQ(dialog.message()->text, said);
    dialog.answer_message(true);
}

TEST(ServerSettingsDialog, EveryPageShownAndCommittedGivesBackTheSameFile) {
    Fixture f(FULL_CFG);
    EXPECT_EQ(f.dialog.server.port.text, "16000");
    EXPECT_EQ(f.dialog.server.rate, Server_page::RATE_VARIABLE);
    EXPECT_EQ(f.dialog.server.max_skip.text, "7");
    EXPECT_EQ(f.dialog.server.name.text, "Arena one");
    EXPECT_TRUE(f.dialog.server.chat_off);
    f.dialog.select_tab(Server_settings_dialog::PAGE_RULE);
    EXPECT_EQ(f.dialog.rule.game_type, 3);
    EXPECT_EQ(f.dialog.rule.cpu_level.text, "9");
    // 43136 = 0x80 + 0x2000 + 0x8000 + 0x800.
    EXPECT_TRUE(f.dialog.rule.friendly_fire && f.dialog.rule.balance_team && f.dialog.rule.secret_select &&
                f.dialog.rule.self_destruct_costs);
    EXPECT_FALSE(f.dialog.rule.random_team || f.dialog.rule.cpu_fill);
    EXPECT_FALSE(f.dialog.rule.machines[1]);
    // Each machine's box is labelled with its display name, in the rule's choice order
    // (choice 5 is machine 8, choices 6 to 8 machines 5 to 7).
    const char* const labels[DIALOG_MACHINES] = {"MK-01", "MK-02", "MK-03", "MK-04", "MK-05",
                                                 "MK-09", "MK-06", "MK-07", "MK-08"};
    for (int m = 0; m < DIALOG_MACHINES; ++m) EXPECT_EQ(f.dialog.rule.machine_names[m], labels[m]) << m;
    f.dialog.select_tab(Server_settings_dialog::PAGE_ITEM_MAP);
    EXPECT_EQ(f.dialog.items.music, Item_map_page::BGM_BY_MACHINE);
    EXPECT_TRUE(f.dialog.items.drop_on_kill && f.dialog.items.timed_items);
    EXPECT_EQ(f.dialog.rotation(), (std::vector<std::string>{"map02", "map00"}));
    f.dialog.start();
    EXPECT_EQ(f.dialog.result(), Server_settings_dialog::START);
    EXPECT_EQ(server_cfg_text(f.cfg), FULL_CFG);
}

// Texts come out of the dialog as they went in, in the encoding they came in: a UTF-8
// file's texts (shown and kept in CP932) are written back as the UTF-8 they were, a
// Latin-1 name as its bytes, shown and committed unedited, and also edited and edited
// back (a letter typed, then removed).
TEST(ServerSettingsDialog, TextsComeOutAsTheyWentInEditedOrNot) {
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // "日本語"
    const std::string latin1 = "p\xE4ss\xE9";
    const std::string files[] = {
        "\n\n\nServer {\n server_password \"" + utf8 + "\"\n server_name \"" + utf8 + "\"\n comment \"" + utf8 +
            "\"\n}\n",
        "\n\n\nServer {\n server_password \"\x83\x70\x83\x58\"\n server_name \"" + latin1 + "\"\n comment \"" +
            latin1 + "\"\n}\n",
    };
    for (const std::string& text : files) {
        for (const bool edit : {false, true}) {
            SCOPED_TRACE(text + (edit ? " edited" : ""));
            Fixture f(text.c_str());
            const std::string before = server_cfg_text(f.cfg);
            if (edit) {
                for (Dialog_field* field : {&f.dialog.server.password, &f.dialog.server.name, &f.dialog.server.comment}) {
                    const std::string shown = field->utf8();
                    field->set_from_utf8(shown + "x");
                    EXPECT_EQ(field->utf8(), shown + "x");
                    field->set_from_utf8(shown);
                    EXPECT_EQ(field->refusal, "");
                }
            }
            f.dialog.start();
            EXPECT_EQ(f.dialog.result(), Server_settings_dialog::START);
            EXPECT_EQ(server_cfg_text(f.cfg), before);
        }
    }
    // The UTF-8 file's password is written as the file had it.
    Fixture f(files[0].c_str());
    f.dialog.start();
    EXPECT_NE(server_cfg_text(f.cfg).find("        server_password  \"" + utf8 + "\"\n"), std::string::npos);
}

// A letter the field's encoding cannot store is refused with words, and the field keeps
// what it held: "ä" or "ß" in a CP932 field, "日" in a Latin-1 one. A Latin-1 field takes
// "ä" as its byte.
TEST(ServerSettingsDialog, LettersAFieldCannotStoreAreRefusedWithWords) {
    Fixture f("\n\n\nServer {\n server_name \"caf\xE9\"\n}\n");
    Dialog_field& password = f.dialog.server.password;
    password.set_from_utf8("pw");
    password.set_from_utf8("p\xC3\xA4 \xC3\x9F");  // "pä ß"
    EXPECT_EQ(password.text, "pw");
    EXPECT_NE(password.refusal.find("\xC3\xA4"), std::string::npos) << password.refusal;
    EXPECT_NE(password.refusal.find("入力できません"), std::string::npos) << password.refusal;
    password.set_from_utf8("pwd");
    EXPECT_EQ(password.text, "pwd");
    EXPECT_EQ(password.refusal, "");

    Dialog_field& name = f.dialog.server.name;
    EXPECT_EQ(name.encoding, Field_encoding::latin1);
    EXPECT_EQ(name.utf8(), "caf\xC3\xA9");
    name.set_from_utf8("caf\xC3\xA9\xE6\x97\xA5");
    EXPECT_EQ(name.text, "caf\xE9");
    EXPECT_FALSE(name.refusal.empty());
    name.set_from_utf8("\xC3\xA4");
    EXPECT_EQ(name.text, "\xE4");
    f.dialog.start();
    EXPECT_STREQ(f.cfg.item.server_name, "\xE4");
}

// "開く" on a file that cannot be read whole changes nothing: every page keeps what it
// shows (edits not yet committed too), the configuration and the lobby's rule stay, and
// "起動" then writes the settings as they were.
TEST(ServerSettingsDialog, AFailedOpenKeepsEverySetting) {
    Temp_dir dir;
    Fixture f(FULL_CFG);
    f.dialog.server.name.set("Typed");
    f.state.running_rule.game_time = 77;
    const std::string before = server_cfg_text(f.cfg);
    const fs::path bad = dir.path / "bad.cfg";
    std::ofstream(bad) << "\n\n\nServer {\n        game_time 120\n        server_password  \"ab\"cd\"\n}\n";
    open_and_answer(f.dialog, bad.string(), "読込に失敗しました");
    EXPECT_EQ(server_cfg_text(f.cfg), before);
    EXPECT_EQ(f.state.running_rule.game_time, 77);
    EXPECT_EQ(f.dialog.server.name.text, "Typed");
    EXPECT_EQ(f.dialog.server.password.text, "secret");
    f.dialog.start();
    std::string expected = FULL_CFG;
    const std::string name = "\"Arena one\"";
    expected.replace(expected.find(name), name.size(), "\"Typed\"");
    EXPECT_EQ(server_cfg_text(f.cfg), expected);
}

// "名前をつけて保存" onto a link writes the file the link names; the link stays.
TEST(ServerSettingsDialog, SavingOntoALinkWritesThroughIt) {
    Temp_dir dir;
    const fs::path target = dir.path / "real.cfg";
    std::ofstream(target) << "old\n";
    const fs::path link = dir.path / "server.cfg";
    fs::create_symlink(target, link);
    Fixture f(FULL_CFG);
    open_and_answer(f.dialog, link.string(), "保存しました", true);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_bytes(target), FULL_CFG);
}

// One edit on a page, committed by "起動" (or not, by "終了").
TEST(ServerSettingsDialog, EditsAsCommitted) {
    struct Case {
        const char* what;
        int page;
        void (*edit)(Server_settings_dialog&);
        bool start;
        void (*check)(const Server_cfg&);
    } cases[] = {
        {"max players 1 becomes 2", 0, [](Server_settings_dialog& d) { d.server.max_player.set("1"); }, true,
         [](const Server_cfg& c) { EXPECT_EQ(c.item.max_player, 2); }},
        {"max players 20 becomes 8", 0, [](Server_settings_dialog& d) { d.server.max_player.set("20"); }, true,
         [](const Server_cfg& c) { EXPECT_EQ(c.item.max_player, 8); }},
        {"an empty name is a space", 0, [](Server_settings_dialog& d) { d.server.name.set(""); }, true,
         [](const Server_cfg& c) { EXPECT_STREQ(c.item.server_name, " "); }},
        {"a port that is not a number leaves it", 0, [](Server_settings_dialog& d) { d.server.port.set("abc"); },
         true, [](const Server_cfg& c) { EXPECT_EQ(c.item.game_port, 15000); }},
        {"a port past 65535 is refused", 0, [](Server_settings_dialog& d) { d.server.port.set("70000"); }, true,
         [](const Server_cfg& c) { EXPECT_EQ(c.item.game_port, 15000); }},
        {"30 frames", 0, [](Server_settings_dialog& d) { d.server.rate = Server_page::RATE_30; }, true,
         [](const Server_cfg& c) { EXPECT_EQ(c.item.rule.key_rate, 1); }},
        {"time limit 300", 1, [](Server_settings_dialog& d) { d.rule.time.set("300"); }, true,
         [](const Server_cfg& c) { EXPECT_EQ(c.item.rule.game_time, 300); }},
        {"time limit 300, then exit", 1, [](Server_settings_dialog& d) { d.rule.time.set("300"); }, false,
         [](const Server_cfg& c) { EXPECT_EQ(c.item.rule.game_time, 600); }},
        {"computer level 15 is kept as typed", 1, [](Server_settings_dialog& d) { d.rule.cpu_level.set("15"); },
         true, [](const Server_cfg& c) { EXPECT_EQ(c.item.rule.game_cpulv, 15); }},
        {"a password longer than a hello carries is refused", 0,
         [](Server_settings_dialog& d) { d.server.password.set("0123456789abcdefgh"); }, true,
         [](const Server_cfg& c) { EXPECT_STREQ(c.item.server_password, ""); }},
        {"the flags are the six boxes", 1, [](Server_settings_dialog& d) { d.rule.cpu_fill = true; }, true,
         [](const Server_cfg& c) { EXPECT_EQ(c.item.rule.game_flg, 0x4000); }},
        {"delete all maps, start: map00.mqo", 2, [](Server_settings_dialog& d) { d.delete_all_maps(); }, true,
         [](const Server_cfg& c) { EXPECT_EQ(c.item.map_names.names, std::vector<std::string>{"map00.mqo"}); }},
        {"random music commits 13", 2, [](Server_settings_dialog& d) { d.items.music = Item_map_page::BGM_RANDOM; },
         true, [](const Server_cfg& c) { EXPECT_EQ(c.item.rule.game_bgm, 13); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.dialog.select_tab(c.page);
        c.edit(f.dialog);
        if (c.start) f.dialog.start();
        else f.dialog.exit();
        c.check(f.cfg);
    }
}

// The note a page shows under one of its fields.
std::string note_of(const Server_settings_dialog& d, const Dialog_field& field) {
    switch (d.current_page()) {
    case Server_settings_dialog::PAGE_SERVER: return d.server.note(field);
    case Server_settings_dialog::PAGE_RULE: return d.rule.note(field);
    default: return d.items.note(field);
    }
}

// A number the server cannot take is refused on the page where it was typed: a note under
// the field names it, the tab stays, "起動" leaves the dialog open, the configuration keeps
// its value and the field keeps the text typed. Mended, the page commits as usual.
TEST(ServerSettingsDialog, NumbersTheServerCannotTakeAreRefusedUnderTheirField) {
    struct Case {
        int page;
        Dialog_field& (*field)(Server_settings_dialog&);
        const char* typed;
        const char* said;     // in the note
        const char* mended;   // a text the page takes
        int32_t (*value)(const Server_cfg&);
    } cases[] = {
        {0, [](Server_settings_dialog& d) -> Dialog_field& { return d.server.port; }, "202119",
         "202119 は範囲外です（1～65535）", "20603", [](const Server_cfg& c) -> int32_t { return c.item.game_port; }},
        {0, [](Server_settings_dialog& d) -> Dialog_field& { return d.server.port; }, "20603x", "「20603x」は整数ではありません",
         " 20603 ", [](const Server_cfg& c) -> int32_t { return c.item.game_port; }},
        // Hexadecimal is a number, as in server.cfg: this one past the port's range.
        {0, [](Server_settings_dialog& d) -> Dialog_field& { return d.server.port; }, "0x186A0",
         "0x186A0 は範囲外です（1～65535）", "15000", [](const Server_cfg& c) -> int32_t { return c.item.game_port; }},
        {0, [](Server_settings_dialog& d) -> Dialog_field& { return d.server.port; }, "-1", "範囲外", "1",
         [](const Server_cfg& c) -> int32_t { return c.item.game_port; }},
        {0, [](Server_settings_dialog& d) -> Dialog_field& { return d.server.delay; }, "500", "500 は範囲外です（0～60）",
         "60", [](const Server_cfg& c) -> int32_t { return c.item.rule.delay; }},
        {0, [](Server_settings_dialog& d) -> Dialog_field& { return d.server.max_skip; }, "61", "範囲外", "12",
         [](const Server_cfg& c) -> int32_t { return c.item.rule.key_rate; }},
        {0, [](Server_settings_dialog& d) -> Dialog_field& { return d.server.max_player; }, "7 7", "整数ではありません",
         "7", [](const Server_cfg& c) -> int32_t { return c.item.max_player; }},
        {1, [](Server_settings_dialog& d) -> Dialog_field& { return d.rule.time; }, "86401", "範囲外", "86400",
         [](const Server_cfg& c) -> int32_t { return c.item.rule.game_time; }},
        {1, [](Server_settings_dialog& d) -> Dialog_field& { return d.rule.win; }, "0", "範囲外", "255",
         [](const Server_cfg& c) -> int32_t { return c.item.rule.game_win; }},
        {1, [](Server_settings_dialog& d) -> Dialog_field& { return d.rule.players; }, "9", "範囲外", "8",
         [](const Server_cfg& c) -> int32_t { return c.item.rule.game_player_num; }},
        {1, [](Server_settings_dialog& d) -> Dialog_field& { return d.rule.hp; }, "1001", "範囲外", "1000",
         [](const Server_cfg& c) -> int32_t { return c.item.rule.game_hp; }},
        {1, [](Server_settings_dialog& d) -> Dialog_field& { return d.rule.dash; }, "-", "整数ではありません", "0",
         [](const Server_cfg& c) -> int32_t { return c.item.rule.game_dash; }},
        {1, [](Server_settings_dialog& d) -> Dialog_field& { return d.rule.shot; }, "1e3", "整数ではありません", "999",
         [](const Server_cfg& c) -> int32_t { return c.item.rule.game_shot; }},
        {1, [](Server_settings_dialog& d) -> Dialog_field& { return d.rule.cpu_level; }, "１０", "整数ではありません",
         "-3", [](const Server_cfg& c) -> int32_t { return c.item.rule.game_cpulv; }},
        {2, [](Server_settings_dialog& d) -> Dialog_field& { return d.items.interval; }, "3601", "範囲外", "3600",
         [](const Server_cfg& c) -> int32_t { return c.item.rule.item_time; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Fixture f(FULL_CFG);
        f.dialog.select_tab(c.page);
        const std::string before = server_cfg_text(f.cfg);
        Dialog_field& field = c.field(f.dialog);
        field.set_from_utf8(c.typed);
        EXPECT_NE(note_of(f.dialog, field).find(c.said), std::string::npos) << note_of(f.dialog, field);
        EXPECT_EQ(field.utf8(), c.typed);
        f.dialog.select_tab((c.page + 1) % Server_settings_dialog::PAGE_COUNT);
        EXPECT_EQ(f.dialog.current_page(), c.page);
        f.dialog.start();
        EXPECT_EQ(f.dialog.result(), Server_settings_dialog::OPEN);
        EXPECT_EQ(server_cfg_text(f.cfg), before);
        EXPECT_EQ(field.utf8(), c.typed);

        field.set_from_utf8(c.mended);
        EXPECT_EQ(note_of(f.dialog, field), "");
        f.dialog.start();
        EXPECT_EQ(f.dialog.result(), Server_settings_dialog::START);
        EXPECT_EQ(c.value(f.cfg), std::stoi(c.mended));
    }
}

// Blank numeric fields leave their settings as they were, without a word; so does the
// skip field while the rate is not variable (it shows a blank then). The player limit is
// brought into 2 to 8, and the note says so.
TEST(ServerSettingsDialog, BlankNumbersStayAndThePlayerLimitSaysItsBound) {
    Fixture f(FULL_CFG);
    f.dialog.server.port.set_from_utf8("  ");
    f.dialog.server.rate = Server_page::RATE_30;
    f.dialog.server.max_skip.set_from_utf8("999");
    EXPECT_EQ(f.dialog.server.note(f.dialog.server.port), "");
    EXPECT_EQ(f.dialog.server.note(f.dialog.server.max_skip), "");
    f.dialog.server.max_player.set_from_utf8("20");
    EXPECT_EQ(f.dialog.server.note(f.dialog.server.max_player), "2～8人の範囲で 8 人にします");
    f.dialog.server.max_player.set_from_utf8("1");
    EXPECT_EQ(f.dialog.server.note(f.dialog.server.max_player), "2～8人の範囲で 2 人にします");
    f.dialog.start();
    EXPECT_EQ(f.dialog.result(), Server_settings_dialog::START);
    EXPECT_EQ(f.cfg.item.game_port, 16000);
    EXPECT_EQ(f.cfg.item.rule.key_rate, 1);
    EXPECT_EQ(f.cfg.item.max_player, 2);
}

// A password no client's hello can carry (more than 15 bytes, as the server holds it:
// CP932) is refused under the field, typed or read from the file; 15 bytes are taken.
TEST(ServerSettingsDialog, APasswordLongerThanAHelloCarriesIsRefused) {
    const struct {
        const char* typed;   // UTF-8
        bool taken;
    } cases[] = {
        {"0123456789abcde", true},
        {"0123456789abcdef", false},
        {"あいうえおかきa", true},    // 7 double-byte letters and one: 15 bytes
        {"あいうえおかきく", false},  // 16 bytes
        {"ﾊﾟｽﾜｰﾄﾞﾊﾟｽﾜｰﾄﾞﾊﾟ", false},  // 16 half-width letters, a byte each
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Fixture f;
        const std::string before = server_cfg_text(f.cfg);
        Dialog_field& password = f.dialog.server.password;
        password.set_from_utf8(c.typed);
        EXPECT_EQ(password.utf8(), c.typed);
        EXPECT_EQ(f.dialog.server.note(password).empty(), c.taken) << f.dialog.server.note(password);
        f.dialog.select_tab(Server_settings_dialog::PAGE_RULE);
        f.dialog.start();
        if (c.taken) {
            EXPECT_EQ(f.dialog.result(), Server_settings_dialog::START);
            std::string cp932;
            ASSERT_TRUE(qv::utf8_to_cp932(c.typed, cp932));
            EXPECT_EQ(std::string(f.cfg.item.server_password), cp932);
        } else {
            EXPECT_EQ(f.dialog.current_page(), Server_settings_dialog::PAGE_SERVER);
            EXPECT_EQ(f.dialog.result(), Server_settings_dialog::OPEN);
            EXPECT_EQ(server_cfg_text(f.cfg), before);
            EXPECT_EQ(f.dialog.server.note(password), "パスワードは15バイトまでです（クライアントが送れる長さ）");
        }
    }
    // A file's long password is shown whole, with the note; "終了" still ends the dialog.
    Fixture f("\n\n\nServer {\n server_password \"0123456789abcdefgh\"\n}\n");
    EXPECT_EQ(f.dialog.server.password.text, "0123456789abcdefgh");
    EXPECT_FALSE(f.dialog.server.note(f.dialog.server.password).empty());
    f.dialog.start();
    EXPECT_EQ(f.dialog.result(), Server_settings_dialog::OPEN);
    f.dialog.exit();
    EXPECT_EQ(f.dialog.result(), Server_settings_dialog::EXIT);
}

// "〜" (a wave dash) is kept as the code page's own tilde, 81 60, and shown back as the
// letter those bytes read as; no letter of what was typed is lost.
TEST(ServerSettingsDialog, AWaveDashIsKeptAsTheCodePagesTilde) {
    Fixture f;
    Dialog_field& name = f.dialog.server.name;
    name.set_from_utf8("A\u301CB");
    EXPECT_EQ(name.refusal, "");
    EXPECT_EQ(name.text, "A\x81\x60" "B");
    EXPECT_EQ(name.utf8(), "A\uFF5EB");
    name.set_from_utf8(name.utf8());
    EXPECT_EQ(name.text, "A\x81\x60" "B");
    f.dialog.start();
    EXPECT_STREQ(f.cfg.item.server_name, "A\x81\x60" "B");
}

// "名前をつけて保存" with a Japanese name writes the file under the UTF-8 name typed (file
// names are UTF-8 here), says that name, and "開く" reads it back from the same buffer.
TEST(ServerSettingsDialog, SaveAsWithAJapaneseNameWritesThatName) {
    Temp_dir dir;
    const std::string typed = (dir.path / "対戦サーバ〜設定").string();
    Fixture f(FULL_CFG);
    f.dialog.choose_save_file();
    ASSERT_TRUE(f.dialog.chooser);
    f.dialog.chooser->name.set_from_utf8(typed);
    EXPECT_EQ(f.dialog.chooser->name.refusal, "");
    EXPECT_EQ(f.dialog.chooser->name.utf8(), typed);
    f.dialog.file_chooser_ok();
    ASSERT_NE(f.dialog.message(), nullptr);
    EXPECT_EQ(f.dialog.message()->text, "サーバ設定を下記ファイルへ保存しますか？\n\"" + typed + ".cfg\"");
    f.dialog.answer_message(true);
    ASSERT_NE(f.dialog.message(), nullptr);
    EXPECT_EQ(f.dialog.message()->text, "保存しました");
    f.dialog.answer_message(true);
    EXPECT_EQ(read_bytes(typed + ".cfg"), FULL_CFG);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    // The buffer shows the name again, and reads that file.
    f.dialog.server.name.set_from_utf8("Changed");
    f.dialog.choose_open_file();
    EXPECT_EQ(f.dialog.chooser->name.utf8(), typed + ".cfg");
    f.dialog.file_chooser_ok();
    f.dialog.answer_message(true);
    ASSERT_NE(f.dialog.message(), nullptr);
    EXPECT_EQ(f.dialog.message()->text, "読込ました");
    f.dialog.answer_message(true);
    EXPECT_EQ(f.dialog.server.name.text, "Arena one");
}

TEST(ServerSettingsDialog, MusicTwentyShowsRandom) {
    Fixture f;
    f.cfg.item.rule.game_bgm = 20;
    f.dialog.select_tab(Server_settings_dialog::PAGE_ITEM_MAP);
    EXPECT_EQ(f.dialog.items.music, Item_map_page::BGM_RANDOM);
}

TEST(ServerSettingsDialog, MapButtonsEditTheRotation) {
    Server_State state;
    Server_cfg cfg;
    cfg.set_defaults();
    // Folders as found: a gap in the numbers, a name that is no map, a file.
    Server_settings_dialog d(cfg, state, {"map00", "map05", "mapping", "map07"});
    d.select_tab(Server_settings_dialog::PAGE_ITEM_MAP);
    EXPECT_EQ(d.items.folders, (std::vector<std::string>{"map00", "map05", "map07"}));
    d.select_all_maps();
    EXPECT_EQ(cfg.item.map_names.names, (std::vector<std::string>{"map00.mqo", "map05.mqo", "map07.mqo"}));
    d.items.rotation_selected = 1;
    d.delete_map();
    EXPECT_EQ(d.rotation(), (std::vector<std::string>{"map00", "map07"}));
    d.items.folder_selected = 1;
    d.add_map();
    EXPECT_EQ(d.rotation(), (std::vector<std::string>{"map00", "map07", "map05"}));
    d.items.folder_selected = 3;   // past the list: nothing
    d.add_map();
    EXPECT_EQ(cfg.item.map_names.names.size(), 3u);
}

TEST(ServerSettingsDialog, SaveThenOpenThroughTheQuestions) {
    Temp_dir dir;
    const std::string file = (dir.path / "arena").string();
    Fixture f;
    f.dialog.server.name.set("Saved");
    f.dialog.select_tab(Server_settings_dialog::PAGE_RULE);   // commits the name
    f.dialog.choose_save_file();
    ASSERT_TRUE(f.dialog.chooser);
    f.dialog.chooser->name.set(file);
    f.dialog.file_chooser_ok();
    ASSERT_NE(f.dialog.message(), nullptr);
    EXPECT_TRUE(f.dialog.message()->question);
    EXPECT_EQ(f.dialog.message()->text, "サーバ設定を下記ファイルへ保存しますか？\n\"" + file + ".cfg\"");
    f.dialog.answer_message(true);
    ASSERT_NE(f.dialog.message(), nullptr);
    EXPECT_EQ(f.dialog.message()->text, "保存しました");
    f.dialog.answer_message(true);
    EXPECT_NE(read_bytes(file + ".cfg").find("server_name      \"Saved\""), std::string::npos);

    // Changed, then read back from the file: the page shows the file's values.
    f.dialog.rule.time.set("99");
    f.dialog.select_tab(Server_settings_dialog::PAGE_SERVER);
    f.dialog.choose_open_file();
    f.dialog.file_chooser_ok();   // the buffer holds the name saved to
    ASSERT_NE(f.dialog.message(), nullptr);
    EXPECT_EQ(f.dialog.message()->caption, "確認");
    f.dialog.answer_message(true);
    ASSERT_NE(f.dialog.message(), nullptr);
    EXPECT_EQ(f.dialog.message()->text, "読込ました");
    f.dialog.answer_message(true);
    EXPECT_EQ(f.cfg.item.rule.game_time, 600);
    EXPECT_EQ(f.dialog.server.name.text, "Saved");
    EXPECT_STREQ(f.state.running_rule.mapname, "map00.mqo");
}

TEST(ServerSettingsDialog, FailuresAreSaidAsSuch) {
    Temp_dir dir;
    Fixture f;
    // Cancelled question: nothing written.
    f.dialog.choose_save_file();
    f.dialog.chooser->name.set((dir.path / "no.cfg").string());
    f.dialog.file_chooser_ok();
    f.dialog.answer_message(false);
    EXPECT_FALSE(fs::exists(dir.path / "no.cfg"));
    EXPECT_EQ(f.dialog.message(), nullptr);
    // A folder that does not exist cannot be written.
    f.dialog.choose_save_file();
    f.dialog.chooser->name.set((dir.path / "missing" / "x.cfg").string());
    f.dialog.file_chooser_ok();
    f.dialog.answer_message(true);
    ASSERT_NE(f.dialog.message(), nullptr);
    EXPECT_EQ(f.dialog.message()->text, "保存に失敗しました");
    f.dialog.answer_message(true);
    // A damaged file is not read.
    const fs::path bad = dir.path / "bad.cfg";
    std::ofstream(bad) << "\nServer {\n" << std::string("\1\0\2", 3) << "\n}\n";
    open_and_answer(f.dialog, bad.string(), "読込に失敗しました");
    // A file that is not there keeps the chooser open.
    f.dialog.choose_open_file();
    f.dialog.chooser->name.set((dir.path / "absent.cfg").string());
    f.dialog.file_chooser_ok();
    EXPECT_TRUE(f.dialog.chooser);
}

TEST(ServerSettingsDialog, TypedTextKeepsWhatTheFileCarries) {
    const struct {
        const char* typed;
        size_t limit;
        const char* kept;   // CP932
    } cases[] = {
        {"abc", 9, "abc"},
        {"a\"b\nc", 9, "abc"},                 // quote and line feed dropped
        {"12345678901", 9, "123456789"},       // cut at the limit
        {"名前", 3, "\x96\xBC"},               // a double-byte character is never split
        {"a\xF0\x9F\x98\x80z", 9, "az"},       // not in CP932 (the caller is told)
    };
    for (const auto& c : cases) EXPECT_EQ(dialog_accept_typed(c.typed, c.limit), c.kept) << c.typed;
    std::string refused;
    EXPECT_EQ(dialog_accept_typed("a\xF0\x9F\x98\x80z", 9, Field_encoding::cp932, &refused), "az");
    EXPECT_EQ(refused, "「\xF0\x9F\x98\x80」はこの欄に入力できません（CP932にない文字）");
    // A field's number is read as server.cfg reads one: whole, decimal or hexadecimal.
    EXPECT_EQ(dialog_number(" 42 "), 42);
    EXPECT_EQ(dialog_number("0x2A"), 42);
    EXPECT_EQ(dialog_number(" 42x"), std::nullopt);
    EXPECT_EQ(dialog_number("4 2"), std::nullopt);
    EXPECT_EQ(dialog_number(""), std::nullopt);
    EXPECT_EQ(dialog_number("-7"), -7);
    EXPECT_EQ(dialog_number("x1"), std::nullopt);
    EXPECT_EQ(dialog_number("99999999999"), std::nullopt);
}

} // namespace
