#include "client/screens/lobby_screen.h"

#include "client/net_session.h"
#include "client/scene.h"
#include "client/ui/ui_pointer.h"
#include "game/core/sound_output.h"
#include "net/player_manager.h"

#include <memory>

namespace {

// The server starts a match: the start table it sent goes to the battle's build, the
// network threads are asked to pause while the loader rebuilds the world.
void match_starts(Game_Scene& s, Net_session& n) {
    s.text_entry_mode = 0;
    if (n.lobby.start_table)
        s.start_table = std::make_unique<_PLAYERTABLE>(*n.lobby.start_table);
    else
        s.start_table.reset();
    n.network.set_pause(true);
    s.fade_to_net_battle();
}

}  // namespace

bool Game_Scene::update_lobby(const _INPUTDATA& in) {
    sound_output().bgm_select_track(0);
    ui_cursor_clamp(*this, in.view_x, in.view_y);
    if (!net) {
        if (fade_to(SCENE_TITLE)) start_loader();
        return true;
    }
    Net_session& n = *net;
    if (frame_counter % LOBBY_PING_FRAMES == 0) lobby_send_ping(n.lobby);
    switch (lobby_poll(n.lobby)) {
    case LOBBY_POLL_MATCH_STARTS: match_starts(*this, n); break;
    case LOBBY_POLL_GONE:
        text_entry_mode = 0;
        if (fade_to(SCENE_TITLE)) start_loader();
        break;
    default: break;
    }
    ping_ms = n.lobby.ping_ms;
    return true;
}
