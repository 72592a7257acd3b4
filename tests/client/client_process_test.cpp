// The client program run as a process: headless through the offscreen video driver.
#include "client/dialogs/dialog_layout.h"
#include "client/scene/select_window.h"
#include "data/pack.h"
#include "tests/client/client_process_util.h"
#include "tests/client/picture_compare.h"
#include "tests/data/data_test_util.h"
#include "tests/net/qv_match_snaps.h"
#include "tests/net/starter_data_links.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace client_process;

TEST(ClientProcess, SecondCopyReturnsAtOnceAndTheFirstShutsDownOnSigterm) {
    Program_folder f("instance");
    Child first;
    first.start(f, {}, "first.txt");
    // The first copy is in its loop once its display modes are printed.
    ASSERT_TRUE(wait_for_text(first, "32 ", 20.0)) << first.output();

    Child second;
    second.start(f, {}, "second.txt");
    ASSERT_TRUE(second.wait(10.0));
    EXPECT_TRUE(WIFEXITED(second.status));
    EXPECT_EQ(WEXITSTATUS(second.status), 0);
    EXPECT_NE(second.output().find("already running"), std::string::npos);
    EXPECT_EQ(second.output().find("終了シーケンス開始"), std::string::npos);

    kill(first.pid, SIGTERM);
    ASSERT_TRUE(first.wait(20.0));
    EXPECT_TRUE(WIFEXITED(first.status));
    EXPECT_EQ(WEXITSTATUS(first.status), 0);
    expect_whole_shutdown(first.output(), f.dir);
}

