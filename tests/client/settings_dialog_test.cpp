// The start-up dialog's model: when each value reaches the records. Every case runs
// the user's actions on a fresh dialog and compares the whole settings record, the
// connection entry and the battle record with what the case expects, so a value
// written too early, too late or not at all shows.
#include "tests/client/dialog_test_util.h"
#include "tests/client/shell/shell_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Plays a user's actions on a start-up dialog and checks what ends up in the records it edits, in
// its page fields and, in one case, in game.cfg after a restart. Page fields are a working copy: a
// tab change away from the page or Start commits them, while quitting drops them. Trackbar moves,
// a key dialog's OK and a preset save skip that wait and write at once. The table-driven test
// snapshots the records, runs the action, applies the expected changes to the snapshot and
// compares. The later tests follow single behaviours such as the mode list, preset labels, key
// routing and key capture.
struct Expected {
    _GAMECONFIG settings;
    _NETCONFIG connection;
    // A plain byte array may start at any address; the alignment lets the reset case view these
    // bytes as int32_t counters.
    alignas(4) std::array<uint8_t, SAVE_BLOCK3_SIZE> record;
};

// One row of the table below. Both functions return void, which the ASSERT macros need; a failed
// ASSERT inside act ends only that lambda, and the driver still makes its comparisons.
struct Commit_case {
    const char* name;
    std::function<void(Dialog_fixture&)> act;
    std::function<void(Expected&)> expect;   // changes from the records as they were
    Startup_dialog::Result result;
    size_t messages;                         // message boxes left open
};

// A record's text field as the dialog writes it: the text, then zeros.
void set_field(char (&field)[32], const char* text) {
    std::memset(field, 0, sizeof field);
    std::strcpy(field, text);
}

// Counts the open boxes by answering them, so the dialog has none left afterwards and a second
// call would return 0.
size_t count_messages(Startup_dialog& d) {
    size_t n = 0;
    while (d.message()) {
        // True is the OK answer, which for the reset question clears the battle record. A case
        // that opens a question therefore has to answer it itself.
        d.answer_message(true);
        ++n;
    }
    return n;
}

// Gives the 40 by 5 counters values that depend on their position, so a cleared or misplaced
// counter shows. Entry 7, column 3 holds 10.
void fill_record(Dialog_fixture& f) {
    for (int e = 0; e < 40; ++e)
        for (int c = 0; c < 5; ++c) f.counter(e, c) = e + c;
}

