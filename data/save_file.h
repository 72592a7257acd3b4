#pragma once
// The client's save file "qvn.dat": four raw blocks one after another, which of
// them are present depending on the save version stored at the start of block 1.
// With the current version all four are written (5,628 bytes). The client reads it
// once at start-up and writes it once at exit; the match server has none.
#include <cstddef>
#include <cstdint>
#include <span>

constexpr uint32_t SAVE_VERSION = 123;
constexpr const char* SAVE_FILE_NAME = "qvn.dat";

constexpr size_t SAVE_BLOCK1_SIZE = 2056;
constexpr size_t SAVE_BLOCK2_SIZE = 636;
constexpr size_t SAVE_BLOCK3_SIZE = 800;
constexpr size_t SAVE_BLOCK4_SIZE = 2136;
// Block 4, the story block: a records block's layout, then the 80-byte resume record.
constexpr size_t SAVE_RESUME_OFFSET = SAVE_BLOCK1_SIZE;
constexpr size_t SAVE_RESUME_SIZE = SAVE_BLOCK4_SIZE - SAVE_RESUME_OFFSET;
static_assert(SAVE_RESUME_SIZE == 80);
constexpr size_t SAVE_FILE_MAX_SIZE = SAVE_BLOCK1_SIZE + SAVE_BLOCK2_SIZE + SAVE_BLOCK3_SIZE + SAVE_BLOCK4_SIZE;

constexpr int RANK_DIFFICULTIES = 5;
constexpr int RANK_ENTRIES = 10;

#pragma pack(push, 1)

// One high-score table entry, as stored.
struct _RANKENTRY {
    char name[17];        // zero-terminated
    uint8_t machine;
    uint8_t type;
    uint8_t padding0;
    uint32_t score;
    uint32_t play_time;   // frames
    uint16_t stage;
    uint16_t padding1;

    // Empty name, zero bytes and values, stage 1.
    void init();
    // The name copied from name_source (at most its 17 bytes, cut on a character
    // boundary so that it stays zero-terminated; name_source may be this entry), then
    // the other fields; the padding bytes become 0.
    void set(const _RANKENTRY& name_source, uint8_t machine_value, uint8_t type_value, uint32_t score_value,
             uint32_t play_time_value, uint16_t stage_value);
};
static_assert(sizeof(_RANKENTRY) == 32);
static_assert(offsetof(_RANKENTRY, score) == 20);
static_assert(offsetof(_RANKENTRY, play_time) == 24);
static_assert(offsetof(_RANKENTRY, stage) == 28);

// Block 1. The fields without a name here belong to the client game flow, which
// names them; this file only gives them their defaults.
struct _SAVEDATA_A {
    uint32_t version;               // save version of the program that wrote the file
    uint32_t save_flags;            // progress bits of the client game flow
    char player_name[17];           // zero-terminated
    uint8_t bytes_25[3];
    uint32_t values_28[6];
    uint8_t byte_52;
    uint8_t bytes_53[15];
    uint32_t value_68;
    char text_72[256];              // zero-terminated
    uint32_t values_328[32];
    _RANKENTRY ranking[RANK_DIFFICULTIES][RANK_ENTRIES];  // table d for stage difficulty d

    // Version 0, flags 0, name "player", the listed values 0 and empty texts, five
    // tables of default entries; the unnamed byte runs keep their contents.
    void set_defaults();
    // set_defaults, then the fields of a full reset in the resume record of the
    // story block (its 80 bytes after a records block's layout): values 0, empty
    // text, the byte at its offset 76 set to 10. Block 3 is the network battle
    // record, all counters, and a new player's is all zero: nothing here touches it.
    void reset(std::span<uint8_t, SAVE_BLOCK4_SIZE> story_block);
};
#pragma pack(pop)
static_assert(sizeof(_SAVEDATA_A) == SAVE_BLOCK1_SIZE);
static_assert(offsetof(_SAVEDATA_A, player_name) == 8);
static_assert(offsetof(_SAVEDATA_A, values_28) == 28);
static_assert(offsetof(_SAVEDATA_A, byte_52) == 52);
static_assert(offsetof(_SAVEDATA_A, value_68) == 68);
static_assert(offsetof(_SAVEDATA_A, text_72) == 72);
static_assert(offsetof(_SAVEDATA_A, values_328) == 328);
static_assert(offsetof(_SAVEDATA_A, ranking) == 456);

