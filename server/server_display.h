#pragma once
// Whether the server shows its settings dialog and status window, and the two steps
// of the program that use them: the dialog before the settings are written and the
// status window's refresh in the main loop.
//
// They are shown where a display exists and QVN_AUTOSTART is not set, and the window
// module (SERVER_UI_MODULE beside the program) loads and reaches the window system.
// Otherwise one line says why and the server runs from server.cfg with console output.
#include "platform/os/shared_module.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {
struct Env_settings;
}
class Player_Manager;
class Server_cfg;
class Server_ui;
struct Server_State;

// The status window's frame rate: a frame at most every 17 ms.
inline constexpr uint64_t STATUS_FRAME_MS = 17;

class Server_display {
public:
    Server_display();
    ~Server_display();

    // Decides and, where a display is wanted, loads the module from `folder`.
    void open(const qv::Env_settings& env, const std::string& folder);
    bool shown() const { return ui_ != nullptr; }

    // The settings dialog over the configuration (the maps listed from map_folder).
    // False when it ended with its exit button (or the window was closed): the caller
    // ends without writing anything. True at once when no window is shown.
    bool run_settings(Server_cfg& cfg, Server_State& state, const std::string& map_folder);

    // The status window: a frame when STATUS_FRAME_MS have passed since the last one.
    // Its quit button (or closing it) clears server_running, which shuts the server
    // down in order.
    void refresh_status(uint64_t now_ms, const Server_cfg& cfg, Server_State& state, Player_Manager& registry);

    // The window closed; the module stays loaded.
    void close();

private:
    qv::Shared_module module_;
    std::unique_ptr<Server_ui> ui_;
    uint64_t next_frame_ms_ = 0;
};
