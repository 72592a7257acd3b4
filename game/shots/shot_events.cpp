/*
 * Moves shot creations and endings through record queues, and converts between live shot data and
 * the fixed records those queues hold. A request becomes a spawn record for the snapshot, and a
 * receiver turns that record back into a request; a live shot becomes an end record. Callers
 * choose between the plain pushes and the bounded ones, which discard from the oldest end first.
 */
#include "game/shots/shot_events.h"

#include "game/shots/shot.h"
#include "game/shots/shot_request.h"


bool shot_spawn_push(Shot_spawn_queue& queue, const _SHOTSPAWN& record) { return queue.push(record); }
bool shot_end_push(Shot_end_queue& queue, const _SHOTEND& record) { return queue.push(record); }
int shot_spawn_pop(_SHOTSPAWN& out, Shot_spawn_queue& queue) { return queue.pop(out) ? 1 : 0; }
int shot_end_pop(_SHOTEND& out, Shot_end_queue& queue) { return queue.pop(out) ? 1 : 0; }
void shot_spawn_queue_clear(Shot_spawn_queue& queue) { queue.clear(); }
void shot_end_queue_clear(Shot_end_queue& queue) { queue.clear(); }

namespace {

// Makes room for one more record at the bound by freeing the oldest; false when it did.
template <class T>
bool room_for_one(Record_queue<T>& queue) {
    // A queue grown past the bound by plain pushes loses several records here, until 255 remain; a
    // failed pop also ends the loop.
    bool kept_all = true;
    T dropped;
    while (queue.count >= SHOT_EVENT_BACKLOG && queue.pop(dropped)) kept_all = false;
    return kept_all;
}

} // namespace

bool shot_spawn_push_bounded(Shot_spawn_queue& queue, const _SHOTSPAWN& record) {
    const bool kept_all = room_for_one(queue);
    // The push stands first in the condition, so it runs even when a record was dropped. False can
    // therefore also mean that the push itself failed.
    return queue.push(record) && kept_all;
}

bool shot_end_push_bounded(Shot_end_queue& queue, const _SHOTEND& record) {
    const bool kept_all = room_for_one(queue);
    return queue.push(record) && kept_all;
}

_SHOTSPAWN shot_spawn_record(const _SHOTREQUEST& r, int32_t shot_id) {
    // Value-initialising zeroes the padding and link slots, which matters because records are
    // copied whole.
    _SHOTSPAWN s{};
    s.blow = r.blow;
    s.owner_slot = static_cast<int16_t>(r.owner_id);
    s.team = static_cast<int16_t>(r.team);
    s.shot_id = shot_id;
    s.kind = static_cast<int16_t>(r.kind);
    s.position = r.position;
    s.velocity = r.velocity;
    s.pitch = r.pitch;
    s.yaw = r.yaw;
    s.size = r.size;
    s.hit_scale = r.hit_scale;
    s.sound = r.sound;
    s.target_id = static_cast<int16_t>(r.target_id);
    s.param1 = static_cast<int16_t>(r.param1);
    s.param2 = static_cast<int16_t>(r.param2);
    return s;
}

_SHOTREQUEST shot_request_of_spawn(const _SHOTSPAWN& s) {
    _SHOTREQUEST r{};
    // The 16-bit fields widen with their sign: -1 survives the round trip, but 40000 comes back as
    // -25536.
    const int32_t params[2] = {s.param1, s.param2};
    r.set_with_params(s.kind, s.owner_slot, s.team, s.position, s.velocity, 0, s.blow, s.pitch, s.yaw, s.size,
                      s.hit_scale, s.sound, s.target_id, &params);
    return r;
}

_SHOTEND shot_end_record(const _PLSHOT& shot) {
    _SHOTEND e{};
    e.marker = 1;
    e.shot_id = shot.id;
    e.position = shot.position;
    e.velocity = shot.velocity;
    e.pitch = shot.pitch;
    e.yaw = shot.yaw;
    return e;
}
