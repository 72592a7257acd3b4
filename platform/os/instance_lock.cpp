/*
 * Keeps an exclusive flock on an open descriptor for as long as the lock is held; fd_ is -1 at
 * other times.
 */
#include "platform/os/instance_lock.h"

#include "platform/os/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

std::string lock_file_path(const std::string& name, const std::string& folder) {
    if (!folder.empty()) return folder + "/" + name + ".lock";
    std::string runtime = runtime_folder();
    if (!runtime.empty()) return runtime + "/" + name + ".lock";
    return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

Instance_lock::~Instance_lock() { release(); }

// Any lock already held by this object is given up first, even if the new attempt then fails. The
// lock belongs to the open file, so a second Instance_lock in the same process also gets
// HELD_BY_ANOTHER.
Instance_lock::Status Instance_lock::acquire(const std::string& name, const std::string& folder) {
    release();
    error_.clear();
    const std::string path = lock_file_path(name, folder);
    // No symlink is followed: in a shared folder another user could plant one.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = "cannot open the lock file " + path + ": " + std::strerror(errno);
        return CANNOT_OPEN;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because close() may change errno.
        const int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) return HELD_BY_ANOTHER;
        error_ = "cannot lock the lock file " + path + ": " + std::strerror(err);
        return CANNOT_OPEN;
    }
    fd_ = fd;
    return ACQUIRED;
}

void Instance_lock::release() {
    if (fd_ >= 0) {
        // The file itself stays on disk, so later copies lock the same one.
        flock(fd_, LOCK_UN);
        close(fd_);
        fd_ = -1;
    }
}

} // namespace qv
