// A machine's camera and view: the camera set chosen by the player, the camera pulled
// in front of the stage's walls, the aim point, the view turned toward a locked target
// and by the player's view input, and the view a network client reports.
#include "game/player/player_view.h"

#include "data/hit/shape_test.h"
#include "data/math/angles.h"
#include "game/player/attacks.h"
#include "game/player/player_data.h"
#include "game/player/player_local.h"
#include "game/player/player_motion.h"
#include "game/records/input_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The head camera sits this far ahead of the head and looks this far along the view.
constexpr float HEAD_CAMERA_AHEAD = 10.0f;
constexpr float HEAD_CAMERA_LOOK = 100.0f;
// A camera pulled out of a wall stays this far in front of it.
constexpr float CAMERA_WALL_GAP = 3.0f;

// Below this distance on the floor a locked target is met level (pitch 0).
constexpr float LOCK_LEVEL_DISTANCE = 300.0f;
// Turn steps toward a locked target, degrees per frame.
constexpr float LOCK_TURN_STEP = 3.0f;
constexpr float LOCK_TURN_STEP_MANUAL = 10.0f;
constexpr float LOCK_TURN_STEP_CLOSE_AIR = 30.0f;
constexpr float LOCK_TURN_STEP_SCOPE = 0.2f;
// The view input's share in the scope mode.
constexpr float SCOPE_TURN_SHARE = 0.3f;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// One angle turned toward its target, the rules of the lock's aim. The rate is the
// angle's per-frame turn, added by the caller.
void turn_toward(float& angle, float& rate, float target, float step, bool scope) {
    const float difference = player_local::fold_180_once(angle - target);
    if (scope) {
        if (std::fabs(difference) < LOCK_TURN_STEP_SCOPE) {
            angle = target;
            rate = 0.0f;
        } else {
            rate = difference > 0.0f && difference <= 180.0f ? -LOCK_TURN_STEP_SCOPE : LOCK_TURN_STEP_SCOPE;
        }
        return;
    }
    if (std::fabs(difference) <= step) {
        rate = 0.0f;
        angle = target;
    } else {
        rate = difference > 0.0f && difference <= 180.0f ? -step : step;
    }
}

} // namespace

Vec3 pull_camera_in_front_of_walls(const Floor_grid& grid, Vec3 camera, Vec3 head, bool skip_see_through) {
    const int32_t cell = grid.cell_index(camera.x, camera.y, camera.z);
    if (cell < 0 || static_cast<size_t>(cell) >= grid.cells.size()) return camera;
    // The triangles' boxes of the trace index, when it was made for these triangles.
    const Trace_grid& index_boxes = grid.trace_cells;
    const bool boxes = index_boxes.ready(grid.triangles.size()) && index_boxes.boxes.size() == grid.triangles.size();
    // The segment's ends, their box and largest coordinate, made again when the camera moves.
    Vec3 ends[2], low, high;
    float ends_magnitude = 0.0f;
    const auto set_ends = [&] {
        ends[0] = camera;
        ends[1] = head;
        low = {std::min(camera.x, head.x), std::min(camera.y, head.y), std::min(camera.z, head.z)};
        high = {std::max(camera.x, head.x), std::max(camera.y, head.y), std::max(camera.z, head.z)};
        ends_magnitude = largest_magnitude(ends, 2);
    };
    set_ends();
    // Triangles the segment cannot hit are skipped untested, cheapest test first; the
    // walls it can hit are still met in the list's order. A hit puts a point of the
    // segment within its width and the edge radius (2) of the triangle, so within that
    // (with a unit and a share of the coordinates for rounding) of the triangle's box,
    // and the segment crosses (or nearly meets) the triangle's plane.
    for (const int32_t index : grid.cells[static_cast<size_t>(cell)]) {
        const Triangle_box* box = boxes && static_cast<size_t>(index) < index_boxes.boxes.size()
                                      ? &index_boxes.boxes[static_cast<size_t>(index)]
                                      : nullptr;
        if (box) {
            const float magnitude = ends_magnitude < box->magnitude ? box->magnitude : ends_magnitude;
            if (boxes_apart(*box, low, high, 2.0f + plane_rounding(magnitude))) continue;
        }
        const _FLOORTRIANGLE* t = grid.triangle_at(index);
        if (!t) continue;
        if (skip_see_through && t->blocking >= 2) continue;
        const float corners_magnitude = box ? box->magnitude : largest_magnitude(t->corners, 3);
        const float magnitude = ends_magnitude < corners_magnitude ? corners_magnitude : ends_magnitude;
        if (segment_clear_of_plane(t->plane, camera, head, plane_rounding(magnitude))) continue;
        if (!(vec3_length(camera - t->centre) <= t->radius + 1.0f)) continue;
        Vec3 contact;
        if (!segment_triangle_hit(contact, t->corners, camera, head, 1.0f, t->plane)) continue;
        const Vec3 moved = contact + Vec3{t->plane.a, t->plane.b, t->plane.c} * CAMERA_WALL_GAP;
        if (finite(moved)) {
            camera = moved;
            set_ends();
        }
    }
    return camera;
}