TEST(ClientProcess, ScriptedQuitsSignalsAndMaxStepsRunTheWholeShutdown) {
    // Only the max-steps row sets a step limit: every other row ends by its own event or
    // not at all, and a run that does not end fails the bounded wait.
    struct Case {
        const char* what;
        const char* script;  // input script, or null
        int signal;          // sent once the program is running, or 0
    };
    const Case cases[] = {
        {"window closed", "30 close\n", 0},
        {"Alt+F4", "10 keydown Alt+F4\n", 0},
        {"quit message", "12 quit\n", 0},
        {"SIGINT", nullptr, SIGINT},
        {"SIGTERM", nullptr, SIGTERM},
        {"max steps", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program_folder f("script");
        std::vector<std::string> env;
        if (c.script) {
            std::ofstream(f.dir / "input.txt") << c.script;
            env.push_back("QVN_INPUT_SCRIPT=" + (f.dir / "input.txt").string());
        } else if (!c.signal) {
            env = {"QVN_MAX_STEPS=20", "QVN_FAKE_CLOCK=1"};
        }
        Child child;
        child.start(f, env, "out.txt");
        if (c.signal) {
            // The display modes are printed after the signal handlers are in place.
            ASSERT_TRUE(wait_for_text(child, "32 ", 20.0)) << child.output();
            kill(child.pid, c.signal);
        }
        ASSERT_TRUE(child.wait(30.0)) << child.output();
        ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
        EXPECT_EQ(WEXITSTATUS(child.status), 0);
        expect_whole_shutdown(child.output(), f.dir);
    }
}

// The bytes of a file, whole.
std::vector<uint8_t> file_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The zero-terminated name at offset 8 of a save file.
std::string saved_name(const std::vector<uint8_t>& save) {
    if (save.size() < 25) return {};
    const char* name = reinterpret_cast<const char*>(save.data()) + 8;
    return std::string(name, strnlen(name, 17));
}

TEST(ClientProcess, ARunNeverReplacesASaveWithDefaultsWithoutKeepingIt) {
    // A save of this version cut short at 5,000 bytes, and one of the next version
    // (6,000 bytes), both holding the name "KEEPME"; and no save at all.
    std::vector<uint8_t> short_save(5000, 0);
    short_save[0] = 123;
    std::memcpy(short_save.data() + 8, "KEEPME", 7);
    std::vector<uint8_t> newer_save(6000, 0x5A);
    std::memset(newer_save.data(), 0, 4);
    newer_save[0] = 124;
    std::memcpy(newer_save.data() + 8, "KEEPME", 7);
    const struct {
        const char* what;
        const std::vector<uint8_t>* before;  // null: no file
        const char* name_after;
        bool kept;                           // the old file kept as qvn.dat.bad
    } cases[] = {
        {"short", &short_save, "KEEPME", false},
        {"newer", &newer_save, "player", true},
        {"missing", nullptr, "player", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program_folder f(std::string("save_") + c.what);
        if (c.before) {
            std::ofstream(f.dir / "qvn.dat", std::ios::binary)
                .write(reinterpret_cast<const char*>(c.before->data()), static_cast<std::streamsize>(c.before->size()));
        }
        Child child;
        child.start(f, {"QVN_MAX_STEPS=20", "QVN_FAKE_CLOCK=1"}, "out.txt");
        ASSERT_TRUE(child.wait(30.0)) << child.output();
        ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
        EXPECT_EQ(WEXITSTATUS(child.status), 0);
        const std::string out = child.output();
        const auto after = file_bytes(f.dir / "qvn.dat");
        EXPECT_EQ(after.size(), 5628u);
        EXPECT_EQ(saved_name(after), c.name_after);
        EXPECT_EQ(fs::exists(f.dir / "qvn.dat.bad"), c.kept);
        if (c.kept) {
            EXPECT_EQ(file_bytes(f.dir / "qvn.dat.bad"), *c.before);
            // Said when read, and the copy named once, before the shutdown ends.
            const size_t named = out.find("qvn.dat kept as qvn.dat.bad");
            ASSERT_NE(named, std::string::npos) << out;
            EXPECT_EQ(out.find("qvn.dat.bad", out.find('\n', named)), std::string::npos) << out;
            EXPECT_LT(out.find("qvn.dat cannot be used"), named) << out;
            EXPECT_LT(named, out.find("全部開放？")) << out;
        } else {
            EXPECT_EQ(out.find("qvn.dat"), std::string::npos) << out;
        }
    }
}

TEST(ClientProcess, NoDisplayIsOneLineAndNonZero) {
    Program_folder f("nodisplay");
    pid_t pid = fork();
    fs::path out = f.dir / "out.txt";
    if (pid == 0) {
        // Both output streams: nothing but the program's own line may appear, also
        // without a runtime folder (where a display library would complain of it).
        FILE* o = std::freopen(out.c_str(), "w", stdout);
        (void)o;
        dup2(fileno(stdout), fileno(stderr));
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("WAYLAND_SOCKET");
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("SDL_VIDEODRIVER");
        setenv("QVN_LOCK_DIR", f.dir.c_str(), 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
        execl(f.exe.c_str(), f.exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    std::ifstream in(out);
    std::string line, all;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        all += line;
    }
    EXPECT_EQ(lines, 1) << all;
    EXPECT_NE(all.find("no display"), std::string::npos);
    EXPECT_EQ(all.find("XDG_RUNTIME_DIR"), std::string::npos) << all;
}

TEST(ClientProcess, TenSecondsWithSoundPlayMusicAndEffectsAndStopCleanly) {
    Program_folder f("sound");
    f.add_starter_archive();
    // Space clicks the title's effect; F8 shows the music volume and applies it to the track.
    std::ofstream(f.dir / "input.txt") << "30 key space\n90 key F8\n150 key space\n400 key F7\n";
    Child child;
    // The title (and its music) comes within the steps however long its first load takes.
    child.start(f, {"QVN_MAX_STEPS=600", "QVN_STEPS_WAIT_FOR_LOADS=1", "QVN_INPUT_SCRIPT=" + (f.dir / "input.txt").string()},
                "out.txt");
    ASSERT_TRUE(child.wait(60.0));
    // A streaming thread left running would end the program abnormally here.
    ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    const std::string out = child.output();
    EXPECT_NE(out.find("trchara select.ogg"), std::string::npos) << out;
    for (const char* bad : {"No audio output", "cannot be read", "not playable", "Error", "input script"})
        EXPECT_EQ(out.find(bad), std::string::npos) << bad << "\n" << out;
    EXPECT_LT(out.find("trchara select.ogg"), out.find("サウンドを削除"));
    EXPECT_LT(out.find("サウンドを削除"), out.find("全部開放？"));
}

TEST(ClientProcess, WithoutAnAudioDeviceTheGameRunsSilentAndStopsCleanly) {
    Program_folder f("silent");
    f.add_starter_archive();
    // The same effect and volume keys as with sound, on an output driver that does not exist.
    std::ofstream(f.dir / "input.txt") << "30 key space\n60 key F8\n90 key space\n120 key F7\n";
    Child child;
    child.start(f, {"SDL_AUDIODRIVER=no_such_driver", "QVN_MAX_STEPS=180",
                    "QVN_INPUT_SCRIPT=" + (f.dir / "input.txt").string()},
                "out.txt");
    ASSERT_TRUE(child.wait(60.0));
    ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    const std::string out = child.output();
    // Said once at start-up, in the game's words: what happens next; then no track is
    // loaded and no effect complains.
    const size_t said = out.find("No audio output could be opened: the game runs without sound.");
    ASSERT_NE(said, std::string::npos) << out;
    EXPECT_EQ(out.find("No audio output", said + 1), std::string::npos) << out;
    EXPECT_EQ(out.find("DirectSound"), std::string::npos) << out;
    EXPECT_EQ(out.find("will now exit"), std::string::npos) << out;
    for (const char* bad : {"trchara select.ogg", "cannot be read", "not playable", "Error playing", "input script"})
        EXPECT_EQ(out.find(bad), std::string::npos) << bad << "\n" << out;
    EXPECT_LT(out.find("終了シーケンス開始"), out.find("サウンドを削除"));
    EXPECT_LT(out.find("サウンドを削除"), out.find("全部開放？"));
}

TEST(ClientProcess, SettingsDialogStartsTheGameOrQuitsThroughTheShortShutdown) {
    // The dialog on the 800 x 600 window: "スタート" and "終了" clicked, Esc, and the
    // window closed. Quitting skips the device's shutdown lines but still writes both files.
    const layout::Point start = layout::screen_point(layout::START, 800, 600);
    const layout::Point quit = layout::screen_point(layout::QUIT, 800, 600);
    const std::string click_start = "5 click " + std::to_string(start.x) + " " + std::to_string(start.y) + "\n";
    const std::string click_quit = "5 click " + std::to_string(quit.x) + " " + std::to_string(quit.y) + "\n";
    const struct {
        std::string script;
        bool game_ran;
    } cases[] = {
        {click_start + "30 close\n", true},
        {click_quit, false},
        {"4 key Escape\n", false},
        {"4 close\n", false},
    };
    for (const auto& c : cases) {
        Program_folder f("dialog");
        std::ofstream(f.dir / "input.txt") << c.script;
        Child child;
        child.start(f, {"QVN_AUTOSTART=0", "QVN_INPUT_SCRIPT=" + (f.dir / "input.txt").string()}, "out.txt");
        ASSERT_TRUE(child.wait(60.0)) << c.script;
        ASSERT_TRUE(WIFEXITED(child.status)) << c.script;
        EXPECT_EQ(WEXITSTATUS(child.status), 0) << c.script;
        const std::string out = child.output();
        EXPECT_EQ(out.find("終了シーケンス開始") != std::string::npos, c.game_ran) << c.script << out;
        EXPECT_EQ(out.find("クリティカルセッションを削除") != std::string::npos, c.game_ran) << c.script << out;
        EXPECT_NE(out.find("全部開放？"), std::string::npos) << c.script << out;
        EXPECT_TRUE(fs::exists(f.dir / "game.cfg")) << c.script;
        EXPECT_TRUE(fs::exists(f.dir / "qvn.dat")) << c.script;
    }
}

TEST(ClientProcess, TheFrameRateSetWithF2IsShownByTheDialogOfTheNextRun) {
    Program_folder f("f2");
    // First run: straight into the game, F2 once (60 to 30 frames), then the window closed.
    std::ofstream(f.dir / "first.txt") << "10 key F2\n20 close\n";
    Child first;
    first.start(f, {"QVN_INPUT_SCRIPT=" + (f.dir / "first.txt").string()}, "first_out.txt");
    ASSERT_TRUE(first.wait(60.0)) << first.output();
    ASSERT_TRUE(WIFEXITED(first.status)) << first.output();
    EXPECT_NE(read_text(f.dir / "game.cfg").find("\t\tscreen_fps 2\n"), std::string::npos);

    // Second run: the dialog opens on its display page and "スタート" commits that page,
    // so game.cfg keeps 30 frames only when the page showed 30.
    const layout::Point start = layout::screen_point(layout::START, 800, 600);
    std::ofstream(f.dir / "second.txt") << "5 click " << start.x << " " << start.y << "\n30 close\n";
    Child second;
    second.start(f, {"QVN_AUTOSTART=0", "QVN_INPUT_SCRIPT=" + (f.dir / "second.txt").string()}, "second_out.txt");
    ASSERT_TRUE(second.wait(60.0)) << second.output();
    ASSERT_TRUE(WIFEXITED(second.status)) << second.output();
    EXPECT_NE(second.output().find("終了シーケンス開始"), std::string::npos) << second.output();   // Start was pressed
    EXPECT_NE(read_text(f.dir / "game.cfg").find("\t\tscreen_fps 2\n"), std::string::npos);
}

TEST(ClientProcess, TheMusicVolumeSetWithF7AndF8IsKeptAtExit) {
    Program_folder f("f8");
    // From the new file's 50: up twice and down once.
    std::ofstream(f.dir / "input.txt") << "10 key F8\n20 key F8\n30 key F7\n40 close\n";
    Child child;
    child.start(f, {"QVN_INPUT_SCRIPT=" + (f.dir / "input.txt").string()}, "out.txt");
    ASSERT_TRUE(child.wait(60.0)) << child.output();
    ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    EXPECT_NE(read_text(f.dir / "game.cfg").find("\t\tbgm_volume 55\n"), std::string::npos)
        << read_text(f.dir / "game.cfg");
}

// The program run as an unprivileged user: as it is when the test is not root, else
// as "nobody" through setpriv.
struct Unprivileged_user {
    std::vector<std::string> runner;
    uid_t uid = getuid();
    gid_t gid = getgid();
    std::string why_not;  // empty when the program can be run so

    Unprivileged_user() {
        if (geteuid() != 0) return;
        const passwd* pw = getpwnam("nobody");
        if (!pw) {
            why_not = "there is no user nobody";
            return;
        }
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        runner = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                  "--clear-groups", "--"};
        const std::string probe = runner[0] + " " + runner[1] + " " + runner[2] + " " + runner[3] + " -- /bin/true";
        if (access(runner[0].c_str(), X_OK) != 0 || std::system((probe + " 2>/dev/null").c_str()) != 0)
            why_not = "setpriv cannot drop to the user nobody here";
    }
    // The user may write in the folder or to the file.
    void give(const fs::path& p) const {
        if (chown(p.c_str(), uid, gid) != 0) ADD_FAILURE() << "chown " << p;
    }
};

// A settings file the player made read-only is left as it is, said in one line; in a
// folder the user cannot write, the line says why the file could not be written.
TEST(ClientProcess, AReadOnlySettingsFileIsNeverReplacedAndAFolderThatCannotBeWrittenSaysWhy) {
    const Unprivileged_user user;
    if (!user.why_not.empty()) {
        std::printf("skipped: the program cannot be run as an unprivileged user (%s)\n", user.why_not.c_str());
        GTEST_SKIP() << user.why_not;
    }
    const std::string old_text = "\n\n\nGameConfig {\n\t\tbgm_volume 30\n}\nEof\n";
    const struct {
        const char* what;
        bool read_only_file;  // else: a writable file in a folder the user cannot write
        const char* line;
    } cases[] = {
        {"read-only file", true, "game.cfg is read-only: it is not written, and the settings of this run are not saved\n"},
        {"folder not writable", false, "game.cfg could not be written: cannot create a temporary file for game.cfg: Permission denied\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program_folder f(c.read_only_file ? "cfg_read_only" : "cfg_folder");
        const fs::path cfg = f.dir / "game.cfg";
        const fs::path lock = f.dir / "lock";
        fs::create_directory(lock);
        user.give(lock);
        std::ofstream(cfg, std::ios::binary) << old_text;
        user.give(cfg);
        if (c.read_only_file) {
            user.give(f.dir);  // the folder is the user's: only the file's own mode holds it
            fs::permissions(cfg, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        } else if (geteuid() != 0) {
            fs::permissions(f.dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }  // (as root the folder stays root's, which nobody cannot write)
        Child child;
        child.runner = user.runner;
        child.start(f, {"QVN_MAX_STEPS=20", "QVN_FAKE_CLOCK=1", "QVN_LOCK_DIR=" + lock.string()}, "out.txt");
        const bool ended = child.wait(60.0);
        fs::permissions(f.dir, fs::perms::owner_all, fs::perm_options::add);
        ASSERT_TRUE(ended) << child.output();
        ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
        EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output();
        const std::string out = child.output();
        ASSERT_NE(out.find("全部開放？"), std::string::npos) << out;  // the whole run, to its end
        const size_t said = out.find(c.line);
        EXPECT_NE(said, std::string::npos) << out;
        EXPECT_EQ(read_text(cfg), old_text);
        if (c.read_only_file) {
            EXPECT_EQ(out.find("game.cfg", said + 1), std::string::npos) << "said once\n" << out;
            EXPECT_EQ(fs::status(cfg).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        EXPECT_TRUE(data_test::temporary_files_in(f.dir).empty());
    }
}

// A read-only save is read but left as it is, said in one line, as a read-only
// settings file is.
TEST(ClientProcess, AReadOnlySaveFileIsReadButNeverWritten) {
    const Unprivileged_user user;
    if (!user.why_not.empty()) {
        std::printf("skipped: the program cannot be run as an unprivileged user (%s)\n", user.why_not.c_str());
        GTEST_SKIP() << user.why_not;
    }
    Program_folder f("save_read_only");
    const fs::path save = f.dir / "qvn.dat";
    std::vector<uint8_t> before(5628, 0);
    before[0] = 123;
    std::memcpy(before.data() + 8, "KEEPME", 7);
    std::ofstream(save, std::ios::binary).write(reinterpret_cast<const char*>(before.data()), 5628);
    const fs::path lock = f.dir / "lock";
    fs::create_directory(lock);
    user.give(lock);
    user.give(save);
    user.give(f.dir);  // the folder is the user's: only the file's own mode holds it
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(save, read_only);
    Child child;
    child.runner = user.runner;
    child.start(f, {"QVN_MAX_STEPS=20", "QVN_FAKE_CLOCK=1", "QVN_LOCK_DIR=" + lock.string()}, "out.txt");
    ASSERT_TRUE(child.wait(60.0)) << child.output();
    ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output();
    const std::string out = child.output();
    ASSERT_NE(out.find("全部開放？"), std::string::npos) << out;
    const std::string line = "qvn.dat is read-only: it is not written, and the progress of this run is not saved\n";
    const size_t said = out.find(line);
    EXPECT_NE(said, std::string::npos) << out;
    EXPECT_EQ(out.find("qvn.dat", said + 1), std::string::npos) << "said once\n" << out;
    EXPECT_EQ(file_bytes(save), before);
    EXPECT_EQ(fs::status(save).permissions() & fs::perms::all, read_only);
    EXPECT_TRUE(data_test::temporary_files_in(f.dir).empty());
    EXPECT_FALSE(fs::exists(f.dir / "qvn.dat.bad"));
}

// Twenty steps of the client on the simulated clock: the program must end by itself
// (nothing it opens at start or on the way out may hold it: a pipe would, for ever),
// with exit code 0, having read its data. `out` gets its console.
void run_twenty_steps(const Program_folder& f, std::string& out) {
    Child child;
    child.start(f, {"QVN_MAX_STEPS=20", "QVN_FAKE_CLOCK=1"}, "out.txt");
    ASSERT_TRUE(child.wait(60.0)) << child.output();
    ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output();
    out = child.output();
    ASSERT_NE(out.find("全部開放？"), std::string::npos) << out;
}

// Settings and save files the player keeps elsewhere through a link are read and
// written there, the links staying links (a link to a file not made yet makes it);
// a pipe in their place is refused at once with one line (the client does not wait on
// it), and neither kept nor replaced.
TEST(ClientProcess, LinkedFilesAreWrittenThroughAndAPipeIsRefusedAtOnce) {
    enum class Shape { link, dangling_link, pipe };
    const struct {
        const char* what;
        const char* file;
        Shape shape;
    } cases[] = {
        {"linked settings", "game.cfg", Shape::link},
        {"dangling settings link", "game.cfg", Shape::dangling_link},
        {"linked save", "qvn.dat", Shape::link},
        {"dangling save link", "qvn.dat", Shape::dangling_link},
        {"settings pipe", "game.cfg", Shape::pipe},
        {"save pipe", "qvn.dat", Shape::pipe},
    };
    const std::string settings_text = "\n\n\nGameConfig {\n\t\tbgm_volume 30\n}\nEof\n";
    std::vector<uint8_t> save(5628, 0);
    save[0] = 123;
    std::memcpy(save.data() + 8, "LINKED", 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program_folder f("file_shapes");
        const bool settings = std::string(c.file) == "game.cfg";
        const fs::path place = f.dir / c.file;
        const fs::path target = f.dir / "kept" / c.file;
        fs::create_directory(f.dir / "kept");
        if (c.shape == Shape::link) {
            if (settings)
                std::ofstream(target, std::ios::binary) << settings_text;
            else
                std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(save.data()), 5628);
        }
        if (c.shape == Shape::pipe)
            ASSERT_EQ(mkfifo(place.c_str(), 0644), 0);
        else
            fs::create_symlink(fs::path("kept") / c.file, place);
        std::string out;
        ASSERT_NO_FATAL_FAILURE(run_twenty_steps(f, out));
        if (c.shape == Shape::pipe) {
            const std::string line = std::string(c.file) + " is not a regular file: the defaults are used, and it is not written\n";
            const size_t said = out.find(line);
            EXPECT_NE(said, std::string::npos) << out;
            EXPECT_EQ(out.find(c.file, said + 1), std::string::npos) << "said once\n" << out;
            EXPECT_TRUE(fs::is_fifo(place));
            EXPECT_FALSE(fs::exists(place.string() + ".bad"));
            continue;
        }
        EXPECT_EQ(out.find(c.file), std::string::npos) << out;
        EXPECT_TRUE(fs::is_symlink(place));
        EXPECT_EQ(fs::read_symlink(place), fs::path("kept") / c.file);
        if (settings) {
            const std::string text = read_text(target);
            EXPECT_NE(text.find("\t\tscreen_fps"), std::string::npos) << text;  // written whole
            EXPECT_NE(text.find("\t\tbgm_volume ") , std::string::npos) << text;
            if (c.shape == Shape::link) {
                EXPECT_NE(text.find("\t\tbgm_volume 30\n"), std::string::npos) << text;
            }
        } else {
            const std::vector<uint8_t> after = file_bytes(target);
            EXPECT_EQ(after.size(), 5628u);
            EXPECT_EQ(saved_name(after), c.shape == Shape::link ? "LINKED" : "player");
        }
        EXPECT_TRUE(data_test::temporary_files_in(target.parent_path()).empty());
    }
}

// The settings and save files keep the mode the player gave them (0600: the settings
// hold passwords), also behind a link; a settings file made anew is the player's alone.
// A pipe or a link at the temporary names older versions used ("game.cfg.tmp",
// "qvn.dat.tmp") neither holds the client nor leads its saves anywhere: the link's
// target keeps its bytes and both stay as they were.
TEST(ClientProcess, SavesKeepTheFilesModesAndNeverOpenWhatLiesAtATemporaryName) {
    const mode_t umask_now = umask(022);
    umask(umask_now);
    const struct {
        const char* what;
        bool files;          // game.cfg and qvn.dat there before the run
        bool linked;         // ... as links to files in "kept"
        mode_t cfg_mode, save_mode;
        bool pipe_at_cfg_temp;  // else a link at it (and the other shape at qvn.dat's)
    } cases[] = {
        {"0600 files, a pipe at game.cfg.tmp", true, false, 0600, 0600, true},
        {"0600 and 0640 behind links, a link at game.cfg.tmp", true, true, 0600, 0640, false},
        {"no files", false, false, 0600, 0644 & ~umask_now, true},
    };
    std::vector<uint8_t> save(5628, 0);
    save[0] = 123;
    std::memcpy(save.data() + 8, "MODES", 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program_folder f("file_modes");
        fs::create_directory(f.dir / "kept");
        const fs::path cfg = c.linked ? f.dir / "kept" / "game.cfg" : f.dir / "game.cfg";
        const fs::path dat = c.linked ? f.dir / "kept" / "qvn.dat" : f.dir / "qvn.dat";
        if (c.files) {
            std::ofstream(cfg, std::ios::binary) << "\n\n\nGameConfig {\n\t\tbgm_volume 30\n}\nEof\n";
            std::ofstream(dat, std::ios::binary).write(reinterpret_cast<const char*>(save.data()), 5628);
            ASSERT_EQ(chmod(cfg.c_str(), c.cfg_mode), 0);
            ASSERT_EQ(chmod(dat.c_str(), c.save_mode), 0);
        }
        if (c.linked) {
            fs::create_symlink("kept/game.cfg", f.dir / "game.cfg");
            fs::create_symlink("kept/qvn.dat", f.dir / "qvn.dat");
        }
        const std::string victim_text = "the victim's own bytes\n";
        std::ofstream(f.dir / "victim", std::ios::binary) << victim_text;
        std::vector<fs::path> pipes, links;
        for (const fs::path& folder : {f.dir, f.dir / "kept"}) {
            (c.pipe_at_cfg_temp ? pipes : links).push_back(folder / "game.cfg.tmp");
            (c.pipe_at_cfg_temp ? links : pipes).push_back(folder / "qvn.dat.tmp");
        }
        for (const fs::path& p : pipes) ASSERT_EQ(mkfifo(p.c_str(), 0644), 0) << p;
        for (const fs::path& p : links) fs::create_symlink(f.dir / "victim", p);
        std::string out;
        ASSERT_NO_FATAL_FAILURE(run_twenty_steps(f, out));
        EXPECT_EQ(out.find("game.cfg"), std::string::npos) << out;
        EXPECT_EQ(out.find("qvn.dat"), std::string::npos) << out;
        EXPECT_NE(read_text(cfg).find("\t\tscreen_fps"), std::string::npos);  // written whole
        EXPECT_EQ(file_bytes(dat).size(), 5628u);
        EXPECT_EQ(fs::is_symlink(f.dir / "game.cfg"), c.linked);
        EXPECT_EQ(fs::is_symlink(f.dir / "qvn.dat"), c.linked);
        struct stat st {};
        ASSERT_EQ(stat(cfg.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.cfg_mode);
        ASSERT_EQ(stat(dat.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.save_mode);
        EXPECT_EQ(read_text(f.dir / "victim"), victim_text);
        for (const fs::path& p : pipes) EXPECT_TRUE(fs::is_fifo(fs::symlink_status(p))) << p;
        for (const fs::path& p : links) EXPECT_EQ(fs::read_symlink(p), f.dir / "victim") << p;
        EXPECT_TRUE(data_test::temporary_files_in(f.dir).empty());
        EXPECT_TRUE(data_test::temporary_files_in(f.dir / "kept").empty());
    }
}

TEST(ClientProcess, AScriptedShotIsSavedInTheScreenshotFolder) {
    Program_folder f("shot");
    f.add_starter_archive();
    std::ofstream(f.dir / "input.txt") << "3 shot step3\n";
    Child child;
    child.start(f,
                {"QVN_MAX_STEPS=10", "QVN_FAKE_CLOCK=1", "QVN_INPUT_SCRIPT=" + (f.dir / "input.txt").string(),
                 "QVN_SCREENSHOTS=" + (f.dir / "shots").string()},
                "out.txt");
    ASSERT_TRUE(child.wait(60.0)) << child.output();
    ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    // A PNG of the back buffer's size: signature, then the header chunk's width and height.
    const std::vector<uint8_t> png = file_bytes(f.dir / "shots" / "step3.png");
    ASSERT_GE(png.size(), 24u) << child.output();
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    EXPECT_EQ(std::vector<uint8_t>(png.begin() + 16, png.begin() + 24),
              (std::vector<uint8_t>{0, 0, 0x03, 0x20, 0, 0, 0x02, 0x58}));  // 800 x 600
}

// The window size game.cfg holds, read by the real program on the headless display
// (1024 x 768): a size the screens can use on it is drawn as it stands; a smaller
// one and one larger than the display take the nearest usable size, said in one
// line, and the file keeps that size at exit.
TEST(ClientProcess, AWindowSizeTheScreensCannotUseTakesTheNearestUsableOne) {
    const struct {
        int width, height;
        int drawn_width, drawn_height;
    } cases[] = {
        {1024, 768, 1024, 768},
        {640, 480, 800, 600},
        {8192, 8192, 1024, 768},
    };
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
        SCOPED_TRACE(size);
        Program_folder f("size_" + std::to_string(c.width));
        std::ofstream(f.dir / "game.cfg") << "\n\n\nGameConfig {\n\t\tscreen_width " << c.width
                                          << "\n\t\tscreen_height " << c.height << "\n}\nEof\n";
        std::ofstream(f.dir / "input.txt") << "3 shot step3\n";
        Child child;
        child.start(f,
                    {"QVN_MAX_STEPS=10", "QVN_FAKE_CLOCK=1", "QVN_INPUT_SCRIPT=" + (f.dir / "input.txt").string(),
                     "QVN_SCREENSHOTS=" + (f.dir / "shots").string()},
                    "out.txt");
        ASSERT_TRUE(child.wait(60.0)) << child.output();
        ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
        EXPECT_EQ(WEXITSTATUS(child.status), 0);
        const std::string out = child.output();
        const size_t said = out.find("screen size " + size);
        if (c.width == c.drawn_width && c.height == c.drawn_height) {
            EXPECT_EQ(said, std::string::npos) << out;
        } else {
            ASSERT_NE(said, std::string::npos) << out;
            const std::string line = out.substr(said, out.find('\n', said) - said);
            EXPECT_NE(line.find("using " + std::to_string(c.drawn_width) + " x " + std::to_string(c.drawn_height)),
                      std::string::npos)
                << line;
            EXPECT_EQ(out.find("screen size", said + 1), std::string::npos) << "said once\n" << out;
        }
        const std::vector<uint8_t> png = file_bytes(f.dir / "shots" / "step3.png");
        ASSERT_GE(png.size(), 24u) << out;
        const auto be32 = [&](size_t at) {
            return (int(png[at]) << 24) | (int(png[at + 1]) << 16) | (int(png[at + 2]) << 8) | int(png[at + 3]);
        };
        EXPECT_EQ(be32(16), c.drawn_width);
        EXPECT_EQ(be32(20), c.drawn_height);
        const std::string cfg = read_text(f.dir / "game.cfg");
        EXPECT_NE(cfg.find("\t\tscreen_width " + std::to_string(c.drawn_width) + "\n"), std::string::npos) << cfg;
        EXPECT_NE(cfg.find("\t\tscreen_height " + std::to_string(c.drawn_height) + "\n"), std::string::npos) << cfg;
    }
}

// The screen centre of the 800 x 600 window the program starts with.
constexpr int CX = 400, CY = 300;

// A script whose first steps bring the title menu up: title item 2 (no action) clicked
// until the first load and the logo are surely over (a click skips the logo; on the
// menu it changes nothing). The script goes on from step 760. Run on the simulated
// clock, whose steps wait for loads: the steps meet the same screens on a slow machine.
Script on_the_title_menu() {
    Script s;
    for (int step = 200; step <= 700; step += 50) s.click(step, CX + 80, CY - 28 + 32 * 2 + 16);
    return s;
}

// ... then SOLO, Easy, the first machine and its confirm page's OK (by step 1054): the
// run's first stage loads. The script goes on from step 1300.
Script an_easy_run_with_the_first_machine() {
    Script s = on_the_title_menu();
    s.click(770, CX + 80, CY - 28 + 32 * 1 + 16);  // SOLO: the name page, on Normal
    s.click(830, CX + 200, CY + 144);              // its back item: the difficulty list
    s.click(870, CX + 200, CY - 112);              // Easy: the name page again
    s.click(910, CX + 200, CY + 80);               // OK under the name: the selection
    const Select_rect cell = select_cell_rect(0, CX, CY);
    s.click(1000, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);  // the first machine
    s.click(1050, CX + 288, CY - 64);              // its confirm page's OK
    return s;
}

// The whole end of a solo run that clears its difficulty's last stage: Easy chosen in
// the solo menu, the run started at stage 8 and fought by the computer player at level
// 10 in the local machine's place (with this seed it wins the stage without a
// continue). A left click every second stands for the player's decide presses: they
// skip the intro, would take a continue should the stage be lost, and leave the clear
// screen and the score; on the title they fall on an item that does nothing. The run
// ends on its ranking, kept in qvn.dat at once, and the title follows; no stage after
// the last is built.
// The name is typed on the name page as a keyboard types it (each letter's key pressed
// with its letter), twenty letters among which W, S and W: the keys that move the
// player's machine type there and move nothing (the decide press falls on OK, the
// item the page opened on), and the entry takes the sixteen letters the name keeps.
// The run is ranked under the very name the page showed.
TEST(ClientProcess, ARunThatClearsItsLastStageEndsOnItsRankingAndTheTitle) {
    Program_folder f("run_end");
    net_test::link_starter_data(QV_BIN_DIR, f.dir);
    // Every third step drawn: the battle is the test's time.
    std::ofstream(f.dir / "game.cfg") << "\n\n\nGameConfig {\n\t\tscreen_fps 3\n}\nEof\n";
    Script s = on_the_title_menu();
    s.click(770, CX + 80, CY - 28 + 32 * 1 + 16);  // SOLO: the name page, on Normal
    s.click(830, CX + 200, CY + 144);              // its back item: the difficulty list
    s.click(870, CX + 200, CY - 112);              // Easy: the name page again (the pointer stays off its items)
    int step = 880;
    for (int i = 0; i < 6; ++i, step += 4) s.key(step, "Backspace");  // "player" taken away
    // Twenty letters: the sixteen the name keeps, with an odd count of W and S presses
    // among them, then four the entry no longer takes.
    const std::string typed = "QuorvaneWSWpilot";
    for (const char letter : typed + "xyzq") {
        const std::string key(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
        s.line(step, "keydown " + key);
        s.text(step, std::string(1, letter));
        s.line(step + 2, "keyup " + key);
        step += 4;
    }
    s.line(step, "mousedown left");                // decide where the pointer stands: on no item
    s.line(step + 2, "mouseup left");
    const std::string kept = typed;                // what the name keeps
    const Select_rect cell = select_cell_rect(0, CX, CY);
    s.click(1080, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);  // the first machine
    s.click(1130, CX + 288, CY - 64);              // its confirm page's OK
    for (int at = 1380; at < 30000; at += 60) s.click(at, CX + 80, CY - 28 + 32 * 2 + 16);
    std::ofstream(f.dir / "input.txt") << s.str();
    Child child;
    child.start(f,
                {"QVN_INPUT_SCRIPT=" + (f.dir / "input.txt").string(), "QVN_FORCE_ACTIVE=1", "QVN_FAKE_CLOCK=1",
                 "QVN_SEED=3", "QVN_SOLO_START_STAGE=8", "QVN_SOLO_AUTOPILOT=10", "QVN_MAX_STEPS=30000"},
                "out.txt");
    // The title's music after the score's: the run is over and the title is up.
    auto at_title = [&] {
        const std::string out = child.output();
        const size_t score = out.find("score.ogg");
        return score != std::string::npos && out.find("select.ogg", score) != std::string::npos;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(15);
    while (!at_title() && std::chrono::steady_clock::now() < end && !child.wait(0.5)) {
    }
    // Read before the program is told to end: written at once, not only on the way out.
    const std::vector<uint8_t> save = file_bytes(f.dir / "qvn.dat");
    kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.wait(120.0)) << child.output();
    const std::string out = child.output();
    ASSERT_TRUE(at_title()) << out;
    expect_whole_shutdown(out, f.dir);

    // Easy's table (block 1 from byte 456, ten entries of 32 bytes), place 1, under the
    // name the page showed and kept (block 1's name field at byte 8, 17 bytes).
    ASSERT_EQ(save.size(), 5628u) << out;
    const uint8_t* e = save.data() + 456;
    std::vector<uint8_t> name_field(17, 0);
    std::memcpy(name_field.data(), kept.data(), kept.size());
    EXPECT_EQ(std::vector<uint8_t>(save.begin() + 8, save.begin() + 25), name_field) << out;
    EXPECT_EQ(std::vector<uint8_t>(e, e + 17), name_field) << out;
    uint32_t score = 0, play_time = 0;
    uint16_t stage = 0;
    std::memcpy(&score, e + 20, 4);
    std::memcpy(&play_time, e + 24, 4);
    std::memcpy(&stage, e + 28, 2);
    EXPECT_EQ(stage, 8);
    EXPECT_GT(play_time, 0u);
    // The clear bonus is in it (with the no-continue bonus when no continue was taken).
    EXPECT_GE(score, 500000u);
    uint32_t second = 0;
    std::memcpy(&second, e + 32 + 20, 4);
    EXPECT_EQ(second, 0u);
    // Easy cleared, and the extra machine with it.
    uint32_t flags = 0;
    std::memcpy(&flags, save.data() + 4, 4);
    EXPECT_EQ(flags & 0x1001u, 0x1001u);
    // One stage built (its six rivals listed once), and no theme of a later one.
    size_t tables = 0;
    for (size_t at = out.find("1P "); at != std::string::npos; at = out.find("1P ", at + 1)) ++tables;
    EXPECT_EQ(tables, 1u) << out;
    EXPECT_EQ(out.find("stagetheme", out.find("score.ogg")), std::string::npos) << out;
}

TEST(ClientProcess, EscapeThenAClickOnEveryMenuScreenLeavesTheProgramRunning) {
    // Title, name page, character selection: on each, Escape and then a click on one
    // of its controls. The controls act (the selection ends on its confirm page) and
    // the program runs on until its window is closed.
    Program_folder f("escape_menus");
    net_test::link_starter_data(QV_BIN_DIR, f.dir);
    Script s = on_the_title_menu();
    s.key(760, "Escape");
    s.click(770, CX + 80, CY - 28 + 32 * 1 + 16);  // SOLO: the name page
    s.key(820, "Escape");
    s.click(830, CX + 256, CY + 80);  // OK under the name: the character selection fades in
    s.key(900, "Escape");
    s.click(910, CX + 208, CY - 192);  // the first machine of the roster: its confirm page
    s.line(960, "shot running");
    s.line(970, "close");
    std::ofstream(f.dir / "input.txt") << s.str();
    Child child;
    child.start(f, {"QVN_INPUT_SCRIPT=" + (f.dir / "input.txt").string(), "QVN_FORCE_ACTIVE=1", "QVN_FAKE_CLOCK=1",
                    "QVN_SCREENSHOTS=" + (f.dir / "shots").string()},
                "out.txt");
    ASSERT_TRUE(child.wait(90.0)) << child.output();
    ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    const std::string out = child.output();
    // The frame of step 960 was drawn: nothing ended the program before the close.
    EXPECT_TRUE(fs::exists(f.dir / "shots" / "running.png")) << out;
    expect_whole_shutdown(out, f.dir);
}

TEST(ClientProcess, InvertYSetInTheGamesKeyConfigurationSurvivesARestart) {
    Program_folder f("invert_y");
    net_test::link_starter_data(QV_BIN_DIR, f.dir);
    // Title item 5: the key configuration; "<<" of the Y inversion row turns it ON, OK
    // keeps it; the window is closed.
    Script s = on_the_title_menu();
    s.click(760, CX + 80, CY - 28 + 32 * 5 + 16);
    s.click(800, CX - 368 + 120, CY - 236 + 48 * 10 - 76);
    s.click(840, CX + 32, CY + 260);
    s.line(880, "close");
    std::ofstream(f.dir / "first.txt") << s.str();
    const std::string on = "\t\t\t\tmouse_y-axis_reverse 1\n";
    Child first;
    first.start(f, {"QVN_INPUT_SCRIPT=" + (f.dir / "first.txt").string(), "QVN_FORCE_ACTIVE=1", "QVN_FAKE_CLOCK=1"},
                "first_out.txt");
    ASSERT_TRUE(first.wait(90.0)) << first.output();
    ASSERT_TRUE(WIFEXITED(first.status)) << first.output();
    EXPECT_NE(read_text(f.dir / "game.cfg").find(on), std::string::npos) << read_text(f.dir / "game.cfg");

    // The next run reads it and writes it back as it found it.
    Child second;
    second.start(f, {"QVN_MAX_STEPS=20", "QVN_FAKE_CLOCK=1"}, "second_out.txt");
    ASSERT_TRUE(second.wait(60.0)) << second.output();
    ASSERT_TRUE(WIFEXITED(second.status)) << second.output();
    EXPECT_NE(read_text(f.dir / "game.cfg").find(on), std::string::npos) << read_text(f.dir / "game.cfg");
}

TEST(ClientProcess, AShotDuringTheSettingsDialogIsTheDialogsOwnFrame) {
    Program_folder f("dialog_shot");
    const layout::Point start = layout::screen_point(layout::START, 800, 600);
    std::ofstream(f.dir / "input.txt") << "3 shot dialog\n8 click " << start.x << " " << start.y << "\n20 close\n";
    Child child;
    child.start(f,
                {"QVN_AUTOSTART=0", "QVN_INPUT_SCRIPT=" + (f.dir / "input.txt").string(),
                 "QVN_SCREENSHOTS=" + (f.dir / "shots").string()},
                "out.txt");
    ASSERT_TRUE(child.wait(60.0)) << child.output();
    ASSERT_TRUE(WIFEXITED(child.status)) << child.output();
    qv::Image_rgba shot;
    ASSERT_TRUE(read_picture((f.dir / "shots" / "dialog.png").string(), shot)) << child.output();
    ASSERT_EQ(shot.width, 800);
    // The corner shows the dialog's desktop (0x3A5F7F), not the game's black first frame.
    EXPECT_EQ(std::vector<uint8_t>(shot.pixels.begin(), shot.pixels.begin() + 3), (std::vector<uint8_t>{0x3A, 0x5F, 0x7F}));
}

// A data archive the game cannot do without that is damaged (its entry count beyond
// its file, its magic broken) or lacks what the game needs (a loose folder with the
// interface's sheets but no machine: the first load finds none) stops the start: the
// file is named in the message box's line (no display here) and on standard error, the
// program ends through its shutdown (game.cfg written) with code 1. A folder without
// any data still starts, as before.
TEST(ClientProcess, ADamagedOrIncompleteDataArchiveStopsTheStartNamingTheFile) {
    struct Case {
        const char* name;
        const char* named;  // the entry the message names
        const char* why;    // the archive's damage, or none
    };
    const Case cases[] = {
        {"count", "system00.png", "entry count runs past the end of the file"},
        {"magic", "system00.png", "not a VEXOPACK archive"},
        {"no_machine", "filelist_00.txt", nullptr},
    };
    for (const Case& c : cases) {
        Program_folder f(std::string("damaged_") + c.name);
        const std::string name = c.name;
        if (name == "no_machine") {
            // The interface's sheets as loose files, taken from the starter archive.
            Pack_file starter;
            ASSERT_TRUE(starter.open_fd(::open((fs::path(QV_BIN_DIR) / "trchara").c_str(), O_RDONLY), "trchara"));
            fs::create_directory(f.dir / "trchara_d");
            for (const Pack_entry& e : starter.entries()) {
                const std::string entry(e.name_view());
                if (entry.rfind("system", 0) != 0) continue;
                Pack_data data;
                ASSERT_TRUE(starter.load_entry(entry, data)) << entry;
                std::ofstream(f.dir / "trchara_d" / entry, std::ios::binary)
                    .write(reinterpret_cast<const char*>(data.data), data.size);
            }
        } else {
            std::vector<uint8_t> archive = file_bytes(fs::path(QV_BIN_DIR) / "trchara");
            ASSERT_GT(archive.size(), 12u);
            if (name == "count") std::memset(archive.data() + 8, 0xFF, 4);
            if (name == "magic") archive[7] ^= 0x20;
            std::ofstream(f.dir / "trchara", std::ios::binary)
                .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
        }
        Child child;
        // A bound only: the old program ran on with a black window until it.
        child.start(f, {"QVN_MAX_STEPS=1200", "QVN_FAKE_CLOCK=1"}, "out.txt");
        ASSERT_TRUE(child.wait(120.0)) << child.output();
        const std::string out = child.output();
        ASSERT_TRUE(WIFEXITED(child.status)) << out;
        EXPECT_EQ(WEXITSTATUS(child.status), 1) << c.name << "\n" << out;
        const size_t said = out.find("\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC: ");  // "エラー: "
        ASSERT_NE(said, std::string::npos) << out;
        const std::string line = out.substr(said, out.find('\n', said) - said);
        EXPECT_NE(line.find("trchara"), std::string::npos) << line;
        EXPECT_NE(line.find(c.named), std::string::npos) << line;
        if (c.why) {
            EXPECT_NE(line.find(c.why), std::string::npos) << line;
        }
        expect_whole_shutdown(out, f.dir);
        // Without the interface's sheets no loader is started; without machines it is
        // the first load that stops the start.
        EXPECT_EQ(out.find("Now loading") != std::string::npos, name == "no_machine") << out;
    }
}

// The replay question at a solo stage's end: an Easy run at stage 1 fought by the
// computer player, a stray decide (a click on no answer) every second from the intro
// on skips the intro and opens the question in the stage's result (at about step
// 5200); the stage waits while it is open, and "yes" comes at step yes.
Script a_solo_stage_answered_yes_at(int yes) {
    Script s = an_easy_run_with_the_first_machine();
    for (int step = 1300; step < yes; step += 60) s.click(step, 100, 100);
    s.click(yes, CX, CY + 32);  // "yes"
    return s;
}

std::vector<std::string> solo_replay_environment(const Program_folder& f) {
    return {"QVN_INPUT_SCRIPT=" + (f.dir / "input.txt").string(),
            "QVN_FORCE_ACTIVE=1",
            "QVN_FAKE_CLOCK=1",
            "QVN_SEED=3",
            "QVN_SOLO_START_STAGE=1",
            "QVN_SOLO_AUTOPILOT=10",
            "QVN_MAX_STEPS=12000"};
}

void set_up_solo_replay_folder(const Program_folder& f, Script& s) {
    net_test::link_starter_data(QV_BIN_DIR, f.dir);
    // Every third step drawn, replays saved.
    std::ofstream(f.dir / "game.cfg") << "\n\n\nGameConfig {\n\t\tscreen_fps 3\n\t\tsavelog 1\n}\nEof\n";
    std::ofstream(f.dir / "input.txt") << s.str();
}

std::vector<fs::path> saved_replays(const Program_folder& f) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(f.dir / "log", ec))
        if (e.path().extension() == ".dgl") found.push_back(e.path());
    return found;
}

// The stages a run built: each lists its rivals from "1P".
size_t stages_built(const std::string& out) {
    size_t builds = 0;
    for (size_t at = out.find("1P "); at != std::string::npos; at = out.find("1P ", at + 1)) ++builds;
    return builds;
}

// Answered late: the "yes" at step 7000, half a minute after the question opened. The
// stage then ends, the next stage's load saves the replay into "log", and qv_match
// plays it back whole.
TEST(ClientProcess, AYesGivenLateToTheReplayQuestionAtASoloStagesEndSavesAReplayThatPlaysBack) {
    Program_folder f("solo_replay");
    Script s = a_solo_stage_answered_yes_at(7000);
    set_up_solo_replay_folder(f, s);
    Child child;
    child.start(f, solo_replay_environment(f), "out.txt");
    // The stage's next build is where the replay is written.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (saved_replays(f).empty() && std::chrono::steady_clock::now() < end && !child.wait(0.2)) {
    }
    kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.wait(120.0)) << child.output();
    const std::string out = child.output();
    expect_whole_shutdown(out, f.dir);
    const std::vector<fs::path> saved = saved_replays(f);
    ASSERT_EQ(saved.size(), 1u) << out;
    // Two stages built: the replay went with the first.
    EXPECT_GE(stages_built(out), 2u) << out;
#ifdef QV_MATCH_TOOL
    std::vector<uint64_t> snaps;
    ASSERT_TRUE(net_test::played_snaps(saved[0].string(), snaps)) << saved[0];
    EXPECT_GT(snaps.size(), 3000u) << "the whole stage, from its first frame to the answer";
#endif
}

// The "yes", then the program ends a few steps later, before the stage's end frees the
// battle: its window is closed, or it is sent SIGTERM. The replay said yes to is
// written on the way out, once, and plays back.
TEST(ClientProcess, AYesToTheReplayQuestionIsSavedWhenTheProgramEndsBeforeTheStageIsLeft) {
    constexpr int YES = 5400;
    // The two ways out run side by side: the window closed, and SIGTERM.
    constexpr bool BY_SIGNAL[2] = {false, true};
    std::unique_ptr<Program_folder> folders[2];
    Child children[2];
    for (int k = 0; k < 2; ++k) {
        folders[k] = std::make_unique<Program_folder>(BY_SIGNAL[k] ? "solo_replay_term" : "solo_replay_close");
        Program_folder& f = *folders[k];
        Script s = a_solo_stage_answered_yes_at(YES);
        std::vector<std::string> environment = solo_replay_environment(f);
        if (BY_SIGNAL[k]) {
            // A frame saved a few steps after the answer tells the test when to send it.
            s.line(YES + 12, "shot answered");
            environment.push_back("QVN_SCREENSHOTS=" + (f.dir / "shots").string());
            fs::create_directories(f.dir / "shots");
        } else {
            s.line(YES + 12, "close");
        }
        set_up_solo_replay_folder(f, s);
        children[k].start(f, environment, "out.txt");
    }
    {
        const fs::path answered = folders[1]->dir / "shots" / "answered.png";
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!fs::exists(answered) && std::chrono::steady_clock::now() < end && !children[1].wait(0.01)) {
        }
        kill(children[1].pid, SIGTERM);
    }
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(BY_SIGNAL[k] ? "SIGTERM" : "window closed");
        const Program_folder& f = *folders[k];
        Child& child = children[k];
        ASSERT_TRUE(child.wait(300.0)) << child.output();
        const std::string out = child.output();
        ASSERT_TRUE(WIFEXITED(child.status)) << out;
        expect_whole_shutdown(out, f.dir);
        // One stage only: no later build wrote it.
        EXPECT_EQ(stages_built(out), 1u) << out;
        const std::vector<fs::path> saved = saved_replays(f);
        ASSERT_EQ(saved.size(), 1u) << out;
#ifdef QV_MATCH_TOOL
        std::vector<uint64_t> snaps;
        ASSERT_TRUE(net_test::played_snaps(saved[0].string(), snaps)) << saved[0];
        EXPECT_GT(snaps.size(), 3000u) << "the whole stage, from its first frame to the answer";
#endif
    }
}

} // namespace
