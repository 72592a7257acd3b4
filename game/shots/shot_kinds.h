#pragma once
// The 77 shot kinds. Each kind is its own class _PLSHOT_00 .. _PLSHOT_76, made from
// one template and one constant table of kind rows: a row names the kind's family,
// its setup and update (family code shared by the family's kinds, or a small function
// of the kind's own) and its row in the family's parameter table.
//
// The families' behaviours land one by one; until a family has its own, its kinds
// keep the default operations of _PLSHOT: no hit volume, and an update that ends
// the shot at once.
#include "game/shots/shot.h"

enum class Shot_family : uint8_t {
    effect_carrier,                   // kinds 00, 62, 63 (and 00's effect sub-kinds)
    bullet,
    blast,
    floor_item,
    zone,
    trail_missile,
    bone_mounted,
    ground_crawler,
    mesh_shot,
    spawner,
    inert,                            // kinds 22 and 32: the default update for good
};

struct Shot_kind_row;
// setup_hit of a kind: fill the template volume; true asks for the floor lookup.
using Shot_setup_fn = bool (*)(_PLSHOT& shot, const Shot_kind_row& row);
// update of a kind: one frame; true when the shot has ended.
using Shot_update_fn = bool (*)(_PLSHOT& shot, const Shot_update_args& args, const Shot_kind_row& row);

struct Shot_kind_row {
    Shot_family family;
    Shot_setup_fn setup;              // null: the default (no volume, false)
    Shot_update_fn update;            // null: the default (ends on the first update)
    int16_t params;                   // row of the family's parameter table (-1 none)
};

// Row of kind 0..76; any other number gets the inert row (never an index past the table).
const Shot_kind_row& shot_kind_row(int32_t kind);
// Family of kind 0..76; any other number is inert.
Shot_family shot_kind_family(int32_t kind);

// One direction of a debris ring around the shot's direction: a random cone angle of
// 50..79 degrees and the yaw index * step plus a random -5..4, turned to the shot's
// pitch and yaw. The angles receive the direction's own.
void shot_scatter_direction(const _PLSHOT& shot, int32_t index, int32_t step, Vec3& direction, float& pitch,
                            float& yaw);

template <int Kind>
class Shot_kind final : public _PLSHOT {
    static_assert(Kind >= 0 && Kind < SHOT_KIND_COUNT);

public:
    static constexpr int number = Kind;
    // One direction of the debris ring around the shot's direction (the effect carrier's).
    static void scatter_direction(const _PLSHOT& shot, int32_t index, int32_t step, Vec3& direction, float& pitch,
                                  float& yaw)
        requires(Kind == 0)
    {
        shot_scatter_direction(shot, index, step, direction, pitch, yaw);
    }
    bool setup_hit() override;
    bool update(const Shot_update_args& args) override;
};

// The operations of the kind class kind_class (0..76), through its row. The update
// also counts the shot's updates and ends any shot alive past SHOT_LIFE_CAP with one line.
bool shot_kind_setup_hit(int32_t kind_class, _PLSHOT& shot);
bool shot_kind_update(int32_t kind_class, _PLSHOT& shot, const Shot_update_args& args);

template <int Kind>
bool Shot_kind<Kind>::setup_hit() { return shot_kind_setup_hit(Kind, *this); }
template <int Kind>
bool Shot_kind<Kind>::update(const Shot_update_args& args) {
    return shot_kind_update(Kind, *this, args);
}

#define QV_SHOT_KIND_NAME(n) using _PLSHOT_##n = Shot_kind<(1##n - 100)>;
QV_SHOT_KIND_NAME(00) QV_SHOT_KIND_NAME(01) QV_SHOT_KIND_NAME(02) QV_SHOT_KIND_NAME(03) QV_SHOT_KIND_NAME(04)
QV_SHOT_KIND_NAME(05) QV_SHOT_KIND_NAME(06) QV_SHOT_KIND_NAME(07) QV_SHOT_KIND_NAME(08) QV_SHOT_KIND_NAME(09)
QV_SHOT_KIND_NAME(10) QV_SHOT_KIND_NAME(11) QV_SHOT_KIND_NAME(12) QV_SHOT_KIND_NAME(13) QV_SHOT_KIND_NAME(14)
QV_SHOT_KIND_NAME(15) QV_SHOT_KIND_NAME(16) QV_SHOT_KIND_NAME(17) QV_SHOT_KIND_NAME(18) QV_SHOT_KIND_NAME(19)
QV_SHOT_KIND_NAME(20) QV_SHOT_KIND_NAME(21) QV_SHOT_KIND_NAME(22) QV_SHOT_KIND_NAME(23) QV_SHOT_KIND_NAME(24)
QV_SHOT_KIND_NAME(25) QV_SHOT_KIND_NAME(26) QV_SHOT_KIND_NAME(27) QV_SHOT_KIND_NAME(28) QV_SHOT_KIND_NAME(29)
QV_SHOT_KIND_NAME(30) QV_SHOT_KIND_NAME(31) QV_SHOT_KIND_NAME(32) QV_SHOT_KIND_NAME(33) QV_SHOT_KIND_NAME(34)
QV_SHOT_KIND_NAME(35) QV_SHOT_KIND_NAME(36) QV_SHOT_KIND_NAME(37) QV_SHOT_KIND_NAME(38) QV_SHOT_KIND_NAME(39)
QV_SHOT_KIND_NAME(40) QV_SHOT_KIND_NAME(41) QV_SHOT_KIND_NAME(42) QV_SHOT_KIND_NAME(43) QV_SHOT_KIND_NAME(44)
QV_SHOT_KIND_NAME(45) QV_SHOT_KIND_NAME(46) QV_SHOT_KIND_NAME(47) QV_SHOT_KIND_NAME(48) QV_SHOT_KIND_NAME(49)
QV_SHOT_KIND_NAME(50) QV_SHOT_KIND_NAME(51) QV_SHOT_KIND_NAME(52) QV_SHOT_KIND_NAME(53) QV_SHOT_KIND_NAME(54)
QV_SHOT_KIND_NAME(55) QV_SHOT_KIND_NAME(56) QV_SHOT_KIND_NAME(57) QV_SHOT_KIND_NAME(58) QV_SHOT_KIND_NAME(59)
QV_SHOT_KIND_NAME(60) QV_SHOT_KIND_NAME(61) QV_SHOT_KIND_NAME(62) QV_SHOT_KIND_NAME(63) QV_SHOT_KIND_NAME(64)
QV_SHOT_KIND_NAME(65) QV_SHOT_KIND_NAME(66) QV_SHOT_KIND_NAME(67) QV_SHOT_KIND_NAME(68) QV_SHOT_KIND_NAME(69)
QV_SHOT_KIND_NAME(70) QV_SHOT_KIND_NAME(71) QV_SHOT_KIND_NAME(72) QV_SHOT_KIND_NAME(73) QV_SHOT_KIND_NAME(74)
QV_SHOT_KIND_NAME(75) QV_SHOT_KIND_NAME(76)
#undef QV_SHOT_KIND_NAME

// Number of the kind class a shot was made as (0..76), found through its virtual
// operations; -1 for a plain _PLSHOT.
int32_t shot_class_number(const _PLSHOT& shot);
