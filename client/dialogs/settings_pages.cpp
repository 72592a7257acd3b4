#include "client/dialogs/settings_pages.h"

#include "client/dialogs/dialog_texts.h"
#include "client/shell/shell.h"
#include "game/records/rule_records.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <cstring>

namespace {

// A typed number outside its range: the old value stays, and the user is told.
void out_of_range(std::vector<Message_box>& messages, const char* what, int32_t typed, int32_t low, int32_t high,
                  int32_t kept) {
    messages.push_back({ERROR_CAPTION,
                        format_text("%s %d は範囲外です（%d～%d）。\n前の値 %d のままです。", what, typed, low, high, kept),
                        false});
}

// The number a field gives in place of value: a text that does not scan leaves the
// old value; one out of low..high leaves it too and raises a message. (Values come
// and go by copy: the records are packed, their numbers not aligned.)
int32_t take_number(const Edit_text& field, int32_t value, int32_t low, int32_t high, const char* what,
                    std::vector<Message_box>& messages) {
    int32_t typed = 0;
    if (!scan_decimal(field.text, typed)) return value;
    if (typed < low || typed > high) {
        out_of_range(messages, what, typed, low, high, value);
        return value;
    }
    return typed;
}

// The port and delay of a connection record from the page's edits.
void take_numbers(const Network_page& page, _NETCONFIG& c, std::vector<Message_box>& messages) {
    c.port = take_number(page.port, c.port, PORT_MIN, PORT_MAX, "ポート番号", messages);
    c.delay = take_number(page.delay, c.delay, DELAY_MIN, DELAY_MAX, "ディレイ", messages);
}

// The edits of a network page shown from one connection record.
void show_connection(Network_page& page, const _NETCONFIG& c) {
    page.port.set(format_text("%d", c.port));
    page.address.set(field_text(c.ip_addr, sizeof c.ip_addr));
    page.name.set(field_text(c.name, sizeof c.name));
    page.password.set(field_text(c.password, sizeof c.password));
    page.delay.set(format_text("%d", c.delay));
}

// The edits' texts into a connection record's text fields.
void take_texts(const Network_page& page, _NETCONFIG& c) {
    qv::cp932_copy_field(c.ip_addr, sizeof c.ip_addr, page.address.text);
    qv::cp932_copy_field(c.password, sizeof c.password, page.password.text);
    qv::cp932_copy_field(c.name, sizeof c.name, page.name.text);
}

} // namespace

std::string startup_version_label() {
    return std::string(QUORVANE_VERSION_TEXT) + "\n" + RELEASE_DATE + "\n" + MAKER_ADDRESS;
}

// --- Display page ---------------------------------------------------------------

void Display_page::open(const _GAMECONFIG& s, const std::vector<std::pair<int, int>>& modes) {
    full_screen = s.screen_mode == 1;
    frame_rate = s.screen_fps == 1 ? 1 : s.screen_fps == 2 ? 2 : 3;
    texture = s.screen_textuer == 1 ? 1 : 0;
    backstop = s.backstop == 1;
    savelog = s.savelog == 1;
    resolutions.clear();
    int match = -1;
    for (const auto& [w, h] : modes) {
        if (match < 0 && w == s.screen_width && h == s.screen_height) match = static_cast<int>(resolutions.size());
        resolutions.push_back(format_text("%d x %d ", w, h));
    }
    if (match >= 0) {
        choose_resolution(match);
        return;
    }
    // A size the list does not have (the default window, a size typed earlier, or a
    // display that offers other modes now) is the player's: it stays the combo's text,
    // with no entry selected, and the commit writes it back as it was.
    resolution_selected = -1;
    resolution.set(format_text("%d x %d ", s.screen_width, s.screen_height));
}

void Display_page::choose_resolution(int index) {
    if (index < 0 || static_cast<size_t>(index) >= resolutions.size()) {
        resolution_selected = -1;
        resolution.set("");
        return;
    }
    resolution_selected = index;
    resolution.set(resolutions[static_cast<size_t>(index)]);
}

void Display_page::commit(_GAMECONFIG& s, std::vector<Message_box>& messages) const {
    s.screen_mode = full_screen ? 1 : 0;
    s.screen_fps = frame_rate;
    s.screen_textuer = texture;
    int32_t w = 0, h = 0;
    if (scan_size(resolution.text, w, h)) {
        if (w < SCREEN_WIDTH_MIN || w > SCREEN_WIDTH_MAX || h < SCREEN_HEIGHT_MIN || h > SCREEN_HEIGHT_MAX) {
            messages.push_back(
                {ERROR_CAPTION,
                 format_text("表示解像度 %d x %d は範囲外です（%d x %d～%d x %d）。\n前の値 %d x %d のままです。", w, h,
                             SCREEN_WIDTH_MIN, SCREEN_HEIGHT_MIN, SCREEN_WIDTH_MAX, SCREEN_HEIGHT_MAX, s.screen_width,
                             s.screen_height),
                 false});
        } else {
            // A typed size that no mode has is taken too.
            s.screen_width = w;
            s.screen_height = h;
        }
    }
    s.backstop = backstop ? 1 : 0;
    s.savelog = savelog ? 1 : 0;
}

