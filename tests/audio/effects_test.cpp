// The effect pool on generated effects: loading, the 160 ms rule, copy rotation,
// distance attenuation and pan, and the silent paths.
#include "client/sound/sound_system.h"

#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace qv::audio;
using audio_test::Loose_folder;

namespace {

// Fixture with a sound system that is already initialised and a clock the test moves by hand.
// Adding to now passes time for the restart rule, while pull alone makes the mixer advance, so a
// test controls the two separately.
struct Test_sound {
    uint32_t now = 5000;
    // The lambda keeps this, so a copied or moved Test_sound would still read the clock of the
    // first object. now is declared before sound so that it holds its value before the sound
    // system can ask for the time.
    Sound_system sound{Sound_options{false, false, [this] { return now; }}};
    Test_sound() { EXPECT_TRUE(sound.dsbase_init()); }
    // Returns interleaved stereo, two values per frame: left at even indexes, right at odd ones.
    std::vector<int16_t> pull(uint32_t frames) {
        std::vector<int16_t> out(frames * 2);
        sound.mixer().mix(out.data(), frames);
        return out;
    }
};

bool any_sound(const std::vector<int16_t>& s) {
    return std::any_of(s.begin(), s.end(), [](int16_t v) { return v != 0; });
}

} // namespace

TEST(Effects, LoadedEffectPlaysItsDecodedSamples) {
    Loose_folder folder("play");
    folder.put_starter({"se003.ogg"});
    Test_sound t;
    ASSERT_TRUE(t.sound.load_sound_effect(3, "trchara", "se003.ogg", 4));
    EXPECT_EQ(t.sound.effects().slot_order(3).size(), 4u);
    // Loading alone starts no copy, so the mix stays silent until the first play.
    EXPECT_FALSE(any_sound(t.pull(512)));
    EXPECT_TRUE(t.sound.play_sound_effect(3, 100.0f, 0));
    EXPECT_TRUE(any_sound(t.pull(4096)));
    EXPECT_EQ(t.sound.mixer().playing_count(), 1);
    // A one-shot effect ends by itself.
    t.pull(44100);
    // The two pulls since the play add up to 48196 frames, which runs past the end of the effect.
    EXPECT_EQ(t.sound.mixer().playing_count(), 0);
}

// slot_order lists the copies from the next one to be used to the one used last; a play takes the
// front copy and moves it to the back. The plays come at 5000, 5200, 5400 and 5600, and the fifth
// at 5800 reaches the first copy again, leaving the order 1, 2, 3, 0.
TEST(Effects, FifthPlayAtTwoHundredMsRestartsTheFirstCopy) {
    Loose_folder folder("rotation");
    folder.put_starter({"se007.ogg"});
    Test_sound t;
    ASSERT_TRUE(t.sound.load_sound_effect(7, "trchara", "se007.ogg", 4));
    const auto loaded = t.sound.effects().slot_order(7);
    for (int i = 0; i < 4; ++i) {
        t.sound.play_sound_effect(7, 100.0f, 0);
        t.now += 200;
    }
    EXPECT_EQ(t.sound.effects().slot_order(7), loaded);  // each copy once, in order
    t.sound.play_sound_effect(7, 100.0f, 0);
    const auto after = t.sound.effects().slot_order(7);
    EXPECT_EQ(after.back(), loaded.front());
    EXPECT_EQ(after.front(), loaded[1]);
}

// The gap is measured between two plays of the same id: 159 ms is still too soon, 160 ms is
// enough. Nothing is mixed in between, so the first copy is still playing and a second accepted
// play makes the count 2.
TEST(Effects, SecondPlayWithin160MsDoesNothing) {
    Loose_folder folder("too_soon");
    folder.put_starter({"se007.ogg"});
    const struct {
        uint32_t gap;
        int playing;
    } cases[] = {{100, 1}, {159, 1}, {160, 2}};
    for (const auto& c : cases) {
        Test_sound fresh;
        ASSERT_TRUE(fresh.sound.load_sound_effect(7, "trchara", "se007.ogg", 4));
        fresh.sound.play_sound_effect(7, 100.0f, 0);
        fresh.now += c.gap;
        // A play dropped for coming too soon still returns true; only the count of playing copies
        // tells it from one that started.
        EXPECT_TRUE(fresh.sound.play_sound_effect(7, 100.0f, 0));
        EXPECT_EQ(fresh.sound.mixer().playing_count(), c.playing) << c.gap;
    }
}

