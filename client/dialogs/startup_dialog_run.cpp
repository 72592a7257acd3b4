#include "client/dialogs/startup_dialog_run.h"

#include "client/dialogs/startup_dialog.h"
#include "client/dialogs/startup_dialog_view.h"
#include "platform/os/console.h"
#include "platform/os/signals.h"
#include "platform/ui/ui.h"

#include <string>
#include <vector>

namespace {

constexpr uint64_t FRAME_MS = 16;

// The window's messages as the dialogs take them. Esc on an open drop-down list
// closes the list and nothing else.
void route(Startup_dialog& dialog, qv::ui::Ui& ui, const qv::Win_message& m, bool typing) {
    switch (m.type) {
    case qv::Msg::close:
    case qv::Msg::destroy:
    case qv::Msg::quit:
        dialog.close();
        break;
    case qv::Msg::activate:
        dialog.activate(m.wparam != 0);
        break;
    case qv::Msg::keydown:
        if (m.repeat) break;
        if (m.vk == qv::VK_ESCAPE && !ui.close_open_list()) dialog.escape();
        if (m.vk == qv::VK_RETURN) dialog.enter(typing);
        break;
    default:
        break;
    }
}

} // namespace

Startup_dialog_result run_startup_dialog(qv::gfx::Window& window, qv::gfx::Event_pump& pump, qv::Clock& clock,
                                         const Settings_targets& targets, std::optional<uint64_t> max_frames,
                                         const Dialog_shots& take_shots) {
    qv::ui::Ui ui;
    std::string why;
    if (!ui.create(window, why)) {
        qv::console_printf("The settings dialog cannot be shown (%s); starting with the settings as read.\n",
                           why.c_str());
        return STARTUP_START;
    }
    // SIGINT and SIGTERM close the dialog as closing the window does.
    qv::install_quit_signal_handlers();
    Input_layer_capture input;
    Startup_dialog dialog(targets, input);
    dialog.open();
    ui.attach(pump);

    std::vector<qv::Win_message> messages;
    uint64_t frame = 0;
    uint64_t next_ms = clock.now_ms();
    while (dialog.result() == Startup_dialog::OPEN) {
        messages.clear();
        pump.pump(frame, messages);
        const bool typing = ui.text_input_active();
        for (const qv::Win_message& m : messages) route(dialog, ui, m, typing);
        if (qv::quit_signal_received() || (max_frames && frame >= *max_frames)) dialog.close();
        dialog.tick(clock.now_ms());
        if (dialog.result() != Startup_dialog::OPEN) break;

        ui.begin_frame(static_cast<float>(FRAME_MS) / 1000.0f);
        draw_startup_dialog(dialog);
        ui.end_frame();
        if (take_shots) take_shots(pump.take_shots());
        ++frame;

        // About sixty frames a second; after a stall the next frame comes at once.
        next_ms += FRAME_MS;
        const uint64_t now = clock.now_ms();
        if (next_ms < now) next_ms = now;
        clock.sleep_until_ms(next_ms);
    }
    // A shot asked for at the frame that closed the dialog is the dialog's last frame.
    if (take_shots) take_shots(pump.take_shots());
    ui.detach(pump);
    ui.destroy();
    return dialog.result() == Startup_dialog::START ? STARTUP_START : STARTUP_QUIT;
}
