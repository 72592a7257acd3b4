#include "data/pack.h"

#include "data/file_io.h"
#include "data/file_path.h"
#include "data/zlib_buffer.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The bytes of one loaded file. refs counts the handles that use it plus one
// while an archive entry caches it; the last reference frees it.
struct Pack_buffer {
    int32_t refs = 0;
    Pack_entry* entry = nullptr;  // the caching entry, or null
    uint8_t* bytes = nullptr;     // malloc'd
};

namespace {

// Guards the registry, every open archive and every buffer's counts. Never
// destroyed, so handles released during static destruction still find it.
std::mutex& pack_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

Pack_buffer* new_buffer(uint8_t* bytes, Pack_entry* entry) {
    auto* b = new Pack_buffer;
    b->refs = 1;
    b->entry = entry;
    b->bytes = bytes;
    return b;
}

void drop_reference(Pack_buffer* b) {
    if (--b->refs == 0) {
        std::free(b->bytes);
        delete b;
    }
}

void fill_handle(Pack_data& h, Pack_buffer* b, uint32_t size) {
    h.data = b->bytes;
    h.size = size;
    h.position = 0;
    h.buffer = b;
}

// Deflate cannot expand more than about 1032:1, so a zlib entry claiming more is
// lying about its size; nothing may claim more than the global cap.
bool full_size_believable(const Pack_entry& e) {
    if (e.full_size > PACK_MAX_FULL_SIZE) return false;
    return e.method != PACK_METHOD_ZLIB ||
           e.full_size <= uint64_t{e.stored_size} * PACK_MAX_ZLIB_RATIO + PACK_ZLIB_SLACK;
}

// True the first time a damage key is seen in this run: a damaged archive or entry
// is reported once, however often later loads try it again. The key names the file
// by its full path and its size and time stamps, so a file put in its place during
// the run is a new one.
bool first_report(const std::string& key) {
    static auto* m = new std::mutex;
    static auto* seen = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(*m);
    return seen->insert(key).second;
}

// Where an open file lies and which version of it this is.
std::string file_identity(int fd) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path);
    std::string identity(path, n > 0 ? static_cast<size_t>(n) : 0);
    struct stat st;
    if (fstat(fd, &st) == 0) {
        identity += '\n' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
                    std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
                    std::to_string(st.st_mtim.tv_nsec);
    }
    return identity;
}

} // namespace

std::string_view Pack_entry::name_view() const { return {name, strnlen(name, PACK_NAME_SIZE)}; }

// ---- Pack_data ------------------------------------------------------------

Pack_data::Pack_data(Pack_data&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      size(std::exchange(other.size, 0)),
      position(std::exchange(other.position, 0)),
      buffer(std::exchange(other.buffer, nullptr)) {}

Pack_data& Pack_data::operator=(Pack_data&& other) noexcept {
    if (this != &other) {
        release();
        data = std::exchange(other.data, nullptr);
        size = std::exchange(other.size, 0);
        position = std::exchange(other.position, 0);
        buffer = std::exchange(other.buffer, nullptr);
    }
    return *this;
}

void Pack_data::release() {
    if (buffer) {
        std::lock_guard<std::mutex> lock(pack_mutex());
        if (Pack_entry* e = buffer->entry) {
            if (--e->handle_count == 0) {
                // The entry stops caching: its reference goes with the last handle.
                e->cached = nullptr;
                buffer->entry = nullptr;
                drop_reference(buffer);
            }
        }
        drop_reference(buffer);
    }
    data = nullptr;
    size = position = 0;
    buffer = nullptr;
}

const Pack_entry* Pack_data::entry() const {
    if (!buffer) return nullptr;
    std::lock_guard<std::mutex> lock(pack_mutex());
    return buffer->entry;
}

// ---- Pack_file ------------------------------------------------------------

bool Pack_file::open(std::string_view archive_name) {
    close();
    refusal_.clear();
    std::string path;
    if (!qv::resolve_data_file(archive_name, path)) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // There but not readable (its mode, say): a refusal, though not said on the
        // console, where every later load would say it again.
        refusal_ = std::strerror(errno);
        return false;
    }
    return open_fd(fd, archive_name);
}