// Rows share nothing, since each gets its own fixture. A row with an empty expect function claims
// that all three records stay byte for byte as they were.
const Commit_case COMMIT_CASES[] = {
    {"a tab change commits every field of the display page",
     [](Dialog_fixture& f) {
         // The display page is the one shown first, so no tab is chosen here. The assignments
         // touch only the page; the records change at select_tab.
         Display_page& p = f.dialog.display;
         p.full_screen = true;
         p.frame_rate = 3;
         p.texture = 1;
         // The argument is an index into the mode list: entry 2 is 1280 x 720, which gives the
         // width and height expected below.
         p.choose_resolution(2);
         p.backstop = true;
         p.savelog = true;
         f.dialog.select_tab(TAB_SOUND);
     },
     [](Expected& e) {
         e.settings.screen_mode = 1;
         e.settings.screen_fps = 3;
         e.settings.screen_textuer = 1;
         e.settings.screen_width = 1280;
         e.settings.screen_height = 720;
         e.settings.backstop = 1;
         e.settings.savelog = 1;
     },
     Startup_dialog::OPEN, 0},
    {"a typed size no mode has is taken",
     [](Dialog_fixture& f) {
         // The list's own labels have blanks around the x, but the scan does not need them: this
         // text gives 1366 and 700.
         f.dialog.display.resolution.set("1366x700");
         f.dialog.select_tab(TAB_NETWORK);
     },
     [](Expected& e) {
         e.settings.screen_width = 1366;
         e.settings.screen_height = 700;
     },
     Startup_dialog::OPEN, 0},
    {"a size out of range keeps the old one and says so",
     [](Dialog_fixture& f) {
         // This text scans as two numbers, so it is the range check that turns it down. Width and
         // height both stay, and the tab change leaves one message box open.
         f.dialog.display.resolution.set("0 x 0");
         f.dialog.select_tab(TAB_INPUT);
     },
     [](Expected&) {}, Startup_dialog::OPEN, 1},
    {"quitting after a trackbar move keeps the volume but not the cleared box",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_SOUND);
         // The page is handed the settings because a scroll writes to them directly, so the 20
         // outlives the quit. The box cleared on the next line has only a commit to carry it over,
         // and quitting makes none.
         f.dialog.sound.move_trackbar(Sound_page::BGM, 20, f.settings);
         f.dialog.sound.enabled[Sound_page::BGM] = false;
         f.dialog.quit();
     },
     [](Expected& e) { e.settings.bgm_volume = 20; }, Startup_dialog::QUIT, 0},
    {"one trackbar move writes all three volumes and start commits the boxes",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_SOUND);
         f.dialog.sound.volume[Sound_page::BGM] = 70;   // moved without a scroll: not written by itself
         // Scrolling one bar stores the positions of all three, which is how the BGM value of 70
         // set above gets into the record. The 130 is cut to 100.
         f.dialog.sound.move_trackbar(Sound_page::CV, 130, f.settings);
         f.dialog.sound.enabled[Sound_page::SE] = false;
         f.dialog.start();
     },
     [](Expected& e) {
         e.settings.bgm_volume = 70;
         e.settings.cv_volume = 100;   // the bar stops at 100
         e.settings.se = 0;
     },
     Startup_dialog::START, 0},
    {"the sensitivity is written at once, invert Y and the layout only on commit",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_INPUT);
         // The volume limit of 100 does not apply to this bar: 150 is stored as it is.
         f.dialog.input.move_trackbar(150, f.settings);
         f.dialog.input.invert_y = true;
         f.dialog.input.use_pad = true;
         f.dialog.quit();
     },
     [](Expected& e) { e.settings.keyconfig.mouse_sensitivity = 150; }, Startup_dialog::QUIT, 0},
    {"the input page commits invert Y and the layout",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_INPUT);
         f.dialog.input.invert_y = true;
         f.dialog.input.use_pad = true;
         // With the pad and mouse look boxes both ticked, the commit stores layout 2.
         f.dialog.input.mouse_look = true;
         f.dialog.select_tab(TAB_DISPLAY);
     },
     [](Expected& e) {
         e.settings.keyconfig.invert_y = 1;
         e.settings.keyconfig.layout = 2;
     },
     Startup_dialog::OPEN, 0},
    {"a key dialog's OK writes at once, even when the dialog is then quit",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_INPUT);
         f.dialog.open_keyboard_keys();
         // Row 0 is the key for moving forward. OK turns the name in the row back into its key
         // code, so DIK_UP arrives in key_up as 0xC8.
         f.dialog.keys->rows[0].text.set("DIK_UP");
         f.dialog.close_key_dialog(true);
         f.dialog.quit();
     },
     [](Expected& e) { e.settings.keyconfig.key_up = 0xC8; }, Startup_dialog::QUIT, 0},
    {"a key dialog's cancel writes nothing",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_INPUT);
         f.dialog.open_pad_keys();
         // The defaults and the typed threshold change only the key dialog's own rows and text, so
         // closing it with false discards them together.
         f.dialog.keys->defaults();
         f.dialog.keys->threshold.set("100");
         f.dialog.close_key_dialog(false);
     },
     [](Expected&) {}, Startup_dialog::OPEN, 0},
    {"a radio combo with no selection stores message 0",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_INPUT);
         f.dialog.open_radio_chat();
         // The stored number is the selection plus one: no selection is -1 and gives 0, while
         // selection 12 gives 13.
         f.dialog.radio->selected[4] = -1;
         f.dialog.radio->selected[9] = 12;
         f.dialog.close_radio_chat(true);
     },
     [](Expected& e) {
         e.settings.keyconfig.radio_messages[4] = 0;
         e.settings.keyconfig.radio_messages[9] = 13;
     },
     Startup_dialog::OPEN, 0},
    {"a preset save writes the preset at once; the connection entry waits for the commit",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_NETWORK);
         Network_page& p = f.dialog.network;
         p.choose_preset(3);
         p.address.set("10.0.0.5");
         p.port.set("16000");
         p.name.set("ACE");
         p.delay.set("5");
         // The save goes to the chosen preset 3 and marks it used. It does not commit the page, so
         // after the quit the connection entry still has its old address, port, name and delay.
         f.dialog.save_preset();
         f.dialog.quit();
     },
     [](Expected& e) {
         _NETCONFIG& p = e.settings.presets[3];
         p.used = 1;
         set_field(p.ip_addr, "10.0.0.5");
         p.port = 16000;
         set_field(p.name, "ACE");
         p.delay = 5;
     },
     Startup_dialog::QUIT, 0},
    {"the network page commits the connection entry but not its used byte or key rate",
     [](Dialog_fixture& f) {
         // This is set after the driver took its snapshot, so the expect function has to repeat
         // it. A commit that rebuilt the whole entry would lose the 2.
         f.connection.keyrate = 2;
         f.dialog.select_tab(TAB_NETWORK);
         Network_page& p = f.dialog.network;
         p.address.set("server.example");
         p.password.set("pw");
         // The number scan skips leading blanks and stops at the first character that is no digit,
         // so " 15001" gives 15001 and "4frames" gives 4.
         p.port.set(" 15001");
         p.delay.set("4frames");
         f.dialog.start();
     },
     [](Expected& e) {
         e.connection.keyrate = 2;
         set_field(e.connection.ip_addr, "server.example");
         set_field(e.connection.password, "pw");
         e.connection.port = 15001;
         e.connection.delay = 4;
     },
     Startup_dialog::START, 0},
    {"the password edit keeps at most the fifteen bytes a hello can carry",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_NETWORK);
         // The edit itself does the cutting: of these 20 characters it keeps the ten digits and
         // the letters a to e, 15 in all.
         f.dialog.network.password.set_from_utf8("0123456789abcdefghij");
         f.dialog.start();
     },
     [](Expected& e) { set_field(e.connection.password, "0123456789abcde"); }, Startup_dialog::START, 0},
    {"numbers that do not scan leave the old values",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_NETWORK);
         // Text without a number is passed over silently: no box opens and Start goes through. A
         // number out of range, as in the next case, is reported and holds Start back.
         f.dialog.network.port.set("port");
         f.dialog.network.delay.set("");
         f.dialog.start();
     },
     [](Expected&) {}, Startup_dialog::START, 0},
    {"a port or delay out of range keeps the old value, says so, and start waits",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_NETWORK);
         // A port ends at 65535, so 70000 is refused, and so is the delay of 20. Each refusal
         // opens its own box, which makes two, yet the valid name beside them is still committed.
         f.dialog.network.port.set("70000");
         f.dialog.network.delay.set("20");
         f.dialog.network.name.set("P1");
         f.dialog.start();
     },
     [](Expected& e) { set_field(e.connection.name, "P1"); }, Startup_dialog::OPEN, 2},
    {"the battle record's button commits the network page first",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_NETWORK);
         f.dialog.network.name.set("P2");
         // Opening the record commits the page, so P2 is already in the connection entry when the
         // quit comes. The next case quits without this step and loses its name.
         f.dialog.show_battle_record();
         f.dialog.close_battle_record();
         f.dialog.quit();
     },
     [](Expected& e) { set_field(e.connection.name, "P2"); }, Startup_dialog::QUIT, 0},
    {"quitting on the network page leaves the connection entry",
     [](Dialog_fixture& f) {
         f.dialog.select_tab(TAB_NETWORK);
         f.dialog.network.name.set("P3");
         f.dialog.quit();
     },
     [](Expected&) {}, Startup_dialog::QUIT, 0},
    {"the reset asks first; Cancel keeps the record",
     [](Dialog_fixture& f) {
         fill_record(f);
         f.dialog.select_tab(TAB_NETWORK);
         f.dialog.show_battle_record();
         f.dialog.ask_battle_record_reset();
         // Stops the lambda when no box is open, because the lines below read through this
         // pointer.
         ASSERT_NE(f.dialog.message(), nullptr);
         EXPECT_TRUE(f.dialog.message()->question);
         EXPECT_EQ(f.dialog.message()->caption, "戦歴リセット");
         EXPECT_EQ(f.dialog.message()->text, "ネットワーク対戦の戦歴をリセットしますか？");
         f.dialog.answer_message(false);
     },
     [](Expected& e) {
         // Undoes the flat index: counter 38 is entry 38 / 5 = 7, column 38 % 5 = 3, so it holds
         // 10 as fill_record wrote it.
         for (int i = 0; i < 200; ++i) reinterpret_cast<int32_t*>(e.record.data())[i] = i / 5 + i % 5;
     },
     Startup_dialog::OPEN, 0},
    {"the reset answered with OK clears every counter at once",
     [](Dialog_fixture& f) {
         // The snapshot was taken before this fill, so expecting no change means that the reset
         // brought the counters back to the fresh fixture's values.
         fill_record(f);
         f.dialog.select_tab(TAB_NETWORK);
         f.dialog.show_battle_record();
         f.dialog.ask_battle_record_reset();
         f.dialog.answer_message(true);
         f.dialog.close();
     },
     [](Expected&) {}, Startup_dialog::QUIT, 0},
    {"closing the window ends everything without a commit",
     [](Dialog_fixture& f) {
         f.dialog.display.full_screen = true;
         f.dialog.close();
     },
     [](Expected&) {}, Startup_dialog::QUIT, 0},
};

