#pragma once
// The motion file of a character model: "Motion" blocks, each with position
// tracks ("Vector"), bone rotation tracks ("Quaternion") and object-group event
// tracks ("String"). A model keeps its parsed motions for as long as it lives;
// the skeletal animation samples them.
//
// Positions and rotations are converted to the program's axes while reading: the
// z component of every key is negated (w is not).
#include "data/text_block.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class mkm final : public ModelImportBase {
public:
    // A position track; the first of a motion moves the skeleton's root.
    class VECTOR final : public ModelImportBase {
    public:
        struct Key {
            int32_t frame = 0;
            float x = 0.0f, y = 0.0f, z = 0.0f;
        };
        std::string name;
        std::vector<Key> keys;             // file order

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    };

    // The rotation track of the bone it is named after.
    class QUATERNION final : public ModelImportBase {
    public:
        struct Key {
            int32_t frame = 0;
            float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
        };
        std::string name;
        std::string class_name;            // the file's "class"
        std::vector<Key> keys;             // file order

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    };

    // The variant events of the object group it is named after.
    class STRING final : public ModelImportBase {
    public:
        struct Event {
            int32_t frame = 0;
            std::string text;              // the variant shown from this frame
        };
        std::string name;
        std::string class_name;
        std::string member;
        std::vector<Event> events;         // file order

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    };

    class MOTION final : public ModelImportBase {
    public:
        std::string name;
        uint32_t endframe = 0;             // the last frame shown
        uint32_t loop = 0;
        std::vector<VECTOR> vectors;       // file order
        std::map<std::string, QUATERNION, std::less<>> quaternions;  // by bone name
        std::map<std::string, STRING, std::less<>> strings;          // by group name

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    };

    // By name; a later motion of the same name replaces the earlier.
    std::map<std::string, MOTION, std::less<>> motions;
    // A number no other motion file has had, taken anew at every motion read, so a
    // model's per-bone copy of the tracks knows when to look them up again.
    uint64_t revision = 0;

    // The motion of that name, or null.
    const MOTION* find(std::string_view name) const;

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

// A number never given out before (from 1), shared by the model parsers' revisions.
uint64_t next_model_data_revision();

// Event words longer than this are refused (the line is ignored, with one line).
constexpr size_t MKM_MAX_EVENT_WORD = 255;

// Reads one file through the archive registry into an empty mkm. False, with the
// parser left empty, when the file cannot be read.
bool load_mkm(mkm& parser, std::string_view archive, std::string_view entry);

// Key lines are "frame (x y z)" and "frame (x y z w)", event lines "frame word"
// (the word's quotes removed, so an event text holds no spaces). A key whose
// values are not all finite floats, or whose frame is not a 32-bit integer, is
// ignored; a non-finite value is reported with one line naming the file.
