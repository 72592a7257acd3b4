// The client's match camera and the local view. Once a frame the camera decides where
// the match is seen from: a slow pan from the map's start point during the intro, the
// watched machine's own camera while it plays, an orbit or a pair framing started by
// the machine's display state (the result pose, a fall, a knock-down...), the four
// spectator cameras of a player whose machine is out of play, and a rising view for
// one story sequence. The camera is kept in front of the stage's walls and handed to
// both draw lists.
//
// The camera changes nothing the simulation reads but the watched player and the
// spectator mode; its one random draw comes from its own cosmetic source.
#include "game/match/match.h"
#include "game/match/match_snapshot.h"

#include "data/floor/floor_grid.h"
#include "data/math/angles.h"
#include "game/player/player_motion.h"
#include "game/player/player_update.h"
#include "game/player/player_view.h"
#include "game/records/input_record.h"

#include <cmath>

namespace {

// Phases the camera treats apart.
constexpr int32_t PHASE_INTRO = 0;
constexpr int32_t PHASE_DECISION = 15;
constexpr int32_t PHASE_STORY_VIEW = 19;
// Idle phases of the client's game flow for its own sequences (a story event): the
// framing the game flow sets holds, whatever the machine's display state.
constexpr int32_t PHASE_IDLE_A = 20;
constexpr int32_t PHASE_IDLE_B = 23;

// The intro's pan: looking down by this pitch, half a degree of yaw a frame (a full
// turn every 720 frames).
constexpr float INTRO_PITCH = 30.0f;
constexpr float INTRO_TURN_PER_FRAME = 0.5f;

// The story sequence's fixed camera, looking at a point that rises to its height.
constexpr Vec3 STORY_CAMERA{0.0f, 50.0f, 150.0f};
constexpr float STORY_RISE_PER_FRAME = 0.05f;
constexpr uint32_t STORY_RISE_LAST_FRAME = 999;
constexpr float STORY_TARGET_HEIGHT = 50.0f;

// The pitch of the view turned behind the match camera.
constexpr float VIEW_BEHIND_PITCH = -15.0f;

// Display states that start a framing, and the one that only looks at the machine.
constexpr uint8_t DISPLAY_BEHIND = 1;
constexpr uint8_t DISPLAY_PAIR = 2;
constexpr uint8_t DISPLAY_RESULT = 4;
constexpr uint8_t DISPLAY_LAST_FRAMED = 6;
constexpr uint8_t DISPLAY_FALL = 7;
constexpr float FRAMING_DISTANCE = 150.0f;
constexpr float FRAMING_PITCH_HIGH = -45.0f;
constexpr float FRAMING_PITCH_PAIR = -30.0f;
constexpr float FRAMING_PITCH_RESULT = -10.0f;
// The pair framing's yaw: a draw below this added to the quarter turn.
constexpr int32_t FRAMING_PAIR_SPREAD = 180;
constexpr float FRAMING_PAIR_TURN = 90.0f;

// Spectator modes: 0 the local machine plays; 1 follow, 2 orbit, 3 pair, 4 free.
constexpr uint8_t SPECTATOR_FOLLOW = 1;
constexpr uint8_t SPECTATOR_ORBIT = 2;
constexpr uint8_t SPECTATOR_PAIR = 3;
constexpr uint8_t SPECTATOR_FREE = 4;

// Zoom of the framings, one unit a frame.
constexpr float ZOOM_NEAREST = 80.0f;
constexpr float ZOOM_FARTHEST = 200.0f;
constexpr float ZOOM_STEP = 1.0f;
constexpr uint8_t ZOOM_LAST_FRAMING = 4;

// The orbit's pitch range, degrees.
constexpr float ORBIT_PITCH_MIN = -60.0f;
constexpr float ORBIT_PITCH_MAX = 90.0f;
// Orbit distances: the spectator's orbit and pair framing, a large machine's, and the
// pair framing of a display state.
constexpr float SPECTATOR_DISTANCE = 300.0f;
constexpr float LARGE_MACHINE_DISTANCE = 1000.0f;
constexpr float PAIR_FRAMING_BASE = 150.0f;
// A pair farther apart than this widens the framing by a tenth of the excess.
constexpr float PAIR_NEAR = 100.0f;
constexpr float PAIR_WIDEN_SHARE = 0.1f;

// The free camera's steps (straight, diagonal), walking and with dash held.
constexpr float FREE_STEP = 5.0f;
constexpr float FREE_STEP_DASH = 25.0f;
constexpr float SQRT_2 = 1.41421356f;
constexpr float FREE_DIAGONAL = 2.5f * SQRT_2;
constexpr float FREE_DIAGONAL_DASH = 12.5f * SQRT_2;
constexpr float FREE_LOOK_DISTANCE = 100.0f;

// A lock candidate id below this names a target; 255 is none.
constexpr uint8_t CANDIDATE_LIMIT = 128;

bool is_large(const _PLAYERDATA& p) { return p.character >= LARGE_CHARACTER_FIRST; }

// An angle brought once into [-180, 180] by one step of 360.
float fold_once(float angle) {
    if (angle > 180.0f) return angle - 360.0f;
    if (angle < -180.0f) return angle + 360.0f;
    return angle;
}

// The free camera's step in its own frame for the direction bits (other values: none).
Vec3 free_step(uint8_t direction, bool dash) {
    const float s = dash ? FREE_STEP_DASH : FREE_STEP;
    const float t = dash ? FREE_DIAGONAL_DASH : FREE_DIAGONAL;
    switch (direction) {
    case INPUT_DIR_LEFT: return {s, 0.0f, 0.0f};
    case INPUT_DIR_RIGHT: return {-s, 0.0f, 0.0f};
    case INPUT_DIR_UP: return {0.0f, 0.0f, -s};
    case INPUT_DIR_DOWN: return {0.0f, 0.0f, s};
    case INPUT_DIR_UP | INPUT_DIR_LEFT: return {t, 0.0f, -t};
    case INPUT_DIR_UP | INPUT_DIR_RIGHT: return {-t, 0.0f, -t};
    case INPUT_DIR_DOWN | INPUT_DIR_LEFT: return {t, 0.0f, t};
    case INPUT_DIR_DOWN | INPUT_DIR_RIGHT: return {-t, 0.0f, t};
    default: return {};
    }
}

// The first coordinate (x, then y, then z) outside [low, high] set to the bound it
// passed; one axis a frame.
void hold_one_axis(Vec3& p, Vec3 low, Vec3 high) {
    float* const value[3] = {&p.x, &p.y, &p.z};
    const float lows[3] = {low.x, low.y, low.z};
    const float highs[3] = {high.x, high.y, high.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (*value[axis] > highs[axis]) {
            *value[axis] = highs[axis];
            return;
        }
        if (*value[axis] < lows[axis]) {
            *value[axis] = lows[axis];
            return;
        }
    }
}

} // namespace

