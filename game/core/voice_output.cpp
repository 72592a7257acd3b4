/*
 * Forwards each call to the output that sound_output() returns at that moment, so no output is
 * kept here.
 */
#include "game/core/voice_output.h"

#include "game/core/sound_output.h"

#include <string>

bool Sound_output_voice_player::available() const { return sound_output().available(); }

bool Sound_output_voice_player::load_sound_effect(int32_t id, std::string_view pack, std::string_view file,
                                                  int32_t copies) {
    // The views need not end in a zero; the string copies do, and they live only until this call
    // returns.
    return sound_output().load_sound_effect(id, std::string(pack).c_str(), std::string(file).c_str(), copies);
}

bool Sound_output_voice_player::play_sound_effect(int32_t id, float volume, int32_t pan) {
    return sound_output().play_sound_effect(id, volume, pan);
}

void Sound_output_voice_player::play_effect_3d(int32_t id, float volume, Vec3 source, Vec3 view, Vec3 listener) {
    sound_output().play_effect_3d(id, volume, source, view, listener);
}
