// qv_bots plays whole matches against a small test server made of the server's
// transport and match world: the server answers hellos, sends the start table and the
// match state, waits for every player's input of frame F, steps, sends the frame's
// batch, and ends the match with the lobby state. Every client (players and a watcher)
// must print, for every frame in order, the hash the server's own world gives that
// frame; a client that sends nothing holds the match at frame 1. The clients that play
// many frames run on the shortened tick: the server here steps as their inputs come.
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/records/game_type.h"
#include "net/compressed_batch.h"
#include "net/messages.h"
#include "net/packet_types.h"
#include "server/server_world.h"
#include "tests/data/data_test_util.h"
#include "tests/net/qv_bots_process.h"
#include "tests/platform/processor_util.h"
#include "tests/server/server_test_util.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using server_test::Server_fixture;

class Bots_match : public Server_fixture {
protected:
    void SetUp() override {
        Server_fixture::SetUp();
        old_folder_ = std::filesystem::current_path();
        std::filesystem::current_path(QV_BIN_DIR);
        set_simulation_random(&random_);
        data_test::console_of([&] { machines_ = world_.load_data(); });
        ASSERT_GE(machines_, 2);
    }
    void TearDown() override {
        world_.teardown();
        set_simulation_random(nullptr);
        std::filesystem::current_path(old_folder_);
        Server_fixture::TearDown();
    }

    // The next message of channel 0 that is not a connection event; null after timeout_ms.
    PacketData* next_system(uint32_t timeout_ms = 20000) {
        for (;;) {
            PacketData* p = net_test::pop_within(queues, 0, timeout_ms);
            if (!p) return nullptr;
            const uint32_t type = packet_type(*p);
            if (type != PACKET_TYPE_CONNECT && type != PACKET_TYPE_DISCONNECT) return p;
            release_packet(p);
        }
    }
    void send(uint32_t conn, void (*build)(PacketData&)) {
        PacketData* b = alloc_packet();
        ASSERT_NE(b, nullptr);
        build(*b);
        server->send_packet(conn, *b);
        release_packet(b);
    }
    void broadcast_state(uint32_t state) {
        PacketData* b = alloc_packet();
        ASSERT_NE(b, nullptr);
        make_state_change(*b, state);
        server->queue_send(0, *b, BROADCAST_ALL);
        release_packet(b);
    }

    // Answers `clients` hellos in order of arrival: the first `players` play, the rest
    // watch. Each gets the hello reply and the rule.
    void admit(int clients, int players) {
        for (int i = 0; i < clients; ++i) {
            PacketData* p = next_system();
            ASSERT_NE(p, nullptr) << "hello " << i << " never came";
            Popped held(p);
            ASSERT_EQ(packet_type(*p), PACKET_TYPE_CLIENT_HELLO);
            const uint32_t conn = p->socket;
            net->set_admitted(conn);  // as the hello handler does
            Player& player = registry.add(conn);
            const int32_t id = registry.ids.get();
            const bool plays = i < players;
            player.set_authority(id, plays ? i : -1, plays ? CHARASELECT_STATE_PLAYER_PLAYING : 4, 0);
            std::snprintf(player.entry.slot.name, sizeof player.entry.slot.name, "c%d", i);
            conns_.push_back(conn);
            ids_.push_back(id);
            PacketData* reply = alloc_packet();
            ASSERT_NE(reply, nullptr);
            make_hello_reply(*reply, registry, JOIN_KIND_LOBBY, static_cast<uint32_t>(id));
            server->send_packet(conn, *reply);
            make_game_rule(*reply, rule_);
            server->send_packet(conn, *reply);
            release_packet(reply);
        }
    }

