#include "data/save_file.h"

#include "data/file_io.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Which blocks a version writes, and which it reads back (a file of version 110
// has its blocks 3 and 4 skipped on reading).
bool writes_block2(uint32_t v) { return v >= 103; }
bool writes_block3(uint32_t v) { return v >= 106; }
bool writes_block4(uint32_t v) { return v >= 110; }
bool reads_block3(uint32_t v) { return v >= 106 && v != 110; }
bool reads_block4(uint32_t v) { return v >= 111; }

// The text of the story block's resume record (the player's name in its slot).
constexpr size_t RESUME_TEXT_OFFSET = SAVE_RESUME_OFFSET + 20;
constexpr size_t RESUME_TEXT_SIZE = 32;

int refuse(uint32_t current_version, _SAVEDATA_A& block1, const std::string& why) {
    qv::console_printf("%s refused (%s): defaults kept\n", SAVE_FILE_NAME, why.c_str());
    block1.version = current_version;
    return 0;
}

} // namespace

void _RANKENTRY::init() {
    std::memset(this, 0, sizeof *this);
    stage = 1;
}

void _SAVEDATA_A::set_defaults() {
    version = 0;
    save_flags = 0;
    qv::cp932_copy_field(player_name, sizeof player_name, "player");
    std::memset(values_28, 0, sizeof values_28);
    byte_52 = 0;
    value_68 = 0;
    std::memset(text_72, 0, sizeof text_72);
    std::memset(values_328, 0, sizeof values_328);
    for (auto& table : ranking) {
        for (auto& entry : table) entry.init();
    }
}

void _SAVEDATA_A::reset(std::span<uint8_t, SAVE_BLOCK4_SIZE> story_block) {
    set_defaults();
    uint8_t* const story = story_block.data();
    uint8_t* const b = story + SAVE_RESUME_OFFSET;
    b[0] = b[1] = b[2] = 0;
    std::memset(b + 4, 0, 2);
    b[6] = b[7] = 0;
    std::memset(b + 8, 0, 12);  // three 32-bit values at 8, 12, 16
    std::memset(story + RESUME_TEXT_OFFSET, 0, RESUME_TEXT_SIZE);
    b[52] = 0;
    std::memset(b + 56, 0, 20);  // five 32-bit values at 56 to 72
    b[76] = 10;
}

size_t save_file_size_for(uint32_t v) {
    return SAVE_BLOCK1_SIZE + (writes_block2(v) ? SAVE_BLOCK2_SIZE : 0) + (writes_block3(v) ? SAVE_BLOCK3_SIZE : 0) +
           (writes_block4(v) ? SAVE_BLOCK4_SIZE : 0);
}

int save_file_parse(std::span<const uint8_t> file, uint32_t current_version, _SAVEDATA_A& block1,
                    std::span<uint8_t, SAVE_BLOCK2_SIZE> block2, std::span<uint8_t, SAVE_BLOCK3_SIZE> block3,
                    std::span<uint8_t, SAVE_BLOCK4_SIZE> block4) {
    if (file.size() < sizeof(uint32_t)) return refuse(current_version, block1, "too short");
    uint32_t v;
    std::memcpy(&v, file.data(), sizeof v);
    if (v > current_version) {
        return refuse(current_version, block1, "version " + std::to_string(v) + " is newer than " +
                                                   std::to_string(current_version));
    }
    if (file.size() != save_file_size_for(v)) {
        return refuse(current_version, block1, std::to_string(file.size()) + " bytes where version " +
                                                   std::to_string(v) + " writes " +
                                                   std::to_string(save_file_size_for(v)));
    }
    const uint8_t* p = file.data();
    std::memcpy(&block1, p, SAVE_BLOCK1_SIZE);
    p += SAVE_BLOCK1_SIZE;
    if (writes_block2(v)) {
        std::memcpy(block2.data(), p, SAVE_BLOCK2_SIZE);
        p += SAVE_BLOCK2_SIZE;
    }
    if (block1.save_flags & 0x7) block1.save_flags |= 0x1000;
    block1.save_flags &= 0x1FFF;
    if (reads_block3(v)) {
        std::memcpy(block3.data(), p, SAVE_BLOCK3_SIZE);
        p += SAVE_BLOCK3_SIZE;
    }
    if (reads_block4(v)) std::memcpy(block4.data(), p, SAVE_BLOCK4_SIZE);

    // Texts from a file may lack their terminator: cut them at their last byte.
    block1.player_name[sizeof block1.player_name - 1] = '\0';
    block1.text_72[sizeof block1.text_72 - 1] = '\0';
    for (auto& table : block1.ranking) {
        for (auto& entry : table) entry.name[sizeof entry.name - 1] = '\0';
    }
    block4[RESUME_TEXT_OFFSET + RESUME_TEXT_SIZE - 1] = 0;

    block1.version = current_version;
    return 1;
}

int save_file_read(uint32_t current_version, _SAVEDATA_A& block1, std::span<uint8_t, SAVE_BLOCK2_SIZE> block2,
                   std::span<uint8_t, SAVE_BLOCK3_SIZE> block3, std::span<uint8_t, SAVE_BLOCK4_SIZE> block4) {
    struct stat st;
    if (stat(SAVE_FILE_NAME, &st) != 0 && errno == ENOENT) {
        block1.version = current_version;
        return 0;
    }
    std::vector<uint8_t> bytes;
    bool too_large;
    if (!qv::read_small_file(SAVE_FILE_NAME, SAVE_FILE_MAX_SIZE, bytes, too_large)) {
        return refuse(current_version, block1, too_large ? "larger than any version writes" : "cannot be read");
    }
    return save_file_parse(bytes, current_version, block1, block2, block3, block4);
}

int save_file_write(const _SAVEDATA_A& block1, std::span<const uint8_t, SAVE_BLOCK2_SIZE> block2,
                    std::span<const uint8_t, SAVE_BLOCK3_SIZE> block3, std::span<const uint8_t, SAVE_BLOCK4_SIZE> block4) {
    const uint32_t v = block1.version;
    std::vector<uint8_t> bytes;
    bytes.reserve(SAVE_FILE_MAX_SIZE);
    auto put = [&bytes](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    put(&block1, SAVE_BLOCK1_SIZE);
    if (writes_block2(v)) put(block2.data(), SAVE_BLOCK2_SIZE);
    if (writes_block3(v)) put(block3.data(), SAVE_BLOCK3_SIZE);
    if (writes_block4(v)) put(block4.data(), SAVE_BLOCK4_SIZE);
    std::string error;
    if (!qv::write_file_replacing(SAVE_FILE_NAME, bytes.data(), bytes.size(), error)) {
        qv::console_printf("%s not saved: %s\n", SAVE_FILE_NAME, error.c_str());
        return 0;
    }
    return 1;
}

int insert_high_score(const _RANKENTRY& entry, _RANKENTRY (&table)[RANK_ENTRIES]) {
    for (int i = 0; i < RANK_ENTRIES; ++i) {
        if (table[i].score < entry.score) {
            for (int j = RANK_ENTRIES - 1; j > i; --j) table[j] = table[j - 1];
            table[i] = entry;
            return i + 1;
        }
    }
    return 0;
}
