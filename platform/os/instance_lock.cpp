#include "platform/os/instance_lock.h"

#include "platform/os/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

Instance_lock::~Instance_lock() { release(); }

bool Instance_lock::acquire(const std::string& name, const std::string& folder) {
    release();
    std::string path = (folder.empty() ? runtime_folder() : folder) + "/" + name + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void Instance_lock::release() {
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
        fd_ = -1;
    }
}

} // namespace qv
