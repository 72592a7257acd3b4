#pragma once
// One running copy per user: an exclusive flock() on a lock file. The lock is
// released by the kernel when the process ends, however it ends.
#include <string>

namespace qv {

class Instance_lock {
public:
    Instance_lock() = default;
    ~Instance_lock();
    Instance_lock(const Instance_lock&) = delete;
    Instance_lock& operator=(const Instance_lock&) = delete;

    // Take the lock "<folder>/<name>.lock". False when another process holds it
    // (or the file cannot be opened). An empty folder means the runtime folder.
    bool acquire(const std::string& name, const std::string& folder = {});
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace qv
