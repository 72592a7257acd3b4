// Character definitions and voice files take hostile text: the parsers must never
// crash or write outside their records, texts stay terminated, colour sets hold at
// most their 16 pairs and voice entries at most 4 ids. The input is read as a
// definition, a voice list and a voice configuration in turn.
#include "data/chara/chara_file.h"
#include "data/voice/cv_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

bool pair_ok(const Chara_file_pair& p) { return terminated(p.label, 32) && terminated(p.file, 32); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text_lines lines;
    if (!lines.assign_text({reinterpret_cast<const char*>(data), size}, "fuzz")) return 0;

    Chara_file definition;
    _CHARFILE_DATA d;
    definition.parse_text(lines, d);
    if (d.character_no < 0 || d.character_no > 255 || d.version < 0 || d.version > 255) __builtin_trap();
    for (const Chara_file_pair* p : {&d.mki, &d.mix, &d.mkm, &d.mqo, &d.hit, &d.cv_list, &d.m_mqo, &d.m_mki,
                                     &d.s_mqo, &d.s_mki, &d.status[0], &d.status[3], &d.cv[0], &d.cv[3]})
        if (!pair_ok(*p)) __builtin_trap();
    for (const _COLORSET& set : d.colour_sets) {
        if (set.pair_count < 0 || set.pair_count > COLOUR_SET_TEXTURES) __builtin_trap();
        if (!terminated(set.selector_group, 32) || !terminated(set.selector_variant, 32)) __builtin_trap();
    }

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
