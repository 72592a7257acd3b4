#include "game/shots/shot_kinds.h"

#include "game/shots/shot_blasts.h"
#include "game/shots/shot_bones.h"
#include "game/shots/shot_bullets.h"
#include "game/shots/shot_crawlers.h"
#include "game/shots/shot_effects.h"
#include "game/shots/shot_missiles.h"
#include "game/shots/shot_items.h"
#include "game/shots/shot_meshes.h"
#include "game/shots/shot_spawners.h"
#include "platform/os/console.h"

#include <array>
#include <typeinfo>
#include <utility>

namespace {

using F = Shot_family;

// A kind whose family has no behaviour yet (or never has one: the inert kinds).
constexpr Shot_kind_row waiting(Shot_family family) { return {family, nullptr, nullptr, -1}; }
constexpr Shot_kind_row bullet(Bullet_row params, Shot_update_fn update = bullet_update) {
    return {F::bullet, bullet_setup_hit, update, params};
}
constexpr Shot_kind_row missile(Missile_row params, Shot_update_fn update = missile_update) {
    return {F::trail_missile, missile_setup_hit, update, params};
}
constexpr Shot_kind_row blast(Blast_row params, Shot_family family = F::blast) {
    return {family, blast_setup_hit, blast_update, params};
}
constexpr Shot_kind_row crawler(Crawler_row params, Shot_update_fn update) {
    return {F::ground_crawler, crawler_setup_hit, update, params};
}
constexpr Shot_kind_row bone(Bone_row params, Shot_update_fn update) {
    return {F::bone_mounted, bone_setup_hit, update, params};
}
constexpr Shot_kind_row item(Item_row params) { return {F::floor_item, item_setup_hit, item_update, params}; }
constexpr Shot_kind_row spawner(Spawner_row params, Shot_update_fn update) {
    return {F::spawner, spawner_setup_hit, update, params};
}
// The inert kinds fill their template and keep the default update.
constexpr Shot_kind_row inert(Spawner_row params) { return {F::inert, spawner_setup_hit, nullptr, params}; }
constexpr Shot_kind_row mesh(Mesh_row params, Shot_update_fn update) {
    return {F::mesh_shot, mesh_setup_hit, update, params};
}
constexpr Shot_kind_row carrier(Shot_update_fn update, Shot_setup_fn setup = nullptr) {
    return {F::effect_carrier, setup, update, -1};
}

// Every kind by number.
constexpr std::array<Shot_kind_row, SHOT_KIND_COUNT> KIND_TABLE = {
    carrier(effect_carrier_update),          // 00 effect carrier (sub-kinds 100..124)
    bullet(BULLET_01),                       // 01 bullet
    bone(BONE_02, bone_blade_update),       // 02 blade between two bones
    bullet(BULLET_03, grenade_update),       // 03 grenade
    blast(BLAST_04),                         // 04 growing blast
    bullet(BULLET_05),                       // 05 short bullet
    bullet(BULLET_06),                       // 06 mortar
    missile(MISSILE_07),                 // 07 straight missile
    missile(MISSILE_08),                 // 08 homing missile, twisted ribbon
    crawler(CRAWLER_09, walker_update),     // 09 walking copy of its owner
    blast(BLAST_10),                         // 10 growing blast with a sub-effect
    bullet(BULLET_11, beam_update),          // 11 beam with a tail
    bone(BONE_12, bone_sphere_update),      // 12 spark sphere on a bone
    bone(BONE_13, bone_sphere_update),      // 13 sphere on a bone reaching toward the eye
    blast(BLAST_14),                         // 14 full blast
    bullet(BULLET_15),                       // 15 rocket
    bullet(BULLET_16),                       // 16 slowing homing sphere
    bone(BONE_17, bone_sphere_update),      // 17 spark sphere on a bone
    bullet(BULLET_18),                       // 18 shell
    missile(MISSILE_19, returning_blade_update),  // 19 returning blade
    crawler(CRAWLER_20, whirlwind_update),  // 20 whirlwind
    mesh(MESH_21, homing_orb_update),        // 21 homing orb
    inert(SPAWNER_22),                       // 22 inert
    bone(BONE_23, twin_cannon_update),      // 23 twin-cannon beam
    missile(MISSILE_24),                 // 24 homing missile
    spawner(SPAWNER_25, formation_update),   // 25 formation of five
    spawner(SPAWNER_26, formation_update),   // 26 formation of nine
    missile(MISSILE_27),                 // 27 homing missile, snaps at 5
    bullet(BULLET_28, cluster_bomb_update),  // 28 cluster bomb
    missile(MISSILE_29),                 // 29 homing missile, no cut-off
    spawner(SPAWNER_30, turret_update),      // 30 turret
    bullet(BULLET_31),                       // 31 bullet
    inert(SPAWNER_32),                       // 32 inert
    missile(MISSILE_33),                 // 33 straight missile
    spawner(SPAWNER_34, fan_launcher_update),  // 34 fan launcher
    missile(MISSILE_35),                 // 35 floor-skimming homing missile
    item(ITEM_36),                           // 36 repair pick-up
    item(ITEM_37),                           // 37 full-repair pick-up
    missile(MISSILE_38, bouncing_shot_update),  // 38 bouncing shot
    mesh(MESH_39, short_shot_update),        // 39 short shot of two models
    bullet(BULLET_40),                       // 40 triangular wave
    missile(MISSILE_41, instant_beam_update),  // 41 instant beam
    bone(BONE_42, tether_claw_update),      // 42 claw on a tether
    missile(MISSILE_43),                 // 43 straight missile with a model
    bone(BONE_44, bone_sphere_update),      // 44 spark sphere that sheds effects
    missile(MISSILE_45),                 // 45 straight missile
    missile(MISSILE_46),                 // 46 homing missile, snaps at 5
    missile(MISSILE_47, dash_missile_update),  // 47 launch-spin-dash missile
    item(ITEM_48),                           // 48 power-up (code 16)
    item(ITEM_49),                           // 49 power-up (code 32)
    item(ITEM_50),                           // 50 power-up (code 48)
    item(ITEM_51),                           // 51 power-up (code 64)
    missile(MISSILE_52, cluster_missile_update),  // 52 cluster missile
    bullet(BULLET_53),                       // 53 short bullet
    bullet(BULLET_54, sticky_mine_update),   // 54 sticky mine
    missile(MISSILE_55),                 // 55 straight missile
    mesh(MESH_56, gun_pod_update),           // 56 gun pod (a chain of pods)
    blast(ZONE_57, F::zone),                 // 57 slowing zone
    missile(MISSILE_58, sight_line_missile_update),  // 58 sight-line missile
    crawler(CRAWLER_59, mine_update),       // 59 jumping mine
    bullet(BULLET_60),                       // 60 homing bullet
    crawler(CRAWLER_61, whirlwind_update),  // 61 chasing whirlwind
    carrier(rising_spiral_update, rising_spiral_setup),  // 62 rising spiral
    carrier(shrinking_flash_update),         // 63 shrinking flash
    bullet(BULLET_64),                       // 64 homing bullet
    blast(BLAST_65),                         // 65 fire column (owner's list)
    spawner(SPAWNER_66, roller_update),      // 66 roller
    missile(MISSILE_67),                 // 67 homing missile, speed profile
    missile(MISSILE_68, flame_ring_update),  // 68 growing flame ring
    missile(MISSILE_69, mortar_shell_update),  // 69 mortar shell
    mesh(MESH_70, falling_shell_update),     // 70 falling shell (kind 69 splits into them)
    mesh(MESH_71, circling_blade_update),    // 71 circling blade
    bone(BONE_72, bone_beam_update),        // 72 long beam along a bone axis
    item(ITEM_73),                           // 73 power-up (code 0: full repair)
    item(ITEM_74),                           // 74 power-up (code 80)
    blast(BLAST_75),                         // 75 fire column (shared list)
    spawner(SPAWNER_76, blast_layer_update),  // 76 blast layer
};

constexpr Shot_kind_row INERT_ROW = waiting(F::inert);

template <int... Kinds>
int32_t class_number_of(const _PLSHOT& shot, std::integer_sequence<int, Kinds...>) {
    int32_t found = -1;
    (void)((typeid(shot) == typeid(Shot_kind<Kinds>) ? (found = Kinds, true) : false) || ...);
    return found;
}

}  // namespace

