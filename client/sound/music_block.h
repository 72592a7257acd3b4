#pragma once
// The scene's music fields: which track was selected and the notice shown for it.
#include <cstdint>

namespace qv::audio {

struct Music_block {
    uint8_t music_active = 0;       // 1 once a track id was selected
    int8_t current_track = 0;       // the id last selected
    int32_t notice_kind = 0;        // 1 song title, 2 music volume
    int32_t notice_countdown = 0;   // drawn frames left for kind 2
    int32_t notice_length = 0;      // bytes of the title notice
    float music_volume = 0.0f;      // percent 0 to 100 (the runtime BGM volume)
    char notice_text[64] = {};      // "♪ " + title + " ♪" in CP932

    // Show the music volume for frames drawn frames.
    void show_volume(float volume, int32_t frames = 60) {
        notice_kind = 2;
        notice_countdown = frames;
        music_volume = volume;
    }
};

} // namespace qv::audio
