#include "game/shots/shot_spawners.h"

#include "data/math/angles.h"
#include "game/draw/draw_list.h"
#include "game/shots/shot_frame.h"

#include <array>
#include <cstdlib>

namespace {

struct Spawner_params {
    uint8_t shape;
    int32_t hit_class;
    float radius;
    bool radius_by_size;        // radius * the shot's size
    float scale;                // template scale, or 0: the shot's scale
    bool open_group;            // group -1 (else the owner's id)
    bool floor_lookup;          // setup result
    // Formations: an arrowhead of bullets i = -arrow .. arrow and wing pairs of
    // half-strength bullets turned outward by 12, 18, 24 ... degrees.
    int8_t arrow;
    int8_t wing_pairs;
};

constexpr Spawner_params volume(uint8_t shape, int32_t hit_class, float radius, float scale, bool open_group,
                                bool floor_lookup) {
    Spawner_params p{};
    p.shape = shape;
    p.hit_class = hit_class;
    p.radius = radius;
    p.scale = scale;
    p.open_group = open_group;
    p.floor_lookup = floor_lookup;
    return p;
}

constexpr Spawner_params sized(Spawner_params p) { return p.radius_by_size = true, p; }
constexpr Spawner_params formation(int8_t arrow, int8_t wing_pairs) {
    Spawner_params p = volume(HIT_CAPSULE, 0x11, 32.0f, 8.0f, false, true);
    p.arrow = arrow;
    p.wing_pairs = wing_pairs;
    return p;
}

constexpr std::array<Spawner_params, SPAWNER_ROWS> SPAWNERS = {
    volume(HIT_SPHERE, HIT_CLASS_GUARD_BREAK, 80.0f, 18.0f, true, true),          // 22
    formation(2, 0),                                                              // 25
    formation(1, 3),                                                              // 26
    volume(HIT_CAPSULE, HIT_CLASS_SHOT, 20.0f, 0.0f, false, false),               // 30
    sized(volume(HIT_CAPSULE, HIT_CLASS_SHOT, 4.0f, 0.0f, false, false)),         // 32
    sized(volume(HIT_CAPSULE, HIT_CLASS_SHOT, 4.0f, 0.0f, false, false)),         // 34
    sized(volume(HIT_SPHERE, HIT_CLASS_GUARD_BREAK, 1.0f, 0.0f, true, true)),     // 66
    sized(volume(HIT_SPHERE, HIT_CLASS_GUARD_BREAK, 1.0f, 0.0f, true, true)),     // 76
};

const Spawner_params& params_of(const Shot_kind_row& row) { return SPAWNERS[static_cast<size_t>(row.params)]; }

// Half of a damage or blow for the formations' outer bullets. A negative value gives 0
// (halved as an unsigned number it would become a huge hit).
int32_t halved(int32_t value) { return value < 0 ? 0 : value >> 1; }

// One bullet (kind 5) of a formation at the spawner's position + the local offset
// turned to its angles.
void formation_bullet(const _PLSHOT& shot, const Shot_update_args& args, Vec3 local, float yaw, Vec3 velocity,
                      int32_t damage, int32_t blow, float size, float scale) {
    const Vec3 at = shot.position + rotate_xy_deg(shot.pitch, shot.yaw, local);
    shot_request(shot, args, 5, at, velocity, damage, blow, shot.pitch, yaw, size, scale, 0);
}

// The blast the roller and the blast layer leave every tenth frame: a fire column of
// the template's damage and blow.
void leave_column(const _PLSHOT& shot, const Shot_update_args& args) {
    if (shot.age % 10 != 0) return;
    shot_request(shot, args, 65, shot.position, {}, shot.hit_template.damage, shot.hit_template.blow, 0.0f, 0.0f, 1.0f,
                 shot.scale, 89);
}

// The glow of the turret and the fan launcher.
void glow(const _PLSHOT& shot, const Shot_update_args& args, int8_t model, float scale) {
    if (!shot_draws(args)) return;
    queue_effect_item(*args.effect_draws, 0x2002, shot.position, {scale, scale, scale},
                      {shot.pitch, shot.yaw, static_cast<float>(shot.age) * 5.0f}, model, 0);
}

// The turret's aim point: its target's eye, else its owner's eye; none when neither
// machine exists.
const Vec3* aim_point(const _PLSHOT& shot, const Shot_update_args& args) {
    if (const _PLAYERDATA* target = shot_target(shot, args)) return &target->match.eye;
    if (const _PLAYERDATA* owner = shot_owner(shot, args)) return &owner->match.eye;
    return nullptr;
}

// One aimed burst of the turret: a muzzle flash (kind 120) and three bullets of kind 31
// at -12, 0 and +12 degrees about the aim.
void turret_burst(const _PLSHOT& shot, const Shot_update_args& args) {
    const Vec3 ahead = rotate_xy_deg(shot.pitch, shot.yaw, {0.0f, 0.0f, 1.0f});
    const Vec3* aim = aim_point(shot, args);
    const Vec3 d = aim ? shot_normalise(*aim - shot.position, ahead) : ahead;
    float yaw, pitch;
    direction_to_angles(d, yaw, pitch);
    shot_request(shot, args, 120, shot.position, {}, 0, 0, pitch, yaw, shot.size, shot.scale, 68);
    for (int32_t c = 0; c < 3; ++c) {
        const Vec3 turned = rotate_y_deg(static_cast<float>(12 * c - 12), rotate_x_deg(0.0f, {0.0f, 0.0f, 1.0f}));
        const Vec3 e = rotate_y_deg(yaw, rotate_x_deg(pitch, turned));
        float e_yaw, e_pitch;
        direction_to_angles(e, e_yaw, e_pitch);
        shot_request(shot, args, 31, shot.position, e * 100.0f, shot.damage, shot.blow, e_pitch, e_yaw,
                     shot.size * 1.5f, shot.scale, 0);
    }
}

// One volley of the fan launcher: four missiles of kind 35 fanned by g degrees along
// the owner's aim (its own angles once the owner is gone), carrying the owner's slot.
void fan_volley(const _PLSHOT& shot, const Shot_update_args& args) {
    const float g = static_cast<float>(static_cast<int32_t>((shot.age - 1) / 10) - 3) * 11.25f + 22.5f;
    const _PLAYERDATA* owner = shot_owner(shot, args);
    const float aim_pitch = owner ? owner->pitch : shot.pitch;
    const float aim_yaw = owner ? owner->yaw : shot.yaw;
    for (int32_t p = 0; p < 4; ++p) {
        const Vec3 e = rotate_xy_deg(aim_pitch + 15.0f, aim_yaw + static_cast<float>(p) * g - 2.0f * g,
                                     {0.0f, 0.0f, 1.0f});
        float yaw, pitch;
        direction_to_angles(e, yaw, pitch);
        _SHOTREQUEST r{};
        r.set_with_target(35, static_cast<uint8_t>(shot.owner_slot), shot.owner_id, shot.team, shot.damage, shot.blow,
                          shot.position, e * 150.0f, pitch, yaw, shot.size, shot.scale, shot.target_id);
        if (args.requests) shot_request_push(*args.requests, r);
    }
}

}  // namespace

