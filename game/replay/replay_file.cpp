// The ".dgl" replay file: writer, reader and naming.
#include "data/file_io.h"
#include "data/zlib_buffer.h"
#include "game/match/match.h"
#include "game/replay/replay.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

namespace {

constexpr uint8_t MAGIC[4] = {'O', 'X', 'E', 'V'};
constexpr uint8_t SIGNATURE[4] = {'B', 'A', 'B', 'A'};
constexpr uint32_t SIGNATURE_OFFSET = 32;
constexpr uint32_t DATE_OFFSET = 36;
constexpr uint32_t STATUS_COUNT_OFFSET = 120;
constexpr uint32_t SNAPSHOT_COUNT_OFFSET = 124;
constexpr const char* COMPRESS_ERROR = "圧縮エラー\n";
constexpr const char* SETTINGS_INFLATE_ERROR = "伸長にしっぱいした 4";

void store_u32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t load_u32(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

Replay_settings settings_of(const _REPLAY& r) {
    Replay_settings s;
    std::memcpy(s.reserved, r.reserved, sizeof s.reserved);
    s.save_time = r.save_time;
    s.mode = r.mode;
    s.level = r.level;
    std::memcpy(s.rule, &r.rule, sizeof s.rule);
    s.table = r.table;
    return s;
}

// Reads the file's bytes front to back, from memory or from an open file; every read
// is held to what is left of the size the file had when opened. A file that ends
// before that size (another program cut it meanwhile) makes the read fail and the
// reader say so (changed()).
class Byte_reader {
public:
    explicit Byte_reader(std::span<const uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}
    Byte_reader(const qv::Read_file& file, const std::string& name)
        : fd_(file.fd()), size_(file.size()), name_(name) {}
    uint64_t left() const { return size_ - at_; }
    uint64_t at() const { return at_; }
    bool u32(uint32_t& v) {
        uint8_t b[4];
        if (!read(b, sizeof b)) return false;
        v = load_u32(b);
        return true;
    }
    // The next n bytes into out; false when the file has fewer.
    bool read(void* out, uint64_t n) {
        if (left() < n || changed_) return false;
        auto* to = static_cast<uint8_t*>(out);
        if (fd_ < 0) {
            std::memcpy(to, bytes_.data() + at_, static_cast<size_t>(n));
            at_ += n;
            return true;
        }
        while (n > 0) {
            if (window_at_ == window_.size()) {
                // A large read goes straight to its place; small ones share one window.
                if (n >= WINDOW) return read_file(to, n);
                const size_t want = static_cast<size_t>(std::min<uint64_t>(WINDOW, left()));
                window_.resize(want);
                window_at_ = 0;
                if (!qv::read_exact_at(fd_, window_.data(), want, at_)) {
                    window_.clear();
                    return cut();
                }
            }
            const size_t k = static_cast<size_t>(std::min<uint64_t>(n, window_.size() - window_at_));
            std::memcpy(to, window_.data() + window_at_, k);
            window_at_ += k;
            at_ += k;
            to += k;
            n -= k;
        }
        return true;
    }
    bool changed() const { return changed_; }
    std::string changed_reason() const {
        return name_ + " changed while it was read: it ends before byte " + std::to_string(at_ + 1) + " of the " +
               std::to_string(size_) + " it had when opened";
    }

private:
    static constexpr uint64_t WINDOW = uint64_t{1} << 20;

    bool read_file(uint8_t* to, uint64_t n) {
        if (!qv::read_exact_at(fd_, to, static_cast<size_t>(n), at_)) return cut();
        at_ += n;
        return true;
    }
    bool cut() {
        changed_ = true;
        return false;
    }

    std::span<const uint8_t> bytes_;
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t at_ = 0;
    std::string name_;
    std::vector<uint8_t> window_;
    size_t window_at_ = 0;
    bool changed_ = false;
};

// The reading of one file; refuse() keeps the first reason.
struct Reading {
    _REPLAY& replay;
    Byte_reader& in;
    std::string why;

    // A file cut while it was read is refused for that, whatever the read that met it.
    int refuse(int code, std::string reason) {
        if (in.changed()) {
            code = REPLAY_READ_FAILED;
            reason = in.changed_reason();
        }
        why = std::move(reason);
        replay.init();
        return code;
    }

    // Reads count chunks of one list; each must hold a record of raw_size bytes and
    // carry the frame number after the one before, from 1 (every_frame), or only a
    // frame number above the one before, from 1 (a list with a record for some frames
    // only: the statuses of a server's match log).
    int read_list(uint32_t count, uint32_t raw_size, const char* kind, Replay_chunk_list& list, bool every_frame) {
        try {
            list.chunks.reserve(count);
            // The packed bytes of the snapshots are most of a file: their store is made
            // once, at most what is left, so that it never grows by copying itself.
            if (every_frame) list.packed.reserve(static_cast<size_t>(in.left()));
        } catch (const std::bad_alloc&) {
            return refuse(REPLAY_READ_FAILED, std::string("no memory for ") + std::to_string(count) + " " + kind +
                                                  " chunks");
        }
        for (uint32_t i = 0; i < count; ++i) {
            const std::string which = std::string(kind) + " chunk " + std::to_string(i + 1);
            uint32_t raw = 0, packed = 0, frame = 0;
            if (!in.u32(raw) || !in.u32(packed) || !in.u32(frame))
                return refuse(REPLAY_READ_FAILED, "the file ends inside " + which);
            if (raw != raw_size)
                return refuse(REPLAY_READ_FAILED, which + " holds " + std::to_string(raw) + " bytes, not the " +
                                                      std::to_string(raw_size) + " of its record");
            if (every_frame && frame != i + 1)
                return refuse(REPLAY_READ_FAILED, which + " has frame number " + std::to_string(frame) + ", not " +
                                                      std::to_string(i + 1));
            const uint32_t previous = list.chunks.empty() ? 0 : static_cast<uint32_t>(list.chunks.back().frame);
            if (!every_frame && (frame <= previous || frame > INT32_MAX))
                return refuse(REPLAY_READ_FAILED, which + " has frame number " + std::to_string(frame) +
                                                      ", not after " + std::to_string(previous));
            if (packed < ZLIB_STREAM_MIN_SIZE)
                return refuse(REPLAY_READ_FAILED, which + " has " + std::to_string(packed) +
                                                      " packed bytes, too few for a compressed record");
            if (packed > in.left())
                return refuse(REPLAY_READ_FAILED, which + " announces " + std::to_string(packed) +
                                                      " bytes, more than the file has left");
            // The packed bytes are read straight into the list's store.
            const size_t offset = list.packed.size();
            try {
                list.packed.resize(offset + packed);
                list.chunks.reserve(list.chunks.size() + 1);
            } catch (const std::bad_alloc&) {
                return refuse(REPLAY_READ_FAILED, "no memory for " + which);
            }
            if (!in.read(list.packed.data() + offset, packed))
                return refuse(REPLAY_READ_FAILED, "the file ends inside " + which);
            list.chunks.push_back(Replay_chunk{static_cast<int32_t>(frame), packed, raw, offset});
        }
        return REPLAY_READ_OK;
    }

    int read() {
        replay.init();
        uint8_t header[REPLAY_HEADER_SIZE];
        if (!in.read(header, sizeof MAGIC) || std::memcmp(header, MAGIC, sizeof MAGIC) != 0)
            return refuse(REPLAY_READ_NO_MAGIC, "the file does not start with \"OXEV\"");
        if (!in.read(header + sizeof MAGIC, REPLAY_HEADER_SIZE - sizeof MAGIC))
            return refuse(REPLAY_READ_FAILED, "the file ends inside its header");
        if (std::memcmp(header + SIGNATURE_OFFSET, SIGNATURE, sizeof SIGNATURE) != 0)
            return refuse(REPLAY_READ_NO_SIGNATURE, "no \"BABA\" at offset 32");
        const uint32_t date = load_u32(header + DATE_OFFSET);
        if (date < REPLAY_OLDEST_DATE)
            return refuse(REPLAY_READ_TOO_OLD, "format date " + std::to_string(date) + " is older than " +
                                                   std::to_string(REPLAY_OLDEST_DATE));
        const uint32_t status_count = load_u32(header + STATUS_COUNT_OFFSET);
        const uint32_t snapshot_count = load_u32(header + SNAPSHOT_COUNT_OFFSET);

        // The settings block: exactly one Replay_settings.
        uint32_t raw = 0, packed = 0;
        if (!in.u32(raw) || !in.u32(packed)) return refuse(REPLAY_READ_FAILED, "the file ends before its settings");
        if (raw != sizeof(Replay_settings))
            return refuse(REPLAY_READ_FAILED, "the settings hold " + std::to_string(raw) + " bytes, not " +
                                                  std::to_string(sizeof(Replay_settings)));
        if (packed > in.left())
            return refuse(REPLAY_READ_FAILED, "the settings announce " + std::to_string(packed) +
                                                  " bytes, more than the file has left");
        std::vector<uint8_t> packed_settings;
        try {
            packed_settings.resize(packed);
        } catch (const std::bad_alloc&) {
            return refuse(REPLAY_READ_FAILED, "no memory for the settings");
        }
        if (!in.read(packed_settings.data(), packed))
            return refuse(REPLAY_READ_FAILED, "the file ends inside its settings");
        Replay_settings s;
        if (!qv::zlib_uncompress_into(packed_settings.data(), packed, reinterpret_cast<uint8_t*>(&s), sizeof s))
            return refuse(REPLAY_READ_FAILED, SETTINGS_INFLATE_ERROR);

        // Every chunk takes at least its 12-byte header and the smallest zlib stream:
        // counts the file cannot hold are refused before anything is reserved for them.
        const uint64_t least =
            (uint64_t{status_count} + snapshot_count) * (REPLAY_CHUNK_HEADER_SIZE + ZLIB_STREAM_MIN_SIZE);
        if (least > in.left())
            return refuse(REPLAY_READ_FAILED, "the header announces " + std::to_string(status_count) + " + " +
                                                  std::to_string(snapshot_count) +
                                                  " chunks, more than the file can hold");

        if (s.mode < 0 || s.mode > UINT16_MAX)
            return refuse(REPLAY_READ_FAILED, "the match mode " + std::to_string(s.mode) + " is out of range");
        // The level byte becomes the playing client's difficulty: one it knows, no other.
        if (s.level < 0 || s.level > REPLAY_LEVEL_MAX)
            return refuse(REPLAY_READ_FAILED, "the level " + std::to_string(s.level) + " is outside 0 to " +
                                                  std::to_string(REPLAY_LEVEL_MAX));
        std::memcpy(replay.reserved, s.reserved, sizeof replay.reserved);
        replay.save_time = s.save_time;
        replay.mode = s.mode;
        replay.level = s.level;
        replay.format_date = date;
        std::memcpy(static_cast<void*>(&replay.rule), s.rule, sizeof s.rule);
        replay.table = s.table;
        const _GAMERULE rule = replay.playback_rule();
        std::string reason;
        if (!match_check_rule_and_table(replay.table.entries, replay.table.count, rule, reason))
            return refuse(REPLAY_READ_FAILED, "the match it holds cannot be played: " + reason);
        // The computer players follow the humans in the table: never more than it holds.
        if (replay.table.cpu_count < 0 || replay.table.cpu_count > replay.table.count)
            return refuse(REPLAY_READ_FAILED, "the table names " + std::to_string(replay.table.cpu_count) +
                                                  " computer players among " + std::to_string(replay.table.count));

        // Every frame has its snapshots; a status only where one was recorded, never
        // for a frame past the snapshots.
        int rc = read_list(status_count, sizeof(_FRAMESTATUS), "status", replay.statuses, false);
        if (rc != REPLAY_READ_OK) return rc;
        rc = read_list(snapshot_count, sizeof(_SNAPSHOT), "snapshot", replay.snapshots, true);
        if (rc != REPLAY_READ_OK) return rc;
        if (!replay.statuses.chunks.empty() && replay.statuses.chunks.back().frame > replay.snapshots.count())
            return refuse(REPLAY_READ_FAILED, "status chunk " + std::to_string(replay.statuses.count()) +
                                                  " has frame number " +
                                                  std::to_string(replay.statuses.chunks.back().frame) +
                                                  ", beyond the " + std::to_string(replay.snapshots.count()) +
                                                  " snapshot frames");
        // Bytes after the last chunk are not read (no chunk count covers them).
        return rc;
    }
};

int finish_read(int code, const std::string& reason, std::string* why) {
    if (code == REPLAY_READ_OK) return code;
    if (why)
        *why = reason;
    else if (reason == SETTINGS_INFLATE_ERROR)
        qv::console_printf("%s\n", reason.c_str());
    else
        qv::console_printf("replay: refused: %s\n", reason.c_str());
    return code;
}

} // namespace

namespace {

// How many chunks of each list a file of at most max_size bytes takes: the frames from
// 1 up to the last whose status and snapshots still fit, both lists cut at that frame
// (all of them when the whole recording fits). fixed is the size of header and settings.
struct Replay_cut {
    size_t statuses = 0, snapshots = 0;
    uint64_t bytes = 0;
};

Replay_cut replay_cut(const _REPLAY& replay, uint64_t fixed, uint64_t max_size) {
    auto chunk_bytes = [](const Replay_chunk& c) { return uint64_t{REPLAY_CHUNK_HEADER_SIZE} + c.packed_size; };
    Replay_cut whole;
    whole.statuses = replay.statuses.chunks.size();
    whole.snapshots = replay.snapshots.chunks.size();
    whole.bytes = fixed;
    for (const Replay_chunk& c : replay.statuses.chunks) whole.bytes += chunk_bytes(c);
    for (const Replay_chunk& c : replay.snapshots.chunks) whole.bytes += chunk_bytes(c);
    if (whole.bytes <= max_size) return whole;
    // Frame by frame, each frame's status (when it has one) with its snapshots.
    Replay_cut cut, next;
    next.bytes = fixed;
    const auto& statuses = replay.statuses.chunks;
    for (const Replay_chunk& snapshot : replay.snapshots.chunks) {
        while (next.statuses < statuses.size() && statuses[next.statuses].frame <= snapshot.frame)
            next.bytes += chunk_bytes(statuses[next.statuses++]);
        next.bytes += chunk_bytes(snapshot);
        ++next.snapshots;
        if (next.bytes > max_size) break;
        cut = next;
    }
    return cut;
}

} // namespace

namespace {

// What a file of a container starts with (header and settings block) and how many
// chunks of each list follow.
struct Replay_layout {
    uint8_t head[REPLAY_HEADER_SIZE + 8 + sizeof(Replay_settings) + 64];
    size_t head_size = 0;
    Replay_cut cut;
};

// False with "圧縮エラー" printed when the settings block does not compress.
bool replay_layout(const _REPLAY& replay, uint64_t max_size, Replay_layout& out) {
    const Replay_settings settings = settings_of(replay);
    uint8_t* const packed = out.head + REPLAY_HEADER_SIZE + 8;
    constexpr uint32_t room = sizeof(Replay_layout::head) - REPLAY_HEADER_SIZE - 8;
    static_assert(room >= sizeof settings + sizeof settings / 1000 + 13, "room for any stream");
    const uint32_t used = qv::zlib_compress_into(&settings, sizeof settings, packed, room);
    if (used == 0) {
        qv::console_write(COMPRESS_ERROR);
        return false;
    }
    // A match longer than a file may hold keeps its first frames: the reader takes
    // every file the writer makes.
    out.cut = replay_cut(replay, uint64_t{REPLAY_HEADER_SIZE} + 8 + used, max_size);
    if (out.cut.snapshots < replay.snapshots.chunks.size() || out.cut.statuses < replay.statuses.chunks.size())
        qv::console_printf("replay: the match is longer than a replay file holds (%llu bytes): its first %zu of %zu "
                           "frames are kept\n",
                           static_cast<unsigned long long>(max_size), out.cut.snapshots,
                           replay.snapshots.chunks.size());
    std::memset(out.head, 0, REPLAY_HEADER_SIZE);
    std::memcpy(out.head, MAGIC, sizeof MAGIC);
    std::memcpy(out.head + SIGNATURE_OFFSET, SIGNATURE, sizeof SIGNATURE);
    store_u32(out.head + DATE_OFFSET, REPLAY_FORMAT_DATE);
    store_u32(out.head + STATUS_COUNT_OFFSET, static_cast<uint32_t>(out.cut.statuses));
    store_u32(out.head + SNAPSHOT_COUNT_OFFSET, static_cast<uint32_t>(out.cut.snapshots));
    store_u32(out.head + REPLAY_HEADER_SIZE, sizeof settings);
    store_u32(out.head + REPLAY_HEADER_SIZE + 4, used);
    out.head_size = REPLAY_HEADER_SIZE + 8 + used;
    return true;
}

// Hands the file's bytes to put, front to back: the head, then each kept chunk's
// 12-byte header and packed bytes. False as soon as put fails.
template <class Put>
bool put_file(const _REPLAY& replay, const Replay_layout& layout, Put&& put) {
    if (!put(layout.head, layout.head_size)) return false;
    auto put_list = [&](const Replay_chunk_list& list, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const Replay_chunk& c = list.chunks[i];
            uint8_t head[REPLAY_CHUNK_HEADER_SIZE];
            store_u32(head, c.raw_size);
            store_u32(head + 4, c.packed_size);
            store_u32(head + 8, static_cast<uint32_t>(c.frame));
            if (!put(head, sizeof head) || !put(list.bytes_of(c), c.packed_size)) return false;
        }
        return true;
    };
    return put_list(replay.statuses, layout.cut.statuses) && put_list(replay.snapshots, layout.cut.snapshots);
}

// The file's bytes to a write, gathered into pieces of about a mebibyte: the recording
// is never copied whole.
qv::Byte_producer file_pieces(const _REPLAY& replay, const Replay_layout& layout) {
    return [&replay, &layout](const qv::Byte_sink& sink) {
        constexpr size_t PIECE = size_t{1} << 20;
        std::vector<uint8_t> piece;
        piece.reserve(PIECE);
        auto put = [&](const void* data, size_t size) {
            const auto* p = static_cast<const uint8_t*>(data);
            if (piece.size() + size > PIECE) {
                if (!piece.empty() && !sink(piece.data(), piece.size())) return false;
                piece.clear();
                if (size >= PIECE) return sink(p, size);
            }
            piece.insert(piece.end(), p, p + size);
            return true;
        };
        return put_file(replay, layout, put) && (piece.empty() || sink(piece.data(), piece.size()));
    };
}

} // namespace

