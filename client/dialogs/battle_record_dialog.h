#pragma once
// The battle-record dialog as a model: one line per shown machine and the totals
// over the whole record, rebuilt after a reset.
#include "data/save_file.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

class Battle_record_dialog {
public:
    // The record's entries shown, one per machine: entries 0, 2, 4, 6 and 8.
    static constexpr int SHOWN_ENTRIES[5] = {0, 2, 4, 6, 8};

    // Build the lines from the record (40 entries of five counters, as saved).
    void open(std::span<const uint8_t, SAVE_BLOCK3_SIZE> record);
    // "リセット" answered with OK: every counter of the record becomes 0; the lines are rebuilt.
    void reset(std::span<uint8_t, SAVE_BLOCK3_SIZE> record);

    std::array<std::string, 5> lines;   // UTF-8, each ending in two line feeds
    std::string totals;                 // the rule and the totals line
};

// The name shown for machine n (0 to 4) in the lines.
const char* battle_record_machine_name(int n);
