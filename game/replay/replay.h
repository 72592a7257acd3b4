#pragma once
// Replays: a match kept as every frame's match status and player snapshots, each
// record compressed on its own (one zlib stream, level 1), held in memory while the
// match runs and saved as a ".dgl" file in the folder "log". A saved replay is read
// back into the same container and played through the operations that apply received
// network frames (game/replay/replay_playback.h).
//
// File layout, little-endian:
//   header, 128 bytes: "OXEV" at 0, "BABA" at 32, the format date at 36, the status
//     chunk count at 120 and the snapshot chunk count at 124, every other byte 0;
//   the settings block: u32 raw size (2524), u32 packed size p, p bytes of one zlib
//     stream of a Replay_settings;
//   the status chunks, then the snapshot chunks, each: u32 raw size, u32 packed size
//     q, u32 frame number, q bytes of one zlib stream of the record.
#include "game/records/rule_records.h"
#include "game/records/snapshot_records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr uint32_t REPLAY_HEADER_SIZE = 128;
constexpr uint32_t REPLAY_FORMAT_DATE = 20110620;     // written into every file
constexpr uint32_t REPLAY_OLDEST_DATE = 20100131;     // files dated before it are refused
constexpr uint32_t REPLAY_CHUNK_HEADER_SIZE = 12;
constexpr uint32_t ZLIB_STREAM_MIN_SIZE = 8;           // header, an empty final block, checksum
constexpr int REPLAY_SNAPSHOT_SLOTS = 10;
constexpr int32_t REPLAY_DEFAULT_LEVEL = 10;
constexpr uint32_t REPLAY_RULE_BYTES = 636;           // the part of a _GAMERULE a replay keeps
constexpr const char* REPLAY_FOLDER = "log";
constexpr int32_t REPLAY_LEVEL_MAX = 10;             // the highest level byte a file may carry
// Saves one second can name: more than one process could write in a second (each
// save waits for the disk), so no replay is lost for want of a name.
constexpr int REPLAY_NAMES_PER_SECOND = 9999;
// The largest replay file the reader takes in and the writer makes: the longest match a
// server allows (86,400 s) of eight machines, at about 160 MB an hour, takes about
// 3.84 GB. A longer recording is saved with the frames that fit.
constexpr uint64_t REPLAY_FILE_MAX_SIZE = uint64_t{4} << 30;

// Results of replay_read_file.
enum : int {
    REPLAY_READ_FAILED = 0,          // broken or truncated file, or a record it cannot hold
    REPLAY_READ_OK = 1,
    REPLAY_READ_TOO_OLD = 0xFC,      // format date below REPLAY_OLDEST_DATE
    REPLAY_READ_NO_SIGNATURE = 0xFD, // no "BABA" at offset 32
    REPLAY_READ_NO_MAGIC = 0xFE,     // the file does not start with "OXEV"
    REPLAY_READ_CANNOT_OPEN = 0xFF,
};

// One frame's match status as a replay keeps it.
struct _FRAMESTATUS {
    _MATCHSTATUS status;
    int32_t frame;                    // recorded frames count from 1
    uint32_t zero;
    uint32_t link;                    // 0 in files
};
static_assert(sizeof(_FRAMESTATUS) == 96);
static_assert(offsetof(_FRAMESTATUS, frame) == 84 && offsetof(_FRAMESTATUS, zero) == 88);
static_assert(offsetof(_FRAMESTATUS, link) == 92);

// One frame's player snapshots as a replay keeps them: slots at and beyond the
// player count carry no meaning.
struct _SNAPSHOT {
    int32_t frame;
    _PLAYERSNAPSHOT players[REPLAY_SNAPSHOT_SLOTS];
    uint32_t zero;
    uint32_t link;                    // 0 in files

    // Frame 0, every player snapshot initialised, both trailing words 0.
    void init();
};
static_assert(sizeof(_SNAPSHOT) == 10812);
static_assert(offsetof(_SNAPSHOT, players) == 4 && offsetof(_SNAPSHOT, zero) == 10804);
static_assert(offsetof(_SNAPSHOT, link) == 10808);

