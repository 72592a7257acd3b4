// The server's settings dialog and status window drawn on the headless window: the
// controls lie where the layout says (clicks at the layout's points reach them, and
// the pixels there are drawn), and the status window's quit button answers.
#include "server/server_cfg.h"
#include "server/server_state.h"
#include "server/settings_dialog.h"
#include "server_ui/server_dialog_layout.h"
#include "server_ui/settings_view.h"
#include "platform/gfx/events.h"
#include "platform/gfx/video.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using server_layout::FRAME_H;
using server_layout::FRAME_W;

qv::gfx::Scripted_event click_at(uint64_t step, const qv::ui::Rect& r, float w, float h, bool box = false) {
    const server_layout::Point p = server_layout::screen_point(r, w, h, 800, 600, box);
    qv::gfx::Scripted_event e;
    e.step = step;
    e.verb = "click";
    e.x = p.x;
    e.y = p.y;
    return e;
}

struct View_fixture {
    std::string why;
    qv::gfx::Window window;
    qv::gfx::Event_pump pump;
    qv::ui::Ui ui;
    std::vector<qv::Win_message> messages;
    uint64_t frame = 0;

    bool create() {
        if (!qv::gfx::video_init(why) || !window.create("server", 800, 600, why) || !ui.create(window, why))
            return false;
        ui.attach(pump);
        return true;
    }
    ~View_fixture() {
        ui.detach(pump);
        ui.destroy();
        window.destroy();
        qv::gfx::video_quit();
    }
    template <typename Draw>
    void frames(int n, Draw draw) {
        for (int i = 0; i < n; ++i) {
            messages.clear();
            pump.pump(frame++, messages);
            ui.begin_frame(1.0f / 60.0f);
            draw();
            ui.end_frame();
        }
    }
};

// A pixel's distance from the desktop colour around the dialogs (0x3A5F7F).
int off_desktop(uint32_t argb) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return std::abs(r - 0x3A) + std::abs(g - 0x5F) + std::abs(b - 0x7F);
}

TEST(ServerSettingsView, ClicksAtTheLayoutsPointsReachTheControls) {
    View_fixture v;
    ASSERT_TRUE(v.create()) << v.why;
    Server_cfg cfg;
    cfg.set_defaults();
    Server_State state;
    Server_settings_dialog d(cfg, state, {"map00", "map01"});
    d.open();
    v.pump.set_script({click_at(2, server_layout::on_page(server_layout::REGIST), FRAME_W, FRAME_H, true),
                       click_at(5, server_layout::TABS[2], FRAME_W, FRAME_H),
                       click_at(8, server_layout::on_page(server_layout::ALL_MAPS), FRAME_W, FRAME_H),
                       click_at(11, server_layout::on_page(server_layout::MUSIC[3]), FRAME_W, FRAME_H, true),
                       click_at(14, server_layout::START, FRAME_W, FRAME_H)});
    v.frames(4, [&] { draw_server_settings(d); });
    EXPECT_TRUE(d.server.regist);
    v.frames(3, [&] { draw_server_settings(d); });
    EXPECT_EQ(d.current_page(), Server_settings_dialog::PAGE_ITEM_MAP);
    EXPECT_EQ(cfg.item.regist_server, 1);   // committed by the tab change
    // The frame is drawn centred: inside it is not the desktop, outside it is.
    const server_layout::Point inside = server_layout::screen_point(server_layout::PAGE, FRAME_W, FRAME_H, 800, 600);
    EXPECT_GT(off_desktop(v.window.read_pixel(inside.x, inside.y)), 60);
    EXPECT_EQ(off_desktop(v.window.read_pixel(10, 10)), 0);
    for (int i = 0; i < 12 && d.result() == Server_settings_dialog::OPEN; ++i)
        v.frames(1, [&] { draw_server_settings(d); });
    EXPECT_EQ(cfg.item.map_names.names, (std::vector<std::string>{"map00.mqo", "map01.mqo"}));
    EXPECT_EQ(d.items.music, Item_map_page::BGM_BY_MACHINE);
    EXPECT_EQ(d.result(), Server_settings_dialog::START);
    EXPECT_EQ(cfg.item.rule.game_bgm, 32);
}

qv::gfx::Scripted_event typed(uint64_t step, const char* text) {
    qv::gfx::Scripted_event e;
    e.step = step;
    e.verb = "text";
    e.key = text;
    return e;
}

// The settings dialog on the defaults, opened on a page of the headless window.
struct Dialog_on_window {
    View_fixture v;
    Server_cfg cfg;
    Server_State state;
    Server_settings_dialog d{cfg, state, {"map00"}};

    bool open(int page) {
        cfg.set_defaults();
        d.open();
        d.select_tab(page);
        return v.create();
    }
    void frames(int n) {
        v.frames(n, [&] { draw_server_settings(d); });
    }
};

