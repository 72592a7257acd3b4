#pragma once
// The views of the server's settings dialog and status window: one frame per call,
// drawn with the dialog widgets; what the user did goes to the model.
#include <string_view>

class Server_settings_dialog;

void draw_server_settings(Server_settings_dialog& dialog);
// The status window with its text (UTF-8); true when its quit button was pressed.
bool draw_server_status(std::string_view text_utf8);
