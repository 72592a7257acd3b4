// Voice lists and voice configurations: the line forms, what is registered, and
// which clip is asked for by motion code and by key.
#include "data/voice/cv_file.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test writes its own list or configuration with put and then loads it by bare file name, so
// no test depends on files left by another.
class Voices : public data_test::Temp_folder_test {
protected:
    // The text goes into the trchara_d folder below a heading line of its own, so the first line
    // passed in is the file's second. The heading matches no entry form and has to pass without an
    // entry or a message; the message counts below rely on that.
    static void put(const std::string& name, const std::string& text) {
        data_test::write_file("trchara_d/" + name, "voice file\n" + text);
    }
};

TEST_F(Voices, VoiceListLines) {
    // Of the seven lines three become entries, two are reported and two are dropped without a
    // word: the one with five tokens and the one whose first word is not CVID.
    put("cv.txt",
        "CVID 1000 PackName \"trchara\" FileName \"a.ogg\" Buffer 2\n"
        "CVID 1001 PackName trchara FileName b.ogg\n"          // no Buffer part: still an entry
        "CVID 1002 Pack trchara File c.ogg Buffer\n"           // other words: those fields stay empty
        "CVID 70000 PackName trchara FileName d.ogg Buffer 1\n"
        "CVID -1 PackName trchara FileName e.ogg Buffer 1\n"
        "CVID 1003 PackName trchara FileName\n"                // five tokens
        "CVIDX 1004 PackName trchara FileName f.ogg\n");
    cv_file list;
    // An ASSERT inside the lambda leaves only the lambda, not the test, so the checks that follow
    // still run after a failed load.
    const std::string out = data_test::console_of([&] { ASSERT_TRUE(load_voice_list(list, "cv.txt")); });
    EXPECT_EQ(data_test::line_count(out), 2) << out;  // the two ids beyond 16 bits
    ASSERT_EQ(list.files.size(), 3u);
    EXPECT_EQ(list.files[0].id, 1000);
    EXPECT_STREQ(list.files[0].archive, "trchara");
    EXPECT_STREQ(list.files[0].file, "a.ogg");
    EXPECT_EQ(list.files[0].buffers, 2);
    EXPECT_STREQ(list.files[1].file, "b.ogg");
    EXPECT_EQ(list.files[1].buffers, 0);
    // The id alone is enough for an entry. The fields are found by their words, so a line with
    // other words still counts and its texts come out empty, not shifted.
    EXPECT_EQ(list.files[2].id, 1002);
    EXPECT_STREQ(list.files[2].file, "");
    EXPECT_STREQ(list.files[2].archive, "");
}

TEST_F(Voices, RegisteringClipsAndAMissingOne) {
    put("cv.txt",
        "CVID 1000 PackName elsewhere FileName a.ogg Buffer 2\n"
        "CVID 1001 PackName trchara FileName gone.ogg Buffer 1\n"
        "CVID 1002 PackName trchara FileName c.ogg\n");
    cv_file list;
    ASSERT_TRUE(load_voice_list(list, "cv.txt"));
    Recording_voice_player sound;
    // The player refuses this one name. The third load recorded below is id 1002, so a clip that
    // fails must not stop those after it.
    sound.missing_files = {"gone.ogg"};
    const std::string out = data_test::console_of([&] { list.register_voices(sound); });
    EXPECT_EQ(data_test::line_count(out), 1) << out;
    EXPECT_NE(out.find("gone.ogg"), std::string::npos);
    ASSERT_EQ(sound.loads.size(), 3u);
    EXPECT_EQ(sound.loads[0].pack, "trchara");  // the list's archive text is not used
    EXPECT_EQ(sound.loads[0].file, "a.ogg");
    EXPECT_EQ(sound.loads[0].copies, 2);
    EXPECT_EQ(sound.loads[2].id, 1002);
    // The same list registered again (the character loaded for the next match):
    // ids loaded already are no fault; only the missing clip is reported again.
    EXPECT_EQ(data_test::console_of([&] { list.register_voices(sound); }), out);

    Recording_voice_player silent;
    // Without sound no load may even be tried, so the record of loads stays empty.
    silent.sound_available = false;
    list.register_voices(silent);
    EXPECT_TRUE(silent.loads.empty());
}

