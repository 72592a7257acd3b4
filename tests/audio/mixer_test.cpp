// The software mixer pulled directly: the volume and pan laws, resampling, looping,
// duplicates and the percent-to-decibel rule.
#include "platform/audio/mixer.h"
#include "client/sound/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv::audio;

namespace {

// Describes 16-bit samples, two bytes per channel. The derived fields must agree with the rest:
// stereo at 44100 gives a block of 4 bytes and 176400 bytes per second.
Wave_format format_of(uint16_t channels, uint32_t rate) {
    Wave_format f;
    f.channels = channels;
    f.samples_per_sec = rate;
    f.block_align = static_cast<uint16_t>(channels * 2);
    f.avg_bytes_per_sec = rate * f.block_align;
    return f;
}

// A buffer whose every sample holds value.
std::unique_ptr<Sound_buffer> constant_buffer(Mixer& m, uint16_t channels, uint32_t rate, uint32_t frames,
                                              int16_t value) {
    // The size is in bytes: 100 mono frames take 200, 100 stereo frames 400.
    auto b = m.create_buffer(format_of(channels, rate), frames * channels * 2u);
    std::vector<int16_t> s(frames * channels, value);
    b->write(0, reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size() * 2));
    return b;
}

// Each call goes on where the last one stopped, so successive pulls walk through the playing
// buffers.
std::vector<int16_t> pull(Mixer& m, uint32_t frames) {
    std::vector<int16_t> out(frames * 2);
    m.mix(out.data(), frames);
    return out;
}

} // namespace

// The rule is 2000 * log10(percent / 100), held between -4000 and 0. One percent already gives
// -4000, so zero, negative and NaN input end at that same floor, and anything above 100 counts as
// 100.
TEST(VolumeRule, PercentToHundredthsOfADecibel) {
    const struct {
        float percent;
        int32_t millibels;
    } cases[] = {{100.0f, 0}, {50.0f, -602}, {25.0f, -1204}, {10.0f, -2000}, {1.0f, -4000},
                 {0.0f, -4000}, {-5.0f, -4000}, {250.0f, 0}, {NAN, -4000}};
    for (const auto& c : cases) EXPECT_EQ(volume_millibels(c.percent), c.millibels) << c.percent;
}

// Volume lowers both channels and pan lowers one of them further. With both at -602 the left is
// 10000 * 0.5 = 5000 and the right 10000 * 0.25 = 2500.
TEST(Mixer, VolumeAndPanScaleTheSamplesByTheDecibelLaws) {
    const struct {
        int32_t volume, pan;
        int left, right;
    } cases[] = {
        {0, 0, 10000, 10000},
        {-602, 0, 5000, 5000},          // 10^(-602/2000) = 0.5000
        {-2000, 0, 1000, 1000},
        {0, 602, 5000, 10000},          // pan right lowers the left channel
        {0, -2000, 10000, 1000},        // pan left lowers the right channel
        {-602, -602, 5000, 2500},
        {0, 10000, 0, 10000},           // fully right: the left 100 dB down
        {-10000, 0, 0, 0},              // the quietest level is silence
        {-4000, 0, 100, 100},           // volume 0 percent is quiet, not silent
    };
    for (const auto& c : cases) {
        Mixer m;
        // Mono at the mixer's own rate needs no resampling, and a constant 10000 lets the gain be
        // read straight from the output.
        auto b = constant_buffer(m, 1, MIX_RATE, 64, 10000);
        b->set_volume(c.volume);
        b->set_pan(c.pan);
        b->play(true);
        auto out = pull(m, 8);
        // Indexes 4 and 5 are the left and right values of the third frame.
        EXPECT_NEAR(out[4], c.left, 1) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[5], c.right, 1) << c.volume << " " << c.pan;
    }
}

TEST(Mixer, VoicesAddUpAndClip) {
    Mixer m;
    auto a = constant_buffer(m, 2, MIX_RATE, 16, 20000);
    auto b = constant_buffer(m, 2, MIX_RATE, 16, 20000);
    auto c = constant_buffer(m, 2, MIX_RATE, 16, -3000);
    a->play(true);
    c->play(true);
    // 20000 - 3000 = 17000.
    EXPECT_EQ(pull(m, 4)[0], 17000);
    b->play(true);
    // All three loops now sound together: 20000 + 20000 - 3000 = 37000, which is held at the
    // 16-bit maximum instead of wrapping round to a negative value.
    EXPECT_EQ(pull(m, 4)[0], 32767);
}