bool replay_file_bytes(const _REPLAY& replay, std::vector<uint8_t>& out, uint64_t max_size) {
    Replay_layout layout;
    if (!replay_layout(replay, max_size, layout)) return false;
    out.clear();
    out.reserve(static_cast<size_t>(layout.cut.bytes));
    return put_file(replay, layout, [&out](const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
        return true;
    });
}

int replay_write_file(const std::string& name, const _REPLAY& replay) {
    Replay_layout layout;
    if (!replay_layout(replay, REPLAY_FILE_MAX_SIZE, layout)) return 0;
    std::string error;
    try {
        if (!qv::write_file_replacing(name, file_pieces(replay, layout), error)) {
            qv::console_printf("replay: %s\n", error.c_str());
            return 0;
        }
    } catch (const std::bad_alloc&) {
        qv::console_printf("replay: no memory to write %s\n", name.c_str());
        return 0;
    }
    return 1;
}

int replay_read_bytes(std::span<const uint8_t> bytes, _REPLAY& replay, std::string* why) {
    Byte_reader in(bytes);
    Reading reading{replay, in, {}};
    const int code = reading.read();
    return finish_read(code, reading.why, why);
}

namespace {
Replay_read_hook read_hook = nullptr;
} // namespace

void set_replay_read_hook(Replay_read_hook hook) { read_hook = hook; }

