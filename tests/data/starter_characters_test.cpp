// The generated machines (00 to 03): every definition loads through the roster with its status
// variants (B inheriting from A) and voices, the files each definition names are in
// the data set, the motion and bone names of the status files exist in the model's
// motions and skeleton, and the voice clips decode.
#include "data/chara/character_roster.h"
#include "data/model/mki.h"
#include "data/model/mkm.h"
#include "data/ogg_reader.h"
#include "data/pack.h"

#include "starter_roster_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

class StarterCharacters : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        out = data_test::console_of([&] { loaded = roster.load_all(sound); });
    }
    static bool in_data(const char* file) {
        Pack_data h;
        return pack_registry().load(CHARACTER_ARCHIVE, file, h) && h.size > 0;
    }

    Character_roster roster;
    Recording_voice_player sound;
    int loaded = 0;
    std::string out;
};

using data_test::STARTER_MACHINES;

TEST_F(StarterCharacters, FourMachinesLoadQuietly) {
    EXPECT_EQ(loaded, STARTER_MACHINES);
    EXPECT_TRUE(out.empty()) << out;
    const int colours[STARTER_MACHINES] = {4, 2, 3, 4};
    for (int c = 0; c < STARTER_MACHINES; ++c) {
        EXPECT_EQ(roster.variant_count(c), 4) << c;   // types A to D
        EXPECT_EQ(roster.colour_count(c), colours[c]) << c;
    }
    for (int c = STARTER_MACHINES; c < CHARACTER_SLOTS; ++c) EXPECT_EQ(roster.character(c), nullptr) << c;
}

TEST_F(StarterCharacters, StatusSummaries) {
    const _PLAYERSTATUS* a = roster.status(0, 0);
    const _PLAYERSTATUS* b = roster.status(0, 1);
    const _PLAYERSTATUS* heavy = roster.status(1, 0);
    const _PLAYERSTATUS* supply = roster.status(1, 1);
    ASSERT_TRUE(a && b && heavy && supply);
    EXPECT_NE(roster.status(1, 3), nullptr);   // types C and D carry the rest of the weapons
    EXPECT_EQ(roster.status(1, 4), nullptr);

    EXPECT_EQ(a->max_hp, 1000);
    EXPECT_EQ(a->dash_energy, 600);
    EXPECT_EQ(a->move_speed, 6.0f);
    EXPECT_EQ(a->walk_se_time, 20);
    EXPECT_EQ(a->main_weapon.name, 0);       // SN_BEAMGUN
    EXPECT_EQ(a->main_weapon.flg, 1);        // SK_RELOAD
    EXPECT_EQ(a->sub_weapon.name, 19);       // SN_MISSILE
    EXPECT_EQ(a->close_weapon.name, 31);     // SN_NONAME
    EXPECT_EQ(a->attacks[0].flg1, 0x19u);    // TM_SHOT TM_LOCKSHOT TM_RAPIDOK
    EXPECT_EQ(a->attacks[1].flg2, 0xCu);     // TM_MOVESTOP TM_DASHATTACK
    EXPECT_EQ(a->attacks[2].shot_kind, 7);
    EXPECT_EQ(a->attacks[3].shot_kind, 0);   // attack 4 has no section: the defaults
    EXPECT_EQ(a->attacks[3].shot_speed, 1.0f);
    for (const _CAMERASET& c : a->cameras) EXPECT_EQ(c.set, 1);
    EXPECT_EQ(a->cameras[2].camera_view[2], 176.0f);  // camera 2 keeps camera 1's view
    // The body's heights and reach, at the machines' scale (four fifths of 55, 55, 25).
    EXPECT_EQ(a->mid_hight, 44.0f);
    EXPECT_EQ(a->hit_head, 44.0f);
    EXPECT_EQ(a->hit_range, 20.0f);
    EXPECT_STREQ(a->boosts[0].point_bone, "mune");

    // Variant B sets a few values and two sections; the rest comes from A.
    EXPECT_EQ(b->max_hp, 800);
    EXPECT_EQ(b->move_speed, 7.5f);
    EXPECT_EQ(b->dash_energy, 600);
    EXPECT_EQ(b->jump_speed, 12.0f);
    EXPECT_EQ(b->main_weapon.name, 13);      // SN_GATLINGGUN
    EXPECT_EQ(b->main_weapon.max_energy, 120);
    EXPECT_EQ(b->main_weapon.flg, 1);
    EXPECT_EQ(b->attacks[0].shot_attack, 25.0f);
    EXPECT_EQ(b->attacks[1].shot_kind, 2);
    EXPECT_EQ(0, std::memcmp(&b->sub_weapon, &a->sub_weapon, sizeof a->sub_weapon));
    EXPECT_EQ(0, std::memcmp(b->motion_groups, a->motion_groups, sizeof a->motion_groups));

    EXPECT_EQ(heavy->max_hp, 1400);
    EXPECT_EQ(heavy->attacks[0].shot_kind, 4);
    EXPECT_EQ(heavy->main_weapon.name, 22);  // SN_GBAZOOKA
    EXPECT_EQ(heavy->main_weapon.motion, 1);
    EXPECT_EQ(heavy->hit_weight, 1.4f);

    // Machine 01's variant B changes its weapons and keeps A's handling.
    EXPECT_EQ(supply->max_hp, 1300);
    EXPECT_EQ(supply->move_speed, 4.0f);
    EXPECT_EQ(supply->dash_energy, 450);
    EXPECT_EQ(supply->main_weapon.name, 26);  // SN_LARTILLERY
    EXPECT_EQ(supply->sub_weapon.name, 38);   // SN_ONIGIRI
    EXPECT_EQ(supply->sub_weapon.max_energy, 2);
    EXPECT_EQ(supply->attacks[0].shot_kind, 25);
    EXPECT_EQ(supply->attacks[2].shot_kind, 36);
    EXPECT_EQ(supply->attacks[1].shot_kind, 2);  // the blade, from A
}

