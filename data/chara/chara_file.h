#pragma once
// Character definition files: one text-block file per playable machine, read from
// the archive "trchara", naming the files that make up the machine (status
// variants, models, skeleton, motions, motion index, hit model, voices, the two
// extra models) and its colour sets. The match resources of client and server load
// everything else from the record it yields.
#include "data/text_block.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr const char* CHARACTER_ARCHIVE = "trchara";
constexpr int STATUS_VARIANTS = 4;          // A to D
constexpr int COLOUR_SETS = 16;
constexpr int COLOUR_SET_TEXTURES = 16;

// One file of the definition: the label text stays for other readers, the loaders
// read the file text from "trchara".
struct Chara_file_pair {
    char label[32];
    char file[32];
};

struct Texture_pair {
    char texture[32];                       // the material's texture file
    char replacement[32];                   // the file worn in this colour
};

// One colour set ("CharactorTexterFileList" block).
struct _COLORSET {
    int32_t pair_count;                     // 0 to 16
    Texture_pair textures[COLOUR_SET_TEXTURES];
    char selector_group[32];                // the object group shown in this colour
    char selector_variant[32];
};
static_assert(sizeof(_COLORSET) == 1092);

struct _CHARFILE_DATA {
    int32_t character_no;                   // 0..255 as read; the loaders check it against their slots
    int32_t version;                        // 0..255
    int32_t has_status[STATUS_VARIANTS];    // 1 when the variant's line was read
    Chara_file_pair status[STATUS_VARIANTS];
    Chara_file_pair mki, mix, mkm, mqo, hit, cv_list;
    Chara_file_pair cv[STATUS_VARIANTS];
    Chara_file_pair m_mqo, m_mki, s_mqo, s_mki;
    _COLORSET colour_sets[COLOUR_SETS];
    int32_t colour_set_count;               // colour blocks read, dropped ones included

    // Every number 0, every text empty, every colour set reset.
    void clear();
};
static_assert(sizeof(_CHARFILE_DATA) == 18652);
static_assert(offsetof(_CHARFILE_DATA, status) == 24 && offsetof(_CHARFILE_DATA, mki) == 280);
static_assert(offsetof(_CHARFILE_DATA, cv) == 664 && offsetof(_CHARFILE_DATA, m_mqo) == 920);
static_assert(offsetof(_CHARFILE_DATA, colour_sets) == 1176);
static_assert(offsetof(_CHARFILE_DATA, colour_set_count) == 18648);

// One colour block: texture pairs and the object selector.
class Color_file_node final : public ModelImportBase {
public:
    _COLORSET set{};

    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

// The definition file. One parser may load several files; each starts from the
// values the previous one left.
class Chara_file final : public ModelImportBase {
public:
    Chara_file() { data_.clear(); }

    // Reads the entry from "trchara" and copies the working record to out. False
    // (out untouched) when the text cannot be loaded.
    bool load(std::string_view entry_name, _CHARFILE_DATA& out);
    // The parse half of load, on lines already read.
    void parse_text(const Text_lines& lines, _CHARFILE_DATA& out);

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;

private:
    _CHARFILE_DATA data_;
};
