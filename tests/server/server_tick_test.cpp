// The server tick's match on the starter data, with raw loopback clients: frames
// stepped from every human's input, their batches, late inputs repeated within the
// budget, the ready and slow-client cuts, the way back to the lobby, the match end with
// its next map, and the match log read back by qv_match.
#include "data/zlib_buffer.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/replay/replay.h"
#include "net/messages.h"
#include "server/match_start.h"
#include "server/message_handlers.h"
#include "server/server_app.h"
#include "server/server_cfg.h"
#include "server/server_state.h"
#include "server/server_tick.h"
#include "server/server_world.h"
#include "tests/data/data_test_util.h"
#include "tests/server/server_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using server_test::Bytes;
using server_test::le32;

uint32_t type_of(const Bytes& m) { return le32(m.data() + 8); }
uint32_t channel_of(const Bytes& m) { return le32(m.data() + 12); }

// A match client on a raw socket: it says it is ready, sends inputs, and reads what the
// server sends, inflating each frame batch into its messages.
class Match_client {
public:
    qv::Socket fd = qv::NO_SOCKET;
    uint32_t conn = 0;
    int32_t slot = -1;
    std::vector<Bytes> system;                       // messages outside batches, in order
    std::map<uint32_t, std::vector<Bytes>> frames;   // batch messages by channel, in order
    bool ended = false;

    // Everything the socket holds now.
    void pump() {
        uint8_t chunk[16384];
        for (;;) {
            const qv::Io_result r = qv::socket_recv(fd, chunk, sizeof chunk);
            if (r.kind == qv::Io_result::data) {
                in_.insert(in_.end(), chunk, chunk + r.bytes);
                continue;
            }
            if (r.kind != qv::Io_result::would_block) ended = true;
            break;
        }
        while (in_.size() >= 20) {
            const size_t size = 20 + le32(in_.data() + 16);
            if (in_.size() < size) break;
            take(Bytes(in_.begin(), in_.begin() + static_cast<ptrdiff_t>(size)));
            in_.erase(in_.begin(), in_.begin() + static_cast<ptrdiff_t>(size));
        }
    }
    // The types of a frame's messages as they came.
    std::vector<uint32_t> types_of(uint32_t frame) const {
        std::vector<uint32_t> out;
        const auto it = frames.find(frame);
        if (it != frames.end())
            for (const Bytes& m : it->second) out.push_back(type_of(m));
        return out;
    }
    std::vector<uint32_t> system_types() const {
        std::vector<uint32_t> out;
        for (const Bytes& m : system) out.push_back(type_of(m));
        return out;
    }

private:
    void take(const Bytes& m) {
        if (type_of(m) != PACKET_TYPE_SERVER_COMPRESSED) {
            system.push_back(m);
            return;
        }
        const uint8_t* f = m.data() + 20;
        const uint32_t index = le32(f), count = le32(f + 4), chunk = le32(f + 8), raw = le32(f + 12);
        if (index == 0) packed_.clear();
        packed_.insert(packed_.end(), f + 20, f + 20 + chunk);
        if (index + 1 != count) return;
        Bytes batch(raw);
        ASSERT_TRUE(qv::zlib_uncompress_into(packed_.data(), static_cast<uint32_t>(packed_.size()), batch.data(), raw));
        for (size_t at = 0; at + 20 <= batch.size();) {
            const size_t size = 20 + le32(batch.data() + at + 16);
            ASSERT_LE(at + size, batch.size());
            Bytes inner(batch.begin() + static_cast<ptrdiff_t>(at), batch.begin() + static_cast<ptrdiff_t>(at + size));
            frames[channel_of(inner)].push_back(inner);
            at += size;
        }
    }

    Bytes in_;
    Bytes packed_;
};

class ServerTick : public server_test::Server_fixture {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(QV_BIN_DIR);
        Server_fixture::SetUp();
        set_simulation_random(&random_);
        data_test::console_of([&] { world_.load_data(); });
        log_folder_ = fs::temp_directory_path() / ("server_tick_test_" + std::to_string(::getpid()));
        fs::remove_all(log_folder_);
        fs::create_directories(log_folder_);

