// The start-up dialog on the headless window, driven by scripted keys, clicks and typed
// text: Esc on an open drop-down list closes the list and leaves the dialog and its
// edits as they are; typed letters are kept (a wave dash as the code page's tilde) or
// refused with the note under their field, also when typed among letters that are kept.
#include "client/dialogs/dialog_layout.h"
#include "client/dialogs/dialog_texts.h"
#include "client/dialogs/startup_dialog_run.h"
#include "client/dialogs/startup_dialog_view.h"
#include "platform/gfx/events.h"
#include "platform/gfx/video.h"
#include "platform/ui/ui.h"
#include "tests/client/dialog_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

qv::gfx::Scripted_event at(uint64_t step, const char* verb, const char* key = "") {
    qv::gfx::Scripted_event e;
    e.step = step;
    e.verb = verb;
    e.key = key;
    return e;
}

qv::gfx::Scripted_event click(uint64_t step, const qv::ui::Rect& r, bool box_at_left = false) {
    const layout::Point p = layout::screen_point(r, 800, 600, box_at_left);
    qv::gfx::Scripted_event e = at(step, "click");
    e.x = p.x;
    e.y = p.y;
    return e;
}

// The arrow at the right end of an editable combo box.
qv::ui::Rect combo_arrow(const qv::ui::Rect& combo) { return {combo.x + combo.w - 8.0f, combo.y, 6.0f, combo.h}; }

// Steps as fast as the dialog asks for them.
class Step_clock final : public qv::Clock {
public:
    uint64_t now_ms() override { return now_; }
    void sleep_until_ms(uint64_t target_ms) override {
        if (target_ms > now_) now_ = target_ms;
    }

private:
    uint64_t now_ = 0;
};

struct Window_fixture {
    std::string why;
    qv::gfx::Window window;
    qv::gfx::Event_pump pump;

    bool create() { return qv::gfx::video_init(why) && window.create("dialog", 800, 600, why); }
    ~Window_fixture() {
        window.destroy();
        qv::gfx::video_quit();
    }
};

// Esc while the resolution list is open closes the list, not the dialog: the choice made
// before it stays, the list's entries are not chosen, and "スタート" starts with them.
TEST(StartupDialogInput, EscOnTheOpenResolutionListClosesOnlyTheList) {
    Window_fixture w;
    ASSERT_TRUE(w.create()) << w.why;
    Dialog_fixture f;
    const int width = f.settings.screen_width, height = f.settings.screen_height;
    w.pump.set_script({click(2, layout::on_page(layout::TEXTURE_COARSE), true),
                       click(4, combo_arrow(layout::on_page(layout::RESOLUTION))), at(7, "key", "Escape"),
                       click(10, layout::START)});
    Step_clock clock;
    const Settings_targets targets{f.settings, f.connection, f.modes, f.record};
    EXPECT_EQ(run_startup_dialog(w.window, w.pump, clock, targets, 60), STARTUP_START);
    EXPECT_EQ(f.settings.screen_textuer, 1);
    EXPECT_EQ(f.settings.screen_width, width);
    EXPECT_EQ(f.settings.screen_height, height);
}

// With no list open, Esc is the dialog's: it ends as "終了" and nothing of the page shown
// is committed.
TEST(StartupDialogInput, EscWithNoListOpenEndsTheDialog) {
    Window_fixture w;
    ASSERT_TRUE(w.create()) << w.why;
    Dialog_fixture f;
    w.pump.set_script({click(2, layout::on_page(layout::TEXTURE_COARSE), true), at(5, "key", "Escape")});
    Step_clock clock;
    const Settings_targets targets{f.settings, f.connection, f.modes, f.record};
    EXPECT_EQ(run_startup_dialog(w.window, w.pump, clock, targets, 60), STARTUP_QUIT);
    EXPECT_EQ(f.settings.screen_textuer, 0);
}

// Typed text on the network page: "A〜B" is kept (the wave dash as 81 60, shown back as
// the letter those bytes read as); "xäy" keeps x and y and says under the field that ä
// was refused.
TEST(StartupDialogInput, TypedLettersAreKeptOrRefusedWithTheNote) {
    Window_fixture w;
    ASSERT_TRUE(w.create()) << w.why;
    qv::ui::Ui ui;
    ASSERT_TRUE(ui.create(w.window, w.why)) << w.why;
    ui.attach(w.pump);
    Dialog_fixture f;
    f.dialog.select_tab(TAB_NETWORK);
    f.dialog.network.name.set("");
    f.dialog.network.address.set("");
    w.pump.set_script({click(2, layout::on_page(layout::NET_EDITS[3])), at(4, "text", "A\u301CB"),
                       click(6, layout::on_page(layout::NET_EDITS[0])), at(8, "text", "x\u00E4y")});
    std::vector<qv::Win_message> messages;
    for (uint64_t frame = 0; frame < 12; ++frame) {
        messages.clear();
        w.pump.pump(frame, messages);
        ui.begin_frame(1.0f / 60.0f);
        draw_startup_dialog(f.dialog);
        ui.end_frame();
    }
    EXPECT_EQ(f.dialog.network.name.text, "A\x81\x60" "B");
    EXPECT_EQ(f.dialog.network.name.utf8(), "A\uFF5E" "B");
    EXPECT_EQ(f.dialog.network.name.refusal, "");
    EXPECT_EQ(f.dialog.network.address.text, "xy");
    EXPECT_EQ(f.dialog.network.address.refusal, CP932_REFUSAL);
    ui.detach(w.pump);
    ui.destroy();
}

} // namespace
