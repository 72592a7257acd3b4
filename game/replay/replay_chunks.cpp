// The replay container and its chunk lists: recording compresses each record on its
// own, playback inflates them back in order.
#include "data/zlib_buffer.h"
#include "game/replay/replay.h"
#include "platform/os/console.h"

#include <cstring>
#include <new>

namespace {

constexpr const char* COMPRESS_ERROR = "圧縮エラー\n";
constexpr const char* STATUS_INFLATE_ERROR = "伸長にしっぱいした 2\n";
constexpr const char* SNAPSHOT_INFLATE_ERROR = "伸長にしっぱいした 3\n";

// Compresses size bytes straight into the tail of the list's store and appends the
// chunk. False (the store as it was) when the stream cannot be made.
bool record_chunk(Replay_chunk_list& list, int32_t n, const void* record, uint32_t size) {
    const size_t offset = list.packed.size();
    // The final size is unknown until the stream is made, so the store first grows by the worst
    // case and is trimmed afterwards.
    const uint32_t room = qv::zlib_compress_bound(size);
    try {
        list.packed.resize(offset + room);
        // Room for the entry is made before compressing, so the push_back below cannot throw and
        // leave packed bytes that no chunk owns.
        list.chunks.reserve(list.chunks.size() + 1);
    } catch (const std::bad_alloc&) {
        list.packed.resize(offset);
        qv::console_write(COMPRESS_ERROR);
        return false;
    }
    const uint32_t used = qv::zlib_compress_into(record, size, list.packed.data() + offset, room);
    // Trimming comes before the failure check because used is 0 on failure, which puts the store
    // back to offset. With offset 100 and used 40 the store ends at 140, where the next chunk
    // starts.
    list.packed.resize(offset + used);
    if (used == 0) {
        qv::console_write(COMPRESS_ERROR);
        return false;
    }
    list.chunks.push_back(Replay_chunk{n, used, size, offset});
    return true;
}

// Inflates chunk c into out, which must be exactly its raw size.
bool inflate_chunk(const Replay_chunk_list& list, const Replay_chunk& c, void* out, uint32_t size) {
    return c.raw_size == size &&
           qv::zlib_uncompress_into(list.bytes_of(c), c.packed_size, static_cast<uint8_t*>(out), size);
}

// The in-order read shared by both record kinds.
bool read_in_order(int32_t n, Replay_chunk_list& list, void* out, uint32_t size, const char* failure) {
    size_t at = list.cursor;
    if (at == Replay_chunk_list::NO_CURSOR) {
        if (list.chunks.empty() || list.chunks.front().frame != n) return false;
        at = 0;
        // Set only once the oldest chunk matches. If it then fails to inflate, the cursor stays 0,
        // which selects the same chunk as NO_CURSOR.
        list.cursor = 0;
    }
    // Nothing is skipped to reach n. With frames 1, 4, 5 and the cursor at 1, asking for 2 or 3
    // fails and leaves the cursor, and asking for 4 succeeds and moves it to 2.
    if (at >= list.chunks.size() || list.chunks[at].frame != n) return false;
    if (!inflate_chunk(list, list.chunks[at], out, size)) {
        qv::console_write(failure);
        return false;
    }
    // After the last chunk the cursor equals the chunk count, not NO_CURSOR, so further reads fail
    // instead of starting over.
    list.cursor = at + 1;
    return true;
}

} // namespace

void _SNAPSHOT::init() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

// Serves the constructor, the start of a read and a refused read, so a member left out here would
// keep its value from the previous replay.
void _REPLAY::init() {
    std::memset(reserved, 0, sizeof reserved);
    save_time = Replay_save_time{};
    mode = 0;
    level = REPLAY_DEFAULT_LEVEL;
    format_date = 0;
    rule.set_defaults();
    table.init();
    chunk_list_clear(statuses);
    chunk_list_clear(snapshots);
}

_GAMERULE _REPLAY::playback_rule() const {
    _GAMERULE r;
    r.set_defaults();
    // Only the kept bytes are copied; whatever lies beyond them in the rule stays at its default.
    std::memcpy(static_cast<void*>(&r), &rule, REPLAY_RULE_BYTES);
    r.map_number = -1;
    return r;
}

// packed_bytes must not point into this list's own store, which may move while it grows.
bool chunk_list_append(Replay_chunk_list& list, int32_t frame, uint32_t packed_size, uint32_t raw_size,
                       const uint8_t* packed_bytes) {
    const size_t offset = list.packed.size();
    try {
        list.chunks.reserve(list.chunks.size() + 1);
        list.packed.insert(list.packed.end(), packed_bytes, packed_bytes + packed_size);
    } catch (const std::bad_alloc&) {
        list.packed.resize(offset);
        return false;
    }
    list.chunks.push_back(Replay_chunk{frame, packed_size, raw_size, offset});
    return true;
}

void chunk_list_clear(Replay_chunk_list& list) {
    // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
    std::vector<Replay_chunk>().swap(list.chunks);
    std::vector<uint8_t>().swap(list.packed);
    list.cursor = Replay_chunk_list::NO_CURSOR;
}

// The chunk is numbered by n; record.frame is not compared with it.
bool replay_record_status(Replay_chunk_list& list, int32_t n, const _FRAMESTATUS& record) {
    return record_chunk(list, n, &record, sizeof record);
}

bool replay_record_snapshot(Replay_chunk_list& list, int32_t n, const _SNAPSHOT& record) {
    return record_chunk(list, n, &record, sizeof record);
}

bool replay_read_status(int32_t n, Replay_chunk_list& list, _FRAMESTATUS& out) {
    return read_in_order(n, list, &out, sizeof out, STATUS_INFLATE_ERROR);
}

bool replay_read_snapshot(int32_t n, Replay_chunk_list& list, _SNAPSHOT& out) {
    return read_in_order(n, list, &out, sizeof out, SNAPSHOT_INFLATE_ERROR);
}

bool replay_chunk_due(const Replay_chunk_list& list, int32_t n) {
    // Must pick the same chunk as read_in_order. True says nothing about whether that chunk
    // inflates.
    const size_t at = list.cursor == Replay_chunk_list::NO_CURSOR ? 0 : list.cursor;
    return at < list.chunks.size() && list.chunks[at].frame == n;
}

bool replay_seek_status(int32_t n, Replay_chunk_list& list, _FRAMESTATUS& out) {
    list.cursor = Replay_chunk_list::NO_CURSOR;
    for (size_t i = 0; i < list.chunks.size(); ++i) {
        if (list.chunks[i].frame != n) continue;
        // Set before inflating, so a failure leaves the cursor on the broken chunk. With frames 1,
        // 4, 9, seeking 4 ends with the cursor at 2, and the next in-order read takes 9.
        list.cursor = i;
        if (!inflate_chunk(list, list.chunks[i], &out, sizeof out)) {
            qv::console_write(STATUS_INFLATE_ERROR);
            return false;
        }
        list.cursor = i + 1;
        return true;
    }
    return false;
}