// The high-score tables as "qvn.dat" held them when this program last read or wrote
// it (known false before that, or when the file could not be taken). A save compares
// the file on disk with them to find the entries another program sharing the folder
// has put in since, and takes those in (see save_file_write).
struct Saved_rankings {
    bool known = false;
    _RANKENTRY ranking[RANK_DIFFICULTIES][RANK_ENTRIES]{};
};

// The file size a program of that save version writes.
size_t save_file_size_for(uint32_t version);

// Reads "qvn.dat" from the working folder into the blocks: block 1, then the blocks
// its stored version calls for, each filled as far as the file reaches (the bytes a
// short file lacks keep their contents; bytes beyond the last block are not read).
// Returns 1 when it was read, 0 when there is none (quietly) or this program cannot
// take it: stored by a newer version than current_version, or unreadable (one line).
// In both of those cases the blocks keep their contents. Block 1's version is
// current_version afterwards in every case. A file that must not be written over is
// said in one line, and writable (when given) is set false: one made read-only is
// still read; a pipe, a folder or a device in its place is not even opened. saved
// (when given) takes the tables read (or, with no file, the tables as they are).
int save_file_read(uint32_t current_version, _SAVEDATA_A& block1, std::span<uint8_t, SAVE_BLOCK2_SIZE> block2,
                   std::span<uint8_t, SAVE_BLOCK3_SIZE> block3, std::span<uint8_t, SAVE_BLOCK4_SIZE> block4,
                   bool* writable = nullptr, Saved_rankings* saved = nullptr);

// The same on a file's bytes already in memory (save_file_read and the fuzz test):
// 0, with one line, only for a file of a newer version.
int save_file_parse(std::span<const uint8_t> file, uint32_t current_version, _SAVEDATA_A& block1,
                    std::span<uint8_t, SAVE_BLOCK2_SIZE> block2, std::span<uint8_t, SAVE_BLOCK3_SIZE> block3,
                    std::span<uint8_t, SAVE_BLOCK4_SIZE> block4);

// Writes the blocks that block 1's version calls for to "qvn.dat" through a
// temporary file and a rename, so the old file stays whole until the new one is
// complete; a "qvn.dat" that is a symbolic link is written through it (the file it
// names is replaced, or made when missing). A read-only "qvn.dat", or one that is
// not a regular file, is never written: 0, with one line. A "qvn.dat" this program cannot take (newer than SAVE_VERSION, or
// unreadable) is first kept beside it as "qvn.dat.bad" (or the next free
// "qvn.dat.bad.N"; an earlier copy is never replaced), with one line naming the
// copy. Returns 1 when written, 0 (with one line) when not, and also when such a
// file could not be kept: it is then left as it is.
// With saved known, the rankings of two programs sharing the folder are merged: each
// entry of the file on disk that saved does not hold (put in by another program since
// this one read or wrote the file) goes into block 1's table as a new score does
// (insert_high_score, in the file's order), and what is written, and block 1, hold
// both programs' entries. The file is read and replaced under a lock on its folder
// (where the file system takes locks), so two saves at once do not lose one another's
// entries. saved then takes the tables written.
int save_file_write(_SAVEDATA_A& block1, std::span<const uint8_t, SAVE_BLOCK2_SIZE> block2,
                    std::span<const uint8_t, SAVE_BLOCK3_SIZE> block3, std::span<const uint8_t, SAVE_BLOCK4_SIZE> block4,
                    Saved_rankings* saved = nullptr);

// Puts a new entry into a table of 10 ranked by score (unsigned), below entries of
// equal score; the last entry drops out. Returns its place 1 to 10, or 0 when it
// did not get in (the table is unchanged).
int insert_high_score(const _RANKENTRY& entry, _RANKENTRY (&table)[RANK_ENTRIES]);
