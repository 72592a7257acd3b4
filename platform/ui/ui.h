#pragma once
// Dialog drawing on the client's window: an immediate-mode widget set drawn with
// OpenGL into the window's back buffer, fed by the events the event pump drains.
// Callers say every frame what a dialog holds (windows, texts, buttons, check boxes,
// radio buttons, trackbars, edit fields, combo boxes) and learn from the results what
// the user did. Texts are UTF-8; positions and sizes are pixels inside the dialog
// window's client area (below its title bar).
//
// Main thread only; one Ui at a time.
#include "platform/gfx/events.h"
#include "platform/gfx/video.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ui {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

// The pixel height of the dialog font (IPA Gothic; half-width characters are half as wide).
inline constexpr float FONT_PIXELS = 13.0f;
// Height of a dialog window's title bar, above its client area (the font and a frame
// of three pixels above and below it).
inline constexpr float TITLE_BAR_PIXELS = FONT_PIXELS + 6.0f;

// What an edit field accepts: given the whole text as typed (UTF-8), the text the
// field keeps. Characters the function drops are refused as they are typed; a typed
// character it keeps as another (one the field's code page stores as its own form) is
// typed as that one.
struct Text_filter {
    std::string (*accept)(std::string_view typed_utf8, const void* context) = nullptr;
    const void* context = nullptr;
};

class Ui {
public:
    Ui();
    ~Ui();
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // Make the widget context, the dialog font (IPA Gothic with every character of
    // code page 932) and the GL objects on the window's context, with a back buffer of
    // the window's size. False, with the reason, when that fails.
    bool create(gfx::Window& window, std::string& why);
    // Free everything made by create (the window and its context stay).
    void destroy();
    bool exists() const;

    // Take the pumped events into the widgets: install on the pump while dialogs run.
    void attach(gfx::Event_pump& pump);
    void detach(gfx::Event_pump& pump);

    // One frame: begin, then the widget calls, then end, which draws the frame into the
    // back buffer (cleared to the desktop colour) and presents it.
    void begin_frame(float seconds);
    void end_frame();

    // A text field has the keyboard (typed text goes there).
    bool text_input_active() const;
    // A drop-down list is open (as of the last frame).
    bool list_open() const;
    // Esc meets an open drop-down list first: when one is open it closes at the next
    // frame and this is true (the key was the list's); else false, and the key is the
    // dialog's. A second call before that frame is false.
    bool close_open_list();

    // Internal state (platform/ui only).
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Widgets: valid between begin_frame and end_frame, inside begin_window/end_window.

// A dialog window of the given client size, centred on the back buffer, with its
// title. A disabled window is drawn but takes no input (its modal child is open);
// the window that is not disabled is brought to the front when it first appears.
// id keeps a window the same while its title changes.
void begin_window(const char* id, const char* title, float width, float height, bool disabled);
void end_window();

// Pixel width of a text in the dialog font (its widest line).
float text_width(std::string_view utf8);
// Pixel width of the back buffer the dialogs are drawn on.
float display_width();

// Static text at (x, y); line feeds start new lines. wrap_width > 0 wraps at blanks.
void label(float x, float y, std::string_view utf8, float wrap_width = 0.0f);
// The box a label at (x, y) takes (wrap_width as label's).
Rect label_box(float x, float y, std::string_view utf8, float wrap_width = 0.0f);
// A note at (x, y) drawn over whatever lies there, on a framed background of its own
// (what a field says about what was typed into it); wrap_width > 0 wraps its lines
// there. note_box is the box it takes, frame included.
void note(float x, float y, std::string_view utf8, float wrap_width = 0.0f);
Rect note_box(float x, float y, std::string_view utf8, float wrap_width = 0.0f);
// A group box: a frame with its title on the top edge.
void group_box(const Rect& r, const char* title);
// Push button; true when clicked.
bool button(const char* id, const Rect& r, const char* text);
// A tab of a tab control, drawn raised when selected; true when clicked.
bool tab(const char* id, const Rect& r, const char* text, bool selected);
// Check box with its label; true when clicked (value is then flipped).
bool check_box(const char* id, float x, float y, const char* text, bool& value);
// Radio button with its label; true when clicked.
bool radio_button(const char* id, float x, float y, const char* text, bool selected);
// Horizontal trackbar over min..max; true when the user moved it (value changed).
bool trackbar(const char* id, const Rect& r, int& value, int min, int max);
// Single-line edit field; true when the text changed (text is then the accepted text).
bool edit(const char* id, const Rect& r, std::string& utf8, size_t max_bytes, const Text_filter& filter);
// Drop-down list: selected is -1 for none; true when an item was chosen.
bool drop_list(const char* id, const Rect& r, int& selected, const std::vector<std::string>& items);

// A list box of lines (one selectable item a line, scrolled when they do not fit):
// selected is -1 for none; true when an item was clicked.
bool list_box(const char* id, const Rect& r, int& selected, const std::vector<std::string>& items);

// Editable drop-down combo box: an edit field with a list under its arrow. Choosing
// an item puts it into the text and selects it.
enum class Combo_event { none, edited, chosen };
Combo_event edit_combo(const char* id, const Rect& r, std::string& utf8, int& selected,
                       const std::vector<std::string>& items, size_t max_bytes, const Text_filter& filter);

} // namespace qv::ui