TEST_F(StarterCharacters, NamedFilesExist) {
    for (int c = 0; c < STARTER_MACHINES; ++c) {
        const Character_entry* e = roster.character(c);
        ASSERT_NE(e, nullptr);
        const _CHARFILE_DATA& d = e->definition;
        for (const Chara_file_pair* p :
             {&d.mqo, &d.mki, &d.mkm, &d.mix, &d.hit, &d.m_mqo, &d.m_mki, &d.s_mqo, &d.s_mki, &d.cv_list})
            EXPECT_TRUE(in_data(p->file)) << p->file;
        for (int v = 0; v < STATUS_VARIANTS; ++v) {
            if (!d.has_status[v]) continue;
            EXPECT_TRUE(in_data(d.status[v].file)) << d.status[v].file;
            EXPECT_TRUE(in_data(d.cv[v].file)) << d.cv[v].file;
        }
        for (int s = 0; s < d.colour_set_count; ++s) {
            const _COLORSET& set = d.colour_sets[s];
            EXPECT_EQ(set.pair_count, 4) << s;  // one texture per material
            EXPECT_STREQ(set.selector_group, "emblem");
            for (int k = 0; k < set.pair_count; ++k) EXPECT_TRUE(in_data(set.textures[k].replacement));
        }
    }
}

TEST_F(StarterCharacters, MotionAndBoneNamesExistInTheModel) {
    mkm motions;
    mki skeleton;
    ASSERT_TRUE(load_mkm(motions, CHARACTER_ARCHIVE, "chara00.mkm"));
    ASSERT_TRUE(load_mki(skeleton, CHARACTER_ARCHIVE, "chara00.mki"));
    ASSERT_FALSE(skeleton.characters.empty());
    ASSERT_TRUE(skeleton.characters[0].skeleton);
    const auto& bones = *skeleton.characters[0].skeleton;
    for (int c = 0; c < STARTER_MACHINES; ++c) {
        for (int v = 0; v < STATUS_VARIANTS; ++v) {
            const _PLAYERSTATUS* s = roster.status(c, v);
            if (!s) continue;
            std::set<std::string> names;
            for (const auto& group : s->motion_groups)
                for (const _MOTIONSET& m : group)
                    for (const char* n : {m.name_a, m.name_b})
                        if (n[0]) names.insert(n);
            EXPECT_FALSE(names.empty());
            for (const std::string& n : names) {
                EXPECT_NE(motions.find(n), nullptr) << n;
            }
            for (const _ATTACKDATA& a : s->attacks)
                for (const char* bone : {a.bone1, a.bonev1, a.bone2, a.bonev2}) {
                    if (bone[0]) {
                        EXPECT_NE(bones.find_bone(bone), nullptr) << bone;
                    }
                }
            for (const _BOOSTDATA& b : s->boosts)
                for (const char* bone : {b.point_bone, b.vector_bone}) {
                    if (bone[0]) {
                        EXPECT_NE(bones.find_bone(bone), nullptr) << bone;
                    }
                }
        }
    }
}

TEST_F(StarterCharacters, VoicesRegisterAndDecode) {
    ASSERT_EQ(sound.loads.size(), 40u);  // ten clips of each machine
    std::set<int32_t> ids;
    for (const auto& load : sound.loads) {
        ids.insert(load.id);
        EXPECT_EQ(load.pack, "trchara");
        Pack_data h;
        ASSERT_TRUE(pack_registry().load("trchara", load.file, h)) << load.file;
        Ogg_context ogg;
        std::string why;
        ASSERT_TRUE(ogg_open_memory(h.data, h.size, ogg, &why)) << load.file << ": " << why;
        EXPECT_EQ(ogg.format.channels, 1);
        EXPECT_EQ(ogg.format.samples_per_sec, 22050u);
        EXPECT_GT(ogg.total_samples, 22050 / 10) << load.file;  // at least 0.1 s
        std::vector<uint8_t> pcm(static_cast<size_t>(ogg.total_samples) * 2);
        uint32_t written = 0;
        ASSERT_TRUE(ogg_decode(ogg, pcm.data(), static_cast<uint32_t>(pcm.size()), written));
        int peak = 0;
        for (size_t i = 0; i + 1 < written; i += 2) {
            const int v = static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8);
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_GT(peak, 3000) << load.file;    // audible
        EXPECT_LT(peak, 32767) << load.file;   // not clipped
    }
    EXPECT_EQ(ids.size(), 40u);  // no two clips share an effect id
    // The voice of an attack motion of machine 01's variant A.
    sound.plays.clear();
    sound.random_values = {1};
    roster.voices(1, 0)->play_motion_voice(0x104, {}, {}, {}, sound);
    ASSERT_EQ(sound.plays.size(), 1u);
    EXPECT_EQ(sound.plays[0].id, 1101);
}

} // namespace
