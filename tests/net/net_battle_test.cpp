// The network battle's core on the starter data, with the server's messages put on the
// receive queues by hand: input pacing under the key rate, every frame applied on its
// end marker only, records that are refused, and a watcher's five-frame buffer.
#include "game/core/random_source.h"
#include "game/records/game_type.h"
#include "net/messages.h"
#include "net/net_battle.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net/receive_queue.h"
#include "tests/data/data_test_util.h"
#include "tests/net/net_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t OWN_ID = 5;

// What the battle sent: the channel and the repeat budget (byte 164) of each input.
struct Sent {
    uint32_t channel;
    uint8_t skip;
};

class NetBattle : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        pool_baseline_ = packet_pool().used();
        Simulation_random_scope scope(random_);
        Match_services services;
        services.map_load_wait_ms = 0;
        world_.construct(services);
        world_.spawn_visuals = 1;
        data_test::console_of([&] { load_all_resources(world_); });
        battle_ = std::make_unique<Net_battle>(world_, queues_, random_);
    }

public:
    void TearDown() override {
        data_test::console_of([&] { battle_->finish(now_, [](const Net_battle_frame&) {}); });
        queues_.clear_all();
        EXPECT_EQ(packet_pool().used(), pool_baseline_) << "blocks not returned to the pool";
        Bin_folder_test::TearDown();
    }

    // A human (own_id) and a computer player; key rate and delay as given.
    void start(int32_t own_id, uint8_t key_rate, int32_t delay = 3) {
        _PLAYERTABLE table;
        table.init();
        table.count = 2;
        table.cpu_count = 1;
        for (int32_t i = 0; i < 2; ++i) {
            table.entries[i].slot.id = i == 0 ? OWN_ID : 100;
            table.entries[i].slot.character = i;
            table.entries[i].slot.team = static_cast<uint8_t>(i);
            table.entries[i].extra = SLOT_VALUE_IN_PLAY;
        }
        _GAMERULE rule;
        rule.init();
        rule.game_win = 5;
        rule.game_time = 300;
        std::string why;
        bool ok = false;
        data_test::console_of([&] { ok = battle_->setup(table, rule, own_id, delay, key_rate, why); });
        ASSERT_TRUE(ok) << why;
        battle_->start();
    }

    // A server message on a frame channel; payload bytes as given (zero-filled).
    void put(uint32_t channel, uint32_t type, const void* payload = nullptr, uint32_t size = 0) {
        PacketData* p = alloc_packet();
        ASSERT_NE(p, nullptr);
        if (payload && size) std::memcpy(packet_payload(*p), payload, size);
        ASSERT_TRUE(packet_frame(*p, type, channel, size));
        queues_.push(channel, p);
    }
    void put_end(uint32_t channel) { put(channel, PACKET_TYPE_SERVER_FRAME_END); }
    void put_snapshot(uint32_t channel, const _PLAYERSNAPSHOT& s) {
        put(channel, PACKET_TYPE_SERVER_FRAME_PLAYER, &s, sizeof s);
    }
    _PLAYERSNAPSHOT snapshot_of(int32_t index) {
        _PLAYERSNAPSHOT s{};
        world_.snapshot_player(index, s);
        return s;
    }

    void update(bool with_input = true) {
        _INPUTDATA input;
        input.init();
        lines_ += data_test::console_of([&] {
            battle_->update(with_input ? &input : nullptr,
                            [&](const PacketData& p) {
                                _INPUTDATA_EX ex;
                                std::memcpy(&ex, packet_payload(p) + 4, sizeof ex);
                                sent_.push_back({packet_channel(p), ex.input.reserved_byte});
                                sent_inputs_.push_back(ex);
                                return true;
                            },
                            now_, [&](const Net_battle_frame& f) { applied_.push_back(f); });
        });
        now_ += 16;
    }
    bool receive() {
        bool r = false;
        lines_ += data_test::console_of(
            [&] { r = battle_->receive(now_, [&](const Net_battle_frame& f) { applied_.push_back(f); }); });
        return r;
    }

    Seeded_random random_{3};
    _MATCH world_;
    Receive_queues queues_;
    std::unique_ptr<Net_battle> battle_;
    std::vector<Sent> sent_;
    std::vector<_INPUTDATA_EX> sent_inputs_;
    std::vector<Net_battle_frame> applied_;
    std::string lines_;
    uint32_t now_ = 1000;
    size_t pool_baseline_ = 0;
};

