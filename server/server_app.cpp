#include "server/server_app.h"

#include "game/core/random_source.h"
#include "net/network.h"
#include "net/server_list.h"
#include "net/player_manager.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/env.h"
#include "platform/os/http.h"
#include "platform/os/paths.h"
#include "platform/os/signals.h"
#include "platform/os/socket.h"
#include "server/input_collector.h"
#include "net/messages.h"
#include "server/match_start.h"
#include "server/message_handlers.h"
#include "server/regist_server.h"
#include "server/server_cfg.h"
#include "server/server_display.h"
#include "server/server_network.h"
#include "server/server_state.h"
#include "server/server_tick.h"
#include "server/server_world.h"

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* SERVER_CFG_FILE = "server.cfg";
// The folder whose "map*" entries the settings dialog offers.
constexpr const char* SERVER_MAP_FOLDER = "map";

} // namespace

void server_fill_default_map(Server_cfg& cfg) {
    if (cfg.item.map_names.names.empty()) cfg.item.map_names.names.emplace_back(SERVER_DEFAULT_MAP);
}

void choose_first_map(const Server_cfg& cfg, Server_State& state, Random_source& random) {
    const auto count = static_cast<uint32_t>(cfg.item.map_names.names.size());
    if (count == 0) return;
    if (cfg.item.map_random) state.map_index = random.next() % count;
    else if (state.map_index >= count) state.map_index = 0;
    set_running_map(cfg, state);
}

void set_running_map(const Server_cfg& cfg, Server_State& state) {
    const auto& names = cfg.item.map_names.names;
    if (state.map_index >= names.size()) return;
    const std::string& name = names[state.map_index];
    _GAMERULE& rule = state.running_rule;
    std::memset(rule.mapname, 0, sizeof rule.mapname);
    std::memcpy(rule.mapname, name.data(), std::min(name.size(), sizeof rule.mapname - 1));
    int32_t number = 0;
    rule.map_number = map_number_of(name, number) ? number : 0;
}

namespace {

// The second half of the match start. A map that cannot be loaded leaves the server in
// the lobby: the next map of the list is taken and every player is given the rule.
void finish_match_start(Server_context& ctx, Server_match_start& start) {
    if (start.finish(qv::time_get_time()) != Server_setup_result::map_failed) return;
    const auto count = static_cast<uint32_t>(ctx.cfg.item.map_names.names.size());
    ctx.state.map_index = server_skip_failed_map(ctx.state.running_rule, ctx.state.map_index, count);
    set_running_map(ctx.cfg, ctx.state);
    PacketData rule;
    make_game_rule(rule, ctx.state.running_rule);
    ctx.net.queue_send(0, rule, BROADCAST_ALL);
}

} // namespace

