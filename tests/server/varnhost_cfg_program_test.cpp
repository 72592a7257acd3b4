// The varnhost program and its server.cfg as an operator leaves it: passwords in any
// encoding and of any length, a file it cannot read, one damaged before its password, and
// one made read-only. The server never opens its room to a client without the password,
// and never writes over a file it must leave alone.
#include "varnhost_process.h"

#include "net/messages.h"
#include "server/server_cfg.h"
#include "server_ui/server_dialog_layout.h"
#include "tests/data/data_test_util.h"
#include "tests/net/qv_bots_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace server_test;
namespace fs = std::filesystem;

// "パスワードが違います" in CP932: the refusal of a wrong password.
const std::string WRONG_PASSWORD = "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x82\xaa\x88\xe1\x82\xa2\x82\xdc\x82\xb7";

std::string text_in(const Bytes& m) {
    if (message_type(m) != PACKET_TYPE_ERROR || m.size() < 20 + 128) return "<no text message>";
    const char* at = reinterpret_cast<const char*>(m.data() + 20);
    return std::string(at, strnlen(at, 128));
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The run's settings as the program writes them, with the password line holding the
// given bytes (which may be longer than any field) and a first line of the operator's.
std::string cfg_text_with_password(const Varnhost& server, const std::string& password) {
    std::string text = server_cfg_text(server.cfg);
    const std::string empty = "server_password  \"\"";
    text.replace(text.find(empty), empty.size(), "server_password  \"" + password + "\"");
    return "# the operator's own line\n" + text.substr(1);
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A guest that said hello with the given password bytes (at most the hello's field).
struct Guest {
    std::string typed;
    Peer peer;
};

Guest guest_hello(const Varnhost& server, uint8_t key, const std::string& typed) {
    PacketData h = hello(key, "guest", "");
    std::memcpy(packet_payload(h) + HELLO_OFS_PASSWORD, typed.data(), std::min<size_t>(typed.size(), 16));
    Guest g{typed, connect_to(server)};
    EXPECT_TRUE(send_block(g.peer, h));
    return g;
}

// The guest is refused with the wrong-password text and its connection closed.
void expect_refused(const Guest& g) {
    SCOPED_TRACE("password given: " + g.typed);
    EXPECT_EQ(text_in(read_message(g.peer.fd)), WRONG_PASSWORD);
    EXPECT_TRUE(reaches_end(g.peer.fd, 5000));
}

// A password the operator wrote in UTF-8 (as editors here write it) is taken as the CP932
// the clients send, one in CP932 as it stands (half-width katakana too, whose bytes are
// also UTF-8 for another letter: one line names both readings): no client enters without
// it, one giving it does, and server.cfg holds it afterwards as it was written. A
// password line of 2,000 bytes keeps its first 255 (no hello carries that many, so nobody
// enters). The servers run side by side.
TEST(VarnhostCfgProgram, PasswordsInUTF8OrCP932AndOfAnyLengthLetNoClientInWithoutThem) {
    const struct {
        const char* what;
        std::string password;  // as written in server.cfg, and written back
        std::string sent;      // what a client sends to enter
        bool enterable;        // a hello can carry it
        size_t readings = 0;   // lines naming two readings
    } cases[] = {
        {"UTF-8", "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89",  // "パスワード"
         "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68", true},
        {"CP932", "\x83\x70\x83\x58", "\x83\x70\x83\x58", true},
        {"CP932 half-width katakana", "\xD0\xB7", "\xD0\xB7", true, 1},  // "ﾐｷ", in UTF-8 "з"
        {"2,000 bytes", std::string(2000, 'p'), std::string(255, 'p'), false},
    };
    std::vector<std::unique_ptr<Varnhost>> servers;
    for (const auto& c : cases) {
        servers.push_back(std::make_unique<Varnhost>(""));
        Varnhost& server = *servers.back();
        write_file(server.folder() / "server.cfg", cfg_text_with_password(server, c.password));
        ASSERT_TRUE(server.launch()) << c.what;
    }
    // Every guest of every server says hello first; their refusals come in together.
    std::vector<std::vector<Guest>> guests(servers.size());
    for (size_t i = 0; i < servers.size(); ++i) {
        const auto& c = cases[i];
        Varnhost& server = *servers[i];
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(server.wait_for("listening on port")) << server.console();
        uint8_t key = 1;
        // The UTF-8 bytes themselves are not the password.
        for (const std::string& typed :
             {std::string(), std::string("xyz"), c.password.substr(0, 15), c.sent.substr(0, c.sent.size() - 1)})
            if (typed != c.sent) guests[i].push_back(guest_hello(server, key++, typed));
    }
    for (size_t i = 0; i < servers.size(); ++i) {
        const auto& c = cases[i];
        Varnhost& server = *servers[i];
        SCOPED_TRACE(c.what);
        const std::string out = server.console();
        EXPECT_EQ(out.find("does not start"), std::string::npos) << out;
        EXPECT_EQ(count_of(out, "longer than"), c.password.size() > 255 ? 1u : 0u) << out;
        EXPECT_EQ(count_of(out, "server_password is read as CP932 \"ﾐｷ\" (half-width katakana); as UTF-8 it would be "
                                "\"з\"\n"),
                  c.readings)
            << out;
        for (const Guest& g : guests[i]) expect_refused(g);
        if (c.enterable) {
            Peer member = join(server, 100, "member", c.sent.c_str());
            EXPECT_GE(member.id, 0) << server.console();
        }
        EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
        // Written back in the writer's own layout, the password as the file had it.
        const std::string written = file_bytes(server.folder() / "server.cfg");
        EXPECT_EQ(written.rfind("\n\n\nServer {\n", 0), 0u) << written;
        const std::string kept = c.password.size() > 255 ? c.sent : c.password;
        EXPECT_EQ(count_of(written, "        server_password  \"" + kept + "\"\n"), 1u) << written;
    }
}

// A server.cfg the server cannot take whole opens no room on the defaults: one line
// naming the file's line and what is wrong there, exit code 1, nothing listening, and the
// file left exactly as it was (no copy beside it, no rewrite). Every file holds a
// password; the servers run side by side. The writer's own file (its block on the fourth
// line) still starts and lets in exactly its password.
TEST(VarnhostCfgProgram, AServerCfgItCannotTakeWholeOpensNoRoomAndIsLeftAsItIs) {
    const std::string pw = "        server_password  \"s3cret\"\n";
    const std::string binary("\1\0\2", 3);
    const struct {
        const char* what;
        std::string text;
        std::string line;  // the one line, without "; the server does not start ..."
    } cases[] = {
        {"the block on the first line", "Server {\n        game_time 300\n" + pw + "}\nEof\n",
         "server.cfg line 1: the first line is never read, and this one holds settings: leave it for a title, and "
         "start the Server block on a later line"},
        {"a misspelt block", "\n\n\nserver {\n" + pw + "}\nEof\n",
         "server.cfg line 4: \"server {\" is no block of the file (only \"Server {\" is)"},
        {"an unclosed Mapnames block before the password",
         "\n\n\nServer {\n        Mapnames {\n            \"map00.mqo\"\n" + pw + "}\nEof\n",
         "server.cfg line 4: the Server block is not closed"},
        {"an unknown block before the password", "\n\n\nServer {\n        Rules {\n            x 1\n        }\n" + pw +
                                                     "}\nEof\n",
         "server.cfg line 5: \"Rules {\" is no block of the Server block (only \"Mapnames {\" is)"},
        {"cut short before the password", "\n\n\nServer {\n        game_time 300\n",
         "server.cfg line 4: the Server block is not closed"},
        {"carriage returns alone", "\r\r\rServer {\r" + pw + "}\rEof\r",
         "server.cfg line 1: a carriage return inside the line (line ends of carriage returns alone are not read)"},
        {"an unquoted block-like password", "\n\n\nServer {\n        server_password {\n        }\n}\nEof\n",
         "server.cfg line 5: \"server_password {\" is no block of the Server block (only \"Mapnames {\" is)"},
        {"a stray brace before the password", "\n\n\nServer {\n        game_time 300\n        }\n" + pw + "}\nEof\n",
         "server.cfg line 7: a line outside the Server block"},
        {"the password after the block", "\n\n\nServer {\n        game_time 300\n}\n" + pw + "Eof\n",
         "server.cfg line 7: a line outside the Server block"},
        {"a quote inside the quotes", "\n\n\nServer {\n        server_password  \"ab\"cd\"\n}\nEof\n",
         "server.cfg line 5: the value of server_password holds a double quote inside it"},
        {"a quote inside an unquoted value", "\n\n\nServer {\n        server_password  ab\"cd\n}\nEof\n",
         "server.cfg line 5: the value of server_password holds a double quote inside it"},
        {"a Latin-1 password", "\n\n\nServer {\n        server_password  \"caf\xE9\"\n}\nEof\n",
         "server.cfg line 5: server_password is neither UTF-8 nor CP932 text: no client could send it"},
        {"binary bytes before the password", "\n\n\nServer {\n" + binary + "\n" + pw + "}\nEof\n",
         "server.cfg line 5: a zero byte (binary data)"},
    };
    std::vector<std::unique_ptr<Varnhost>> servers;
    for (const auto& c : cases) {
        servers.push_back(std::make_unique<Varnhost>(""));
        write_file(servers.back()->folder() / "server.cfg", c.text);
        ASSERT_TRUE(servers.back()->launch()) << c.what;
    }
    for (size_t i = 0; i < servers.size(); ++i) {
        const auto& c = cases[i];
        Varnhost& server = *servers[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(server.wait_exit(), 1) << server.console();
        const std::string out = server.console();
        EXPECT_EQ(count_of(out, c.line + "; the server does not start, and the file is left as it is\n"), 1u) << out;
        EXPECT_EQ(count_of(out, "does not start"), 1u) << out;
        EXPECT_EQ(out.find("listening on port"), std::string::npos) << out;
        EXPECT_EQ(file_bytes(server.folder() / "server.cfg"), c.text);
        EXPECT_FALSE(fs::exists(server.folder() / "server.cfg.bad"));
        EXPECT_TRUE(data_test::temporary_files_in(server.folder()).empty());
    }
    // The writer's own layout, the block on the fourth line, with the password.
    Varnhost good("s3cret");
    ASSERT_TRUE(good.start()) << good.console();
    expect_refused(guest_hello(good, 1, ""));
    expect_refused(guest_hello(good, 2, "s3cre"));
    Peer member = join(good, 3, "member", "s3cret");
    EXPECT_GE(member.id, 0) << good.console();
    EXPECT_EQ(good.stop(SIGTERM), 0) << good.console();
}

// One the server's user cannot read (mode 000; as root the test runs the server as
// "nobody"), and a link to a file that does not exist: the same, one line and exit 1,
// the file (or the link) left as it is.
TEST(VarnhostCfgProgram, AServerCfgItCannotReadOpensNoRoomAndIsLeftAsItIs) {
    const struct {
        const char* what;
        bool unreadable;  // mode 000, else a link to nothing
        const char* line;
    } cases[] = {
        {"unreadable", true,
         "cannot open server.cfg: Permission denied; the server does not start, and the file is left as it is\n"},
        {"a link to nothing", false,
         "server.cfg is a symbolic link to a file that does not exist; the server does not start, and the file is "
         "left as it is\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Varnhost server("");
        std::string text = cfg_text_with_password(server, "secret");
        const fs::path path = server.folder() / "server.cfg";
        fs::remove(path);
        if (c.unreadable) {
            write_file(path, text);
            std::string why;
            if (!server.run_unprivileged(why)) {
                std::printf("skipped: a server.cfg of mode 000 needs an unprivileged server (%s)\n", why.c_str());
                std::fflush(stdout);  // before the next program's fork copies what waits
                continue;
            }
            fs::permissions(path, fs::perms::none);
        } else {
            fs::create_symlink("gone.cfg", path);
        }
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        ASSERT_TRUE(server.launch());
        EXPECT_EQ(server.wait_exit(), 1) << server.console();
        const std::string out = server.console();
        EXPECT_EQ(count_of(out, c.line), 1u) << out;
        EXPECT_EQ(out.find("listening on port"), std::string::npos) << out;
        const qv::Socket probe = net_test::raw_connect(server.port);
        EXPECT_EQ(probe, qv::NO_SOCKET) << "nothing listens";
        if (probe != qv::NO_SOCKET) qv::socket_close(probe);
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, 1u) << "no second name kept beside it";
        EXPECT_EQ(after.st_mtime, before.st_mtime);
        if (c.unreadable) {
            fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
            EXPECT_EQ(file_bytes(path), text);
        } else {
            EXPECT_FALSE(fs::exists(server.folder() / "gone.cfg"));
        }
        EXPECT_FALSE(fs::exists(server.folder() / "server.cfg.bad"));
        EXPECT_TRUE(data_test::temporary_files_in(server.folder()).empty());
    }
}

// A server.cfg that is a link to the operator's own file is read through it, and the
// settings are written to that file: the link stays a link.
TEST(VarnhostCfgProgram, ALinkedServerCfgIsWrittenThroughToItsFile) {
    Varnhost server("");
    const fs::path path = server.folder() / "server.cfg";
    const fs::path target = server.folder() / "mine.cfg";
    write_file(target, cfg_text_with_password(server, "secret"));
    fs::remove(path);
    fs::create_symlink("mine.cfg", path);
    ASSERT_TRUE(server.start()) << server.console();
    Peer member = join(server, 1, "member", "secret");
    EXPECT_GE(member.id, 0) << server.console();
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
    EXPECT_TRUE(fs::is_symlink(path));
    const std::string written = file_bytes(target);
    EXPECT_EQ(written.rfind("\n\n\nServer {\n", 0), 0u) << written;
    EXPECT_EQ(count_of(written, "        server_password  \"secret\"\n"), 1u) << written;
}

// The settings written at start keep the mode the operator gave server.cfg (0600: it
// holds the password), also behind a link. A pipe or a link at the temporary name older
// versions used ("server.cfg.tmp") neither holds the server nor leads the write
// anywhere: it listens, the link's target keeps its bytes, and both stay as they were.
TEST(VarnhostCfgProgram, TheSettingsKeepTheirModeAndNothingAtATemporaryNameIsOpened) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "0600 behind a link, a link at server.cfg.tmp" : "0600, a pipe at server.cfg.tmp");
        Varnhost server("");
        const fs::path path = server.folder() / "server.cfg";
        const fs::path file = linked ? server.folder() / "mine.cfg" : path;
        const fs::path temp = server.folder() / "server.cfg.tmp";
        const fs::path victim = server.folder() / "victim";
        write_file(victim, "the victim's own bytes\n");
        write_file(file, cfg_text_with_password(server, "secret"));
        ASSERT_EQ(chmod(file.c_str(), 0600), 0);
        if (linked) {
            fs::remove(path);
            fs::create_symlink("mine.cfg", path);
            fs::create_symlink("victim", temp);
        } else {
            ASSERT_EQ(mkfifo(temp.c_str(), 0644), 0);
        }
        ASSERT_TRUE(server.start()) << server.console();
        Peer member = join(server, 1, "member", "secret");
        EXPECT_GE(member.id, 0) << server.console();
        EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
        EXPECT_EQ(fs::is_symlink(path), linked);
        const std::string written = file_bytes(file);
        EXPECT_EQ(written.rfind("\n\n\nServer {\n", 0), 0u) << written;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(file_bytes(victim), "the victim's own bytes\n");
        if (linked)
            EXPECT_EQ(fs::read_symlink(temp), "victim");
        else
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(temp)));
        EXPECT_TRUE(data_test::temporary_files_in(server.folder()).empty());
    }
}