TEST(SettingsDialog, EachValueReachesTheRecordsWhenItShould) {
    for (const Commit_case& c : COMMIT_CASES) {
        SCOPED_TRACE(c.name);
        Dialog_fixture f;
        // Has to come before act runs: these are copies of the untouched records, and expect then
        // edits the copies alone.
        Expected e{f.settings, f.connection, f.record};
        c.act(f);
        c.expect(e);
        // Read before count_messages, which answers the boxes and so acts on the dialog.
        EXPECT_EQ(f.dialog.result(), c.result);
        EXPECT_EQ(count_messages(f.dialog), c.messages);
        // Comparing whole records also catches a write to a field the case does not mention.
        EXPECT_EQ(std::memcmp(&f.settings, &e.settings, sizeof e.settings), 0);
        EXPECT_EQ(std::memcmp(&f.connection, &e.connection, sizeof e.connection), 0);
        EXPECT_EQ(f.record, e.record);
    }
}

TEST(SettingsDialog, PagesShowTheRecordsAgainWhenTheirTabReturns) {
    Dialog_fixture f;
    f.dialog.display.full_screen = true;
    f.dialog.display.frame_rate = 2;
    f.dialog.display.choose_resolution(1);
    f.dialog.select_tab(TAB_SOUND);
    // Coming back fills the page from the records, so the values checked next have made the full
    // trip through a commit and a reload.
    f.dialog.select_tab(TAB_DISPLAY);
    EXPECT_TRUE(f.dialog.display.full_screen);
    EXPECT_EQ(f.dialog.display.frame_rate, 2);
    EXPECT_EQ(f.dialog.display.resolution_selected, 1);
    EXPECT_EQ(f.dialog.display.resolution.text, "1024 x 768 ");
    // Choosing the tab shown changes nothing.
    f.dialog.display.frame_rate = 3;
    f.dialog.select_tab(TAB_DISPLAY);
    // The 3 is on the page only. Had choosing the same tab committed it, the record would hold 3
    // here.
    EXPECT_EQ(f.settings.screen_fps, 2);
}

