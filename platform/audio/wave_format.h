#pragma once
// The PCM format of a sound buffer: 16-bit signed little-endian samples, as the
// decoders produce them and the mixer plays them.
#include <cstdint>

struct Wave_format {
    uint16_t format_tag = 1;         // PCM
    uint16_t channels = 0;
    uint32_t samples_per_sec = 0;
    uint32_t avg_bytes_per_sec = 0;
    uint16_t block_align = 0;        // channels x 2
    uint16_t bits_per_sample = 16;
};

// The formats a buffer may hold: mono or stereo, 8,000 to 192,000 frames a second.
constexpr uint16_t PCM_MAX_CHANNELS = 2;
constexpr uint32_t PCM_MIN_RATE = 8000;
constexpr uint32_t PCM_MAX_RATE = 192000;
