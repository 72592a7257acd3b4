// The varnhost program and its server.cfg as an operator leaves it: passwords in any
// encoding and of any length, a file it cannot read, one damaged before its password, and
// one made read-only. The server never opens its room to a client without the password,
// and never writes over a file it must leave alone.
#include "varnhost_process.h"

#include "net/messages.h"
#include "server/server_cfg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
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

// Passwords in UTF-8 and in Latin-1 are the bytes the operator wrote: no client enters
// without them, one giving them does, and server.cfg holds them afterwards. A password
// line of 2,000 bytes keeps its first 255 (no hello carries that many, so nobody enters)
// and the file is not taken for damaged. The three servers run side by side.
TEST(VarnhostCfgProgram, PasswordsInAnyEncodingAndOfAnyLengthLetNoClientInWithoutThem) {
    const struct {
        const char* what;
        std::string password;
        std::string kept;  // what the server keeps, and server.cfg holds afterwards
        bool enterable;    // a hello can carry it
    } cases[] = {
        {"UTF-8", "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89",  // "パスワード", 15 bytes
         "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89", true},
        {"Latin-1", "caf\xE9", "caf\xE9", true},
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
        for (const std::string& typed : {std::string(), std::string("xyz"), std::string("caf"), c.kept.substr(0, 15)})
            if (typed != c.kept) guests[i].push_back(guest_hello(server, key++, typed));
    }
    for (size_t i = 0; i < servers.size(); ++i) {
        const auto& c = cases[i];
        Varnhost& server = *servers[i];
        SCOPED_TRACE(c.what);
        const std::string out = server.console();
        EXPECT_EQ(out.find("the old value stays"), std::string::npos) << out;
        EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(server.folder() / "server.cfg.bad"));
        EXPECT_EQ(count_of(out, "longer than"), c.password.size() > 255 ? 1u : 0u) << out;
        for (const Guest& g : guests[i]) expect_refused(g);
        if (c.enterable) {
            Peer member = join(server, 100, "member", c.kept.c_str());
            EXPECT_GE(member.id, 0) << server.console();
        }
        EXPECT_EQ(server.stop(SIGTERM), 0) << server.console();
        // Written back as always (the writer's own layout), the password in it.
        const std::string written = file_bytes(server.folder() / "server.cfg");
        EXPECT_EQ(written.rfind("\n\n\nServer {\n", 0), 0u) << written;
        EXPECT_EQ(count_of(written, "        server_password  \"" + c.kept + "\"\n"), 1u) << written;
    }
}

// A server.cfg the server cannot take whole opens no room on the defaults: one true line,
// a non-zero exit, nothing listening, and the file left exactly as it was (no copy
// beside it, no rewrite). One the server's user cannot read (mode 000; as root the test
// runs the server as "nobody"), and one whose damage hides its password line.
TEST(VarnhostCfgProgram, AServerCfgItCannotTakeOpensNoRoomAndIsLeftAsItIs) {
    const struct {
        const char* what;
        bool unreadable;  // mode 000, else binary bytes before the password line
        const char* line;
    } cases[] = {
        {"unreadable", true,
         "cannot open server.cfg: Permission denied; the server does not start, and the file is left as it is\n"},
        {"damaged before its password", false,
         "server.cfg is damaged before its server_password line: the server does not start, and the file is left as "
         "it is\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Varnhost server("");
        std::string text = cfg_text_with_password(server, "secret");
        if (!c.unreadable) text.insert(text.find("        server_password"), std::string("\1\0\2\n", 4));
        const fs::path path = server.folder() / "server.cfg";
        write_file(path, text);
        if (c.unreadable) {
            std::string why;
            if (!server.run_unprivileged(why)) {
                std::printf("skipped: a server.cfg of mode 000 needs an unprivileged server (%s)\n", why.c_str());
                std::fflush(stdout);  // before the next program's fork copies what waits
                continue;
            }
            fs::permissions(path, fs::perms::none);
        }
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        ASSERT_TRUE(server.launch());
        EXPECT_EQ(server.wait_exit(), 1) << server.console();
        const std::string out = server.console();
        EXPECT_EQ(count_of(out, c.line), 1u) << out;
        EXPECT_EQ(out.find("damaged: what was read"), std::string::npos) << out;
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
        fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(file_bytes(path), text);
        for (const char* other : {"server.cfg.bad", "server.cfg.tmp"}) EXPECT_FALSE(fs::exists(server.folder() / other));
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
    EXPECT_FALSE(fs::exists(server.folder() / "server.cfg.tmp"));
}

} // namespace