bool _MATCH::update_camera(const _INPUTDATA& local_input) {
    if (phase == PHASE_INTRO) {
        camera_position = map.start_point;
        camera_target = map.start_point + rotate_xy_deg(INTRO_PITCH, static_cast<float>(frame_counter) * INTRO_TURN_PER_FRAME,
                                                        Vec3{0.0f, 0.0f, 1.0f});
        watched_player = -1;
        return false;
    }
    if (phase == PHASE_STORY_VIEW) {
        camera_position = STORY_CAMERA;
        const float h = frame_counter <= STORY_RISE_LAST_FRAME
                            ? static_cast<float>(frame_counter) * STORY_RISE_PER_FRAME
                            : STORY_TARGET_HEIGHT;
        camera_target = {0.0f, h, 0.0f};
        watched_player = -1;
        return true;
    }

    const int32_t count = player_count < static_cast<int32_t>(player_table.size())
                              ? player_count
                              : static_cast<int32_t>(player_table.size());
    const bool pressed_autoaim = local_input.buttons[BUTTON_AUTOAIM].frames_held == 1;
    const bool pressed_cancel = local_input.buttons[BUTTON_CANCEL].frames_held == 1;

    // 1. The watched machine. Nothing to watch (no players, or a last victim or watched
    // index that names no machine): the camera stays as it is.
    auto valid = [count](int32_t index) { return index >= 0 && index < count; };
    int32_t watched_index = -1;
    if (phase == PHASE_DECISION) {
        if (spectator_mode != 0) spectator_mode = SPECTATOR_FOLLOW;
        watched_index = last_victim;
    } else if (spectator_mode != 0) {
        if (watched_player == -1) watched_player = 0;
        if (!valid(watched_player)) return true;
        if (pressed_autoaim) {
            // Back through the table to the next machine in play that is not large; with
            // none, count steps come round to where they began.
            for (int32_t step = 0; step < count; ++step) {
                watched_player = watched_player == 0 ? count - 1 : watched_player - 1;
                const _PLAYERDATA& p = *player_table[static_cast<size_t>(watched_player)];
                if (p.match.motion != MOTION_OUT_OF_PLAY && !is_large(p)) break;
            }
        }
        watched_index = watched_player;
    } else {
        if (watched_player == -1) watched_player = local_player < 0 ? 0 : local_player;
        watched_index = watched_player;
    }
    if (!valid(watched_index)) return true;
    const _PLAYERDATA& w = *player_table[static_cast<size_t>(watched_index)];
    if (spectator_mode != 0 && phase != PHASE_DECISION && pressed_cancel) {
        spectator_mode = spectator_mode >= SPECTATOR_FREE ? SPECTATOR_FOLLOW : static_cast<uint8_t>(spectator_mode + 1);
        orbit_pitch = FRAMING_PITCH_HIGH;
        orbit_yaw = w.yaw;
    }

    // 2. A framing starts when the machine's display state changes; in the game flow's
    // own sequences the framing it set holds (an actor's held pose, display state 4,
    // would otherwise replace the sequence's camera every frame).
    const uint8_t display = w.match.display_state;
    const bool sequence = phase == PHASE_IDLE_A || phase == PHASE_IDLE_B;
    if (display == 0 && !sequence) camera_byte = 0;
    if (display != camera_byte && spectator_mode < SPECTATOR_ORBIT && !sequence) {
        camera_byte = display;
        if (display >= DISPLAY_BEHIND && display <= DISPLAY_LAST_FRAMED) {
            camera_distance = FRAMING_DISTANCE;
            orbit_pitch = FRAMING_PITCH_HIGH;
            orbit_yaw = w.yaw;
            if (display == DISPLAY_BEHIND) {
                orbit_yaw = w.yaw - 180.0f;
            } else if (display == DISPLAY_PAIR) {
                orbit_pitch = FRAMING_PITCH_PAIR;
                orbit_yaw = fold_once(w.yaw + static_cast<float>(random_below(camera_random, FRAMING_PAIR_SPREAD)) +
                                      FRAMING_PAIR_TURN);
            } else if (display == DISPLAY_RESULT) {
                orbit_pitch = FRAMING_PITCH_RESULT;
            }
        }
    }

    // 3. Zoom: back alone widens, forward alone narrows.
    if (camera_byte <= ZOOM_LAST_FRAMING && spectator_mode < SPECTATOR_FREE) {
        if (local_input.direction == INPUT_DIR_DOWN) {
            camera_distance += ZOOM_STEP;
            if (camera_distance > ZOOM_FARTHEST) camera_distance = ZOOM_FARTHEST;
        } else if (local_input.direction == INPUT_DIR_UP) {
            camera_distance -= ZOOM_STEP;
            if (camera_distance < ZOOM_NEAREST) camera_distance = ZOOM_NEAREST;
        }
    }

    if (camera_byte == 0 && spectator_mode <= SPECTATOR_FOLLOW) {
        // 4. Follow: the machine's own camera, already kept out of walls.
        camera_target = w.match.camera_target;
        camera_position = w.match.camera_eye;
    } else {
        // 5. Turn the orbit by the view input at the machine's sensitivities. The yaw is
        // kept in [-180, 180] so that long turning loses no precision.
        orbit_yaw = wrap_degrees(orbit_yaw + static_cast<float>(local_input.view_x) * w.status.angle_dy);
        orbit_pitch -= static_cast<float>(local_input.view_y) * w.status.angle_dx;
        if (orbit_pitch < ORBIT_PITCH_MIN) orbit_pitch = ORBIT_PITCH_MIN;
        if (orbit_pitch > ORBIT_PITCH_MAX) orbit_pitch = ORBIT_PITCH_MAX;

        const Vec3 eye = w.position + Vec3{0.0f, w.voice.mid_hight, 0.0f};
        auto orbit = [&](float distance) {
            camera_position = eye + rotate_xy_deg(orbit_pitch, orbit_yaw, Vec3{0.0f, 0.0f, distance});
        };
        // Both machines in view, from farther the farther apart they stand.
        auto pair_framing = [&](float base) {
            const Vec3 other = w.lock.candidate_position;
            const float apart = vec3_length(eye - other);
            const float extra = apart > PAIR_NEAR ? (apart - PAIR_NEAR) * PAIR_WIDEN_SHARE : 0.0f;
            camera_target = (eye + other) * 0.5f;
            orbit((is_large(w) ? LARGE_MACHINE_DISTANCE : base) + extra);
        };

        if (spectator_mode == SPECTATOR_PAIR && w.lock.candidate < CANDIDATE_LIMIT) {
            pair_framing(SPECTATOR_DISTANCE);
        } else if (spectator_mode == SPECTATOR_FREE) {
            const bool dash = local_input.buttons[BUTTON_DASH].frames_held > 0;
            camera_position += rotate_xy_deg(-orbit_pitch, orbit_yaw, free_step(local_input.direction, dash));
            if (local_input.buttons[BUTTON_JUMP].frames_held > 0)
                camera_position += rotate_xy_deg(-orbit_pitch, orbit_yaw,
                                                 Vec3{0.0f, dash ? FREE_STEP_DASH : FREE_STEP, 0.0f});
            hold_one_axis(camera_position, map.grid.minimum, map.grid.maximum);
            camera_target =
                camera_position - rotate_xy_deg(-orbit_pitch, orbit_yaw, Vec3{0.0f, 0.0f, FREE_LOOK_DISTANCE});
        } else if (camera_byte == DISPLAY_FALL) {
            camera_target = eye;
        } else if (spectator_mode <= SPECTATOR_FOLLOW) {
            if (camera_byte == DISPLAY_PAIR) {
                pair_framing(PAIR_FRAMING_BASE);
            } else if (is_large(w)) {
                camera_target = w.position;
                orbit(LARGE_MACHINE_DISTANCE);
            } else {
                camera_target = eye;
                orbit(camera_distance);
            }
        } else {
            camera_target = eye;
            orbit(is_large(w) ? LARGE_MACHINE_DISTANCE : SPECTATOR_DISTANCE);
        }

        // 6. Out of the walls between the camera and the machine's head.
        camera_position = pull_camera_in_front_of_walls(map.grid, camera_position,
                                                        w.match.eye + Vec3{0.0f, w.voice.hit_head, 0.0f}, true);
    }

    // 7. Both draw lists measure from this camera.
    for (_DRAWLIST* list : {&model_draws, &effect_draws}) {
        list->camera_position = camera_position;
        list->view_direction = camera_target - camera_position;
    }
    return true;
}

void match_view_behind_camera(const _MATCH& match, float& pitch, float& yaw) {
    pitch = VIEW_BEHIND_PITCH;
    yaw = std::isfinite(match.orbit_yaw) ? wrap_degrees(match.orbit_yaw - 180.0f) : 0.0f;
}

void _MATCH::update_view(_VIEWANGLES* view, const _INPUTDATA& input) const {
    if (!view) return;
    if (const _PLAYERDATA* w = player(watched_player); w && watched_player < player_count) {
        turn_view_angles(*view, input, w->match.guard_state, w->status.angle_dx, w->status.angle_dy);
        return;
    }
    view->pitch_change = 0.0f;
    view->yaw_change = 0.0f;
    view->pitch = clamp_view_pitch(view->pitch);
    view->yaw = wrap_view_yaw(view->yaw);
}
