/*
 * Turns two kinds of text entries into records and plays voices from them. Both load functions go
 * through load_into, whose parse feeds read_line, and each accepted line appends one record to
 * files or entries. The two lists meet only in the numeric effect ids: register_voices hands clips
 * to the Voice_player under those ids, and the play methods match a key among the entries and ask
 * a player for one of its ids. Clips therefore have to be registered before a play can find them.
 */
#include "data/voice/cv_file.h"

#include "data/chara/chara_file.h"
#include "data/file_values.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <cstring>

namespace {

// Serves both configuration lines and voice_key_symbol, so a name gives the same number either
// way. The attack values have zero low digits because play_motion_voice masks attack motions with
// 0xF00 before comparing.
constexpr qv::Symbol voice_keys[] = {
    {"M_ATTACK1", 0x100},          {"M_ATTACK2", 0x200},          {"M_ATTACK3", 0x300},
    {"M_ATTACK4", 0x400},          {"M_ATTACK5", 0x500},          {"M_ATTACK6", 0x600},
    {"M_ATTACK7", 0x700},          {"M_ATTACK8", 0x800},          {"M_DAMAGE_BACK", 0x900},
    {"M_DAMAGE_LEFT", 0x901},      {"M_DAMAGE_RIGHT", 0x902},     {"M_DAMAGE_FRONT", 0x903},
    {"M_DEAD_FRONT", 0x904},       {"M_DROP", 0x905},             {"M_FACE_UP", 0x906},
    {"M_FACE_DOWN", 0x907},        {"M_STANDUP_FRONT", 0x908},    {"M_STANDUP_BACK", 0x909},
    {"M_PROVOCATIOM1", 0x90E},     {"M_PROVOCATIOM2", 0x90F},     {"M_PROVOCATIOM3", 0x910},
    {"M_CHARASERECT", 0x1001},     {"M_CHARASTART1", 0x1002},     {"M_CHARASTART2", 0x1003},
    {"M_CHARASTART3", 0x1004},     {"M_CHARAVOICE1", 0x1005},     {"M_CHARAVOICE2", 0x1006},
    {"M_CHARAVOICE3", 0x1007},     {"M_CHARAVOICE4", 0x1008},     {"M_CHARAVOICE5", 0x1009},
    {"M_CHARAVOICE6", 0x100A},     {"M_CHARAVOICE7", 0x100B},     {"M_CHARAVOICE8", 0x100C},
    {"M_CHARAVOICE9", 0x100D},     {"M_WIN1_CV", 0x1020},         {"M_WIN2_CV", 0x1021},
    {"M_WIN3_CV", 0x1022},         {"M_LOSE_CV", 0x1023},         {"M_CHAT_HELP_CV", 0x1040},
    {"M_CHAT_HELLO_CV", 0x1041},   {"M_CHAT_BYE_CV", 0x1042},     {"M_CHAT_YES_CV", 0x1043},
    {"M_CHAT_NO_CV", 0x1044},      {"M_CHAT_OK_CV", 0x1045},      {"M_CHAT_CANSEL_CV", 0x1046},
    {"M_CHAT_BLEAR_CV", 0x1047},   {"M_CHAT_BLAH_CV", 0x1048},    {"M_CHAT_LAUGH1_CV", 0x1049},
    {"M_CHAT_LAUGH2_CV", 0x104A},  {"M_CHAT_NAZO_CV", 0x104B},    {"M_CHAT_ATYPICAL1_CV", 0x104C},
    {"M_CHAT_ATYPICAL2_CV", 0x104D}, {"M_CHAT_UNBOSOM_CV", 0x104E},
};

// One of an entry's ids: the first below two, else one at random.
int32_t choose_id(const _VOICEENTRY& e, Voice_player& sound) {
    // Keeps a count of 0 away from the modulo below; such an entry yields ids[0], which read_line
    // left at 0. A single id draws no random value.
    if (e.count < 2) return e.ids[0];
    return e.ids[sound.random_value() % static_cast<uint32_t>(e.count)];
}

template <class Parser>
bool load_into(Parser& parser, std::string_view entry_name) {
    Text_lines lines;
    if (!load_text_lines(lines, CHARACTER_ARCHIVE, entry_name)) return false;
    // Set before parsing because read_line names the label in its messages, and after the load so
    // that a failed one leaves the parser untouched.
    parser.label = std::string(entry_name);
    parse_lines(lines, parser);
    return true;
}

} // namespace

bool voice_key_symbol(std::string_view name, int32_t& out) { return qv::find_symbol(voice_keys, name, out); }

