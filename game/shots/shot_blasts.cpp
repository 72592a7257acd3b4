#include "game/shots/shot_blasts.h"

#include "game/draw/draw_list.h"
#include "game/shots/shot_frame.h"

#include <array>

namespace {

enum class Growth : uint8_t {
    ramp,      // size * ramp * age up to the size, hold, then size * fall * (fall_end - age)
    full,      // the template radius throughout
    column,    // a column rising from its base: centre up 200 t, radius * w
};

// A request a row makes at some ages (kind 10's sub-effect, the zone's arrival).
struct Blast_event {
    int16_t kind;               // 0: none
    uint8_t sound;
    uint8_t every;              // at ages that are multiples of every ...
    uint8_t below;              // ... and below this
    bool plain;                 // angles 0 and size 1.0 (else the shot's angles and size)
    bool skips_post;            // no volume in that frame
};

struct Blast_params {
    float radius;
    int32_t hit_class;
    float scale;                // template scale: the shot's scale times this ...
    bool fixed_scale;           // ... or this value itself
    bool harmless;              // the template deals no damage
    bool owner_group;           // group: the owner's id (else -1, which meets every volume)
    bool floor_lookup;          // setup result
    bool owner_list;            // posts into the owner's hit list (else the shared list)
    bool ends_without_list;     // with no list to post into, ends on its first update
    bool point_volume;          // A = B = position (else B = position - velocity)
    uint16_t lifetime;          // age above it ends the shot
    Growth growth;
    double ramp;                // ramp: the factor per frame of age ...
    uint16_t ramp_until;        // ... for ages below this
    uint16_t fall_from;         // from this age: size * fall * (fall_end - age)
    uint16_t fall_end;
    double fall;
    uint8_t column_posts_below; // column: posts only at ages below this
    Blast_event event;
    int8_t look;                // model index of the draw item; -1 none
};

// Flags of the blasts' draw item.
constexpr uint32_t BLAST_LOOK_FLAGS = 0x2022;

// A sphere of the given radius, life, growth and look; template scale the shot's
// scale times scale.
constexpr Blast_params sphere(float radius, uint16_t lifetime, Growth growth, int8_t look, float scale = 1.0f,
                              int32_t hit_class = HIT_CLASS_GUARD_BREAK) {
    Blast_params p{};
    p.radius = radius;
    p.hit_class = hit_class;
    p.scale = scale;
    p.lifetime = lifetime;
    p.growth = growth;
    p.look = look;
    return p;
}

constexpr Blast_params ramped(Blast_params p, double ramp, uint16_t ramp_until, uint16_t fall_from,
                              uint16_t fall_end, double fall) {
    p.ramp = ramp;
    p.ramp_until = ramp_until;
    p.fall_from = fall_from;
    p.fall_end = fall_end;
    p.fall = fall;
    return p;
}

// A column of fire: it looks up its floor and posts below age 10.
constexpr Blast_params column(bool owner_list) {
    Blast_params p = sphere(50.0f, 15, Growth::column, 67);
    p.floor_lookup = true;
    p.owner_list = owner_list;
    p.column_posts_below = 10;
    return p;
}

constexpr std::array<Blast_params, BLAST_ROWS> BLASTS = [] {
    std::array<Blast_params, BLAST_ROWS> t{};
    // Up to the size by age 16 (04) or never quite (10: 0.76 at 19), a third of it at 20,
    // nothing at 30.
    t[BLAST_04] = ramped(sphere(48.0f, 30, Growth::ramp, 2, 0.75f), 0.0625, 20, 20, 30, 0.033333);
    t[BLAST_10] = ramped(sphere(64.0f, 30, Growth::ramp, 7, 0.75f), 0.04, 20, 20, 30, 0.033333);
    t[BLAST_10].event = {105, 0, 3, 9, false, false};
    t[BLAST_14] = sphere(75.0f, 15, Growth::full, -1, 24.0f);
    t[BLAST_14].fixed_scale = true;
    t[BLAST_14].ends_without_list = true;
    t[BLAST_65] = column(true);
    t[BLAST_75] = column(false);
    // The zone grows over 30 frames, announces itself at 30 (and posts nothing then),
    // holds to 569 and shrinks to nothing at 600. Harmless: its class slows.
    Blast_params& zone = t[ZONE_57];
    zone = ramped(sphere(64.0f, 600, Growth::ramp, 63, 0.0f, HIT_CLASS_SLOW_ZONE), 0.0333333, 30, 570, 600,
                  0.0333333);
    zone.fixed_scale = true;
    zone.harmless = true;
    zone.owner_group = true;
    zone.point_volume = true;
    zone.event = {100, 83, 30, 31, true, true};
    return t;
}();

const Blast_params& params_of(const Shot_kind_row& row) { return BLASTS[static_cast<size_t>(row.params)]; }

// The row's request of this frame; true when it takes the place of the volume.
bool request_event(const _PLSHOT& shot, const Shot_update_args& args, const Blast_event& e) {
    if (e.kind == 0 || shot.age % e.every != 0 || shot.age >= e.below) return false;
    if (e.plain) shot_burst(shot, args, e.kind, e.sound, shot.position, 0.0f, 0.0f, 1.0f);
    else shot_burst(shot, args, e.kind, e.sound, shot.position, shot.pitch, shot.yaw, shot.size);
    return e.skips_post;
}

// The sphere of this frame from the template (its owner, group, damage and blow).
void post(_PLSHOT& shot, _HITLIST* list, Vec3 a, Vec3 b, float radius) {
    const _HITDATA& t = shot.hit_template;
    shot_post_volume_into(shot, list, a, b, radius, t.damage, t.blow, t.owner_id, t.group);
}

void draw(const _PLSHOT& shot, const Shot_update_args& args, const Blast_params& p, Vec3 scale) {
    if (p.look < 0 || !shot_draws(args)) return;
    queue_effect_item(*args.effect_draws, BLAST_LOOK_FLAGS, shot.position, scale, {}, p.look, 0);
}

// Growth factor of a ramping row at the shot's age: the size ramps up (at most the
// size), holds, then falls to 0 at the row's end. The other rows grow by 1.
float growth(const _PLSHOT& shot, const Blast_params& p) {
    if (p.growth != Growth::ramp) return 1.0f;
    float f;
    if (shot.age < p.ramp_until) {
        f = shot_extended_product(shot.size, p.ramp, shot.age);
        if (f > shot.size) f = shot.size;
    } else if (shot.age < p.fall_from) {
        f = shot.size;
    } else {
        const uint32_t left = shot.age < p.fall_end ? p.fall_end - shot.age : 0;
        f = shot_extended_product(shot.size, p.fall, left);
    }
    return f > 0.0f ? f : 0.0f;  // never below 0 (nor NaN)
}

}  // namespace

