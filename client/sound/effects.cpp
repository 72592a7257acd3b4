/*
 * Keeps sound effects by id, each as a queue of buffer copies, and works out volume and pan for
 * effects placed in the world. Loading builds a slot unlocked and then enters it in the map under
 * the lock; playing moves the front copy to the back, which keeps the queue in order of last
 * start. The lock is not recursive, so code holding it must not call the pool's public methods.
 */
#include "client/sound/effects.h"

#include "data/math/angles.h"
#include "data/pack.h"
#include "platform/os/console.h"

#include <cmath>
#include <string>

namespace qv::audio {

Effect_pool::Effect_pool(std::function<uint32_t()> clock) : clock_(std::move(clock)) {}

Effect_pool::~Effect_pool() { free_sound_effects(); }

bool Effect_pool::load_sound_effect(CSoundManager& manager, int32_t id, std::string_view pack, std::string_view file,
                                    int32_t copies) {
    // Only a shortcut that saves reading and decoding: the lock is released again on return, so
    // try_emplace below has the final say.
    if (loaded(id)) return false;
    Pack_data data;
    if (!pack_registry().load(pack, file, data) || !data.data) {
        qv::console_printf("sound effect %d: %.*s %.*s cannot be read\n", id, static_cast<int>(pack.size()),
                           pack.data(), static_cast<int>(file.size()), file.data());
        return false;
    }
    // Decoding happens outside the pool's lock: the main thread keeps playing meanwhile.
    Effect_slot slot;
    std::unique_ptr<CSound> first;
    if (CSound::create_from_ogg(data.data, data.size, manager, first) == SOUND_OK) {
        slot.push_back({std::move(first), 0});
        // The first copy is already in, so copies of 0 or 1 both give one; a failed duplicate
        // leaves the effect with the copies made so far.
        while (static_cast<int32_t>(slot.size()) < copies) {
            std::unique_ptr<CSound> copy;
            if (CSound::duplicate(*slot.front().sound, manager, copy) != SOUND_OK) break;
            slot.push_back({std::move(copy), 0});
        }
    } else {
        qv::console_printf("sound effect %d: %.*s is not a playable Ogg Vorbis file\n", id,
                           static_cast<int>(file.size()), file.data());
    }
    data.release();
    std::lock_guard<std::mutex> g(lock_);
    // try_emplace leaves slot unmoved when the id exists, so it can still be emptied below. An
    // undecodable file enters an empty slot, which keeps the id from being loaded again.
    auto [it, inserted] = map_.try_emplace(id, std::move(slot));
    if (!inserted) {
        // Another thread loaded the same id meanwhile: its slot stays.
        empty_effect_slot(slot);
        return false;
    }
    return true;
}

bool Effect_pool::play_sound_effect(int32_t id, float volume, int32_t pan) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = map_.find(id);
    if (it == map_.end()) return false;
    // A play refused as too soon also returns true. The id goes into reported_empty_ only for an
    // empty slot, and a repeated insert keeps the message from printing twice.
    if (play_effect_slot(it->second, volume, pan) == Slot_play::empty && reported_empty_.insert(id).second)
        qv::console_printf("Error playing DirectSound buffer: effect %d has no sound and is not played\n", id);
    return true;
}

// The caller holds lock_, and clock_ runs under it too.
Effect_pool::Slot_play Effect_pool::play_effect_slot(Effect_slot& slot, float volume, int32_t pan) {
    const uint32_t now = clock_();
    if (slot.empty()) return Slot_play::empty;
    // The back is the latest start. Unsigned subtraction survives the clock's wrap: from
    // 0xFFFFFFF0 to 0x10 is 32 ms, still too soon.
    if (now - slot.back().start_time < EFFECT_RESTART_MS) return Slot_play::too_soon;
    Effect_entry entry = std::move(slot.front());
    slot.pop_front();
    entry.start_time = clock_();
    // The reference stays good after the move below, which hands over the pointer and not the
    // CSound itself.
    CSound& sound = *entry.sound;
    slot.push_back(std::move(entry));
    // The copy may still be sounding from its last start, so it is stopped and rewound before
    // playing again.
    sound.buffer->stop();
    sound.buffer->set_current_position(0);
    sound.set_volume(volume);
    sound.buffer->set_pan(pan);
    sound.play(false);
    return Slot_play::started;
}

void Effect_pool::empty_effect_slot(Effect_slot& slot) {
    while (!slot.empty()) slot.pop_front();
}

void Effect_pool::free_sound_effects() {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& [id, slot] : map_) empty_effect_slot(slot);
    map_.clear();
    reported_empty_.clear();
}

bool Effect_pool::loaded(int32_t id) const {
    std::lock_guard<std::mutex> g(lock_);
    return map_.count(id) != 0;
}

// The pointers are borrowed: they hold only until free_sound_effects or the pool's end.
std::vector<const Sound_buffer*> Effect_pool::slot_order(int32_t id) const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<const Sound_buffer*> out;
    auto it = map_.find(id);
    if (it != map_.end())
        for (const Effect_entry& e : it->second) out.push_back(e.sound->buffer.get());
    return out;
}

Effect_placement place_effect_3d(float volume, Vec3 source, Vec3 view_direction, Vec3 listener) {
    Effect_placement p;
    const Vec3 d = source - listener;
    const float distance = std::sqrt(vec3_dot(d, d));
    if (!(distance < 3000.0f)) return p;  // far away (or not a number): not played
    p.audible = true;
    // At distance 1500 and volume 1 this gives 1500 / 3000 x 0.5 = 0.25.
    p.volume = (3000.0f - distance) * 0.00033333333f * volume * 0.5f;
    // A source with no horizontal offset has no bearing: it is heard in the middle.
    if (d.x == 0.0f && d.z == 0.0f) return p;
    float bearing, view_yaw, pitch;
    direction_to_angles(d, bearing, pitch);
    direction_to_angles(view_direction, view_yaw, pitch);
    float w = bearing - view_yaw;
    // Brings the difference to the short way round: 170 - (-170) = 340 becomes -20.
    if (w > 180.0f) w -= 360.0f;
    if (w < -180.0f) w += 360.0f;
    // Mirrors what lies behind to the same side in front: 120 becomes 60, and 180, straight
    // behind, becomes 0.
    if (w > 90.0f) w = 180.0f - w;
    if (w < -90.0f) w = -180.0f - w;
    // Scales 90 degrees to a pan of 10000, and 45 to 5000.
    p.pan = static_cast<int32_t>(std::trunc(w * 111.111115f));
    return p;
}

} // namespace qv::audio
