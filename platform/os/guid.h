#pragma once
// A 16-byte random identifier (version-4 layout) from the operating system.
#include <array>
#include <cstdint>

namespace qv {

struct Guid {
    std::array<uint8_t, 16> bytes{};
};
static_assert(sizeof(Guid) == 16);

// 16 bytes from getrandom with the version (4) and variant bits set.
Guid make_guid();

} // namespace qv
