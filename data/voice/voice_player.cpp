/*
 * Supplies the default random source for clip choice and the recording player's behaviour. The
 * recording player keeps two separate accounts: the public lists of what was requested, and the
 * private ids that loaded, which decide the results of later loads and plain plays.
 */
#include "data/voice/voice_player.h"

#include "platform/os/clock.h"
#include "platform/os/console.h"

#include <algorithm>

// From the initial state 1 the first step gives 2745024, whose upper bits add 41 to the clock.
// Unsigned arithmetic makes the overflow well defined.
uint32_t Voice_player::random_value() {
    // A linear congruential step as the C library's rand() takes it (15-bit result).
    rand_state_ = rand_state_ * 214013u + 2531011u;
    return qv::time_get_time() + ((rand_state_ >> 16) & 0x7FFFu);
}

bool Recording_voice_player::load_sound_effect(int32_t id, std::string_view pack, std::string_view file,
                                               int32_t copies) {
    // Recorded before the checks, so repeated and failing loads are listed too.
    loads.push_back({id, std::string(pack), std::string(file), copies});
    if (std::find(loaded_.begin(), loaded_.end(), id) != loaded_.end()) return false;
    if (std::find(missing_files.begin(), missing_files.end(), file) != missing_files.end()) {
        qv::console_printf("sound effect %d: %.*s %.*s cannot be read\n", id, static_cast<int>(pack.size()),
                           pack.data(), static_cast<int>(file.size()), file.data());
        return false;
    }
    loaded_.push_back(id);
    return true;
}

bool Recording_voice_player::play_sound_effect(int32_t id, float play_volume, int32_t pan) {
    plays.push_back({id, play_volume, pan, false, {}, {}, {}});
    return std::find(loaded_.begin(), loaded_.end(), id) != loaded_.end();
}

void Recording_voice_player::play_effect_3d(int32_t id, float play_volume, Vec3 source, Vec3 view, Vec3 listener) {
    // Unlike the plain play, a placed one leaves no record without sound.
    if (!sound_available) return;
    plays.push_back({id, play_volume, 0, true, source, view, listener});
}

uint32_t Recording_voice_player::random_value() {
    // An exhausted queue gives 0, which makes choose_id take the first id.
    if (random_values.empty()) return 0;
    const uint32_t v = random_values.front();
    random_values.erase(random_values.begin());
    return v;
}