// A server.cfg the operator made read-only (mode 444 in a folder the server may write; as
// root the test runs the server as "nobody") is read and served, but never replaced: one
// line says the settings were not saved, and the file keeps its bytes, mode and inode.
TEST(VarnhostCfgProgram, AReadOnlyServerCfgIsServedButNotReplaced) {
    Varnhost server("");
    std::string why;
    if (!server.run_unprivileged(why)) {
        std::printf("skipped: a read-only server.cfg needs an unprivileged server (%s)\n", why.c_str());
        std::fflush(stdout);
        GTEST_SKIP() << why;
    }
    const fs::path path = server.folder() / "server.cfg";
    const std::string text = cfg_text_with_password(server, "secret");
    write_file(path, text);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    ASSERT_TRUE(server.start()) << server.console();
    const std::string out = server.console();
    EXPECT_EQ(count_of(out, "server.cfg is read-only: the settings were not saved\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "not saved"), 1u) << out;
    // The password it read holds.
    expect_refused(guest_hello(server, 1, ""));
    Peer member = join(server, 2, "member", "secret");
    EXPECT_GE(member.id, 0) << server.console();
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(file_bytes(path), text);
    EXPECT_TRUE(data_test::temporary_files_in(server.folder()).empty());
}

// The file's line (from 1) where `part` begins.
size_t line_of(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The text with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A key written twice (a line added instead of an edit), or a number that is not one
// whole number, opens no room: one line naming the line (both lines for a key given
// twice), exit code 1, nothing listening, and the file left byte for byte. The servers
// run side by side.
TEST(VarnhostCfgProgram, AKeyGivenTwiceOrANumberThatIsNotWholeOpensNoRoomAndIsLeftAsItIs) {
    const std::string pw = "        server_password  \"s3cret\"\n";
    const std::string empty_pw = "        server_password  \"\"\n";
    const std::string time = "        game_time        600\n";
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> edit;  // of the server's own file with "s3cret"
        std::string first, second;                            // the lines named (second empty: one line)
        std::string fault;                                    // what the line says
    } cases[] = {
        {"an empty password added below", [&](const std::string& t) { return replaced(t, pw, pw + "        ; no password for tonight\n" + empty_pw); },
         pw, empty_pw, "server_password is given twice"},
        {"a password added below an empty one",
         [&](const std::string& t) { return replaced(t, pw, empty_pw + "        ; a password after all\n" + pw); }, empty_pw,
         pw, "server_password is given twice"},
        {"another password added below",
         [&](const std::string& t) { return replaced(t, pw, pw + "        server_password  \"other\"\n"); }, pw,
         "        server_password  \"other\"\n", "server_password is given twice"},
        {"a time added below", [&](const std::string& t) {
             return replaced(t, "        Mapnames {\n", "        game_time        300\n        Mapnames {\n"); },
         time, "        game_time        300\n", "game_time is given twice"},
        {"an exponent", [&](const std::string& t) { return replaced(t, time, "        game_time        1e3\n"); },
         "        game_time        1e3\n", "", "game_time 1e3 is not a number"},
        {"a thousands separator",
         [&](const std::string& t) { return replaced(t, time, "        game_time        3,600\n"); },
         "        game_time        3,600\n", "", "game_time 3,600 is not a number"},
        {"a fraction", [&](const std::string& t) { return replaced(t, time, "        game_time        10.5\n"); },
         "        game_time        10.5\n", "", "game_time 10.5 is not a number"},
        {"a unit", [&](const std::string& t) { return replaced(t, time, "        game_time        60s\n"); },
         "        game_time        60s\n", "", "game_time 60s is not a number"},
        {"a letter after the port",
         [&](const std::string& t) { return replaced(t, "        game_port        ", "        game_port        2060x"); },
         "        game_port        2060x", "", "is not a number"},
        {"0x alone", [&](const std::string& t) {
             return replaced(t, "        game_flg         0\n", "        game_flg         0x\n"); },
         "        game_flg         0x\n", "", "game_flg 0x is not a number"},
        {"beyond 64 bits", [&](const std::string& t) {
             return replaced(t, "        game_cpulv       5\n", "        game_cpulv       99999999999999999999\n"); },
         "        game_cpulv       99999999999999999999\n", "",
         "game_cpulv 99999999999999999999 is out of range (-2147483648 to 2147483647)"},
        {"a negative time", [&](const std::string& t) { return replaced(t, time, "        game_time        -5\n"); },
         "        game_time        -5\n", "", "game_time -5 is out of range (0 to 86400)"},
    };
    std::vector<std::unique_ptr<Varnhost>> servers;
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        servers.push_back(std::make_unique<Varnhost>(""));
        texts.push_back(c.edit(cfg_text_with_password(*servers.back(), "s3cret")));
        write_file(servers.back()->folder() / "server.cfg", texts.back());
        ASSERT_TRUE(servers.back()->launch()) << c.what;
    }
    for (size_t i = 0; i < servers.size(); ++i) {
        const auto& c = cases[i];
        Varnhost& server = *servers[i];
        const std::string& text = texts[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(server.wait_exit(), 1) << server.console();
        const std::string out = server.console();
        // The line of the fault: the second of two lines giving one key, both named.
        std::string line;
        if (c.second.empty()) {
            line = "server.cfg line " + std::to_string(line_of(text, c.first)) + ": ";
        } else {
            const size_t first = line_of(text, c.first);
            const size_t second = line_of(text.substr(text.find(c.first) + c.first.size()), c.second) +
                                  std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(
                                                                             text.find(c.first) + c.first.size()), '\n');
            line = "server.cfg line " + std::to_string(second) + ": " + c.fault + ", on line " + std::to_string(first) +
                   " and on line " + std::to_string(second) + ": keep the one you mean and remove the other";
        }
        EXPECT_EQ(count_of(out, line), 1u) << line << "\n" << out;
        EXPECT_EQ(count_of(out, c.fault), 1u) << out;
        EXPECT_EQ(count_of(out, "; the server does not start, and the file is left as it is\n"), 1u) << out;
        EXPECT_EQ(out.find("listening on port"), std::string::npos) << out;
        const qv::Socket probe = net_test::raw_connect(server.port);
        EXPECT_EQ(probe, qv::NO_SOCKET) << "nothing listens";
        if (probe != qv::NO_SOCKET) qv::socket_close(probe);
        EXPECT_EQ(file_bytes(server.folder() / "server.cfg"), text);
        for (const char* other : {"server.cfg.bad", "server.cfg.tmp"}) EXPECT_FALSE(fs::exists(server.folder() / other));
    }
}

// A chat line to the server and the messages that come back before the answer to a ping
// sent after it: the types, the ping reply excluded.
std::vector<uint32_t> chat_and_ping(const Peer& p, const std::string& text, std::vector<std::string>* sys = nullptr) {
    // Within the server's chat and ping budgets (a burst of 10, five a second): a
    // slower machine only leaves more room.
    qv::sleep_ms(250);
    _CHATDATA chat{};
    std::memcpy(chat.name, "member", 6);
    std::memcpy(chat.text, text.data(), std::min(text.size(), sizeof chat.text - 1));
    PacketData m;
    make_chat_data(m, chat);
    EXPECT_TRUE(send_block(p, m));
    PacketData ping;
    make_ping(ping, 77);
    EXPECT_TRUE(send_block(p, ping));
    std::vector<uint32_t> types;
    for (;;) {
        const Bytes r = read_message(p.fd);
        if (r.empty() || message_type(r) == PACKET_TYPE_PING_REPLY) break;
        types.push_back(message_type(r));
        if (sys && message_type(r) == PACKET_TYPE_CHAT_DATA) {
            _CHATDATA got{};
            std::memcpy(&got, r.data() + 20, std::min(sizeof got, r.size() - 20));
            sys->push_back(std::string(got.name, strnlen(got.name, sizeof got.name)) + ": " +
                           std::string(got.text, strnlen(got.text, sizeof got.text)));
        }
    }
    return types;
}

// Hexadecimal numbers are taken as hexadecimal: a game_flg of 0x4000 and a port written in
// hexadecimal start the server on that port with that rule, and the file is written back
// in decimal. "010" is ten. A comment line naming the password is a comment. In the
// room, "#set" takes a whole number (hexadecimal too) and refuses anything else with one
// line, the value unchanged; "#get" without a name sends nothing; the console's command
// lines each end on their own.
TEST(VarnhostCfgProgram, HexadecimalNumbersAreTakenAndSetTakesOnlyWholeNumbers) {
    Varnhost server("");
    char hex_port[16];
    std::snprintf(hex_port, sizeof hex_port, "0x%X", server.port);
    std::string text = cfg_text_with_password(server, "s3cret");
    text = replaced(text, "        game_flg         0\n", "        game_flg         0x4000\n");
    text = replaced(text, "        game_port        " + std::to_string(server.port) + "\n",
                    "        game_port        " + std::string(hex_port) + "\n");
    text = replaced(text, "        game_time        600\n", "        game_time        010\n");
    text = replaced(text, "        server_password  ", "        ; server_password was \"old\"\n        server_password  ");
    write_file(server.folder() / "server.cfg", text);
    ASSERT_TRUE(server.start()) << server.console();
    EXPECT_NE(server.console().find("listening on port " + std::to_string(server.port) + "\n"), std::string::npos);
    expect_refused(guest_hello(server, 1, ""));
    Peer member = join(server, 2, "member", "s3cret");
    ASSERT_GE(member.id, 0) << server.console();
    ASSERT_TRUE(answers_ping(member));  // what the join brought is read

    std::vector<std::string> sys;
    EXPECT_EQ(chat_and_ping(member, "#get game_flg", &sys), std::vector<uint32_t>{PACKET_TYPE_CHAT_DATA});
    EXPECT_EQ(chat_and_ping(member, "#get game_time", &sys), std::vector<uint32_t>{PACKET_TYPE_CHAT_DATA});
    for (const char* refused : {"#set game_time 1e3", "#set game_time 3,600", "#set game_time 10.5",
                                "#set game_time 60s", "#set game_flg 0x", "#set game_time 99999999999999999999"})
        EXPECT_EQ(chat_and_ping(member, refused), std::vector<uint32_t>{}) << refused;
    EXPECT_EQ(chat_and_ping(member, "#get game_time", &sys), std::vector<uint32_t>{PACKET_TYPE_CHAT_DATA});
    EXPECT_EQ(chat_and_ping(member, "#set game_flg 0xC080"), std::vector<uint32_t>{});
    EXPECT_EQ(chat_and_ping(member, "#get game_flg", &sys), std::vector<uint32_t>{PACKET_TYPE_CHAT_DATA});
    for (const char* nothing : {"#get", "#get x"})
        EXPECT_EQ(chat_and_ping(member, nothing), std::vector<uint32_t>{}) << nothing;
    EXPECT_EQ(sys, (std::vector<std::string>{"SYS: game_flg 16384 ", "SYS: game_time 10 ", "SYS: game_time 10 ",
                                             "SYS: game_flg 49280 "}));
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();

    const std::string out = server.console();
    EXPECT_EQ(count_of(out, " is not a number (a whole number: digits, or 0x and hexadecimal digits); nothing "
                            "changed\n"),
              5u)
        << out;
    EXPECT_EQ(count_of(out, "#set: game_time 99999999999999999999 is out of range (0 to 86400); the old value stays\n"),
              1u)
        << out;
    EXPECT_EQ(count_of(out, "GET: no parameter name; nothing sent\n"), 2u) << out;
    EXPECT_EQ(count_of(out, "old:16384→:49280\n"), 1u) << out;
    // Every command line ends on its own: the registry's lines start lines of their own.
    EXPECT_EQ(count_of(out, "token=["), count_of(out, "\ntoken=[")) << out;
    EXPECT_EQ(count_of(out, " false\n"), 6u) << out;
    EXPECT_EQ(count_of(out, " true\n"), 1u) << out;
    const std::string written = file_bytes(server.folder() / "server.cfg");
    for (const std::string& line : std::vector<std::string>{"        game_flg         16384\n", "        game_time        10\n",
          "        game_port        " + std::to_string(server.port) + "\n", "        server_password  \"s3cret\"\n"})
        EXPECT_EQ(count_of(written, line), 1u) << line << written;
}

// qv_bots as the client typing a name and a password (UTF-8, sent as CP932): its exit
// code, and its lines in out.
int bots_join(const Varnhost& server, const std::string& name, const std::string& password, std::string& out) {
    net_test::Qv_bots_process bots;
    if (!bots.launch(server.port, {"--count", "1", "--name", name, "--password", password, "--until-joined",
                                   "--seconds", "60"}))
        return -1;
    return bots.finish(out, 90000);
}

// Half-width katakana typed in the settings dialog (CP932 "ﾃｽ" is C3 BD and "ﾐｷ" D0 B7,
// bytes that are also UTF-8 for other letters) into a server.cfg whose texts were ASCII:
// after "起動" the file holds them in UTF-8, so that every later start reads them back as
// typed, one way only.
// The real program runs its dialog on the offscreen display, driven by a script; then
// it starts again from the file alone. Both times the client typing the password gets
// in, one typing another does not, and the second start writes the same bytes again.
TEST(VarnhostCfgProgram, HalfWidthKatakanaTypedInTheDialogReadBackAsTypedAfterARestart) {
    const std::string te_su = "\xEF\xBE\x83\xEF\xBD\xBD";  // ﾃｽ (UTF-8)
    const std::string mi_ki = "\xEF\xBE\x90\xEF\xBD\xB7";  // ﾐｷ
    Varnhost server("");
    const fs::path module = server.folder() / fs::path(QV_SERVER_UI).filename();
    fs::copy_file(QV_SERVER_UI, module);
    const float w = server_layout::FRAME_W, h = server_layout::FRAME_H;
    auto click = [&](int step, const qv::ui::Rect& r) {
        const server_layout::Point p = server_layout::screen_point(r, w, h, 800, 600);
        return std::to_string(step) + " click " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    };
    std::ofstream(server.folder() / "script.txt")
        << click(3, server_layout::on_page(server_layout::NAME)) << "5 text " << te_su << "\n"
        << click(8, server_layout::on_page(server_layout::PASSWORD)) << "10 text " << mi_ki << "\n"
        << click(14, server_layout::START);
    server.add_env("SDL_VIDEODRIVER=offscreen");
    server.add_env("QVN_INPUT_SCRIPT=" + (server.folder() / "script.txt").string());
    server.add_env("QVN_AUTOSTART=0");
    server.add_env("ASAN_OPTIONS=detect_leaks=0");  // the GL driver keeps allocations it never frees
    const std::string ascii = file_bytes(server.folder() / "server.cfg");
    ASSERT_NE(ascii.find("        server_name      \"\"\n"), std::string::npos);

    std::string bots;
    std::string written;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "after the dialog" : "restarted from the file");
        if (run == 1) {
            fs::remove(module);                           // no dialog: the file alone
            fs::remove(server.folder() / "console.txt");  // the first run's lines are read
        }
        ASSERT_TRUE(server.start()) << server.console();
        const std::string out = server.console();
        EXPECT_EQ(out.find("no settings dialog") == std::string::npos, run == 0) << out;
        EXPECT_EQ(count_of(out, "Server name : " + (run == 0 ? std::string("") : te_su) + "\n"), 1u) << out;
        EXPECT_EQ(bots_join(server, te_su, mi_ki, bots), 0) << bots << server.console();
        EXPECT_NE(bots.find("bot 1 joined"), std::string::npos) << bots;
        // The password's first letter alone is refused.
        EXPECT_NE(bots_join(server, "other", "\xEF\xBE\x90", bots), 0) << bots;
        EXPECT_NE(bots.find("refused"), std::string::npos) << bots;
        EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
        EXPECT_NE(server.console().find("name(" + te_su + "1)"), std::string::npos) << server.console();
        const std::string file = file_bytes(server.folder() / "server.cfg");
        EXPECT_EQ(count_of(file, "        server_name      \"" + te_su + "\"\n"), 1u) << file;
        EXPECT_EQ(count_of(file, "        server_password  \"" + mi_ki + "\"\n"), 1u) << file;
        // Written in CP932 they would read two ways; in UTF-8 they read one way only.
        EXPECT_EQ(count_of(server.console(), " is written in UTF-8 (in CP932 it would also read as other letters)\n"),
                  run == 0 ? 2u : 0u)
            << server.console();
        EXPECT_EQ(count_of(server.console(), " it would be "), 0u) << server.console();
        if (run == 0) written = file;
        else EXPECT_EQ(file, written);
    }
}

} // namespace
