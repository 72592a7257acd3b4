#include "client/shell/text_entry.h"

#include "client/shell/render_device.h"
#include "client/shell/text_draw.h"
#include "platform/os/cp932_chars.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies at most max_bytes of src into dst (cut on a character boundary, never after
// a lone lead byte at the cut) and terminates it. Returns the length copied.
size_t copy_text(char* dst, const char* src, size_t max_bytes) {
    size_t n = qv::cp932_prefix_bytes(src, max_bytes);
    std::memmove(dst, src, n);
    dst[n] = '\0';
    return n;
}

// A lone lead byte at the end of the entered text would join the next typed
// character into a double-byte one: it is dropped.
void drop_lone_lead_at_end(char* text) {
    const size_t k = std::strlen(text);
    if (k > 0 && qv::cp932_text_lead(static_cast<uint8_t>(text[k - 1])) && qv::cp932_prefix_bytes(text, k - 1) == k - 1)
        text[k - 1] = '\0';
}

// The most bytes the entry takes: its own limit within the typed bound.
size_t entry_limit(const _TEXTENTRY& e) {
    return static_cast<size_t>(std::clamp<int32_t>(e.limit, 0, TEXT_ENTRY_MAX_TYPED));
}

// Appends src to the entered text, keeping the entry's limit and whole characters.
void append_entered(_TEXTENTRY& e, const char* src) {
    char joined[TEXT_ENTRY_BUFFER];
    size_t have = copy_text(joined, e.entered, TEXT_ENTRY_BUFFER - 1);
    copy_text(joined + have, src, TEXT_ENTRY_BUFFER - 1 - have);
    copy_text(e.entered, joined, entry_limit(e));
    drop_lone_lead_at_end(e.entered);
}

void show_entered(_TEXTENTRY& e) { copy_text(e.display, e.entered, TEXT_ENTRY_BUFFER - 1); }

// "CP932にない文字は入力できません" in CP932: typed letters the code page lacks are
// refused with these words where they were typed, not dropped silently.
constexpr const char REFUSED_NOTE[] = "\x43\x50\x39\x33\x32\x82\xc9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xcd"
                                      "\x93\xfc\x97\xcd\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";

void set_ime(qv::gfx::Window* window, bool open) {
    if (window && window->ime_open() != open) window->set_ime_open(open);
}

// A caret or underline: the shadow one pixel right and down, then white.
void shadowed_bar(qv::gfx::Device* device, int left, int top, int right, int bottom) {
    fill_rect(device, TEXT_SHADOW_COLOUR, static_cast<float>(left + 1), static_cast<float>(top + 1),
              static_cast<float>(right + 1), static_cast<float>(bottom + 1));
    fill_rect(device, TEXT_COLOUR, static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
              static_cast<float>(bottom));
}

} // namespace

bool begin_text_entry(_TEXTENTRY& e, qv::gfx::Window* window) {
    set_ime(window, true);
    e.ime_window = window;
    e.done = 0;
    e.enter_seen = 0;
    std::memset(e.scratch, 0, sizeof e.scratch);
    std::memset(e.entered, 0, sizeof e.entered);
    std::memset(e.display, 0, sizeof e.display);
    std::memset(e.note, 0, sizeof e.note);
    e.limit = TEXT_ENTRY_MAX_TYPED;
    return true;
}

void set_text_entry_limit(_TEXTENTRY& e, int bytes) {
    e.limit = std::clamp(bytes, 0, TEXT_ENTRY_MAX_TYPED);
    copy_text(e.entered, e.entered, entry_limit(e));
    drop_lone_lead_at_end(e.entered);
    show_entered(e);
}

void close_ime(_TEXTENTRY& e) { set_ime(e.ime_window, false); }

void keep_text_entry_open(_TEXTENTRY& e) {
    e.done = 0;
    set_ime(e.ime_window, true);
}

void set_text_entry(const char* text, _TEXTENTRY& e, int n) {
    if (!text || n < 0) n = 0;
    size_t limit = std::min({static_cast<size_t>(n), size_t{TEXT_ENTRY_BUFFER - 1}, entry_limit(e)});
    if (text) {
        copy_text(e.entered, text, limit);
    } else {
        e.entered[0] = '\0';
    }
    drop_lone_lead_at_end(e.entered);
    show_entered(e);
}

int take_text_entry(_TEXTENTRY& e, char* out, int8_t n) {
    if (out && n >= 1) copy_text(out, e.entered, static_cast<size_t>(n - 1));
    const int done = e.done;
    if (done == 0) return 0;
    e.entered[0] = '\0';
    e.display[0] = '\0';
    e.done = 0;
    return done;
}

