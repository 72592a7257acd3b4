#pragma once
// The client program run as a process in a folder of its own, headless through the
// offscreen video driver, with its console captured to a file.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace client_process {

namespace fs = std::filesystem;

// A private copy of the program in a folder of its own (its working folder).
struct Program_folder {
    fs::path dir;
    fs::path exe;
    explicit Program_folder(const std::string& name) {
        dir = fs::temp_directory_path() / ("qv_proc_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        exe = dir / "quorvane";
        std::error_code ec;
        fs::create_hard_link(QV_CLIENT_EXE, exe, ec);
        if (ec) fs::copy_file(QV_CLIENT_EXE, exe);
    }
    ~Program_folder() { fs::remove_all(dir); }
    // The starter archive beside the program: its effects and music tracks.
    void add_starter_archive() const {
        std::error_code ec;
        fs::create_hard_link(fs::path(QV_BIN_DIR) / "trchara", dir / "trchara", ec);
        if (ec) fs::copy_file(fs::path(QV_BIN_DIR) / "trchara", dir / "trchara");
    }
};

struct Child {
    pid_t pid = -1;
    fs::path out;
    int status = 0;
    // A command the program is started through (for example one that drops to another
    // user), or none.
    std::vector<std::string> runner;
    // The video driver the program runs on (a test with a display of its own names
    // another).
    std::string video_driver = "offscreen";

    void start(const Program_folder& f, std::vector<std::string> env, const std::string& out_name) {
        out = f.dir / out_name;
        // The command line is made before the fork.
        std::vector<std::string> words = runner;
        words.push_back(f.exe.string());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            FILE* o = std::freopen(out.c_str(), "w", stdout);
            (void)o;
            // Sound on the dummy driver unless the test names another one.
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            // Straight into the game loop without the settings dialog, unless the test
            // asks for the dialog with QVN_AUTOSTART=0.
            setenv("QVN_AUTOSTART", "1", 0);
            setenv("SDL_VIDEODRIVER", video_driver.c_str(), 1);
            setenv("QVN_LOCK_DIR", f.dir.c_str(), 0);  // the program's folder, unless the test names one
            // The program loads the system GL driver, whose own leaks are not ours to report.
            setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // Wait up to seconds; false on time-out.
    bool wait(double seconds) {
        if (pid <= 0) return false;  // never started: nothing of ours to wait for
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string output() const {
        std::ifstream f(out);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    ~Child() {
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
};

// An input script in the program's format, built by screen position on the 800 x 600
// layout the program starts with. A click puts the game's pointer on the spot and
// presses the left button there.
class Script {
public:
    void click(int step, int x, int y) {
        add(step, "pointer " + std::to_string(x) + " " + std::to_string(y));
        add(step + 2, "mousedown left");
        add(step + 4, "mouseup left");
    }
    void key(int step, const std::string& name) {
        add(step, "keydown " + name);
        add(step + 2, "keyup " + name);
    }
    void text(int step, const std::string& typed) { add(step, "text " + typed); }
    void line(int step, const std::string& verb_and_arguments) { add(step, verb_and_arguments); }
    std::string str() {
        std::stable_sort(lines_.begin(), lines_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string out;
        for (const auto& [step, line] : lines_) out += std::to_string(step) + " " + line + "\n";
        return out;
    }

private:
    void add(int step, std::string line) { lines_.emplace_back(step, std::move(line)); }
    std::vector<std::pair<int, std::string>> lines_;
};

inline std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool wait_for_text(const Child& c, const std::string& text, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (c.output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The four shutdown lines in order, then the settings and the save file on disk.
inline void expect_whole_shutdown(const std::string& out, const fs::path& dir) {
    size_t at = 0;
    for (const char* line : {"終了シーケンス開始\n", "クリティカルセッションを削除\n", "サウンドを削除\n", "全部開放？\n"}) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << out;
        at = found;
    }
    EXPECT_TRUE(fs::exists(dir / "game.cfg"));
    EXPECT_TRUE(fs::exists(dir / "qvn.dat"));
}
}  // namespace client_process
