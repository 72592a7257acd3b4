#pragma once
// CSound: one sound buffer of decoded Ogg audio, made from the sound manager's mixer.
#include "data/ogg_reader.h"
#include "platform/audio/sound_manager.h"

#include <cstdint>
#include <memory>

namespace qv::audio {

// Results of the sound operations.
enum Sound_result : int {
    SOUND_OK = 0,
    SOUND_FAIL = -1,             // the data cannot be decoded or the buffer cannot be made
    SOUND_NOT_INITIALIZED = -2,  // the manager has no output
    SOUND_INVALID_ARG = -3,
};

// Hundredths of a decibel for a volume in percent: trunc(20 log10(percent / 100) x 100),
// with percent below 0.01 taken as 0.01 and above 100 as 100. So 100 gives 0, 50 gives
// -602 and both 1 and 0 give -4000 (quiet, not silent).
int32_t volume_millibels(float percent);

class CSound {
public:
    CSound() = default;
    virtual ~CSound() = default;
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    std::unique_ptr<Sound_buffer> buffer;
    uint32_t buffer_bytes = 0;              // 0 for duplicates
    std::unique_ptr<Ogg_context> decoder;   // owned; duplicates have none

    // Decodes a whole Ogg file into a new buffer. SOUND_NOT_INITIALIZED without output;
    // SOUND_FAIL when the file is not playable, holds no samples or is larger than a
    // buffer may be. The decoder is closed after the buffer is filled, so the file
    // data may be released as soon as this returns.
    static int create_from_ogg(const uint8_t* data, size_t size, CSoundManager& manager, std::unique_ptr<CSound>& out);
    // A new CSound over the same audio (its own cursor, volume and pan), without decoder.
    static int duplicate(const CSound& sound, CSoundManager& manager, std::unique_ptr<CSound>& out);

    // Fills the whole buffer from sample 0 of the decoder. With loop set, the end of
    // the stream starts it again until the buffer is full; without, the rest is
    // silence. A stream that yields nothing leaves silence; never an endless loop.
    int fill_buffer(bool loop);
    // Plays once, or looping.
    int play(bool looping);
    void set_volume(float percent);
};

} // namespace qv::audio
