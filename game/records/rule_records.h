#pragma once
// The records that describe a match before it starts: the rules (_GAMERULE), one
// player's place (_PLAYERSLOT), its lobby form (_PLAYERSLOT_EX), one player of the
// start table (_LOBBYENTRY) and the start table itself (_PLAYERTABLE). They travel
// whole between client and server, into replay files and the save file, so every
// layout is pinned: little-endian, natural alignment, padding carried as it is.
// Text fields are CP932, zero-terminated inside their fixed size.
#include <cstddef>
#include <cstdint>
#include <string_view>

// Lobby selection states of a slot.
enum : int32_t {
    CHARASELECT_STATE_PLAYER_SELECTING = 1,
    CHARASELECT_STATE_PLAYER_SELECTED = 2,
    CHARASELECT_STATE_PLAYER_WATCHING = 3,
    CHARASELECT_STATE_PLAYER_SPECTATING = 4,
    CHARASELECT_STATE_PLAYER_PLAYING = 5,
};

// Option bits of _GAMERULE::game_flg.
enum : int32_t {
    GAME_FLG_FRIENDLY_FIRE = 0x80,
    GAME_FLG_OWN_GOAL = 0x800,        // a machine that destroys itself loses a point
    GAME_FLG_RANDOM_TEAM = 0x1000,
    GAME_FLG_BALANCE_TEAM = 0x2000,
    GAME_FLG_CPU_FILL = 0x4000,
    GAME_FLG_HIDDEN_MACHINES = 0x8000,
};

constexpr int RULE_SLOTS = 8;
constexpr int TABLE_ENTRIES = 16;
constexpr int SELECTABLE_MACHINES = 10;
constexpr int32_t CHARACTER_RANDOM = 9;   // a lobby slot's character: pick one at random
constexpr int32_t PERCENT_UNCHANGED = 100;
constexpr uint8_t ARMOUR_TENTHS_UNCHANGED = 10;

struct _PLAYERSLOT {
    int32_t slot;                     // rule slot list: computer level; lobby: the slot index
    int32_t id;                       // player id from the server; computer players 100 and up
    char name[32];
    uint8_t team;                     // 0 or 1 in team games
    uint8_t padding0[3];
    int32_t score;                    // carried into the match
    int32_t state;                    // CHARASELECT_STATE_*
    int32_t character;                // machine number; CHARACTER_RANDOM in the lobby
    int32_t type;                     // variant 0..3 (status A..D)
    int32_t colour;                   // colour & 3 picks the colour set
    uint8_t armour_tenths;            // maximum armour x tenths / 10; 0 and 10 leave it
    uint8_t padding1[3];

    // Stores every field; the name is cut to 31 bytes on a character boundary and
    // always terminated.
    void set(int32_t slot_value, int32_t player_id, std::string_view player_name, uint8_t team_byte,
             int32_t carried_score, int32_t select_state, int32_t machine, int32_t variant, int32_t colour_number,
             uint8_t tenths);
    // The colour set (0..3) the colour number picks.
    int32_t colour_set() const { return colour & 3; }
};
static_assert(sizeof(_PLAYERSLOT) == 68);
static_assert(offsetof(_PLAYERSLOT, id) == 4 && offsetof(_PLAYERSLOT, name) == 8);
static_assert(offsetof(_PLAYERSLOT, team) == 40 && offsetof(_PLAYERSLOT, score) == 44);
static_assert(offsetof(_PLAYERSLOT, state) == 48 && offsetof(_PLAYERSLOT, character) == 52);
static_assert(offsetof(_PLAYERSLOT, type) == 56 && offsetof(_PLAYERSLOT, colour) == 60);
static_assert(offsetof(_PLAYERSLOT, armour_tenths) == 64);

// A machine's maximum armour under a slot's armour tenths: unchanged for 0, else
// max_hp x tenths / 10 (integer). Never below 1, since the armour gauge divides by it.
int32_t armour_scaled_max_hp(int32_t max_hp, uint8_t tenths);

// The machine id a menu index names (the order machines are offered in rule slots
// and selection lists): 5 -> 8, 6 -> 5, 7 -> 6, 8 -> 7, any other value unchanged.
int32_t machine_of_menu_index(int32_t index);

// The lobby entry of one player (join, selection and player-list messages).
struct _PLAYERSLOT_EX {
    _PLAYERSLOT slot;
    int32_t battle_totals[5];         // the sender's network battle totals (sum_battle_records), or 0
    int32_t ping;                     // milliseconds, measured by the client

    // Every field 0, name empty, armour tenths 10.
    void init();
};
static_assert(sizeof(_PLAYERSLOT_EX) == 92);
static_assert(offsetof(_PLAYERSLOT_EX, battle_totals) == 68 && offsetof(_PLAYERSLOT_EX, ping) == 88);

// One player of a match's start table.
struct _LOBBYENTRY {
    _PLAYERSLOT slot;
    int32_t extra;                    // handed to the player set-up unchanged
    int32_t boost_handicap;           // percentages; 100 = unchanged
    int32_t weapon_handicap;
    int32_t armour_handicap;

    // Copies the slot (name always terminated), percentages 100; extra is kept.
    void set(_PLAYERSLOT source);
    // Slot fields 0, name empty, armour tenths 10, extra 0, percentages 100.
    void init();
};
static_assert(sizeof(_LOBBYENTRY) == 84);
static_assert(offsetof(_LOBBYENTRY, extra) == 68 && offsetof(_LOBBYENTRY, boost_handicap) == 72);
static_assert(offsetof(_LOBBYENTRY, weapon_handicap) == 76 && offsetof(_LOBBYENTRY, armour_handicap) == 80);

