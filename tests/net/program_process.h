#pragma once
// A built program run by a test from a temporary folder of its own: its copy there
// (optionally the starter data linked beside it), loopback only, its console (both
// streams) kept in console.txt there. The process can be signalled; whatever still
// runs at the end is killed and the folder removed.
#include "tests/net/net_test_util.h"
#include "tests/net/starter_data_links.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace net_test {

class Program_process {
public:
    // program: the built program; prefix: the start of the folder's name.
    Program_process(const std::filesystem::path& program, const std::string& prefix, bool with_data) {
        namespace fs = std::filesystem;
        name_ = program.filename().string();
        dir_ = fs::temp_directory_path() / (prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++runs_));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(program, dir_ / name_);
        fs::permissions(dir_ / name_, fs::perms::owner_all);
        if (with_data) link_starter_data(program.parent_path(), dir_);
    }
    ~Program_process() {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }
    Program_process(const Program_process&) = delete;
    Program_process& operator=(const Program_process&) = delete;

    // Before launch(): one more "NAME=value" for the program's environment.
    void add_env(const std::string& variable) { env_.push_back(variable); }

    // Before launch(): the program runs as this user and group (a test run as root
    // drops to them). At launch the folder and everything in it are given to them,
    // their modes kept.
    void run_as(uid_t uid, gid_t gid) {
        run_as_ = true;
        uid_ = uid;
        gid_ = gid;
    }

    // Whether a process of this test can become the user given to run_as and then
    // reach and run the program in its folder: 0 when it can, else what failed (1: the
    // change of user, 2: the program out of that user's reach).
    int can_run_as() {
        if (!run_as_) return 0;
        give_folder();
        const pid_t pid = fork();
        if (pid < 0) return 1;
        if (pid == 0) {
            if (!become_user()) _exit(1);
            _exit(access((dir_ / name_).c_str(), X_OK) == 0 && access(dir_.c_str(), W_OK) == 0 ? 0 : 2);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
        return WEXITSTATUS(status);
    }

    // Starts the program; false when it could not be forked. in_its_folder: started with
    // its folder as the working folder (otherwise the test's own, so that the program
    // must find its folder by itself).
    bool launch(bool in_its_folder) {
        if (run_as_) give_folder();
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            const std::string out = (dir_ / "console.txt").string();
            if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
            dup2(fileno(stdout), 2);
            if (in_its_folder && chdir(dir_.c_str()) != 0) _exit(125);
            if (run_as_ && !become_user()) _exit(124);
            setenv("QVN_LOOPBACK_ONLY", "1", 1);
            for (std::string& variable : env_) putenv(variable.data());
            const std::string exe = (dir_ / name_).string();
            execl(exe.c_str(), name_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return true;
    }
    // A signal to the running program (nothing when it is not running).
    void signal(int number) const {
        if (pid_ > 0) kill(pid_, number);
    }
    // Waits up to timeout_ms for the program's end: its exit code, or -1 when it did
    // not end in time or not normally. The process is no longer ours afterwards.
    int wait_exit(uint32_t timeout_ms) {
        if (pid_ <= 0) return -1;
        int status = 0;
        const bool ended = wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms);
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        if (!ended || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    std::string console() const {
        std::ifstream in(dir_ / "console.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    const std::filesystem::path& folder() const { return dir_; }
    bool running() const { return pid_ > 0; }

private:
    void give_folder() const {
        namespace fs = std::filesystem;
        if (lchown(dir_.c_str(), uid_, gid_) != 0) return;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(dir_, ec))
            if (lchown(entry.path().c_str(), uid_, gid_) != 0) return;
    }
    bool become_user() const {
        if (getuid() == uid_ && geteuid() == uid_) return true;
        return setgroups(0, nullptr) == 0 && setgid(gid_) == 0 && setuid(uid_) == 0 && geteuid() == uid_;
    }

    static inline int runs_ = 0;
    bool run_as_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string name_;
    std::filesystem::path dir_;
    std::vector<std::string> env_;
    pid_t pid_ = -1;
};

} // namespace net_test