uint8_t camera_number_of(uint8_t view_options) {
    const uint8_t number = view_options & 15;
    return number < CAMERA_SETS ? number : 1;
}

float clamp_view_pitch(float pitch) {
    if (pitch < VIEW_PITCH_MIN) return VIEW_PITCH_MIN;
    if (pitch > VIEW_PITCH_MAX) return VIEW_PITCH_MAX;
    return pitch;
}

float wrap_view_yaw(float yaw) { return wrap_degrees(yaw); }

void _VIEWANGLES::init() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void turn_view_angles(_VIEWANGLES& view, const _INPUTDATA& input, int32_t mode, float pitch_sensitivity,
                      float yaw_sensitivity) {
    const float share = mode == 3 ? SCOPE_TURN_SHARE : 1.0f;
    view.yaw_change = static_cast<float>(input.view_x) * yaw_sensitivity * share;
    view.pitch_change = static_cast<float>(input.view_y) * pitch_sensitivity * -share;
    view.pitch = clamp_view_pitch(view.pitch + view.pitch_change);
    view.yaw = wrap_view_yaw(view.yaw + view.yaw_change);
}

void _PLAYERDATA::update_camera(uint8_t view_options, const Floor_grid& grid) {
    const uint8_t number = camera_number_of(view_options);
    voice.manual_lock = view_options >> 7;
    if (number != voice.camera_index) {
        voice.camera_index = number;
        const _CAMERASET& set = match.camera_sets[number];
        match.camera_flag = set.set;
        match.camera_pos = {set.camera_pos[0], set.camera_pos[1], set.camera_pos[2]};
        match.camera_view = {set.camera_view[0], set.camera_view[1], set.camera_view[2]};
        match.camera_pitch = 0.0f;
        if (number != 0) {
            float line_yaw = 0.0f;
            direction_to_angles(match.camera_view - match.camera_pos, line_yaw, match.camera_pitch);
        }
    }

    if (number == 0) {
        // The head camera: just ahead of the "face" bone, looking along the view.
        const Vec3 head = bone_point("face");
        match.view_eye = head + rotate_xy_deg(pitch, yaw, {0.0f, 0.0f, HEAD_CAMERA_AHEAD});
        match.view_target = match.view_eye + rotate_xy_deg(pitch, yaw, {0.0f, 0.0f, HEAD_CAMERA_LOOK});
    } else {
        const Vec3 eye_drop{0.0f, voice.mid_hight, 0.0f};
        match.view_target = match.eye + rotate_xy_deg(pitch, yaw, match.camera_view - eye_drop);
        match.view_eye = match.eye + rotate_xy_deg(pitch, yaw, match.camera_pos - eye_drop);
    }

    const bool free_view = match.display_state == 0;
    if (free_view) {
        match.camera_target = match.view_target;
        match.camera_eye = match.view_eye;
    }
    match.camera_eye =
        pull_camera_in_front_of_walls(grid, match.camera_eye, match.eye + Vec3{0.0f, voice.hit_head, 0.0f}, false);
    if (free_view) {
        match.view_target = match.camera_target;
        match.view_eye = match.camera_eye;
    }

    match.view_dir = match.camera_target - match.camera_eye;
    if (lock_holds(lock.lock_state)) {
        match.aim_point = lock.locked_position;
        match.aim_velocity = lock.locked_velocity;
    } else {
        match.view_dir = vec3_normalize(match.view_dir);
        match.aim_point = match.camera_eye + match.view_dir * status.lockon_length;
        match.aim_velocity = {};
    }
}

