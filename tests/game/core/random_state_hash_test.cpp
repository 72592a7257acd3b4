// The injectable random source and the state hash.
#include "game/player/player_data.h"
#include "game/core/random_source.h"
#include "game/shots/shot.h"
#include "game/core/state_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(RandomSource, SeededValuesRepeat) {
    Seeded_random a(42), b(42), c(43);
    std::vector<uint32_t> first, second, other;
    for (int i = 0; i < 5; ++i) {
        first.push_back(a.next());
        second.push_back(b.next());
        other.push_back(c.next());
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    // Golden: the sequence is part of every recorded test match.
    EXPECT_EQ(first, (std::vector<uint32_t>{3270867926u, 1795671209u, 1924641435u, 1143034755u, 4121910957u}));
}

TEST(RandomSource, RandomBelowUsesTheInstalledSource) {
    struct Fixed final : Random_source {
        uint32_t value = 0;
        uint32_t next() override { return value++; }
    } fixed;
    fixed.value = 41;
    set_simulation_random(&fixed);
    EXPECT_EQ(random_below(10), 1);   // 41 mod 10
    EXPECT_EQ(random_below(10), 2);
    EXPECT_EQ(random_below(0), 0);    // nothing to draw from: no draw
    EXPECT_EQ(random_below(-5), 0);
    EXPECT_EQ(fixed.value, 43u);
    fixed.value = 0xffffffffu;        // the sum is unsigned
    EXPECT_EQ(random_below(360), static_cast<int32_t>(0xffffffffu % 360));
    set_simulation_random(nullptr);
    for (int i = 0; i < 100; ++i) {
        const int32_t v = random_below(7);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 7);
    }
}

TEST(StateHash, FixedByteOrderAndNoHostLayout) {
    // Field values feed little-endian bytes: one int32 equals its four bytes.
    State_hasher a, b;
    a.add(int32_t{0x01020304});
    const uint8_t bytes[] = {4, 3, 2, 1};
    b.add_bytes(bytes, sizeof bytes);
    EXPECT_EQ(a.value(), b.value());
    EXPECT_EQ(state_hash(int32_t{0}), 0x4d25767f9dce13f5ull);  // FNV-1a of four zero bytes

    // Padding between fields never enters: two records equal field by field hash alike
    // whatever their padding bytes hold.
    struct Padded {
        uint8_t a;
        int32_t b;
        auto fields() const { return std::tie(a, b); }
    };
    Padded x, y;
    std::memset(&x, 0x00, sizeof x);
    std::memset(&y, 0xee, sizeof y);
    x.a = y.a = 1;
    x.b = y.b = 2;
    EXPECT_EQ(state_hash(x), state_hash(y));
}

TEST(StateHash, ChangesWithTheState) {
    _PLAYERDATA p, q;
    EXPECT_EQ(player_state_hash(p), player_state_hash(q));
    q.match.boost_energy = 1;
    EXPECT_NE(player_state_hash(p), player_state_hash(q));
    _PLAYERDATA r;
    ASSERT_TRUE(shot_request_push(r.requests, _SHOTREQUEST{}));
    EXPECT_NE(player_state_hash(p), player_state_hash(r));
    _PLAYERDATA s;
    s.position.x = 1;
    EXPECT_NE(player_state_hash(p), player_state_hash(s));

    _PLSHOT one, two;
    EXPECT_EQ(shot_state_hash(one), shot_state_hash(two));
    two.param2 = 5;
    EXPECT_NE(shot_state_hash(one), shot_state_hash(two));
}

}  // namespace