// Under key rate 2 inputs go out for frames 1, 4, 7, ..., and every frame is applied
// from the server's records in turn: the frames between the inputs too (the server
// stepped them with the last input repeated), each waited for like the others.
TEST_F(NetBattle, KeyRateTwoSendsEveryThirdFrameAndAppliesEveryFrameFromTheServersRecords) {
    start(OWN_ID, 2);
    for (uint32_t f = 1; f <= 4; ++f) {
        put_snapshot(f, snapshot_of(0));
        put_snapshot(f, snapshot_of(1));
        put_end(f);
    }
    for (int i = 0; i < 10; ++i) update();
    ASSERT_EQ(sent_.size(), 3u);
    for (size_t i = 0; i < sent_.size(); ++i) {
        EXPECT_EQ(sent_[i].channel, 1 + 3 * i);
        EXPECT_EQ(sent_[i].skip, 2) << "the server may repeat the input for the two frames skipped";
    }
    // Frames 1 to 4 came and are applied in order; frame 5, whose input was skipped,
    // has not come: it is waited for, never carried forward without the server's records.
    ASSERT_EQ(applied_.size(), 4u);
    for (size_t i = 0; i < applied_.size(); ++i) {
        const int32_t frame = static_cast<int32_t>(i) + 1;
        EXPECT_EQ(applied_[i].frame, frame);
        EXPECT_EQ(applied_[i].own_input, frame % 3 == 1) << frame;
    }
    EXPECT_TRUE(battle_->waiting());
    EXPECT_EQ(battle_->applied_frame(), 5);
    put_snapshot(5, snapshot_of(0));
    put_snapshot(5, snapshot_of(1));
    EXPECT_FALSE(receive()) << "applied on its end marker only";
    put_end(5);
    EXPECT_TRUE(receive());
    ASSERT_EQ(applied_.size(), 5u);
    EXPECT_EQ(applied_[4].frame, 5);
    EXPECT_FALSE(applied_[4].own_input);
    EXPECT_EQ(battle_->dropped_messages(), 0u);
}

