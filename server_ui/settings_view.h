#pragma once
// The views of the server's settings dialog and status window: one frame per call,
// drawn with the dialog widgets; what the user did goes to the model.
#include "platform/ui/ui.h"

#include <string>
#include <string_view>
#include <vector>

class Server_settings_dialog;

void draw_server_settings(Server_settings_dialog& dialog);
// A note a field of the page said, where it was drawn (the dialog window's client
// pixels, frame included), as the last frame of the settings dialog drew them.
struct Placed_note {
    qv::ui::Rect box;
    std::string text;
    float wrap = 0.0f;  // where its lines wrap (0: one line)
};
const std::vector<Placed_note>& settings_notes_drawn();
// The status window with its text (UTF-8); true when its quit button was pressed.
bool draw_server_status(std::string_view text_utf8);
