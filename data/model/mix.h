#pragma once
// The motion index of a character model: a "MotionIndex" block of lines "name
// value" that gives each bone the animation layer it follows (0 lower body,
// 1 upper body). A model without one plays every bone from layer 0.
#include "data/text_block.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class MotionIndex final : public ModelImportBase {
public:
    // Every line with tokens sets entries[token 0] to token 1 when the line has
    // exactly two tokens and token 1 is a 32-bit decimal, else to 0; a repeated
    // name keeps its last value.
    std::map<std::string, int32_t, std::less<>> entries;
    int32_t line_count = 0;                // entry lines read, repeats included
    // A number no other index has had, taken anew at every entry line read, so a
    // model's per-bone copy of the layers knows when to read them again.
    uint64_t revision = 0;

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

class mix final : public ModelImportBase {
public:
    uint8_t loaded = 0;                    // 1 once a text has been parsed into it
    MotionIndex index;

    // The layer that a bone follows, as an index into layer_count layers: 0 when no
    // index is loaded, the name has no entry, or its value is not below layer_count
    // (or is negative), so a value from a file never indexes outside the layers.
    int32_t layer_of(std::string_view bone_name, int32_t layer_count) const;

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

// Marks the mix loaded, then parses the lines into it.
void mix_parse_lines(const Text_lines& lines, mix& index);

// Reads one file through the archive registry with mix_parse_lines. False, with the
// mix untouched (not loaded), when the file cannot be read.
bool load_mix(mix& index, std::string_view archive, std::string_view entry);

// A negative value can never be a layer: it is kept (the layer lookup gives 0 for
// it) and reported with one line naming the file. A number beyond 32 bits is stored
// as 0 and reported the same way; a value that is a word is 0 without a line.