int text_entry_message(const qv::Win_message& m, _TEXTENTRY& e, qv::gfx::Window* window) {
    using qv::Msg;
    switch (m.type) {
    case Msg::keydown:
        if (m.vk == qv::VK_BACK) {
            e.note[0] = '\0';
            // The last character starts where a walk from the start last stopped.
            size_t last = 0, i = 0;
            for (size_t n; (n = qv::cp932_char_bytes(e.entered + i)) != 0; i += n) last = i;
            e.entered[last] = '\0';
            show_entered(e);
            return 1;
        }
        if (m.vk == qv::VK_RETURN) {
            e.enter_seen = 1;
            if (e.entered[0] != '\0') {
                e.done = 1;
            } else {
                e.done = 2;
                set_ime(window ? window : e.ime_window, false);
            }
            return 0;
        }
        return 1;
    case Msg::char_input:
        if (m.wparam >= 32 && m.wparam <= 126) {
            const size_t len = std::strlen(e.entered);
            e.note[0] = '\0';
            if (len < entry_limit(e)) {
                e.entered[len] = static_cast<char>(m.wparam);
                e.entered[len + 1] = '\0';
                show_entered(e);
            }
        }
        return 1;
    case Msg::ime_start_composition:
        return 0;
    case Msg::ime_end_composition:
        show_entered(e);
        return 0;
    case Msg::ime_composition:
        copy_text(e.scratch, m.text.c_str(), TEXT_ENTRY_BUFFER - 1);
        if (m.lparam & qv::GCS_RESULTSTR) {
            // The finished string joins the entered text within the typed limit; the
            // display shows what was kept.
            append_entered(e, e.scratch);
            if (!m.refused.empty()) copy_text(e.note, REFUSED_NOTE, sizeof e.note - 1);
            else e.note[0] = '\0';
            show_entered(e);
        } else if (m.lparam & qv::GCS_COMPSTR) {
            // The composition is shown as far as the entry would keep it.
            size_t have = copy_text(e.display, e.entered, TEXT_ENTRY_BUFFER - 1);
            const size_t room = entry_limit(e) > have ? entry_limit(e) - have : 0;
            copy_text(e.display + have, e.scratch, std::min(room, TEXT_ENTRY_BUFFER - 1 - have));
        }
        return 0;
    default:
        return 1;
    }
}

void draw_text_entry(qv::gfx::Font* font, qv::gfx::Device* device, const _TEXTENTRY& e, int x, int y, int frame,
                     int max_width, int h, float sr, float sg, float sb, float sa) {
    const int W = text_width_for_font(e.display, h);
    const int E = text_width_for_font(e.entered, h);
    const bool caret = frame % 60 < 30;
    const bool composing = W - E >= 1;
    if (e.note[0] != '\0') draw_text_rgba(font, e.note, x, y + 2 * h + 8, sr, sg, sb, sa, 1.0f, 1.0f, 1.0f, 1.0f);
    if (W < max_width) {
        draw_text_rgba(font, e.display, x, y, sr, sg, sb, sa, 1.0f, 1.0f, 1.0f, 1.0f);
        if (caret) shadowed_bar(device, x + W, y, x + W + 2, y + h);
        if (composing) shadowed_bar(device, x + E, y + h - 1, x + W, y + h);
        return;
    }
    // The break at the entry's own font widths, so that the first line keeps to max_width.
    int k = 0;
    const int n = text_fit_bytes_for_font(e.display, k, max_width, h);
    char first[TEXT_ENTRY_BUFFER];
    std::memcpy(first, e.display, static_cast<size_t>(k));
    first[k] = '\0';
    const char* rest = e.display + k;
    const int W2 = text_width_for_font(rest, h);
    draw_text_rgba(font, first, x, y, sr, sg, sb, sa, 1.0f, 1.0f, 1.0f, 1.0f);
    draw_text_rgba(font, rest, x, y + 16, sr, sg, sb, sa, 1.0f, 1.0f, 1.0f, 1.0f);
    if (caret) shadowed_bar(device, x + W2, y + h + 4, x + W2 + 2, y + 2 * h + 4);
    if (!composing) return;
    if (E > max_width) {
        // The composition lies wholly on the second line.
        shadowed_bar(device, x + E - n, y + 2 * h + 3, x + W2, y + 2 * h + 4);
    } else {
        shadowed_bar(device, x + E, y + h - 1, x + n, y + h);
        shadowed_bar(device, x, y + 2 * h + 3, x + W2, y + 2 * h + 4);
    }
}

_TEXTENTRY text_entry_tail(const _TEXTENTRY& e, int max_width, int h) {
    _TEXTENTRY view = e;
    const size_t display_bytes = strnlen(e.display, sizeof e.display - 1);
    size_t drop = 0;
    while (drop < display_bytes && text_width_for_font(e.display + drop, h) >= max_width)
        drop += qv::cp932_char_bytes(e.display + drop);
    if (drop == 0) return view;
    const size_t entered_bytes = strnlen(e.entered, sizeof e.entered - 1);
    std::memcpy(view.display, e.display + drop, display_bytes - drop);
    view.display[display_bytes - drop] = '\0';
    const size_t entered_drop = std::min(drop, entered_bytes);
    std::memcpy(view.entered, e.entered + entered_drop, entered_bytes - entered_drop);
    view.entered[entered_bytes - entered_drop] = '\0';
    return view;
}
