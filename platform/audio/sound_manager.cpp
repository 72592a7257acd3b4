/*
 * Starts and stops the mixer's output; a failed device open leaves the manager uninitialized,
 * since release runs first.
 */
#include "platform/audio/sound_manager.h"

namespace qv::audio {

bool CSoundManager::initialize(bool open_device, std::string& why) {
    release();
    if (open_device && !device_.open(mixer_, why)) return false;
    initialized_ = true;
    return true;
}

void CSoundManager::release() {
    device_.close();
    initialized_ = false;
}

} // namespace qv::audio
