#pragma once
// The bytes of a record as it travels on the wire and into files, for golden-byte
// tests of the game records.
#include <cstdint>
#include <cstring>
#include <vector>

template <class T>
std::vector<uint8_t> bytes_of(const T& record) {
    std::vector<uint8_t> out(sizeof record);
    std::memcpy(out.data(), &record, sizeof record);
    return out;
}
