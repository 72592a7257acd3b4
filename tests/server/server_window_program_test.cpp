// varnhost with its window module beside it, on the offscreen display, driven by
// scripted clicks: the settings dialog's exit button ends the program with nothing
// written and no socket opened; its start button starts the server, whose status
// window's quit button then shuts it down in order; Esc on the open game-rule list
// closes the list and leaves the dialog and its edits.
#include "server/server_cfg.h"
#include "server/server_state.h"
#include "varnhost_process.h"
#include "server_ui/server_dialog_layout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string click(int step, const qv::ui::Rect& r, float w, float h, bool box_at_left = false) {
    const server_layout::Point p = server_layout::screen_point(r, w, h, 800, 600, box_at_left);
    return std::to_string(step) + " click " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program in a folder of its own with the script; its exit code, or -1 when
// it did not end within the time.
struct Windowed_run {
    fs::path dir = fs::temp_directory_path() / ("qv_srv_window_" + std::to_string(::getpid()));

    Windowed_run() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(QV_VARNHOST, dir / "varnhost");
        fs::copy_file(QV_SERVER_UI, dir / fs::path(QV_SERVER_UI).filename());
    }
    ~Windowed_run() { fs::remove_all(dir); }

    int run(const std::string& script) {
        std::ofstream(dir / "script.txt") << script;
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string out = (dir / "console.txt").string();
            if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
            dup2(fileno(stdout), 2);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("QVN_INPUT_SCRIPT", (dir / "script.txt").c_str(), 1);
            setenv("QVN_LOOPBACK_ONLY", "1", 1);
            unsetenv("QVN_AUTOSTART");
            // The GL driver keeps allocations it never frees.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            const std::string exe = (dir / "varnhost").string();
            execl(exe.c_str(), "varnhost", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        for (int i = 0; i < 600; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    std::string console() const { return read_text(dir / "console.txt"); }
};

TEST(ServerWindowProgram, ExitButtonWritesNothingAndOpensNoSocket) {
    Windowed_run r;
    // A tab change first (its commit changes nothing on disk), then "終了".
    const std::string script = click(3, server_layout::TABS[1], server_layout::FRAME_W, server_layout::FRAME_H) +
                               click(6, server_layout::EXIT, server_layout::FRAME_W, server_layout::FRAME_H);
    EXPECT_EQ(r.run(script), 0) << r.console();
    EXPECT_FALSE(fs::exists(r.dir / "server.cfg")) << r.console();
    EXPECT_EQ(r.console().find("Server start"), std::string::npos) << r.console();
    EXPECT_EQ(r.console().find("listening"), std::string::npos) << r.console();
    EXPECT_EQ(r.console().find("no settings dialog"), std::string::npos) << r.console();
}

TEST(ServerWindowProgram, StartThenTheStatusWindowsQuitButton) {
    Windowed_run r;
    Server_cfg cfg;
    cfg.set_defaults();
    cfg.item.game_port = server_test::free_port();  // a port another test may hold would fail the bind
    std::ofstream(r.dir / "server.cfg") << server_cfg_text(cfg);
    fs::remove(r.dir / "server.cfg.tmp");
    // The chat box ticked, "起動", then the status window's "終了".
    const float w = server_layout::FRAME_W, h = server_layout::FRAME_H;
    const std::string script = click(3, server_layout::on_page(server_layout::CHAT), w, h) +
                               click(6, server_layout::START, w, h) +
                               click(60, server_layout::STATUS_QUIT, server_layout::STATUS_W, server_layout::STATUS_H);
    EXPECT_EQ(r.run(script), 0) << r.console();
    const std::string console = r.console();
    EXPECT_NE(console.find("Server start"), std::string::npos) << console;
    EXPECT_NE(console.find("END"), std::string::npos) << console;
    // The click on "チャットをオフにする" reached the file written after the dialog.
    EXPECT_NE(read_text(r.dir / "server.cfg").find("chat       off"), std::string::npos);
}

// Esc on the open game-rule list closes the list and nothing else: the dialog stays, and
// "起動" then starts the server with the edit made before the list was opened.
TEST(ServerWindowProgram, EscOnTheOpenGameRuleListKeepsTheDialogAndItsEdits) {
    Windowed_run r;
    Server_cfg cfg;
    cfg.set_defaults();
    cfg.item.game_port = server_test::free_port();
    std::ofstream(r.dir / "server.cfg") << server_cfg_text(cfg);
    const float w = server_layout::FRAME_W, h = server_layout::FRAME_H;
    // The rule page, "フレンドリーファイア オン" ticked, the game-rule list opened, Esc, "起動",
    // then the status window's "終了".
    const std::string script = click(3, server_layout::TABS[1], w, h) +
                               click(6, server_layout::on_page(server_layout::FRIENDLY_FIRE), w, h, true) +
                               click(9, server_layout::on_page(server_layout::GAME_TYPE), w, h) + "12 key Escape\n" +
                               click(15, server_layout::START, w, h) +
                               click(60, server_layout::STATUS_QUIT, server_layout::STATUS_W, server_layout::STATUS_H);
    EXPECT_EQ(r.run(script), 0) << r.console();
    const std::string console = r.console();
    EXPECT_NE(console.find("Server start"), std::string::npos) << console;
    Server_cfg written;
    written.set_defaults();
    Server_State state;
    ASSERT_TRUE(load_server_cfg((r.dir / "server.cfg").string(), written, state)) << written.fault;
    EXPECT_EQ(written.item.rule.game_flg, 0x80);
    EXPECT_EQ(written.item.rule.game_type, cfg.item.rule.game_type);
}

} // namespace
