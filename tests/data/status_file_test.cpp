// Status parameter files: defaults, every section, inheritance between sections
// and files, the symbol tables, and values out of shape.
#include "data/status/status_file.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// GoogleTest builds a new fixture for each test, so the parser starts fresh there but keeps its
// state across the load calls within one test.
class StatusFile : public data_test::Temp_folder_test {
protected:
    // Puts a header line before the body, because the first line of such a file is not read as
    // data. EXPECT_TRUE is used because the fatal ASSERT form cannot appear in a function that
    // returns a value.
    _PLAYERSTATUS load(const std::string& body, const char* name = "status.txt") {
        // The file goes into trchara_d while load gets the bare name, so the parser has to supply
        // the folder itself.
        data_test::write_file(std::string("trchara_d/") + name, "Status file\n" + body);
        _PLAYERSTATUS out;
        // The 0xCD filling makes a field that load forgets to write stand out: an int32_t would
        // read 0xCDCDCDCD instead of a believable 0.
        std::memset(static_cast<void*>(&out), 0xCD, sizeof out);
        EXPECT_TRUE(parser.load(name, out));
        return out;
    }
    Player_status_file parser;
};

TEST_F(StatusFile, OneKeyLeavesEveryDefault) {
    const _PLAYERSTATUS s = load("max_hp 500\n");
    EXPECT_EQ(s.max_hp, 500);
    EXPECT_EQ(s.dash_energy, 1);
    EXPECT_EQ(s.angle_dy, 0.25f);
    EXPECT_EQ(s.angle_dx, 0.25f);
    EXPECT_EQ(s.lockon_length, 2000.0f);
    EXPECT_EQ(s.stop_wait, 0.8f);
    EXPECT_EQ(s.move_speed, 0.0f);
    for (const _CAMERASET& c : s.cameras) {
        EXPECT_EQ(c.set, 0);
        EXPECT_EQ(c.camera_view[1], 50.0f);
        EXPECT_EQ(c.camera_view[2], 150.0f);
        EXPECT_EQ(c.camera_pos[1], 100.0f);
        EXPECT_EQ(c.camera_pos[2], -75.0f);
    }
    for (const _ATTACKDATA& a : s.attacks) {
        EXPECT_EQ(a.shot_size, 1.0f);
        EXPECT_EQ(a.shot_weight, 1.0f);
        EXPECT_EQ(a.shot_speed, 1.0f);
        EXPECT_EQ(a.flg1, 0u);
    }
    // Boost 7 and entry 16 of motion group 9 are the highest a file can address, so these two
    // lines check that the defaults reach the ends of the arrays.
    EXPECT_EQ(s.boosts[7].flg, 0);
    EXPECT_EQ(s.motion_groups[9][16].name_a[0], 0);
}

TEST_F(StatusFile, TopLevelValuesOfEveryKind) {
    // A top-level key reads the token after it and ignores the rest, as the word after -0.5 shows.
    // An unknown key does not fail the load.
    const _PLAYERSTATUS s = load("mid_hight 40.5\nmove_speed 12\nf_dash_acc -0.5 ignored\ndash_ok 1\n"
                                 "f_move_use 7\ndash_se 300.7\njump_se -1\nwalk_se 9.9\nwalk_se_time abc\n"
                                 "stop_wait\nunknown_key 5\n");
    EXPECT_EQ(s.mid_hight, 40.5f);
    EXPECT_EQ(s.move_speed, 12.0f);
    EXPECT_EQ(s.f_dash_acc, -0.5f);
    EXPECT_EQ(s.dash_ok, 1);
    EXPECT_EQ(s.f_move_use, 7);
    // The fraction goes first, then the upper bits: 300 - 256 = 44. In the same way -1 wraps to
    // 255 on the next line instead of being refused.
    EXPECT_EQ(s.dash_se, 44);       // 300 cut to 8 bits
    EXPECT_EQ(s.jump_se, 255);
    EXPECT_EQ(s.walk_se, 9);        // truncated toward zero
    EXPECT_EQ(s.walk_se_time, 0);   // not a number
    EXPECT_EQ(s.stop_wait, 0.8f);   // a key without a value is ignored
}

