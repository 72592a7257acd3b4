#pragma once
// The server's window side: the settings dialog and the status window. It lives in a
// shared module of its own (SERVER_UI_MODULE, beside the program), loaded only where
// a display exists, so the program itself needs no window, GL or widget library.
//
// The module links its own copy of the server code it draws: the objects handed to it
// are the program's, and it reaches the program's state only through them and the host
// callbacks below.
#include <cstddef>
#include <string_view>

class Server_settings_dialog;

inline constexpr const char* SERVER_UI_MODULE = "libqv_server_ui.so";
inline constexpr const char* SERVER_UI_ENTRY = "qv_server_ui_create";
// Bumped whenever this interface changes, so that a stale module is refused.
inline constexpr int SERVER_UI_VERSION = 1;

// What the program lends the module.
struct Server_ui_host {
    int version = SERVER_UI_VERSION;
    // True once SIGINT or SIGTERM arrived (the program's own handlers see them).
    bool (*quit_requested)() = nullptr;
};

class Server_ui {
public:
    virtual ~Server_ui() = default;
    // Runs the settings dialog modally until it ends; its result (START or EXIT).
    virtual int run_settings_dialog(Server_settings_dialog& dialog) = 0;
    // Draws one frame of the status window with the text (CP932) and takes its events.
    // True when its quit button was pressed or the window was closed.
    virtual bool show_status(std::string_view text_cp932) = 0;
};

// The module's entry: a window system reached and the dialog font read, the interface;
// otherwise null with the reason in why (a terminated text of why_size bytes).
using Server_ui_create = Server_ui* (*)(const Server_ui_host* host, char* why, size_t why_size);