int run_server_program() {
    std::setlocale(LC_ALL, "");
    // Every console line reaches a pipe at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A peer that closes while a reply is on its way must not end the server.
    qv::ignore_sigpipe();
    qv::install_quit_signal_handlers();
    qv::chdir_to_program_folder();
    // Before any thread starts: the HTTP library of the list registration.
    qv::http_global_init();

    Server_State& state = server_shared_state();
    static Server_cfg cfg;
    // Only a missing file gives the defaults the configuration was made with (and is
    // written after the dialog). A file that is there but cannot be read, or whose every
    // line the reader cannot take for certain, could open the room to everyone on the
    // defaults: the server does not start, and the file stays as the operator left it.
    if (!load_server_cfg(SERVER_CFG_FILE, cfg, state) && !cfg.fault.empty()) {
        qv::console_printf("%s; the server does not start, and the file is left as it is\n", cfg.fault.c_str());
        return 1;
    }
    // --- Settings dialog and status window (only where a display exists) ---
    // Its exit button ends the program here: nothing written, no socket opened. Without
    // a display the server runs as if its start button had been pressed at once.
    static Server_display display;
    display.open(qv::env_settings(), qv::program_folder());
    if (!display.run_settings(cfg, state, SERVER_MAP_FOLDER)) {
        display.close();
        return 0;
    }
    // --- end of the settings dialog ---
    save_server_cfg(SERVER_CFG_FILE, cfg);
    // Kept as it stands: the room stays closed rather than open to everyone.
    if (const size_t length = strnlen(cfg.item.server_password, sizeof cfg.item.server_password);
        length > HELLO_PASSWORD_MAX)
        qv::console_printf("server_password is %zu bytes long, a client's hello carries at most %zu: every hello is "
                           "refused\n",
                           length, HELLO_PASSWORD_MAX);
    state.running_rule = cfg.item.rule;
    state.participant_limit = static_cast<int8_t>(cfg.item.max_player);
    server_fill_default_map(cfg);
    Clock_random map_random(qv::time_get_time());
    choose_first_map(cfg, state, map_random);

    // The match world of the whole run: every machine of the roster loaded once.
    static Server_world world;
    world.load_data();

    Player_Manager& registry = player_manager();
    Server_network& net = server_network();
    const qv::Env_settings& env = qv::env_settings();
    Server_context ctx(state, cfg, registry, input_packet_manager(), net, network(),
                       env.hello_timeout_ms.value_or(Connection_guard::DEFAULT_HELLO_TIMEOUT_MS));
    ctx.installed_maps = list_map_folders(SERVER_MAP_FOLDER);
    // "#set" and "#get" reach the sender's machine while it plays (humans hold the
    // first places of the match, in slot order).
    ctx.machine_of_slot = [](int32_t slot) -> _PLAYERDATA* {
        const auto& table = world.match().player_table;
        if (!world.in_match() || slot < 0 || slot >= world.human_count() || static_cast<size_t>(slot) >= table.size())
            return nullptr;
        return table[static_cast<size_t>(slot)];
    };
    // The match start: its first half when the lobby's selection is complete, the
    // switch to the game as a step the loop runs one wait later.
    static Server_world_start world_start(world);
    static Server_network_outbox outbox(net);
    static Server_match_log match_log;
    static Server_match_start start({state, cfg.item.rule, registry, input_packet_manager(), world_start, outbox,
                                     match_log});
    ctx.match_start = [](Server_context& c) {
        if (!start.begin(qv::time_get_time())) return false;
        c.deferred = Server_context::Deferred{c.now_ms() + MATCH_START_WAIT_MS,
                                              [](Server_context& later) { finish_match_start(later, start); }};
        return true;
    };
    // The running match: one pass of it after the system messages of every tick pass,
    // so the loop keeps serving signals between frames.
    const Match_cut_limits cut_limits = Match_cut_limits::at_percent(env.cut_time_percent.value_or(100));
    Server_match_tick match_tick(ctx, {world, match_log, map_random, "", cut_limits});
    ctx.match_pass = [&match_tick](Server_context&) { match_tick.pass(); };
    const Handler_chains chains = build_handler_chains(ctx);

    qv::console_write("Server start\n");
    if (!net.open_listen_socket(cfg.item.game_port)) return 1;
    network().set_send_limits(SERVER_SEND_BACKLOG_BYTES, cut_limits.give_up_ms);
    if (!net.start()) {
        qv::console_write("the network threads could not be started\n");
        net.stop();
        return 1;
    }
    qv::console_printf("listening on port %u\n", static_cast<unsigned>(net.port()));

    // --- Public server list: announced once the server listens; the worker renews it
    // after joins and leaves (regist_refresh) and every 300 s, and says farewell at exit.
    Regist_Server regist;
    regist.load_settings(cfg.item);
    Regist_worker regist_worker(regist, list_host_base_url(), state.regist_refresh,
                                [&registry] { return static_cast<uint32_t>(registry.count()); },
                                regist_timing_from_env());
    regist_worker.start();
    // --- end of the public server list

    while (state.server_running == 1) {
        if (qv::quit_signal_received()) {
            state.server_running = 0;
            break;
        }
        // One pass, then (unless the match moved on a frame) a rest until the next
        // message arrives (a client's input completes a frame) or the pass interval ends.
        server_tick_turn(ctx, chains);
        // Status window: redrawn every 17 ms; its quit button clears server_running.
        display.refresh_status(qv::time_get_time(), cfg, state, registry);
    }
    display.close();

    net.stop();
    regist_worker.stop_with_farewell();  // public server list: the farewell, bounded
    registry.clear();
    qv::console_write("END\n");
    return 0;
}
