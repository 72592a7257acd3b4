#include "data/save_file.h"

#include "data/file_io.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <cstddef>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cstring>
#include <string>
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

// The version a file stores in its first four bytes; bytes a short file lacks count as 0.
uint32_t stored_version(std::span<const uint8_t> file) {
    uint8_t word[4] = {};
    if (!file.empty()) std::memcpy(word, file.data(), std::min(file.size(), sizeof word));
    uint32_t v;
    std::memcpy(&v, word, sizeof v);
    return v;
}

// Why a program of current_version cannot take the file, or empty when it can.
std::string unusable(std::span<const uint8_t> file, uint32_t current_version) {
    const uint32_t v = stored_version(file);
    if (v <= current_version) return {};
    return "version " + std::to_string(v) + " is newer than " + std::to_string(current_version);
}

int refuse(uint32_t current_version, _SAVEDATA_A& block1, const std::string& why, bool writable = true) {
    qv::console_printf("%s cannot be used (%s): defaults used, and %s\n", SAVE_FILE_NAME, why.c_str(),
                       writable ? "the file is kept as a copy before it is saved over"
                                : "the file is read-only, so it is not written");
    block1.version = current_version;
    return 0;
}

// Copies into a block as much of it as the rest of the file holds.
void fill_block(std::span<const uint8_t>& rest, void* block, size_t size) {
    const size_t n = std::min(size, rest.size());
    if (n) std::memcpy(block, rest.data(), n);
    rest = rest.subspan(n);
}

// The file on disk, when this program could not take it, is kept beside it (one line
// naming the copy). False, with one line, when it needs keeping and cannot be kept.
bool keep_unusable_save() {
    std::vector<uint8_t> bytes;
    bool missing;
    std::string why;
    if (qv::read_file_start(SAVE_FILE_NAME, sizeof(uint32_t), bytes, missing, why)) why = unusable(bytes, SAVE_VERSION);
    else if (missing) return true;
    if (why.empty()) return true;
    std::string kept_as, error;
    if (!qv::keep_file_beside(SAVE_FILE_NAME, kept_as, error)) {
        qv::console_printf("%s not saved: it could not be used (%s) and no copy of it could be kept: %s\n",
                           SAVE_FILE_NAME, why.c_str(), error.c_str());
        return false;
    }
    qv::console_printf("%s kept as %s before saving: it could not be used (%s)\n", SAVE_FILE_NAME, kept_as.c_str(),
                       why.c_str());
    return true;
}

void remember_rankings(const _SAVEDATA_A& block1, Saved_rankings& saved) {
    std::memcpy(saved.ranking, block1.ranking, sizeof saved.ranking);
    saved.known = true;
}