// The local time of a save, as eight 16-bit values.
struct Replay_save_time {
    uint16_t year, month, day_of_week, day, hour, minute, second, milliseconds;
};
static_assert(sizeof(Replay_save_time) == 16);

// The settings block of a replay file, as packed into it.
struct Replay_settings {
    uint8_t reserved[512];
    Replay_save_time save_time;
    int32_t mode;                     // the match mode playback hands to the match setup
    int32_t level;                    // a level byte of the client's game flow (9: network match)
    uint8_t rule[REPLAY_RULE_BYTES];  // the first 636 bytes of the match's _GAMERULE
    _PLAYERTABLE table;
};
static_assert(sizeof(Replay_settings) == 2524);
static_assert(offsetof(Replay_settings, save_time) == 512 && offsetof(Replay_settings, mode) == 528);
static_assert(offsetof(Replay_settings, level) == 532 && offsetof(Replay_settings, rule) == 536);
static_assert(offsetof(Replay_settings, table) == 1172);

// One compressed record of a chunk list: its packed bytes lie in the list's store.
struct Replay_chunk {
    int32_t frame;
    uint32_t packed_size;
    uint32_t raw_size;
    size_t offset;                    // of the packed bytes in Replay_chunk_list::packed
};

// The compressed records of one kind, oldest first, with a read cursor. The packed
// bytes of every chunk lie back to back in one store, so a long match costs no
// allocation per record.
struct Replay_chunk_list {
    static constexpr size_t NO_CURSOR = SIZE_MAX;
    std::vector<Replay_chunk> chunks;
    std::vector<uint8_t> packed;
    size_t cursor = NO_CURSOR;        // the chunk the next in-order read takes

    int32_t count() const { return static_cast<int32_t>(chunks.size()); }
    const uint8_t* bytes_of(const Replay_chunk& c) const { return packed.data() + c.offset; }
};

// A replay in memory: what a recording collects and what a file is read into.
struct _REPLAY {
    uint8_t reserved[512];
    Replay_save_time save_time;
    int32_t mode;
    int32_t level;
    uint32_t format_date;             // set by the reader
    _GAMERULE rule;                   // its first 636 bytes are kept
    _PLAYERTABLE table;
    Replay_chunk_list statuses;       // _FRAMESTATUS records
    Replay_chunk_list snapshots;      // _SNAPSHOT records

    _REPLAY() { init(); }
    // No chunks, reserved block zero, mode 0, level 10, the default rule, the start
    // table initialised, no format date.
    void init();
    // The chunk counts a file of this container announces: what the lists hold.
    int32_t status_count() const { return statuses.count(); }
    int32_t snapshot_count() const { return snapshots.count(); }
    // The rule as playback hands it to the match setup: the kept bytes over the
    // defaults, with no map number to fall back on (a replay names its map).
    _GAMERULE playback_rule() const;
};

// --- Chunk lists -------------------------------------------------------------------------
// Appends a copy of the packed bytes as the newest chunk. False (nothing appended)
// when memory runs out.
bool chunk_list_append(Replay_chunk_list& list, int32_t frame, uint32_t packed_size, uint32_t raw_size,
                       const uint8_t* packed_bytes);
// Frees every chunk; no cursor.
void chunk_list_clear(Replay_chunk_list& list);

// Compress the record and append it as the newest chunk with frame number n. On a
// compression failure prints "圧縮エラー" and appends nothing (false).
bool replay_record_status(Replay_chunk_list& list, int32_t n, const _FRAMESTATUS& record);
bool replay_record_snapshot(Replay_chunk_list& list, int32_t n, const _SNAPSHOT& record);

