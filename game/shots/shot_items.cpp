#include "game/shots/shot_items.h"

#include "data/floor/floor_grid.h"
#include "game/draw/draw_list.h"
#include "game/shots/shot_frame.h"

#include <array>

namespace {

struct Item_params {
    int32_t hit_class;
    // A power-up: no damage, its owner id and group the item code, posted into the
    // shared hit list so that every machine can take it.
    bool power_up;
    int32_t code;               // power-up: the item code the damage intake reads
    int32_t template_group;     // power-up: the group its template keeps
    bool open_group;            // the posted volume's group is -1 (else the owner's id)
    bool floor_lookup;          // setup result
    // Kind 37: velocity (0, -5, 0) at age 2, then faster by 1 each frame; it moves in
    // every state and is neither touchable nor drawn up to age 2. The others fall at a
    // steady 20 units a frame.
    bool accelerates;
    float rise;                 // raised above the floor on landing
    uint16_t lifetime;          // age above it ends the item
    uint16_t blink_from;        // from this age it shows three frames out of six
    int8_t look;                // model index of its draw item
};

constexpr Item_params repair(int32_t hit_class, float rise, int8_t look) {
    Item_params p{};
    p.hit_class = hit_class;
    p.rise = rise;
    p.lifetime = 300;
    p.blink_from = 240;
    p.look = look;
    return p;
}

constexpr Item_params power_up(int32_t code, int32_t group, int8_t look) {
    Item_params p{};
    p.hit_class = HIT_CLASS_ITEM;
    p.power_up = true;
    p.code = code;
    p.template_group = group;
    p.rise = 50.0f;
    p.lifetime = 600;
    p.blink_from = 540;
    p.look = look;
    return p;
}

constexpr std::array<Item_params, ITEM_ROWS> ITEMS = [] {
    std::array<Item_params, ITEM_ROWS> t{};
    t[ITEM_36] = repair(HIT_CLASS_HEAL, 50.0f, 46);
    t[ITEM_37] = repair(HIT_CLASS_FULL_REPAIR, 20.0f, 48);
    t[ITEM_37].open_group = true;
    t[ITEM_37].floor_lookup = true;
    t[ITEM_37].accelerates = true;
    t[ITEM_48] = power_up(16, 16, 59);
    t[ITEM_49] = power_up(32, 32, 58);
    t[ITEM_50] = power_up(48, 48, 57);
    t[ITEM_51] = power_up(64, 64, 60);
    t[ITEM_73] = power_up(0, 64, 71);
    t[ITEM_74] = power_up(80, 64, 72);
    return t;
}();

const Item_params& params_of(const Shot_kind_row& row) { return ITEMS[static_cast<size_t>(row.params)]; }

// The stage's bounds lie this far above the item: no floor is left under it.
bool fell_through(const Shot_update_args& args, const _PLSHOT& shot) {
    return args.floor && args.floor->cell_count > 0 && shot.position.y <= args.floor->minimum.y - ITEM_FALL_LIMIT;
}

// Look for the floor under a falling item; true when it has landed (raised by the
// row's rise, still, on the floor from now on).
bool land(_PLSHOT& shot, const Shot_update_args& args, const Item_params& p) {
    Vec3 normal;
    if (!args.floor || shot.snap_to_floor(*args.floor, normal) != 1) return false;
    shot.velocity = {};
    shot.position.y += p.rise;
    shot.state = 1;
    return true;
}

void draw(const _PLSHOT& shot, const Shot_update_args& args, const Item_params& p) {
    if (!shot_draws(args)) return;
    if (shot.age >= p.blink_from && shot.age % 6 >= 3) return;
    const float s = shot.size;
    queue_effect_item(*args.effect_draws, 0, shot.position, {s, s, s}, {0.0f, static_cast<float>(shot.age) * 0.5f, 0.0f},
                      p.look, 0);
}

}  // namespace

bool item_setup_hit(_PLSHOT& shot, const Shot_kind_row& row) {
    const Item_params& p = params_of(row);
    const int32_t owner = p.power_up ? p.code : shot.owner_id;
    const int32_t group = p.power_up ? p.template_group : p.open_group ? -1 : shot.owner_id;
    shot.hit_template.setup(HIT_SPHERE, p.hit_class, p.power_up ? 0 : shot.damage, shot.blow, owner, shot.team, group,
                            {}, {}, shot.size * 20.0f, 1.0f);
    return p.floor_lookup;
}

bool item_update(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row) {
    const Item_params& p = params_of(row);
    if (!shot_begin_update(shot)) return false;
    if (p.accelerates) {
        if (shot.state == 0) {
            if (shot.age == 2) shot.velocity = {0.0f, -5.0f, 0.0f};
            else shot.velocity.y -= 1.0f;
            land(shot, args, p);
        }
        shot.move();
        if (shot.state == 0 && fell_through(args, shot)) return true;
        if (shot.age <= 2) return false;
    } else if (shot.state == 0) {
        // Falling: neither touchable nor drawn. An item that never lands still ends at
        // its lifetime, and at once when it has fallen below the stage.
        if (land(shot, args, p)) {
            shot.move();
            return false;
        }
        shot.velocity = {0.0f, -20.0f, 0.0f};
        shot.move();
        return shot.age > p.lifetime || fell_through(args, shot);
    } else {
        shot.move();
    }
    if (shot.received.hit_by != 0 || args.removed_by_server == 1) return true;  // taken, or removed by the server
    if (shot.age > p.lifetime) return true;
    const _HITDATA& t = shot.hit_template;
    if (p.power_up)
        shot_post_volume_into(shot, args.shared_hits, shot.position, shot.position - shot.velocity, t.radius, t.damage,
                              t.blow, p.code, p.code);
    else
        shot_post_volume_into(shot, args.owner_hits, shot.position, shot.position - shot.velocity, t.radius, t.damage,
                              t.blow, shot.owner_id, p.open_group ? -1 : shot.owner_id);
    draw(shot, args, p);
    return false;
}
