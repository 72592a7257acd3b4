#include "data/file_io.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using data_test::read_file;
using data_test::write_file;
namespace fs = std::filesystem;

namespace {

class FileWrite : public data_test::Temp_folder_test {
protected:
    void TearDown() override {
        qv::set_temporary_tag_source(nullptr);
        qv::set_file_lock(nullptr);
        data_test::Temp_folder_test::TearDown();
    }
};

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

bool write(const std::string& path, const std::string& text, std::string& error,
           qv::New_file_access access = qv::New_file_access::shared) {
    return qv::write_file_replacing(path, text.data(), text.size(), error, access);
}

// Names in a folder that a write uses for its temporary files.
std::vector<std::string> temporaries_in(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (qv::is_temporary_file_name(e.path().filename().string())) found.push_back(e.path().filename().string());
    return found;
}

// The tags of the next temporary names: 0, 1, 2 ...
std::atomic<uint64_t> next_tag{0};
uint64_t counting_tag() { return next_tag.fetch_add(1); }

TEST_F(FileWrite, TemporaryNamesAreRecognisedByTheirPatternOnly) {
    EXPECT_EQ(qv::temporary_file_name("game.cfg", 4242, 0x1a2bu), "game.cfg.4242-0000000000001a2b.tmp");
    EXPECT_TRUE(qv::is_temporary_file_name("game.cfg.4242-0000000000001a2b.tmp"));
    EXPECT_TRUE(qv::is_temporary_file_name(qv::temporary_file_name("110620090503_02.dgl", 7, ~0ull)));
    // The name cut to 128 bytes keeps the pattern.
    EXPECT_TRUE(qv::is_temporary_file_name(qv::temporary_file_name(std::string(300, 'a'), 1, 2)));
    EXPECT_EQ(qv::temporary_file_name(std::string(300, 'a'), 1, 2), std::string(128, 'a') + ".1-0000000000000002.tmp");
    for (const char* other : {"game.cfg.tmp", "qvn.dat.tmp", "110620090503.dgl.tmp", "notes.tmp", ".4242-0000000000001a2b.tmp",
                              "a.4242-0000000000001A2B.tmp", "a.4242-000000000001a2b.tmp", "a.-0000000000001a2b.tmp",
                              "a4242-0000000000001a2b.tmp", "a.4242-0000000000001a2b.tmp.bak", "a.42x2-0000000000001a2b.tmp"})
        EXPECT_FALSE(qv::is_temporary_file_name(other)) << other;
}

// A save keeps the mode of the file it replaces, also when the path is a link to it
// (the link stays a link).
TEST_F(FileWrite, AReplacedFileKeepsItsModeAlsoBehindALink) {
    const mode_t old_umask = umask(022);
    fs::create_directory("kept");
    const struct {
        const char* what;
        mode_t mode;
        bool linked;
    } cases[] = {
        {"0600", 0600, false}, {"0640", 0640, false}, {"0755", 0755, false}, {"0400", 0400, false},
        {"0666 (more than the umask gives)", 0666, false}, {"0600 behind a link", 0600, true},
        {"0604 behind a link", 0604, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("file");
        fs::remove("kept/file");
        const std::string target = c.linked ? "kept/file" : "file";
        write_file(target, "old");
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        if (c.linked) fs::create_symlink("kept/file", "file");
        std::string error;
        ASSERT_TRUE(write("file", "new contents", error)) << error;
        EXPECT_EQ(read_file(target), bytes("new contents"));
        EXPECT_EQ(mode_of(target), c.mode);
        if (c.linked) {
            EXPECT_TRUE(fs::is_symlink("file"));
            EXPECT_TRUE(temporaries_in("kept").empty());
        }
        EXPECT_TRUE(temporaries_in(".").empty());
    }
    umask(old_umask);
}

// A file made where none was: readable by everyone as the umask allows, or by its
// owner alone when it holds a password; a link to a missing file makes it the same way.
TEST_F(FileWrite, ANewFileGetsTheAccessAskedFor) {
    const mode_t old_umask = umask(022);
    std::string error;
    ASSERT_TRUE(write("shared", "x", error)) << error;
    EXPECT_EQ(mode_of("shared"), 0644u);
    ASSERT_TRUE(write("secret", "x", error, qv::New_file_access::owner_only)) << error;
    EXPECT_EQ(mode_of("secret"), 0600u);
    fs::create_directory("kept");
    fs::create_symlink("kept/secret", "dangling");
    ASSERT_TRUE(write("dangling", "x", error, qv::New_file_access::owner_only)) << error;
    EXPECT_EQ(mode_of("kept/secret"), 0600u);
    EXPECT_TRUE(fs::is_symlink("dangling"));
    // An existing file keeps its own mode whatever access a new one would get.
    ASSERT_EQ(chmod("shared", 0644), 0);
    ASSERT_TRUE(write("shared", "y", error, qv::New_file_access::owner_only)) << error;
    EXPECT_EQ(mode_of("shared"), 0644u);
    umask(077);
    ASSERT_TRUE(write("masked", "x", error)) << error;
    EXPECT_EQ(mode_of("masked"), 0600u);
    umask(old_umask);
}

// The owner and group of a replaced file stay where the system lets us give them (the
// superuser may give any).
TEST_F(FileWrite, AReplacedFileKeepsItsOwnerAndGroupWhereTheSystemAllows) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
    write_file("file", "old");
    ASSERT_EQ(chown("file", 65534, 65534), 0);
    ASSERT_EQ(chmod("file", 0640), 0);
    std::string error;
    ASSERT_TRUE(write("file", "new", error)) << error;
    struct stat st {};
    ASSERT_EQ(stat("file", &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Pipes and links at the places a write may use for its temporary file, and at the
// fixed "<name>.tmp" of older versions: the write never waits on a pipe, never writes
// through a link (its target keeps its bytes), leaves all of them as they are and
// takes the next free name; with every name it tries taken it fails and changes nothing.
TEST_F(FileWrite, PipesAndLinksAtTemporaryNamesAreNeverOpened) {
    qv::set_temporary_tag_source(counting_tag);
    write_file("victim", "victim's bytes");
    write_file("game.cfg", "old");
    ASSERT_EQ(chmod("game.cfg", 0600), 0);
    const long pid = static_cast<long>(getpid());
    auto place = [&](uint64_t tag) { return qv::temporary_file_name("game.cfg", pid, tag); };
    ASSERT_EQ(mkfifo("game.cfg.tmp", 0644), 0);
    fs::create_symlink("victim", "qvn.dat.tmp");
    for (uint64_t tag = 0; tag < 6; ++tag) {
        if (tag % 3 == 0) {
            ASSERT_EQ(mkfifo(place(tag).c_str(), 0644), 0);
        } else {
            fs::create_symlink(tag % 3 == 1 ? "victim" : "missing", place(tag));
        }
    }
    next_tag = 0;
    std::string error;
    ASSERT_TRUE(write("game.cfg", "new", error)) << error;
    EXPECT_EQ(read_file("game.cfg"), bytes("new"));
    EXPECT_EQ(mode_of("game.cfg"), 0600u);
    EXPECT_FALSE(fs::is_symlink("game.cfg"));
    EXPECT_EQ(read_file("victim"), bytes("victim's bytes"));
    EXPECT_FALSE(fs::exists("missing"));
    EXPECT_TRUE(fs::is_fifo("game.cfg.tmp"));
    EXPECT_TRUE(fs::is_symlink("qvn.dat.tmp"));
    for (uint64_t tag = 0; tag < 6; ++tag) EXPECT_TRUE(fs::is_symlink(place(tag)) || fs::is_fifo(place(tag))) << tag;
    EXPECT_FALSE(fs::exists(place(6)));  // the write's own temporary file is gone

    // Every name tried is taken: nothing is written, nothing removed.
    for (uint64_t tag = 6; tag < 200; ++tag) fs::create_symlink("victim", place(tag));
    next_tag = 0;
    EXPECT_FALSE(write("game.cfg", "newer", error));
    EXPECT_NE(error.find("taken"), std::string::npos) << error;
    EXPECT_EQ(read_file("game.cfg"), bytes("new"));
    EXPECT_EQ(read_file("victim"), bytes("victim's bytes"));
    EXPECT_TRUE(fs::is_symlink(place(150)));
}

// A temporary file that no write holds (its write was killed) goes at the next write of
// the same file; one a write in progress holds (locked) stays, and so does anything else.
TEST_F(FileWrite, ALeftoverTemporaryFileGoesAtTheNextWriteOfItsFile) {
    fs::create_directory("log");
    const std::string leftover = "log/" + qv::temporary_file_name("110620090503.dgl", 999999, 5);
    const std::string held = "log/" + qv::temporary_file_name("110620090503.dgl", static_cast<long>(getpid()), 6);
    write_file(leftover, std::string(100000, 'r'));
    write_file(held, "being written");
    const int held_fd = open(held.c_str(), O_RDONLY);
    ASSERT_GE(held_fd, 0);
    ASSERT_EQ(flock(held_fd, LOCK_EX), 0);
    const std::string linked = "log/" + qv::temporary_file_name("110620090503.dgl", 1, 7);
    write_file("victim", "victim's bytes");
    fs::create_symlink("../victim", linked);
    for (const char* mine : {"log/110620090503.dgl.tmp", "log/notes.tmp"}) write_file(mine, "the player's");
    // A write in another folder, or of another file in the same folder, leaves them all.
    std::string error;
    ASSERT_TRUE(write("elsewhere", "x", error)) << error;
    ASSERT_TRUE(write("log/110620090600.dgl", "replay", error)) << error;
    EXPECT_TRUE(fs::exists(leftover));
    ASSERT_TRUE(write("log/110620090503.dgl", "replay", error)) << error;
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(read_file("victim"), bytes("victim's bytes"));
    EXPECT_EQ(read_file("log/110620090503.dgl.tmp"), bytes("the player's"));
    EXPECT_EQ(read_file("log/notes.tmp"), bytes("the player's"));
    // Once its write is over (the lock let go) it goes too.
    close(held_fd);
    EXPECT_EQ(qv::remove_stale_temporary_files("log", [](std::string_view) { return true; }), 1);
    EXPECT_FALSE(fs::exists(held));
    EXPECT_TRUE(fs::is_symlink(linked));
}

// A file of the temporary files' shape that no save of that file made (the user's own,
// another file's leftover) survives every kind of write beside it, also in the folder a
// linked file points into; the write's own file's leftover goes.
TEST_F(FileWrite, AForeignFileOfTheTemporaryShapeSurvivesEveryWriteBesideIt) {
    fs::create_directories("log");
    fs::create_directories("real");
    fs::create_symlink("real/server.cfg", "server.cfg");
    write_file("damaged.cfg", "kept");
    const struct {
        const char* what;
        const char* folder;
        const char* own;  // the name whose leftovers the write removes
        std::function<bool()> save;
    } cases[] = {
        {"a replaced file", ".", "game.cfg",
         [] { std::string e; return write("game.cfg", "x", e); }},
        {"a replaced file through a link", "real", "server.cfg",
         [] { std::string e; return write("server.cfg", "x", e, qv::New_file_access::owner_only); }},
        {"a new file", "log", "110620090503.dgl",
         [] {
             std::string chosen, e;
             return qv::write_file_new({"log/110620090503.dgl", "log/110620090503_02.dgl"}, "r", 1, chosen, e);
         }},
        {"a kept copy", ".", "damaged.cfg",
         [] { std::string kept, e; return qv::keep_file_beside("damaged.cfg", kept, e); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = c.folder;
        const std::vector<std::string> foreign{
            folder + "/notes.1-0123456789abcdef.tmp",
            folder + "/" + qv::temporary_file_name(std::string(c.own) + ".old", 999999, 1),
            folder + "/" + qv::temporary_file_name(std::string("x") + c.own, 999999, 2),
            folder + "/" + qv::temporary_file_name(std::string(c.own).substr(1), 999999, 3),
        };
        for (const std::string& f : foreign) write_file(f, "the user's");
        const std::string own = folder + "/" + qv::temporary_file_name(c.own, 999999, 4);
        write_file(own, "left by a killed save");
        ASSERT_TRUE(c.save());
        for (const std::string& f : foreign) EXPECT_EQ(read_file(f), bytes("the user's")) << f;
        EXPECT_FALSE(fs::exists(own));
        for (const std::string& f : foreign) fs::remove(f);
    }
}

// A copy kept of a file has its permission bits, never one it lacks (a private file's
// copy stays private), also when the path is a link to it; its bytes are the file's.
TEST_F(FileWrite, AKeptCopyHasTheModeOfItsFile) {
    const mode_t old_umask = umask(022);
    fs::create_directory("elsewhere");
    const struct {
        const char* what;
        mode_t mode;
        bool linked;
    } cases[] = {
        {"0600", 0600, false}, {"0640", 0640, false}, {"0400", 0400, false}, {"0604", 0604, false},
        {"0666 (more than the umask gives)", 0666, false}, {"0600 behind a link", 0600, true},
        {"0640 behind a link", 0640, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"game.cfg", "game.cfg.bad", "game.cfg.bad.2", "elsewhere/game.cfg"}) fs::remove(name);
        const std::string target = c.linked ? "elsewhere/game.cfg" : "game.cfg";
        write_file(target, "password \"secret\"");
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        if (c.linked) fs::create_symlink("elsewhere/game.cfg", "game.cfg");
        write_file("game.cfg.bad", "an earlier copy");
        std::string kept_as, error;
        ASSERT_TRUE(qv::keep_file_beside("game.cfg", kept_as, error)) << error;
        EXPECT_EQ(kept_as, "game.cfg.bad.2");
        EXPECT_EQ(mode_of("game.cfg.bad.2"), c.mode);
        EXPECT_EQ(read_file("game.cfg.bad.2"), bytes("password \"secret\""));
        EXPECT_FALSE(fs::is_symlink("game.cfg.bad.2"));
        EXPECT_EQ(read_file("game.cfg.bad"), bytes("an earlier copy"));
        EXPECT_TRUE(temporaries_in(".").empty());
    }
    umask(old_umask);
    // The copy goes to the original's owner and group where the system allows it.
    if (geteuid() == 0) {
        write_file("theirs.cfg", "x");
        ASSERT_EQ(chown("theirs.cfg", 65534, 65534), 0);
        ASSERT_EQ(chmod("theirs.cfg", 0640), 0);
        std::string kept_as, error;
        ASSERT_TRUE(qv::keep_file_beside("theirs.cfg", kept_as, error)) << error;
        struct stat st {};
        ASSERT_EQ(stat(kept_as.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

int no_locks(int, int) {
    errno = ENOLCK;
    return -1;
}

// Where the file system takes no locks, every write still writes the whole file and
// leaves nothing else; a leftover that cannot be locked is never taken for a dead one.
TEST_F(FileWrite, WritesWhereNoLockCanBeTakenStillWriteTheWholeFile) {
    qv::set_file_lock(no_locks);
    write_file("game.cfg", "old");
    ASSERT_EQ(chmod("game.cfg", 0600), 0);
    std::string error;
    ASSERT_TRUE(write("game.cfg", "new settings", error)) << error;
    EXPECT_EQ(read_file("game.cfg"), bytes("new settings"));
    EXPECT_EQ(mode_of("game.cfg"), 0600u);
    ASSERT_TRUE(write("made.cfg", "made", error, qv::New_file_access::owner_only)) << error;
    EXPECT_EQ(read_file("made.cfg"), bytes("made"));
    std::string chosen;
    ASSERT_TRUE(qv::write_file_new({"a.dgl", "b.dgl"}, "replay", 6, chosen, error)) << error;
    EXPECT_EQ(chosen, "a.dgl");
    std::string kept_as;
    ASSERT_TRUE(qv::keep_file_beside("game.cfg", kept_as, error)) << error;
    EXPECT_EQ(read_file(kept_as), bytes("new settings"));
    EXPECT_TRUE(temporaries_in(".").empty());
    const std::string other = qv::temporary_file_name("game.cfg", 999999, 1);
    write_file(other, "perhaps a write in progress elsewhere");
    ASSERT_TRUE(write("game.cfg", "newer", error)) << error;
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(temporaries_in(".").size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 5);
    qv::set_file_lock(nullptr);
}

// In a folder the user cannot write, a write fails with the reason, leaving the old file
// and nothing else. (The superuser writes anywhere: the write then runs as the user
// nobody in a child process.)
TEST_F(FileWrite, AFolderThatCannotBeWrittenLeavesTheOldFile) {
    fs::create_directory("ro");
    write_file("ro/game.cfg", "old");
    ASSERT_EQ(chmod("ro/game.cfg", 0666), 0);
    ASSERT_EQ(chmod("ro", 0555), 0);
    ASSERT_EQ(chmod(".", 0755), 0);
    auto attempt = [] {
        std::string error;
        const bool written = write("ro/game.cfg", "new", error);
        return !written && error.find("cannot create a temporary file for ro/game.cfg: Permission denied") !=
                               std::string::npos;
    };
    if (geteuid() == 0) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            _exit(attempt() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        EXPECT_TRUE(attempt());
    }
    chmod("ro", 0755);
    EXPECT_EQ(read_file("ro/game.cfg"), bytes("old"));
    EXPECT_TRUE(temporaries_in("ro").empty());
    EXPECT_EQ(std::distance(fs::directory_iterator("ro"), fs::directory_iterator()), 1);
}

// Writers at once on one file: every write succeeds and the file is always one of
// them whole; no temporary file is left.
TEST_F(FileWrite, WritersAtOnceEachWriteAWholeFile) {
    constexpr int WRITERS = 4, ROUNDS = 40;
    std::atomic<int> failed{0};
    std::barrier start(WRITERS);
    std::vector<std::thread> threads;
    for (int w = 0; w < WRITERS; ++w) {
        threads.emplace_back([&, w] {
            const std::string text(20000 + 1000 * w, static_cast<char>('a' + w));
            start.arrive_and_wait();
            for (int r = 0; r < ROUNDS; ++r) {
                std::string error;
                if (!write("shared.cfg", text, error)) {
                    ADD_FAILURE() << error;
                    ++failed;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    const std::vector<uint8_t> last = read_file("shared.cfg");
    ASSERT_FALSE(last.empty());
    const int w = last[0] - 'a';
    ASSERT_TRUE(w >= 0 && w < WRITERS);
    EXPECT_EQ(last, bytes(std::string(20000 + 1000 * w, static_cast<char>('a' + w))));
    EXPECT_TRUE(temporaries_in(".").empty());
}

// A new file never replaces anything: a name held by a file or a link (even a dangling
// one) is passed over; writers at once given the same names each keep a file of their own.
TEST_F(FileWrite, ANewFileTakesTheFirstFreeNameAndWritersAtOnceKeepEveryFile) {
    write_file("a.dgl", "old");
    fs::create_symlink("missing", "b.dgl");
    std::string chosen, error;
    const std::vector<std::string> names{"a.dgl", "b.dgl", "c.dgl", "d.dgl"};
    ASSERT_TRUE(qv::write_file_new(names, "new", 3, chosen, error)) << error;
    EXPECT_EQ(chosen, "c.dgl");
    EXPECT_EQ(read_file("a.dgl"), bytes("old"));
    EXPECT_TRUE(fs::is_symlink("b.dgl"));
    EXPECT_FALSE(fs::exists("missing"));
    ASSERT_TRUE(qv::write_file_new(names, "next", 4, chosen, error)) << error;
    EXPECT_EQ(chosen, "d.dgl");
    EXPECT_FALSE(qv::write_file_new(names, "more", 4, chosen, error));
    EXPECT_NE(error.find("taken"), std::string::npos) << error;
    EXPECT_TRUE(temporaries_in(".").empty());

    fs::create_directory("log");
    constexpr int WRITERS = 4, ROUNDS = 10;
    std::vector<std::string> many;
    for (int n = 0; n < WRITERS * ROUNDS; ++n) many.push_back("log/" + std::to_string(100 + n) + ".dgl");
    std::barrier start(WRITERS);
    std::vector<std::thread> threads;
    for (int w = 0; w < WRITERS; ++w) {
        threads.emplace_back([&, w] {
            start.arrive_and_wait();
            for (int r = 0; r < ROUNDS; ++r) {
                const std::string text = std::string(30000, static_cast<char>('a' + w)) + std::to_string(r);
                std::string mine, why;
                if (!qv::write_file_new(many, text.data(), text.size(), mine, why)) ADD_FAILURE() << why;
            }
        });
    }
    for (auto& t : threads) t.join();
    std::multiset<std::string> kept;
    for (const std::string& name : many) {
        const std::vector<uint8_t> b = read_file(name);
        ASSERT_EQ(b.size(), 30001u) << name;
        kept.insert(std::string(b.begin(), b.end()));
    }
    for (int w = 0; w < WRITERS; ++w)
        for (int r = 0; r < ROUNDS; ++r)
            EXPECT_EQ(kept.count(std::string(30000, static_cast<char>('a' + w)) + std::to_string(r)), 1u) << w << " " << r;
    EXPECT_TRUE(temporaries_in("log").empty());
}

} // namespace