    // The start table (players in order of arrival, then `cpu` computer players), the
    // match set up on the server, the table and the match state sent to everyone.
    void start_match(int players, int cpu) {
        _PLAYERTABLE table;
        table.init();
        table.count = players + cpu;
        table.cpu_count = cpu;
        for (int32_t i = 0; i < table.count; ++i) {
            _LOBBYENTRY& e = table.entries[i];
            e.slot.slot = i;
            e.slot.id = i < players ? ids_[static_cast<size_t>(i)] : 100 + i;
            e.slot.character = i % 2;
            e.slot.type = 0;
            e.slot.team = static_cast<uint8_t>(i % 2);
            e.slot.state = CHARASELECT_STATE_PLAYER_PLAYING;
            e.extra = SLOT_VALUE_IN_PLAY;
            std::snprintf(e.slot.name, sizeof e.slot.name, "m%d", i);
        }
        data_test::console_of([&] { setup_ = world_.setup(rule_, table); });
        ASSERT_EQ(setup_, Server_setup_result::started);
        collector.reset(players);
        for (int32_t i = players; i < table.count; ++i) {
            const _PLAYERDATA& p = *world_.match().player(i);
            _ENEMYAI& ai = cpu_ai_[i];
            ai.config.init();
            ai.create(p.id, p.character, i, enemy_ai_file_name(p.character, p.variant), ENEMY_AI_FOLDER, 5);
        }
        PacketData* b = alloc_packet();
        ASSERT_NE(b, nullptr);
        make_start_table(*b, table);
        server->queue_send(0, *b, BROADCAST_ALL);
        release_packet(b);
        // The frame channels open before the switch goes out, as the server's match
        // start does: a quick client's input for frame 1 is otherwise dropped on arrival.
        server->match_frames(true);
        broadcast_state(SERVER_STATE_GAME);
    }

    // Every client's ready message, then the ready message forwarded to everyone.
    void ready_handshake(int clients) {
        int ready = 0;
        while (ready < clients) {
            PacketData* p = next_system();
            ASSERT_NE(p, nullptr) << "only " << ready << " clients were ready";
            Popped held(p);
            if (packet_type(*p) == PACKET_TYPE_CLIENT_READY) ++ready;
        }
        PacketData* b = alloc_packet();
        ASSERT_NE(b, nullptr);
        make_client_ready(*b);
        server->queue_send(0, *b, BROADCAST_ALL);
        release_packet(b);
    }

    // Collects frame F's inputs for up to wait_ms; steps it and sends its batch when
    // complete. False when the frame stayed incomplete.
    bool run_frame(int32_t frame, uint32_t wait_ms) {
        server->accept_frames(frame);
        const uint64_t t0 = qv::monotonic_ms();
        while (!collector.frame_complete(frame)) {
            while (PacketData* p = queues.pop(static_cast<uint32_t>(frame))) {
                if (packet_type(*p) == PACKET_TYPE_CLIENT_INPUT) take_client_input(collector, registry, *p);
                release_packet(p);
            }
            if (collector.frame_complete(frame)) break;
            if (qv::monotonic_ms() - t0 > wait_ms) return false;
            qv::sleep_ms(1);
        }
        const int32_t count = world_.player_count();
        std::vector<_INPUTDATA_EX> slots(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            _INPUTDATA_EX& s = slots[static_cast<size_t>(i)];
            if (i < world_.human_count()) {
                s = collector.input(i);
            } else {
                s.init();
                cpu_ai_[i].think(world_.match().targets, world_.match().time_counter, s.input);
            }
        }
        const Server_frame& f = world_.step(slots.data(), count);
        server_snaps_[frame] = frame_records_hash(f.status, f.snapshots, f.snapshot_count);
        COMPRESSED_PACKET_MAKER maker;
        EXPECT_TRUE(world_.make_batch(static_cast<uint32_t>(frame), maker));
        EXPECT_TRUE(server->queue_batch(maker));
        return true;
    }

    // The match over: a pause so that the clients apply what they were sent, then the
    // lobby state.
    void end_match() {
        qv::sleep_ms(500);
        broadcast_state(SERVER_STATE_LOBBY);
        world_.teardown();
        queues.clear_frames();
    }

    // "bot I frame F snap S" of client I, in the order printed.
    static std::vector<std::pair<int32_t, uint64_t>> snaps_of(const std::string& out, int bot) {
        std::vector<std::pair<int32_t, uint64_t>> found;
        std::istringstream in(out);
        std::string line;
        const std::string head = "bot " + std::to_string(bot) + " frame ";
        while (std::getline(in, line)) {
            if (line.rfind(head, 0) != 0) continue;
            int32_t f = 0;
            uint64_t s = 0;
            if (std::sscanf(line.c_str() + head.size(), "%d snap %" SCNx64, &f, &s) == 2) found.emplace_back(f, s);
        }
        return found;
    }

