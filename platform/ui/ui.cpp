/*
 * Draws dialogs with Dear ImGui into the window's back buffer and reports what the user did as the
 * widgets' return values. Events that arrive through Impl::hook wait in a queue until begin_frame
 * hands them to the library; the widget functions then lay out and test their items, and end_frame
 * renders, presents and switches the input method. The widget functions take no Ui: they work on
 * the library's current context and on g_frame, both set up by create. Each begin_window needs its
 * own end_window, closed in nesting order.
 */
#include "platform/ui/ui.h"

#include "platform/gfx/font.h"
#include "platform/ui/ui_local.h"

#include <SDL.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>

namespace qv::ui {

namespace {

// The colour around the dialogs.
constexpr uint32_t DESKTOP_COLOUR = 0xFF3A5F7Fu;

// What the current frame's widget calls are inside of.
struct Frame_state {
    // Used as a stack: end_window takes no argument and reads the last entry to know whether it
    // has a BeginDisabled to undo.
    std::vector<bool> disabled;     // per open window: it was begun disabled
    std::string front;              // the enabled window of the last frame
    std::string front_this_frame;   // and of this one
};
// Shared by the frame calls and the free widget functions. front outlives the frame so that
// begin_window can tell a newly enabled window from one that already was; the other two members
// start empty in each frame.
Frame_state g_frame;

ImVec2 add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

// The library shows the part before "##" but hashes the whole string. Two buttons with the same
// text stay apart by id, and an empty text shows nothing; a widget whose text changes counts as a
// new one, unlike a window, whose name uses "###".
std::string widget_label(const char* text, const char* id) { return std::string(text) + "##" + id; }

// Columns a character takes in the monospaced face: 1 for ASCII and half-width
// katakana, 2 for the rest.
int columns_of(char32_t c) { return (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) ? 1 : 2; }

// Tabs become blanks up to the next stop of eight columns (the library draws no tabs).
std::string expand_tabs(std::string_view text) {
    std::string out;
    int column = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\t') {
            // Adds at least one blank, so a tab at a stop moves on to the next: in "ab\tc" the
            // column goes from 2 to 8 with six blanks, and a tab at column 8 gives eight.
            do {
                out.push_back(' ');
                ++column;
            } while (column % 8 != 0);
            ++i;
            continue;
        }
        // The line feed counts as one column below, so -1 makes the next line start at column 0.
        if (b == '\n') column = -1;
        unsigned int c = 0;
        const int len = ImTextCharFromUtf8(&c, text.data() + i, text.data() + text.size());
        // When the decoder reports no length, one byte is copied as it is, so the loop moves
        // forward on any input.
        out.append(text.substr(i, static_cast<size_t>(len > 0 ? len : 1)));
        i += static_cast<size_t>(len > 0 ? len : 1);
        column += b == '\n' ? 1 : columns_of(c);
    }
    return out;
}

// The edit field's callback: refuses typed characters the filter would drop and puts
// the filter's text back after an edit that added several characters at once.
struct Filter_call {
    const Text_filter* filter;
    const char* text_before;    // the field's text when the frame began
};

// The character filter runs before a character enters the field, and returning 1 drops it. The
// edit event runs after the buffer changed and judges the whole text, which covers pastes and
// several characters typed in one frame, since each of those was tried alone against the text from
// the frame's start.
int filter_callback(ImGuiInputTextCallbackData* data) {
    const auto* call = static_cast<const Filter_call*>(data->UserData);
    const Text_filter& f = *call->filter;
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, data->EventChar);
        const std::string_view before(call->text_before);
        // The character is tried at the end of the old text, wherever the caret stands; the edit
        // event later judges the text in its real order.
        const std::string typed = std::string(before) + utf8;
        const std::string kept = f.accept(typed, f.context);
        if (kept == typed) return 0;
        // Kept as one other character (a wave dash the code page holds as its full-width
        // tilde): that character is typed, so the letter never vanishes.
        if (kept.size() > before.size() && kept.compare(0, before.size(), before) == 0) {
            // The replacement is taken only if the filter left the old text untouched and added
            // exactly one character: the decoded length must reach the end of kept. Two added
            // characters, or a changed beginning, refuse the key.
            const char* rest = kept.data() + before.size();
            const char* end = kept.data() + kept.size();
            unsigned int c = 0;
            if (ImTextCharFromUtf8(&c, rest, end) == end - rest && c != 0 && c <= IM_UNICODE_CODEPOINT_MAX) {
                data->EventChar = static_cast<ImWchar>(c);
                return 0;
            }
        }
        return 1;
    }
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
        const std::string_view typed(data->Buf, static_cast<size_t>(data->BufTextLen));
        const std::string kept = f.accept(typed, f.context);
        if (kept != typed) {
            // The buffer belongs to the library while the field is active, so the text is replaced
            // through its own calls, which also keep length and caret right. The caret ends up
            // behind the kept text.
            data->DeleteChars(0, data->BufTextLen);
            data->InsertChars(0, kept.data(), kept.data() + kept.size());
        }
    }
    return 0;
}