TEST(Effects, VolumeAndPanReachTheCopy) {
    Loose_folder folder("volume");
    folder.put_starter({"se000.ogg"});
    Test_sound t;
    ASSERT_TRUE(t.sound.load_sound_effect(0, "trchara", "se000.ogg", 2));
    t.sound.play_sound_effect(0, 50.0f, -3000);
    const Sound_buffer* played = t.sound.effects().slot_order(0).back();
    // 2000 * log10(50 / 100) is -602.06, kept as -602.
    EXPECT_EQ(played->volume(), -602);
    EXPECT_EQ(played->pan(), -3000);
    // Without this step the next play would fall under the 160 ms rule, and the back copy would
    // still show the first play's values.
    t.now += 500;
    t.sound.play_effect_ui(0, 50.0f);  // half the volume, centred
    played = t.sound.effects().slot_order(0).back();
    // 50 is halved to 25 percent, and 2000 * log10(0.25) gives -1204.
    EXPECT_EQ(played->volume(), -1204);
    EXPECT_EQ(played->pan(), 0);
}

TEST(Effects, VolumeAndPanScaleTheDecodedSamplesByTheDecibelLaws) {
    Loose_folder folder("volume_samples");
    folder.put_starter({"se000.ogg"});
    constexpr uint32_t FRAMES = 4096;
    // Each channel of the output is the full-volume, centred output lowered by the
    // volume's hundredths of a decibel, and the side away from the pan by |pan| more.
    const struct {
        float volume;
        int32_t pan;
        int32_t left_mb, right_mb;
    } cases[] = {
        {100.0f, 0, 0, 0},
        {50.0f, 0, -602, -602},
        {100.0f, -2000, 0, -2000},
        {50.0f, 602, -1204, -602},
        {25.0f, -10000, -1204, -11204},  // fully left: the right channel is silent
    };
    // Filled by the first case, which therefore has to stay the one at full volume and centred;
    // the others are compared with it sample by sample.
    std::vector<int16_t> reference;
    for (const auto& c : cases) {
        Test_sound t;
        ASSERT_TRUE(t.sound.load_sound_effect(0, "trchara", "se000.ogg", 1));
        ASSERT_TRUE(t.sound.play_sound_effect(0, c.volume, c.pan));
        const auto out = t.pull(FRAMES);
        if (reference.empty()) {
            reference = out;  // the first case: full volume, centred
            // With a peak above 4000, even the side lowered by 2000 still reaches about 400, far
            // more than the tolerance of 1.
            ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 4000) << "too quiet to compare";
        }
        // Hundredths of a decibel become a factor by 10^(mb / 2000). For volume 50 and pan 602 the
        // left side gets -1204, about 0.25, and the right -602, about 0.5. At VOLUME_MIN or below
        // the factor is exactly 0.
        const double gain[2] = {c.left_mb <= VOLUME_MIN ? 0.0 : std::pow(10.0, c.left_mb / 2000.0),
                                c.right_mb <= VOLUME_MIN ? 0.0 : std::pow(10.0, c.right_mb / 2000.0)};
        for (uint32_t i = 0; i < FRAMES * 2; ++i)
            ASSERT_NEAR(out[i], reference[i] * gain[i % 2], 1.0)
                << "volume " << c.volume << " pan " << c.pan << " sample " << i;
    }
}

