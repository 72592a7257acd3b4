/*
 * Reads a character's definition text into a _CHARFILE_DATA record. The line parser hands blocks
 * to open_block and single lines to read_line; a colour block gets a Color_file_node of its own,
 * whose finished set is copied into the record. Single lines are told apart by token count first
 * and key second, and unknown ones are passed over.
 */
#include "data/chara/chara_file.h"

#include "data/file_values.h"

#include <cstring>

namespace {

// Ties a key to the byte offset of its field, so read_line can fill these pairs in one loop. Every
// field listed must be a Chara_file_pair, because the offset is cast to one without a check.
struct Pair_key {
    const char* key;
    size_t offset;
};

#define QV_PAIR(key, field) {key, offsetof(_CHARFILE_DATA, field)}
constexpr Pair_key pair_keys[] = {
    QV_PAIR("Character_mki", mki),     QV_PAIR("Character_mix", mix),     QV_PAIR("Character_mkm", mkm),
    QV_PAIR("Character_mqo", mqo),     QV_PAIR("Character_hit", hit),     QV_PAIR("Character_CVList", cv_list),
    QV_PAIR("Character_CVA", cv[0]),   QV_PAIR("Character_CVB", cv[1]),   QV_PAIR("Character_CVC", cv[2]),
    QV_PAIR("Character_CVD", cv[3]),   QV_PAIR("Character_m_mqo", m_mqo), QV_PAIR("Character_m_mki", m_mki),
    QV_PAIR("Character_s_mqo", s_mqo), QV_PAIR("Character_s_mki", s_mki),
};
#undef QV_PAIR

constexpr const char* status_keys[STATUS_VARIANTS] = {"Character_StatusA", "Character_StatusB", "Character_StatusC",
                                                      "Character_StatusD"};

void set_pair(Chara_file_pair& pair, std::string_view label, std::string_view file) {
    qv::token_text(pair.label, label);
    qv::token_text(pair.file, file);
}

} // namespace

// Zeroing the bytes is valid only while the record holds plain data; a member such as std::string
// would be broken by it.
void _CHARFILE_DATA::clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

bool Color_file_node::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    if (tokens.size() == 2) {
        // Pairs beyond the array's capacity are dropped, and pair_count stops at
        // COLOUR_SET_TEXTURES.
        if (set.pair_count < COLOUR_SET_TEXTURES) {
            Texture_pair& p = set.textures[set.pair_count++];
            qv::token_text(p.texture, tokens[0]);
            qv::token_text(p.replacement, tokens[1]);
        }
    } else if (tokens.size() == 3 && tokens[0] == "ObjectSelecter") {
        qv::token_text(set.selector_group, tokens[1]);
        qv::token_text(set.selector_variant, tokens[2]);
    }
    return ignore_line();
}

bool Chara_file::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] != "CharactorTexterFileList") return decline_block();
    // A block without an index fills set 0.
    const uint8_t index = tokens.size() > 1 ? qv::token_low8(tokens[1]) : 0;
    Color_file_node node;
    node.parse(cursor, end);
    // An index out of range stores nothing, and a repeated one replaces the earlier set. The count
    // below rises in both cases, so it tells how many blocks were read, not which slots are
    // filled.
    if (index < COLOUR_SETS) data_.colour_sets[index] = node.set;
    ++data_.colour_set_count;
    return true;
}

bool Chara_file::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    if (tokens.size() == 2) {
        if (tokens[0] == "Character_NO") data_.character_no = qv::token_low8(tokens[1]);
        if (tokens[0] == "Character_Version") data_.version = qv::token_low8(tokens[1]);
        return ignore_line();
    }
    if (tokens.size() != 3) return ignore_line();
    for (int v = 0; v < STATUS_VARIANTS; ++v) {
        if (tokens[0] == status_keys[v]) {
            // Marks the variant as present, so a reader need not judge that from the pair's text.
            data_.has_status[v] = 1;
            set_pair(data_.status[v], tokens[1], tokens[2]);
            return ignore_line();
        }
    }
    for (const Pair_key& k : pair_keys) {
        if (tokens[0] == k.key) {
            auto* pair = reinterpret_cast<Chara_file_pair*>(reinterpret_cast<uint8_t*>(&data_) + k.offset);
            set_pair(*pair, tokens[1], tokens[2]);
            break;
        }
    }
    return ignore_line();
}

void Chara_file::parse_text(const Text_lines& lines, _CHARFILE_DATA& out) {
    parse_lines(lines, *this);
    out = data_;
}

bool Chara_file::load(std::string_view entry_name, _CHARFILE_DATA& out) {
    Text_lines lines;
    // On failure out keeps what it held before.
    if (!load_text_lines(lines, CHARACTER_ARCHIVE, entry_name)) return false;
    parse_text(lines, out);
    return true;
}