// Keywords are checked at fixed positions, not searched for: a wrong word at 2 or 4 leaves that
// name empty in the zeroed record, and the clip is still added.
bool cv_file::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    if (tokens.size() < 6 || tokens[0] != "CVID") return ignore_line();
    const int32_t id = qv::token_int(tokens[1]);
    if (id < 0 || id > 0xFFFF) {
        // An id beyond 16 bits would wrap onto another effect's id.
        qv::console_printf("voice list %s: voice id %d is outside 0 to 65535; the line is ignored\n",
                           qv::cp932_to_utf8(label).c_str(), id);
        return ignore_line();
    }
    _VOICEFILE f{};
    f.id = static_cast<uint16_t>(id);
    if (tokens[2] == "PackName") qv::token_text(f.archive, tokens[3]);
    if (tokens[4] == "FileName") qv::token_text(f.file, tokens[5]);
    if (tokens.size() > 7 && tokens[6] == "Buffer") {
        const int32_t asked = qv::token_int(tokens[7]);
        // Asking for 12 stores 8 and asking for -1 stores 0, each with a message. A line without
        // Buffer also keeps 0, which the sound layer turns into one copy.
        const int32_t copies = std::clamp(asked, 0, VOICE_COPIES_MAX);
        // Every copy is a voice the mixer may have to mix at once, and a byte would
        // wrap larger counts onto small ones.
        if (copies != asked)
            qv::console_printf("voice list %s: clip \"%s\" asks for %d copies; %d are made\n",
                               qv::cp932_to_utf8(label).c_str(), qv::cp932_to_utf8(f.file).c_str(), asked,
                               copies == 0 ? 1 : copies);
        f.buffers = static_cast<uint8_t>(copies);
    }
    files.push_back(f);
    return ignore_line();
}

void cv_file::register_voices(Voice_player& sound) const {
    if (!sound.available()) return;
    // A clip that cannot be read or decoded is reported by the sound layer, which
    // knows why; an id that is already loaded (the same character loaded again for
    // the next match) is no fault. So nothing is printed here.
    for (const _VOICEFILE& f : files) sound.load_sound_effect(f.id, CHARACTER_ARCHIVE, f.file, f.buffers);
}

bool cv_cfg::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    if (tokens[0] != "voice") return ignore_line();
    const char* why = nullptr;
    _VOICEENTRY e{};
    if (tokens.size() < 4) {
        why = "it needs a key, a manual flag and a count";
    } else {
        e.key = qv::symbol_or_int(voice_keys, tokens[1]);
        e.manual = static_cast<uint8_t>(qv::token_int(tokens[2]));
        e.count = qv::token_int(tokens[3]);
        // The range test comes first so that the cast below never sees a negative count and the id
        // loop stays inside ids. A count of 3 needs 7 tokens; surplus ones are ignored.
        if (e.count < 0 || e.count > VOICE_IDS)
            why = "its count is outside 0 to 4";
        else if (tokens.size() < 4 + static_cast<size_t>(e.count))
            why = "it lists fewer ids than its count";
    }
    if (why) {
        qv::console_printf("voice configuration %s: a voice line is ignored: %s\n", qv::cp932_to_utf8(label).c_str(),
                           why);
        return ignore_line();
    }
    // "voice M_ATTACK1 0 2 10 11" gives key 0x100, manual 0, count 2 and ids 10, 11, 0, 0.
    for (int32_t i = 0; i < e.count; ++i) e.ids[i] = qv::token_int(tokens[4 + static_cast<size_t>(i)]);
    entries.push_back(e);
    return ignore_line();
}

void cv_cfg::play_motion_voice(int32_t motion, Vec3 source, Vec3 view, Vec3 listener, Voice_player& sound) const {
    // Motion 0x312 looks for key 0x300, while 0x903 stays whole, since masking it would merge the
    // damage directions into 0x900.
    const int32_t key = motion < 0x900 ? motion & 0xF00 : motion;
    for (const _VOICEENTRY& e : entries) {
        // Goes on after a match, so several entries sharing a key all sound. Availability is left
        // to play_effect_3d, which does nothing without sound.
        if (e.manual != 0 || e.key != key || !sound.voices_on()) continue;
        sound.play_effect_3d(choose_id(e, sound), sound.voice_volume(), source, view, listener);
    }
}

void cv_cfg::play_key_voice(int32_t key, Voice_player& sound) const {
    for (const _VOICEENTRY& e : entries) {
        if (e.key != key) continue;
        if (sound.voices_on() && sound.available()) sound.play_sound_effect(choose_id(e, sound), sound.voice_volume() * 0.5f, 0);
        // Ends the search at the first match even when voices are off, so later entries with the
        // same key are never reached here.
        return;
    }
}

bool load_voice_list(cv_file& list, std::string_view entry_name) { return load_into(list, entry_name); }

bool load_voice_config(cv_cfg& config, std::string_view entry_name) { return load_into(config, entry_name); }
