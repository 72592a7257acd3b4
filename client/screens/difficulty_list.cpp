#include "client/screens/difficulty_list.h"

#include "client/scene/scene.h"
#include "client/screens/solo_menu.h"
#include "client/ui/ui_common.h"

namespace {

// Each item's 256 x 64 cell of the button sheet. VeryHard and Nightmare have cells of
// their own in the sheet's last row: the rows under Hard are the pause menu's buttons.
struct Difficulty_item {
    float u_left, v_top;
};
constexpr Difficulty_item ITEMS[6] = {
    {0.5f, 0.0f}, {0.5f, 0.125f}, {0.5f, 0.25f}, {0.0f, 0.875f}, {0.5f, 0.875f}, {0.5f, 0.75f},
};

} // namespace

void draw_difficulty_list(const Game_Scene& s, int cursor, float cx, float cy) {
    const uint32_t flags = s.save_records.save_flags;
    bool keep = false;
    for (int i = 0; i <= SOLO_BACK_ITEM; ++i) {
        if (i != SOLO_BACK_ITEM && !difficulty_offered(i, flags)) continue;
        const Difficulty_item& item = ITEMS[i];
        ui_image(s, SYSTEX_BUTTONS, cx + 128, difficulty_item_top(i, cy), 256, 64, item.u_left, item.v_top, item.u_left + 0.5f,
                 item.v_top + 0.125f, UI_GREY_FLAGS, i == cursor ? UI_OPAQUE : UI_GREY, keep);
        keep = true;
    }
    // The marks sit on the line below the cursor's entry, on the back item's top edge
    // for the back item.
    draw_markers(s, cx + 128,
                 cursor == SOLO_BACK_ITEM ? difficulty_item_top(SOLO_BACK_ITEM, cy)
                                          : cy - 144 + 64 * static_cast<float>(cursor + 1));
}