bool same_entry(const _RANKENTRY& a, const _RANKENTRY& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The entries the file on disk holds that saved does not (put in by another program
// since this one last read or wrote the file) go into block 1's tables, table by table
// in the file's order, as new scores do. A file that is missing, unreadable, of
// another version or too short to hold the tables gives nothing.
void merge_rankings_on_disk(_SAVEDATA_A& block1, const Saved_rankings& saved) {
    std::vector<uint8_t> bytes;
    bool missing;
    std::string error;
    constexpr size_t tables_end = offsetof(_SAVEDATA_A, ranking) + sizeof block1.ranking;
    if (!qv::read_file_start(SAVE_FILE_NAME, SAVE_FILE_MAX_SIZE, bytes, missing, error) || bytes.size() < tables_end ||
        !unusable(bytes, SAVE_VERSION).empty())
        return;
    _RANKENTRY on_disk[RANK_DIFFICULTIES][RANK_ENTRIES];
    std::memcpy(on_disk, bytes.data() + offsetof(_SAVEDATA_A, ranking), sizeof on_disk);
    for (int d = 0; d < RANK_DIFFICULTIES; ++d) {
        bool matched[RANK_ENTRIES] = {};
        for (_RANKENTRY& entry : on_disk[d]) {
            entry.name[sizeof entry.name - 1] = '\0';
            // An entry this program knew (each of saved's entries stands for one).
            bool known = false;
            for (int i = 0; i < RANK_ENTRIES && !known; ++i) {
                if (!matched[i] && same_entry(entry, saved.ranking[d][i])) matched[i] = known = true;
            }
            if (!known) insert_high_score(entry, block1.ranking[d]);
        }
    }
}

// An exclusive lock on the folder of a file (through its links) while it lives; none
// where the folder cannot be opened or the file system takes no locks.
class Folder_lock {
public:
    explicit Folder_lock(const char* path) {
        std::string target, error;
        if (!qv::link_target(path, target, error)) return;
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
        fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0 && qv::lock_file(fd_, LOCK_EX) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Folder_lock() {
        if (fd_ >= 0) close(fd_);
    }
    Folder_lock(const Folder_lock&) = delete;
    Folder_lock& operator=(const Folder_lock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

void _RANKENTRY::init() {
    std::memset(this, 0, sizeof *this);
    stage = 1;
}

void _RANKENTRY::set(const _RANKENTRY& name_source, uint8_t machine_value, uint8_t type_value, uint32_t score_value,
                     uint32_t play_time_value, uint16_t stage_value) {
    char source[sizeof name];
    std::memcpy(source, name_source.name, sizeof source);
    qv::cp932_copy_field(name, sizeof name, std::string_view(source, strnlen(source, sizeof source)));
    machine = machine_value;
    type = type_value;
    padding0 = 0;
    score = score_value;
    play_time = play_time_value;
    stage = stage_value;
    padding1 = 0;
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
    if (const std::string why = unusable(file, current_version); !why.empty())
        return refuse(current_version, block1, why);
    const uint32_t v = stored_version(file);
    std::span<const uint8_t> rest = file;
    fill_block(rest, &block1, SAVE_BLOCK1_SIZE);
    if (writes_block2(v)) fill_block(rest, block2.data(), SAVE_BLOCK2_SIZE);
    if (block1.save_flags & 0x7) block1.save_flags |= 0x1000;
    block1.save_flags &= 0x1FFF;
    if (reads_block3(v)) fill_block(rest, block3.data(), SAVE_BLOCK3_SIZE);
    if (reads_block4(v)) fill_block(rest, block4.data(), SAVE_BLOCK4_SIZE);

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
                   std::span<uint8_t, SAVE_BLOCK3_SIZE> block3, std::span<uint8_t, SAVE_BLOCK4_SIZE> block4,
                   bool* writable, Saved_rankings* saved) {
    if (saved) saved->known = false;
    const qv::Write_refusal refusal = qv::write_refusal(SAVE_FILE_NAME);
    if (writable) *writable = refusal == qv::Write_refusal::none;
    if (refusal == qv::Write_refusal::not_regular) {
        qv::console_printf("%s is not a regular file: the defaults are used, and it is not written\n", SAVE_FILE_NAME);
        block1.version = current_version;
        return 0;
    }
    const bool read_only = refusal == qv::Write_refusal::read_only;
    std::vector<uint8_t> bytes;
    bool missing;
    std::string error;
    if (!qv::read_file_start(SAVE_FILE_NAME, SAVE_FILE_MAX_SIZE, bytes, missing, error)) {
        if (!missing) return refuse(current_version, block1, error, !read_only);
        block1.version = current_version;
        if (saved) remember_rankings(block1, *saved);
        return 0;
    }
    if (read_only) {
        if (const std::string why = unusable(bytes, current_version); !why.empty())
            return refuse(current_version, block1, why, false);
        qv::console_printf("%s is read-only: it is not written, and the progress of this run is not saved\n",
                           SAVE_FILE_NAME);
    }
    const int read = save_file_parse(bytes, current_version, block1, block2, block3, block4);
    if (read && saved) remember_rankings(block1, *saved);
    return read;
}

int save_file_write(_SAVEDATA_A& block1, std::span<const uint8_t, SAVE_BLOCK2_SIZE> block2,
                    std::span<const uint8_t, SAVE_BLOCK3_SIZE> block3, std::span<const uint8_t, SAVE_BLOCK4_SIZE> block4,
                    Saved_rankings* saved) {
    switch (qv::write_refusal(SAVE_FILE_NAME)) {
    case qv::Write_refusal::read_only:
        qv::console_printf("%s not saved: it is read-only\n", SAVE_FILE_NAME);
        return 0;
    case qv::Write_refusal::not_regular:
        qv::console_printf("%s not saved: it is not a regular file\n", SAVE_FILE_NAME);
        return 0;
    case qv::Write_refusal::none: break;
    }
    // Held from the reading of the file on disk to its replacing.
    const Folder_lock lock(SAVE_FILE_NAME);
    if (!keep_unusable_save()) return 0;
    if (saved && saved->known) merge_rankings_on_disk(block1, *saved);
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
    if (saved) remember_rankings(block1, *saved);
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
