/*
 * Checks the small operating system helpers one by one: CP932 text, GUIDs, settings read from the
 * environment, form encoding, the instance lock, the program folder and the clocks. The settings
 * tests never read the real environment: they fill g_env and pass lookup to parse_env_settings, so
 * each test sets the whole map before it parses, and complaints about bad values are read from
 * captured standard output. The lock tests work in real folders under the temporary directory,
 * named with the process id so that parallel runs stay apart, and remove them at the end.
 */
#include "platform/os/clock.h"
#include "platform/os/cp932.h"
#include "platform/os/env.h"
#include "platform/os/http.h"
#include "platform/os/guid.h"
#include "platform/os/instance_lock.h"
#include "platform/os/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <unistd.h>

namespace {

TEST(Cp932, CutNeverSplitsADoubleByteCharacter) {
    // "ab" + two double-byte characters (each 2 bytes).
    const std::string text = "ab\x82\xa0\x82\xa2";
    // max is the room in bytes, expected the longest whole-character prefix that fits into it.
    struct Case {
        size_t max;
        size_t expected;
    };
    // The text is 6 bytes long and may be cut at 0, 1, 2, 4 or 6. Room for 3 would end between
    // 0x82 and 0xA0, so the cut falls back to 2; room for 16 gives the full 6.
    for (Case c : {Case{0, 0}, Case{2, 2}, Case{3, 2}, Case{4, 4}, Case{5, 4}, Case{6, 6}, Case{16, 6}})
        EXPECT_EQ(qv::cp932_cut_length(text, c.max), c.expected) << c.max;
    // A lead byte at the very end with its trail byte missing is not taken.
    EXPECT_EQ(qv::cp932_cut_length(std::string("a\x82"), 8), 1u);
    // A 0x5C trail byte belongs to its character.
    EXPECT_EQ(qv::cp932_cut_length(std::string("\x95\x5c" "x"), 1), 0u);
}

TEST(Cp932, CopyFieldTerminatesAndZeroFills) {
    char field[8];
    // Filled with a non-zero byte first, so that any zero found later must have been written by
    // the copy.
    std::memset(field, 'Z', sizeof field);
    qv::cp932_copy_field(field, sizeof field, "abcdef\x82\xa0");  // 8 bytes: the last character does not fit
    EXPECT_STREQ(field, "abcdef");
    // The terminator already sits at index 6. Index 7 held 'Z', so a zero here shows that the rest
    // of the field is cleared too, not just terminated.
    EXPECT_EQ(field[7], 0);
}

TEST(Cp932, ConvertsBothWays) {
    const std::string utf8 = "終了シーケンス開始";
    std::string sjis;
    ASSERT_TRUE(qv::utf8_to_cp932(utf8, sjis));
    // Nine characters of two bytes each.
    EXPECT_EQ(sjis.size(), 18u);
    EXPECT_EQ(static_cast<uint8_t>(sjis[0]), 0x8F);  // 終 is 0x8F49
    EXPECT_EQ(qv::cp932_to_utf8(sjis), utf8);
    // Starts non-empty so that the failed conversion has something to clear: a caller must not
    // find old or half-converted text after a false.
    std::string out = "keep";
    EXPECT_FALSE(qv::utf8_to_cp932("\xF0\x9F\x98\x80", out));  // an emoji has no CP932 form
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(qv::utf8_to_cp932("\xC3", out));  // cut UTF-8
    EXPECT_EQ(qv::cp932_to_utf8("a\x82"), "a?");  // a lone lead byte shows as '?'
}

TEST(Guid, VersionFourBitsAndDistinct) {
    qv::Guid a = qv::make_guid(), b = qv::make_guid();
    // RFC 4122 layout: the high half of byte 6 is the version, 4, and the top two bits of byte 8
    // are the variant, binary 10. The masks leave the random bits out of the comparison.
    EXPECT_EQ(a.bytes[6] & 0xF0, 0x40);
    EXPECT_EQ(a.bytes[8] & 0xC0, 0x80);
    EXPECT_NE(a.bytes, b.bytes);
}

// Takes the place of the process environment for the parser. Tests assign the whole map, which
// drops the variables of the test before.
std::map<std::string, std::string> g_env;
// Null for an absent name, as getenv does, so "not set" and "set to empty" stay different. The
// pointer leads into the map's own string and is good only until g_env is next changed.
const char* lookup(const char* name) {
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second.c_str();
}

TEST(Env, ReadsEveryVariableAndIgnoresBadNumbers) {
    g_env = {{"QVN_AUTOSTART", "1"}, {"QVN_MAX_STEPS", "600"}, {"QVN_INPUT_SCRIPT", "/tmp/x"},
             {"QVN_SEED", "42"},     {"QVN_FAKE_CLOCK", "0"},  {"QVN_LOCK_DIR", "/tmp/l"},
             {"QVN_LOOPBACK_ONLY", "1"}, {"QVN_CUT_TIME_PERCENT", "5"}, {"QVN_SCREENSHOTS", "/tmp/shots"},
             {"QVN_NET_HASHES", "1"}, {"QVN_NET_SLOW_STEP_MS", "70"}, {"QVN_STEPS_WAIT_FOR_LOADS", "1"}};
    qv::Env_settings s = qv::parse_env_settings(lookup);
    EXPECT_TRUE(s.steps_wait_for_loads);
    EXPECT_TRUE(s.net_hashes);
    EXPECT_EQ(s.net_slow_step_ms, 70u);
    EXPECT_EQ(s.screenshot_dir, "/tmp/shots");
    EXPECT_TRUE(s.loopback_only);
    EXPECT_EQ(s.cut_time_percent, 5u);
    EXPECT_TRUE(s.autostart);
    EXPECT_EQ(s.max_steps, 600u);
    EXPECT_EQ(s.input_script, "/tmp/x");
    EXPECT_EQ(s.seed, 42u);
    // The variable is set here, but to "0": a switch goes by its value, not by being present.
    EXPECT_FALSE(s.fake_clock);
    EXPECT_EQ(s.lock_dir, "/tmp/l");
    // Replaces the map, so the switches set above are now absent and must read as false below.
    // Each number left is bad in its own way: trailing letters, a minus sign, or a zero where zero
    // is refused.
    g_env = {{"QVN_MAX_STEPS", "12abc"}, {"QVN_SEED", "-1"}, {"QVN_CUT_TIME_PERCENT", "0"},
             {"QVN_NET_SLOW_STEP_MS", "0"}};
    testing::internal::CaptureStdout();
    s = qv::parse_env_settings(lookup);
    std::string out = testing::internal::GetCapturedStdout();
    // The whole value must be a number: the leading 12 of "12abc" is not taken.
    EXPECT_FALSE(s.max_steps.has_value());
    // "-1" must be refused, not wrapped round to a huge unsigned seed.
    EXPECT_FALSE(s.seed.has_value());
    EXPECT_FALSE(s.loopback_only);
    EXPECT_FALSE(s.net_hashes);
    EXPECT_FALSE(s.steps_wait_for_loads);
    EXPECT_EQ(s.screenshot_dir, "") << "no folder: shots are not saved";
    EXPECT_FALSE(s.cut_time_percent.has_value()) << "0% would cut at once";
    EXPECT_NE(out.find("QVN_MAX_STEPS"), std::string::npos);
    EXPECT_NE(out.find("QVN_CUT_TIME_PERCENT"), std::string::npos);
    EXPECT_FALSE(s.net_slow_step_ms.has_value()) << "a step of 0 ms is no slow step";
    EXPECT_NE(out.find("QVN_NET_SLOW_STEP_MS"), std::string::npos);
}

TEST(Env, TheSoloTestAidsTakeAStageAndALevelInTheirRanges) {
    // The last two fields are what the parser should give; nullopt means the value is refused.
    const struct {
        const char* stage;
        const char* level;
        std::optional<uint16_t> stage_read;
        std::optional<int32_t> level_read;
    } cases[] = {
        {"1", "0", 1, 0},
        {"255", "10", 255, 10},
        {"8", "3", 8, 3},
        // Stage 0 is no stage and 256 on are the story's; levels are 0 to 10.
        {"0", "11", std::nullopt, std::nullopt},
        {"256", "-1", std::nullopt, std::nullopt},
        {"x", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the failing row in the output, since all rows share the same checks.
        SCOPED_TRACE(std::string(c.stage) + " " + c.level);
        g_env = {{"QVN_SOLO_START_STAGE", c.stage}, {"QVN_SOLO_AUTOPILOT", c.level}};
        testing::internal::CaptureStdout();
        const qv::Env_settings s = qv::parse_env_settings(lookup);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s.solo_start_stage, c.stage_read);
        EXPECT_EQ(s.solo_autopilot, c.level_read);
        EXPECT_EQ(out.find("QVN_SOLO_START_STAGE") != std::string::npos, !c.stage_read) << out;
        // An empty level counts as not set: it gives no value and no complaint, unlike "11" or
        // "-1", which must be named in the output. Hence the extra test of the first character.
        EXPECT_EQ(out.find("QVN_SOLO_AUTOPILOT") != std::string::npos, !c.level_read && *c.level) << out;
    }
    g_env = {};
    const qv::Env_settings none = qv::parse_env_settings(lookup);
    EXPECT_FALSE(none.solo_start_stage.has_value());
    EXPECT_FALSE(none.solo_autopilot.has_value());
}

TEST(Env, ListHostAndTheTimeScalesOfTests) {
    struct Case {
        const char* percent;
        std::optional<uint32_t> read;
    } cases[] = {{"1", 1u}, {"100", 100u}, {"0", std::nullopt}, {"101", std::nullopt}, {"x", std::nullopt}};
    // Pointers to members let one loop put the same cases to all three settings, which share the
    // range 1 to 100.
    const std::pair<const char*, std::optional<uint32_t> qv::Env_settings::*> scales[] = {
        {"QVN_LIST_TIME_PERCENT", &qv::Env_settings::list_time_percent},
        {"QVN_CUT_TIME_PERCENT", &qv::Env_settings::cut_time_percent},
        {"QVN_TICK_PERCENT", &qv::Env_settings::tick_percent},
    };
    for (const auto& [name, field] : scales) {
        for (const Case& c : cases) {
            // The host is set beside every percentage, good or bad, to show that a refused number
            // does not disturb the other settings.
            g_env = {{"QVN_LIST_HOST", "127.0.0.1:8080"}, {name, c.percent}};
            testing::internal::CaptureStdout();
            const qv::Env_settings s = qv::parse_env_settings(lookup);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(s.list_host, "127.0.0.1:8080");
            EXPECT_EQ(s.*field, c.read) << name << "=" << c.percent;
            // A value that is not taken says so, naming the variable.
            EXPECT_EQ(out.find(name) != std::string::npos, !c.read) << name << "=" << c.percent << ": " << out;
        }
    }
}

TEST(Http, FormValuesArePercentEncoded) {
    // Encoding goes byte by byte: in the pair 0x83 0x41 the second byte is a plain 'A' and stays
    // as it is. A space becomes %20, not '+'. The last value gives its length because a literal
    // alone would end at the zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"Arena-1._~", "Arena-1._~"},
        {"a&b=c", "a%26b%3Dc"},
        {"two words+%", "two%20words%2B%25"},
        {"\x83\x41\r\n", "%83A%0D%0A"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& [value, encoded] : cases) EXPECT_EQ(qv::url_encode(value), encoded);
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
    auto dir = std::filesystem::temp_directory_path() / ("qv_lock_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Both holders live in this one process, so the lock has to exclude by object and not merely
    // by process.
    qv::Instance_lock a, b;
    EXPECT_EQ(a.acquire("quorvane", dir.string()), qv::Instance_lock::ACQUIRED);
    EXPECT_EQ(b.acquire("quorvane", dir.string()), qv::Instance_lock::HELD_BY_ANOTHER);
    // Being refused by another holder is a normal answer, so no error text is left.
    EXPECT_EQ(b.error(), "");
    // The refused object can still be used, and a different name is a separate lock.
    EXPECT_EQ(b.acquire("other", dir.string()), qv::Instance_lock::ACQUIRED);
    a.release();
    qv::Instance_lock c;
    EXPECT_EQ(c.acquire("quorvane", dir.string()), qv::Instance_lock::ACQUIRED);
    std::filesystem::remove_all(dir);
}

TEST(InstanceLock, AFileThatCannotBeOpenedIsAnErrorNotAnotherHolder) {
    auto dir = std::filesystem::temp_directory_path() / ("qv_lockerr_" + std::to_string(::getpid()));
    // Clears what an aborted run with the same process id may have left; create_symlink would
    // throw if the link were already there.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // A folder where the file should be, and a symlink in its place (both fail even for root).
    std::filesystem::create_directory(dir / "folder.lock");
    // The link's target does not exist. An open that followed the link could create it, which the
    // check after the loop rules out.
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link.lock");
    struct Case {
        std::string name, folder, path;
    };
    const Case cases[] = {
        {"quorvane", (dir / "missing").string(), (dir / "missing" / "quorvane.lock").string()},
        {"folder", dir.string(), (dir / "folder.lock").string()},
        {"link", dir.string(), (dir / "link.lock").string()},
    };
    for (const Case& c : cases) {
        qv::Instance_lock lock;
        EXPECT_EQ(lock.acquire(c.name, c.folder), qv::Instance_lock::CANNOT_OPEN) << c.path;
        EXPECT_FALSE(lock.held());
        // rfind from position 0 can match only at the start, so this is a prefix test; the
        // system's reason after the colon is left open.
        EXPECT_EQ(lock.error().rfind("cannot open the lock file " + c.path + ": ", 0), 0u) << lock.error();
        EXPECT_EQ(lock.error().find('\n'), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
    std::filesystem::remove_all(dir);
}

TEST(InstanceLock, WithoutARuntimeFolderTheFileInTmpCarriesTheUserId) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied now because setenv and unsetenv may invalidate the pointer from getenv. After this,
    // old is only compared with null.
    const std::string saved = old ? old : "";
    auto dir = std::filesystem::temp_directory_path() / ("qv_xdg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string per_user = "/tmp/quorvane-" + std::to_string(::getuid()) + ".lock";

    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(qv::lock_file_path("quorvane"), per_user);
    // Set but empty counts as unset, and so does a folder that does not exist, tried next;
    // otherwise the lock path would lead nowhere.
    setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(qv::lock_file_path("quorvane"), per_user);
    setenv("XDG_RUNTIME_DIR", (dir / "missing").c_str(), 1);
    EXPECT_EQ(qv::lock_file_path("quorvane"), per_user);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    EXPECT_EQ(qv::lock_file_path("quorvane"), (dir / "quorvane.lock").string());
    // A folder given outright wins over both.
    EXPECT_EQ(qv::lock_file_path("quorvane", "/some/dir"), "/some/dir/quorvane.lock");

    // Puts back exactly what was there, keeping unset apart from empty. The checks above are
    // EXPECTs, so a failed one still gets here.
    if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(dir);
}

TEST(Paths, ProgramFolderHoldsThisTest) {
    std::string folder = qv::program_folder();
    ASSERT_FALSE(folder.empty());
    // Ties the test to the binary's file name: renaming the test program breaks it.
    EXPECT_TRUE(std::filesystem::exists(folder + "/platform_tests"));
}

TEST(Clock, FakeClockSleepsJumpToTheTarget) {
    qv::Fake_clock c(100);
    // A target already past leaves the clock at 100: it never runs backwards.
    c.sleep_until_ms(50);
    EXPECT_EQ(c.now_ms(), 100u);
    c.sleep_until_ms(117);
    EXPECT_EQ(c.now_ms(), 117u);
    qv::Real_clock r;
    uint64_t t0 = r.now_ms();
    r.sleep_until_ms(t0 + 5);
    // Only a lower bound, since a busy machine may wake the thread much later.
    EXPECT_GE(r.now_ms(), t0 + 5);
}

} // namespace
