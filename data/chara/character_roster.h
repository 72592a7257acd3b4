#pragma once
// The characters' data files as the match resources of client and server hold
// them: per character number, its definition, the status blocks of its variants and
// (client only) a voice configuration per variant. The models, hit models and colour
// textures the definition names are loaded by the model side of the resources.
//
// Numbers read from files are checked against the tables here: a character number
// must name one of the 14 slots, a variant counts only when its status file loaded,
// and lookups by character and variant give nothing for anything not loaded.
#include "data/chara/chara_file.h"
#include "data/status/status_records.h"
#include "data/voice/cv_file.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

constexpr int CHARACTER_SLOTS = 14;

// The definition files of every playable machine, in loading order. The character
// number inside each file, not its name, chooses the slot.
constexpr std::array<const char*, 10> CHARACTER_DEFINITION_FILES = {
    "filelist_00.txt", "filelist_01.txt", "filelist_02.txt", "filelist_03.txt", "filelist_04.txt",
    "filelist_05.txt", "filelist_06.txt", "filelist_07.txt", "filelist_08.txt", "filelist_13.txt",
};

struct Character_entry {
    _CHARFILE_DATA definition;
    _PLAYERSTATUS status[STATUS_VARIANTS];
    uint8_t variant_loaded[STATUS_VARIANTS] = {};  // 1 when that variant's status file loaded
    uint8_t variant_count = 0;                     // variants whose status file loaded
    uint8_t colour_count = 0;                      // low 8 bits of the colour-set count
    cv_cfg voices[STATUS_VARIANTS];                // empty without voices
};

// What a roster can build of the nine playable machines: per machine 0..8, bit v set
// when its variant v loaded.
constexpr int PLAYABLE_MACHINES = 9;
using Machine_variants = std::array<uint8_t, PLAYABLE_MACHINES>;

class Character_roster {
public:
    // Loads one character: its definition from "trchara", each listed variant's
    // status file (one status parser for all, so later variants inherit from earlier
    // ones), and, when sound is available and voices are on, its voice list (clips
    // registered with the sound layer) and each listed variant's configuration.
    // Returns the character number, or -1 when the definition cannot be read
    // (quietly: not every machine exists) or its number has no slot (one line).
    int load_character_files(std::string_view definition_name, Voice_player& sound);
    // Every file of CHARACTER_DEFINITION_FILES in order; the number of characters loaded.
    int load_all(Voice_player& sound);

    // Null when the number is outside 0 to 13 or the character is not loaded.
    const Character_entry* character(int32_t number) const;
    // Null unless that character's variant (0 to 3) loaded.
    const _PLAYERSTATUS* status(int32_t number, int32_t variant) const;
    const cv_cfg* voices(int32_t number, int32_t variant) const;
    uint8_t variant_count(int32_t number) const;
    uint8_t colour_count(int32_t number) const;
    // The loaded variants of machines 0..8.
    Machine_variants playable_variants() const;

private:
    std::array<std::unique_ptr<Character_entry>, CHARACTER_SLOTS> slots_;
};
