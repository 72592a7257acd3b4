#pragma once
// Character voices. A voice list (cv_file) names a character's voice clips and the
// effect id each is registered under; a voice configuration (cv_cfg, one per
// character and variant) maps motion codes and voice keys to up to four of those
// ids, one of which is played at random. Both are text-block files read from the
// archive "trchara". Only the client plays voices; the server has none.
#include "data/math/vector.h"
#include "data/text_block.h"
#include "data/voice/voice_player.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int VOICE_IDS = 4;
// At most this many copies of one clip play at once; a list asking for more gets this many.
constexpr int32_t VOICE_COPIES_MAX = 8;

// Voice keys that are not motion codes.
enum : int32_t {
    VOICE_KEY_CHARASERECT = 0x1001,   // picked on the selection screen
    VOICE_KEY_CHARASTART1 = 0x1002,
    VOICE_KEY_WIN1 = 0x1020,
    VOICE_KEY_LOSE = 0x1023,
    VOICE_KEY_CHAT_HELP = 0x1040,     // radio phrase n is 0x1040 + n
};

// One clip of a voice list.
struct _VOICEFILE {
    char file[256];                   // entry in "trchara"
    char archive[256];                // as the list names it; not used for loading
    uint16_t id;                      // the effect id the clip is registered under
    uint8_t buffers;                  // copies that may play at once (0 to VOICE_COPIES_MAX; 0 makes one)
};

class cv_file final : public ModelImportBase {
public:
    std::vector<_VOICEFILE> files;    // in file order
    std::string label;                // the list's name in messages

    // Registers every clip in order with the sound layer as (id, "trchara", file,
    // buffers) when sound output is available. A missing or undecodable clip gives
    // the sound layer's one line; an id already loaded keeps its clip, silently.
    void register_voices(Voice_player& sound) const;

    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

// One entry of a voice configuration.
struct _VOICEENTRY {
    int32_t key;                      // a motion code or a voice key
    uint8_t manual;                   // 0: also answers motion codes; else only its key
    uint8_t reserved[3];
    int32_t count;                    // 0 to 4
    int32_t ids[VOICE_IDS];           // the first count used; unused ones 0
};

class cv_cfg final : public ModelImportBase {
public:
    std::vector<_VOICEENTRY> entries; // in file order
    std::string label;

    // The voices of a motion code: the key m & 0xF00 below 0x900 (an attack
    // group's motions share their group's key), else m itself; every entry with that
    // key whose manual byte is 0 plays one of its ids at the voice volume, placed at
    // source, while voices are on.
    void play_motion_voice(int32_t motion, Vec3 source, Vec3 view, Vec3 listener, Voice_player& sound) const;
    // The first entry of exactly that key, manual or not, plays one of its ids at
    // half the voice volume, pan 0, while voices are on and sound is available.
    void play_key_voice(int32_t key, Voice_player& sound) const;

    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

// The value of a voice key symbol ("M_ATTACK3", "M_WIN1_CV"); false when none.
bool voice_key_symbol(std::string_view name, int32_t& out);

// Read a voice list or configuration from "trchara" into the parser; false when the
// text cannot be loaded (the parser then stays as it was).
bool load_voice_list(cv_file& list, std::string_view entry_name);
bool load_voice_config(cv_cfg& config, std::string_view entry_name);
