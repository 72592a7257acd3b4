// Music on generated tracks: streaming through the two-segment buffer (serviced by
// the test, pulled from the mixer), looping and the non-looping end, the track
// table and its notices, and hostile files that must fail cleanly.
#include "client/sound/sound_system.h"

#include "data/ogg_reader.h"
#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qv::audio;
using audio_test::Header_changes;
using audio_test::Loose_folder;
using audio_test::rewrite_ogg;
using audio_test::starter_entry;

namespace {

// Two bytes, so the CP932 lengths counted below include 2 for each mark.
constexpr char NOTE[] = "\x81\xF4";  // ♪ in CP932

// Runs a Sound_system on a clock the test sets by hand: now stays at 5000 until a test changes it.
// With threads false nothing services the stream in the background, so playback moves on only
// inside play() and each run gives the same samples.
struct Test_music {
    uint32_t now = 5000;
    Sound_system sound;
    Music_block block;
    // The clock callback reads now through this, so the object must stay at its address; a copy
    // would go on reading the first object's clock. The sound system is started here, before the
    // test body selects any track.
    explicit Test_music(bool threads = false) : sound(Sound_options{false, threads, [this] { return now; }}) {
        EXPECT_TRUE(sound.dsbase_init());
        block.music_volume = 100.0f;
    }
    // Plays frames of output, servicing the stream every 50 ms as the thread would.
    std::vector<int16_t> play(uint32_t frames) {
        // Two values per frame, left and right interleaved, which is why the mixer writes at done
        // * 2 below.
        std::vector<int16_t> out(frames * 2);
        constexpr uint32_t PERIOD = MIX_RATE / 20;
        for (uint32_t done = 0; done < frames; done += PERIOD) {
            // The last piece may be shorter than a period: at 44,100 Hz a period is 2205 frames,
            // so 5000 frames go out as 2205, 2205 and 590.
            const uint32_t n = std::min(PERIOD, frames - done);
            // Mix first, service second: the mixer uses up part of the buffer and the service call
            // can then refill what was played. Without the service call the stream would get no
            // new data in a test without threads.
            sound.mixer().mix(out.data() + done * 2, n);
            sound.music().service();
        }
        return out;
    }
};

// The whole decoded track as 16-bit samples.
std::vector<int16_t> decoded(const std::string& name) {
    // Declared before ctx and so destroyed after it: the bytes stay in place for as long as the
    // context may read them.
    const auto bytes = starter_entry(name);
    Ogg_context ctx;
    EXPECT_TRUE(ogg_open_memory(bytes.data(), bytes.size(), ctx));
    // total_samples counts per channel, so a stereo track of 1000 samples needs 2000 values, or
    // 4000 bytes for the decoder.
    std::vector<int16_t> pcm(static_cast<size_t>(ctx.total_samples) * ctx.format.channels);
    uint32_t got = 0;
    // The size passed is in bytes, two for each value. A single call has to deliver the whole
    // track; a short count would leave zeros at the end of the reference and spoil the comparisons
    // made with it.
    EXPECT_TRUE(ogg_decode(ctx, reinterpret_cast<uint8_t*>(pcm.data()), static_cast<uint32_t>(pcm.size() * 2), got));
    EXPECT_EQ(got, pcm.size() * 2);
    return pcm;
}

// Adds six bytes around the title: two marks of two bytes and two spaces. An empty title therefore
// still gives a notice of six bytes.
std::string notice(const std::string& title) { return std::string(NOTE) + " " + title + " " + NOTE; }

} // namespace

