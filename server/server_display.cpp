/*
 * Decides once, in open, whether the server has a window, and lets the rest of the program call
 * the same steps either way. Every early return in open leaves ui_ null, and the other methods
 * test that pointer: without a window run_settings answers true at once and refresh_status does
 * nothing. With one, the dialog's result decides whether the server starts, and the status window
 * can end the main loop through the shared state.
 */
#include "server/server_display.h"

#include "platform/os/console.h"
#include "platform/os/env.h"
#include "platform/os/signals.h"
#include "server/server_cfg.h"
#include "server/server_state.h"
#include "server/server_ui.h"
#include "server/server_world.h"
#include "server/settings_dialog.h"
#include "server/status_text.h"

#include <cstring>

namespace {

bool program_quit_requested() { return qv::quit_signal_received(); }

} // namespace

Server_display::Server_display() = default;
// Members are destroyed after this body, so the window object, whose code lives in the loaded
// module, is gone before module_ is.
Server_display::~Server_display() { close(); }

void Server_display::open(const qv::Env_settings& env, const std::string& folder) {
    if (env.autostart) {
        qv::console_write("QVN_AUTOSTART is set: no settings dialog, the server runs from server.cfg\n");
        return;
    }
    if (!env.display) {
        qv::console_write("no display: the server runs from server.cfg\n");
        return;
    }
    std::string why;
    const std::string path = folder.empty() ? std::string(SERVER_UI_MODULE) : folder + "/" + SERVER_UI_MODULE;
    if (!module_.open(path, why)) {
        qv::console_printf("no settings dialog (%s): the server runs from server.cfg\n", why.c_str());
        return;
    }
    const auto create = reinterpret_cast<Server_ui_create>(module_.symbol(SERVER_UI_ENTRY, why));
    if (!create) {
        qv::console_printf("no settings dialog (%s): the server runs from server.cfg\n", why.c_str());
        return;
    }
    // Static, so the pointer given to the module stays valid after open returns.
    static const Server_ui_host host{SERVER_UI_VERSION, &program_quit_requested};
    char reason[256] = {};
    ui_.reset(create(&host, reason, sizeof reason));
    if (!ui_) qv::console_printf("no settings dialog (%s): the server runs from server.cfg\n", reason);
}

bool Server_display::run_settings(Server_cfg& cfg, Server_State& state, const std::string& map_folder) {
    if (!ui_) return true;
    Server_settings_dialog dialog(cfg, state, list_map_folders(map_folder));
    dialog.open();
    return ui_->run_settings_dialog(dialog) == Server_settings_dialog::START;
}

void Server_display::refresh_status(uint64_t now_ms, const Server_cfg& cfg, Server_State& state,
                                    Player_Manager& registry) {
    // (A clock that went back past one frame, as the 32-bit clock does when it wraps,
    // counts as due.)
    if (!ui_ || (now_ms < next_frame_ms_ && next_frame_ms_ - now_ms <= STATUS_FRAME_MS)) return;
    // Counted from now, not from the previous due time, so a late call draws one frame without
    // catching up: a call at 1000 sets 1017, and one at 1100 sets 1117.
    next_frame_ms_ = now_ms + STATUS_FRAME_MS;
    const Server_Item& s = cfg.item;
    const std::string text =
        build_status_text(std::string_view(s.server_name, strnlen(s.server_name, sizeof s.server_name)), registry);
    if (ui_->show_status(text)) state.server_running = 0;
}

void Server_display::close() { ui_.reset(); }
