#pragma once
// The software mixer: the output is 44,100 Hz, 16-bit stereo. Sound buffers hold
// 16-bit PCM in their own format and play with a volume in hundredths of a
// decibel, a pan and a frequency; duplicates share one buffer's PCM and play on
// their own. The audio device pulls mixed frames from mix(); tests call it
// directly, without a device.
//
// Every buffer operation is safe while another thread mixes: one lock guards the
// mixer's voices. Buffers must be destroyed before their mixer.
#include "platform/audio/wave_format.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qv::audio {

constexpr uint32_t MIX_RATE = 44100;
constexpr int32_t VOLUME_MIN = -10000;   // hundredths of a decibel
constexpr int32_t VOLUME_MAX = 0;
constexpr int32_t PAN_LEFT = -10000;     // right channel 100 dB down
constexpr int32_t PAN_RIGHT = 10000;     // left channel 100 dB down
constexpr uint32_t MAX_BUFFER_BYTES = 64u << 20;  // about six minutes of 44,100 Hz stereo

// Gain of a level in hundredths of a decibel: 10^(mB / 2000); 0 at VOLUME_MIN and below.
float gain_of_millibels(int32_t mb);
// Left and right gains of a pan: the opposite channel is lowered by |pan| hundredths of a decibel.
void pan_gains(int32_t pan, float& left, float& right);

class Mixer;
struct Mixer_core;
struct Pcm_data;

class Sound_buffer {
public:
    ~Sound_buffer();
    Sound_buffer(const Sound_buffer&) = delete;
    Sound_buffer& operator=(const Sound_buffer&) = delete;

    const Wave_format& format() const { return format_; }
    uint32_t size() const { return size_; }

    // Copy bytes into the buffer at offset (clipped to its end); the mixer never
    // reads half-written data. Duplicates see the change.
    void write(uint32_t offset, const uint8_t* bytes, uint32_t length);
    // Copy bytes out (for tests and checks).
    void read(uint32_t offset, uint8_t* bytes, uint32_t length) const;

    void set_volume(int32_t millibels);   // clamped to VOLUME_MIN..VOLUME_MAX
    void set_pan(int32_t pan);            // clamped to PAN_LEFT..PAN_RIGHT
    void set_frequency(uint32_t hz);      // 0 restores the format's rate
    int32_t volume() const;
    int32_t pan() const;

    // Play from the current position; looping plays on from the start at the end.
    void play(bool looping);
    void stop();
    bool playing() const;
    bool looping() const;
    // The play cursor in bytes (a whole frame); setting it past the end puts it at the end.
    uint32_t current_position() const;
    void set_current_position(uint32_t bytes);

    // A second buffer over the same PCM with its own cursor, volume and pan.
    std::unique_ptr<Sound_buffer> duplicate() const;

private:
    friend class Mixer;
    friend struct Mixer_core;
    Sound_buffer(std::shared_ptr<Mixer_core> core, std::shared_ptr<Pcm_data> pcm, const Wave_format& format,
                 uint32_t size);

    std::shared_ptr<Mixer_core> core_;
    std::shared_ptr<Pcm_data> pcm_;
    Wave_format format_;
    uint32_t size_ = 0;
    uint32_t frames_ = 0;
    // Voice state, guarded by the mixer's lock.
    uint64_t cursor_ = 0;                 // frames, 32.32 fixed point
    uint64_t step_ = 0;                   // cursor advance per output frame, 32.32
    int32_t volume_ = 0;
    int32_t pan_ = 0;
    float gain_left_ = 1.0f, gain_right_ = 1.0f;
    bool playing_ = false;
    bool looping_ = false;

    void update_gains();
    void mix_into(float* out, uint32_t frames);
};

class Mixer {
public:
    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // A silent, stopped buffer of bytes (a whole number of frames) in the given format
    // (16-bit, 1 or 2 channels). Null when the format or size cannot be played.
    std::unique_ptr<Sound_buffer> create_buffer(const Wave_format& format, uint32_t bytes);

    // Mix frames of output (interleaved stereo) from every playing buffer.
    void mix(int16_t* out, uint32_t frames);

    // Buffers that are playing now.
    int playing_count() const;

private:
    std::shared_ptr<Mixer_core> core_;
};

} // namespace qv::audio