        cfg_.set_defaults();
        cfg_.item.map_names.names = {"map00.mqo", "map01.mqo", "map00.mqo"};
        cfg_.item.map_random = 0;
        _GAMERULE& rule = cfg_.item.rule;
        rule.game_type = 1;               // free-for-all
        rule.game_flg = GAME_FLG_CPU_FILL;
        rule.game_player_num = 3;
        rule.key_rate = 2;
        rule.log_enable = 0;
        state_.running_rule = rule;
        state_.map_index = 0;
        set_running_map(cfg_, state_);

        ctx_ = std::make_unique<Server_context>(state_, cfg_, registry, collector, *server, *net, 10000);
        ctx_->now_ms = [this] { return now_; };
        tick_ = std::make_unique<Server_match_tick>(
            *ctx_, Match_tick_services{world_, log_, map_random_, log_folder_.string(), Match_cut_limits{}});
        ctx_->match_pass = [this](Server_context&) { tick_->pass(); };
        chains_ = build_handler_chains(*ctx_);
    }
    void TearDown() override {
        world_.teardown();
        set_simulation_random(nullptr);
        fs::remove_all(log_folder_);
        Server_fixture::TearDown();
        fs::current_path(old_);
    }

    // A client connected and registered in a state (selected clients take part in the
    // next match start).
    Match_client& add_client(int32_t select_state, int32_t machine = 0) {
        Client c = connect_client();
        clients_.push_back(std::make_unique<Match_client>());
        Match_client& m = *clients_.back();
        m.fd = c.fd;
        m.conn = c.conn;
        Player& p = join(c, select_state);
        p.entry.init();
        p.entry.slot.set(0, 0, ("p" + std::to_string(c.conn)).c_str(), 0, 0, select_state, machine, 0, 0, 10);
        p.set_authority(p.id, -1, select_state, 0);
        return m;
    }
    // The match start's two halves on the tick's clock; every client's slot noted.
    void start_match() {
        Server_world_start world_start(world_);
        Server_network_outbox outbox(*server);
        Server_match_start start({state_, cfg_.item.rule, registry, collector, world_start, outbox, log_});
        std::string said = data_test::console_of([&] {
            ASSERT_TRUE(start.begin(static_cast<uint32_t>(now_)));
            ASSERT_EQ(start.finish(static_cast<uint32_t>(now_)), Server_setup_result::started);
        });
        ASSERT_TRUE(state_.in_match()) << said;
        {
            std::lock_guard<std::recursive_mutex> hold(registry.lock);
            for (auto& c : clients_)
                if (Player* p = registry.find(c->conn)) c->slot = p->slot;
        }
        // Each client has the start's messages up to the switch to the game; what it
        // reads from now on is the match's.
        for (auto& c : clients_) {
            const bool switched = net_test::wait_until([&] {
                c->pump();
                for (const Bytes& m : c->system)
                    if (type_of(m) == PACKET_TYPE_STATE_CHANGE && le32(m.data() + 20) == SERVER_STATE_GAME)
                        return true;
                return false;
            });
            ASSERT_TRUE(switched);
            c->system.clear();
        }
    }
    void send(const Match_client& c, const PacketData& p) { ASSERT_TRUE(qv::socket_send_all(c.fd, p.wire, p.wire_size)); }
    void ready(const Match_client& c) {
        PacketData p;
        make_client_ready(p);
        send(c, p);
    }
    // The client's input for a frame: its frame number at byte 4 (so a step slot shows
    // which frame's input it holds), the repeat budget, attack button 1 held.
    void input(const Match_client& c, int32_t frame, uint8_t budget = 0) {
        _INPUTDATA_EX in;
        in.init();
        in.input.reserved0 = frame;
        in.input.reserved_byte = budget;
        in.input.buttons[BUTTON_ATTACK1].frames_held = static_cast<int16_t>(frame);
        PacketData p;
        make_client_input(p, static_cast<uint32_t>(frame), static_cast<uint32_t>(c.slot), in);
        send(c, p);
    }
    // Passes until the condition holds (false after max_passes); every client reads
    // what came after each pass. The tick's clock stands still unless a test moves it.
    bool run_until(const std::function<bool()>& done, int max_passes = 4000) {
        for (int i = 0; i < max_passes; ++i) {
            lines_ += data_test::console_of([&] { server_tick_pass(*ctx_, chains_); });
            for (auto& c : clients_) c->pump();
            if (done()) return true;
            qv::sleep_ms(1);
        }
        return false;
    }
    // Time passes while the server runs: the clock moves by ms in steps of a quarter of a
    // second, a pass after each (a longer gap between passes is the server stalled).
    void pass_time(uint64_t ms) {
        while (ms > 0) {
            const uint64_t step = std::min<uint64_t>(ms, 250);
            now_ += step;
            ms -= step;
            run_until([] { return true; }, 1);
        }
    }
    // Passes until the frame being collected is `frame`.
    bool run_to_frame(int32_t frame) {
        return run_until([&] { return state_.current_frame == frame; });
    }
    // Every client in the list sends its input for frames from .. to; the passes run
    // while they do, each client kept at most 60 frames ahead of the match.
    bool play_frames(const std::vector<Match_client*>& who, int32_t from, int32_t to) {
        int32_t sent = from - 1;
        return run_until([&] {
            while (sent < to && sent < state_.current_frame + 60) {
                ++sent;
                for (Match_client* c : who) input(*c, sent);
            }
            return state_.current_frame > to;
        }, 20000);
    }
    Player& player_of(const Match_client& c) { return *registry.find(c.conn); }
    // The snapshot hash of the frame the world stepped last.
    uint64_t world_snap() const {
        const Server_frame& f = world_.frame();
        return frame_records_hash(f.status, f.snapshots, f.snapshot_count);
    }
    // The world's round ends with the next step (its end phase at its last frame).
    void end_round_at_next_step() {
        _MATCH& m = world_.match();
        m.phase = 3;
        m.frame_counter = 600;
    }

    fs::path old_;
    fs::path log_folder_;
    Seeded_random random_{11};
    Seeded_random map_random_{5};
    Server_world world_{0};
    Server_State state_;
    Server_cfg cfg_;
    Server_match_log log_;
    uint64_t now_ = 100000;
    std::unique_ptr<Server_context> ctx_;
    std::unique_ptr<Server_match_tick> tick_;
    Handler_chains chains_;
    std::vector<std::unique_ptr<Match_client>> clients_;
    std::string lines_;
};

