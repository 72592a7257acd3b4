// The character data readers take hostile text: the status parameter reader, the
// definition reader and the voice readers must never crash or write outside their
// records; texts stay terminated, maximums stay above 0, colour sets hold at most
// their 16 pairs and voice entries at most 4 ids. The input is read as a status
// file twice by one parser (as a character's second variant is read), then as a
// definition, a voice list and a voice configuration.
#include "data/chara/chara_file.h"
#include "fuzz/fuzz_common.h"
#include "data/status/status_file.h"
#include "data/voice/cv_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

void check_status(const _PLAYERSTATUS& s) {
    if (s.max_hp < 1 || s.dash_energy < 1) __builtin_trap();
    for (const _ATTACKDATA& a : s.attacks)
        if (!terminated(a.bone1, 16) || !terminated(a.bonev1, 16) || !terminated(a.bone2, 16) ||
            !terminated(a.bonev2, 16))
            __builtin_trap();
    for (const _BOOSTDATA& b : s.boosts)
        if (!terminated(b.point_bone, 16) || !terminated(b.vector_bone, 16)) __builtin_trap();
    for (const auto& group : s.motion_groups)
        for (const _MOTIONSET& m : group)
            if (!terminated(m.name_a, 16) || !terminated(m.name_b, 16) || m.value_a > 255 || m.value_b > 255)
                __builtin_trap();
    for (const _CAMERASET& c : s.cameras)
        if (c.set > 1) __builtin_trap();
}

void check_definition(const _CHARFILE_DATA& d) {
    if (d.character_no < 0 || d.character_no > 255 || d.version < 0 || d.version > 255) __builtin_trap();
    for (const Chara_file_pair* p : {&d.mki, &d.mix, &d.mkm, &d.mqo, &d.hit, &d.cv_list, &d.m_mqo, &d.m_mki,
                                     &d.s_mqo, &d.s_mki, &d.status[0], &d.status[3], &d.cv[0], &d.cv[3]})
        if (!terminated(p->label, 32) || !terminated(p->file, 32)) __builtin_trap();
    for (const _COLORSET& set : d.colour_sets) {
        if (set.pair_count < 0 || set.pair_count > COLOUR_SET_TEXTURES) __builtin_trap();
        if (!terminated(set.selector_group, 32) || !terminated(set.selector_variant, 32)) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text_lines lines;
    if (!fuzz_lines(data, size, lines)) return 0;

    Player_status_file status;
    _PLAYERSTATUS s;
    status.parse_text(lines, "fuzz", s);
    check_status(s);
    status.parse_text(lines, "fuzz", s);
    check_status(s);

    Chara_file definition;
    _CHARFILE_DATA d;
    definition.parse_text(lines, d);
    check_definition(d);

    cv_file list;
    parse_lines(lines, list);
    for (const _VOICEFILE& f : list.files)
        if (!terminated(f.file, 256) || !terminated(f.archive, 256)) __builtin_trap();

    cv_cfg config;
    parse_lines(lines, config);
    Recording_voice_player sound;
    for (const _VOICEENTRY& e : config.entries) {
        if (e.count < 0 || e.count > VOICE_IDS) __builtin_trap();
        sound.random_values = {0xFFFFFFFFu};
        config.play_key_voice(e.key, sound);
        config.play_motion_voice(e.key, {}, {}, {}, sound);
    }
    return 0;
}