int replay_read_file(const std::string& name, _REPLAY& replay, std::string* why, uint64_t max_size) {
    replay.init();
    // The file is read in bounded pieces, each chunk's packed bytes straight into the
    // container: a long match is held once, and a file another program cuts or
    // rewrites while it is read is refused, never a fault.
    qv::Read_file file;
    std::string error;
    if (!file.open(name, max_size, error)) {
        if (file.too_large())
            return finish_read(REPLAY_READ_FAILED,
                               name + " is larger than " + std::to_string(max_size) + " bytes", why);
        return finish_read(REPLAY_READ_CANNOT_OPEN, "cannot open " + name + " for reading", why);
    }
    if (read_hook) read_hook(name);
    Byte_reader in(file, name);
    Reading reading{replay, in, {}};
    int code = reading.read();
    // Bytes that stayed in place may still have been written over meanwhile.
    if (code == REPLAY_READ_OK && !file.unchanged())
        code = reading.refuse(REPLAY_READ_FAILED, name + " changed while it was read");
    return finish_read(code, reading.why, why);
}

std::string replay_file_name(const Replay_save_time& t) {
    char name[64];
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d%02d.dgl", t.year % 100, t.month, t.day, t.hour, t.minute,
                  t.second);
    return name;
}

namespace {

// A name replay_names gives: twelve digits, "_02" to "_99" or nothing, ".dgl".
bool is_replay_save_name(std::string_view name) {
    auto digits = [&name](size_t from, size_t n) {
        for (size_t i = from; i < from + n; ++i)
            if (name[i] < '0' || name[i] > '9') return false;
        return true;
    };
    if (name.size() == 16) return digits(0, 12) && name.substr(12) == ".dgl";
    return name.size() == 19 && digits(0, 12) && name[12] == '_' && digits(13, 2) && name.substr(15) == ".dgl";
}

} // namespace