TEST(SettingsDialog, ResolutionListFollowsTheModesAndShowsASizeItLacks) {
    Dialog_fixture f;
    // The labels keep the order of the modes, and each ends in a blank. Entry 0 is selected
    // because the fixture's stored size is 800 x 600.
    EXPECT_EQ(f.dialog.display.resolutions, (std::vector<std::string>{"800 x 600 ", "1024 x 768 ", "1280 x 720 "}));
    EXPECT_EQ(f.dialog.display.resolution_selected, 0);
    // A typed size no mode has is committed, and shown as the combo's text when the
    // page returns, nothing selected.
    f.dialog.display.resolution.set("1366 x 700");
    f.dialog.select_tab(TAB_SOUND);
    f.dialog.select_tab(TAB_DISPLAY);
    EXPECT_EQ(f.dialog.display.resolution_selected, -1);
    EXPECT_EQ(f.dialog.display.resolution.text, "1366 x 700 ");
    // Without modes the combo lists nothing and shows the size held.
    Dialog_fixture empty;
    empty.modes.clear();
    // The page reads the mode list when it is shown, so a trip to another tab is needed before the
    // cleared list takes effect.
    empty.dialog.select_tab(TAB_SOUND);
    empty.dialog.select_tab(TAB_DISPLAY);
    EXPECT_EQ(empty.dialog.display.resolution_selected, -1);
    EXPECT_EQ(empty.dialog.display.resolution.text, "800 x 600 ");
    // The unary plus makes a temporary value, so EXPECT_EQ, which takes its arguments by
    // reference, does not bind to the field itself.
    EXPECT_EQ(+empty.settings.screen_width, 800);
}

