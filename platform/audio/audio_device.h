#pragma once
// The audio device: 44,100 Hz, 16-bit stereo output fed by a mixer from the
// device's own thread.
#include "platform/audio/mixer.h"

#include <string>

namespace qv::audio {

class Audio_device {
public:
    Audio_device() = default;
    ~Audio_device() { close(); }
    Audio_device(const Audio_device&) = delete;
    Audio_device& operator=(const Audio_device&) = delete;

    // Opens the default output device and starts pulling from mixer. False, with the
    // reason, when no device can be opened at that format.
    bool open(Mixer& mixer, std::string& why);
    // Stops the device (the mixer is no longer called) and closes it.
    void close();
    bool is_open() const { return device_ != 0; }

private:
    uint32_t device_ = 0;
    bool subsystem_ = false;
};

} // namespace qv::audio