// The count is limited before it is narrowed to a byte: 258 cut to eight bits would be 2 and look
// valid, while the limit gives 8. Negative counts become 0.
TEST_F(Voices, CopyCountsStayWithinEight) {
    const struct {
        const char* count;
        uint8_t buffers;
        bool reported;
    } cases[] = {
        {"0", 0, false}, {"1", 1, false}, {"8", 8, false},
        {"9", 8, true},  {"255", 8, true}, {"258", 8, true},  // not wrapped onto 2 by the byte
        {"-3", 0, true},
    };
    for (const auto& c : cases) {
        put("cv.txt", std::string("CVID 1000 PackName trchara FileName a.ogg Buffer ") + c.count + "\n");
        cv_file list;
        const std::string out = data_test::console_of([&] { ASSERT_TRUE(load_voice_list(list, "cv.txt")); });
        ASSERT_EQ(list.files.size(), 1u) << c.count;
        EXPECT_EQ(list.files[0].buffers, c.buffers) << c.count;
        // A message is due just where the number written had to be changed, so 8 passes silently
        // and 9 is reported.
        EXPECT_EQ(data_test::line_count(out), c.reported ? 1 : 0) << c.count << out;
        Recording_voice_player sound;
        list.register_voices(sound);
        ASSERT_EQ(sound.loads.size(), 1u);
        // The limited count reaches the player as it is; 0 is not raised to 1.
        EXPECT_EQ(sound.loads[0].copies, c.buffers) << c.count;
    }
}