TEST_F(ServerTick, EachFrameIsSteppedOnceFromEveryHumansInputAndSentAsOneBatch) {
    cfg_.item.rule.game_player_num = state_.running_rule.game_player_num = 4;
    Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 0);
    Match_client& b = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 1);
    Match_client& watcher = add_client(CHARASELECT_STATE_PLAYER_WATCHING);
    start_match();
    ASSERT_EQ(world_.player_count(), 4);  // two humans, two computer players
    ASSERT_EQ(world_.human_count(), 2);
    ready(a);
    ready(b);
    ready(watcher);

    // Only a's input: frame 1 waits for b's.
    input(a, 1);
    ASSERT_FALSE(run_until([&] { return state_.current_frame != 1; }, 50));
    EXPECT_EQ(tick_->frames_stepped(), 0);
    input(b, 1);
    ASSERT_TRUE(run_to_frame(2)) << lines_;
    EXPECT_EQ(tick_->frames_stepped(), 1);
    EXPECT_EQ(tick_->step_slot(0).input.reserved0, 1);
    EXPECT_EQ(tick_->step_slot(1).input.reserved0, 1);

    // The status changes first at frame 301 (the intro's end); every frame up to it.
    ASSERT_TRUE(play_frames({&a, &b}, 2, 301)) << lines_;
    EXPECT_EQ(tick_->frames_stepped(), 301);
    EXPECT_EQ(tick_->step_slot(0).input.reserved0, 301) << "frame 301 was stepped with the inputs for 301";
    EXPECT_EQ(tick_->step_slot(1).input.reserved0, 301);
    const uint64_t snap_301 = world_snap();
    ASSERT_TRUE(run_until([&] { return watcher.frames.count(301) && a.frames.count(301) && b.frames.count(301); }));

    const std::vector<uint32_t> quiet = {PACKET_TYPE_SERVER_FRAME_PLAYER, PACKET_TYPE_SERVER_FRAME_PLAYER,
                                         PACKET_TYPE_SERVER_FRAME_PLAYER, PACKET_TYPE_SERVER_FRAME_PLAYER,
                                         PACKET_TYPE_SERVER_FRAME_END};
    std::vector<uint32_t> changed = {PACKET_TYPE_SERVER_FRAME_STATUS};
    changed.insert(changed.end(), quiet.begin(), quiet.end());
    for (const Match_client* c : {&a, &b, &watcher}) {
        ASSERT_EQ(c->frames.size(), 301u) << "one batch per frame, nothing else on a frame channel";
        for (uint32_t f = 1; f <= 301; ++f) {
            ASSERT_EQ(c->types_of(f), f == 301 ? changed : quiet) << "frame " << f;
            const std::vector<Bytes>& messages = c->frames.at(f);
            const size_t first_player = f == 301 ? 1 : 0;
            for (uint32_t i = 0; i < 4; ++i)
                ASSERT_EQ(le32(messages[first_player + i].data() + 20) & 0xFF, i) << "players in order, frame " << f;
        }
    }
    // What was sent is what the world built for frame 301.
    const std::vector<Bytes>& last = a.frames.at(301);
    _MATCHSTATUS status;
    std::memcpy(&status, last[0].data() + 20, sizeof status);
    _PLAYERSNAPSHOT sent[4];
    for (int i = 0; i < 4; ++i) std::memcpy(&sent[i], last[1 + static_cast<size_t>(i)].data() + 20, sizeof sent[i]);
    EXPECT_EQ(frame_records_hash(status, sent, 4), snap_301);
}