const char* get_clipboard(void*) {
    // The library gets a bare pointer, so the text must outlive the call; it stays valid until the
    // next clipboard read. SDL's own copy is freed here, and a null result reads as empty text.
    static std::string text;
    char* t = SDL_GetClipboardText();
    text = t ? t : "";
    SDL_free(t);
    return text.c_str();
}

void set_clipboard(void*, const char* text) { SDL_SetClipboardText(text); }

} // namespace

struct Ui::Impl {
    gfx::Window* window = nullptr;
    ImGuiContext* context = nullptr;
    Gl_renderer renderer;
    Input_queue input;
    std::vector<ImWchar> ranges;   // read by the atlas while it is built
    int width = 0, height = 0;
    bool ime_open = false;
    bool close_lists = false;   // Esc closed the open list: done at the next frame

    // A plain function with a context pointer, as the pump's hook needs. It only queues the event;
    // the library sees it in begin_frame.
    static void hook(const SDL_Event& e, void* self) { static_cast<Impl*>(self)->input.take(e); }
};

Ui::Ui() : impl_(std::make_unique<Impl>()) {}
Ui::~Ui() { destroy(); }

bool Ui::exists() const { return impl_->context != nullptr; }

bool Ui::create(gfx::Window& window, std::string& why) {
    // Calling create again starts from nothing. Failures before the context exists return
    // directly; later ones go through destroy, so exists() is false after any failure.
    destroy();
    Impl& d = *impl_;
    window.client_size(d.width, d.height);
    if (d.width <= 0 || d.height <= 0 || !window.create_back_buffer(d.width, d.height)) {
        why = "no drawing surface for the dialogs";
        return false;
    }
    // Tried first because the library's font loader asserts on a file it cannot open; this way the
    // caller gets a reason instead.
    if (std::FILE* f = std::fopen(gfx::FONT_FACE_PATH, "rb")) {
        std::fclose(f);
    } else {
        why = std::string("the dialog font is missing: ") + gfx::FONT_FACE_PATH;
        return false;
    }
    IMGUI_CHECKVERSION();
    d.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(d.context);
    ImGuiIO& io = ImGui::GetIO();
    // Without file names the library writes no settings or log file.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.GetClipboardTextFn = &get_clipboard;
    io.SetClipboardTextFn = &set_clipboard;
    install_key_map(io);

    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.FrameRounding = 0.0f;
    style.PopupRounding = 0.0f;
    style.WindowPadding = ImVec2(4.0f, 4.0f);
    // Gives (19 - 13) / 2 = 3 pixels above and below the text. The library makes a title bar as
    // high as the font plus twice this padding, which is 19, the height client_pos and
    // begin_window count on.
    style.FramePadding = ImVec2(4.0f, (TITLE_BAR_PIXELS - FONT_PIXELS) * 0.5f);
    style.FrameBorderSize = 1.0f;
    style.WindowBorderSize = 1.0f;

    // Kept in Impl because the atlas holds only a pointer to the ranges; they must stay alive
    // until the font is built.
    d.ranges = cp932_glyph_ranges();
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ImFontConfig config;
    config.OversampleH = 1;
    config.OversampleV = 1;
    if (!io.Fonts->AddFontFromFileTTF(gfx::FONT_FACE_PATH, FONT_PIXELS, &config, d.ranges.data())) {
        why = "the dialog font cannot be read";
        destroy();
        return false;
    }
    if (!d.renderer.create(why) || !d.renderer.upload_font(*io.Fonts, why)) {
        destroy();
        return false;
    }
    // Set last, so destroy after a failed create has no window whose input method it would touch.
    d.window = &window;
    // The state is global and may hold the front window of an earlier Ui; emptied, the first
    // enabled window takes the focus again.
    g_frame = Frame_state{};
    return true;
}