// The stored size is the player's: where the mode list lacks it (a new player's 800 x
// 600 window on a display that offers only larger modes, a size typed in an earlier
// run), Start writes it back unchanged; only a size the player picks replaces it.
TEST(SettingsDialog, AStoredSizeMissingFromTheModeListSurvivesStart) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> modes;
        int32_t width, height;   // stored
        int pick;                // the entry the player picks, -1 none
        int32_t started_width, started_height;
    };
    const Case cases[] = {
        {"the default window on a display of one larger mode", {{1024, 768}}, 800, 600, -1, 800, 600},
        {"a size typed in an earlier run", {{800, 600}, {1024, 768}, {1280, 720}}, 1366, 700, -1, 1366, 700},
        {"a display whose list is empty", {}, 1920, 1080, -1, 1920, 1080},
        {"the player picks a listed size", {{1024, 768}, {1920, 1080}}, 800, 600, 1, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog_fixture f;
        f.modes = c.modes;
        f.settings.screen_width = c.width;
        f.settings.screen_height = c.height;
        // Opens the dialog on the modes and stored size set just above, so those assignments have
        // to come first.
        f.dialog.open();
        // Holds for all the cases, including the one with a pick, because no stored size here is
        // in its mode list.
        EXPECT_EQ(f.dialog.display.resolution_selected, -1);
        EXPECT_EQ(f.dialog.display.resolution.text, format_text("%d x %d ", c.width, c.height));
        if (c.pick >= 0) f.dialog.display.choose_resolution(c.pick);
        // Start commits the combo's text. Without a pick that text is the stored size, so "1366 x
        // 700 " scans back to the same two numbers; pick 1 in the last case replaces it with 1920
        // x 1080.
        f.dialog.start();
        ASSERT_EQ(f.dialog.result(), Startup_dialog::START);
        EXPECT_FALSE(f.dialog.message());
        EXPECT_EQ(+f.settings.screen_width, c.started_width);
        EXPECT_EQ(+f.settings.screen_height, c.started_height);
    }
}

TEST(SettingsDialog, PresetListKeepsEightLabelsAndNamesPresetsByPrefix) {
    Dialog_fixture f;
    f.settings.presets[5].used = 1;
    std::strcpy(f.settings.presets[5].ip_addr, "192.168.1.9");
    f.settings.presets[5].port = 15002;
    f.settings.presets[5].delay = 7;
    std::strcpy(f.settings.presets[5].name, "PILOT");
    // The preset was filled in directly, so the tab has to be chosen after that for the labels to
    // include it.
    f.dialog.select_tab(TAB_NETWORK);
    Network_page& p = f.dialog.network;
    EXPECT_EQ(p.preset_labels.size(), 8u);
    // An unused preset shows only its number and a blank; a used one adds its address and port.
    EXPECT_EQ(p.preset_labels[0], "#0 ");
    EXPECT_EQ(p.preset_labels[5], "#5 192.168.1.9: 15002");
    EXPECT_EQ(p.preset_selected, 0);

    // A typed text naming preset 5 by its first three characters loads it.
    p.preset_text.set("#5 anything");
    EXPECT_EQ(p.named_preset(), 5);
    // Loading goes by the text, not by the selection, which is still entry 0.
    f.dialog.load_preset();
    EXPECT_EQ(p.address.text, "192.168.1.9");
    EXPECT_EQ(p.port.text, "15002");
    EXPECT_EQ(p.delay.text, "7");
    EXPECT_EQ(p.name.text, "PILOT");
    // An unused preset, or a text naming none, changes nothing.
    p.preset_text.set("#1 ");
    f.dialog.load_preset();
    EXPECT_EQ(p.address.text, "192.168.1.9");
    p.preset_text.set("5 no");
    // The text has to begin with the # sign. With no preset named, the save that follows writes
    // nothing, and only preset 5 stays marked as used.
    EXPECT_EQ(p.named_preset(), -1);
    f.dialog.save_preset();
    for (int n = 0; n < 8; ++n) EXPECT_EQ(f.settings.presets[n].used, n == 5 ? 1 : 0);

    // Saving relabels the entry in place and selects it; the list keeps eight labels.
    p.preset_text.set("#7 ");
    p.address.set("a-very-long-server-name.example");
    f.dialog.save_preset();
    EXPECT_EQ(p.preset_labels.size(), 8u);
    // The prefix "#7 " takes 3 bytes, which leaves 28 for the address, so its last three letters
    // and the port are cut off. Only the label is shortened; the address edit keeps all 31
    // characters.
    EXPECT_EQ(p.preset_labels[7], "#7 a-very-long-server-name.exam");   // 31 bytes
    EXPECT_EQ(p.preset_selected, 7);
    EXPECT_EQ(p.preset_text.text, p.preset_labels[7]);

    // After the battle record the page is built again: eight labels, the first selected.
    f.dialog.show_battle_record();
    f.dialog.close_battle_record();
    EXPECT_EQ(p.preset_labels.size(), 8u);
    EXPECT_EQ(p.preset_selected, 0);
    EXPECT_EQ(p.address.text, "a-very-long-server-name.example");   // committed before the record opened
}