    // Every client 1 .. clients printed frames 1 .. frames, in order, each with the
    // server's hash of that frame.
    void expect_every_frame(const std::string& out, int clients, int32_t frames) {
        for (int bot = 1; bot <= clients; ++bot) {
            const auto snaps = snaps_of(out, bot);
            ASSERT_EQ(snaps.size(), static_cast<size_t>(frames)) << "bot " << bot << "\n" << out;
            for (int32_t f = 1; f <= frames; ++f) {
                ASSERT_EQ(snaps[static_cast<size_t>(f - 1)].first, f) << "bot " << bot << " out of order";
                ASSERT_EQ(snaps[static_cast<size_t>(f - 1)].second, server_snaps_[f]) << "bot " << bot << " frame " << f;
            }
        }
    }

    Seeded_random random_{7};
    Server_world world_{0};
    int32_t machines_ = 0;
    _GAMERULE rule_ = [] {
        _GAMERULE r;
        r.init();
        r.game_type = 0;
        r.game_win = 5;
        r.game_time = 300;
        r.key_rate = 0;
        r.delay = 3;
        return r;
    }();
    Server_setup_result setup_ = Server_setup_result::refused;
    std::vector<uint32_t> conns_;
    std::vector<int32_t> ids_;
    std::map<int32_t, _ENEMYAI> cpu_ai_;
    std::map<int32_t, uint64_t> server_snaps_;
    std::filesystem::path old_folder_;
};

TEST_F(Bots_match, PlayersAndAWatcherApplyEveryFrameWithTheServersHash) {
    constexpr int32_t FRAMES = 720;
    net_test::Qv_bots_process bots;
    bots.add_env(net_test::FAST_TICK);
    ASSERT_TRUE(bots.launch(server->port(), {"--count", "3", "--matches", "1", "--hash-every", "1", "--seconds", "120"}));
    admit(3, 2);
    start_match(2, 2);
    ready_handshake(3);
    for (int32_t f = 1; f <= FRAMES; ++f) ASSERT_TRUE(run_frame(f, 20000)) << "frame " << f << " never completed";
    // The comparison covers the intro, the machines placed, and a battle with shots.
    EXPECT_EQ(world_.match().phase, 2);
    EXPECT_GT(world_.match().next_shot_id, 100);
    end_match();

    std::string out;
    ASSERT_EQ(bots.finish(out, 60000), 0) << out;
    expect_every_frame(out, 3, FRAMES);
    for (int bot = 1; bot <= 3; ++bot) {
        EXPECT_NE(out.find("bot " + std::to_string(bot) + " summary matches=1 frames=720 "), std::string::npos)
            << out;
    }
    // The players' slots are the order they joined in; the third client watches.
    EXPECT_NE(out.find("battle slot=-1"), std::string::npos) << out;
}

TEST_F(Bots_match, TwelveClientsInOneProcessEachApplyEveryFrame) {
    constexpr int32_t FRAMES = 120;
    net_test::Qv_bots_process bots;
    bots.add_env(net_test::FAST_TICK);
    ASSERT_TRUE(bots.launch(server->port(), {"--count", "12", "--hash-every", "1", "--seconds", "120"}));
    admit(12, 8);
    start_match(8, 0);
    ready_handshake(12);
    for (int32_t f = 1; f <= FRAMES; ++f) ASSERT_TRUE(run_frame(f, 20000)) << "frame " << f << " never completed";
    end_match();
    std::string out;
    ASSERT_EQ(bots.finish(out, 60000), 0) << out;
    expect_every_frame(out, 12, FRAMES);
}