// Works in any state, including before create and twice in a row: each handle is tested or reset.
// The input method is closed if a text field had it open, since no later end_frame would do so.
void Ui::destroy() {
    Impl& d = *impl_;
    d.renderer.destroy();
    if (d.context) ImGui::DestroyContext(d.context);
    d.context = nullptr;
    if (d.window && d.ime_open) d.window->set_ime_open(false);
    d.ime_open = false;
    d.window = nullptr;
    d.input.clear();
    d.close_lists = false;
    d.ranges.clear();
}

// The pump is given a raw pointer to Impl, so detach must come before this Ui is destroyed;
// destroy() does not take the hook off.
void Ui::attach(gfx::Event_pump& pump) { pump.set_raw_event_hook(&Impl::hook, impl_.get()); }
void Ui::detach(gfx::Event_pump& pump) { pump.set_raw_event_hook(nullptr, nullptr); }

void Ui::begin_frame(float seconds) {
    Impl& d = *impl_;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(d.width), static_cast<float>(d.height));
    // The library asserts on a time step that is not positive, so zero or negative seconds become
    // 0.0001.
    io.DeltaTime = seconds > 0.0001f ? seconds : 0.0001f;
    // Must come before NewFrame, which works out clicks, keys and hovering from the input handed
    // over so far.
    d.input.apply(io);
    ImGui::NewFrame();
    // Closes every open popup from the lowest level up and gives the focus back to the window
    // beneath. It waits for this point so that the popup stack does not change in the middle of a
    // frame's widget calls.
    if (d.close_lists) ImGui::ClosePopupToLevel(0, true);
    d.close_lists = false;
    g_frame.disabled.clear();
    g_frame.front_this_frame.clear();
}

void Ui::end_frame() {
    Impl& d = *impl_;
    ImGui::Render();
    d.window->bind_back_buffer();
    gfx::clear_bound_target(DESKTOP_COLOUR, 1.0f);
    d.renderer.render(*ImGui::GetDrawData(), d.window->back_buffer_width(), d.window->back_buffer_height());
    d.window->present();
    // If no enabled window was begun this frame, front becomes empty and the next one to appear
    // takes the focus.
    g_frame.front = g_frame.front_this_frame;
    // The input method is open while a text field has the keyboard.
    const bool want = ImGui::GetIO().WantTextInput;
    // The window is told only of changes, not in every frame.
    if (want != d.ime_open) {
        d.window->set_ime_open(want);
        d.ime_open = want;
    }
}

bool Ui::text_input_active() const { return impl_->context && ImGui::GetIO().WantTextInput; }

bool Ui::list_open() const { return impl_->context && impl_->context->OpenPopupStack.Size > 0; }

bool Ui::close_open_list() {
    // The popup stack still holds the list until the next begin_frame, so the flag is what makes a
    // second call return false.
    if (!list_open() || impl_->close_lists) return false;
    impl_->close_lists = true;
    return true;
}

float text_width(std::string_view utf8) {
    const std::string text = expand_tabs(utf8);
    return ImGui::CalcTextSize(text.c_str()).x;
}

float display_width() { return ImGui::GetIO().DisplaySize.x; }

// The library measures from the window's top left corner, title bar included: client (10, 5)
// becomes (10, 24).
ImVec2 client_pos(float x, float y) { return ImVec2(x, y + TITLE_BAR_PIXELS); }

void begin_window(const char* id, const char* title, float width, float height, bool disabled) {
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot of one half puts the window's middle, not its corner, on the middle of the
    // display.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, height + TITLE_BAR_PIXELS), ImGuiCond_Always);
    if (!disabled) {
        // Focus is asked for only when the enabled window changes; asking in every frame would
        // take it from an open list. When a modal child closes, front still names the child, so
        // its parent is brought forward again.
        if (g_frame.front != id) ImGui::SetNextWindowFocus();
        g_frame.front_this_frame = id;
    }
    // Only the part from "###" on makes the window's identity, so a new title keeps the same
    // window.
    const std::string name = std::string(title) + "###" + id;
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    if (disabled) ImGui::BeginDisabled(true);
    g_frame.disabled.push_back(disabled);
}

void end_window() {
    // A call with no open window does nothing. Otherwise the disabled block is ended before the
    // window, the reverse of begin_window, as the library requires.
    if (g_frame.disabled.empty()) return;
    if (g_frame.disabled.back()) ImGui::EndDisabled();
    g_frame.disabled.pop_back();
    ImGui::End();
}

