// Replay files are kept and passed around by players: a hostile one must be refused
// or read whole, never crash the reader. A file that is read must hold what the
// reader promises (counts within the file, every chunk of its record's size, frames
// 1..N, a start table playback can set up), every chunk must either inflate to its
// record or fail cleanly, and the container written out again must read back to the
// same file.
#include "fuzz/fuzz_common.h"
#include "game/replay/replay.h"

#include <cstdint>
#include <span>
#include <vector>

namespace {

void check_list(Replay_chunk_list& list, uint32_t raw_size, bool snapshots) {
    for (int32_t i = 0; i < list.count(); ++i) {
        const Replay_chunk& c = list.chunks[static_cast<size_t>(i)];
        if (c.frame != i + 1 || c.raw_size != raw_size || c.offset + c.packed_size > list.packed.size())
            __builtin_trap();
    }
    // Play the list through: a chunk that does not inflate stops the reads there.
    if (snapshots) {
        _SNAPSHOT out;
        for (int32_t n = 1; n <= list.count() && replay_read_snapshot(n, list, out); ++n) {
        }
    } else {
        _FRAMESTATUS out;
        for (int32_t n = 1; n <= list.count() && replay_read_status(n, list, out); ++n) {
        }
        if (list.count() > 0) replay_seek_status(list.count(), list, out);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _REPLAY replay;
    std::string why;
    const int code = replay_read_bytes(std::span<const uint8_t>(data, size), replay, &why);
    if (code != REPLAY_READ_OK) {
        if (why.empty() || replay.status_count() != 0 || replay.snapshot_count() != 0) __builtin_trap();
        return 0;
    }
    if (replay.table.count < 1 || replay.table.count > REPLAY_SNAPSHOT_SLOTS) __builtin_trap();
    const uint64_t least =
        (uint64_t(replay.status_count()) + uint64_t(replay.snapshot_count())) *
        (REPLAY_CHUNK_HEADER_SIZE + ZLIB_STREAM_MIN_SIZE);
    if (least > size) __builtin_trap();

    std::vector<uint8_t> again;
    if (!replay_file_bytes(replay, again)) __builtin_trap();
    _REPLAY reread;
    if (replay_read_bytes(again, reread, &why) != REPLAY_READ_OK) __builtin_trap();
    std::vector<uint8_t> third;
    if (!replay_file_bytes(reread, third) || third != again) __builtin_trap();

    check_list(replay.statuses, sizeof(_FRAMESTATUS), false);
    check_list(replay.snapshots, sizeof(_SNAPSHOT), true);
    return 0;
}