TEST_F(Bots_match, AClientPlaysTheMatchesAskedForThenSumsThemUp) {
    net_test::Qv_bots_process bots;
    const std::string cpu = std::to_string(platform_test::first_allowed_processor());
    ASSERT_TRUE(bots.launch(server->port(), {"--count", "1", "--matches", "2", "--hash-every", "10", "--seconds", "60",
                                             "--pause-watch", cpu}));
    admit(1, 1);
    std::vector<uint64_t> expected;
    for (int match = 0; match < 2; ++match) {
        start_match(1, 1);
        ready_handshake(1);
        for (int32_t f = 1; f <= 20; ++f) ASSERT_TRUE(run_frame(f, 20000)) << "match " << match << " frame " << f;
        expected.push_back(server_snaps_[10]);
        expected.push_back(server_snaps_[20]);
        end_match();
    }
    std::string out;
    ASSERT_EQ(bots.finish(out, 20000), 0) << out;
    const auto snaps = snaps_of(out, 1);
    ASSERT_EQ(snaps.size(), 4u) << out;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(snaps[i].first, i % 2 == 0 ? 10 : 20);
        EXPECT_EQ(snaps[i].second, expected[i]) << i;
    }
    EXPECT_NE(out.find("bot 1 summary matches=2 frames=40 "), std::string::npos) << out;
    // The machine's pauses were watched on one processor; the 40 frames measured are
    // split into those a pause fell into and the others (none without a pause).
    const size_t watch = out.find("pause watch cpus=" + cpu + " realtime=");
    ASSERT_NE(watch, std::string::npos) << out;
    const size_t pauses = out.find(" pauses=", watch);
    ASSERT_NE(pauses, std::string::npos) << out;
    const size_t paused = out.find(" paused_frames=");
    ASSERT_NE(paused, std::string::npos) << out;
    const int paused_frames = std::stoi(out.substr(paused + 15));
    EXPECT_LE(paused_frames, 40) << out;
    if (std::stoi(out.substr(pauses + 8)) == 0) {
        EXPECT_EQ(paused_frames, 0) << out;
    }
    EXPECT_NE(out.find(" latency_p99_unpaused_ms=", paused), std::string::npos) << out;
}

TEST_F(Bots_match, AnIdleClientHoldsTheMatchAtItsFirstFrame) {
    net_test::Qv_bots_process playing, idle;
    ASSERT_TRUE(playing.launch(server->port(), {"--count", "1", "--seconds", "60"}));
    admit(1, 1);
    ASSERT_TRUE(idle.launch(server->port(), {"--count", "1", "--idle", "--seconds", "60"}));
    admit(1, 2);
    start_match(2, 0);
    ready_handshake(2);
    EXPECT_FALSE(run_frame(1, 1500)) << "a frame was stepped without the idle client's input";
    EXPECT_EQ(collector.first_missing(1), 1) << "the idle client's slot is the one missing";
    EXPECT_TRUE(server_snaps_.empty());
    end_match();

    std::string out;
    EXPECT_EQ(playing.finish(out, 20000), 0) << out;
    EXPECT_NE(out.find("bot 1 summary matches=1 frames=0 "), std::string::npos) << out;
    EXPECT_EQ(idle.finish(out, 20000), 0) << out;
    EXPECT_NE(out.find("bot 1 summary matches=1 frames=0 "), std::string::npos) << out;
}

TEST_F(Bots_match, AClientThatStallsStopsTheMatchAfterItsLastInput) {
    net_test::Qv_bots_process bots;
    ASSERT_TRUE(bots.launch(server->port(), {"--count", "1", "--stall-after", "10", "--hash-every", "5",
                                             "--seconds", "60"}));
    admit(1, 1);
    start_match(1, 1);
    ready_handshake(1);
    for (int32_t f = 1; f <= 10; ++f) ASSERT_TRUE(run_frame(f, 20000)) << "frame " << f;
    EXPECT_FALSE(run_frame(11, 1500)) << "frame 11 was stepped after the client stopped";
    end_match();
    std::string out;
    EXPECT_EQ(bots.finish(out, 20000), 0) << out;
    // With inputs for frames 1 to 10 and a delay of 3 the client applies frames 1 to
    // 8 while it plays (it applies a frame only while 3 frames ahead of it), and the
    // two frames the server sent after them once the match is over: frames 5 and 10
    // are printed.
    const auto snaps = snaps_of(out, 1);
    ASSERT_EQ(snaps.size(), 2u) << out;
    EXPECT_EQ(snaps[0].first, 5);
    EXPECT_EQ(snaps[0].second, server_snaps_[5]);
    EXPECT_EQ(snaps[1].first, 10);
    EXPECT_EQ(snaps[1].second, server_snaps_[10]);
    EXPECT_NE(out.find("bot 1 summary matches=1 frames=10 "), std::string::npos) << out;
}

TEST_F(Bots_match, AClientCutByTheServerEndsTheRunWithOneLine) {
    net_test::Qv_bots_process bots;
    ASSERT_TRUE(bots.launch(server->port(), {"--count", "1", "--seconds", "60"}));
    admit(1, 1);
    start_match(1, 0);
    ready_handshake(1);
    ASSERT_TRUE(run_frame(1, 20000));
    server->stop();
    std::string out;
    EXPECT_EQ(bots.finish(out, 20000), 1) << out;
    EXPECT_NE(out.find("bot 1 cut by the server at frame"), std::string::npos) << out;
}

} // namespace