void label(float x, float y, std::string_view utf8, float wrap_width) {
    const std::string text = expand_tabs(utf8);
    const ImVec2 at = client_pos(x, y);
    ImGui::SetCursorPos(at);
    // The wrap position is an x inside the window, not a width, so the start is added.
    if (wrap_width > 0.0f) ImGui::PushTextWrapPos(at.x + wrap_width);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    if (wrap_width > 0.0f) ImGui::PopTextWrapPos();
}

// Expands tabs and wraps as label does, so the box matches what is drawn; -1 tells the library not
// to wrap.
Rect label_box(float x, float y, std::string_view utf8, float wrap_width) {
    const std::string text = expand_tabs(utf8);
    const ImVec2 size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size(), false,
                                            wrap_width > 0.0f ? wrap_width : -1.0f);
    return {x, y, size.x, size.y};
}

Rect note_box(float x, float y, std::string_view utf8, float wrap_width) {
    const std::string text(utf8);
    const ImVec2 size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size(), false,
                                            wrap_width > 0.0f ? wrap_width : -1.0f);
    // Three pixels on the left and right and two above and below, matching the text offset in
    // note: a text of 50 by 13 gives a box of 56 by 17.
    return {x, y, size.x + 6.0f, size.y + 4.0f};
}

void note(float x, float y, std::string_view utf8, float wrap_width) {
    const std::string text(utf8);
    // The foreground list lies over all windows and takes display coordinates, so the window's
    // position is added to the client position.
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const ImVec2 at = add(ImGui::GetWindowPos(), client_pos(x, y));
    const Rect box = note_box(x, y, utf8, wrap_width);
    const ImVec2 end(at.x + box.w, at.y + box.h);
    draw->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_PopupBg));
    draw->AddRect(at, end, ImGui::GetColorU32(ImGuiCol_Border));
    draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + 3.0f, at.y + 2.0f),
                  ImGui::GetColorU32(ImGuiCol_Text), text.c_str(), text.c_str() + text.size(),
                  wrap_width > 0.0f ? wrap_width : 0.0f);
}

void group_box(const Rect& r, const char* title) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetWindowPos();
    // The frame starts half a line down so that its top edge runs through the middle of the title.
    // The title's background is then painted over the edge, and the text goes on last.
    const float half = ImGui::GetFontSize() * 0.5f;
    draw->AddRect(add(origin, client_pos(r.x, r.y + half)), add(origin, client_pos(r.x + r.w, r.y + r.h)),
                  ImGui::GetColorU32(ImGuiCol_Border));
    const ImVec2 size = ImGui::CalcTextSize(title);
    const ImVec2 at = add(origin, client_pos(r.x + 8.0f, r.y));
    draw->AddRectFilled(ImVec2(at.x - 2.0f, at.y), ImVec2(at.x + size.x + 2.0f, at.y + size.y),
                        ImGui::GetColorU32(ImGuiCol_WindowBg));
    draw->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), title);
}

bool button(const char* id, const Rect& r, const char* text) {
    ImGui::SetCursorPos(client_pos(r.x, r.y));
    return ImGui::Button(widget_label(text, id).c_str(), ImVec2(r.w, r.h));
}

bool tab(const char* id, const Rect& r, const char* text, bool selected) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(selected ? ImGuiCol_WindowBg : ImGuiCol_Tab));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetColorU32(ImGuiCol_TabHovered));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImGui::GetColorU32(ImGuiCol_TabActive));
    // The selected tab stands two pixels higher, joined to its page.
    const Rect at = selected ? Rect{r.x, r.y - 2.0f, r.w, r.h + 2.0f} : r;
    const bool clicked = button(id, at, text);
    ImGui::PopStyleColor(3);
    return clicked;
}

bool check_box(const char* id, float x, float y, const char* text, bool& value) {
    ImGui::SetCursorPos(client_pos(x, y));
    return ImGui::Checkbox(widget_label(text, id).c_str(), &value);
}

bool radio_button(const char* id, float x, float y, const char* text, bool selected) {
    ImGui::SetCursorPos(client_pos(x, y));
    // The caller's choice is not changed here; it has to act on a true result.
    return ImGui::RadioButton(widget_label(text, id).c_str(), selected);
}

bool trackbar(const char* id, const Rect& r, int& value, int min, int max) {
    ImGui::SetCursorPos(client_pos(r.x, r.y));
    ImGui::SetNextItemWidth(r.w);
    // The empty format hides the number on the bar, and the clamp flag also holds values typed
    // into the bar to min..max.
    return ImGui::SliderInt(widget_label("", id).c_str(), &value, min, max, "", ImGuiSliderFlags_AlwaysClamp);
}

