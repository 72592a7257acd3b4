#pragma once
// The sound manager: the mixer and, when one could be opened, the audio device.
// Sound buffers are made from its mixer.
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer.h"

#include <string>

namespace qv::audio {

class CSoundManager {
public:
    // Starts output. With open_device, the default audio device at 44,100 Hz 16-bit
    // stereo (false with the reason when none opens); without, a mixer that only
    // tests pull from.
    bool initialize(bool open_device, std::string& why);
    // Stops the device; buffers can no longer be made.
    void release();
    bool initialized() const { return initialized_; }
    bool device_open() const { return device_.is_open(); }
    Mixer& mixer() { return mixer_; }

private:
    Mixer mixer_;
    Audio_device device_;
    bool initialized_ = false;
};

} // namespace qv::audio
