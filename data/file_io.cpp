#include "data/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

bool read_exact_at(int fd, void* buffer, size_t n, uint64_t offset) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        ssize_t got = pread(fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

namespace {

// Writes all n bytes (retrying short writes and interruptions). 0, or the errno of
// the failure (ENOSPC when the disk takes nothing more).
int write_all(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return put < 0 ? errno : ENOSPC;
        p += put;
        n -= static_cast<size_t>(put);
    }
    return 0;
}

std::string failure(const char* what, const std::string& path, int err) {
    return std::string("cannot ") + what + " " + path + ": " + std::strerror(err);
}

} // namespace

bool read_small_file(const std::string& path, size_t max_size, std::vector<uint8_t>& bytes, bool& too_large) {
    too_large = false;
    // Non-blocking, so that a pipe put in the file's place is refused, not waited on.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && static_cast<uint64_t>(st.st_size) > max_size) {
        too_large = true;
        ok = false;
    }
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        ok = read_exact_at(fd, bytes.data(), bytes.size(), 0);
    }
    close(fd);
    if (!ok) bytes.clear();
    return ok;
}

namespace {

// Opens a file for reading: an open descriptor of a regular file (st filled), or -1 with
// error set (missing set when there is nothing of that name). Non-blocking, so that a
// pipe put in the file's place is refused, not waited on.
int open_regular(const std::string& path, struct stat& st, std::string& error, bool* missing = nullptr) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (missing) *missing = errno == ENOENT;
        error = failure("open", path, errno);
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

Read_file::~Read_file() {
    if (fd_ >= 0) close(fd_);
}

bool Read_file::open(const std::string& path, uint64_t max_size, std::string& error) {
    struct stat st;
    const int fd = open_regular(path, st, error);
    if (fd < 0) return false;
    if (static_cast<uint64_t>(st.st_size) > max_size) {
        too_large_ = true;
        error = path + " is larger than " + std::to_string(max_size) + " bytes";
        close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    mtime_sec_ = st.st_mtim.tv_sec;
    mtime_nsec_ = st.st_mtim.tv_nsec;
    return true;
}

bool Read_file::unchanged() const {
    struct stat st;
    return fd_ >= 0 && fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) == size_ &&
           st.st_mtim.tv_sec == mtime_sec_ && st.st_mtim.tv_nsec == mtime_nsec_;
}

bool read_file_start(const std::string& path, size_t max_size, std::vector<uint8_t>& bytes, bool& missing,
                     std::string& error) {
    bytes.clear();
    missing = false;
    struct stat st;
    const int fd = open_regular(path, st, error, &missing);
    if (fd < 0) return false;
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), max_size)));
    errno = 0;
    const bool ok = read_exact_at(fd, bytes.data(), bytes.size(), 0);
    if (!ok) error = errno ? failure("read", path, errno) : path + " ended before its size";
    close(fd);
    if (!ok) bytes.clear();
    return ok;
}

std::string kept_copy_name(const std::string& path, int n) {
    return path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
}

bool link_target(const std::string& path, std::string& target, std::string& error) {
    std::string p = path;
    // As many links as the system itself follows in one path.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p;
            return true;
        }
        char named[PATH_MAX];
        const ssize_t n = readlink(p.c_str(), named, sizeof named);
        if (n < 0) {
            error = failure("read the link", p, errno);
            return false;
        }
        if (static_cast<size_t>(n) >= sizeof named || n == 0) {
            error = "cannot follow the link " + p + ": it names no usable path";
            return false;
        }
        std::string next(named, static_cast<size_t>(n));
        // A relative link is read from the link's own folder.
        const size_t slash = p.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next = p.substr(0, slash + 1) + next;
        p = std::move(next);
    }
    error = "cannot follow the link " + path + ": " + std::strerror(ELOOP);
    return false;
}

Write_refusal write_refusal(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return Write_refusal::none;
    if (!S_ISREG(st.st_mode)) return Write_refusal::not_regular;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Write_refusal::read_only;
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        return Write_refusal::read_only;
    return Write_refusal::none;
}