// Escape and Enter act on whatever is in front: first a running capture, then the key dialog or
// battle record, and the main dialog only when nothing covers it. The test peels these layers off
// one by one.
TEST(SettingsDialog, KeysGoToTheDialogInFront) {
    Dialog_fixture f;
    f.dialog.select_tab(TAB_INPUT);
    f.dialog.open_keyboard_keys();
    f.dialog.begin_capture(2);
    ASSERT_TRUE(f.dialog.capture);
    f.dialog.escape();   // the capture
    EXPECT_FALSE(f.dialog.capture);
    EXPECT_TRUE(f.dialog.keys);
    f.dialog.enter(false);   // no default button in a key dialog
    EXPECT_TRUE(f.dialog.keys);
    f.dialog.escape();   // the key dialog
    EXPECT_FALSE(f.dialog.keys);
    f.dialog.show_battle_record();
    f.dialog.escape();   // the battle record has no cancel
    EXPECT_TRUE(f.dialog.record);
    EXPECT_EQ(f.dialog.result(), Startup_dialog::OPEN);
    f.dialog.close_battle_record();
    f.dialog.enter(true);   // typing: Enter stays in the field
    EXPECT_EQ(f.dialog.result(), Startup_dialog::OPEN);
    // With nothing in front and no field being typed in, Enter works as Start.
    f.dialog.enter(false);
    EXPECT_EQ(f.dialog.result(), Startup_dialog::START);

    // The first dialog has ended with START, so the plain Escape needs a fresh one.
    Dialog_fixture g;
    g.dialog.escape();
    EXPECT_EQ(g.dialog.result(), Startup_dialog::QUIT);
}

TEST(SettingsDialog, PadButtonOpensThePadAndMouseDialogWhileItsBoxIsTicked) {
    Dialog_fixture f;
    f.dialog.select_tab(TAB_INPUT);
    f.dialog.input.mouse_look = true;   // not committed yet
    // The kind is chosen from the box on the page at this moment, not from the stored layout, so
    // an uncommitted tick counts.
    f.dialog.open_pad_keys();
    ASSERT_TRUE(f.dialog.keys);
    EXPECT_EQ(f.dialog.keys->kind, Key_dialog_kind::pad_mouse);
    EXPECT_STREQ(f.dialog.keys->title(), "ゲームパッド＋マウスキーコンフィグ");
    f.dialog.close_key_dialog(false);
    f.dialog.input.mouse_look = false;
    f.dialog.open_pad_keys();
    EXPECT_EQ(f.dialog.keys->kind, Key_dialog_kind::pad);
    EXPECT_STREQ(f.dialog.keys->title(), "ゲームパッドキーコンフィグ");
}

