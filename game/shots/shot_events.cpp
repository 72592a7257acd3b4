#include "game/shots/shot_events.h"

bool shot_spawn_push(Shot_spawn_queue& queue, const _SHOTSPAWN& record) { return queue.push(record); }
bool shot_end_push(Shot_end_queue& queue, const _SHOTEND& record) { return queue.push(record); }
int shot_spawn_pop(_SHOTSPAWN& out, Shot_spawn_queue& queue) { return queue.pop(out) ? 1 : 0; }
int shot_end_pop(_SHOTEND& out, Shot_end_queue& queue) { return queue.pop(out) ? 1 : 0; }
void shot_spawn_queue_clear(Shot_spawn_queue& queue) { queue.clear(); }
void shot_end_queue_clear(Shot_end_queue& queue) { queue.clear(); }