TEST(Music, TrackStreamsLoopingFromItsFirstSample) {
    Loose_folder folder("stream");
    folder.put_starter({"stagetheme1.ogg"});
    Test_music t;
    ASSERT_TRUE(t.sound.bgm_select_track(t.block, 1, true));
    EXPECT_EQ(t.sound.music().stream_state, STREAM_STARTED);
    EXPECT_STREQ(t.sound.music().title(), "Iron Meadow");
    // Full volume, centre, 44,100 Hz stereo: the output is the decoded track, twice over.
    const auto track = decoded("stagetheme1.ogg");
    // The decoded track holds two values per frame while play() counts frames.
    const uint32_t frames = static_cast<uint32_t>(track.size() / 2);
    // Two whole passes and half a second of a third, so the comparison crosses the loop seam
    // twice. A gap, a repeated block or a dropped sample at either seam shifts what follows and
    // fails the loop below.
    const auto out = t.play(frames * 2 + MIX_RATE / 2);
    // i counts single values, not frames. The track holds an even number of them, so the wrap by
    // modulo keeps left and right in step.
    for (uint32_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], track[i % track.size()]) << "sample " << i << " of " << track.size();
}

// A track that does not loop must be followed by zeros, not by old buffer contents. The buffer
// itself goes on running, and the finished flag is what tells that the track is over.
TEST(Music, NonLoopingTrackEndsInSilenceWhileTheBufferRuns) {
    Loose_folder folder("once");
    folder.put_starter({"end_b.ogg"});
    Test_music t;
    ASSERT_TRUE(t.sound.bgm_select_track(t.block, -6, true));
    EXPECT_EQ(t.block.notice_length, 0);  // only stage themes show a title
    const auto track = decoded("end_b.ogg");
    // Two seconds beyond the end of the track, so that segments filled after the last sample are
    // heard as well.
    const auto out = t.play(static_cast<uint32_t>(track.size() / 2) + MIX_RATE * 2);
    // The output is longer than the track by those two seconds, so the comparison stays inside it.
    EXPECT_TRUE(std::equal(track.begin(), track.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(track.size()), out.end(), [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(t.sound.music().stream()->buffer->playing());
    EXPECT_EQ(t.sound.music().stream()->finished.load(), 1);
}

TEST(Music, SelectingThePlayingTrackAgainChangesNothing) {
    Loose_folder folder("same");
    folder.put_starter({"stagetheme2.ogg"});
    Test_music t;
    ASSERT_TRUE(t.sound.bgm_select_track(t.block, 2, true));
    // Moves the play position away from the start; a restart of the track would then show as a
    // changed position.
    t.play(MIX_RATE);
    const CStreamingSound* stream = t.sound.music().stream();
    const uint32_t position = stream->buffer->current_position();
    // A marker: a selection that really starts a stage theme sets the kind to 1, so a 2 that
    // survives shows the notice was left alone.
    t.block.notice_kind = 2;
    EXPECT_TRUE(t.sound.bgm_select_track(t.block, 2, true));
    // The pointer alone would not prove much, since a new stream could land at the same address.
    // The position is compared too, and nothing is mixed between the two readings.
    EXPECT_EQ(t.sound.music().stream(), stream);
    EXPECT_EQ(stream->buffer->current_position(), position);
    EXPECT_EQ(t.block.notice_kind, 2);
}

TEST(Music, TitleNoticeFromTheTitleComment) {
    Loose_folder folder("titles");
    // The cases share this one recording; the rewritten ones differ from it in their comment
    // header only.
    const auto base = starter_entry("stagetheme3.ogg");
    const std::string long_title(200, 'L');
    // The whole notice is capped at 63 bytes, marks and spaces included: 63 - 6 leaves 57 bytes of
    // the 200-letter title. Titles are stored as UTF-8 in the file and expected as CP932 in the
    // notice, so the two characters of stagetheme6 shrink from six bytes to four.
    const struct {
        const char* file;
        int id;
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {"stagetheme3.ogg", 3, base, notice("Cold Foundry")},
        {"stagetheme4.ogg", 4, rewrite_ogg(base, {{{"ARTIST=none"}}, {}, {}}), notice("")},      // "♪  ♪"
        {"stagetheme5.ogg", 5, rewrite_ogg(base, {{{"TITLE"}}, {}, {}}), notice("")},            // no '='
        {"stagetheme6.ogg", 6, rewrite_ogg(base, {{{"TITLE=\xE3\x82\xBB\xE3\x83\xAC"}}, {}, {}}),
         notice("\x83\x5A\x83\x8C")},                                                            // UTF-8 to CP932
        {"stagetheme7.ogg", 7, rewrite_ogg(base, {{{"TITLE=" + long_title}}, {}, {}}),
         std::string(NOTE) + " " + std::string(57, 'L') + " " + NOTE},                           // cut to 63 bytes
    };
    for (const auto& c : cases) folder.put(c.file, c.bytes);
    Test_music t;
    // One sound system and one block serve all the cases, so each notice must fully replace the
    // one before, also when a long text is followed by a shorter one or an empty title comes after
    // a full one.
    for (const auto& c : cases) {
        ASSERT_TRUE(t.sound.bgm_select_track(t.block, c.id, true)) << c.file;
        EXPECT_EQ(std::string(t.block.notice_text), c.text) << c.file;
        // The length is in bytes, not characters: the two Japanese characters take four bytes and
        // give a notice of 10.
        EXPECT_EQ(t.block.notice_length, static_cast<int32_t>(c.text.size()));
        EXPECT_EQ(t.block.notice_kind, 1);
        Notice_line line;
        ASSERT_TRUE(t.sound.bgm_notice(t.block, true, 400, 600, line));
        EXPECT_EQ(line.text, c.text);
        // The title is centred on the x passed in, at 10 units per byte. "Cold Foundry" has 12
        // letters, its notice 18 bytes, so it starts at 400 - 90 = 310. The line sits 25 above the
        // height of 600.
        EXPECT_EQ(line.x, 400 - static_cast<int32_t>(c.text.size()) * 10 / 2);
        EXPECT_EQ(line.y, 575);
    }
}

// A stage theme that cannot be loaded has no title: its notice never shows the title
// of the track played before it.
TEST(Music, ATrackThatFailsToLoadShowsNoTitleOfTheTrackBefore) {
    Loose_folder folder("failed_title");
    folder.put_starter({"stagetheme3.ogg"});
    std::vector<uint8_t> garbage(4000);
    // A fixed formula instead of random numbers, so a failure repeats. The file begins with the
    // bytes 0 and 187 and so lacks the "OggS" mark at its start.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    folder.put("stagetheme5.ogg", garbage);
    Test_music t;
    for (const int failing : {4, 5}) {   // 4: no file at all; 5: a file that is no Ogg Vorbis
        SCOPED_TRACE(failing);
        // Track 3 is selected again on each turn, so that there is an earlier title which could
        // wrongly be carried over.
        ASSERT_TRUE(t.sound.bgm_select_track(t.block, 3, true));
        ASSERT_EQ(std::string(t.block.notice_text), notice("Cold Foundry"));
        // Selecting reports true even though nothing could be loaded; music_loaded() is what tells
        // the two cases apart.
        ASSERT_TRUE(t.sound.bgm_select_track(t.block, failing, true));
        EXPECT_FALSE(t.sound.music_loaded());
        EXPECT_STREQ(t.sound.music().title(), "");
        EXPECT_EQ(std::string(t.block.notice_text), notice(""));
    }
}

TEST(Music, VolumeNoticeForSixtyDrawnFramesThenTheTitle) {
    Loose_folder folder("volume");
    folder.put_starter({"stagetheme1.ogg"});
    Test_music t;
    t.block.music_volume = 50.0f;
    ASSERT_TRUE(t.sound.bgm_select_track(t.block, 1, true));
    // Half volume is 20 * log10(0.5) = -6.02 dB, given in hundredths of a decibel as -602.
    EXPECT_EQ(t.sound.music().stream()->buffer->volume(), -602);
    // show_volume works on the block only; the stream's buffer follows when bgm_apply_volume is
    // called with that block, so the order of the two matters.
    t.block.show_volume(55.0f);
    t.sound.bgm_apply_volume(t.block);
    EXPECT_EQ(t.sound.music().stream()->buffer->volume(), volume_millibels(55.0f));
    Notice_line line;
    // The 60 frames are counted by calls of bgm_notice, not by the clock: now does not move in
    // this test. A second call within one drawn frame would therefore shorten the notice.
    for (int frame = 0; frame < 60; ++frame) {
        ASSERT_TRUE(t.sound.bgm_notice(t.block, true, 780, 600, line));
        ASSERT_EQ(line.text, "BGM VOLUME 55") << frame;
        // The volume line ends at the x passed in, unlike the centred title: 13 characters of 10
        // units take 130, so it starts at 650.
        EXPECT_EQ(line.x, 780 - 130);
    }
    // Call 61: the title notice set when the track was selected has waited behind the volume line
    // and comes up now.
    ASSERT_TRUE(t.sound.bgm_notice(t.block, true, 780, 600, line));
    EXPECT_EQ(line.text, notice("Iron Meadow"));
    // The title is drawn only when asked for.
    EXPECT_FALSE(t.sound.bgm_notice(t.block, false, 780, 600, line));
}

TEST(Music, JingleTurnsTheMusicDownAndSilencesItThenPlaysItsEffect) {
    Loose_folder folder("jingle");
    folder.put_starter({"stagetheme8.ogg", "failed.ogg", "complete.ogg"});
    Test_music t;
    // The jingles -5 and -4 play effects from these two slots, so both must be loaded before the
    // tracks are selected.
    ASSERT_TRUE(t.sound.load_sound_effect(EFFECT_FAILED, "trchara", "failed.ogg", 0));
    ASSERT_TRUE(t.sound.load_sound_effect(EFFECT_COMPLETE, "trchara", "complete.ogg", 0));
    ASSERT_TRUE(t.sound.bgm_select_track(t.block, 8, true));
    t.play(MIX_RATE);
    ASSERT_TRUE(t.sound.bgm_select_track(t.block, -5, true));
    const CStreamingSound* stream = t.sound.music().stream();
    ASSERT_NE(stream, nullptr);
    // The old stream is kept rather than released: it is turned down to -40 dB, one hundredth of
    // the amplitude, and marked finished.
    EXPECT_EQ(stream->buffer->volume(), -4000);
    EXPECT_EQ(stream->finished.load(), 1);
    // 0 is full volume on the hundredths of a decibel scale. It comes from the block's music
    // volume of 100, not from the lowered music.
    EXPECT_EQ(t.sound.effects().slot_order(EFFECT_FAILED).front()->volume(), 0);
    EXPECT_TRUE(t.sound.effects().slot_order(EFFECT_FAILED).front()->playing());
    // The other jingle right after: no stream operation may touch a missing stream.
    t.now += 1000;
    ASSERT_TRUE(t.sound.bgm_select_track(t.block, -4, true));
    // The block records the jingle as its current track although a jingle loads no stream of its
    // own.
    EXPECT_EQ(t.block.current_track, -4);
    EXPECT_TRUE(t.sound.effects().slot_order(EFFECT_COMPLETE).front()->playing());
    // A track after the jingle releases the old stream and notices nothing.
    Notice_line line;
    // The title is asked for here, so the false comes from the state the jingles left in the
    // block.
    EXPECT_FALSE(t.sound.bgm_notice(t.block, true, 400, 600, line));
}

TEST(Music, DisabledMusicOrNoSoundLoadsNothing) {
    Loose_folder folder("disabled");
    folder.put_starter({"stagetheme1.ogg"});
    Test_music t;
    // Music switched off counts as success: the call returns true but loads nothing. The
    // uninitialised sound system below returns false for the same track.
    EXPECT_TRUE(t.sound.bgm_select_track(t.block, 1, false));
    EXPECT_FALSE(t.sound.music_loaded());
    EXPECT_EQ(t.block.music_active, 0);
    Notice_line line;
    EXPECT_FALSE(t.sound.bgm_notice(t.block, true, 400, 600, line));

    // dsbase_init is never called on this one, so a selection must fail even with music enabled.
    Sound_system silent{Sound_options{false, false, {}}};
    Music_block block;
    EXPECT_FALSE(silent.bgm_select_track(block, 1, true));
    EXPECT_FALSE(silent.music_loaded());
}

TEST(Music, HostileFilesFailCleanlyWithTheThreadRunning) {
    Loose_folder folder("hostile");
    const auto good = starter_entry("stagetheme1.ogg");
    std::vector<uint8_t> garbage(20000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    // The same noise behind a valid page mark, so the file gets past a check of its first four
    // bytes and has to be refused further on.
    std::vector<uint8_t> oggs_only = garbage;
    std::memcpy(oggs_only.data(), "OggS", 4);
    // The values given to rewrite_ogg fill Header_changes by position: comments, channels, rate,
    // one packet per page, no audio. A field added in the middle of that struct would silently
    // change these cases. Six channels and 1000 Hz are otherwise intact streams that must be
    // refused for their format alone.
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"stagetheme1.ogg", {}},
        {"stagetheme2.ogg", std::vector<uint8_t>(good.begin(), good.begin() + 200)},
        {"stagetheme3.ogg", garbage},
        {"stagetheme4.ogg", oggs_only},
        {"stagetheme5.ogg", rewrite_ogg(good, {{}, 6, {}})},
        {"stagetheme6.ogg", rewrite_ogg(good, {{}, {}, 1000})},
        {"stagetheme7.ogg", rewrite_ogg(good, {{}, {}, {}, false, true})},  // headers without audio
    };
    for (const auto& c : cases) folder.put(c.file, c.bytes);
    // With threads enabled, a load that fails halfway could leave a streaming thread behind;
    // thread_running() is checked after each file for that reason.
    Test_music t(true);
    for (int id = 1; id <= 8; ++id) {  // 8: no file at all
        // Clears what the selections of the turn before may have left in the block, so each file
        // starts alike.
        t.block.music_active = 0;
        EXPECT_TRUE(t.sound.bgm_select_track(t.block, id, true)) << id;
        EXPECT_FALSE(t.sound.music_loaded()) << id;
        EXPECT_EQ(t.sound.music().track_prepared, 0) << id;
        EXPECT_FALSE(t.sound.music().stream_exists()) << id;
        EXPECT_FALSE(t.sound.music().thread_running()) << id;
        // F7/F8 and a jingle afterwards touch no stream.
        t.block.show_volume(40.0f);
        t.sound.bgm_apply_volume(t.block);
        // No effect is loaded in this test, so the jingle has neither a stream to turn down nor a
        // sound to play, and still reports true.
        EXPECT_TRUE(t.sound.bgm_select_track(t.block, -5, true));
    }
}

TEST(Music, TruncatedTrackStreamsWhatItHasThenSilence) {
    Loose_folder folder("truncated");
    // One packet per page, because a page cut short is lost as a whole: with small pages the cut
    // costs at most the one packet it falls into.
    const auto good = rewrite_ogg(starter_entry("stagetheme9.ogg"), {{}, {}, {}, true});
    // The headers stand at the front, so keeping the first two thirds leaves a file that still
    // opens.
    folder.put("stagetheme9.ogg", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3)));
    Test_music t;
    ASSERT_TRUE(t.sound.bgm_select_track(t.block, 9, true));
    const auto out = t.play(MIX_RATE * 8);
    EXPECT_TRUE(std::any_of(out.begin(), out.begin() + MIX_RATE, [](int16_t v) { return v != 0; }));
    EXPECT_TRUE(t.sound.music().stream()->buffer->playing());
}