TEST_F(ServerTick, ALateInputIsRepeatedForItsBudgetHeldToTheKeyRateThenTheMatchWaits) {
    struct Case {
        const char* name;
        uint8_t budget_sent;
    };
    for (const Case& k : {Case{"budget 2", 2}, Case{"budget 200 under key rate 2", 200}}) {
        SCOPED_TRACE(k.name);
        Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED);
        start_match();
        ready(a);
        input(a, 1, k.budget_sent);
        // Frame 1 on its input, 2 and 3 on its repeats; 4 waits.
        ASSERT_TRUE(run_to_frame(4)) << lines_;
        EXPECT_FALSE(run_until([&] { return state_.current_frame != 4; }, 50));
        EXPECT_EQ(tick_->frames_stepped(), 3);
        const _INPUTDATA& used = tick_->step_slot(0).input;
        EXPECT_EQ(used.reserved0, 1) << "the input of frame 1, repeated";
        EXPECT_EQ(used.reserved_byte, 0) << "budget used up";
        EXPECT_EQ(used.buttons[BUTTON_ATTACK1].frames_held, 3) << "held on through the repeats";
        EXPECT_EQ(player_of(a).lag_mark, 0) << "cleared once the budget ran out";
        // While its input was repeated the client still got every frame: it rebuilds
        // the frames it skipped from the server's records.
        ASSERT_TRUE(run_until([&] { return a.frames.count(3) != 0; }));
        EXPECT_EQ(a.frames.size(), 3u);

        // Its input for 4 arrives: the match goes on.
        input(a, 4);
        ASSERT_TRUE(run_to_frame(5));
        EXPECT_EQ(tick_->step_slot(0).input.reserved0, 4);

        // Both sockets go for the next case: the last human leaving ends the match.
        qv::socket_close(a.fd);
        forget(a.fd);
        ASSERT_TRUE(run_until([&] { return state_.in_lobby(); })) << lines_;
        clients_.clear();
    }
}

TEST_F(ServerTick, FramesWhoseInputsAreAllThereFollowOneAnotherWithoutARest) {
    Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 0);
    Match_client& b = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 1);
    start_match();
    ready(a);
    ready(b);
    // Both clients ran ten frames ahead (as after a hold-up): every input is queued
    // before the loop turns.
    for (int32_t f = 1; f <= 10; ++f) {
        input(a, f);
        input(b, f);
    }
    ASSERT_TRUE(net_test::wait_until([&] { return net->queues().size(10) == 2; }));
    for (int32_t f = 1; f <= 10; ++f) {
        bool rested = true;
        lines_ += data_test::console_of([&] { rested = server_tick_turn(*ctx_, chains_); });
        ASSERT_EQ(state_.current_frame, f + 1) << lines_;
        EXPECT_FALSE(rested) << "frame " << f << " was stepped: the next pass follows at once";
    }
    // Nothing of frame 11 has come: the turn rests.
    bool rested = false;
    lines_ += data_test::console_of([&] { rested = server_tick_turn(*ctx_, chains_); });
    EXPECT_TRUE(rested);
    EXPECT_EQ(state_.current_frame, 11);
    EXPECT_EQ(tick_->frames_stepped(), 10);
}

