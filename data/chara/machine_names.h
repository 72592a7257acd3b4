#pragma once
// The display names of the nine playable machines, 0 to 8: the one table every screen
// names a machine from (the selection's plates and descriptions, the rule screens, the
// battle record, the story event's speakers) and the starter data prints on its
// plates and writes into its event scripts. Plain ASCII, so the same bytes in CP932.
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::array<const char*, 9> MACHINE_DISPLAY_NAMES = {
    "MK-01", "MK-02", "MK-03", "MK-04", "MK-05", "MK-06", "MK-07", "MK-08", "MK-09",
};
// The long name machine 3 also answers to.
inline constexpr const char* MACHINE_3_FULL_NAME = "MK-04 SENTINEL";

// A machine's display name for machines 0..8, else "".
constexpr const char* machine_display_name(int32_t machine) {
    return machine >= 0 && machine < static_cast<int32_t>(MACHINE_DISPLAY_NAMES.size())
               ? MACHINE_DISPLAY_NAMES[static_cast<std::size_t>(machine)]
               : "";
}
