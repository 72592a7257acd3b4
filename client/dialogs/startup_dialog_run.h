#pragma once
// Running the start-up dialog modally on the client's window, before the render
// device exists: pumped events go to the dialog's widgets, the model advances with
// the clock, one frame is drawn about every 16 ms, until "スタート" or "終了".
#include "client/dialogs/settings_pages.h"
#include "platform/gfx/events.h"
#include "platform/gfx/video.h"
#include "platform/os/clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum Startup_dialog_result : int { STARTUP_START = 1, STARTUP_QUIT = 2 };

// Closing the window, a quit signal and, when max_frames is given, that many frames
// end the dialog as "終了" does (scripted runs never wait for a hand that is not
// there). Where the dialog cannot be shown (no dialog font), one line says so and
// the result is STARTUP_START: the game starts with the settings as read. After each
// frame drawn, take_shots (when given) gets the names of the script's shot lines of
// that frame, to save the frame just drawn.
using Dialog_shots = std::function<void(std::vector<std::string> names)>;
Startup_dialog_result run_startup_dialog(qv::gfx::Window& window, qv::gfx::Event_pump& pump, qv::Clock& clock,
                                         const Settings_targets& targets, std::optional<uint64_t> max_frames,
                                         const Dialog_shots& take_shots = {});