// The match ends after the server stepped past a key-rate client's last input (with
// that input repeated): those frames are the match's too and are applied at its end.
TEST_F(NetBattle, AtTheEndAKeyRateClientAppliesTheFramesSteppedPastItsLastInput) {
    start(OWN_ID, 2, 1);
    for (uint32_t f = 1; f <= 3; ++f) put_end(f);
    update();
    ASSERT_EQ(sent_.size(), 1u);
    ASSERT_EQ(applied_.size(), 1u);
    EXPECT_EQ(battle_->next_send_frame(), 2) << "no record yet for the frames the input covers";
    lines_ += data_test::console_of(
        [&] { battle_->finish(now_, [&](const Net_battle_frame& f) { applied_.push_back(f); }); });
    ASSERT_EQ(applied_.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(applied_[i].frame, static_cast<int32_t>(i) + 1);
}

// Under key rate 2 the frames between two inputs are passed to the server as skipped:
// one record each, of kind 0, between the kind-1 records of frames 1, 4 and 7.
TEST_F(NetBattle, KeyRateTwoKeepsASkippedRecordForEachFrameBetweenInputs) {
    start(OWN_ID, 2, 19);
    for (int i = 0; i < 7; ++i) update();
    ASSERT_EQ(battle_->sent_frames().count, 7);
    const uint8_t expected_kinds[7] = {1, 0, 0, 1, 0, 0, 1};
    int32_t frame = 1;
    for (const _SENTFRAME* r = battle_->sent_frames().first; r; r = r->next, ++frame) {
        EXPECT_EQ(r->frame, frame);
        EXPECT_EQ(r->sent, expected_kinds[frame - 1]) << "frame " << frame;
    }
    ASSERT_EQ(sent_.size(), 3u);
    EXPECT_EQ(sent_[2].channel, 7u);
}

// A client with a screen sends its view with each input (mode byte and four values),
// keeps the values in the frame's record and steers its machine by them; a headless
// client sends none.
TEST_F(NetBattle, TheLocalViewTravelsWithTheInputOnlyWhenAsked) {
    start(OWN_ID, 0, 3);
    const float view[4] = {-10.0f, 45.0f, 1.5f, -2.0f};
    battle_->set_view(2, view);
    update();
    ASSERT_EQ(sent_inputs_.size(), 1u);
    EXPECT_EQ(sent_inputs_[0].view_reset, 0) << "no view without a client that asks for it";
    EXPECT_EQ(sent_inputs_[0].view_pitch, 0.0f);
    int before_frames = 0;
    Net_battle_client client;
    client.local_view = true;
    client.before_frame = [&] { ++before_frames; };
    battle_->set_client(std::move(client));
    update();
    ASSERT_EQ(sent_inputs_.size(), 2u);
    EXPECT_EQ(sent_inputs_[1].view_reset, 2);
    EXPECT_EQ(sent_inputs_[1].view_pitch, -10.0f);
    EXPECT_EQ(sent_inputs_[1].view_yaw, 45.0f);
    EXPECT_EQ(sent_inputs_[1].pitch_change, 1.5f);
    EXPECT_EQ(sent_inputs_[1].yaw_change, -2.0f);
    ASSERT_NE(battle_->sent_frames().last, nullptr);
    EXPECT_EQ(battle_->sent_frames().last->view[1], 45.0f);
    // The frame's report carries its rebuilt records and the hook ran before it.
    put_snapshot(1, snapshot_of(0));
    put_snapshot(1, snapshot_of(1));
    put_end(1);
    update();
    ASSERT_EQ(applied_.size(), 1u);
    EXPECT_EQ(before_frames, 1);
    ASSERT_NE(applied_[0].records, nullptr);
    EXPECT_EQ(applied_[0].records->count, 2);
}

// The battle's end in two halves: the frames played out leave the world standing (a
// result screen draws it); giving the battle up tears it down.
TEST_F(NetBattle, PlayingOutKeepsTheWorldAndAbandoningTearsItDown) {
    start(OWN_ID, 0, 3);
    put_end(1);
    for (int i = 0; i < 3; ++i) update();
    lines_ += data_test::console_of([&] { battle_->play_out(now_, [&](const Net_battle_frame& f) { applied_.push_back(f); }); });
    EXPECT_FALSE(battle_->running());
    EXPECT_EQ(world_.player_count, 2);
    lines_ += data_test::console_of([&] { battle_->abandon(); });
    EXPECT_EQ(world_.player_count, 0);
}

TEST_F(NetBattle, AFrameIsAppliedOnlyAtItsEndMarker) {
    start(OWN_ID, 0, 3);
    for (int i = 0; i < 3; ++i) update();
    EXPECT_EQ(sent_.size(), 3u);
    EXPECT_TRUE(battle_->waiting()) << "three frames ahead: frame 1 is waited for";
    put_snapshot(1, snapshot_of(0));
    put_snapshot(1, snapshot_of(1));
    EXPECT_FALSE(receive());
    EXPECT_TRUE(applied_.empty());
    // No further input goes out while the frame is waited for.
    update();
    EXPECT_EQ(sent_.size(), 3u);
    now_ += 20;
    put_end(1);
    EXPECT_TRUE(receive());
    ASSERT_EQ(applied_.size(), 1u);
    EXPECT_EQ(applied_[0].frame, 1);
    EXPECT_TRUE(applied_[0].own_input);
    // Frame 1's input went out at 1000; its end was taken at 1000 + 4 x 16 + 20.
    EXPECT_EQ(applied_[0].latency_ms, 84u);
    EXPECT_FALSE(battle_->waiting());
}

TEST_F(NetBattle, RecordsThatDoNotBelongToTheFrameAreDroppedAndTheFrameStillApplies) {
    struct Case {
        const char* name;
        std::function<void(NetBattle&)> put;
        uint64_t dropped;   // counted by the battle itself
        const char* line;
    };
    const std::vector<Case> cases = {
        {"an input on a frame channel", [](NetBattle& t) { t.put(1, PACKET_TYPE_CLIENT_INPUT, nullptr, 292); }, 1,
         "no frame record"},
        {"a status of the wrong length", [](NetBattle& t) { t.put(1, PACKET_TYPE_SERVER_FRAME_STATUS, nullptr, 40); },
         1, ""},
        {"more snapshots than players",
         [](NetBattle& t) {
             for (int i = 0; i < 3; ++i) t.put_snapshot(1, t.snapshot_of(0));
         },
         1, "beyond the match's players"},
        {"a snapshot for no player of the match",
         [](NetBattle& t) {
             _PLAYERSNAPSHOT stranger = t.snapshot_of(0);
             stranger.player_index = 7;
             t.put_snapshot(1, stranger);
         },
         0, "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        applied_.clear();
        sent_.clear();
        lines_.clear();
        data_test::console_of([&] { battle_->finish(now_, [](const Net_battle_frame&) {}); });
        const uint64_t before = battle_->dropped_messages();
        start(OWN_ID, 0, 3);
        c.put(*this);
        put_end(1);
        for (int i = 0; i < 3; ++i) update();
        ASSERT_EQ(applied_.size(), 1u);
        EXPECT_EQ(applied_[0].frame, 1);
        EXPECT_EQ(battle_->dropped_messages() - before, c.dropped);
        EXPECT_NE(lines_.find(c.line), std::string::npos) << lines_;
    }
}

// The server's status announces the round's end (phase 4, decided from its player 0);
// the client decides its own result from its machine's side: won or lost, with the
// result kind its banner is chosen by, the result music and every machine's result
// pose (its own marked as watched). Its later statuses keep that decision while the
// clocks follow the server's; the records built again carry the server's phases, so
// the frame hashes stay the server's. A result left over from an earlier match is gone.
TEST_F(NetBattle, EachClientDecidesItsOwnResultFromTheServersStatus) {
    struct Case {
        const char* what;
        int8_t winner;          // the team whose score reached the goal
        int32_t phase;          // the client's own phase after the decision
        int16_t kind;           // a team game watched from team 0: + 16; untouched winner: + 1
        uint8_t music;
        uint8_t own_pose, rival_pose;
    };
    const Case cases[] = {
        {"the own team won", 0, 4, 2 + 16 + 1, MUSIC_WIN, 4, 1},
        {"the rival team won", 1, 5, 4 + 16, MUSIC_LOSE, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_test::console_of([&] { battle_->finish(now_, [](const Net_battle_frame&) {}); });
        world_.result_kind = 2;   // what an earlier match left
        start(OWN_ID, 0, 3);
        EXPECT_EQ(world_.result_kind, 0);
        _MATCHSTATUS status{};
        world_.get_status(status);
        // Ready, battle, the result announced twice, then the match's end.
        const int32_t sent[] = {1, 2, 4, 4, 6};
        for (uint32_t f = 1; f <= 5; ++f) {
            status.phase = sent[f - 1];
            status.frame_counter = 100 + f;
            if (sent[f - 1] >= 4) {
                status.winner = c.winner;
                status.team_scores[static_cast<size_t>(c.winner)] = status.goal;
            }
            put(f, PACKET_TYPE_SERVER_FRAME_STATUS, &status, sizeof status);
            put_end(f);
        }
        std::vector<int32_t> phases, recorded;
        for (int i = 0; i < 8; ++i) {
            _INPUTDATA input;
            input.init();
            data_test::console_of([&] {
                battle_->update(&input, [](const PacketData&) { return true; }, now_, [&](const Net_battle_frame& f) {
                    phases.push_back(world_.phase);
                    ASSERT_NE(f.records, nullptr);
                    recorded.push_back(f.records->status.phase);
                    if (world_.phase == c.phase && world_.frame_counter == 103u) {
                        EXPECT_EQ(world_.result_kind, c.kind);
                        EXPECT_EQ(world_.current_music, c.music);
                        EXPECT_EQ(world_.player(0)->attack.result_pose, c.own_pose + 16) << "the own machine";
                        EXPECT_EQ(world_.player(1)->attack.result_pose, c.rival_pose);
                        for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(world_.player(k)->match.display_state, 4);
                    }
                });
            });
            now_ += 16;
        }
        EXPECT_EQ(phases, (std::vector<int32_t>{1, 2, c.phase, c.phase, 6}));
        EXPECT_EQ(recorded, (std::vector<int32_t>{1, 2, 4, 4, 6})) << "the records are the server's";
        EXPECT_EQ(world_.frame_counter, 105u);
        EXPECT_EQ(world_.result_kind, c.kind) << "kept to the end";
    }
}

// The match ends while a player is fewer than its delay frames ahead of a frame the
// server sent whole: that frame is still applied; the next, of which only a part came,
// is not, and nothing after it.
TEST_F(NetBattle, AtTheEndAPlayerAppliesTheFramesThatCameCompleteAndStopsAtTheFirstThatDidNot) {
    start(OWN_ID, 0, 3);
    put_end(1);
    put_end(2);
    put_snapshot(3, snapshot_of(0));
    for (int i = 0; i < 3; ++i) update();
    ASSERT_EQ(applied_.size(), 1u);
    EXPECT_EQ(battle_->next_send_frame() - battle_->applied_frame(), 2) << "frame 2 waits for the delay";
    lines_ += data_test::console_of(
        [&] { battle_->finish(now_, [&](const Net_battle_frame& f) { applied_.push_back(f); }); });
    ASSERT_EQ(applied_.size(), 2u);
    EXPECT_EQ(applied_[1].frame, 2);
    EXPECT_FALSE(battle_->running());
    EXPECT_TRUE(queues_.empty(3)) << "the channels are dropped";
}

TEST_F(NetBattle, AFrameChannelAlreadyAppliedIsRefusedOnArrival) {
    start(OWN_ID, 0, 3);
    put_end(1);
    for (int i = 0; i < 3; ++i) update();
    ASSERT_EQ(applied_.size(), 1u);
    const uint64_t refused = queues_.refused();
    lines_ += data_test::console_of([&] { put_end(1); });
    EXPECT_EQ(queues_.refused(), refused + 1);
    EXPECT_TRUE(queues_.empty(1));
    put_end(2);
    update();
    ASSERT_EQ(applied_.size(), 2u);
    EXPECT_EQ(applied_[1].frame, 2);
}

// A watcher plays one frame per update, the oldest, while it holds five or more.
TEST_F(NetBattle, AWatcherSendsNothingAndPlaysOneFrameAnUpdateFiveFramesBehind) {
    start(-1, 0);
    ASSERT_TRUE(battle_->watching());
    for (uint32_t f = 1; f <= 7; ++f) {
        put_snapshot(f, snapshot_of(0));
        put_end(f);
    }
    update();
    EXPECT_TRUE(sent_.empty());
    ASSERT_EQ(applied_.size(), 1u) << "one frame an update";
    // Six held, then five: two more; with four held it waits.
    for (int i = 0; i < 3; ++i) update();
    ASSERT_EQ(applied_.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(applied_[i].frame, static_cast<int32_t>(i) + 1);
    put_end(8);
    update();
    ASSERT_EQ(applied_.size(), 4u);
    EXPECT_EQ(applied_[3].frame, 4);
    // The end of the battle plays out the rest.
    data_test::console_of([&] { battle_->finish(now_, [&](const Net_battle_frame& f) { applied_.push_back(f); }); });
    ASSERT_EQ(applied_.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(applied_[i].frame, static_cast<int32_t>(i) + 1);
        EXPECT_FALSE(applied_[i].own_input);
    }
}

// A watcher that starts far behind (its network paused while it loaded the match, and
// the server went on) keeps every frame after the last one it completed, well past
// the players' window, and plays them all in order; a frame it completed is refused
// when it comes again.
TEST_F(NetBattle, AWatcherFarBehindKeepsEveryFrameAfterTheLastItCompleted) {
    start(-1, 0);
    constexpr uint32_t FRAMES = NET_BATTLE_CHANNEL_WINDOW + 300;
    for (uint32_t f = 1; f <= FRAMES; ++f) put_end(f);
    EXPECT_EQ(queues_.refused(), 0u) << "no frame refused however far ahead";
    update();
    ASSERT_EQ(applied_.size(), static_cast<size_t>(NET_BATTLE_CATCH_UP_MAX)) << "far behind: it catches up";
    lines_ += data_test::console_of([&] { put_end(1); });
    EXPECT_EQ(queues_.refused(), 1u) << "a frame completed already";
    data_test::console_of([&] { battle_->finish(now_, [&](const Net_battle_frame& f) { applied_.push_back(f); }); });
    ASSERT_EQ(applied_.size(), FRAMES);
    for (uint32_t i = 0; i < FRAMES; ++i) ASSERT_EQ(applied_[i].frame, static_cast<int32_t>(i) + 1);
}

// How many frames a watcher plays in one update by the frames it holds: none below its
// buffer, one at the buffer, one more for every eight beyond it, sixty at most.
TEST(NetBattleWatch, AWatcherPlaysMoreFramesAnUpdateTheMoreItHolds) {
    const struct {
        size_t held;
        int32_t played;
    } cases[] = {{0, 0},  {4, 0},   {5, 1},    {12, 1},   {13, 2},   {20, 2},
                 {21, 3}, {100, 12}, {477, 60}, {478, 60}, {100000, 60}};
    for (const auto& c : cases) EXPECT_EQ(net_battle_watch_frames(c.held), c.played) << c.held;
}

// A watcher that starts far behind the match while the match goes on (one frame more
// arriving every update) catches up to its five-frame buffer long before the frames it
// was behind would take at one an update, playing every frame once, in order.
TEST_F(NetBattle, AWatcherFarBehindCatchesUpWhileTheMatchGoesOn) {
    start(-1, 0);
    constexpr uint32_t BEHIND = 600;
    uint32_t sent = 0;
    for (; sent < BEHIND; ++sent) put_end(sent + 1);
    // Caught up: fewer frames held than make a second frame an update.
    constexpr uint32_t NEAR = NET_BATTLE_WATCH_BUFFER + NET_BATTLE_CATCH_UP_STEP;
    int updates = 0;
    while (sent - static_cast<uint32_t>(applied_.size()) >= NEAR && updates < static_cast<int>(BEHIND)) {
        put_end(++sent);
        update();
        ++updates;
    }
    EXPECT_LT(updates, static_cast<int>(BEHIND) / 10) << "caught up";
    EXPECT_GE(sent - applied_.size(), static_cast<size_t>(NET_BATTLE_WATCH_BUFFER));
    // Then as many frames as come, one an update, its buffer kept and no more held.
    for (int i = 0; i < 20; ++i) {
        put_end(++sent);
        update();
        EXPECT_GE(sent - applied_.size(), static_cast<size_t>(NET_BATTLE_WATCH_BUFFER));
        EXPECT_LT(sent - applied_.size(), static_cast<size_t>(NEAR));
    }
    for (size_t i = 0; i < applied_.size(); ++i) ASSERT_EQ(applied_[i].frame, static_cast<int32_t>(i) + 1);
}

TEST_F(NetBattle, AStartTableThatCannotHoldTheMatchIsRefused) {
    _GAMERULE rule;
    rule.init();
    std::string why;
    for (const auto& [count, cpu] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {10, 0}, {2, 3}, {2, -1}}) {
        _PLAYERTABLE table;
        table.init();
        table.count = count;
        table.cpu_count = cpu;
        EXPECT_FALSE(battle_->setup(table, rule, OWN_ID, 3, 0, why)) << count << " " << cpu;
        EXPECT_NE(why.find("start table"), std::string::npos);
    }
}

} // namespace