namespace {

// The view turned toward the locked target by one frame's step (the lock's aim). A
// target nearer than 300 units is met level. On the authoritative path
// (airborne_matters) that holds only on the floor, and machines 2 and 3 turn fast in
// close combat in the air; a reported view knows only the distance.
void aim_at_locked_target(_PLAYERDATA& p, bool airborne_matters) {
    float target_yaw = 0.0f, target_pitch = 0.0f;
    const Vec3 line = p.lock.locked_position - p.match.view_eye;
    direction_to_angles(line, target_yaw, target_pitch);
    target_pitch -= p.match.camera_pitch;

    float step = LOCK_TURN_STEP;
    if (p.voice.manual_lock == 1) step = LOCK_TURN_STEP_MANUAL;
    if (airborne_matters && (p.character == 2 || p.character == 3) && p.lock.in_close == 2)
        step = LOCK_TURN_STEP_CLOSE_AIR;
    const bool scope = p.match.guard_state == 3;

    const bool far = vec3_length(line) >= LOCK_LEVEL_DISTANCE;
    if (far || (airborne_matters && !p.grounded)) {
        turn_toward(p.pitch, p.voice.aim_pitch_rate, target_pitch, step, scope);
    } else {
        // Met level: the pitch stays at 0 (no turn left running).
        p.pitch = 0.0f;
        p.voice.aim_pitch_rate = 0.0f;
    }
    turn_toward(p.yaw, p.voice.aim_yaw_rate, target_yaw, step, scope);
    p.pitch += p.voice.aim_pitch_rate;
    p.yaw += p.voice.aim_yaw_rate;
}

} // namespace

void _PLAYERDATA::free_display_state() {
    if (match.life_state == 0 && attack.down_state == 0 && attack.result_pose == 0 && match.motion < M_WIN1 &&
        (lock.in_close == 0 || !(attack.attack_flg2 & TM_DASHATTACK)))
        match.display_state = 0;
}

void _PLAYERDATA::track_lock_target(const _INPUTDATA& input) {
    free_display_state();

    if (lock_holds(lock.lock_state)) aim_at_locked_target(*this, true);

    if (match.display_state == 0) {
        const float share = match.guard_state == 3 ? SCOPE_TURN_SHARE : 1.0f;
        voice.aim_yaw_rate = static_cast<float>(input.view_x) * status.angle_dy * share;
        voice.aim_pitch_rate = -(static_cast<float>(input.view_y) * status.angle_dx) * share;
        pitch = clamp_view_pitch(pitch + voice.aim_pitch_rate);
        yaw = wrap_view_yaw(yaw + voice.aim_yaw_rate);
    }
}

void _PLAYERDATA::steer_view(uint8_t mode, float view_pitch, float view_yaw, float pitch_change, float yaw_change) {
    if (!lock_holds(lock.lock_state)) {
        if (mode == 2) {
            pitch = view_pitch;
            yaw = view_yaw;
        } else {
            pitch += pitch_change;
            yaw += yaw_change;
        }
    } else {
        aim_at_locked_target(*this, false);
        pitch += pitch_change;
        yaw += yaw_change;
    }
    // A reported view is held in range whatever it carried (a locked view included).
    pitch = clamp_view_pitch(pitch);
    yaw = wrap_view_yaw(yaw);
}
