#pragma once
// Message boxes: always one line on standard output; a graphical box only where a
// display layer has registered itself. Never blocks a headless process.
#include <string_view>

namespace qv {

// caption and text are UTF-8.
using Message_box_handler = void (*)(std::string_view caption, std::string_view text);

// The display layer installs its handler once a window system is up (null removes it).
void set_message_box_handler(Message_box_handler handler);

// Print "caption: text" on standard output, then show a box if a handler exists.
void show_message_box(std::string_view caption, std::string_view text);

} // namespace qv