namespace {

// The folder part of a path (empty for a bare name: the working folder) and its last name.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}
std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string in_folder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}
const char* folder_or_here(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

std::atomic<Temporary_tag_source> tag_source{nullptr};

uint64_t random_tag() {
    if (const Temporary_tag_source source = tag_source.load()) return source();
    static std::atomic<uint64_t> counter{0};
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) r = 0;
    // The counter keeps two writes of one process apart even without random bytes.
    return r ^ (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
}

std::atomic<File_lock> lock_function{nullptr};

int flock_now(int fd, int how) { return lock_file(fd, how); }

// A temporary file being written: made new in its folder, locked while it lives.
struct Temporary_file {
    std::string path;
    int fd = -1;
    ~Temporary_file() { drop(); }
    // Removes the file (unless it was renamed away) and closes it.
    void drop() {
        if (fd < 0) return;
        if (!path.empty()) unlink(path.c_str());
        close(fd);
        fd = -1;
    }
    // The file is in place: close it, keeping the name.
    void keep() {
        path.clear();
        drop();
    }
};

// What a replaced file hands on to the file replacing it.
struct Old_file {
    bool present = false;
    struct stat st {};
};

bool create_temporary(const std::string& folder, const std::string& name, New_file_access access,
                      const Old_file& old, Temporary_file& temp, std::string& error) {
    const mode_t create_mode = old.present || access == New_file_access::owner_only ? 0600 : 0644;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = in_folder(folder, temporary_file_name(name, static_cast<long>(getpid()), random_tag()));
        // New and exclusive: nothing already there, a link or a pipe, is ever opened.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, create_mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = failure("create a temporary file for", in_folder(folder, name), errno);
            return false;
        }
        // The lock tells the clean-up of other writes that this file is alive. A
        // clean-up that took it in the moment before the lock has unlinked it: try again.
        // Where the file system takes no locks (a network mount without its lock
        // service) the write goes on unlocked: no clean-up can lock it either, so none
        // removes it.
        struct stat st;
        if (fstat(fd, &st) != 0) {
            error = failure("look at", path, errno);
            unlink(path.c_str());
            close(fd);
            return false;
        }
        if (flock_now(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink == 0) {
            close(fd);
            continue;
        }
        temp.path = path;
        temp.fd = fd;
        if (old.present) {
            // The owner and group of the file replaced where the system lets us (the
            // group when it is one of ours, both for the superuser), then its mode.
            // What is not ours to give stays ours; the mode below holds either way.
            if ((old.st.st_uid != st.st_uid || old.st.st_gid != st.st_gid) &&
                fchown(fd, old.st.st_uid, old.st.st_gid) != 0 && old.st.st_gid != st.st_gid)
                (void)!fchown(fd, static_cast<uid_t>(-1), old.st.st_gid);
            if (fchmod(fd, old.st.st_mode & 07777) != 0 && fchmod(fd, old.st.st_mode & 0777) != 0) {
                error = failure("set the mode of", path, errno);
                return false;
            }
        }
        return true;
    }
    error = "cannot create a temporary file for " + in_folder(folder, name) + ": every name tried is taken";
    return false;
}

bool fill_temporary(Temporary_file& temp, const Byte_producer& produce, std::string& error) {
    int err = 0;
    const Byte_sink put = [&](const void* data, size_t size) {
        if (err == 0) err = write_all(temp.fd, data, size);
        return err == 0;
    };
    const bool made = produce(put);
    if (err != 0) {
        error = failure("write", temp.path, err);
        return false;
    }
    if (!made) {
        error = "the bytes of " + temp.path + " could not be made";
        return false;
    }
    if (fsync(temp.fd) != 0) {
        error = failure("flush", temp.path, errno);
        return false;
    }
    return true;
}

// The folder's entry of a renamed file reaches the disk too.
void flush_folder(const std::string& folder) {
    const int fd = open(folder_or_here(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)!fsync(fd);
    close(fd);
}

// Gives the temporary file the name, unless something holds it already: 0 done,
// EEXIST taken, another errno a failure.
int claim_name(const std::string& temp, const std::string& name) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    // A file system without that rename: a second name (which never replaces), then the
    // temporary one goes.
    if (link(temp.c_str(), name.c_str()) == 0) {
        unlink(temp.c_str());
        return 0;
    }
    err = errno;
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS) return err;
    // Nor hard links: the name is taken by an empty file made exclusively, then replaced.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    close(fd);
    if (rename(temp.c_str(), name.c_str()) == 0) return 0;
    err = errno;
    unlink(name.c_str());
    return err;
}

} // namespace