bool Pack_file::refuse_open(const char* why) {
    refusal_ = why;
    if (first_report(identity_ + '\n' + label_ + '\n' + why))
        qv::console_printf("pack %s: %s\n", qv::cp932_to_utf8(label_).c_str(), why);
    close();
    return false;
}

bool Pack_file::open_fd(int fd, std::string_view label) {
    close();
    refusal_.clear();
    fd_ = fd;
    label_ = label;
    identity_ = file_identity(fd_);
    read_count_ = 0;
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return refuse_open("not a regular file");
    file_size_ = static_cast<uint64_t>(st.st_size);

    uint8_t header[PACK_HEADER_SIZE];
    if (file_size_ < PACK_HEADER_SIZE || !qv::read_exact_at(fd_, header, sizeof header, 0) ||
        std::memcmp(header, PACK_MAGIC, sizeof PACK_MAGIC) != 0) {
        return refuse_open("not a VEXOPACK archive");
    }
    uint32_t count;
    std::memcpy(&count, header + 8, 4);
    const uint64_t directory_size = uint64_t{count} * PACK_RECORD_SIZE;
    if (PACK_HEADER_SIZE + directory_size > file_size_) return refuse_open("entry count runs past the end of the file");

    std::vector<Pack_directory_record> records(count);
    if (count > 0 && !qv::read_exact_at(fd_, records.data(), directory_size, PACK_HEADER_SIZE)) {
        return refuse_open("short read of the directory");
    }
    entries_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const Pack_directory_record& r = records[i];
        Pack_entry& e = entries_[i];
        std::memcpy(e.name, r.name, PACK_NAME_SIZE);
        e.stored_size = r.stored_size;
        e.method = r.method;
        e.full_size = r.full_size;
        e.offset = r.offset;
    }
    return true;
}

bool Pack_file::read_entry_data(Pack_entry& e) {
    const std::string damage_key = identity_ + '\n' + label_ + '\n' + std::string(e.name_view()) + '\n';
    auto refuse = [&](const char* why) {
        if (first_report(damage_key + why))
            qv::console_printf("pack %s: entry %s: %s\n", qv::cp932_to_utf8(label_).c_str(),
                               qv::cp932_to_utf8(e.name_view()).c_str(), why);
        return false;
    };
    if (e.method != PACK_METHOD_STORED && e.method != PACK_METHOD_ZLIB) return refuse("unknown method");
    if (uint64_t{e.offset} + e.stored_size > file_size_) return refuse("data runs past the end of the file");
    if (e.method == PACK_METHOD_STORED && e.stored_size != e.full_size) return refuse("stored size differs from full size");
    if (!full_size_believable(e)) return refuse("declared full size too large");

    auto* stored = static_cast<uint8_t*>(std::malloc(e.stored_size ? e.stored_size : 1));
    if (!stored) return refuse("out of memory");
    ++read_count_;
    if (!qv::read_exact_at(fd_, stored, e.stored_size, e.offset)) {
        std::free(stored);
        return refuse("short read");
    }
    uint8_t* bytes = stored;
    if (e.method == PACK_METHOD_ZLIB) {
        Zlib_buffer z;
        std::string failure;
        const bool ok = uncompress_buffer_quiet(z, e.full_size, stored, e.stored_size, failure);
        std::free(stored);
        if (!ok) {
            if (first_report(damage_key + failure)) qv::console_write(failure);
            return false;
        }
        bytes = z.take_output();
    }
    e.cached = new_buffer(bytes, &e);
    return true;
}

