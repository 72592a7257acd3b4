#pragma once
// The flag bits of a machine's attack records and the motion codes of attack numbers.
// The operations (start_attack, step_attack, fire_attack, cancel_attack) are members
// of _PLAYERDATA.
#include <cstdint>

// flg1 bits.
enum : uint32_t {
    TM_SHOT = 0x1,
    TM_CLOSE = 0x2,                   // shots ride on bones
    TM_STATUSCHG = 0x4,               // the attack enters a guard state instead of firing
    TM_RAPIDOK = 0x8,
    TM_LOCKSHOT = 0x10,
    TM_LOCKON = 0x20,
    TM_CHARAVEL = 0x40,
    TM_ATTACK2POS = 0x80,
    TM_CHARGESHOT = 0x100,
    TM_ANGLERANDOM = 0x400,
    TM_ANGLESTATIC = 0x800,
    TM_BOTOUT = 0x1000,
    TM_ATTACK4POS = 0x2000,
    TM_ANGLECOUNT = 0x4000,
    TM_ANGLERANDOM2 = 0x8000,
};

// flg2 bits.
enum : uint32_t {
    TM_DASHSTOP = 0x1,
    TM_STOPCANCEL = 0x2,
    TM_MOVESTOP = 0x4,
    TM_DASHATTACK = 0x8,
    TM_JUMPSTOP = 0x10,
    TM_CAMERASTOP = 0x20,
    TM_NOHITCHARACTER = 0x40,
    TM_STOPUPPER = 0x80,
    TM_DASHATTACK2 = 0x100,
    TM_DASHATTACK3 = 0x200,
};

// Kinds the attacks request besides their own shots: the sound carrier.
constexpr int32_t SOUND_CARRIER_KIND = 100;

// Weapon roles of the active attack (which button holds it).
enum : uint8_t { WEAPON_ROLE_MAIN = 0, WEAPON_ROLE_CLOSE = 1, WEAPON_ROLE_SUB = 2 };

// 0x100 x (n + 1) for n 1 to 7, else 0x100 (callers pass the attack number minus 1).
int32_t attack_number_motion(int32_t n);