TEST_F(StatusFile, CameraSectionsByIndex) {
    // Index 257 reaches camera 1, since 257 - 256 = 1, and a section without an index reaches
    // camera 0.
    const _PLAYERSTATUS s = load("CameraParameter 3 {\n camera_pos 1 2 3\n}\n"
                                 "CameraParameter 257 {\n camera_pos 1 2 3\n camera_view 4 5\n}\n"
                                 "CameraParameter {\n camera_view 7 8 9\n}\n");
    EXPECT_EQ(s.cameras[1].set, 1);
    EXPECT_EQ(s.cameras[1].camera_pos[2], 3.0f);
    EXPECT_EQ(s.cameras[1].camera_view[2], 150.0f);   // three tokens: ignored
    // Camera 0 inherits the position the previous section set.
    EXPECT_EQ(s.cameras[0].set, 1);
    EXPECT_EQ(s.cameras[0].camera_pos[0], 1.0f);
    EXPECT_EQ(s.cameras[0].camera_view[0], 7.0f);
    EXPECT_EQ(s.cameras[2].set, 0);
}

TEST_F(StatusFile, WeaponsInheritAndReadTheirSymbols) {
    // Sections build on each other in file order: the sub weapon gives only a name, so its energy,
    // motion and flg are those of the main weapon. A value may be a symbol or a plain number;
    // SN_NONAME reads 31, and name 12 is taken as it stands.
    const _PLAYERSTATUS s = load("MainWeaponParameter {\n max_energy 100\n use_energy 10\n motion 2\n"
                                 " flg SK_NORELOAD\n name SN_NONAME\n min_nam 3\n}\n"
                                 "SubWeaponParameter {\n name 12\n}\n"
                                 "CloseWeaponParameter {\n flg SK_BOGUS\n name SN_CKATAR\n}\n");
    EXPECT_EQ(s.main_weapon.max_energy, 100);
    EXPECT_EQ(s.main_weapon.flg, 2);
    EXPECT_EQ(s.main_weapon.name, 31);
    EXPECT_EQ(s.main_weapon.min_nam, 3);
    EXPECT_EQ(s.sub_weapon.name, 12);
    EXPECT_EQ(s.sub_weapon.max_energy, 100);
    EXPECT_EQ(s.sub_weapon.use_energy, 10);
    EXPECT_EQ(s.sub_weapon.motion, 2);
    EXPECT_EQ(s.sub_weapon.flg, 2);
    // The unreadable value is stored as 0. It is not treated as a missing key, which would have
    // left the 2 carried from the earlier sections.
    EXPECT_EQ(s.close_weapon.flg, 0);   // no symbol and no number
    EXPECT_EQ(s.close_weapon.name, 54);
    EXPECT_EQ(s.main_weapon.reload_wait, 0);
}

TEST_F(StatusFile, AttackFlagsAddTheirSymbols) {
    // Symbol values are summed, not ORed. TM_SHOT is 1, so naming it twice gives 1 + 1 = 0x2, a
    // different bit, and with TM_LOCKON it gives 0x1 + 0x20 = 0x21. Unknown words and plain
    // numbers such as 5 add nothing.
    const struct {
        const char* line;
        uint32_t flg1, flg2;
    } cases[] = {
        {"flg1 TM_SHOT TM_LOCKON", 0x21, 0},
        {"flg1 TM_SHOT TM_SHOT", 0x2, 0},
        {"flg1 TM_NONE TM_ANGLERANDOM2 junk 5", 0x8000, 0},
        {"flg1 TM_DASHSTOP", 0, 0},        // a flg2 symbol means nothing in flg1
        {"flg2 TM_DASHSTOP TM_DASHATTACK3", 0, 0x201},
        {"flg1", 0, 0},                     // one token: ignored
    };
    for (const auto& c : cases) {
        // Attack values carry over between loads. With a shared parser the last case, whose line
        // is ignored, would still hold flg2 0x201 from the case before it.
        Player_status_file fresh;
        _PLAYERSTATUS s;
        data_test::write_file("trchara_d/a.txt", std::string("h\nAttackParameter 1 {\n") + c.line + "\n}\n");
        ASSERT_TRUE(fresh.load("a.txt", s));
        EXPECT_EQ(s.attacks[0].flg1, c.flg1) << c.line;
        EXPECT_EQ(s.attacks[0].flg2, c.flg2) << c.line;
    }
}