TEST_F(ServerTick, AClientNeverReadyIsCutAfterTheReadyBoundAndTheMatchGoesOn) {
    Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 0);
    Match_client& b = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 1);
    Match_client& watcher = add_client(CHARASELECT_STATE_PLAYER_WATCHING);
    start_match();
    // a is ready; b, still loading, holds back the ready forward, the watcher does not.
    // a, like every real client, sends no input before the forward, and waiting for it
    // is not being slow: past the early slow-client bound a is still there.
    ready(a);
    ASSERT_FALSE(run_until([&] { return state_.current_frame != 1; }, 50));
    EXPECT_EQ(a.system_types(), std::vector<uint32_t>{}) << "no ready forward while b loads";
    const Match_cut_limits limits;
    now_ += limits.early_slow_ms + 1;
    ASSERT_FALSE(run_until([&] { return registry.find(a.conn) == nullptr; }, 20));
    EXPECT_EQ(lines_.find("低速クライアント"), std::string::npos) << lines_;

    now_ += limits.ready_ms - limits.early_slow_ms - 1;  // not past the ready bound yet
    ASSERT_FALSE(run_until([&] { return registry.find(b.conn) == nullptr; }, 20));
    now_ += 1;
    ASSERT_TRUE(run_until([&] { return registry.find(b.conn) == nullptr; })) << lines_;
    EXPECT_NE(lines_.find("反応のないクライアントを切断しました ID=1 \n"), std::string::npos) << lines_;
    EXPECT_EQ(registry.find(b.conn), nullptr);
    EXPECT_FALSE(collector.active(1));
    ASSERT_TRUE(run_until([&] { return b.ended; })) << "its connection is closed";
    // The watcher, still loading (never said it was ready) past the same bound, holds
    // nobody back: the ready bound does not cut it, however long its load takes.
    ASSERT_FALSE(run_until([&] { return registry.find(watcher.conn) == nullptr; }, 20));
    EXPECT_FALSE(watcher.ended);
    EXPECT_EQ(lines_.find("反応のないクライアントを切断しました ID=-1"), std::string::npos) << lines_;
    // With b gone everyone left is ready: a gets the forward once, and plays on alone.
    auto forwards = [&] {
        const std::vector<uint32_t> got = a.system_types();
        return std::count(got.begin(), got.end(), PACKET_TYPE_CLIENT_READY);
    };
    ASSERT_TRUE(run_until([&] { return forwards() == 1; }));
    input(a, 1);
    input(a, 2);
    ASSERT_TRUE(run_to_frame(3));
    ASSERT_TRUE(run_until([&] { return a.frames.count(2) != 0; }));
    EXPECT_EQ(forwards(), 1);
}

TEST_F(ServerTick, ASpectatorNeverReadyHoldsNoPlayerBack) {
    Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED);
    add_client(CHARASELECT_STATE_PLAYER_WATCHING);
    start_match();
    ready(a);
    ASSERT_TRUE(run_until([&] {
        const std::vector<uint32_t> got = a.system_types();
        return std::count(got.begin(), got.end(), PACKET_TYPE_CLIENT_READY) == 1;
    })) << lines_;
}

