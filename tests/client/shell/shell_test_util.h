#pragma once
// A shell without a window, driven by a simulated clock, in a folder of its own.
#include "client/scene/scene.h"
#include "client/shell/shell.h"
#include "platform/os/clock.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

// A file's bytes, as the shell wrote them.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct Headless_shell {
    std::filesystem::path dir;
    std::filesystem::path old_cwd;
    qv::Fake_clock clock{1000};
    Game_Scene scene;
    std::unique_ptr<Client_shell> shell;

    template <typename Tweak>
    Headless_shell(const std::string& name, Tweak tweak) {
        init(name, tweak);
    }
    explicit Headless_shell(const std::string& name) {
        init(name, [](Shell_options&) {});
    }
    template <typename Tweak>
    void init(const std::string& name, Tweak tweak) {
        dir = std::filesystem::temp_directory_path() / ("qv_shell_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The shell reads and writes its files in the working folder.
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        Shell_options o;
        o.open_window = false;
        o.change_folder = false;
        o.lock_dir = dir.string();
        o.config_path = (dir / "game.cfg").string();
        tweak(o);
        shell = std::make_unique<Client_shell>(scene, clock, o);
        dialog_kind = 0;
    }
    ~Headless_shell() {
        shell.reset();
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
    }

    // Run passes until the simulated clock has moved by ms; returns the steps run.
    uint64_t run_for(uint64_t ms) {
        uint64_t end = clock.now_ms() + ms;
        uint64_t before = shell->steps;
        while (clock.now_ms() < end && !shell->quit) shell->loop_pass();
        return shell->steps - before;
    }
};