TEST_F(StatusFile, AttackSectionsByNumber) {
    // Attack sections count from 1 and the array from 0, so section 8 fills attacks[7]. Sections 0
    // and 9 are out of range.
    const _PLAYERSTATUS s = load("AttackParameter 1 {\n stop_time 20\n shot_attack 12.5\n shot_se 17.9\n"
                                 " shot_blow 40\n shot_angleY -3\n bone1 \"arm_R\"\n"
                                 " bonev2 \"a_very_long_bone_name\"\n}\n"
                                 "AttackParameter 2 {\n shot_kind 5\n}\n"
                                 "AttackParameter 8 {\n shot_speed 3\n}\n"
                                 "AttackParameter 0 {\n shot_kind 99\n}\n"
                                 "AttackParameter 9 {\n shot_kind 99\n}\n");
    const _ATTACKDATA& a1 = s.attacks[0];
    EXPECT_EQ(a1.stop_time, 20);
    EXPECT_EQ(a1.shot_attack, 12.5f);
    EXPECT_EQ(a1.shot_se, 17);
    EXPECT_EQ(a1.shot_blow, 40.0f);
    EXPECT_EQ(a1.shot_angleY, -3.0f);
    EXPECT_STREQ(a1.bone1, "arm_R");
    EXPECT_STREQ(a1.bonev2, "a_very_long_bon");   // 15 bytes and the terminator
    EXPECT_EQ(a1.bonev2[15], 0);
    // Attack 2 inherits from attack 1; attack 8 from attack 2.
    EXPECT_EQ(s.attacks[1].shot_kind, 5);
    EXPECT_EQ(s.attacks[1].stop_time, 20);
    EXPECT_STREQ(s.attacks[1].bone1, "arm_R");
    EXPECT_EQ(s.attacks[7].shot_speed, 3.0f);
    EXPECT_EQ(s.attacks[7].shot_kind, 5);     // indexes 0 and 9 were skipped
    // Attack 3 has no section and keeps its default: carried values go only to slots that a
    // section names, not to those between 2 and 8.
    EXPECT_EQ(s.attacks[2].shot_kind, 0);
    EXPECT_EQ(s.cameras[0].set, 0);
    EXPECT_EQ(s.main_weapon.max_energy, 0);
}

TEST_F(StatusFile, BoostAndMotionSections) {
    // motion_set takes eight tokens: the key, an entry from 0 to 16, then name, value and start
    // twice. Entry 17 is out of range and the line for entry 3 has only seven tokens, so both are
    // dropped whole. Boost and motion sections count from 0, unlike attack sections.
    const _PLAYERSTATUS s = load("BoostParameter 7 {\n flg 2\n max_zoom 1.5\n model1 12\n model2 13\n"
                                 " point_bone \"fire_p\"\n vector_bone fire_v\n}\n"
                                 "BoostParameter 8 {\n flg 9\n}\n"
                                 "MotionParameter 0 {\n"
                                 " motion_set 0 \"stand\" 1 0 \"stand_up\" 2 5\n"
                                 " motion_set 16 walk 258 -4 walk 0 0\n"
                                 " motion_set 17 bad 1 1 bad 1 1\n"
                                 " motion_set 3 short 1 1 short 1\n"
                                 " other_key 1 a 1 1 a 1 1\n"
                                 "}\n"
                                 "MotionParameter 9 {\n motion_set 1 run 3 0 run 3 0\n}\n"
                                 "MotionParameter 10 {\n motion_set 1 never 3 0 never 3 0\n}\n");
    const _BOOSTDATA& b = s.boosts[7];
    EXPECT_EQ(b.flg, 2);
    EXPECT_EQ(b.max_zoom, 1.5f);
    EXPECT_EQ(b.model1, 12);
    EXPECT_EQ(b.model2, 13);
    EXPECT_STREQ(b.point_bone, "fire_p");
    EXPECT_STREQ(b.vector_bone, "fire_v");
    EXPECT_EQ(s.boosts[0].flg, 0);
    const _MOTIONSET& stand = s.motion_groups[0][0];
    EXPECT_STREQ(stand.name_a, "stand");
    EXPECT_EQ(stand.value_a, 1u);
    EXPECT_STREQ(stand.name_b, "stand_up");
    EXPECT_EQ(stand.value_b, 2u);
    EXPECT_EQ(stand.start_b, 5);
    // 258 is cut to 8 bits: 258 - 256 = 2.
    EXPECT_EQ(s.motion_groups[0][16].value_a, 2u);
    EXPECT_EQ(s.motion_groups[0][16].start_a, -4);
    EXPECT_EQ(s.motion_groups[0][3].name_a[0], 0);
    // Group 9 keeps the entries group 0 set and adds its own.
    EXPECT_STREQ(s.motion_groups[9][0].name_a, "stand");
    EXPECT_STREQ(s.motion_groups[9][1].name_a, "run");
    // Two lines could wrongly put a name here: other_key, which is not a motion_set, and group 9's
    // own entry 1, which must not flow back to group 0.
    EXPECT_EQ(s.motion_groups[0][1].name_a[0], 0);
}