TEST_F(ServerTick, ASilentClientIsCutByTheSlowClientBoundLongerInTheFirstFrames) {
    struct Case {
        const char* name;
        int32_t silent_from;   // the first frame b does not send
        uint32_t bound_ms;
    };
    const Match_cut_limits limits;
    for (const Case& k : {Case{"at frame 6", 6, limits.early_slow_ms}, Case{"at frame 201", 201, limits.slow_ms}}) {
        SCOPED_TRACE(k.name);
        lines_.clear();
        Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 0);
        Match_client& b = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 1);
        start_match();
        ready(a);
        ready(b);
        ASSERT_TRUE(play_frames({&a, &b}, 1, k.silent_from - 1)) << lines_;
        input(a, k.silent_from);
        pass_time(k.bound_ms);
        ASSERT_FALSE(run_until([&] { return state_.current_frame != k.silent_from; }, 20));
        EXPECT_EQ(lines_.find("低速クライアント"), std::string::npos) << lines_;
        now_ += 1;
        ASSERT_TRUE(run_to_frame(k.silent_from + 1)) << lines_;
        EXPECT_NE(lines_.find("低速クライアントを切断しましたID=1\n"), std::string::npos) << lines_;
        EXPECT_EQ(registry.find(b.conn), nullptr);

        qv::socket_close(a.fd);
        forget(a.fd);
        ASSERT_TRUE(run_until([&] { return state_.in_lobby(); })) << lines_;
        clients_.clear();
    }
}

// The slow-client clock runs from the last completed frame: a watcher that says it is
// ready meanwhile does not put the cut of a stalled player off.
TEST_F(ServerTick, AWatchersLateReadyDoesNotPutOffTheCutOfAStalledPlayer) {
    Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 0);
    Match_client& b = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 1);
    Match_client& watcher = add_client(CHARASELECT_STATE_PLAYER_WATCHING);
    start_match();
    ready(a);
    ready(b);
    const Match_cut_limits limits;
    const int32_t silent_from = limits.early_frames + 6;
    ASSERT_TRUE(play_frames({&a, &b}, 1, silent_from - 1)) << lines_;
    input(a, silent_from);
    pass_time(limits.slow_ms - 1000);
    ready(watcher);
    ASSERT_TRUE(run_until([&] { return player_of(watcher).ready == 2; })) << lines_;
    EXPECT_EQ(lines_.find("低速クライアント"), std::string::npos) << lines_;
    pass_time(1001);
    ASSERT_TRUE(run_to_frame(silent_from + 1)) << lines_;
    EXPECT_NE(lines_.find("低速クライアントを切断しましたID=1\n"), std::string::npos) << lines_;
    EXPECT_EQ(registry.find(b.conn), nullptr);
}

// Time in which the server itself did not run (no pass between two readings of the
// clock far apart: the process was stopped) is nobody's delay: a client whose input waits
// for the server is not cut for it; silence after the server runs again is counted.
TEST_F(ServerTick, TimeTheServerDidNotRunIsNoClientsDelay) {
    Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 0);
    Match_client& b = add_client(CHARASELECT_STATE_PLAYER_SELECTED, 1);
    start_match();
    ready(a);
    ready(b);
    const Match_cut_limits limits;
    const int32_t silent_from = limits.early_frames + 6;
    ASSERT_TRUE(play_frames({&a, &b}, 1, silent_from - 1)) << lines_;
    input(a, silent_from);
    now_ += limits.slow_ms * 4;  // the server stopped for four bounds at once
    ASSERT_FALSE(run_until([&] { return state_.current_frame != silent_from; }, 20));
    EXPECT_EQ(lines_.find("低速クライアント"), std::string::npos) << lines_;
    EXPECT_NE(registry.find(b.conn), nullptr);
    // Running again, b stays silent past the bound: it is cut.
    pass_time(limits.slow_ms + 250);
    ASSERT_TRUE(run_to_frame(silent_from + 1)) << lines_;
    EXPECT_NE(lines_.find("低速クライアントを切断しましたID=1\n"), std::string::npos) << lines_;
    EXPECT_EQ(registry.find(b.conn), nullptr);
}

