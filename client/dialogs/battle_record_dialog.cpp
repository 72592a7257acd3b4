/*
 * Turns the saved bytes of the battle record into display text. The bytes are first copied into a
 * typed record, then five chosen entries become one line each and the summed counters become the
 * totals block. A reset zeroes the caller's bytes in place and takes the same path again, so text
 * and data stay in step.
 */
#include "client/dialogs/battle_record_dialog.h"

#include "client/dialogs/dialog_text.h"
#include "data/chara/machine_names.h"
#include "game/records/rule_records.h"

#include <algorithm>
#include <cstring>

namespace {

// A name shorter than one tab stop is followed by two tabs, so the columns line up.
constexpr size_t TAB_STOP = 8;

Battle_record read_record(std::span<const uint8_t, SAVE_BLOCK3_SIZE> bytes) {
    static_assert(sizeof(Battle_record) == SAVE_BLOCK3_SIZE);
    // Copying avoids reading the byte span through a Battle_record pointer, which could be
    // misaligned; the assertion above stops the build if the sizes ever differ.
    Battle_record r;
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

} // namespace

// Out-of-range numbers are clamped: -1 gives name 0 and 7 gives name 4.
const char* battle_record_machine_name(int n) { return machine_display_name(std::clamp(n, 0, 4)); }

void Battle_record_dialog::open(std::span<const uint8_t, SAVE_BLOCK3_SIZE> bytes) {
    const Battle_record record = read_record(bytes);
    for (int m = 0; m < 5; ++m) {
        // Entries are numbered in the record's order, five to a machine row of cells.
        const int e = SHOWN_ENTRIES[m];
        // Entry 6, for example, is row 6 / 5 = 1, cell 6 % 5 = 1.
        const Battle_record_cell& c = record.cells[e / 5][e % 5];
        const char* name = battle_record_machine_name(m);
        lines[static_cast<size_t>(m)] =
            std::string(name) + (std::strlen(name) < TAB_STOP ? "\t\t" : "\t") +
            format_text("TypeA 使用回数 % 3d   撃墜数   % 3d   墜落数   % 3d 勝敗数   % 3d 勝   % 3d 敗\n", c.used, c.kills,
                        c.downs, c.wins, c.losses) +
            "\n";
    }
    int32_t sums[BATTLE_COUNTERS];
    sum_battle_records(record, sums);
    totals = std::string(102, '-') + "\n\n" +
             format_text("合計\t\t参戦数   % 3d   撃墜数   % 3d   墜落数   % 3d 勝敗数   % 3d 勝   % 3d 敗", sums[BATTLE_USED],
                         sums[BATTLE_KILLS], sums[BATTLE_DOWNS], sums[BATTLE_WINS], sums[BATTLE_LOSSES]);
}

void Battle_record_dialog::reset(std::span<uint8_t, SAVE_BLOCK3_SIZE> bytes) {
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    open(bytes);
}