std::vector<std::string> replay_names(const std::string& folder, const Replay_save_time& time) {
    // The second's own name first, then "_02", "_03" ... before the extension: the
    // listing orders the numbers by their value, so it keeps the order of the saves.
    const std::string base = replay_file_name(time);
    const std::string stem = base.substr(0, base.size() - 4);
    std::vector<std::string> names;
    names.reserve(REPLAY_NAMES_PER_SECOND);
    for (int n = 1; n <= REPLAY_NAMES_PER_SECOND; ++n) {
        char suffix[16] = "";
        if (n > 1) std::snprintf(suffix, sizeof suffix, "_%02d", n);
        names.push_back(folder + "/" + stem + suffix + ".dgl");
    }
    return names;
}

std::string replay_free_name(const std::string& folder, const Replay_save_time& time) {
    for (const std::string& path : replay_names(folder, time)) {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !ec) return path;
    }
    return {};
}

int replay_save_at(_REPLAY& replay, const std::string& base_folder, const Replay_save_time& time, std::string* path) {
    replay.save_time = time;
    const std::string folder = (base_folder.empty() ? std::string(".") : base_folder) + "/" + REPLAY_FOLDER;
    std::string error;
    if (!qv::make_folder(folder, error)) {
        qv::console_printf("replay: %s\n", error.c_str());
        return 0;
    }
    Replay_layout layout;
    if (!replay_layout(replay, REPLAY_FILE_MAX_SIZE, layout)) return 0;
    // The name is claimed as the file takes it: another save of the same second (a
    // second program sharing the folder) that took it first makes this one go on to
    // the next name, and neither is written over.
    // Leftovers of replay saves of other seconds that were killed go as well (the
    // write itself removes those of this second's names); nothing else there.
    qv::remove_stale_temporary_files(folder, is_replay_save_name);
    std::string chosen;
    try {
        if (!qv::write_file_new(replay_names(folder, time), file_pieces(replay, layout), chosen, error)) {
            qv::console_printf("replay: %s\n", error.c_str());
            return 0;
        }
    } catch (const std::bad_alloc&) {
        qv::console_printf("replay: no memory to write %s\n", replay_file_name(time).c_str());
        return 0;
    }
    if (path) *path = chosen;
    return 1;
}

int replay_save(_REPLAY& replay, const std::string& base_folder, std::string* path) {
    const qv::Local_time now = qv::local_time_now();
    Replay_save_time t;
    t.year = static_cast<uint16_t>(now.year);
    t.month = static_cast<uint16_t>(now.month);
    t.day_of_week = static_cast<uint16_t>(now.day_of_week);
    t.day = static_cast<uint16_t>(now.day);
    t.hour = static_cast<uint16_t>(now.hour);
    t.minute = static_cast<uint16_t>(now.minute);
    t.second = static_cast<uint16_t>(now.second);
    t.milliseconds = static_cast<uint16_t>(now.millisecond);
    return replay_save_at(replay, base_folder, t, path);
}
