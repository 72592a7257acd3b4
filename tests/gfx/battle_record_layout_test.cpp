// The battle-record dialog on the 800 x 600 window the settings dialogs open on: each
// machine line, the rule and the totals stay on one line, in the dialog font.
#include "client/dialogs/battle_record_dialog.h"
#include "client/dialogs/dialog_layout.h"
#include "platform/gfx/video.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// The widest line of a text (its lines are measured alone).
float widest_line(const std::string& text) {
    float widest = 0;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t to = std::min(text.find('\n', from), text.size());
        widest = std::max(widest, qv::ui::text_width(std::string_view(text).substr(from, to - from)));
        from = to + 1;
    }
    return widest;
}

TEST(BattleRecordLayout, LinesFitOnOneLineAt800x600) {
    std::string why;
    ASSERT_TRUE(qv::gfx::video_init(why)) << why;
    {
        qv::gfx::Window window;
        ASSERT_TRUE(window.create("battle record", 800, 600, why)) << why;
        qv::ui::Ui ui;
        ASSERT_TRUE(ui.create(window, why)) << why;
        ui.begin_frame(1.0f / 60.0f);
        ASSERT_FLOAT_EQ(qv::ui::display_width(), 800.0f);

        // A new player's record, and one whose counters run to four digits.
        alignas(4) std::array<uint8_t, SAVE_BLOCK3_SIZE> record{};
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            if (pass == 1) {
                for (size_t i = 0; i < record.size(); i += 4) {
                    const int32_t v = 9999;
                    std::memcpy(record.data() + i, &v, 4);
                }
            }
            Battle_record_dialog d;
            d.open(record);
            float widest = widest_line(d.totals);
            for (const std::string& line : d.lines) widest = std::max(widest, widest_line(line));
            const float w = layout::battle_record_width(widest, qv::ui::display_width());
            // Half-width characters advance 7 pixels, the others 13. The rule of 102 hyphens
            // is the widest line; a machine line holds 15 wide characters and 59 half-width
            // ones with counters of zero (69 with four digits, each " 9999"). The dialog is
            // the rule plus a margin of 7 dialog units (11.375 pixels) on each side.
            EXPECT_NEAR(widest_line(d.totals.substr(0, 102)), 102 * 7.0f, 1.5f);
            EXPECT_NEAR(widest_line(d.lines[0]), (pass == 0 ? 59 : 69) * 7.0f + 15 * 13.0f, 1.5f);
            EXPECT_NEAR(w, 102 * 7.0f + 22.75f, 1.5f);
            EXPECT_LE(w, 800.0f);
            for (const std::string& line : d.lines) EXPECT_LE(widest_line(line), w - 2 * layout::RECORD_MARGIN);
            EXPECT_LE(widest_line(d.totals), w - 2 * layout::RECORD_MARGIN);
            // The height fits under the title bar too.
            EXPECT_LE(layout::RECORD_H + qv::ui::TITLE_BAR_PIXELS, 600.0f);
        }
        ui.end_frame();
        ui.destroy();
    }
    qv::gfx::video_quit();
}

// The dialog keeps its given size when its lines are narrower, and never grows past
// the display.
TEST(BattleRecordLayout, WidthBetweenTheGivenSizeAndTheDisplay) {
    const struct {
        float widest, display, width;
    } cases[] = {
        {300.0f, 800.0f, 349 * 1.625f},           // narrow lines: the given 349 dialog units
        {714.0f, 800.0f, 714.0f + 22.75f},         // the rule and its margins
        {900.0f, 800.0f, 800.0f},                  // no wider than the display
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(layout::battle_record_width(c.widest, c.display), c.width) << c.widest;
}

} // namespace