bool spawner_setup_hit(_PLSHOT& shot, const Shot_kind_row& row) {
    const Spawner_params& p = params_of(row);
    const float radius = p.radius_by_size ? p.radius * shot.size : p.radius;
    shot.hit_template.setup(p.shape, p.hit_class, shot.damage, shot.blow, shot.owner_id, shot.team,
                            p.open_group ? -1 : shot.owner_id, {}, {}, radius, p.scale != 0.0f ? p.scale : shot.scale);
    return p.floor_lookup;
}

bool formation_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Spawner_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    const int32_t damage = shot.hit_template.damage, blow = shot.hit_template.blow;
    for (int32_t i = -p.arrow; i <= p.arrow; ++i)
        formation_bullet(shot, args, {20.0f * static_cast<float>(i), 0.0f, -20.0f * static_cast<float>(std::abs(i))},
                         shot.yaw, shot.velocity, damage, blow, shot.size, shot.scale);
    for (int32_t pair = 0; pair < p.wing_pairs; ++pair) {
        const int32_t s = 6 * pair;
        // Turned out by s + 12 degrees to the right, then mirrored to the left.
        const float right_yaw = shot.yaw + static_cast<float>(s + 12);
        const float left_yaw = shot.yaw - 12.0f - static_cast<float>(s);
        for (const int32_t side : {1, -1}) {
            const float turn = static_cast<float>(side * (s + 12));
            const Vec3 velocity = rotate_y_deg(turn, rotate_x_deg(0.0f, shot.velocity));
            formation_bullet(shot, args, {20.0f * static_cast<float>(side), 0.0f, -20.0f},
                             side == 1 ? right_yaw : left_yaw, velocity, halved(damage), halved(blow),
                             shot.size * 0.5f, shot.scale * 0.5f);
        }
    }
    return true;
}

