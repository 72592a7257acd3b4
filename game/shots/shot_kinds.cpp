#include "game/shots/shot_kinds.h"

#include <array>
#include <typeinfo>
#include <utility>

namespace {

using F = Shot_family;

// Family of every kind, by kind number.
constexpr std::array<Shot_family, SHOT_KIND_COUNT> KIND_FAMILY = {
    F::effect_carrier, F::bullet,         F::bone_mounted,   F::bullet,         F::blast,          // 00-04
    F::bullet,         F::bullet,         F::trail_missile,  F::trail_missile,  F::ground_crawler, // 05-09
    F::blast,          F::bullet,         F::bone_mounted,   F::bone_mounted,   F::blast,          // 10-14
    F::bullet,         F::bullet,         F::bone_mounted,   F::bullet,         F::trail_missile,  // 15-19
    F::ground_crawler, F::mesh_shot,      F::inert,          F::bone_mounted,   F::trail_missile,  // 20-24
    F::spawner,        F::spawner,        F::trail_missile,  F::bullet,         F::trail_missile,  // 25-29
    F::spawner,        F::bullet,         F::inert,          F::trail_missile,  F::spawner,        // 30-34
    F::trail_missile,  F::floor_item,     F::floor_item,     F::trail_missile,  F::mesh_shot,      // 35-39
    F::bullet,         F::trail_missile,  F::bone_mounted,   F::trail_missile,  F::bone_mounted,   // 40-44
    F::trail_missile,  F::trail_missile,  F::trail_missile,  F::floor_item,     F::floor_item,     // 45-49
    F::floor_item,     F::floor_item,     F::trail_missile,  F::bullet,         F::bullet,         // 50-54
    F::trail_missile,  F::mesh_shot,      F::zone,           F::trail_missile,  F::ground_crawler, // 55-59
    F::bullet,         F::ground_crawler, F::effect_carrier, F::effect_carrier, F::bullet,         // 60-64
    F::blast,          F::spawner,        F::trail_missile,  F::trail_missile,  F::trail_missile,  // 65-69
    F::mesh_shot,      F::mesh_shot,      F::bone_mounted,   F::floor_item,     F::floor_item,     // 70-74
    F::blast,          F::spawner,                                                                  // 75-76
};

template <int... Kinds>
int32_t class_number_of(const _PLSHOT& shot, std::integer_sequence<int, Kinds...>) {
    int32_t found = -1;
    (void)((typeid(shot) == typeid(Shot_kind<Kinds>) ? (found = Kinds, true) : false) || ...);
    return found;
}

}  // namespace

Shot_family shot_kind_family(int32_t kind) {
    if (kind < 0 || kind >= SHOT_KIND_COUNT) return Shot_family::inert;
    return KIND_FAMILY[static_cast<size_t>(kind)];
}

bool shot_family_setup_hit(Shot_family, _PLSHOT& shot) { return shot._PLSHOT::setup_hit(); }

bool shot_family_update(Shot_family, _PLSHOT& shot, const Shot_update_args& args) {
    // No family has its own behaviour yet: every kind ends on its first update.
    return shot._PLSHOT::update(args);
}

int32_t shot_class_number(const _PLSHOT& shot) {
    return class_number_of(shot, std::make_integer_sequence<int, SHOT_KIND_COUNT>{});
}