// Esc meets the open game-rule list first: the list closes at the next frame and the
// key is taken (the window module then does not end the dialog); with no list open the
// key is the dialog's. The rule shown is not changed.
TEST(ServerSettingsView, EscClosesTheOpenGameRuleListFirst) {
    Dialog_on_window w;
    ASSERT_TRUE(w.open(Server_settings_dialog::PAGE_RULE)) << w.v.why;
    const int game_type = w.d.rule.game_type;
    EXPECT_FALSE(w.v.ui.close_open_list());
    w.v.pump.set_script({click_at(2, server_layout::on_page(server_layout::GAME_TYPE), FRAME_W, FRAME_H)});
    w.frames(4);
    ASSERT_TRUE(w.v.ui.list_open());
    EXPECT_TRUE(w.v.ui.close_open_list());
    EXPECT_FALSE(w.v.ui.close_open_list());   // a second Esc before the frame is the dialog's
    w.frames(1);
    EXPECT_FALSE(w.v.ui.list_open());
    EXPECT_FALSE(w.v.ui.close_open_list());
    w.frames(2);
    EXPECT_FALSE(w.v.ui.list_open());
    EXPECT_EQ(w.d.rule.game_type, game_type);
    EXPECT_EQ(w.d.result(), Server_settings_dialog::OPEN);
}

