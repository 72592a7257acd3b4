// The window module of the server: one window, the settings dialog drawn modally in
// it, then the status window, a frame whenever the program asks for one.
#include "platform/gfx/events.h"
#include "platform/gfx/video.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"
#include "platform/os/env.h"
#include "platform/ui/ui.h"
#include "server/server_ui.h"
#include "server/settings_dialog.h"
#include "server/status_text.h"
#include "server_ui/settings_view.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// About 62 frames a second. The widgets are told this fixed step, 0.016 s, however long a frame
// really took.
constexpr uint64_t FRAME_MS = 16;
constexpr int WINDOW_W = 800, WINDOW_H = 600;

// Owns the video system, window, event pump and widgets for both screens. Call create() once, and
// use the other methods only if it returned true. Each frame drains the events first and then
// draws, so a click or key acts in the frame that follows it.
class Module_ui final : public Server_ui {
public:
    explicit Module_ui(const Server_ui_host& host) : host_(host) {}
    // Also runs when create() failed part way, so video_ tells whether there is a video system to
    // quit. The order is the reverse of create(): widgets leave the pump and go before their
    // window, and the window before video.
    ~Module_ui() override {
        ui_.detach(pump_);
        ui_.destroy();
        window_.destroy();
        if (video_) qv::gfx::video_quit();
    }

    bool create(std::string& why) {
        if (!qv::gfx::video_init(why)) return false;
        video_ = true;
        if (!window_.create(SETTINGS_TITLE, WINDOW_W, WINDOW_H, why)) return false;
        window_.center_on_desktop();
        if (!ui_.create(window_, why)) return false;
        const qv::Env_settings& env = qv::env_settings();
        // The input script is optional, but one that is named and cannot be loaded fails the whole
        // creation.
        if (!env.input_script.empty() && !pump_.load_script_file(env.input_script, why)) return false;
        ui_.attach(pump_);
        return true;
    }

    int run_settings_dialog(Server_settings_dialog& dialog) override {
        const std::optional<uint64_t> max_frames = qv::env_settings().max_steps;
        uint64_t next_ms = clock_.now_ms();
        while (dialog.result() == Server_settings_dialog::OPEN) {
            // The pump comes first in the condition, so events are drained on every pass. With a
            // limit of 3, frames 0, 1 and 2 are drawn and the next pass closes the dialog.
            if (pump_messages(frame_) || host_.quit_requested() || (max_frames && frame_ >= *max_frames)) {
                dialog.close();
                break;
            }
            if (escape_) dialog.escape();
            // Escape may have ended the dialog just now; leaving here avoids drawing it once more.
            if (dialog.result() != Server_settings_dialog::OPEN) break;
            ui_.begin_frame(static_cast<float>(FRAME_MS) / 1000.0f);
            draw_server_settings(dialog);
            ui_.end_frame();
            ++frame_;
            next_ms += FRAME_MS;
            const uint64_t now = clock_.now_ms();
            // After a slow frame the schedule restarts from now: due at 1016 but already 1050, it
            // becomes 1050, so late frames are not made up in a burst.
            if (next_ms < now) next_ms = now;
            clock_.sleep_until_ms(next_ms);
        }
        return dialog.result();
    }

    // Draws one frame and returns without sleeping, so the caller sets the pace. True means quit,
    // by the button or by closing the window; in the latter case nothing is drawn.
    bool show_status(std::string_view text_cp932) override {
        if (pump_messages(frame_)) return true;
        ui_.begin_frame(static_cast<float>(FRAME_MS) / 1000.0f);
        const bool quit = draw_server_status(qv::cp932_to_utf8(text_cp932));
        ui_.end_frame();
        ++frame_;
        return quit;
    }

private:
    // Drains the window's events into the widgets; true when the window was closed.
    // escape_: Esc was pressed (outside a text field, and not to close an open list).
    bool pump_messages(uint64_t step) {
        messages_.clear();
        pump_.pump(step, messages_);
        // Cleared on each pump, so one press acts for one frame only.
        escape_ = false;
        for (const qv::Win_message& m : messages_) {
            if (m.type == qv::Msg::close || m.type == qv::Msg::destroy || m.type == qv::Msg::quit) return true;
            // close_open_list() stands last because it acts as well as answers: it is reached only
            // for a fresh Esc outside a text field, and an Esc it uses up does not reach the
            // dialog.
            if (m.type == qv::Msg::keydown && !m.repeat && m.vk == qv::VK_ESCAPE && !ui_.text_input_active() &&
                !ui_.close_open_list())
                escape_ = true;
        }
        return false;
    }

    Server_ui_host host_;
    bool video_ = false;
    qv::gfx::Window window_;
    qv::gfx::Event_pump pump_;
    qv::ui::Ui ui_;
    qv::Real_clock clock_;
    std::vector<qv::Win_message> messages_;
    // Runs on from the settings dialog into the status window without a reset, so the pump's step
    // numbers keep rising.
    uint64_t frame_ = 0;
    bool escape_ = false;
};

} // namespace

// Plain C linkage and default visibility keep the symbol findable by its name. On success the
// caller owns the returned object; on failure it gets null and the reason.
extern "C" __attribute__((visibility("default"))) Server_ui* qv_server_ui_create(const Server_ui_host* host, char* why,
                                                                                 size_t why_size) {
    std::string reason;
    // The version is tested before quit_requested is read, as another version may lay the struct
    // out differently. The callback must be set because the dialog loop calls it unchecked.
    if (!host || host->version != SERVER_UI_VERSION || !host->quit_requested) {
        reason = "the window module does not match the program";
    } else {
        auto ui = std::make_unique<Module_ui>(*host);
        if (ui->create(reason)) return ui.release();
    }
    // The reason is cut to the caller's buffer and always ends in a zero byte.
    if (why && why_size > 0) std::snprintf(why, why_size, "%s", reason.c_str());
    return nullptr;
}