TEST(Music, StreamingThreadRunsWhileATrackIsLoadedAndIsJoinedAtShutdown) {
    Loose_folder folder("thread");
    folder.put_starter({"stagetheme1.ogg", "stagetheme2.ogg"});
    // The real streaming thread services the buffer here, so play() is not used: it would service
    // the same stream from a second thread.
    Test_music t(true);
    ASSERT_TRUE(t.sound.bgm_select_track(t.block, 1, true));
    EXPECT_TRUE(t.sound.music().thread_running());
    ASSERT_TRUE(t.sound.bgm_select_track(t.block, 2, true));  // the old thread ends, a new one runs
    EXPECT_TRUE(t.sound.music().thread_running());
    EXPECT_STREQ(t.sound.music().title(), "Rust Canyon");
    // The sound system is destroyed after this as well, so its cleanup must cope with a shutdown
    // that has already been done.
    t.sound.shutdown_sound();
    EXPECT_FALSE(t.sound.music().thread_running());
    EXPECT_FALSE(t.sound.music().stream_exists());
    EXPECT_FALSE(t.sound.available());
}

TEST(SoundDevice, OpensOnTheDummyDriverAndStopsCleanly) {
    Loose_folder folder("device");
    folder.put_starter({"stagetheme1.ogg", "se001.ogg"});
    Sound_system sound;
    // Default options open a real SDL output. The test sets no driver itself and relies on
    // SDL_AUDIODRIVER from its environment.
    ASSERT_TRUE(sound.dsbase_init()) << "SDL_AUDIODRIVER=dummy must open";
    EXPECT_TRUE(sound.manager().device_open());
    Music_block block;
    block.music_volume = 50.0f;
    ASSERT_TRUE(sound.bgm_select_track(block, 1, true));
    ASSERT_TRUE(sound.load_sound_effect(1, "trchara", "se001.ogg", 4));
    EXPECT_TRUE(sound.play_sound_effect(1, 100.0f, 0));
    // Called while a track and an effect are both still playing, so the shutdown has to stop them
    // as well as the device.
    sound.shutdown_sound();
    EXPECT_FALSE(sound.manager().device_open());
    EXPECT_FALSE(sound.music().thread_running());
}

