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
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t put = write(fd, p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return fail("write", put < 0 ? errno : ENOSPC);
        p += put;
        left -= static_cast<size_t>(put);
    }
    if (fsync(fd) != 0) return fail("flush", errno);
    int closed = close(fd);
    fd = -1;
    if (closed != 0) return fail("close", errno);
    if (rename(temp.c_str(), path.c_str()) != 0) return fail("rename to the final name", errno);
    return true;
}

} // namespace qv
