// A battle frame of a real headless match (eight machines under their enemy-AI
// scripts) made into a compressed batch by the server's maker and reassembled by the
// client's queue: the frame's status, eight snapshots and end arrive on the frame's
// channel exactly as they were built, and nothing else arrives.
#include "game/ai/enemy_ai.h"
#include "game/match/match_snapshot.h"
#include "net/compressed_batch.h"
#include "net/frame_batch.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "tests/game/match/headless_match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SERVER = 3;

class Frame_batch_test : public match_test::Headless_match_test {
protected:
    Frame_batch_test() : Headless_match_test(11) {}

    void SetUp() override {
        Headless_match_test::SetUp();
        pool_baseline_ = packet_pool().used();
        std::vector<_LOBBYENTRY> table;
        for (int32_t i = 0; i < 8; ++i) table.push_back(match_test::entry(i % 4, static_cast<uint8_t>(i % 2)));
        _GAMERULE rule;
        rule.init();
        rule.game_time = 0;
        rule.game_win = 255;
        ASSERT_TRUE(match_.setup(0, table.data(), 8, 0, rule, 0));
        ais_.resize(8);
        for (int32_t i = 0; i < 8; ++i) {
            const _PLAYERDATA& p = *match_.player(i);
            data_test::console_of([&] {
                ais_[static_cast<size_t>(i)].create(p.id, p.character, i, enemy_ai_file_name(p.character, p.variant),
                                                    ENEMY_AI_FOLDER, 5);
            });
        }
        inputs_.assign(8, {});
        for (_INPUTDATA_EX& in : inputs_) in.init();
        batches_.set_server_connection(SERVER);
    }
    void TearDown() override {
        queues_.clear_all();
        EXPECT_EQ(packet_pool().used(), pool_baseline_);
        Headless_match_test::TearDown();
    }

    // One step of the match; the frame number after it.
    uint32_t step() {
        for (_ENEMYAI& ai : ais_) ai.think(match_.targets, match_.time_counter, inputs_[static_cast<size_t>(ai.slot)].input);
        match_.step(inputs_.data(), nullptr);
        return ++frame_;
    }

    std::vector<_ENEMYAI> ais_;
    std::vector<_INPUTDATA_EX> inputs_;
    uint32_t frame_ = 0;
    size_t pool_baseline_ = 0;
    Receive_queues queues_;
    COMPRESSED_PACKET_QUEUE batches_{queues_};
    COMPRESSED_PACKET_MAKER maker_;
};

// The messages of a channel, popped and released: (type, channel, payload bytes).
struct Got {
    uint32_t type, channel;
    std::vector<uint8_t> payload;
};
std::vector<Got> drain(Receive_queues& q, uint32_t channel) {
    std::vector<Got> out;
    while (PacketData* p = q.pop(channel)) {
        EXPECT_EQ(p->socket, SERVER);
        EXPECT_EQ(wire_u32(p->wire + p->wire_size - 4), 0x55555555u);
        out.push_back({packet_type(*p), packet_channel(*p),
                       std::vector<uint8_t>(p->wire + 20, p->wire + p->wire_size - 4)});
        release_packet(p);
    }
    return out;
}

TEST_F(Frame_batch_test, ABattleFrameTravelsAsABatchAndArrivesAsTheSameMessagesOnItsChannel) {
    while (match_.phase != 2) step();
    // Some way into the battle, so the machines have moved and shot.
    for (int i = 0; i < 300; ++i) step();
    ASSERT_EQ(match_.phase, 2);

    for (int checked = 0; checked < 3; ++checked) {
        const uint32_t frame = step();
        _MATCHSTATUS status;
        _PLAYERSNAPSHOT snapshots[MATCH_MAX_MACHINES];
        ASSERT_EQ(match_build_frame_records(match_, status, snapshots), 8);

        ASSERT_TRUE(batch_append_frame(maker_, frame, &status, snapshots, 8));
        EXPECT_EQ(maker_.batch_size(), 108u + 8u * 1104u + 24u);
        ASSERT_TRUE(maker_.make());
        for (PacketData* f : maker_.fragments()) {
            // As received: a block of the transport's, from the server connection.
            PacketData* copy = alloc_packet();
            ASSERT_NE(copy, nullptr);
            std::memcpy(copy->wire, f->wire, f->wire_size);
            copy->wire_size = f->wire_size;
            copy->socket = SERVER;
            batches_.push(copy);
        }
        maker_.clear();

        const std::vector<Got> got = drain(queues_, frame);
        ASSERT_EQ(got.size(), 10u) << "frame " << frame;
        EXPECT_EQ(got[0].type, 0xff010008u);
        ASSERT_EQ(got[0].payload.size(), sizeof status);
        EXPECT_EQ(std::memcmp(got[0].payload.data(), &status, sizeof status), 0);
        for (int i = 0; i < 8; ++i) {
            const Got& g = got[static_cast<size_t>(1 + i)];
            EXPECT_EQ(g.type, 0xff010007u);
            ASSERT_EQ(g.payload.size(), sizeof(_PLAYERSNAPSHOT));
            EXPECT_EQ(std::memcmp(g.payload.data(), &snapshots[i], sizeof(_PLAYERSNAPSHOT)), 0) << "player " << i;
            EXPECT_EQ(g.payload[0], i) << "the snapshot's first byte is the player's index";
        }
        EXPECT_EQ(got[9].type, 0xff010006u);
        EXPECT_TRUE(got[9].payload.empty());
        for (const Got& g : got) EXPECT_EQ(g.channel, frame);
        EXPECT_EQ(queues_.channel_count(), 0u) << "nothing on any other channel";
    }
    EXPECT_EQ(batches_.batches_delivered(), 3u);
    EXPECT_EQ(batches_.batches_dropped(), 0u);
}

} // namespace
