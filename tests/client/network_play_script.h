#pragma once
// The client program's way into a network room by input script (title, connect form,
// lobby, selection), shared by the process tests that play against the server program.
#include "tests/client/client_process_util.h"
#include "tests/client/loopback_varnhost.h"
#include "tests/net/net_test_util.h"
#include "tests/net/qv_bots_process.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace network_play {

using namespace client_process;

constexpr int CX = 400, CY = 300;
// The step the script presses the selection's OK: late enough for the test clients to
// have joined and chosen (they are started once the program is choosing).
constexpr int OK_STEP = 2300;

// The step at which the script's lobby clicks begin: past the join on a loaded machine.
constexpr int LOBBY_STEP = 1600;

// Title -> connect form (port, name and password typed) -> connect -> lobby. The form
// is filled from step `form` and the lobby reached before `lobby_step`.
inline void to_lobby(Script& s, uint16_t port, const std::string& password = "", int form = 1200,
                     int lobby_step = LOBBY_STEP) {
    // The title's connect item, clicked until the logo is surely over (the program's
    // steps wait for the screens' loads): the first click that lands skips the logo,
    // the next opens the form (where that spot is on no control).
    for (int step = 300; step <= form - 120; step += 60) s.click(step, CX + 80, CY - 28 + 32 * 3 + 16);
    // Escape on a menu screen opens nothing there: the clicks after it are the screen's.
    s.key(form, "Escape");
    s.click(form + 10, CX - 100, CY - 138 + 24 + 12);  // the port field: "15000"
    for (int i = 0; i < 5; ++i) s.key(form + 20 + 4 * i, "Backspace");
    s.text(form + 50, std::to_string(port));
    s.key(form + 60, "Return");
    s.click(form + 70, CX - 100, CY - 138 + 48 + 12);  // the name field
    s.text(form + 80, "Scripted");
    s.key(form + 90, "Return");
    if (!password.empty()) {
        s.click(form + 94, CX - 100, CY - 138 + 72 + 12);  // the password field
        s.text(form + 100, password);
        s.key(form + 104, "Return");
    }
    s.click(form + 110, CX + 300, CY - 64);  // connect
    s.key(lobby_step - 10, "Escape");
}

// ... then join the next battle, the first machine, a team, and OK at ok_step.
inline std::string join_and_select_script(uint16_t port, int ok_step = OK_STEP) {
    Script s;
    to_lobby(s, port);
    s.click(LOBBY_STEP, CX + 256, CY - 48);        // join the next battle
    s.click(LOBBY_STEP + 40, CX + 208, CY - 192);  // the first machine of the roster
    s.click(LOBBY_STEP + 80, CX + 288, CY - 64);   // a team
    s.click(ok_step, CX + 288, CY - 64);           // OK: the countdown, then the selection is sent
    return s.str();
}

// ... then WATCH, the entry menu's second item.
inline std::string watch_script(uint16_t port) {
    Script s;
    to_lobby(s, port);
    s.click(LOBBY_STEP, CX + 256, CY + 16);
    return s.str();
}

inline size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The program started in its folder with the script and one more variable, until the
// room has seen `states` selection states (the program's first, when it is the room's
// only one so far). (A deadline only: the script reaches the lobby at its step 1600,
// which a loaded machine running the sanitizer build draws well after a minute.)
inline void start_to_lobby(Child& client, const Program_folder& f, const Loopback_varnhost& server, const std::string& script,
                    const std::vector<std::string>& variables, size_t states = 1) {
    std::ofstream(f.dir / "script.txt") << script;
    std::vector<std::string> env = {"QVN_INPUT_SCRIPT=" + (f.dir / "script.txt").string(), "QVN_FORCE_ACTIVE=1",
                                    "QVN_STEPS_WAIT_FOR_LOADS=1"};
    env.insert(env.end(), variables.begin(), variables.end());
    client.start(f, env, "client.txt");
    ASSERT_TRUE(net_test::wait_until(
        [&] { return count_of(server.console(), "Proc:character_select_state_change") >= states; }, 240000))
        << server.console() << client.output();
}

// The test clients started from the programs' folder (their data) against the server.
inline bool launch_bots(net_test::Qv_bots_process& bots, const Loopback_varnhost& server, std::vector<std::string> args) {
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(QV_BIN_DIR);
    const bool launched = bots.launch(server.port, std::move(args));
    std::filesystem::current_path(old);
    return launched;
}

}  // namespace network_play
