#pragma once
// What the tests of the online screens share: the varnhost program run on loopback
// in a folder of its own, a lobby client of the test's own in the same room, and the
// scripted way from the title through the connect form into the lobby.
#include "client/net_session.h"
#include "client/scene.h"
#include "client/ui/ui_backdrop.h"
#include "client/ui/ui_common.h"
#include "net/lobby_client.h"
#include "net/network.h"
#include "net/player_manager.h"
#include "net/receive_queue.h"
#include "tests/client/scene_harness.h"
#include "tests/net/program_run.h"
#include "tests/net/net_test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The varnhost program run in a temporary folder of its own, loopback only, on a free
// port with the given password; with_data links the starter data beside it (a server
// needs it to start a match).
class Loopback_varnhost {
public:
    explicit Loopback_varnhost(const std::string& password, bool with_data = false) {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() / ("connect_varnhost_" + std::to_string(getpid()) + "_" + std::to_string(++runs_));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(QV_VARNHOST, dir_ / "varnhost");
        fs::permissions(dir_ / "varnhost", fs::perms::owner_all);
        if (with_data) link_starter_data();
        {
            net_test::Loopback_listener probe;
            port = probe.port;
        }
        std::ofstream(dir_ / "server.cfg") << "\n\n\nServer {\n        game_port        " << port
                                           << "\n        server_password  \"" << password
                                           << "\"\n        regist_server    0\n}\nEof\n";
    }
    ~Loopback_varnhost() {
        run_.kill_now();
        std::filesystem::remove_all(dir_);
    }
    bool start() {
        if (!run_.start(dir_, "varnhost")) return false;
        return net_test::wait_until([&] { return console().find("listening on port") != std::string::npos; }, 10000);
    }
    std::string console() const {
        std::ifstream in(dir_ / "console.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // How many times a text stands in the console so far.
    size_t console_count(const std::string& text) const {
        const std::string all = console();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
        return n;
    }
    uint16_t port = 0;

private:
    // The data files beside the built programs, linked (programs and run files left out).
    void link_starter_data() {
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(fs::path(QV_BIN_DIR))) {
            const fs::path& p = entry.path();
            const std::string file = p.filename().string();
            if (file == "game.cfg" || file == "qvn.dat" || file == "server.cfg" || p.extension() == ".stamp" ||
                p.extension() == ".so")
                continue;
            if (entry.is_regular_file() && (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none)
                continue;
            std::error_code ec;
            fs::copy(p, dir_ / file, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
            if (ec) fs::copy(p, dir_ / file, fs::copy_options::recursive, ec);
        }
    }

    static inline int runs_ = 0;
    std::filesystem::path dir_;
    Program_run run_;
};

// A lobby client of the test's own, with its own transport and room mirror, joined to
// the server under a name.
struct Lobby_peer {
    Lobby_peer(const std::string& name, uint16_t port) {
        rule.set_defaults();
        queues.accept_window(0, 0);
        _NETCONFIG cfg;
        cfg.set_defaults();
        std::snprintf(cfg.ip_addr, sizeof cfg.ip_addr, "127.0.0.1");
        std::snprintf(cfg.name, sizeof cfg.name, "%s", name.c_str());
        cfg.port = port;
        lobby_store_settings(client, qv::make_guid(), cfg);
    }
    ~Lobby_peer() {
        if (net.running()) net.stop();
    }
    // Connects and runs the handshake (bounded); true once joined.
    bool join() {
        if (lobby_connect(client) != LOBBY_CONNECT_STARTED) return false;
        return net_test::wait_until([&] { return lobby_join_step(client) == LOBBY_JOIN_JOINED; }, 5000);
    }
    // Takes the queued lobby messages.
    void poll() {
        while (lobby_poll(client) != LOBBY_POLL_NOTHING) {
        }
    }
    // Polls until the condition holds (bounded); true when it did.
    bool poll_until(const std::function<bool()>& cond, uint32_t timeout_ms = 5000) {
        return net_test::wait_until([&] {
            poll();
            return cond();
        }, timeout_ms);
    }
    // The entry this peer's mirror holds for a player id (state 0 when none).
    _PLAYERSLOT_EX entry_of(int32_t id) {
        _PLAYERSLOT_EX e{};
        std::lock_guard<std::recursive_mutex> hold(room.lock);
        if (const Player* p = room.find(static_cast<uint32_t>(id))) e = p->entry;
        return e;
    }

    Receive_queues queues;
    Network net{queues};
    Player_Manager room;
    _GAMERULE rule;
    Lobby_client client{net, room, rule};
};

// The scripted way into the online screens.
class Net_screen_test : public ::testing::Test {
protected:
    int cx = 0, cy = 0;  // the screen centre of the scene's layout (set by reach_form)

    // From the title's connect item to the form (no loader runs on this fade).
    void reach_form(Scene_harness& h) {
        backdrop_counter = 0;
        ASSERT_TRUE(h.started()) << h.error();
        const Ui_centre c = ui_centre(h.scene());
        cx = static_cast<int>(c.cx);
        cy = static_cast<int>(c.cy);
        ASSERT_TRUE(h.run_until_state(SCENE_TITLE, 20));
        h.input.decide();  // past the logo
        h.step();
        h.run(2);
        h.pointer_to(cx + 16 + 64, cy - 28 + 32 * 3 + 16);  // the title's connect item (3)
        h.input.decide();
        h.step();
        ASSERT_TRUE(h.run_until_state(SCENE_NET_CONNECT, 60));
        h.run(2);
        ASSERT_EQ(h.scene().join_step, 0);
    }
    void set_host(Game_Scene& s, const char* host, uint16_t port, const char* name, const char* password) {
        std::memset(s.server_host, 0, sizeof s.server_host);
        std::strcpy(s.server_host, host);
        s.server_port = port;
        std::memset(s.player_name_net, 0, sizeof s.player_name_net);
        std::strcpy(s.player_name_net, name);
        std::memset(s.server_password, 0, sizeof s.server_password);
        std::strcpy(s.server_password, password);
    }
    // Connect chosen with the pointer and decide.
    void press_connect(Scene_harness& h) {
        h.pointer_to(cx + 300, cy - 64);
        h.input.decide();
        h.step();
    }
    // Steps until the join left the handshake steps 4..6 (at most n steps, without
    // drawing); the network threads get a millisecond a step.
    void run_join(Scene_harness& h, int n) {
        h.draw_frames = false;
        for (int i = 0; i < n && h.scene().state == SCENE_NET_CONNECT; ++i) {
            const uint8_t step = h.scene().join_step;
            if (step != 4 && step != 5 && step != 6) break;
            h.step();
            usleep(1000);
        }
        h.draw_frames = true;
    }
    // The whole way from the title into the lobby of the server under a name.
    void join_lobby(Scene_harness& h, const Loopback_varnhost& server, const char* name) {
        reach_form(h);
        if (::testing::Test::HasFatalFailure()) return;
        set_host(h.scene(), "127.0.0.1", server.port, name, "");
        press_connect(h);
        run_join(h, 600);
        ASSERT_TRUE(h.run_until_state(SCENE_LOBBY, 60)) << server.console();
        ASSERT_TRUE(h.scene().net);
    }
};
