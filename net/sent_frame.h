#pragma once
// The client's record of the frames it has passed to the server whose state has not
// come back yet, oldest first. The network battle appends one per frame it moves
// its send frame on and removes the oldest for each frame it applies.
#include <cstdint>

struct _SENTFRAME {
    int32_t frame;
    float view[4];       // the four view values of that frame's input
    uint8_t sent;        // 1: an input message went out; 0: the frame was skipped
    uint32_t time_stamp; // ms clock when the record was made
    _SENTFRAME* next;
};

struct Sent_frame_queue {
    int32_t count = 0;
    _SENTFRAME* first = nullptr;
    _SENTFRAME* last = nullptr;

    Sent_frame_queue() = default;
    Sent_frame_queue(const Sent_frame_queue&) = delete;
    Sent_frame_queue& operator=(const Sent_frame_queue&) = delete;
    ~Sent_frame_queue();
};

// Append a record stamped with the ms clock now.
void sent_frame_push(Sent_frame_queue& queue, uint8_t sent, int32_t frame, const float (&view)[4]);
// The same, stamped with the given time.
void sent_frame_push_at(Sent_frame_queue& queue, uint8_t sent, int32_t frame, const float (&view)[4], uint32_t now);
// Free the oldest record, if any.
void sent_frame_pop(Sent_frame_queue& queue);
// Free every record.
void sent_frame_clear(Sent_frame_queue& queue);

// Frames to skip after each sent input under a key-rate mode: mode 0 none, 1 and 2
// that many; from 3 up the age of the oldest record in ms / (16 x input delay),
// capped at the mode, and 0 with a delay below 1 or an empty queue. The age is an
// unsigned difference, so a wrapped clock still gives the right age.
uint32_t sent_frame_skip(const Sent_frame_queue& queue, uint32_t key_rate, int32_t input_delay, uint32_t now);