const Shot_kind_row& shot_kind_row(int32_t kind) {
    if (kind < 0 || kind >= SHOT_KIND_COUNT) return INERT_ROW;
    return KIND_TABLE[static_cast<size_t>(kind)];
}

Shot_family shot_kind_family(int32_t kind) { return shot_kind_row(kind).family; }

bool shot_kind_setup_hit(int32_t kind_class, _PLSHOT& shot) {
    const Shot_kind_row& row = shot_kind_row(kind_class);
    return row.setup ? row.setup(shot, row) : shot._PLSHOT::setup_hit();
}

bool shot_kind_update(int32_t kind_class, _PLSHOT& shot, const Shot_update_args& args) {
    const Shot_kind_row& row = shot_kind_row(kind_class);
    ++shot.updates;
    const bool ended = row.update ? row.update(shot, args, row) : shot._PLSHOT::update(args);
    if (ended) return true;
    if (shot.updates > SHOT_LIFE_CAP) {
        qv::console_printf("shot %d of kind %d ended: still alive after %u frames\n", static_cast<int>(shot.id),
                           static_cast<int>(shot.kind), static_cast<unsigned>(SHOT_LIFE_CAP));
        return true;
    }
    return false;
}

int32_t shot_class_number(const _PLSHOT& shot) {
    return class_number_of(shot, std::make_integer_sequence<int, SHOT_KIND_COUNT>{});
}
