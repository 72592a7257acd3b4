/*
 * Feeds an SDL output device from a Mixer: SDL's audio thread calls pull, which asks the mixer for
 * the next block, so the mixer must outlive the open device.
 */
#include "platform/audio/audio_device.h"

#include <SDL.h>

namespace qv::audio {

namespace {

void pull(void* user, Uint8* stream, int bytes) {
    // A stereo frame of 16-bit samples takes 4 bytes, so a 4096-byte request is 1024 frames.
    static_cast<Mixer*>(user)->mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / 4);
}

} // namespace

bool Audio_device::open(Mixer& mixer, std::string& why) {
    close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(MIX_RATE);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = pull;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts if the hardware wants another format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        why = SDL_GetError();
        // Gives the audio subsystem back, so a failed open leaves nothing held.
        close();
        return false;
    }
    // SDL opens a device paused: no callback runs before this.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Audio_device::close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the callback to return
        device_ = 0;
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
}

} // namespace qv::audio
