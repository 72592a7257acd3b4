#pragma once
// One running copy per user: an exclusive flock() on a lock file. The lock is
// released by the kernel when the process ends, however it ends.
#include <string>

namespace qv {

// Where the lock "name" lives: "<folder>/<name>.lock" for a given folder, else
// "$XDG_RUNTIME_DIR/<name>.lock", else "/tmp/<name>-<uid>.lock" (/tmp is shared by
// every user, so the file there carries the user id).
std::string lock_file_path(const std::string& name, const std::string& folder = {});

class Instance_lock {
public:
    enum Status { ACQUIRED, HELD_BY_ANOTHER, CANNOT_OPEN };

    Instance_lock() = default;
    ~Instance_lock();
    Instance_lock(const Instance_lock&) = delete;
    Instance_lock& operator=(const Instance_lock&) = delete;

    // Take the lock at lock_file_path(name, folder). HELD_BY_ANOTHER when another
    // process holds it; CANNOT_OPEN when the file cannot be opened or locked at all,
    // with the path and the reason in error().
    Status acquire(const std::string& name, const std::string& folder = {});
    void release();
    bool held() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace qv