TEST_F(StatusFile, SecondVariantInheritsFromTheFirst) {
    const _PLAYERSTATUS a = load("max_hp 800\nmove_speed 9\nAttackParameter 1 {\n shot_kind 4\n}\n", "a.txt");
    // b.txt gives neither move_speed nor attack 1, so both come from a.txt through the shared
    // parser. Load order matters: a variant has to follow the one it builds on, in the same
    // parser.
    const _PLAYERSTATUS b = load("max_hp 600\nAttackParameter 2 {\n shot_speed 2\n}\n", "b.txt");
    EXPECT_EQ(a.max_hp, 800);
    EXPECT_EQ(b.max_hp, 600);
    EXPECT_EQ(b.move_speed, 9.0f);
    EXPECT_EQ(b.attacks[0].shot_kind, 4);
    EXPECT_EQ(b.attacks[1].shot_kind, 4);     // the attack parser's working record carried over
    EXPECT_EQ(b.attacks[1].shot_speed, 2.0f);
}

TEST_F(StatusFile, MaximumsThatGaugesDivideByAreNeverZero) {
    // A maximum at or below 0 is raised to 1, with one printed line per value changed, so the row
    // with -40 and -1 expects two. Leaving dash_energy out prints nothing, because it already
    // defaults to 1.
    const struct {
        const char* body;
        int32_t max_hp, dash_energy;
        int lines;
    } cases[] = {
        {"max_hp 0\n", 1, 1, 1},
        {"max_hp -40\ndash_energy -1\n", 1, 1, 2},
        {"dash_energy nan\n", 1, 1, 1},          // not a number reads 0
        {"max_hp 99999999999\n", 1, 1, 1},       // beyond 32 bits reads 0
        {"max_hp 250\ndash_energy 900\n", 250, 900, 0},
    };
    for (const auto& c : cases) {
        Player_status_file fresh;
        // A weight above 0 is given, so only the maximums can be reported.
        data_test::write_file("trchara_d/m.txt", std::string("h\nhit_weight 1\n") + c.body);
        _PLAYERSTATUS s;
        const std::string out = data_test::console_of([&] { ASSERT_TRUE(fresh.load("m.txt", s)); });
        EXPECT_EQ(s.max_hp, c.max_hp) << c.body;
        EXPECT_EQ(s.dash_energy, c.dash_energy) << c.body;
        EXPECT_EQ(data_test::line_count(out), c.lines) << c.body << out;
    }
}

TEST_F(StatusFile, WeightsAndAttackNumbersThePlayerUsesAreChecked) {
    // The replacement for a bad value differs by key. A hit_weight not above 0 becomes 1, motion 9
    // or -1 and shot_next 12 become 0, but a shot_fire over 64 is lowered to 64. The rows with 8
    // and 64 sit on the limits and must pass silently.
    const struct {
        const char* body;
        float weight;
        int32_t main_motion, shot_next, shot_fire;
        const char* said;   // a part of the one line said, or "" for silence
    } cases[] = {
        {"hit_weight 1.4\n", 1.4f, 0, 0, 0, ""},
        {"hit_weight 0\n", 1.0f, 0, 0, 0, "hit_weight 0 is not a number above 0"},
        {"hit_weight -2\n", 1.0f, 0, 0, 0, "hit_weight -2"},
        {"hit_weight inf\n", 1.0f, 0, 0, 0, "hit_weight 0 is not"},   // the reader reads inf as 0
        {"hit_weight 1\nMainWeaponParameter {\n motion 8\n}\n", 1.0f, 8, 0, 0, ""},
        {"hit_weight 1\nMainWeaponParameter {\n motion 9\n}\n", 1.0f, 0, 0, 0, "MainWeaponParameter motion 9"},
        {"hit_weight 1\nMainWeaponParameter {\n motion -1\n}\n", 1.0f, 0, 0, 0, "motion -1"},
        {"hit_weight 1\nAttackParameter 1 {\n shot_next 8\n shot_fire 64\n}\n", 1.0f, 0, 8, 64, ""},
        {"hit_weight 1\nAttackParameter 1 {\n shot_next 12\n}\n", 1.0f, 0, 0, 0, "AttackParameter 1 shot_next 12"},
        {"hit_weight 1\nAttackParameter 1 {\n shot_fire 1000\n}\n", 1.0f, 0, 0, 64, "shot_fire 1000 is above 64"},
    };
    for (const auto& c : cases) {
        Player_status_file fresh;
        data_test::write_file("trchara_d/w.txt", std::string("h\n") + c.body);
        _PLAYERSTATUS s;
        const std::string out = data_test::console_of([&] { ASSERT_TRUE(fresh.load("w.txt", s)); });
        EXPECT_EQ(s.hit_weight, c.weight) << c.body;
        EXPECT_EQ(s.main_weapon.motion, c.main_motion) << c.body;
        EXPECT_EQ(s.attacks[0].shot_next, c.shot_next) << c.body;
        EXPECT_EQ(s.attacks[0].shot_fire, c.shot_fire) << c.body;
        if (*c.said) {
            EXPECT_EQ(data_test::line_count(out), 1) << c.body << out;
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "") << c.body;
        }
    }
}