void set_temporary_tag_source(Temporary_tag_source source) { tag_source.store(source); }

std::string temporary_file_name(const std::string& name, long pid, uint64_t tag) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld-%016llx.tmp", pid, static_cast<unsigned long long>(tag));
    return name.substr(0, std::min<size_t>(name.size(), 128)) + suffix;
}

bool is_temporary_file_name(std::string_view name) {
    constexpr std::string_view tail = ".tmp";
    if (name.size() < tail.size() || name.substr(name.size() - tail.size()) != tail) return false;
    name.remove_suffix(tail.size());
    // ".<pid>-<16 hex digits>" before the tail, after a name of at least one byte.
    if (name.size() < 16) return false;
    const std::string_view hex = name.substr(name.size() - 16);
    if (!std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    name.remove_suffix(16);
    if (name.empty() || name.back() != '-') return false;
    name.remove_suffix(1);
    size_t digits = 0;
    while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9')
        ++digits;
    if (digits == 0 || digits == name.size()) return false;
    return name[name.size() - 1 - digits] == '.' && name.size() - 1 - digits > 0;
}

int remove_stale_temporary_files(const std::string& folder, const std::function<bool(std::string_view)>& own_name) {
    DIR* dir = opendir(folder_or_here(folder));
    if (!dir) return 0;
    std::vector<std::string> candidates;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!is_temporary_file_name(name)) continue;
        // The name of the file the temporary one was for: what comes before ".<pid>-".
        const size_t dash = name.size() - 21;
        const size_t dot = name.rfind('.', dash - 1);
        if (own_name(name.substr(0, dot))) candidates.emplace_back(name);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& name : candidates) {
        const std::string path = in_folder(folder, name);
        // Never through a link, never waiting on a pipe.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // A write in progress holds its lock; a file nobody holds was left by a write
        // that ended without finishing. Only the very file locked is removed.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock_now(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
            unlink(path.c_str()) == 0)
            ++removed;
        close(fd);
    }
    return removed;
}

namespace {

// The leftovers of earlier writes of the named file (its name cut as temporary names cut it).
int remove_stale_temporary_files_of(const std::string& folder, const std::string& name) {
    const std::string stem = name.substr(0, std::min<size_t>(name.size(), 128));
    return remove_stale_temporary_files(folder, [&stem](std::string_view n) { return n == stem; });
}

Byte_producer whole(const void* data, size_t size) {
    return [data, size](const Byte_sink& put) { return put(data, size); };
}

} // namespace

bool write_file_replacing(const std::string& path, const void* data, size_t size, std::string& error,
                          New_file_access access) {
    return write_file_replacing(path, whole(data, size), error, access);
}

bool write_file_new(const std::vector<std::string>& names, const void* data, size_t size, std::string& chosen,
                    std::string& error, New_file_access access) {
    return write_file_new(names, whole(data, size), chosen, error, access);
}

bool write_file_replacing(const std::string& path, const Byte_producer& produce, std::string& error,
                          New_file_access access) {
    std::string target;
    if (!link_target(path, target, error)) return false;
    Old_file old;
    if (stat(target.c_str(), &old.st) == 0) {
        if (!S_ISREG(old.st.st_mode)) {
            error = target + " is not a regular file";
            return false;
        }
        old.present = true;
    }
    const std::string folder = folder_of(target);
    remove_stale_temporary_files_of(folder, name_of(target));
    Temporary_file temp;
    if (!create_temporary(folder, name_of(target), access, old, temp, error)) return false;
    if (!fill_temporary(temp, produce, error)) return false;
    if (rename(temp.path.c_str(), target.c_str()) != 0) {
        error = failure(("rename " + temp.path + " to").c_str(), target, errno);
        return false;
    }
    temp.keep();
    flush_folder(folder);
    return true;
}