TEST_F(ServerTick, TheLastHumanLeavingTakesEveryoneBackToTheLobbyOnTheSameMap) {
    state_.map_index = 1;
    set_running_map(cfg_, state_);
    Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED);
    Match_client& watcher = add_client(CHARASELECT_STATE_PLAYER_WATCHING);
    start_match();
    ready(a);
    ready(watcher);
    ASSERT_TRUE(play_frames({&a}, 1, 3));
    // A late input already queued for a frame of this match must not outlive it.
    input(a, 9);
    ASSERT_TRUE(run_until([&] { return !ctx_->transport.queues().empty(9); }));

    qv::socket_close(a.fd);
    forget(a.fd);
    ASSERT_TRUE(run_until([&] { return state_.in_lobby(); })) << lines_;
    EXPECT_NE(lines_.find("プレイヤーがいないので待機モードに移行戻る\n"), std::string::npos);
    EXPECT_FALSE(world_.in_match());
    EXPECT_EQ(ctx_->transport.queues().channel_count(), 0u);
    EXPECT_EQ(player_of(watcher).state, CHARASELECT_STATE_PLAYER_WATCHING);
    EXPECT_EQ(state_.map_index, 1u);
    ASSERT_TRUE(run_until([&] {
        const std::vector<uint32_t> got = watcher.system_types();
        return !got.empty() && got.back() == PACKET_TYPE_GAME_RULE;
    }));
    const std::vector<uint32_t> got = watcher.system_types();
    // ... the ready forward, the player's leave, then the lobby state and the rule.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], PACKET_TYPE_STATE_CHANGE);
    EXPECT_EQ(le32(watcher.system[got.size() - 2].data() + 20), static_cast<uint32_t>(SERVER_STATE_LOBBY));
    const _GAMERULE rule = read_game_rule(net_test::block_of(watcher.system.back()));
    EXPECT_STREQ(rule.mapname, "map01.mqo");
}

TEST_F(ServerTick, MatchesFollowTheMapListInTurnAndEachEndSendsStateRuleAndPlayers) {
    Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED);
    std::vector<std::string> maps;
    std::vector<uint32_t> indexes;
    for (int match = 0; match < 4; ++match) {
        SCOPED_TRACE(match);
        if (match > 0) {
            std::lock_guard<std::recursive_mutex> hold(registry.lock);
            Player& p = player_of(a);
            p.set_authority(p.id, p.slot, CHARASELECT_STATE_PLAYER_SELECTED, p.score);
        }
        indexes.push_back(state_.map_index);
        maps.push_back(state_.running_rule.mapname);
        start_match();
        ready(a);
        ASSERT_TRUE(play_frames({&a}, 1, 2));
        ASSERT_TRUE(run_until([&] { return a.frames.count(2) != 0; }));
        a.system.clear();
        end_round_at_next_step();
        input(a, 3);
        ASSERT_TRUE(run_until([&] { return state_.in_lobby(); })) << lines_;
        EXPECT_EQ(tick_->frames_stepped(), 3) << "the last frame ends the match";
        EXPECT_EQ(player_of(a).state, CHARASELECT_STATE_PLAYER_SELECTING);
        EXPECT_EQ(player_of(a).ready, 0);
        EXPECT_EQ(collector.slot_count(), 0);
        ASSERT_TRUE(run_until([&] { return a.system.size() >= 3; }));
        EXPECT_EQ(a.system_types(), (std::vector<uint32_t>{PACKET_TYPE_STATE_CHANGE, PACKET_TYPE_GAME_RULE,
                                                           PACKET_TYPE_PLAYER_LIST}));
        EXPECT_STREQ(read_game_rule(net_test::block_of(a.system[1])).mapname, state_.running_rule.mapname);
        EXPECT_EQ(a.frames.count(3), 0u) << "the frame that ends the match is not sent";
        a.frames.clear();
    }
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1, 2, 0}));
    EXPECT_EQ(maps, (std::vector<std::string>{"map00.mqo", "map01.mqo", "map00.mqo", "map00.mqo"}));
}