bool edit(const char* id, const Rect& r, std::string& utf8, size_t max_bytes, const Text_filter& filter) {
    // A CP932 byte is at most three UTF-8 bytes.
    std::vector<char> buffer(max_bytes * 3 + 1, '\0');
    // A longer text is cut to the buffer, and the last byte stays zero.
    std::memcpy(buffer.data(), utf8.data(), std::min(utf8.size(), buffer.size() - 1));
    // A copy, because InputText changes the buffer in place while the callback still needs the old
    // text. It and call need to live only until InputText returns.
    const std::string before(buffer.data());
    Filter_call call{&filter, before.c_str()};
    ImGui::SetCursorPos(client_pos(r.x, r.y));
    ImGui::SetNextItemWidth(r.w);
    const ImGuiInputTextFlags flags =
        filter.accept ? ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_CallbackEdit : 0;
    if (!ImGui::InputText(widget_label("", id).c_str(), buffer.data(), buffer.size(), flags,
                          filter.accept ? &filter_callback : nullptr, &call))
        return false;
    utf8 = buffer.data();
    return true;
}

// The items of an open list, one selectable line each; true when one was clicked
// (selected is then its index).
static bool selectable_items(int& selected, const std::vector<std::string>& items) {
    bool chosen = false;
        for (size_t i = 0; i < items.size(); ++i) {
            // The index keeps items with equal texts apart. Clicking the item already selected
            // also counts as chosen.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(items[i].c_str(), static_cast<int>(i) == selected)) {
                selected = static_cast<int>(i);
                chosen = true;
            }
            ImGui::PopID();
        }
    return chosen;
}

bool drop_list(const char* id, const Rect& r, int& selected, const std::vector<std::string>& items) {
    ImGui::SetCursorPos(client_pos(r.x, r.y));
    ImGui::SetNextItemWidth(r.w);
    // An index outside the list, such as -1 or one left from a longer list, shows an empty field
    // instead of reading past the items.
    const bool has = selected >= 0 && static_cast<size_t>(selected) < items.size();
    bool chosen = false;
    if (ImGui::BeginCombo(widget_label("", id).c_str(), has ? items[static_cast<size_t>(selected)].c_str() : "")) {
        chosen = selectable_items(selected, items);
        ImGui::EndCombo();
    }
    return chosen;
}

bool list_box(const char* id, const Rect& r, int& selected, const std::vector<std::string>& items) {
    ImGui::SetCursorPos(client_pos(r.x, r.y));
    bool chosen = false;
    if (ImGui::BeginListBox(widget_label("", id).c_str(), ImVec2(r.w, r.h))) {
        chosen = selectable_items(selected, items);
        ImGui::EndListBox();
    }
    return chosen;
}

Combo_event edit_combo(const char* id, const Rect& r, std::string& utf8, int& selected,
                       const std::vector<std::string>& items, size_t max_bytes, const Text_filter& filter) {
    // The arrow button is a square of the frame height, 19 pixels here: a box 120 wide gets a
    // field of 101 and the button directly beside it.
    const float arrow = ImGui::GetFrameHeight();
    Combo_event event = Combo_event::none;
    if (edit(id, Rect{r.x, r.y, r.w - arrow, r.h}, utf8, max_bytes, filter)) event = Combo_event::edited;
    const std::string popup = std::string(id) + "_list";
    ImGui::SameLine(0.0f, 0.0f);
    if (ImGui::ArrowButton((std::string("##") + id + "_arrow").c_str(), ImGuiDir_Down))
        ImGui::OpenPopup(popup.c_str());
    // Directly under the field and as wide as the whole box; height 0 fits the items. If the popup
    // is closed, BeginPopup discards both settings, so they do not reach the next window.
    ImGui::SetNextWindowPos(add(ImGui::GetWindowPos(), client_pos(r.x, r.y + arrow)));
    ImGui::SetNextWindowSize(ImVec2(r.w, 0.0f));
    if (ImGui::BeginPopup(popup.c_str())) {
        for (size_t i = 0; i < items.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(items[i].c_str(), static_cast<int>(i) == selected)) {
                selected = static_cast<int>(i);
                // The item's text is taken as it is, without the filter, and chosen replaces an
                // edited event of the same frame. Typing leaves selected alone, so the caller
                // decides what an edited text means for it.
                utf8 = items[i];
                event = Combo_event::chosen;
            }
            ImGui::PopID();
        }
        ImGui::EndPopup();
    }
    return event;
}

} // namespace qv::ui
