#pragma once
// One run of a built program for a test: started in a folder of its own, loopback
// only, with its console (stdout and stderr) in console.txt there; killed and waited
// for when the run goes.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class Program_run {
public:
    Program_run() = default;
    Program_run(const Program_run&) = delete;
    Program_run& operator=(const Program_run&) = delete;
    ~Program_run() { kill_now(); }

    // Starts folder/program with the extra "NAME=value" variables, working in that
    // folder unless enter_folder is false (a program that finds its own folder); false
    // when no process could be made.
    bool start(const std::filesystem::path& folder, const std::string& program, std::vector<std::string> env = {},
               bool enter_folder = true) {
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            const std::string out = (folder / "console.txt").string();
            if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
            dup2(fileno(stdout), 2);
            if (enter_folder && chdir(folder.c_str()) != 0) _exit(125);
            setenv("QVN_LOOPBACK_ONLY", "1", 1);
            for (std::string& variable : env) putenv(variable.data());
            const std::string exe = (folder / program).string();
            execl(exe.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return true;
    }
    // Kills the run (if any) and waits for it.
    void kill_now() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }
    // Forgets the process (after the caller waited for it itself).
    void release() { pid_ = -1; }

private:
    pid_t pid_ = -1;
};
