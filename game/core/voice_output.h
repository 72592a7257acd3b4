#pragma once
// Character voices through game code's sound output: the voice player that the
// match resources and the player logic hand to the voice lists and configurations.
// Effects go to whatever Sound_output is installed (the client's effect pool, or
// the silent one on the server and in tests); the voice switch and volume are read
// from where the owner keeps them, at every call, so setting changes apply at once.
#include "data/voice/voice_player.h"

#include <cstdint>

class Sound_output_voice_player final : public Voice_player {
public:
    // voices_enabled and voice_volume belong to the owner (the client's runtime
    // settings "cv" and "cv_volume") and must outlive the player.
    Sound_output_voice_player(const uint8_t& voices_enabled, const float& voice_volume)
        : enabled_(voices_enabled), volume_(voice_volume) {}

    bool available() const override;
    bool voices_on() const override { return enabled_ != 0; }
    float voice_volume() const override { return volume_; }
    bool load_sound_effect(int32_t id, std::string_view pack, std::string_view file, int32_t copies) override;
    bool play_sound_effect(int32_t id, float volume, int32_t pan) override;
    void play_effect_3d(int32_t id, float volume, Vec3 source, Vec3 view, Vec3 listener) override;

private:
    const uint8_t& enabled_;
    const float& volume_;
};
