// The client's watch on a silent server: asked after a while, given up only when an
// ask went unanswered for the whole bound; any word of the server's, or a transport
// that holds back reading it, starts the watch afresh.
#include "net/server_silence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Looks every `every` ms from `from` to `to` with nothing received, sending each ping
// asked for; returns the times of the asks and the time it was given up (0: never).
struct Watched {
    std::vector<uint64_t> asks;
    uint64_t gone = 0;
};

Watched watch(Server_silence& w, uint64_t from, uint64_t to, uint64_t bytes, uint64_t every = 10) {
    Watched out;
    for (uint64_t t = from; t <= to; t += every) {
        const Silence_step step = w.look(t, bytes, false);
        if (step == Silence_step::ask) {
            out.asks.push_back(t);
            w.asked(t);
        } else if (step == Silence_step::gone) {
            out.gone = t;
            break;
        }
    }
    return out;
}

TEST(Server_silence, AServerThatAnswersNothingIsGivenUpAtTheBoundAfterBeingAsked) {
    Server_silence w;
    ASSERT_EQ(w.limit_ms(), 8000u);
    w.restart(1000, 500);
    const Watched seen = watch(w, 1000, 60000, 500);
    // Asked two seconds after its last word, then every two seconds; gone at eight.
    ASSERT_GE(seen.asks.size(), 3u);
    EXPECT_EQ(seen.asks[0], 3000u);
    EXPECT_EQ(seen.asks[1], 5000u);
    EXPECT_EQ(seen.asks[2], 7000u);
    EXPECT_EQ(seen.gone, 9000u);
}

TEST(Server_silence, AnyWordOfTheServersStartsTheWatchAfresh) {
    Server_silence w;
    w.restart(0, 100);
    EXPECT_EQ(w.look(2500, 100, false), Silence_step::ask);
    w.asked(2500);
    // The answer (or anything else the server says) comes.
    EXPECT_EQ(w.look(2600, 1112, false), Silence_step::quiet);
    EXPECT_EQ(w.silent_ms(2600), 0u);
    const Watched seen = watch(w, 2600, 20000, 1112);
    EXPECT_EQ(seen.asks.front(), 4600u);
    EXPECT_EQ(seen.gone, 10600u) << "eight seconds after the answer, not after the first ask";
}

TEST(Server_silence, AClientThatIsBehindWhatCameNeverGivesTheServerUp) {
    Server_silence w;
    w.restart(0, 100);
    for (uint64_t t = 0; t <= 60000; t += 100) EXPECT_EQ(w.look(t, 100, true), Silence_step::quiet) << t;
}

// A pause of the client's own (nothing looked for longer than the bound): the server
// is asked first and given up only if that ask goes unanswered for its time.
TEST(Server_silence, AfterTheClientsOwnPauseTheServerIsAskedBeforeItIsGivenUp) {
    Server_silence w;
    w.restart(0, 100);
    EXPECT_EQ(w.look(30000, 100, false), Silence_step::ask);
    w.asked(30000);
    EXPECT_EQ(w.look(31999, 100, false), Silence_step::quiet);
    EXPECT_EQ(w.look(32000, 100, false), Silence_step::ask) << "asked again";
    w.asked(32000);
    EXPECT_EQ(w.look(33999, 100, false), Silence_step::quiet);
    EXPECT_EQ(w.look(34000, 100, false), Silence_step::gone) << "the first ask unanswered for its time";
    // An ask that could not be sent is asked for again at the next look.
    Server_silence unsent;
    unsent.restart(0, 100);
    EXPECT_EQ(unsent.look(30000, 100, false), Silence_step::ask);
    EXPECT_EQ(unsent.look(30010, 100, false), Silence_step::ask);
    EXPECT_EQ(unsent.look(60000, 100, false), Silence_step::ask) << "never given up unasked";
}

// Tests shorten the bound by percent; it never goes below its floor, so a server on a
// busy machine still has its time to answer.
TEST(Server_silence, TheBoundScalesByPercentDownToItsFloor) {
    struct Case {
        uint32_t percent, limit;
    };
    for (const Case c : {Case{100, 8000}, Case{50, 4000}, Case{25, 2000}, Case{10, 2000}, Case{0, 2000},
                         Case{250, 8000}}) {
        Server_silence w(c.percent);
        EXPECT_EQ(w.limit_ms(), c.limit) << c.percent;
        w.restart(0, 1);
        const Watched seen = watch(w, 0, 100000, 1, 1);
        EXPECT_EQ(seen.gone, c.limit) << c.percent;
        ASSERT_FALSE(seen.asks.empty());
        EXPECT_EQ(seen.asks.front(), c.limit / 4) << c.percent;
    }
}

}  // namespace