// The in-order reads of playback: the chunk at the cursor (the oldest one when no
// chunk was read yet) when it has frame number n, inflated into out; the cursor then
// moves to the next chunk. False, cursor unchanged, when that chunk is missing or has
// another number; false with "伸長にしっぱいした 2" (status) or "… 3" (snapshot) when
// it does not inflate to exactly its record.
bool replay_read_status(int32_t n, Replay_chunk_list& list, _FRAMESTATUS& out);
bool replay_read_snapshot(int32_t n, Replay_chunk_list& list, _SNAPSHOT& out);
// True when the chunk the next in-order read takes has frame number n.
bool replay_chunk_due(const Replay_chunk_list& list, int32_t n);
// Finds the status chunk of frame n from the oldest and reads it (a jump): true when
// found and inflated; the cursor then follows it. Not found: false, no cursor.
bool replay_seek_status(int32_t n, Replay_chunk_list& list, _FRAMESTATUS& out);

// --- Files -------------------------------------------------------------------------------
// The bytes of the file a container makes, at most max_size: a recording that does not
// fit keeps its frames from the first up to the last that fits whole (one line says
// so). False with "圧縮エラー" printed when the settings block does not compress.
bool replay_file_bytes(const _REPLAY& replay, std::vector<uint8_t>& out, uint64_t max_size = REPLAY_FILE_MAX_SIZE);
// Writes the file: 1 written, 0 failed (nothing left under the name or its temporary
// name; a file of that name that was there keeps its old contents). The bytes go to a
// temporary file beside it that replaces the name only once every byte is on disk.
int replay_write_file(const std::string& name, const _REPLAY& replay);
// Reads a file into the container (cleared first). REPLAY_READ_OK, or the code of the
// refusal with the reason in why (when given; otherwise the reason is printed as one
// line). Every size and count is held to the bytes the file has, every chunk to its
// record's raw size, snapshot frame numbers to 1..N, status frame numbers rising within
// 1..N (a server's match log keeps a status only for the frames whose status changed;
// a recording of every frame has them all), the level to 0..REPLAY_LEVEL_MAX, the
// computer players to the table's count, and the rule and start table to the checks
// of a match start; a refused file leaves the container empty.
// A file larger than max_size is refused.
int replay_read_file(const std::string& name, _REPLAY& replay, std::string* why = nullptr,
                     uint64_t max_size = REPLAY_FILE_MAX_SIZE);
// A file is read in bounded pieces (no mapping): one cut or written by another program
// while it is read is refused (REPLAY_READ_FAILED) with a reason that says so.
// The same over bytes in memory.
int replay_read_bytes(std::span<const uint8_t> bytes, _REPLAY& replay, std::string* why = nullptr);
// Tests: called with the file's name once replay_read_file has opened a file and taken
// its size, before its bytes are read (nullptr: nothing).
using Replay_read_hook = void (*)(const std::string& name);
void set_replay_read_hook(Replay_read_hook hook);

// "%02d%02d%02d%02d%02d%02d.dgl" of the year modulo 100, month, day, hour, minute and second.
std::string replay_file_name(const Replay_save_time& time);
// The paths in folder a save at that time may take, in order: the second's name, then
// the same with "_02", "_03" ... "_99", "_100" ... up to REPLAY_NAMES_PER_SECOND before
// ".dgl" (the replay list orders the numbers by their value).
std::vector<std::string> replay_names(const std::string& folder, const Replay_save_time& time);
// The first of those that nothing holds now (empty when all are taken); a save does
// not rely on it staying free, it claims its name as the file takes it.
std::string replay_free_name(const std::string& folder, const Replay_save_time& time);
// Takes the local time into the container's save time and writes the file under the
// first of those names that is free at the moment the file takes it, in the folder
// "log" under base_folder, made when missing: a save never replaces an earlier one,
// and two saves of the same second at once (two programs sharing the folder) both
// keep their file. The process's working folder is never changed. 1 written (path
// set), 0 failed (one line printed).
int replay_save(_REPLAY& replay, const std::string& base_folder, std::string* path = nullptr);
// The same at a given time (tests).
int replay_save_at(_REPLAY& replay, const std::string& base_folder, const Replay_save_time& time,
                   std::string* path = nullptr);