TEST_F(ServerTick, TheMatchLogHoldsEveryFrameAndPlaysBackToTheServersRecords) {
    cfg_.item.rule.log_enable = 1;
    // A team game of three a side with a one-second battle: the log covers the intro,
    // the battle and its time-up.
    state_.running_rule.game_time = 1;
    state_.running_rule.game_type = 0;
    Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED);
    start_match();
    ready(a);
    // The server's own record hash of every frame.
    std::vector<uint64_t> server_snaps;
    int64_t seen = 0;
    auto note = [&] {
        if (tick_->frames_stepped() > seen) {
            seen = tick_->frames_stepped();
            server_snaps.push_back(world_snap());
        }
    };
    int32_t sent = 0;
    constexpr int32_t FRAMES = 560;
    ASSERT_TRUE(run_until([&] {
        note();
        while (sent < FRAMES && sent < state_.current_frame + 60) input(a, ++sent);
        return state_.current_frame > FRAMES;
    }, 20000));
    note();
    ASSERT_EQ(server_snaps.size(), static_cast<size_t>(FRAMES)) << "one frame per pass";
    end_round_at_next_step();
    input(a, FRAMES + 1);
    ASSERT_TRUE(run_until([&] { return state_.in_lobby(); }));
    ASSERT_FALSE(tick_->last_log_path().empty()) << lines_;
    EXPECT_EQ(fs::path(tick_->last_log_path()).parent_path(), log_folder_ / "log");
    EXPECT_EQ(log_.current, nullptr);

    _REPLAY replay;
    std::string why;
    ASSERT_EQ(replay_read_file(tick_->last_log_path(), replay, &why), REPLAY_READ_OK) << why;
    ASSERT_EQ(replay.snapshot_count(), FRAMES);
    for (int32_t i = 0; i < FRAMES; ++i) ASSERT_EQ(replay.snapshots.chunks[static_cast<size_t>(i)].frame, i + 1);
    std::vector<int32_t> status_frames;
    for (const Replay_chunk& c : replay.statuses.chunks) status_frames.push_back(c.frame);
    EXPECT_EQ(status_frames, (std::vector<int32_t>{301, 482, 542}))
        << "the status changes: the intro's end, the battle's start, its time up";
    EXPECT_EQ(replay.mode, MATCH_LOG_MODE);
    EXPECT_EQ(replay.level, MATCH_LOG_LEVEL);
    EXPECT_EQ(replay.table.count, 6);

    // The tool plays it through the network client's path and rebuilds the same records.
    std::vector<uint64_t> played;
    ASSERT_TRUE(server_test::played_snaps(tick_->last_log_path(), played));
    ASSERT_EQ(played.size(), server_snaps.size());
    for (size_t f = 0; f < played.size(); ++f) ASSERT_EQ(played[f], server_snaps[f]) << "frame " << f + 1;
}

TEST_F(ServerTick, WithoutLoggingNoLogIsMadeOrWritten) {
    Match_client& a = add_client(CHARASELECT_STATE_PLAYER_SELECTED);
    start_match();
    EXPECT_EQ(log_.current, nullptr);
    ready(a);
    ASSERT_TRUE(play_frames({&a}, 1, 2));
    end_round_at_next_step();
    input(a, 3);
    ASSERT_TRUE(run_until([&] { return state_.in_lobby(); }));
    EXPECT_TRUE(tick_->last_log_path().empty());
    EXPECT_FALSE(fs::exists(log_folder_ / "log"));
}

TEST(MatchCutLimits, APercentShortensEveryBound) {
    const Match_cut_limits one = Match_cut_limits::at_percent(1);
    EXPECT_EQ(one.ready_ms, 600u);
    EXPECT_EQ(one.slow_ms, 100u);
    EXPECT_EQ(one.early_slow_ms, 300u);
    EXPECT_EQ(one.early_frames, 200);
    EXPECT_EQ(one.give_up_ms, 1000u);  // a second at least
    EXPECT_EQ(Match_cut_limits::at_percent(50).give_up_ms, 5000u);
    const Match_cut_limits whole = Match_cut_limits::at_percent(100);
    EXPECT_EQ(whole.ready_ms, 60000u);
    EXPECT_EQ(whole.slow_ms, 10000u);
    EXPECT_EQ(whole.give_up_ms, 10000u);
}

// The server's ready bound is the one the clients wait past, at every percent.
TEST(MatchCutLimits, TheReadyBoundIsTheOneTheClientsWaitPast) {
    for (uint32_t percent : {1u, 10u, 90u, 100u}) {
        const uint32_t ready = Match_cut_limits::at_percent(percent).ready_ms;
        EXPECT_EQ(ready, match_ready_ms(percent)) << percent;
        EXPECT_GT(match_begin_wait_ms(percent), ready) << percent;
    }
    EXPECT_EQ(Match_cut_limits{}.ready_ms, match_ready_ms());
}

} // namespace
