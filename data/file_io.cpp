#include "data/file_io.h"

#include <cerrno>
#include <cstring>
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

bool read_small_file(const std::string& path, size_t max_size, std::vector<uint8_t>& bytes, bool& too_large) {
    too_large = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

// Writes every byte (retrying short writes and interruptions); 0, or the errno.
int write_all(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t put = write(fd, p, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return put < 0 ? errno : ENOSPC;
        p += put;
        size -= static_cast<size_t>(put);
    }
    return 0;
}

// Copies what remains of from into to; 0, or the errno.
int copy_rest(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (int err = write_all(to, buffer, static_cast<size_t>(got))) return err;
    }
}

} // namespace

bool write_file_replacing(const std::string& path, const void* data, size_t size, std::string& error) {
    const std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    auto fail = [&](const char* what, int err) {
        error = std::string("cannot ") + what + " " + temp + ": " + std::strerror(err);
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        return false;
    };
    if (int err = write_all(fd, data, size)) return fail("write", err);
    if (fsync(fd) != 0) return fail("flush", errno);
    int closed = close(fd);
    fd = -1;
    if (closed != 0) return fail("close", errno);
    if (rename(temp.c_str(), path.c_str()) != 0) return fail("rename to the final name", errno);
    return true;
}

bool keep_file_copy(const std::string& path, std::string& kept_as, std::string& error) {
    int from = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        error = path + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    for (int n = 0; n < KEPT_COPY_NAMES; ++n) {
        const std::string name = path + ".bad" + (n ? "." + std::to_string(n) : std::string());
        // Never over an existing copy: each damaged file keeps its own.
        int to = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (to < 0 && errno == EEXIST) continue;
        if (to < 0) {
            error = "cannot create " + name + ": " + std::strerror(errno);
            close(from);
            return false;
        }
        int err = copy_rest(from, to);
        if (!err && fsync(to) != 0) err = errno;
        if (close(to) != 0 && !err) err = errno;
        close(from);
        if (err) {
            unlink(name.c_str());
            error = "cannot copy " + path + " to " + name + ": " + std::strerror(err);
            return false;
        }
        kept_as = name;
        return true;
    }
    close(from);
    error = "the names " + path + ".bad to " + path + ".bad." + std::to_string(KEPT_COPY_NAMES - 1) + " are all taken";
    return false;
}

} // namespace qv