bool Pack_file::load_entry(std::string_view entry_name, Pack_data& handle) {
    // The handle comes in cleared (releasing here would take the lock the
    // registry already holds).
    for (Pack_entry& e : entries_) {
        if (e.name_view() != entry_name) continue;
        if (!e.cached && !read_entry_data(e)) return false;
        ++e.handle_count;
        ++e.cached->refs;
        fill_handle(handle, e.cached, e.full_size);
        return true;
    }
    return false;
}

void Pack_file::close() {
    for (Pack_entry& e : entries_) {
        if (!e.cached) continue;
        if (e.handle_count != 0) {
            qv::console_printf("%s::参照カウントが%dですがデータを消しときますよ\n",
                               qv::cp932_to_utf8(e.name_view()).c_str(), e.handle_count);
        }
        // The handles keep the data alive; only the entry's own reference goes.
        e.cached->entry = nullptr;
        drop_reference(e.cached);
        e.cached = nullptr;
        e.handle_count = 0;
    }
    entries_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    file_size_ = 0;
}

// ---- Pack_registry --------------------------------------------------------

bool Pack_registry::load(std::string_view archive_name, std::string_view entry_name, Pack_data& handle) {
    handle.release();
    {
        std::lock_guard<std::mutex> lock(pack_mutex());
        auto it = files_.find(archive_name);
        if (it == files_.end()) {
            auto file = std::make_unique<Pack_file>();
            if (file->open(archive_name)) it = files_.emplace(std::string(archive_name), std::move(file)).first;
        }
        if (it != files_.end() && it->second->load_entry(entry_name, handle)) return true;
    }
    return load_loose_file(archive_name, entry_name, handle);
}

void Pack_registry::close_all() {
    std::lock_guard<std::mutex> lock(pack_mutex());
    files_.clear();  // each Pack_file closes itself
}

const Pack_file* Pack_registry::find(std::string_view archive_name) const {
    std::lock_guard<std::mutex> lock(pack_mutex());
    auto it = files_.find(archive_name);
    return it == files_.end() ? nullptr : it->second.get();
}

Pack_registry::~Pack_registry() { close_all(); }

Pack_registry& pack_registry() {
    // Never destroyed: handles and other threads may outlive static destruction.
    static auto* registry = new Pack_registry;
    return *registry;
}

void pack_registry_delete() { pack_registry().close_all(); }

std::string pack_archive_refusal(std::string_view archive_name, std::string* path) {
    std::string found;
    if (!qv::resolve_data_file(archive_name, found)) return {};
    if (path) *path = found;
    Pack_file file;
    if (file.open(archive_name)) return {};
    return file.refusal();
}

bool pack_data_present(std::string_view archive_name) {
    std::string found;
    if (qv::resolve_data_file(archive_name, found)) return true;
    std::string folder;
    if (!qv::data_path_to_host(std::string(archive_name) + "_d", folder)) return false;
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- loose files ----------------------------------------------------------

bool load_loose_file(std::string_view archive_name, std::string_view entry_name, Pack_data& handle) {
    handle.release();
    std::string data_path;
    data_path.reserve(archive_name.size() + 3 + entry_name.size());
    data_path.append(archive_name).append("_d\\").append(entry_name);
    std::string path;
    if (!qv::resolve_data_file(data_path, path)) return false;

    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    auto refuse = [&](const char* why) {
        qv::console_printf("loose file %s: %s\n", path.c_str(), why);
        ::close(fd);
        return false;
    };
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse("not a regular file");
    if (static_cast<uint64_t>(st.st_size) > PACK_MAX_FULL_SIZE) return refuse("too large");
    const auto size = static_cast<uint32_t>(st.st_size);
    auto* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!bytes) return refuse("out of memory");
    if (!qv::read_exact_at(fd, bytes, size, 0)) {
        std::free(bytes);
        return refuse("short read");
    }
    ::close(fd);
    fill_handle(handle, new_buffer(bytes, nullptr), size);
    return true;
}
