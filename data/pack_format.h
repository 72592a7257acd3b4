#pragma once
// The VEXOPACK archive file layout, shared by the reader and our packer.
// Little-endian: "VEXOPACK", a 32-bit entry count, then one 52-byte directory
// record per entry; entry data anywhere after, at the offsets the records give.
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "archive records are read as little-endian memory");

constexpr char PACK_MAGIC[8] = {'V', 'E', 'X', 'O', 'P', 'A', 'C', 'K'};
constexpr uint32_t PACK_HEADER_SIZE = 12;
constexpr uint32_t PACK_RECORD_SIZE = 52;
constexpr uint32_t PACK_NAME_SIZE = 32;  // zero-terminated, at most 31 significant bytes

constexpr uint32_t PACK_METHOD_STORED = 0;
constexpr uint32_t PACK_METHOD_ZLIB = 1;

// The largest full size an entry (or a loose file) may declare. A zlib entry may
// also declare at most PACK_MAX_ZLIB_RATIO times its stored size (plus a little
// for tiny streams): deflate cannot expand further, so a larger claim is a lie.
constexpr uint32_t PACK_MAX_FULL_SIZE = 512u << 20;
constexpr uint32_t PACK_MAX_ZLIB_RATIO = 1032;
constexpr uint32_t PACK_ZLIB_SLACK = 64;

#pragma pack(push, 1)
struct Pack_directory_record {
    char name[PACK_NAME_SIZE];
    uint32_t stored_size;
    uint32_t method;
    uint32_t full_size;
    uint32_t offset;
    uint32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(Pack_directory_record) == PACK_RECORD_SIZE);
static_assert(offsetof(Pack_directory_record, stored_size) == 32);
static_assert(offsetof(Pack_directory_record, method) == 36);
static_assert(offsetof(Pack_directory_record, full_size) == 40);
static_assert(offsetof(Pack_directory_record, offset) == 44);