// Every field of a page that can say something (numbers out of range or no numbers, a
// password too long, letters refused in the texts) has its note drawn inside the page,
// clear of every control of the page: each field alone, and three number fields of the
// page at once, clear of one another too.
TEST(ServerSettingsView, EveryRefusedFieldsNoteStandsClearOfEveryControl) {
    namespace L = server_layout;
    std::string refused;
    dialog_accept_typed("x\u00E4y", 255, Field_encoding::cp932, &refused);
    ASSERT_FALSE(refused.empty());
    const auto overlap = [](const qv::ui::Rect& a, const qv::ui::Rect& b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    struct Said {
        Dialog_field* field;
        std::string text;     // the field's text, or
        bool letters = false; // letters refused while typing
    };
    struct Page_case {
        int page;
        std::vector<qv::ui::Rect> controls;
        std::vector<Said> fields;
    };
    Dialog_on_window w;
    ASSERT_TRUE(w.open(Server_settings_dialog::PAGE_ITEM_MAP)) << w.v.why;
    Server_settings_dialog& d = w.d;
    const std::string wrong = "123456789";
    std::vector<Page_case> pages = {
        {Server_settings_dialog::PAGE_ITEM_MAP,
         {L::DROP_ON_KILL, L::TIMED_ITEMS, L::INTERVAL, L::MAP_RANDOM, L::ROTATION, L::AVAILABLE, L::ADD_MAP,
          L::DELETE_MAP, L::ALL_MAPS, L::NO_MAPS, L::MUSIC[0], L::MUSIC[1], L::MUSIC[2], L::MUSIC[3]},
         {{&d.items.interval, wrong}}},
        {Server_settings_dialog::PAGE_RULE,
         {L::GAME_TYPE, L::CPU_LEVEL, L::FRIENDLY_FIRE, L::SELF_DESTRUCT, L::TEAM_CHECKS[0], L::TEAM_CHECKS[1],
          L::TEAM_CHECKS[2], L::TEAM_CHECKS[3]},
         {{&d.rule.time, wrong}, {&d.rule.win, wrong}, {&d.rule.players, "x"}, {&d.rule.hp, wrong},
          {&d.rule.dash, wrong}, {&d.rule.shot, wrong}, {&d.rule.cpu_level, "x"}}},
        {Server_settings_dialog::PAGE_SERVER,
         {L::PORT, L::PASSWORD, L::MAX_PLAYER, L::DELAY, L::RATES[0], L::RATES[1], L::RATES[2], L::MAX_SKIP, L::NAME,
          L::COMMENT, L::REGIST, L::LOG, L::CHAT},
         {{&d.server.port, wrong}, {&d.server.password, std::string(31, 'p')}, {&d.server.max_player, "99"},
          {&d.server.delay, wrong}, {&d.server.max_skip, "12x"}, {&d.server.name, "", true},
          {&d.server.comment, "", true}}},
    };
    for (const qv::ui::Rect& r : L::RULE_NUMBERS) pages[1].controls.push_back(r);
    for (int m = 0; m < DIALOG_MACHINES; ++m) pages[1].controls.push_back(L::machine_check(m));
    const auto check = [&](const Page_case& pc, size_t count) {
        w.frames(2);
        const std::vector<Placed_note>& notes = settings_notes_drawn();
        ASSERT_EQ(notes.size(), count);
        for (size_t i = 0; i < notes.size(); ++i) {
            const qv::ui::Rect& n = notes[i].box;
            SCOPED_TRACE(notes[i].text);
            EXPECT_GE(n.x, L::PAGE.x);
            EXPECT_GE(n.y, L::PAGE.y);
            EXPECT_LE(n.x + n.w, L::PAGE.x + L::PAGE.w) << "inside the page";
            EXPECT_LE(n.y + n.h, L::PAGE.y + L::PAGE.h) << "inside the page";
            for (const qv::ui::Rect& c : pc.controls)
                EXPECT_FALSE(overlap(n, L::on_page(c))) << "over the control at " << c.x / L::DLU << "," << c.y / L::DLU;
            for (size_t j = 0; j < i; ++j) EXPECT_FALSE(overlap(n, notes[j].box)) << "over " << notes[j].text;
        }
    };
    for (const Page_case& pc : pages) {
        SCOPED_TRACE(pc.page);
        d.select_tab(pc.page);
        ASSERT_EQ(d.current_page(), pc.page);
        d.server.rate = Server_page::RATE_VARIABLE;  // the page is filled anew on its tab: the skip field counts
        std::vector<std::string> kept;
        for (const Said& f : pc.fields) kept.push_back(f.field->text);
        const auto say = [&](const Said& f) {
            if (f.letters) f.field->refusal = refused;
            else f.field->text = f.text;
        };
        const auto mend = [&](size_t i) {
            pc.fields[i].field->text = kept[i];
            pc.fields[i].field->refusal.clear();
        };
        for (size_t i = 0; i < pc.fields.size(); ++i) {
            SCOPED_TRACE(i);
            say(pc.fields[i]);
            check(pc, 1);
            mend(i);
        }
        // Three number fields at once: the most the rule page has clear room for
        // beside its column of numbers and its machine list.
        size_t numbers = 0;
        for (const Said& f : pc.fields)
            if (!f.letters && numbers < 3) say(f), ++numbers;
        {
            SCOPED_TRACE("three number fields at once");
            check(pc, numbers);
        }
        for (size_t i = 0; i < pc.fields.size(); ++i) mend(i);
    }
}

// Typing into the server page: "A〜B" is kept (the wave dash as 81 60); "xäy" keeps x and
// y and says under the field that ä was refused; a port typed out of range stays in its
// field with its note, and neither a tab nor "起動" leaves the page.
TEST(ServerSettingsView, TypedTextIsKeptOrRefusedWhereItWasTyped) {
    Dialog_on_window w;
    ASSERT_TRUE(w.open(Server_settings_dialog::PAGE_SERVER)) << w.v.why;
    const Server_settings_dialog& d = w.d;
    const std::string before = server_cfg_text(w.cfg);
    w.v.pump.set_script({click_at(2, server_layout::on_page(server_layout::PASSWORD), FRAME_W, FRAME_H),
                         typed(4, "A\u301CB"),
                         click_at(6, server_layout::on_page(server_layout::NAME), FRAME_W, FRAME_H),
                         typed(8, "x\u00E4y"),
                         click_at(10, server_layout::on_page(server_layout::PORT), FRAME_W, FRAME_H), typed(12, "0"),
                         click_at(14, server_layout::TABS[1], FRAME_W, FRAME_H),
                         click_at(17, server_layout::START, FRAME_W, FRAME_H)});
    w.frames(21);
    EXPECT_EQ(d.server.password.text, "A\x81\x60" "B");
    EXPECT_EQ(d.server.password.utf8(), "A\uFF5E" "B");
    EXPECT_EQ(d.server.password.refusal, "");
    EXPECT_EQ(d.server.name.text, "xy");
    EXPECT_NE(d.server.name.refusal.find("\u00E4"), std::string::npos) << d.server.name.refusal;
    EXPECT_EQ(d.server.port.text, "150000");
    EXPECT_EQ(d.server.note(d.server.port), "150000 は範囲外です（1～65535）");
    EXPECT_EQ(d.current_page(), Server_settings_dialog::PAGE_SERVER);
    EXPECT_EQ(d.result(), Server_settings_dialog::OPEN);
    EXPECT_EQ(server_cfg_text(w.cfg), before);
}

TEST(ServerSettingsView, StatusWindowQuitButton) {
    View_fixture v;
    ASSERT_TRUE(v.create()) << v.why;
    v.pump.set_script({click_at(2, server_layout::STATUS_QUIT, server_layout::STATUS_W, server_layout::STATUS_H)});
    bool quit = false;
    v.frames(2, [&] { quit = quit || draw_server_status("Arena \n"); });
    EXPECT_FALSE(quit);
    v.frames(3, [&] { quit = quit || draw_server_status("Arena \n"); });
    EXPECT_TRUE(quit);
}

} // namespace