TEST(Mixer, OneShotStopsAtTheEndAndALoopWraps) {
    Mixer m;
    auto once = constant_buffer(m, 1, MIX_RATE, 100, 1000);
    once->play(false);
    auto out = pull(m, 150);
    // Frame 99 is the buffer's last; the rest of the same pull is filled with silence.
    EXPECT_EQ(out[99 * 2], 1000);
    EXPECT_EQ(out[100 * 2], 0);
    EXPECT_FALSE(once->playing());
    // A buffer that has run out goes back to its start.
    EXPECT_EQ(once->current_position(), 0u);

    auto loop = constant_buffer(m, 1, MIX_RATE, 100, 1000);
    loop->play(true);
    out = pull(m, 250);
    EXPECT_EQ(out[249 * 2], 1000);
    EXPECT_TRUE(loop->playing());
    // 250 frames are two rounds of 100 and 50 more; the position is in bytes, two for each mono
    // frame.
    EXPECT_EQ(loop->current_position(), 50u * 2);
}

TEST(Mixer, AHalfRateBufferPlaysForTwiceAsManyFramesInterpolated) {
    // Each output frame moves half a source frame, so values halfway between neighbours appear.
    // Frame 7 falls at 3.5, past the last sample with none to blend towards, and repeats 3000;
    // frame 8 reaches the end.
    const int16_t half_rate[10] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000, 0, 0};
    const int16_t own_rate[10] = {0, 1000, 2000, 3000, 0, 0, 0, 0, 0, 0};
    // Two source frames per output frame: only samples 0 and 2 are heard.
    const int16_t double_rate[10] = {0, 2000, 0, 0, 0, 0, 0, 0, 0, 0};
    // The rate comes from the format or from set_frequency; 0 goes back to the format's.
    const struct {
        uint32_t format_rate;
        std::vector<uint32_t> frequencies;  // set in order before playing
        const int16_t* expected;
    } cases[] = {
        {MIX_RATE / 2, {}, half_rate},
        {MIX_RATE, {MIX_RATE / 2}, half_rate},
        {MIX_RATE, {}, own_rate},
        {MIX_RATE, {MIX_RATE * 2}, double_rate},
        {MIX_RATE, {MIX_RATE / 2, 0}, own_rate},
        {MIX_RATE / 2, {MIX_RATE, 0}, half_rate},
    };
    for (const auto& c : cases) {
        Mixer m;
        auto b = m.create_buffer(format_of(1, c.format_rate), 4 * 2);
        const int16_t ramp[4] = {0, 1000, 2000, 3000};
        b->write(0, reinterpret_cast<const uint8_t*>(ramp), sizeof ramp);
        for (uint32_t hz : c.frequencies) b->set_frequency(hz);
        b->play(false);
        auto out = pull(m, 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(out[i * 2], c.expected[i]) << "rate " << c.format_rate << " frame " << i;
    }
}

TEST(Mixer, DuplicatesShareTheDataButPlayOnTheirOwn) {
    Mixer m;
    auto a = constant_buffer(m, 1, MIX_RATE, 100, 1000);
    auto dup = a->duplicate();
    const int16_t v = 3000;
    // Overwrites only the first sample, after the duplicate was made; the other 99 keep the value
    // 1000.
    a->write(0, reinterpret_cast<const uint8_t*>(&v), 2);
    dup->set_pan(10000);
    dup->play(false);
    auto out = pull(m, 10);
    EXPECT_EQ(out[0], 0);       // left silenced by the duplicate's own pan
    EXPECT_EQ(out[1], 3000);    // the write made through the original
    EXPECT_FALSE(a->playing());
    // Ten mono frames of two bytes; the original's own position does not move.
    EXPECT_EQ(dup->current_position(), 20u);
    EXPECT_EQ(a->current_position(), 0u);
    a.reset();                  // the original goes; the copy keeps the data
    out = pull(m, 10);
    // This pull covers frames 10 to 19, which still hold 1000.
    EXPECT_EQ(out[1], 1000);
}

// Each refused call has a single thing wrong with it. The 1200 bytes, for instance, are 100 whole
// frames of six channels, so the channel count alone is refused, while 6 bytes are one and a half
// stereo frames.
TEST(Mixer, RefusesFormatsAndSizesItCannotPlay) {
    Mixer m;
    EXPECT_EQ(m.create_buffer(format_of(6, 44100), 1200), nullptr);
    EXPECT_EQ(m.create_buffer(format_of(2, 1000), 400), nullptr);
    EXPECT_EQ(m.create_buffer(format_of(2, 44100), 0), nullptr);
    EXPECT_EQ(m.create_buffer(format_of(2, 44100), 6), nullptr);  // not whole frames
    EXPECT_EQ(m.create_buffer(format_of(2, 44100), MAX_BUFFER_BYTES + 4), nullptr);
    auto b = m.create_buffer(format_of(2, 44100), 400);
    ASSERT_NE(b, nullptr);
    b->set_current_position(100000);
    // A position beyond the data is held at the buffer's length, 400 bytes.
    EXPECT_EQ(b->current_position(), 400u);
}
