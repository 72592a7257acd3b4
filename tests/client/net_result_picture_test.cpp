// A network client's result on the offscreen GL device: one match stepped by a match
// server's world, its frames sent to a client's network battle (the lockstep core, its
// world with the starter data's models) as the server's messages, once for each of the
// two players. The server announces the end from its player 0's side; each client
// decides its own: the player who reached the goal sees the won banner, the other the
// lost one, over the same 3D view of the match. Both pictures are compared with their
// references (QV_WRITE_REFERENCE=1 writes them anew).
#include "client/battle/battle_panels.h"
#include "client/battle/match_view.h"
#include "game/core/random_source.h"
#include "game/match/match_snapshot.h"
#include "game/records/game_type.h"
#include "net/net_battle.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net/receive_queue.h"
#include "tests/client/battle_picture_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t PLAYER_IDS[2] = {5, 6};
// The frame of the result phase pictured: its banner has slid in and drifts.
constexpr uint32_t PICTURED_FRAME = 100;

struct Server_frame {
    _MATCHSTATUS status{};
    _PLAYERSNAPSHOT snapshots[MATCH_MAX_MACHINES]{};
    int32_t count = 0;
};

class Net_result_picture_test : public Battle_picture_base {
protected:
    void SetUp() override {
        Battle_picture_base::SetUp();
        if (HasFatalFailure()) return;
        table_.init();
        table_.count = 2;
        for (int32_t i = 0; i < 2; ++i) {
            _LOBBYENTRY& e = table_.entries[i];
            e.slot.id = PLAYER_IDS[i];
            e.slot.character = i;
            e.slot.team = static_cast<uint8_t>(i);
            e.extra = SLOT_VALUE_IN_PLAY;
            std::snprintf(e.slot.name, sizeof e.slot.name, "pilot%d", i);
        }
        rule_.init();
        rule_.game_type = 1;   // each machine for itself: plain won and lost banners
        rule_.game_win = 3;
        rule_.game_time = 300;
    }
    void TearDown() override {
        queues_.clear_all();
        Battle_picture_base::TearDown();
    }

    // The server's match until its result phase has run PICTURED_FRAME frames: player
    // 0 reaches the goal once the battle runs. Every frame's records are kept.
    void play_server() {
        Seeded_random server_random{7};
        Simulation_random_scope scope(server_random);
        _MATCH server;
        Match_services services;
        services.map_load_wait_ms = 0;
        server.construct(services);
        data_test::console_of([&] { load_all_resources(server); });
        ASSERT_TRUE(server.server_build) << "a world without a device is the server's";
        bool made = false;
        data_test::console_of([&] { made = server.setup(0, table_.entries, 2, 0, rule_, 0); });
        ASSERT_TRUE(made);
        std::vector<_INPUTDATA_EX> inputs(2);
        for (_INPUTDATA_EX& in : inputs) in.init();
        for (int frame = 0; !(server.phase == 4 && server.frame_counter == PICTURED_FRAME); ++frame) {
            ASSERT_LT(frame, 2000) << "phase " << server.phase;
            if (server.phase == 2) server.team_scores[0] = server.goals[0];
            server.step(inputs.data(), nullptr);
            Server_frame f;
            f.count = match_build_frame_records(server, f.status, f.snapshots);
            frames_.push_back(f);
        }
        server.destroy();
    }

    void put(uint32_t channel, uint32_t type, const void* payload, uint32_t size) {
        PacketData* p = alloc_packet();
        ASSERT_NE(p, nullptr);
        if (payload && size) std::memcpy(packet_payload(*p), payload, size);
        ASSERT_TRUE(packet_frame(*p, type, channel, size));
        queues_.push(channel, p);
    }
    void put_frame(uint32_t channel, const Server_frame& f) {
        put(channel, PACKET_TYPE_SERVER_FRAME_STATUS, &f.status, sizeof f.status);
        for (int32_t i = 0; i < f.count; ++i)
            put(channel, PACKET_TYPE_SERVER_FRAME_PLAYER, &f.snapshots[i], sizeof f.snapshots[i]);
        put(channel, PACKET_TYPE_SERVER_FRAME_END, nullptr, 0);
    }

    // The client of player `own` (its id) plays every frame the server sent, its world
    // turned into the picture's; the phases it showed and the records' phases, in order.
    void play_client(int32_t own, std::vector<int32_t>& shown, std::vector<int32_t>& recorded) {
        Net_battle battle(match_, queues_, random_);
        std::string why;
        bool ok = false;
        data_test::console_of([&] { ok = battle.setup(table_, rule_, own, 3, 0, why); });
        ASSERT_TRUE(ok) << why;
        _INPUTDATA input;
        input.init();
        Match_step_view view;
        view.drawn_frame = true;
        Net_battle_client client;
        client.step_view = &view;
        client.before_frame = [&] { match_.update_camera(input); };
        client.local_view = true;
        battle.set_client(std::move(client));
        battle.start();
        uint32_t now = 1000;
        size_t sent = 0;
        const auto applied = [&](const Net_battle_frame& f) {
            shown.push_back(match_.phase);
            recorded.push_back(f.records ? f.records->status.phase : -1);
        };
        for (int step = 0; step < 4000 && battle.applied_frame() <= static_cast<int32_t>(frames_.size()); ++step) {
            if (sent < frames_.size() && static_cast<int32_t>(sent) < battle.next_send_frame()) {
                put_frame(static_cast<uint32_t>(sent + 1), frames_[sent]);
                ++sent;
            }
            data_test::console_of([&] { battle.update(&input, [](const PacketData&) { return true; }, now, applied); });
            now += 16;
        }
        ASSERT_EQ(shown.size(), frames_.size());
    }

    void draw() {
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        window_->clear(0xFF304050u, 1.0f);
        const Hud_screen screen{W, H, record_->font(FONT_16_BOLD)};
        draw_match_view(match_, record_->gfx(), 1, nullptr, nullptr, screen);
        draw_match_overlay(match_, record_->gfx(), screen);
    }

    _PLAYERTABLE table_;
    _GAMERULE rule_;
    Receive_queues queues_;
    std::vector<Server_frame> frames_;
};

TEST_F(Net_result_picture_test, TheWinnerSeesTheWonBannerAndTheLoserTheLostOneOfTheSameMatch) {
    ASSERT_NO_FATAL_FAILURE(play_server());
    ASSERT_EQ(frames_.back().status.phase, 4) << "the server decided from its player 0, the winner";
    const struct {
        int32_t own;
        int32_t phase;
        int16_t kind;   // won 2 or lost 4; an untouched winner + 1
        uint8_t music;
        const char* reference;
    } sides[] = {
        {PLAYER_IDS[0], 4, 2 + 1, MUSIC_WIN, "net_result_won"},
        {PLAYER_IDS[1], 5, 4, MUSIC_LOSE, "net_result_lost"},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.reference);
        std::vector<int32_t> shown, recorded;
        ASSERT_NO_FATAL_FAILURE(play_client(side.own, shown, recorded));
        EXPECT_EQ(match_.phase, side.phase);
        EXPECT_EQ(match_.frame_counter, PICTURED_FRAME);
        EXPECT_EQ(match_.result_kind, side.kind);
        EXPECT_EQ(match_.current_music, side.music);
        EXPECT_EQ(match_.watched_player, match_.local_player);
        for (size_t i = 0; i < frames_.size(); ++i)
            ASSERT_EQ(recorded[i], frames_[i].status.phase) << "the records carry the server's phase, frame " << i + 1;
        draw();
        expect_matches_reference(side.reference, Picture_tolerance{12, 0.01});
        match_.teardown();
    }
}

} // namespace