// A match's start table: the payload of the start-table message, kept in replays.
struct _PLAYERTABLE {
    int32_t count;                    // players of the match
    int32_t cpu_count;                // of them computer players
    _LOBBYENTRY entries[TABLE_ENTRIES];

    // Every entry as _LOBBYENTRY::init, both counts 0.
    void init();
};
static_assert(sizeof(_PLAYERTABLE) == 1352);
static_assert(offsetof(_PLAYERTABLE, cpu_count) == 4 && offsetof(_PLAYERTABLE, entries) == 8);

// A stage's rules: the first 600 bytes of a _GAMERULE (header, map name, slots).
struct _STAGEDATA {
    int32_t game_type, game_time, game_win, game_team, game_bgm, game_flg;
    char mapname[32];
    _PLAYERSLOT slots[RULE_SLOTS];

    // The header and slots as _GAMERULE::init leaves them.
    void init();
};
static_assert(sizeof(_STAGEDATA) == 600);

// The rules of a match: the payload of the rule message, with the fields of the
// server configuration's game keys (named after them).
struct _GAMERULE {
    int32_t game_type;                // bit 0: free-for-all, bit 1: survival, 6: team leader kill
    int32_t game_time;                // seconds
    int32_t game_win;                 // victory goal
    int32_t game_team;
    int32_t game_bgm;                 // music track; 32 / 33: the first / second player's machine's
    int32_t game_flg;                 // GAME_FLG_*
    char mapname[32];                 // "map%02d.mqo"
    _PLAYERSLOT slots[RULE_SLOTS];    // offline matches
    uint8_t game_player_num;          // participants
    uint8_t padding0[3];
    int32_t game_dash;                // boost handicap percentage
    int32_t game_hp;                  // armour handicap percentage
    int32_t game_shot;                // weapon handicap percentage
    int32_t game_cpulv;               // computer level
    uint8_t game_usechara[SELECTABLE_MACHINES];  // 1: the machine may be chosen
    uint8_t key_rate;                 // network input rate setting
    uint8_t delay;                    // network input delay in frames
    uint8_t reserved;
    uint8_t chat;                     // 1: lobby chat disabled
    uint8_t padding1[2];
    uint8_t item_flg;                 // 0x01 timed item drops, 0x04 a downed machine drops an item
    uint8_t padding2;
    uint16_t item_time;               // seconds between timed drops
    int32_t log_enable;               // the server writes match logs
    int32_t map_number;               // the number in "map%02d.mqo"

    // Every byte 0, then type 0, time 600, goal 3, teams 2, music 9, map "map00.mqo",
    // each slot empty with armour tenths 10.
    void init();
    // init, then the default rule: 4 participants, percentages 100, computer level 5,
    // machines 0 to 8 selectable, delay 5, and the default slots ("player",
    // "CPU_0".."CPU_6", level 5, teams alternating 0 and 1, armour tenths 10).
    void set_defaults();
    // The stage's first 600 bytes over this rule; the fields from offset 600 stay.
    void from_stage(const _STAGEDATA& stage);
    // set_defaults, then what a client takes from the rule the server sent: the
    // header, the map name rebuilt from the map number (and that number), the slots
    // (names terminated), participants, percentages, computer level and bytes 620 to
    // 632. Chat, item settings and the log switch are not taken.
    void from_received(const _GAMERULE& received);
};
static_assert(sizeof(_GAMERULE) == 648);
static_assert(offsetof(_GAMERULE, game_time) == 4 && offsetof(_GAMERULE, game_win) == 8);
static_assert(offsetof(_GAMERULE, game_team) == 12 && offsetof(_GAMERULE, game_bgm) == 16);
static_assert(offsetof(_GAMERULE, game_flg) == 20 && offsetof(_GAMERULE, mapname) == 24);
static_assert(offsetof(_GAMERULE, slots) == 56 && offsetof(_GAMERULE, game_player_num) == 600);
static_assert(offsetof(_GAMERULE, game_dash) == 604 && offsetof(_GAMERULE, game_hp) == 608);
static_assert(offsetof(_GAMERULE, game_shot) == 612 && offsetof(_GAMERULE, game_cpulv) == 616);
static_assert(offsetof(_GAMERULE, game_usechara) == 620 && offsetof(_GAMERULE, key_rate) == 630);
static_assert(offsetof(_GAMERULE, delay) == 631 && offsetof(_GAMERULE, reserved) == 632);
static_assert(offsetof(_GAMERULE, chat) == 633 && offsetof(_GAMERULE, item_flg) == 636);
static_assert(offsetof(_GAMERULE, item_time) == 638 && offsetof(_GAMERULE, log_enable) == 640);
static_assert(offsetof(_GAMERULE, map_number) == 644);
static_assert(offsetof(_STAGEDATA, mapname) == offsetof(_GAMERULE, mapname));
static_assert(offsetof(_STAGEDATA, slots) == offsetof(_GAMERULE, slots));

// The network battle record kept in the save data: per machine (8) and variant (5)
// five counters.
struct Battle_record_cell {
    int32_t used, kills, downs, wins, losses;
};
struct Battle_record {
    Battle_record_cell cells[8][5];
};
static_assert(sizeof(Battle_record) == 800);

enum : int { BATTLE_USED = 0, BATTLE_KILLS, BATTLE_DOWNS, BATTLE_WINS, BATTLE_LOSSES, BATTLE_COUNTERS };

// The five totals over all 40 cells (times used, kills, times shot down, wins,
// losses). Summed in 64 bits and clamped to 0..INT32_MAX, so an edited save file can
// neither overflow a total nor show a negative one.
void sum_battle_records(const Battle_record& record, int32_t (&out)[BATTLE_COUNTERS]);

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "wire records are little-endian");