bool write_file_new(const std::vector<std::string>& names, const Byte_producer& produce, std::string& chosen,
                    std::string& error, New_file_access access) {
    if (names.empty()) {
        error = "no name to write under";
        return false;
    }
    const std::string folder = folder_of(names.front());
    // The leftovers of earlier writes of any of these names.
    std::vector<std::string> stems;
    for (const std::string& name : names) stems.push_back(name_of(name).substr(0, 128));
    remove_stale_temporary_files(folder, [&stems](std::string_view n) {
        return std::find(stems.begin(), stems.end(), n) != stems.end();
    });
    Temporary_file temp;
    if (!create_temporary(folder, name_of(names.front()), access, Old_file{}, temp, error)) return false;
    if (!fill_temporary(temp, produce, error)) return false;
    for (const std::string& name : names) {
        const int err = claim_name(temp.path, name);
        if (err == EEXIST) continue;
        if (err != 0) {
            error = failure(("rename " + temp.path + " to").c_str(), name, err);
            return false;
        }
        temp.keep();
        flush_folder(folder);
        chosen = name;
        return true;
    }
    error = "every name from " + names.front() + " to " + names.back() + " is taken";
    return false;
}

bool keep_file_beside(const std::string& path, std::string& kept_as, std::string& error) {
    const std::string folder = folder_of(path);
    const std::string name = name_of(path);
    // The copy is written as every save is: a new temporary file beside it, flushed,
    // then given the first free name. It gets the original's owner and group where the
    // system allows and its permission bits (no more), so a file only its owner may
    // read stays so in its copy.
    struct stat st;
    const int in = open_regular(path, st, error);
    if (in >= 0) {
        Old_file old;
        old.present = true;
        old.st = st;
        old.st.st_mode &= 0777;
        remove_stale_temporary_files_of(folder, name);
        Temporary_file temp;
        // The bytes go in through the one fill every write uses, read piece by piece.
        std::string read_error;
        const Byte_producer copy = [&](const Byte_sink& put) {
            uint8_t buffer[65536];
            for (uint64_t offset = 0;;) {
                const ssize_t got = pread(in, buffer, sizeof buffer, static_cast<off_t>(offset));
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) {
                    read_error = failure("read", path, errno);
                    return false;
                }
                if (got == 0) return true;
                if (!put(buffer, static_cast<size_t>(got))) return false;
                offset += static_cast<uint64_t>(got);
            }
        };
        const bool copied = create_temporary(folder, name, New_file_access::owner_only, old, temp, error) &&
                            fill_temporary(temp, copy, error);
        if (!read_error.empty()) error = read_error;
        close(in);
        if (copied) {
            for (int n = 1; n <= KEPT_COPY_LAST; ++n) {
                const std::string kept = kept_copy_name(path, n);
                const int err = claim_name(temp.path, kept);
                if (err == EEXIST) continue;
                if (err != 0) {
                    error = failure(("rename " + temp.path + " to").c_str(), kept, err);
                    return false;
                }
                temp.keep();
                flush_folder(folder);
                kept_as = kept;
                return true;
            }
            error = "every name from " + path + ".bad to " + kept_copy_name(path, KEPT_COPY_LAST) + " is taken";
            return false;
        }
    }
    // Bytes that cannot be copied: the file itself (through its links) takes the new
    // name as well, when it is a file (a second name for a pipe or a device keeps
    // nothing). It is the same file, so it keeps its own mode.
    struct stat now;
    if (stat(path.c_str(), &now) != 0) {
        error += "; " + failure("look at", path, errno);
        return false;
    }
    if (!S_ISREG(now.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    for (int n = 1; n <= KEPT_COPY_LAST; ++n) {
        const std::string kept = kept_copy_name(path, n);
        if (linkat(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            kept_as = kept;
            return true;
        }
        if (errno == EEXIST) continue;
        error += "; " + failure("link it as", kept, errno);
        return false;
    }
    error = "every name from " + path + ".bad to " + kept_copy_name(path, KEPT_COPY_LAST) + " is taken";
    return false;
}

int lock_file(int fd, int operation) {
    const File_lock lock = lock_function.load();
    int r;
    do r = lock ? lock(fd, operation) : flock(fd, operation);
    while (r != 0 && errno == EINTR);
    return r;
}

void set_file_lock(File_lock lock) { lock_function.store(lock); }

bool make_folder(const std::string& path, std::string& error) {
    if (mkdir(path.c_str(), 0755) == 0) return true;
    const int err = errno;
    struct stat st;
    if (err == EEXIST && stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = "cannot make the folder " + path + ": the name is taken by a file";
        return false;
    }
    error = failure("make the folder", path, err);
    return false;
}


} // namespace qv
