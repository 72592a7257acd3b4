#pragma once
// The free battle's rules and their four-page editor. The rules live in the save
// file's second block: the first 630 bytes of a rules record, then the item interval
// (seconds), the item flag byte and the map number (map_count meaning a random map).
// Pages by menu_cursor: 0 the match rules, 1 the options, 2 the participants,
// 3 the slot editor of one participant (slot_edit, its index in menu_page).
#include "client/screens/rule_editing.h"
#include "data/chara/character_roster.h"
#include "data/save_file.h"
#include "game/records/input_record.h"
#include "game/records/rule_records.h"

#include <cstddef>
#include <cstdint>
#include <span>

class Game_Scene;

inline constexpr size_t FREE_RULE_RECORD_BYTES = 630;
inline constexpr size_t FREE_RULE_ITEM_INTERVAL = 630;
inline constexpr size_t FREE_RULE_ITEM_FLAGS = 631;
inline constexpr size_t FREE_RULE_MAP = 632;
inline constexpr uint8_t FREE_ITEM_TIMED = 0x01;
inline constexpr uint8_t FREE_ITEM_DROP = 0x04;

// The block unpacked: the rules record (bytes past the block's 630 are zero) and the
// three trailing settings.
struct Free_rule_view {
    _GAMERULE rule{};
    uint8_t item_interval = 0;
    uint8_t item_flags = 0;
    uint8_t map = 0;
};
Free_rule_view read_free_rule(std::span<const uint8_t, SAVE_BLOCK2_SIZE> block);
// Writes the record's first 630 bytes and the three settings; the block's last bytes stay.
void write_free_rule(const Free_rule_view& view, std::span<uint8_t, SAVE_BLOCK2_SIZE> block);

// Participants a free battle can have (one per rule slot).
int32_t free_rule_players(const Free_rule_view& view);
// Machines a slot can name before "random": 6, or 7, 8, 9 with progress bit 0x1000,
// 0x2000, 0x4000 (the highest set bit wins).
int32_t free_rule_machine_count(uint32_t save_flags);

// What the slot editor offers and the free battle draws: only machines and variants
// the roster can build (`loaded`, per machine id the bits of its loaded variants).
// The machine row holds menu indices: 0..k-1 name machines (the loader's mapping),
// k is random; the type row holds 0..2 (TypeA to TypeC) and 3, random.
//
// The machine row: the menu indices whose machine has a loaded variant A to C, and k
// while any of them does. The type row: the loaded variants A to C of the slot's
// machine (of every offered machine while the machine is random), and 3 while any is.
bool free_rule_machine_offered(int32_t index, int32_t k, const Machine_variants& loaded);
bool free_rule_type_offered(int32_t type, int32_t machine_index, int32_t k, const Machine_variants& loaded);
// The draws of the battle's build for a random machine or type, among what the
// roster can build: a machine id whose menu index is below k and which has the given
// variant (any of A to C for a random type, 3 and above), or -1 when none has; a
// loaded variant A to C of the machine, or -1 when it has none.
int32_t free_rule_draw_machine(int32_t k, int32_t type, const Machine_variants& loaded);
int32_t free_rule_draw_type(int32_t machine, const Machine_variants& loaded);

// Maps present: "map\mapNN" holding "mapNN.mqo" for NN = 0, 1, ... up to the first
// missing one (at most 100).
int32_t count_maps_present();
// The scene's map count becomes the number of maps installed (kept as it is when none
// is): the rule editors offer those and a random map draws among them.
void count_scene_maps(Game_Scene& s);
// The values a damaged or old save file may hold out of reach: the participant count
// into 1..8 (one line when changed) and a map past the maps into "random"
// (map_count). Returns true when something changed.
bool clamp_free_rule(std::span<uint8_t, SAVE_BLOCK2_SIZE> block, int32_t map_count);
// What entering the editor prepares (its loader calls it): the maps present are
// counted into map_count (kept when none is found) and the block is clamped to them.
void free_rules_enter(Game_Scene& scene);

// One update of the editor (the pointer, keys, values, pages and the start of the
// battle). Public for the tests; the scene's update calls it.
void free_rules_update(Game_Scene& scene, const _INPUTDATA& input, float cx, float cy);

// The editor's screen over the backdrop: banner and the page; true (pointer on top).
bool draw_free_rules_screen(Game_Scene& scene, float cx, float cy);