// The second load names another file and another copy count, so a replaced slot would show up as a
// changed order.
TEST(Effects, LoadingAnIdTwiceKeepsTheFirstSlot) {
    Loose_folder folder("twice");
    folder.put_starter({"se007.ogg", "se008.ogg"});
    Test_sound t;
    EXPECT_TRUE(t.sound.load_sound_effect(7, "trchara", "se007.ogg", 4));
    const auto first = t.sound.effects().slot_order(7);
    EXPECT_FALSE(t.sound.load_sound_effect(7, "trchara", "se008.ogg", 1));
    EXPECT_EQ(t.sound.effects().slot_order(7), first);
    // A copy count of 0 makes one copy.
    EXPECT_TRUE(t.sound.load_sound_effect(8, "trchara", "se008.ogg", 0));
    EXPECT_EQ(t.sound.effects().slot_order(8).size(), 1u);
}

TEST(Effects, LoaderThreadLoadsWhileTheMainThreadPlays) {
    Loose_folder folder("threads");
    // All names are written before the loader starts, because that thread reads them while it
    // runs.
    char names[100][16];
    for (int id = 0; id < 100; ++id) {
        std::snprintf(names[id], sizeof names[id], "se%03d.ogg", id);
        folder.put(names[id], audio_test::starter_entry(names[id]));
    }
    Test_sound t;
    std::atomic<bool> loading{true};
    // A plain int is enough: only the loader writes it, and the main thread reads it after join.
    int loaded_now = 0;
    // Up to the join use only EXPECT checks: a fatal ASSERT would return early and destroy a
    // thread that is still joinable, which ends the program.
    std::thread loader([&] {
        // Each successful load adds 1. The copy counts run from 1 to 4, for example 4 for id 7.
        for (int id = 0; id < 100; ++id) loaded_now += t.sound.load_sound_effect(id, "trchara", names[id], 1 + id % 4);
        loading = false;
    });
    // The main thread plays every id over and over, loaded yet or not, and mixes the
    // output as the audio callback would, until the loader is done.
    while (loading) {
        for (int id = 0; id < 100; ++id) t.sound.play_sound_effect(id, 100.0f, id * 100 - 5000);
        // Moves past the restart interval, so the plays of the next round are not dropped as too
        // soon.
        t.now += EFFECT_RESTART_MS;
        t.pull(64);
    }
    loader.join();
    EXPECT_EQ(loaded_now, 100);
    for (int id = 0; id < 100; ++id) {
        EXPECT_EQ(t.sound.effects().slot_order(id).size(), static_cast<size_t>(1 + id % 4)) << id;
        EXPECT_TRUE(t.sound.play_sound_effect(id, 100.0f, 0)) << id;
    }
    EXPECT_TRUE(any_sound(t.pull(1024)));
}

// The two failures differ: a missing file makes no slot, so both load and play return false, while
// an undecodable one makes a slot without copies, for which both return true.
TEST(Effects, MissingAndUndecodableFilesPlayNothing) {
    Loose_folder folder("missing");
    folder.put("broken.ogg", std::vector<uint8_t>(300, 0x4F));
    Test_sound t;
    EXPECT_FALSE(t.sound.load_sound_effect(1, "trchara", "nothere.ogg", 4));
    EXPECT_FALSE(t.sound.play_sound_effect(1, 100.0f, 0));
    // An undecodable file leaves an empty slot: playing it is harmless, every time,
    // and says so in one line on the first play only.
    EXPECT_TRUE(t.sound.load_sound_effect(2, "trchara", "broken.ogg", 4));
    EXPECT_TRUE(t.sound.effects().slot_order(2).empty());
    // Capturing starts after the load, so only what the three plays print is counted.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(t.sound.play_sound_effect(2, 100.0f, 0));
        // A full second between plays keeps the 160 ms rule from being the reason why the later
        // ones print nothing.
        t.now += 1000;
    }
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.find("Error playing DirectSound buffer"), 0u) << said;
    EXPECT_EQ(t.sound.mixer().playing_count(), 0);
}

