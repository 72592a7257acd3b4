/*
 * Turns named byte buffers into one in-memory archive image, and can gather those buffers from a
 * folder tree. Sources usually flow from the folder walk, which converts names and reads bytes,
 * into the builder, which checks, encodes and appends each one. Nothing here writes to disk. Both
 * public functions report failure through the error text, and their output is complete only when
 * they return true.
 */
#include "data/pack_write.h"

#include "data/file_io.h"
#include "data/pack_format.h"
#include "data/zlib_buffer.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <zlib.h>

namespace qv {

namespace {

// The data an entry stores and its method.
void encode_entry(const Pack_source& s, std::vector<uint8_t>& out, uint32_t& method) {
    const auto n = static_cast<uint32_t>(s.bytes.size());
    out.clear();
    method = PACK_METHOD_STORED;
    // An empty automatic entry skips compression, since n - 1 would wrap around for n = 0.
    if (s.method == Pack_method::zlib || (s.method == Pack_method::automatic && n > 0)) {
        // Automatic keeps zlib only when the stream is smaller than the data.
        const uint32_t capacity =
            s.method == Pack_method::zlib ? static_cast<uint32_t>(compressBound(n)) : n - 1;
        out.resize(capacity);
        const uint32_t used = zlib_compress_into(s.bytes.data(), n, out.data(), capacity);
        if (used > 0) {
            out.resize(used);
            method = PACK_METHOD_ZLIB;
            return;
        }
    }
    // Reached for stored and empty automatic entries, and also when compression gave nothing that
    // fits; method still says stored here.
    out = s.bytes;
}

} // namespace

bool build_pack_archive(const std::vector<Pack_source>& sources, std::vector<uint8_t>& archive, std::string& error) {
    const uint64_t directory_end = PACK_HEADER_SIZE + uint64_t{PACK_RECORD_SIZE} * sources.size();
    if (directory_end > UINT32_MAX) {
        error = "too many entries";
        return false;
    }
    // The directory space is reserved first, so the archive's size is always the next entry's
    // offset. With two entries data starts at 12 + 2 * 52 = 116; if the first stores 10 bytes, the
    // second starts at 126.
    archive.assign(static_cast<size_t>(directory_end), 0);
    std::memcpy(archive.data(), PACK_MAGIC, sizeof PACK_MAGIC);
    const auto count = static_cast<uint32_t>(sources.size());
    std::memcpy(archive.data() + 8, &count, 4);

    std::vector<uint8_t> data;
    for (size_t i = 0; i < sources.size(); ++i) {
        const Pack_source& s = sources[i];
        // A 32-byte name would fill the field and leave no room for its terminating zero, which
        // comes from the zeroed record.
        if (s.name.empty() || s.name.size() >= PACK_NAME_SIZE) {
            error = "entry name must be 1 to 31 bytes: " + (s.label.empty() ? s.name : s.label);
            return false;
        }
        if (s.bytes.size() > PACK_MAX_FULL_SIZE) {
            error = "entry too large: " + (s.label.empty() ? s.name : s.label);
            return false;
        }
        Pack_directory_record r{};
        std::memcpy(r.name, s.name.data(), s.name.size());
        encode_entry(s, data, r.method);
        // Checked before the casts below, so the offset and stored size fit in 32 bits.
        if (archive.size() + data.size() > UINT32_MAX) {
            error = "archive larger than 4 GiB";
            return false;
        }
        r.stored_size = static_cast<uint32_t>(data.size());
        r.full_size = static_cast<uint32_t>(s.bytes.size());
        r.offset = static_cast<uint32_t>(archive.size());
        std::memcpy(archive.data() + PACK_HEADER_SIZE + i * PACK_RECORD_SIZE, &r, sizeof r);
        archive.insert(archive.end(), data.begin(), data.end());
    }
    return true;
}

bool collect_pack_folder(const std::string& folder, std::vector<Pack_source>& sources, std::string& error) {
    namespace fs = std::filesystem;
    sources.clear();
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec);
    if (ec) {
        error = "cannot read folder " + folder + ": " + ec.message();
        return false;
    }
    for (const fs::directory_entry& entry : it) {
        if (!entry.is_regular_file(ec)) continue;
        Pack_source s;
        s.label = fs::relative(entry.path(), folder, ec).generic_string();
        std::string windows_name = s.label;
        std::replace(windows_name.begin(), windows_name.end(), '/', '\\');
        // Only the conversion is checked here; the name's length is checked when the archive is
        // built.
        if (!utf8_to_cp932(windows_name, s.name)) {
            error = "file name has no CP932 form: " + s.label;
            return false;
        }
        bool too_large;
        if (!read_small_file(entry.path().string(), PACK_MAX_FULL_SIZE, s.bytes, too_large)) {
            error = (too_large ? "file too large: " : "cannot read: ") + s.label;
            return false;
        }
        sources.push_back(std::move(s));
    }
    // Directory iteration has no specified order, so sorting keeps the entry order repeatable for
    // the same files.
    std::sort(sources.begin(), sources.end(),
              [](const Pack_source& a, const Pack_source& b) { return a.name < b.name; });
    return true;
}

} // namespace qv