// --- Sound page -----------------------------------------------------------------

void Sound_page::open(const _GAMECONFIG& s) {
    const uint8_t volumes[3] = {s.bgm_volume, s.se_volume, s.cv_volume};
    const uint8_t flags[3] = {s.bgm, s.se, s.cv};
    for (int i = 0; i < 3; ++i) {
        volume[i] = std::min<int>(volumes[i], 100);
        enabled[i] = flags[i] == 1;
    }
}

void Sound_page::move_trackbar(int which, int position, _GAMECONFIG& s) {
    if (which < 0 || which > 2) return;
    volume[which] = std::clamp(position, 0, 100);
    s.bgm_volume = static_cast<uint8_t>(volume[BGM]);
    s.se_volume = static_cast<uint8_t>(volume[SE]);
    s.cv_volume = static_cast<uint8_t>(volume[CV]);
}

void Sound_page::commit(_GAMECONFIG& s) const {
    s.bgm = enabled[BGM] ? 1 : 0;
    s.se = enabled[SE] ? 1 : 0;
    s.cv = enabled[CV] ? 1 : 0;
}

// --- Input page -----------------------------------------------------------------

void Input_page::open(const _GAMECONFIG& s) {
    const _KEYCONFIG& k = s.keyconfig;
    sensitivity_shown = k.mouse_sensitivity;
    sensitivity_position = std::clamp<int>(k.mouse_sensitivity, SENSITIVITY_MIN, SENSITIVITY_MAX);
    invert_y = k.invert_y == 1;
    use_pad = k.layout != 0;
    mouse_look = k.layout == 2;
}

void Input_page::move_trackbar(int position, _GAMECONFIG& s) {
    sensitivity_position = std::clamp(position, SENSITIVITY_MIN, SENSITIVITY_MAX);
    sensitivity_shown = sensitivity_position;
    s.keyconfig.mouse_sensitivity = static_cast<uint8_t>(sensitivity_position);
}

void Input_page::commit(_GAMECONFIG& s) const {
    s.keyconfig.invert_y = invert_y ? 1 : 0;
    s.keyconfig.layout = !use_pad ? 0 : mouse_look ? 2 : 1;
}

// --- Network page ---------------------------------------------------------------

std::string Network_page::preset_label(int index, const _NETCONFIG& p) {
    std::string label = format_text("#%d ", index);
    if (p.used == 1) {
        label += field_text(p.ip_addr, sizeof p.ip_addr);
        label += format_text(": %d", p.port);
    }
    // At most 31 bytes, not splitting a character of the address.
    label.resize(qv::cp932_cut_length(label, 31));
    return label;
}

void Network_page::open(const Settings_targets& t) {
    preset_labels.clear();
    for (int n = 0; n < 8; ++n) preset_labels.push_back(preset_label(n, t.settings.presets[n]));
    choose_preset(0);
    show_connection(*this, t.connection);
    Battle_record record;
    std::memcpy(&record, t.battle_record.data(), sizeof record);
    int32_t sums[BATTLE_COUNTERS];
    sum_battle_records(record, sums);
    totals = format_text("撃墜数  % 3d   墜落数  % 3d   勝敗数  % 3d 勝   % 3d 敗", sums[BATTLE_KILLS], sums[BATTLE_DOWNS],
                         sums[BATTLE_WINS], sums[BATTLE_LOSSES]);
}

void Network_page::choose_preset(int index) {
    if (index < 0 || static_cast<size_t>(index) >= preset_labels.size()) return;
    preset_selected = index;
    preset_text.set(preset_labels[static_cast<size_t>(index)]);
}

int Network_page::named_preset() const {
    for (int n = 0; n < 8; ++n) {
        const std::string prefix = format_text("#%d ", n);
        if (preset_text.text.compare(0, 3, prefix) == 0) return n;
    }
    return -1;
}

void Network_page::load_preset(const _GAMECONFIG& s) {
    const int n = named_preset();
    if (n < 0 || s.presets[n].used != 1) return;
    show_connection(*this, s.presets[n]);
}

void Network_page::save_preset(_GAMECONFIG& s, std::vector<Message_box>& messages) {
    const int n = named_preset();
    if (n < 0) return;
    _NETCONFIG& p = s.presets[n];
    take_numbers(*this, p, messages);
    take_texts(*this, p);
    p.used = 1;
    preset_labels[static_cast<size_t>(n)] = preset_label(n, p);
    choose_preset(n);
}

void Network_page::commit(_NETCONFIG& c, std::vector<Message_box>& messages) const {
    take_numbers(*this, c, messages);
    take_texts(*this, c);
}
