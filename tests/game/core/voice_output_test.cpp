// Voices through the installed sound output: loads and plays reach it unchanged,
// the voice switch and volume are read live, and without an output nothing plays.
#include "game/core/sound_output.h"
#include "game/core/voice_output.h"

#include "data/voice/cv_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes each recorded call as one line of text, so a single vector comparison checks which calls
// came through, their order and their arguments. Volumes and the source position are cut to int to
// keep the text exact; the listener vectors of a 3D call are not recorded.
class Fake_output final : public Sound_output {
public:
    std::vector<std::string> calls;
    bool available() const override { return true; }
    bool load_sound_effect(int32_t id, const char* pack, const char* file, int32_t copies) override {
        calls.push_back("load " + std::to_string(id) + " " + pack + " " + file + " " + std::to_string(copies));
        return true;
    }
    bool play_sound_effect(int32_t id, float volume, int32_t pan) override {
        calls.push_back("play " + std::to_string(id) + " " + std::to_string(static_cast<int>(volume)) + " " +
                        std::to_string(pan));
        return true;
    }
    void play_effect_ui(int32_t, float) override { calls.push_back("ui"); }
    void play_effect_3d(int32_t id, float volume, Vec3 source, Vec3, Vec3) override {
        calls.push_back("3d " + std::to_string(id) + " " + std::to_string(static_cast<int>(volume)) + " " +
                        std::to_string(static_cast<int>(source.x)));
    }
    bool bgm_select_track(int32_t) override { return false; }
};

// Clears the global output when the test leaves its scope, even by an early return. Declare it
// after the output it installs: it is then destroyed first, and no dangling pointer stays behind.
struct Installed {
    explicit Installed(Sound_output* o) { set_sound_output(o); }
    ~Installed() { set_sound_output(nullptr); }
};

TEST(VoiceOutput, ReachesTheInstalledOutputWithLiveSettings) {
    Fake_output out;
    Installed installed(&out);
    uint8_t cv = 1;
    float volume = 60.0f;
    Sound_output_voice_player voices(cv, volume);
    EXPECT_TRUE(voices.available());
    EXPECT_TRUE(voices.load_sound_effect(1000, "trchara", "a.ogg", 2));

    cv_cfg cfg;
    cfg.entries.push_back({0x100, 0, {}, 1, {1000, 0, 0, 0}});
    cfg.play_motion_voice(0x103, {5, 0, 0}, {0, 0, 1}, {}, voices);
    // A key voice plays at half the setting: 60 gives 30 here, and 20 gives 10 after the change.
    // The motion voice above keeps the full 60.
    cfg.play_key_voice(0x100, voices);
    volume = 20.0f;
    cfg.play_key_voice(0x100, voices);
    // With the switch at 0 neither of the next two calls may add a line, so the expected list ends
    // at the second key voice.
    cv = 0;
    cfg.play_key_voice(0x100, voices);
    cfg.play_motion_voice(0x100, {}, {}, {}, voices);
    EXPECT_EQ(out.calls, (std::vector<std::string>{"load 1000 trchara a.ogg 2", "3d 1000 60 5", "play 1000 30 0",
                                                   "play 1000 10 0"}));
}

// Nothing is installed here, so this depends on earlier tests having cleared the global output.
// The two plays at the end have no expectation of their own; they only have to return.
TEST(VoiceOutput, SilentWithoutAnOutput) {
    uint8_t cv = 1;
    float volume = 100.0f;
    Sound_output_voice_player voices(cv, volume);
    EXPECT_FALSE(voices.available());
    EXPECT_FALSE(voices.load_sound_effect(1, "trchara", "a.ogg", 1));
    cv_cfg cfg;
    cfg.entries.push_back({0x100, 0, {}, 1, {1, 0, 0, 0}});
    cfg.play_key_voice(0x100, voices);
    cfg.play_motion_voice(0x100, {}, {}, {}, voices);
}

} // namespace