TEST(SettingsDialog, CapturedCodeGoesIntoTheRowAndSurvivesOk) {
    Dialog_fixture f;
    f.dialog.select_tab(TAB_INPUT);
    f.dialog.open_keyboard_keys();
    // Sets the dialog's clock before the capture begins. The capture takes a key only once 100 has
    // passed: at 1099 the held key is still ignored, at 1100 it is taken.
    f.dialog.tick(1000);
    f.dialog.begin_capture(0);   // "移動　前進": keyboard up
    ASSERT_TRUE(f.dialog.capture);
    f.input.held_key = 0x3B;     // F1: no name in the table
    f.dialog.tick(1099);
    EXPECT_TRUE(f.dialog.capture);
    f.dialog.tick(1100);
    EXPECT_FALSE(f.dialog.capture);
    EXPECT_EQ(f.dialog.keys->rows[0].text.text, "DIK_F1");
    // OK has to turn the text DIK_F1 back into a code, and the check below shows that it is the
    // captured 0x3B again.
    f.dialog.close_key_dialog(true);
    EXPECT_EQ(f.settings.keyconfig.key_up, 0x3B);
}

// The row of a key dialog with this label.
size_t row_labelled(const Key_config_dialog& d, const std::string& label) {
    for (size_t i = 0; i < d.rows.size(); ++i)
        if (label == KEY_ROWS[d.rows[i].def].label) return i;
    // ADD_FAILURE does not stop the test, so the caller goes on with row 0 after the failure is
    // noted.
    ADD_FAILURE() << "no row " << label;
    return 0;
}

// Tab captured for "ジャンプ", OK, "スタート": game.cfg is written as the shell writes it
// at Start; the next start reads it, plays with Tab as jump, shows it in the dialog and
// writes it again at shutdown.
TEST(SettingsDialog, ACapturedTabForJumpIsStillTabAfterARestart) {
    Dialog_fixture f;
    f.dialog.select_tab(TAB_INPUT);
    f.dialog.open_keyboard_keys();
    ASSERT_TRUE(f.dialog.keys);
    // Looked up once and used again for the second dialog, which relies on the keyboard dialog
    // listing its rows in the same order each time.
    const size_t jump = row_labelled(*f.dialog.keys, "ジャンプ");
    f.dialog.tick(1000);
    f.dialog.begin_capture(jump);
    ASSERT_TRUE(f.dialog.capture);
    f.input.held_key = 0x0F;   // Tab
    f.dialog.tick(1100);
    ASSERT_FALSE(f.dialog.capture);
    EXPECT_EQ(f.dialog.keys->rows[jump].text.text, "DIK_TAB");
    f.dialog.close_key_dialog(true);
    f.dialog.start();
    ASSERT_EQ(f.dialog.result(), Startup_dialog::START);

    Headless_shell h("tab_jump");
    const std::filesystem::path cfg = h.dir / "game.cfg";
    // The file must be in the shell's directory before start_up, which reads it.
    ASSERT_TRUE(Game_cfg().save(f.settings, cfg.string().c_str()));
    // The key is stored by name, not by number, under the file's own spelling of the entry.
    EXPECT_NE(read_file(cfg).find("\t\t\t\tkeyboad_jump \"DIK_TAB\"\n"), std::string::npos);

    // The restart.
    ASSERT_TRUE(h.shell->start_up());
    EXPECT_EQ(h.shell->rt.live_keys.key_jump, 0x0F);
    Fake_capture_input input;
    std::array<uint8_t, SAVE_BLOCK3_SIZE> record{};
    // This dialog works on the running shell's settings and connection entry, as its records, but
    // has its own blank battle record. It is built directly, without a fixture, so open has to be
    // called.
    Startup_dialog again{Settings_targets{h.shell->settings, h.shell->current_connection, f.modes, record}, input};
    again.open();
    again.select_tab(TAB_INPUT);
    again.open_keyboard_keys();
    EXPECT_EQ(again.keys->rows[jump].text.text, "DIK_TAB");
    again.close_key_dialog(true);
    again.start();
    EXPECT_EQ(h.shell->settings.keyconfig.key_jump, 0x0F);
    h.shell->shutdown(1);
    _GAMECONFIG stored;
    // Loads into a separate record, so the check sees what the file holds and not what the shell
    // has in memory.
    ASSERT_TRUE(Game_cfg().load(stored, cfg.string().c_str()));
    EXPECT_EQ(stored.keyconfig.key_jump, 0x0F);
}

TEST(SettingsDialog, VersionLabelHasTheVersionDateAndAddress) {
    Dialog_fixture f;
    // The comparison is exact, line breaks included, so a change of version or date has to be made
    // here as well.
    EXPECT_EQ(f.dialog.version_label, "QUORVANE Skarvel Trial Ver 1.23\n2011/08/03\nhttp://www.quorvane.example/");
}

} // namespace
