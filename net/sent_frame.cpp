/*
 * Keeps a singly linked list that owns its records: pushes join at the tail, pops free the head,
 * and the head's age sets how many frames to skip.
 */
#include "net/sent_frame.h"

#include "platform/os/clock.h"

#include <algorithm>

Sent_frame_queue::~Sent_frame_queue() { sent_frame_clear(*this); }

void sent_frame_push_at(Sent_frame_queue& queue, uint8_t sent, int32_t frame, const float (&view)[4], uint32_t now) {
    // The initialiser follows the field order of the struct, so the two must change together.
    _SENTFRAME* record = new _SENTFRAME{frame, {view[0], view[1], view[2], view[3]}, sent, now, nullptr};
    if (queue.last) queue.last->next = record;
    else queue.first = record;
    queue.last = record;
    ++queue.count;
}

void sent_frame_push(Sent_frame_queue& queue, uint8_t sent, int32_t frame, const float (&view)[4]) {
    sent_frame_push_at(queue, sent, frame, view, qv::time_get_time());
}

void sent_frame_pop(Sent_frame_queue& queue) {
    _SENTFRAME* oldest = queue.first;
    if (!oldest) return;
    queue.first = oldest->next;
    // Without this the next push would write through a freed record.
    if (!queue.first) queue.last = nullptr;
    --queue.count;
    delete oldest;
}

void sent_frame_clear(Sent_frame_queue& queue) {
    while (queue.first) sent_frame_pop(queue);
    queue.count = 0;
}

uint32_t sent_frame_skip(const Sent_frame_queue& queue, uint32_t key_rate, int32_t input_delay, uint32_t now) {
    if (key_rate < 3) return key_rate;
    if (input_delay < 1 || !queue.first) return 0;
    const uint32_t age = now - queue.first->time_stamp;
    // At an age of 320 ms and a delay of 4, 320 / 64 gives 5; mode 3 caps it at 3.
    return std::min(age / (16u * static_cast<uint32_t>(input_delay)), key_rate);
}
