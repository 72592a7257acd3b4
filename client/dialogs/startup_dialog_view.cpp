/*
 * Draws the start-up dialog anew each frame from its model and turns clicks and typing into
 * changes of that model within the same pass. Plain choices go straight into the page's fields,
 * while whatever reaches the records or opens and closes a dialog goes through an operation of the
 * model. Text is held in CP932 and shown in UTF-8, so the edit helpers convert both ways around
 * each widget. Windows are drawn back to front, and those behind an open dialog or message are
 * drawn disabled. An operation can destroy the dialog being drawn, so the closing buttons come
 * last in their windows.
 */
#include "client/dialogs/startup_dialog_view.h"

#include "client/dialogs/dialog_layout.h"
#include "client/dialogs/dialog_texts.h"
#include "client/dialogs/startup_dialog.h"
#include "platform/gfx/events.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ui = qv::ui;
using layout::dlu;
using layout::DLU;
using layout::on_page;

namespace {

// One frame's typing into a field: the field, and whether a typed letter was refused.
struct Typing {
    const Edit_text* field;
    // Mutable because the filter gets its context as a pointer to const, yet has to report back to
    // the field's drawing code.
    mutable bool refused = false;
};

// What an edit field keeps of typed text, shown back in UTF-8.
// Letters CP932 lacks are refused where they are typed, with words under the field.
std::string accept_for_field(std::string_view typed, const void* context) {
    const auto* typing = static_cast<const Typing*>(context);
    std::string refused;
    // Called only for the letters it refuses; the text that is kept comes from accept_typed()
    // below.
    qv::gfx::typed_text_to_cp932(typed, &refused);
    if (!refused.empty()) typing->refused = true;
    return qv::cp932_to_utf8(accept_typed(typed, typing->field->limit));
}

// A letter refused while the rest of what was typed with it was taken is said too: the
// words stand under the field until its next edit.
void after_typing(const Typing& typing, Edit_text& field) {
    if (typing.refused) field.refusal = CP932_REFUSAL;
}

void show_refusal(const ui::Rect& r, const Edit_text& field) {
    if (!field.refusal.empty()) ui::note(r.x, r.y + r.h, field.refusal);
}

void edit_field(const char* id, const ui::Rect& r, Edit_text& field) {
    // The widget works on a UTF-8 copy, and the field is written only when the widget reports an
    // edit.
    std::string text = field.utf8();
    const Typing typing{&field};
    if (ui::edit(id, r, text, field.limit, ui::Text_filter{&accept_for_field, &typing})) field.set_from_utf8(text);
    // After the new text is stored, so that a refusal from this same frame stands beside the text
    // it belongs to.
    after_typing(typing, field);
    show_refusal(r, field);
}

// An editable combo over CP932 items; returns the item chosen from its list, or -1.
int edit_combo_field(const char* id, const ui::Rect& r, Edit_text& field, int selected,
                     const std::vector<std::string>& items_cp932) {
    std::vector<std::string> items;
    for (const std::string& item : items_cp932) items.push_back(qv::cp932_to_utf8(item));
    std::string text = field.utf8();
    int chosen = selected;
    const Typing typing{&field};
    switch (ui::edit_combo(id, r, text, chosen, items, field.limit, ui::Text_filter{&accept_for_field, &typing})) {
    // The selected index stays as it was. That does no harm, since the display commit and the
    // preset lookup both go by the text.
    case ui::Combo_event::edited: field.set_from_utf8(text); break;
    // The field is not touched here: the caller passes the index to its page, which sets the text
    // from its own list.
    case ui::Combo_event::chosen: return chosen;
    case ui::Combo_event::none: break;
    }
    after_typing(typing, field);
    show_refusal(r, field);
    return -1;
}

// --- The pages --------------------------------------------------------------------

void draw_display_page(Startup_dialog& d) {
    // Everything on this page changes the model alone; the settings get it when the page is
    // committed.
    Display_page& p = d.display;
    const ui::Rect page = layout::PAGE;
    auto radio = [&](const char* id, const ui::Rect& r, const char* text, bool selected) {
        const ui::Rect at = on_page(r);
        return ui::radio_button(id, at.x, at.y, text, selected);
    };
    ui::label(page.x + 7 * DLU, page.y + 6 * DLU, DISPLAY_MODE_LABEL);
    if (radio("full", layout::FULL_SCREEN, FULL_SCREEN_RADIO, p.full_screen)) p.full_screen = true;
    if (radio("window", layout::WINDOW, WINDOW_RADIO, !p.full_screen)) p.full_screen = false;
    ui::label(page.x + 7 * DLU, page.y + 36 * DLU, FRAME_RATE_LABEL);
    for (int i = 0; i < 3; ++i) {
        const std::string id = "fps" + std::to_string(i);
        // The stored rate is the button's index plus one: the third button, i = 2, stores 3, which
        // stands for "20".
        if (radio(id.c_str(), layout::FPS[i], FRAME_RATE_RADIOS[i], p.frame_rate == i + 1))
            p.frame_rate = static_cast<uint8_t>(i + 1);
    }
    ui::label(page.x + 14 * DLU, page.y + layout::FPS_NOTE_Y, FRAME_RATE_NOTE);
    ui::label(page.x + 7 * DLU, page.y + 76 * DLU, TEXTURE_LABEL);
    if (radio("fine", layout::TEXTURE_FINE, TEXTURE_FINE_RADIO, p.texture == 0)) p.texture = 0;
    if (radio("coarse", layout::TEXTURE_COARSE, TEXTURE_COARSE_RADIO, p.texture == 1)) p.texture = 1;
    ui::label(page.x + 7 * DLU, page.y + 106 * DLU, RESOLUTION_LABEL);
    const int chosen =
        edit_combo_field("resolution", on_page(layout::RESOLUTION), p.resolution, p.resolution_selected, p.resolutions);
    // Index 0 is a real entry, so only a negative number means that nothing was chosen.
    if (chosen >= 0) p.choose_resolution(chosen);
    const ui::Rect backstop = on_page(layout::BACKSTOP), savelog = on_page(layout::SAVELOG);
    ui::check_box("backstop", backstop.x, backstop.y, BACKSTOP_CHECK, p.backstop);
    ui::check_box("savelog", savelog.x, savelog.y, SAVELOG_CHECK, p.savelog);
}

void draw_sound_page(Startup_dialog& d) {
    Sound_page& p = d.sound;
    const ui::Rect page = layout::PAGE;
    ui::group_box(on_page(dlu(7, 4, 219, 50)), BGM_GROUP);
    ui::group_box(on_page(dlu(7, 64, 219, 94)), SE_CV_GROUP);
    const char* labels[3] = {BGM_VOLUME_LABEL, SE_VOLUME_LABEL, CV_VOLUME_LABEL};
    const char* checks[3] = {BGM_CHECK, SE_CHECK, CV_CHECK};
    const char* ids[3] = {"bgm", "se", "cv"};
    for (int i = 0; i < 3; ++i) {
        const float y = page.y + layout::VOLUME_ROWS[i];
        ui::label(page.x + layout::VOLUME_LABEL_X, y, labels[i]);
        // A copy for the trackbar to move. The model changes through move_trackbar(), which clamps
        // the position and writes the volumes into the settings at once.
        int position = p.volume[i];
        // The suffix keeps the bar's id apart from the check box's in the same row, which is the
        // bare "bgm", "se" or "cv".
        const std::string bar = std::string(ids[i]) + "_volume";
        if (ui::trackbar(bar.c_str(), {page.x + layout::VOLUME_BAR_X, y, layout::VOLUME_BAR_W, 10 * DLU}, position, 0,
                         100))
            p.move_trackbar(i, position, d.targets.settings);
        // Read after the bar, so the number follows a drag within the same frame.
        ui::label(page.x + layout::VOLUME_VALUE_X, y, std::to_string(p.volume[i]));
        const ui::Rect check = on_page(layout::volume_check(i));
        // Unlike the volume, the tick waits in the page for the commit.
        ui::check_box(ids[i], check.x, check.y, checks[i], p.enabled[i]);
    }
}

void draw_input_page(Startup_dialog& d) {
    Input_page& p = d.input;
    const ui::Rect page = layout::PAGE;
    ui::group_box(on_page(dlu(7, 4, 219, 46)), MOUSE_GROUP);
    ui::label(page.x + 14 * DLU, page.y + 18 * DLU, SENSITIVITY_LABEL);
    int position = p.sensitivity_position;
    if (ui::trackbar("sensitivity", on_page(layout::SENSITIVITY_BAR), position, Input_page::SENSITIVITY_MIN,
                     Input_page::SENSITIVITY_MAX))
        p.move_trackbar(position, d.targets.settings);
    // Not the bar's position: a stored sensitivity of 250 puts the bar at its end, 200, while 250
    // is shown here and stays in the record until the bar is moved.
    ui::label(page.x + 182 * DLU, page.y + 18 * DLU, std::to_string(p.sensitivity_shown));
    const ui::Rect invert = on_page(layout::INVERT_Y);
    ui::check_box("invert_y", invert.x, invert.y, INVERT_Y_CHECK, p.invert_y);

    ui::group_box(on_page(dlu(7, 58, 105, 36)), KEYBOARD_GROUP);
    // The new dialog is drawn over this window later in the same frame, as draw_startup_dialog()
    // tests for it after the page.
    if (ui::button("keyboard_keys", on_page(layout::KEYBOARD_KEYS), KEY_CONFIG_BUTTON)) d.open_keyboard_keys();
    ui::group_box(on_page(dlu(114, 58, 112, 36)), RADIO_GROUP);
    if (ui::button("radio_keys", on_page(layout::RADIO_KEYS), KEY_CONFIG_BUTTON)) d.open_radio_chat();

    ui::group_box(on_page(dlu(7, 100, 219, 84)), PAD_GROUP);
    const ui::Rect use_pad = on_page(layout::USE_PAD), mouse_look = on_page(layout::MOUSE_LOOK);
    // The two ticks are independent here but share one layout number at commit. Mouse look ticked
    // without the pad gives layout 0, and the next fill shows both unticked.
    ui::check_box("use_pad", use_pad.x, use_pad.y, USE_PAD_CHECK, p.use_pad);
    ui::check_box("mouse_look", mouse_look.x, mouse_look.y, MOUSE_LOOK_CHECK, p.mouse_look);
    ui::label(page.x + 14 * DLU, page.y + 142 * DLU, PAD_NOTE);
    if (ui::button("pad_keys", on_page(layout::PAD_KEYS), KEY_CONFIG_BUTTON)) d.open_pad_keys();
}

void draw_network_page(Startup_dialog& d) {
    Network_page& p = d.network;
    const ui::Rect page = layout::PAGE;
    ui::label(page.x + 7 * DLU, page.y + 4 * DLU, NETWORK_LABEL);
    const char* labels[5] = {ADDRESS_LABEL, PORT_LABEL, PASSWORD_LABEL, NAME_LABEL, DELAY_LABEL};
    const char* ids[5] = {"address", "port", "password", "name", "delay"};
    // Labels, ids, fields and layout::NET_EDITS run in parallel: a field added or moved in one
    // must be in all four.
    Edit_text* fields[5] = {&p.address, &p.port, &p.password, &p.name, &p.delay};
    for (int i = 0; i < 5; ++i) {
        const ui::Rect r = on_page(layout::NET_EDITS[i]);
        ui::label(page.x + 14 * DLU, r.y + 2.0f, labels[i]);
        edit_field(ids[i], r, *fields[i]);
    }
    const int chosen = edit_combo_field("presets", on_page(layout::PRESETS), p.preset_text, p.preset_selected,
                                        p.preset_labels);
    // Choosing only puts the preset's label into the combo; the edits above keep their values
    // until the load button is pressed.
    if (chosen >= 0) p.choose_preset(chosen);
    // Load and save go by the combo's text, not its selected entry. Typing "#3 " names preset 3,
    // while "#3" without the space names none and the buttons do nothing.
    if (ui::button("load_preset", on_page(layout::LOAD_PRESET), LOAD_PRESET_BUTTON)) d.load_preset();
    if (ui::button("save_preset", on_page(layout::SAVE_PRESET), SAVE_PRESET_BUTTON)) d.save_preset();
    ui::group_box(on_page(dlu(4, 126, 225, 72)), RECORD_GROUP);
    ui::label(page.x + 8 * DLU, page.y + 142 * DLU, p.totals, 221 * DLU);
    if (ui::button("record_detail", on_page(layout::RECORD_DETAIL), RECORD_DETAIL_BUTTON)) d.show_battle_record();
}

void draw_startup(Startup_dialog& d, bool disabled) {
    ui::begin_window("startup", STARTUP_TITLE, layout::STARTUP_W, layout::STARTUP_H, disabled);
    // The page is drawn first, so that a list it opens lies over the tabs.
    ui::group_box(layout::PAGE, "");
    // Kept for the whole pass, because select_tab() below changes the current tab. Page and
    // highlight thus agree in this frame, and the new tab appears in the next.
    const int shown = d.current_tab();
    switch (shown) {
    case TAB_DISPLAY: draw_display_page(d); break;
    case TAB_SOUND: draw_sound_page(d); break;
    case TAB_INPUT: draw_input_page(d); break;
    case TAB_NETWORK: draw_network_page(d); break;
    default: break;
    }
    for (int i = 0; i < TAB_COUNT; ++i) {
        const std::string id = "tab" + std::to_string(i);
        if (ui::tab(id.c_str(), layout::TABS[i], TAB_LABELS[i], i == shown)) d.select_tab(i);
    }
    ui::label(layout::VERSION_X, layout::VERSION_Y, d.version_label);
    // Comes after the page, so a value typed in this frame is already in the model when start()
    // commits it.
    if (ui::button("start", layout::START, START_BUTTON)) d.start();
    if (ui::button("quit", layout::QUIT, QUIT_BUTTON)) d.quit();
    ui::end_window();
}

// --- Key configuration ------------------------------------------------------------

// Where row i of a key dialog goes: the gamepad dialog has two columns (movement,
// view and the Tab and Esc rows on the left, the actions on the right); the others
// one column.
struct Row_place {
    // Window coordinates with DLU already multiplied in.
    float label_x, edit_x, edit_w, button_x, y;
};

Row_place row_place(const Key_config_dialog& k, size_t i) {
    // One column goes by the row's index, 14.5 units apart: row 2 lies at 6 + 29 = 35.
    if (k.kind != Key_dialog_kind::pad) return {7 * DLU, 100 * DLU, 80 * DLU, 184 * DLU, (6 + 14.5f * i) * DLU};
    const int def = k.rows[i].def;
    const bool left = def < 8 || def >= 18;
    const int line = def < 8 ? def : def >= 18 ? def - 10 : def - 8;
    const float y = (8 + 15.0f * line) * DLU;
    if (left) return {7 * DLU, 93 * DLU, 50 * DLU, 145 * DLU, y};
    return {174 * DLU, 230 * DLU, 50 * DLU, 282 * DLU, y};
}

void draw_key_dialog(Startup_dialog& d, bool disabled) {
    // Needs an open key dialog. The reference dies in close_key_dialog(), so nothing after the OK
    // and Cancel buttons may use k.
    Key_config_dialog& k = *d.keys;
    ui::begin_window("keys", k.title(), 310 * DLU, 254 * DLU, disabled);
    for (size_t i = 0; i < k.rows.size(); ++i) {
        const Row_place at = row_place(k, i);
        Key_config_dialog::Row& row = k.rows[i];
        const std::string id = "row" + std::to_string(i);
        ui::label(at.label_x, at.y + 3.0f, KEY_ROWS[row.def].label);
        // Typing changes the dialog's row only; the key configuration is handed over when the
        // dialog closes with OK.
        edit_field(id.c_str(), {at.edit_x, at.y, at.edit_w, 12 * DLU}, row.text);
        const std::string button = id + "_set";
        // Ignored while another capture runs. The code caught later goes into row i through the
        // capture_row noted now.
        if (ui::button(button.c_str(), {at.button_x, at.y, 22 * DLU, 12 * DLU}, CAPTURE_BUTTON)) d.begin_capture(i);
    }
    float note_y = 218 * DLU;
    if (k.has_threshold()) {
        ui::label(7 * DLU, 167 * DLU, THRESHOLD_LABEL);
        edit_field("threshold", {152 * DLU, 164 * DLU, 40 * DLU, 12 * DLU}, k.threshold);
        note_y = 190 * DLU;
    }
    ui::label(7 * DLU, note_y, SUB_WEAPON_NOTE);
    if (ui::button("defaults", dlu(7, 234, 60, 14), DEFAULT_BUTTON)) k.defaults();
    // No early return after a close: end_window() still has to match the begin_window() above.
    if (ui::button("ok", dlu(182, 234, 58, 14), OK_BUTTON)) {
        d.close_key_dialog(true);
    } else if (ui::button("cancel", dlu(245, 234, 58, 14), CANCEL_BUTTON)) {
        d.close_key_dialog(false);
    }
    ui::end_window();
}

void draw_radio_chat(Startup_dialog& d, bool disabled) {
    // Gone after close_radio_chat(), like the key dialog's reference, so the closing buttons stay
    // last.
    Radio_chat_dialog& r = *d.radio;
    ui::begin_window("radio", RADIO_CHAT_TITLE, 247 * DLU, 159 * DLU, disabled);
    ui::label(7 * DLU, 6 * DLU, RADIO_CHAT_NOTE, 233 * DLU);
    const std::vector<std::string> items(std::begin(RADIO_MESSAGES), std::end(RADIO_MESSAGES));
    for (int k = 0; k < 10; ++k) {
        // Two columns of five. For k = 7 the list stands in the right column at y = 34 + 17 * 2 =
        // 68 units, under the number 8.
        const float x = (k < 5 ? 10 : 128) * DLU, y = (34 + 17 * (k % 5)) * DLU;
        ui::label(x, y + 3.0f, std::to_string(k + 1));
        const std::string id = "radio" + std::to_string(k);
        // The list writes its choice straight into the dialog, and the key configuration receives
        // it on OK.
        ui::drop_list(id.c_str(), {x + 14 * DLU, y, 96 * DLU, 12 * DLU}, r.selected[k], items);
    }
    if (ui::button("defaults", dlu(7, 138, 60, 14), DEFAULT_BUTTON)) r.defaults();
    if (ui::button("ok", dlu(124, 138, 56, 14), OK_BUTTON)) {
        d.close_radio_chat(true);
    } else if (ui::button("cancel", dlu(184, 138, 56, 14), CANCEL_BUTTON)) {
        d.close_radio_chat(false);
    }
    ui::end_window();
}

void draw_capture(bool disabled) {
    // The window has no button: the capture ends in tick() when it is no longer waiting, or
    // through Esc or the closing of the whole dialog.
    ui::begin_window("capture", CAPTURE_TITLE, 186 * DLU, 46 * DLU, disabled);
    ui::label(10 * DLU, 10 * DLU, CAPTURE_PROMPT);
    ui::end_window();
}

void draw_battle_record(Startup_dialog& d, bool disabled) {
    Battle_record_dialog& r = *d.record;
    // Measured anew each frame over the totals and every line, so the window follows its text.
    float widest = ui::text_width(r.totals);
    for (const std::string& line : r.lines) widest = std::max(widest, ui::text_width(line));
    const float w = layout::battle_record_width(widest, ui::display_width());
    ui::begin_window("record", BATTLE_RECORD_TITLE, w, layout::RECORD_H, disabled);
    // Lines wrap only on a display too narrow for them.
    const float m = layout::RECORD_MARGIN, wrap = w - 2 * m;
    // Each entry has 40 units of height. The fifth starts at 168 and ends at 208, just above the
    // totals at 210; a sixth would run into them.
    for (size_t i = 0; i < r.lines.size(); ++i) ui::label(m, (8 + 40.0f * i) * DLU, r.lines[i], wrap);
    ui::label(m, 210 * DLU, r.totals, wrap);
    // This only queues the question; the record is cleared when that box is answered with OK.
    if (ui::button("reset", {m, 330 * DLU, 50 * DLU, 14 * DLU}, RESET_BUTTON)) d.ask_battle_record_reset();
    // Destroys the record that r refers to, so it must stay the last use of r.
    if (ui::button("ok", {w - m - 50 * DLU, 330 * DLU, 50 * DLU, 14 * DLU}, OK_BUTTON)) d.close_battle_record();
    ui::end_window();
}

void draw_message(Startup_dialog& d, const Message_box& m) {
    // Sized to its text, with room for its buttons.
    const float w = std::max(ui::text_width(m.text) + 40.0f, 200.0f);
    // One more line than there are line breaks: an out-of-range message with its single break
    // counts as 2.
    const float lines = static_cast<float>(std::count(m.text.begin(), m.text.end(), '\n') + 1);
    const float h = lines * ui::FONT_PIXELS + 70.0f;
    ui::begin_window("message", m.caption.c_str(), w, h, false);
    ui::label(20.0f, 16.0f, m.text);
    // With a question, OK and Cancel stand 6 pixels either side of the middle. At the least width,
    // 200, they cover 10 to 94 and 106 to 190; a lone OK is centred at 58 to 142.
    const ui::Rect ok = m.question ? ui::Rect{w * 0.5f - 90.0f, h - 34.0f, 84.0f, 22.0f}
                                   : ui::Rect{w * 0.5f - 42.0f, h - 34.0f, 84.0f, 22.0f};
    const bool question = m.question;
    if (ui::button("ok", ok, OK_BUTTON)) {
        // The answer pops the box that m refers to, so m must not be read from here on.
        d.answer_message(true);
    } else if (question && ui::button("cancel", {w * 0.5f + 6.0f, h - 34.0f, 84.0f, 22.0f}, CANCEL_BUTTON)) {
        d.answer_message(false);
    }
    ui::end_window();
}

} // namespace

void draw_startup_dialog(Startup_dialog& d) {
    // Taken once for the whole pass. A message raised while the windows are drawn over an empty
    // queue is therefore shown from the next frame, and the windows agree on whether they are
    // disabled.
    const Message_box* message = d.message();
    const bool sub = d.keys || d.radio || d.record;
    draw_startup(d, sub || message);
    // A capture disables the key dialog beneath it; a message disables every window but its own.
    if (d.keys) draw_key_dialog(d, d.capture || message);
    if (d.radio) draw_radio_chat(d, message);
    if (d.record) draw_battle_record(d, message);
    if (d.capture) draw_capture(message);
    if (message) draw_message(d, *message);
}