TEST(Effects, WithoutSoundNothingLoadsOrPlays) {
    Loose_folder folder("silent");
    folder.put_starter({"se003.ogg"});
    // Built directly, since Test_sound would call dsbase_init at once.
    Sound_system sound{Sound_options{false, false, {}}};
    EXPECT_FALSE(sound.available());
    EXPECT_FALSE(sound.load_sound_effect(3, "trchara", "se003.ogg", 4));
    EXPECT_FALSE(sound.play_sound_effect(3, 100.0f, 0));
    // At distance 100 this source would be audible, so it is the missing sound output that keeps
    // it from playing.
    sound.play_effect_3d(3, 100.0f, {0, 0, 100}, {0, 0, 1}, {});
    EXPECT_FALSE(sound.effects().loaded(3));
    // After shutdown too.
    ASSERT_TRUE(sound.dsbase_init());
    ASSERT_TRUE(sound.load_sound_effect(3, "trchara", "se003.ogg", 4));
    sound.shutdown_sound();
    EXPECT_FALSE(sound.play_sound_effect(3, 100.0f, 0));
}

// The expected volume is half the requested one, falling linearly to 0 at distance 3000: 60 at
// distance 1000 gives 60 * 0.5 * 2/3 = 20. Pan grows with the bearing up to 90 degrees and shrinks
// again behind the listener, so 135 pans like 45.
TEST(Effects3d, DistanceAttenuationAndBearingPan) {
    const Vec3 ahead{0, 0, 1};  // view along +z (yaw 0)
    const struct {
        Vec3 source;
        Vec3 view;
        float volume;
        bool audible;
        float expected_volume;
        int32_t pan;
    } cases[] = {
        {{0, 0, 1500}, ahead, 100.0f, true, 25.0f, 0},
        {{0, 0, 0}, ahead, 100.0f, true, 50.0f, 0},          // at the listener: full, centred
        {{0, 0, 3000}, ahead, 100.0f, false, 0.0f, 0},       // silent: not played
        {{0, 0, 4000}, ahead, 100.0f, false, 0.0f, 0},
        {{0, 0, -1500}, ahead, 100.0f, true, 25.0f, 0},      // straight behind: the middle
        {{1500, 0, 0}, ahead, 100.0f, true, 25.0f, 9999},    // 90 degrees right
        {{-1000, 0, 0}, ahead, 60.0f, true, 20.0f, -9999},   // 90 degrees left
        {{1000, 0, -1000}, ahead, 100.0f, true, 26.43f, 5000},  // bearing 135: pan of 45
        {{0, 800, 0}, ahead, 100.0f, true, 36.67f, 0},       // straight above: no bearing
        {{1000, 0, 0}, {1, 0, 0}, 100.0f, true, 33.33f, 0},  // the view turned to face it
    };
    for (const auto& c : cases) {
        const Effect_placement p = place_effect_3d(c.volume, c.source, c.view, {0, 0, 0});
        EXPECT_EQ(p.audible, c.audible) << c.source.x << " " << c.source.z;
        // For a source that is not audible, volume and pan are not checked.
        if (!c.audible) continue;
        EXPECT_NEAR(p.volume, c.expected_volume, 0.01f) << c.source.x << " " << c.source.z;
        EXPECT_NEAR(p.pan, c.pan, 1) << c.source.x << " " << c.source.z;
    }
}

TEST(Effects3d, PlayedThroughThePoolOnlyWhenAudible) {
    Loose_folder folder("3d");
    folder.put_starter({"se005.ogg"});
    Test_sound t;
    ASSERT_TRUE(t.sound.load_sound_effect(5, "trchara", "se005.ogg", 2));
    t.sound.play_effect_3d(5, 100.0f, {0, 0, 3500}, {0, 0, 1}, {0, 0, 0});
    EXPECT_EQ(t.sound.mixer().playing_count(), 0);
    // The clock has not moved since the inaudible call, so this play starts only if that call did
    // not count for the 160 ms rule.
    t.sound.play_effect_3d(5, 100.0f, {1000, 0, -1000}, {0, 0, 1}, {0, 0, 0});
    EXPECT_EQ(t.sound.mixer().playing_count(), 1);
    EXPECT_EQ(t.sound.effects().slot_order(5).back()->pan(), 5000);
}
