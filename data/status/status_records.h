#pragma once
// The records of a machine variant's status block, as the status parameter file fills
// them and match setup copies them into a player. They are copied whole between
// containers, so their layout is fixed: 32-bit fields, natural alignment.
#include <cstddef>
#include <cstdint>

struct _CAMERASET {
    uint8_t set;                      // 1 once a camera section was stored here
    uint8_t padding[3];
    float camera_view[3];             // default (0, 50, 150)
    float camera_pos[3];              // default (0, 100, -75)
};
static_assert(sizeof(_CAMERASET) == 28);
static_assert(offsetof(_CAMERASET, camera_view) == 4 && offsetof(_CAMERASET, camera_pos) == 16);

// Camera set defaults: view point (0, 50, 150), position (0, 100, -75), not set.
_CAMERASET default_camera_set();

struct _WEAPONDATA {
    int32_t reload_wait;              // running state in a player; 0 in a status block
    int32_t shots;
    int32_t energy;
    int32_t max_energy;
    int32_t use_energy;
    int32_t motion;                   // attack number the weapon starts
    int32_t min_nam;
    int32_t flg;                      // SK_CLOSE 0, SK_RELOAD 1, SK_NORELOAD 2
    int32_t name;                     // the weapon's shot kind

    // Shots the energy pays for: energy / use_energy as unsigned numbers, 1 without a use.
    int32_t shots_of_energy() const;
    // No wait, full energy, shots recomputed.
    void refill();
    // Energy += max_energy / 2, at most max_energy; no wait; shots recomputed.
    void refill_half();
    // 1 for a close-range weapon (flg 0); else 0 below min_nam shots, otherwise the shots.
    int32_t usable() const;
    // One use: energy -= use_energy (not below 0), a wait of 60 frames, shots
    // recomputed. Returns the new shot count.
    int32_t consume();
};
static_assert(sizeof(_WEAPONDATA) == 36);

struct _ATTACKDATA {
    uint32_t flg1;
    uint32_t flg2;
    int32_t fire_count;               // set by no key: the volleys of the running attack
    int32_t stop_time, shot_next, st_time, ed_time, shot_kind, shot_effect;
    float shot_attack;
    uint8_t shot_se;
    uint8_t padding1[3];
    float shot_size, shot_weight, shot_blow, shot_speed;
    int32_t shot_fire, shot_start, shot_time, shot_end;
    float shot_angleX, shot_angleY, shot_dangleX, shot_dangleY;
    char bone1[16], bonev1[16], bone2[16], bonev2[16];
};
static_assert(sizeof(_ATTACKDATA) == 156);
static_assert(offsetof(_ATTACKDATA, fire_count) == 8 && offsetof(_ATTACKDATA, stop_time) == 12 && offsetof(_ATTACKDATA, shot_attack) == 36);
static_assert(offsetof(_ATTACKDATA, shot_se) == 40 && offsetof(_ATTACKDATA, shot_size) == 44);
static_assert(offsetof(_ATTACKDATA, shot_fire) == 60 && offsetof(_ATTACKDATA, shot_angleX) == 76);
static_assert(offsetof(_ATTACKDATA, bone1) == 92);

// Attack defaults: every field 0 and texts empty but shot_size, shot_weight and
// shot_speed 1.0.
_ATTACKDATA default_attack_data();

struct _BOOSTDATA {
    int32_t flg;
    float max_zoom;
    int32_t model1;
    int32_t model2;
    char point_bone[16];
    char vector_bone[16];
};
static_assert(sizeof(_BOOSTDATA) == 48);

struct _MOTIONSET {
    uint32_t value_a;                 // 0..255
    uint32_t value_b;
    char name_a[16];                  // animation of layer 0
    char name_b[16];                  // animation of layer 1
    int32_t start_a;
    int32_t start_b;
};
static_assert(sizeof(_MOTIONSET) == 48);

constexpr int MOTION_GROUPS = 10;
constexpr int MOTION_GROUP_ENTRIES = 17;
constexpr int ATTACK_RECORDS = 8;
constexpr int BOOST_RECORDS = 8;
constexpr int CAMERA_SETS = 3;
// Most shots one volley of an attack may fire (a larger count read from a file is cut).
constexpr int32_t ATTACK_MAX_SHOTS_PER_VOLLEY = 64;
// Weapon reload wait after each use, in frames.
constexpr int32_t WEAPON_RELOAD_WAIT = 60;

struct _PLAYERSTATUS {
    int32_t max_hp;
    int32_t dash_energy;
    float mid_hight, hit_head, hit_range, hit_weight;
    float angle_dy, angle_dx, lockon_length, stop_wait;
    float move_speed, move_acc, move_dec, dash_speed, dash_acc, jump_acc, jump_speed;
    float f_move_speed, f_move_acc, f_move_dec, f_dash_speed, f_dash_acc;
    float close_l_range, close_s_range;
    int32_t dash_ok, f_move_ok, dash_energy_use, f_move_use;
    uint8_t dash_se, jump_se, walk_se, walk_se_time;
    _CAMERASET cameras[CAMERA_SETS];
    _WEAPONDATA main_weapon, sub_weapon, close_weapon;
    _ATTACKDATA attacks[ATTACK_RECORDS];
    _BOOSTDATA boosts[BOOST_RECORDS];
    _MOTIONSET motion_groups[MOTION_GROUPS][MOTION_GROUP_ENTRIES];
};
static_assert(sizeof(_PLAYERSTATUS) == 10100);
static_assert(offsetof(_PLAYERSTATUS, dash_se) == 112 && offsetof(_PLAYERSTATUS, cameras) == 116);
static_assert(offsetof(_PLAYERSTATUS, main_weapon) == 200 && offsetof(_PLAYERSTATUS, attacks) == 308);
static_assert(offsetof(_PLAYERSTATUS, boosts) == 1556 && offsetof(_PLAYERSTATUS, motion_groups) == 1940);