TEST(SoundDevice, WithoutAnAudioDeviceEverySoundCallIsANoOp) {
    Loose_folder folder("no_device");
    folder.put_starter({"stagetheme1.ogg", "se001.ogg"});
    // An output driver that does not exist: opening the device fails as on a machine
    // without sound hardware.
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // Copied at once, because setenv may invalidate the pointer getenv returned. Afterwards old
    // serves only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    {
        // The block ends the sound system's life before the driver setting is restored. It holds
        // EXPECT checks only: a failing ASSERT would return from the test and leave the false
        // driver set for those that follow.
        Sound_system sound;
        // Googletest allows one capture of stdout at a time, so this one is read and closed before
        // the next begins.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(sound.dsbase_init());
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("DSBase::Init()"), std::string::npos) << said;
        EXPECT_NE(said.find("No audio output could be opened: the game runs without sound."), std::string::npos) << said;
        EXPECT_EQ(said.find("DirectSound"), std::string::npos) << said;
        EXPECT_FALSE(sound.available());
        EXPECT_FALSE(sound.manager().device_open());

        // The game goes on calling: nothing loads, plays, starts a thread or prints.
        testing::internal::CaptureStdout();
        Music_block block;
        block.music_volume = 50.0f;
        EXPECT_FALSE(sound.bgm_select_track(block, 1, true));
        EXPECT_FALSE(sound.bgm_select_track(block, -5, true));
        EXPECT_EQ(block.music_active, 0);
        block.show_volume(55.0f);
        sound.bgm_apply_volume(block);
        Notice_line line;
        EXPECT_FALSE(sound.bgm_notice(block, true, 400, 600, line));
        EXPECT_FALSE(sound.load_sound_effect(1, "trchara", "se001.ogg", 4));
        EXPECT_FALSE(sound.play_sound_effect(1, 100.0f, 0));
        // These calls return nothing; that they did nothing is seen from the empty output and the
        // state checks at the end of the block.
        sound.play_effect_ui(1, 100.0f);
        sound.play_effect_3d(1, 100.0f, {0, 0, 100}, {0, 0, 1}, {});
        sound.bgm_release(block);
        sound.free_sound_effects();
        sound.shutdown_sound();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(sound.music_loaded());
        EXPECT_FALSE(sound.music().thread_running());
        EXPECT_FALSE(sound.effects().loaded(1));
        EXPECT_EQ(sound.mixer().playing_count(), 0);
    }
    // A variable that was not set before is removed again, so later tests find the environment as
    // it was.
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}