bool turret_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    if (!shot_begin_update(shot)) return false;
    if (shot.state == 0) {
        if (shot.age > 20) {
            shot.state = 1;
            shot.age = 0;
        }
        Vec3 normal;
        if (shot.trace_map(args.floor, normal, 0) == 0) {
            shot.move();
            if (args.removed_by_server != 1 && shot.age < 31) {
                glow(shot, args, 43, shot.age % 2 == 1 ? 3.0f : 3.5f);
                return false;
            }
        }
        // Stopped by the stage (or the server) on its way out: it never fires.
        shot.age = 0;
        shot.state = 2;
    }
    if (shot.state == 1) {
        if (shot.age > 90) {
            shot.state = 2;
            shot.age = 0;
        } else if ((shot.age - 1) % 8 == 0) {
            turret_burst(shot, args);
        }
    }
    if (shot.state == 2) {
        if (shot.age > 30) return true;
        glow(shot, args, 43, 3.0f - 0.1f * static_cast<float>(shot.age));
        return false;
    }
    glow(shot, args, 43, shot.age % 2 == 1 ? 3.0f : 3.5f);
    return false;
}

bool fan_launcher_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    if (!shot_begin_update(shot)) return false;
    if (shot.state == 0) {
        if (shot.age > 50) {
            shot.state = 2;
            shot.age = 0;
        } else {
            if ((shot.age - 1) % 10 == 0) fan_volley(shot, args);
            glow(shot, args, 45, shot.age % 2 == 0 ? 2.4f : 2.0f);
            return false;
        }
    }
    if (shot.age > 20) return true;
    const float fading = 2.0f - static_cast<float>(shot.age) * 0.1f;
    glow(shot, args, 45, fading > 0.0f ? fading : 0.0f);
    return false;
}

bool roller_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    if (!shot_begin_update(shot)) return false;
    Vec3 normal;
    shot.trace_map(args.floor, normal, 1);
    const bool on_floor = args.floor && shot.snap_to_floor(*args.floor, normal) == 1;
    // Its life counts in the air too: a roller that never finds the floor would fall
    // and leave blasts for ever.
    if (shot.age > ROLLER_LIFETIME) return true;
    if (on_floor) {
        if (shot.age < 30 && shot.age % 10 == 0) shot_homing_step(shot, args, -0.5f, 12.0f);
    } else {
        shot.velocity.y = -20.0f;
    }
    shot.move();
    leave_column(shot, args);
    return false;
}

bool blast_layer_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row&) {
    if (!shot_begin_update(shot)) return false;
    if (shot.age > 40) return true;
    shot.move();
    leave_column(shot, args);
    return false;
}