// A malformed entry is skipped and the load as a whole still succeeds. Each file holds a single
// line, so the number of entries shows whether that line was kept.
TEST_F(Voices, ConfigurationLines) {
    const struct {
        const char* line;
        bool kept;
        int32_t key, count, first_id;
        uint8_t manual;
    } cases[] = {
        {"voice M_ATTACK3 0 2 1000 1001", true, 0x300, 2, 1000, 0},
        {"voice M_CHAT_CANSEL_CV 1 1 7", true, 0x1046, 1, 7, 1},
        {"voice 2305 0 1 5", true, 2305, 1, 5, 0},            // a number instead of a symbol
        {"voice M_NOT_A_KEY 0 1 5", true, 0, 1, 5, 0},        // neither: reads 0
        {"voice M_WIN1_CV 0 0", true, 0x1020, 0, 0, 0},       // count 0: plays id 0
        {"voice M_LOSE_CV 258 1 4", true, 0x1023, 1, 4, 2},   // manual is a byte
        {"voice M_ATTACK1 0 3 1 2", false, 0, 0, 0, 0},       // fewer ids than the count
        {"voice M_ATTACK1 0 5 1 2 3 4 5", false, 0, 0, 0, 0}, // more than four
        {"voice M_ATTACK1 0 -1", false, 0, 0, 0, 0},          // a negative count
        {"voice M_ATTACK1 0", false, 0, 0, 0, 0},
        {"noise M_ATTACK1 0 1 4", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        put("cfg.txt", std::string(c.line) + "\n");
        cv_cfg cfg;
        const std::string out = data_test::console_of([&] { ASSERT_TRUE(load_voice_config(cfg, "cfg.txt")); });
        ASSERT_EQ(cfg.entries.size(), c.kept ? 1u : 0u) << c.line;
        // Only a line that starts with the right word and then goes wrong is worth a message; a
        // line with another first word is skipped quietly. In this table the first letter tells
        // the two apart.
        const bool reported = c.line[0] == 'v' && !c.kept;
        EXPECT_EQ(data_test::line_count(out), reported ? 1 : 0) << c.line << out;
        if (!c.kept) continue;
        const _VOICEENTRY& e = cfg.entries[0];
        EXPECT_EQ(e.key, c.key) << c.line;
        EXPECT_EQ(e.count, c.count) << c.line;
        EXPECT_EQ(e.ids[0], c.first_id) << c.line;
        EXPECT_EQ(e.manual, c.manual) << c.line;
        // No kept line has more than two ids, so the fourth place must read zero and not hold
        // leftover memory.
        EXPECT_EQ(e.ids[3], 0) << c.line;
    }
}

class VoicePlays : public Voices {
protected:
    void SetUp() override {
        // The inherited set-up comes first, before put writes anything.
        Voices::SetUp();
        put("cfg.txt",
            "voice M_ATTACK3 0 1 300\n"
            "voice M_ATTACK3 0 3 310 311 312\n"
            "voice M_DAMAGE_RIGHT 0 1 902\n"
            "voice M_DAMAGE_BACK 0 1 900\n"
            "voice M_ATTACK1 1 1 100\n"
            "voice M_CHARASERECT 0 2 41 42\n"
            "voice M_CHARASERECT 0 1 43\n"
            "voice M_WIN1_CV 0 0\n");
        ASSERT_TRUE(load_voice_config(cfg, "cfg.txt"));
        // Placed plays are expected at this volume, and plays by key at half of it, 40.
        sound.volume = 80.0f;
    }
    std::vector<int32_t> ids() const {
        std::vector<int32_t> v;
        for (const auto& p : sound.plays) v.push_back(p.id);
        return v;
    }
    cv_cfg cfg;
    Recording_voice_player sound;
    // All the numbers differ, so source, view and listener passed on in the wrong order would be
    // noticed.
    const Vec3 source{1, 2, 3}, view{0, 0, 1}, listener{4, 5, 6};
};

// Every automatic entry of the motion's group plays, in file order, and an entry with several ids
// picks one by the random value modulo its count. For 0x1001 the value 1 gives 1 % 2 = 1, so 42,
// and then the single 43.
TEST_F(VoicePlays, MotionCodesPlayTheirGroupsEntries) {
    const struct {
        int32_t motion;
        std::vector<uint32_t> random;
        std::vector<int32_t> expect;
    } cases[] = {
        {0x305, {7}, {300, 311}},   // attack 3 walking right: both attack-3 entries, 7 % 3 picks 311
        {0x300, {2}, {300, 312}},
        {0x902, {}, {902}},         // a reaction matches itself only
        {0x900, {}, {900}},
        {0x101, {}, {}},            // the attack-1 entry is manual
        {0x001, {}, {}},            // movement: key 0, no entry
        {0x1001, {1}, {42, 43}},    // a voice key passed as a motion code
    };
    for (const auto& c : cases) {
        sound.plays.clear();
        sound.random_values = c.random;
        cfg.play_motion_voice(c.motion, source, view, listener, sound);
        // Values a case did not use are dropped here, so they cannot steer a later pick.
        sound.random_values.clear();
        EXPECT_EQ(ids(), c.expect) << std::hex << c.motion;
        for (const auto& p : sound.plays) {
            EXPECT_TRUE(p.placed);
            EXPECT_EQ(p.volume, 80.0f);
            EXPECT_EQ(p.source, source);
            EXPECT_EQ(p.view, view);
            EXPECT_EQ(p.listener, listener);
        }
    }
}

// A key stops at its first entry: CHARASERECT picks 5 % 2 = 1, which is 42, and never reaches 43.
TEST_F(VoicePlays, KeysPlayTheFirstEntryPlainlyAtHalfVolume) {
    cfg.play_key_voice(0x100, sound);  // manual entries answer their key
    sound.random_values = {5};
    cfg.play_key_voice(VOICE_KEY_CHARASERECT, sound);
    cfg.play_key_voice(VOICE_KEY_WIN1, sound);  // count 0 plays id 0
    // No entry has this key, so four calls leave three plays.
    cfg.play_key_voice(0x777, sound);
    EXPECT_EQ(ids(), (std::vector<int32_t>{100, 42, 0}));
    for (const auto& p : sound.plays) {
        EXPECT_FALSE(p.placed);
        EXPECT_EQ(p.volume, 40.0f);
        EXPECT_EQ(p.pan, 0);
    }
}

// Key 0x300 has entries that would play, so the silence comes from the switches, each turned off
// on its own.
TEST_F(VoicePlays, NothingPlaysWithVoicesOffOrNoSound) {
    sound.voices_enabled = false;
    cfg.play_motion_voice(0x300, source, view, listener, sound);
    cfg.play_key_voice(0x300, sound);
    sound.voices_enabled = true;
    sound.sound_available = false;
    cfg.play_key_voice(0x300, sound);
    cfg.play_motion_voice(0x300, source, view, listener, sound);
    EXPECT_TRUE(sound.plays.empty());
    // This player keeps no record; the two calls only have to return.
    Null_voice_player none;
    cfg.play_motion_voice(0x300, source, view, listener, none);
    cfg.play_key_voice(0x300, none);
}

} // namespace
