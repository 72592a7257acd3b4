#pragma once
// The sound-effect pool: effects loaded by numeric id, each with a few copies of
// its buffer so that it can overlap itself. A play restarts the copy started
// longest ago, and the same effect is started at most once per 160 ms.
//
// The pool is shared by the loader thread (which loads) and the main thread
// (which plays): one lock guards the map and the slots.
#include "data/math/vector.h"
#include "client/sound/sound.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

namespace qv::audio {

constexpr uint32_t EFFECT_RESTART_MS = 160;

// One copy of an effect and the time it was last started (ms, 0 at load).
struct Effect_entry {
    std::unique_ptr<CSound> sound;
    uint32_t start_time = 0;
};
// The copies of one effect; the front is the copy started longest ago.
using Effect_slot = std::deque<Effect_entry>;

class Effect_pool {
public:
    // clock gives milliseconds (wrapping uint32) for the 160 ms rule.
    explicit Effect_pool(std::function<uint32_t()> clock);
    ~Effect_pool();

    // Reads the file from the archive registry and decodes it into copies buffers
    // (at least one). True when loaded now; false when the id is already loaded
    // (nothing changes) or the file cannot be read. A file that cannot be decoded
    // leaves an empty slot under the id.
    bool load_sound_effect(CSoundManager& manager, int32_t id, std::string_view pack, std::string_view file,
                           int32_t copies);
    // Starts one copy; false when the id is not loaded. An empty slot plays nothing
    // and says so once.
    bool play_sound_effect(int32_t id, float volume, int32_t pan);
    // Deletes every copy of every effect.
    void free_sound_effects();

    bool loaded(int32_t id) const;
    // The buffers of an effect's copies, front (started longest ago) first.
    std::vector<const Sound_buffer*> slot_order(int32_t id) const;

private:
    enum class Slot_play { started, too_soon, empty };
    Slot_play play_effect_slot(Effect_slot& slot, float volume, int32_t pan);
    static void empty_effect_slot(Effect_slot& slot);

    std::function<uint32_t()> clock_;
    mutable std::mutex lock_;
    std::map<int32_t, Effect_slot> map_;
    std::set<int32_t> reported_empty_;
};

// Where an effect placed in the world is heard from: audible only within 3000
// units; the volume falls linearly to 0 there (and is halved); the pan follows the
// bearing of the source from the view, sources behind mirrored to the front.
struct Effect_placement {
    bool audible = false;
    float volume = 0.0f;
    int32_t pan = 0;
};
Effect_placement place_effect_3d(float volume, Vec3 source, Vec3 view_direction, Vec3 listener);

} // namespace qv::audio
