#pragma once
// Steps of a client test that joins a server through the connect screen: from the
// title to the connect form, the server's address and the player's name set, connect
// pressed, and the join handshake stepped through.
#include "client/scene/scene.h"
#include "client/screens/connect_screen.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_backdrop.h"
#include "tests/client/scene_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace net_join {

// The screen centre of the scene's layout.
struct Centre {
    int cx = 0, cy = 0;
};

// From the title's connect item to the form (no loader runs on this fade). Fatal
// failures when it is not reached.
inline void reach_form(Scene_harness& h, Centre& c) {
    backdrop_counter = 0;
    ASSERT_TRUE(h.started()) << h.error();
    const Ui_centre u = ui_centre(h.scene());
    c.cx = static_cast<int>(u.cx);
    c.cy = static_cast<int>(u.cy);
    ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
    h.input.decide();  // past the logo
    h.step();
    h.run(2);
    h.pointer_to(c.cx + 16 + 64, c.cy - 28 + 32 * 3 + 16);  // the title's connect item (3)
    h.input.decide();
    h.step();
    ASSERT_TRUE(h.run_until_state(SCENE_NET_CONNECT, 60));
    h.run(2);
    ASSERT_EQ(h.scene().join_step, 0);
}

inline void set_host(Game_Scene& s, const char* host, uint16_t port, const char* name, const char* password) {
    std::memset(s.server_host, 0, sizeof s.server_host);
    std::strcpy(s.server_host, host);
    s.server_port = port;
    std::memset(s.player_name_net, 0, sizeof s.player_name_net);
    std::strcpy(s.player_name_net, name);
    std::memset(s.server_password, 0, sizeof s.server_password);
    std::strcpy(s.server_password, password);
}

// Connect chosen with the pointer and decide.
inline void press_connect(Scene_harness& h, const Centre& c) {
    h.pointer_to(c.cx + 300, c.cy - 64);
    h.input.decide();
    h.step();
}

// Steps until the join left the handshake steps 4..6, without drawing. Each step
// waits 10 ms of real time, so the handshake's own bound (JOIN_TIMEOUT_FRAMES steps of
// the program's clock) stands for 18 s of real time: a slow or busy machine ends the
// handshake by its answer, not by the test stepping the program's clock ahead of it.
inline void run_join(Scene_harness& h) {
    h.draw_frames = false;
    for (int i = 0; i < JOIN_TIMEOUT_FRAMES + 60 && h.scene().state == SCENE_NET_CONNECT; ++i) {
        const uint8_t step = h.scene().join_step;
        if (step != 4 && step != 5 && step != 6) break;
        h.step();
        usleep(10000);
    }
    h.draw_frames = true;
}

} // namespace net_join
