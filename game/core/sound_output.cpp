/*
 * Holds one process-wide output pointer; release and acquire let another thread see the object as
 * built before its installation.
 */
#include "game/core/sound_output.h"

#include <atomic>

namespace {
Null_sound_output g_silent;
std::atomic<Sound_output*> g_output{nullptr};
} // namespace

Sound_output& sound_output() {
    Sound_output* out = g_output.load(std::memory_order_acquire);
    return out ? *out : g_silent;
}

void set_sound_output(Sound_output* output) { g_output.store(output, std::memory_order_release); }