TEST_F(StatusFile, BrokenStructureStaysInsideItsBlock) {
    // An expected max_hp of 1 means the key was not read at the top level; in the first two rows a
    // section or a stray brace kept max_hp 5 from it. The unclosed quote leaves motion_set 0 with
    // three tokens instead of eight, so entry 0 stays empty. In the last row the name needs 16
    // bytes and is cut at 14, not 15, to avoid keeping half a character.
    const struct {
        const char* body;
        int32_t max_hp;
        const char* motion0;      // name_a of motion entries 0 and 2 of group 0
        const char* motion2;
        uint8_t camera1_set;
    } cases[] = {
        // A section that never closes runs to the end of the file.
        {"CameraParameter 1 {\n camera_pos 1 2 3\nmax_hp 5\n", 1, "", "", 1},
        // A stray closing brace ends the file's top level.
        {"}\nmax_hp 5\n", 1, "", "", 0},
        // A lone "{" opens a block nobody reads.
        {"{\nmax_hp 5\n}\nmax_hp 6\n", 6, "", "", 0},
        // A block nested in a section is skipped; the section goes on after it.
        {"MotionParameter 0 {\n motion_set 0 a 1 1 a 1 1\n Inner 1 {\n motion_set 2 x 1 1 x 1 1\n }\n"
         " motion_set 2 c 1 1 c 1 1\n}\nmax_hp 7\n",
         7, "a", "c", 0},
        // A quote that never closes takes the rest of its line into one token.
        {"MotionParameter 0 {\n motion_set 0 \"open 1 1 b 1 1\n motion_set 2 c 1 1 c 1 1\n}\n", 1, "", "c", 0},
        // Eight double-byte characters do not fit in 15 bytes: seven are kept whole.
        {"MotionParameter 0 {\n motion_set 0 \"\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\""
         " 1 1 b 1 1\n}\n",
         1, "\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41", "", 0},
    };
    for (const auto& c : cases) {
        Player_status_file fresh;
        data_test::write_file("trchara_d/s.txt", std::string("h\n") + c.body);
        _PLAYERSTATUS s;
        // The output is captured and dropped: these files give no hit_weight, so load may print a
        // line that does not matter here.
        data_test::console_of([&] { ASSERT_TRUE(fresh.load("s.txt", s)); });
        EXPECT_EQ(s.max_hp, c.max_hp) << c.body;
        EXPECT_STREQ(s.motion_groups[0][0].name_a, c.motion0) << c.body;
        EXPECT_STREQ(s.motion_groups[0][2].name_a, c.motion2) << c.body;
        EXPECT_EQ(s.cameras[1].set, c.camera1_set) << c.body;
    }
}

TEST_F(StatusFile, MissingOrEmptyFileLeavesTheRecord) {
    _PLAYERSTATUS s;
    // With each byte 0x11 an untouched max_hp reads 0x11111111, so even a write of the defaults by
    // a failed load would be noticed.
    std::memset(static_cast<void*>(&s), 0x11, sizeof s);
    EXPECT_FALSE(parser.load("absent.txt", s));
    data_test::write_file("trchara_d/empty.txt", "");
    EXPECT_FALSE(parser.load("empty.txt", s));
    EXPECT_EQ(s.max_hp, 0x11111111);
}

} // namespace
