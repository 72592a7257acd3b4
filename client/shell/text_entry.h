#pragma once
// Chat and name entry: one text-entry context, fed the window's key and input-method
// messages while an entry is open, drawn with a blinking caret and the composition
// string underlined. Text is CP932; what is typed is kept to 110 bytes (or to the
// shorter length of the field the entry fills), always cut on a character boundary,
// and no buffer is ever overrun.
#include "platform/gfx/device.h"
#include "platform/gfx/font.h"
#include "platform/gfx/messages.h"
#include "platform/gfx/video.h"

#include <cstdint>

inline constexpr int TEXT_ENTRY_BUFFER = 1024;
inline constexpr int TEXT_ENTRY_MAX_TYPED = 110;
inline constexpr int TEXT_ENTRY_NOTE = 96;

struct _TEXTENTRY {
    qv::gfx::Window* ime_window;         // the window whose input method the entry opened
    char scratch[TEXT_ENTRY_BUFFER];     // the input-method string just read
    char entered[TEXT_ENTRY_BUFFER];     // the confirmed text
    char display[TEXT_ENTRY_BUFFER];     // entered text followed by the composition string
    uint8_t done;                        // 0 editing, 1 Enter with text, 2 Enter on empty text
    uint8_t enter_seen;                  // Enter was pressed during this entry
    char note[TEXT_ENTRY_NOTE];          // said under the entry: typed letters it refused
    int32_t limit = TEXT_ENTRY_MAX_TYPED;  // the most bytes the entry takes (its field's length)
};

// Opens the window's input method, empties the three buffers and clears both flags;
// the entry takes up to TEXT_ENTRY_MAX_TYPED bytes.
bool begin_text_entry(_TEXTENTRY& entry, qv::gfx::Window* window);
// The entry takes no more than bytes (0..TEXT_ENTRY_MAX_TYPED) from now on: a field
// that keeps fewer bytes than an entry takes stops taking letters where it stops
// keeping them, so that what is shown is what is kept. Text already entered beyond
// it is cut, never inside a character.
void set_text_entry_limit(_TEXTENTRY& entry, int bytes);
// Closes the input method the entry opened, when it is open.
void close_ime(_TEXTENTRY& entry);
// For an owner that keeps its entry open past Enter: clears done (the text stays) and
// opens the input method again, which Enter on empty text closed, so the entry goes on
// hearing what is typed.
void keep_text_entry_open(_TEXTENTRY& entry);
// Puts n bytes of text (less when the text ends sooner or the entry's limit is lower;
// cut on a character boundary) into the entered and display texts.
void set_text_entry(const char* text, _TEXTENTRY& entry, int n);
// Copies at most n - 1 bytes of the entered text into out, never half a character,
// terminated (nothing when n < 1). When the entry is done, empties it, clears done
// and returns the former done value; otherwise returns 0 and leaves it as it is.
int take_text_entry(_TEXTENTRY& entry, char* out, int8_t n);
// One window message while the entry is open: 0 when it was used up, 1 when the
// window procedure should go on with it.
int text_entry_message(const qv::Win_message& msg, _TEXTENTRY& entry, qv::gfx::Window* window);
// The display text at (x, y) with its shadow, on one line or wrapped once onto a
// second line 16 pixels lower when wider than max_width, the caret (shown while
// frame mod 60 < 30) after it and the composition string underlined. A note of letters
// refused stands under the lines until the next character is typed or removed.
void draw_text_entry(qv::gfx::Font* font, qv::gfx::Device* device, const _TEXTENTRY& entry, int x, int y,
                     int frame, int max_width, int font_height, float shadow_r, float shadow_g, float shadow_b,
                     float shadow_a);
// The entry as a field one line wide shows it: its texts without as many leading
// characters as it takes for the display text to be narrower than max_width at the
// font's widths, so that the end, where typing goes on, stays in view.
_TEXTENTRY text_entry_tail(const _TEXTENTRY& entry, int max_width, int font_height);
