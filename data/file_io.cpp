#include "data/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <fcntl.h>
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

bool read_file_start(const std::string& path, size_t max_size, std::vector<uint8_t>& bytes, bool& missing,
                     std::string& error) {
    bytes.clear();
    missing = false;
    // Non-blocking, so that a pipe put in the file's place is refused, not waited on.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        error = failure("open", path, errno);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) {
        error = path + " is not a regular file";
    } else {
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), max_size)));
        errno = 0;
        ok = read_exact_at(fd, bytes.data(), bytes.size(), 0);
        if (!ok) error = errno ? failure("read", path, errno) : path + " ended before its size";
    }
    close(fd);
    if (!ok) bytes.clear();
    return ok;
}

bool copy_file_new(const std::string& from, const std::string& to, bool& exists, std::string& error) {
    exists = false;
    int in = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        error = failure("open", from, errno);
        return false;
    }
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = from + " is not a regular file";
        close(in);
        return false;
    }
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        exists = errno == EEXIST;
        error = failure("create", to, errno);
        close(in);
        return false;
    }
    auto fail = [&](std::string why) {
        error = std::move(why);
        close(in);
        if (out >= 0) close(out);
        unlink(to.c_str());
        return false;
    };
    uint8_t buffer[65536];
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(failure("read", from, errno));
        if (got == 0) break;
        if (int err = write_all(out, buffer, static_cast<size_t>(got))) return fail(failure("write", to, err));
    }
    if (fsync(out) != 0) return fail(failure("flush", to, errno));
    int closed = close(out);
    out = -1;
    if (closed != 0) return fail(failure("close", to, errno));
    close(in);
    return true;
}

std::string kept_copy_name(const std::string& path, int n) {
    return path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
}

bool keep_file_beside(const std::string& path, std::string& kept_as, std::string& error) {
    for (int n = 1; n <= KEPT_COPY_LAST; ++n) {
        const std::string name = kept_copy_name(path, n);
        bool exists = false;
        if (copy_file_new(path, name, exists, error)) {
            kept_as = name;
            return true;
        }
        if (exists) continue;
        // Bytes that cannot be copied: the file itself (through its links) takes the
        // new name as well, when it is a file (a second name for a pipe or a device
        // keeps nothing).
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            error += "; " + failure("look at", path, errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = path + " is not a regular file";
            return false;
        }
        if (linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            kept_as = name;
            return true;
        }
        if (errno == EEXIST) continue;
        error += "; " + failure("link it as", name, errno);
        return false;
    }
    error = "every name from " + path + ".bad to " + kept_copy_name(path, KEPT_COPY_LAST) + " is taken";
    return false;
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

bool write_file_replacing(const std::string& path, const void* data, size_t size, std::string& error) {
    std::string target;
    if (!link_target(path, target, error)) return false;
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = target + " is not a regular file";
        return false;
    }
    const std::string temp = target + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = failure("create", temp, errno);
        return false;
    }
    auto fail = [&](const char* what, int err) {
        error = failure(what, temp, err);
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        return false;
    };
    if (int err = write_all(fd, data, size)) return fail("write", err);
    if (fsync(fd) != 0) return fail("flush", errno);
    int closed = close(fd);
    fd = -1;
    if (closed != 0) return fail("close", errno);
    if (rename(temp.c_str(), target.c_str()) != 0) return fail("rename to the final name", errno);
    return true;
}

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