bool blast_setup_hit(_PLSHOT& shot, const Shot_kind_row& row) {
    const Blast_params& p = params_of(row);
    const float scale = p.fixed_scale ? p.scale : shot.scale * p.scale;
    shot.hit_template.setup(HIT_SPHERE, p.hit_class, p.harmless ? 0 : shot.damage, shot.blow, shot.owner_id,
                            shot.team, p.owner_group ? shot.owner_id : -1, {}, {}, p.radius, scale);
    return p.floor_lookup;
}

bool blast_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Blast_params& p = params_of(row);
    _HITLIST* list = p.owner_list ? args.owner_hits : args.shared_hits;
    if (p.ends_without_list && !list) return true;
    if (!shot_begin_update(shot)) return false;
    shot.move();
    if (shot.age > p.lifetime) return true;
    const bool skip_post = request_event(shot, args, p.event);
    const float radius = shot.hit_template.radius;
    if (p.growth == Growth::column) {
        const float a = static_cast<float>(shot.age);
        // In single precision; the centre climbs about 53.3 units a frame.
        const float t = a * 0.266667f;
        const float w = 3.0f - 0.1f * a;
        if (shot.age < p.column_posts_below)
            post(shot, list, shot.position + Vec3{0.0f, 200.0f * t, 0.0f}, shot.position, radius * w);
        draw(shot, args, p, {w, t, w});
        return false;
    }
    const float f = growth(shot, p);
    if (!skip_post)
        post(shot, list, shot.position, p.point_volume ? shot.position : shot.position - shot.velocity, radius * f);
    draw(shot, args, p, {f, f, f});
    return false;
}
