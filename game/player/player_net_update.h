#pragma once
// The network client's update of one machine (_PLAYERDATA::update_from_net): the
// client does not step the match, it takes each machine's state from the server's
// snapshot of the frame, or carries the machine forward one frame with the server's
// movement when none came. Hits, damage, attacks and shots are not computed here: they
// arrive with the snapshots and their shot events. The client then bends the body,
// speaks, switches the animation, poses, and refreshes the camera and the lock-on.
// A replay plays back through the same update.
#include <cstdint>

class Floor_grid;
struct _TARGET;
struct Player_update_view;
template <class T> struct Record_queue;

struct Player_net_update_args {
    const Floor_grid* grid = nullptr;                // the stage (never null in a match)
    const Record_queue<_TARGET>* targets = nullptr;  // the match target list (null: nothing to lock)
    // The client's drawing, camera and lock sounds (null headless: nothing drawn or heard).
    const Player_update_view* view = nullptr;
    bool viewed = false;              // the machine the match camera follows
    bool goal_point = false;          // team match: the opposing team is one point from its goal
    // The local view record: what the viewed machine is steered by on a frame without
    // a snapshot.
    float view_pitch = 0.0f, view_yaw = 0.0f, pitch_change = 0.0f, yaw_change = 0.0f;
};

// Event codes for the local view, set only for the viewed machine. The client's game
// flow acts on them: FOLLOW turns the view to the machine's pitch and yaw (READY does
// so only while the view was not just set), BEHIND looks from behind, RELEASE clears
// the view's reset mark.
enum : int32_t {
    VIEW_EVENT_NONE = 0,
    VIEW_EVENT_RELEASE = 1,
    VIEW_EVENT_FOLLOW = 2,
    VIEW_EVENT_BEHIND = 3,
    VIEW_EVENT_READY = 4,
};

// Frames the HP gauge's trail holds after a received armour loss.
constexpr int32_t NET_GAUGE_HOLD = 120;
// Frames a voice queued by a received state change waits for its turn.
constexpr int32_t NET_QUEUED_VOICE_FRAMES = 60;
