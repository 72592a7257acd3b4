// Character voices on the client's real sound path: a voice list registered
// through the installed client sound output into the effect pool and mixer, a
// missing clip reported once, and a voice key played out of the mixer.
#include "client/shell/client_sound.h"
#include "client/scene/scene.h"
#include "data/voice/cv_file.h"
#include "game/core/voice_output.h"
#include "client/sound/sound_system.h"

#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace qv::audio;
using audio_test::Loose_folder;

namespace {

// What a call prints, and how many lines that is.
template <class F>
std::string console_of(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}
int line_count(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The client's sound output installed for game code while the test runs.
struct Installed_output {
    explicit Installed_output(Sound_output* o) { set_sound_output(o); }
    ~Installed_output() { set_sound_output(nullptr); }
};

TEST(VoiceClips, MissingClipIsOneLineAndTheOthersPlay) {
    Loose_folder folder("voices");
    const std::string list_text = "voice list\n"
                                  "CVID 1000 PackName trchara FileName hello.ogg Buffer 20\n"
                                  "CVID 1001 PackName trchara FileName gone.ogg Buffer 1\n";
    folder.put("cv.txt", std::vector<uint8_t>(list_text.begin(), list_text.end()));
    folder.put("hello.ogg", audio_test::starter_entry("se003.ogg"));

    uint32_t now = 5000;
    Sound_system sound{Sound_options{false, false, [&now] { return now; }}};
    ASSERT_TRUE(sound.dsbase_init());
    auto scene = std::make_unique<Game_Scene>();
    const uint8_t bgm_on = 0;
    Client_sound_output output(sound, *scene, bgm_on);
    Installed_output installed(&output);
    const uint8_t voices_on = 1;
    const float voice_volume = 100.0f;
    Sound_output_voice_player voices(voices_on, voice_volume);

    cv_file list;
    std::string out = console_of([&] { ASSERT_TRUE(load_voice_list(list, "cv.txt")); });
    EXPECT_EQ(line_count(out), 1) << out;  // the copy count above eight
    out = console_of([&] { list.register_voices(voices); });
    EXPECT_EQ(line_count(out), 1) << out;
    EXPECT_NE(out.find("gone.ogg"), std::string::npos) << out;
    EXPECT_EQ(sound.effects().slot_order(1000).size(), static_cast<size_t>(VOICE_COPIES_MAX));
    EXPECT_FALSE(sound.effects().loaded(1001));

    // Registered again for the next match: the loaded clip stays without a word,
    // the missing one is tried and reported again.
    EXPECT_EQ(console_of([&] { list.register_voices(voices); }), out);

    cv_cfg config;
    config.entries.push_back({VOICE_KEY_CHARASERECT, 1, {}, 1, {1000, 0, 0, 0}});
    config.entries.push_back({VOICE_KEY_WIN1, 0, {}, 1, {1001, 0, 0, 0}});
    config.play_key_voice(VOICE_KEY_WIN1, voices);  // the missing clip: nothing plays
    EXPECT_EQ(sound.mixer().playing_count(), 0);
    config.play_key_voice(VOICE_KEY_CHARASERECT, voices);
    EXPECT_EQ(sound.mixer().playing_count(), 1);
    EXPECT_EQ(sound.effects().slot_order(1000).back()->volume(), -602);  // half the voice volume
}

} // namespace
