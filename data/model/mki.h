#pragma once
// The skeleton and skin file of a character model: one or more "Character" blocks,
// each with a "Skelton" block (start and end points "Locate", bones "Bone") and
// "Polygon" blocks that give, per mesh object, the weight of every bone on its
// vertices ("BoneDeform" of "Weight" blocks). The keywords are spelled as the files
// spell them, "Skelton" and the weight key "cooridnate" included.
//
// Positions and rotations are converted to the program's axes while reading: the
// z component of every "spos" and "srot" is negated.
#include "data/math/matrix.h"
#include "data/text_block.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class mki final : public ModelImportBase {
public:
    // A named point of a skeleton: the start or end of a bone.
    class LOCATE final : public ModelImportBase {
    public:
        std::string name;
        std::string coordinate;
        float spos[3] = {};                // offset from the parent bone's start, z negated

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    };

    class BONE final : public ModelImportBase {
    public:
        std::string name;
        std::string coordinate;            // the parent bone's name; empty for a root
        std::string start;                 // LOCATE of the bone's start
        std::string end;                   // LOCATE of the bone's end
        Quaternion srot;                   // bind rotation x, y, z, w, z negated

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    };

    class SKELTON final : public ModelImportBase {
    public:
        // User-provided, so std::optional<SKELTON> sees it before mki is complete.
        SKELTON() {}
        std::string name;
        std::map<std::string, LOCATE, std::less<>> locates;
        std::vector<BONE> bones;           // file order; a bone's index is its position

        // The bone of that name, or null.
        const BONE* find_bone(std::string_view bone_name) const;
        // The LOCATE of that name, or null.
        const LOCATE* find_locate(std::string_view locate_name) const;

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;

    private:
        friend class mki;
        // Makes the bone list a forest (see the checks below the class).
        void check_bones();
    };

    // The weights of one bone on vertices of one mesh object.
    class WEIGHT final : public ModelImportBase {
    public:
        struct Pair {
            int32_t vertex = 0;
            float weight = 0.0f;
        };
        std::string name;                  // the bone
        std::vector<Pair> pairs;           // file order

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    };

    class BONEDEFORM final : public ModelImportBase {
    public:
        // User-provided, so std::optional<BONEDEFORM> sees it before mki is complete.
        BONEDEFORM() {}
        std::string name;
        std::vector<WEIGHT> weights;       // file order

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    };

    // The skin of one mesh object (named like it).
    class POLYGON final : public ModelImportBase {
    public:
        std::string name;
        std::string coordinate;
        std::optional<BONEDEFORM> deform;  // the last "BoneDeform" block

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    };

    class Character final : public ModelImportBase {
    public:
        std::string name;
        std::string coordinate;
        std::optional<SKELTON> skeleton;   // the last "Skelton" block
        // By name; only polygons that held a "BoneDeform" block are kept.
        std::map<std::string, POLYGON, std::less<>> polygons;

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    };

    std::vector<Character> characters;     // file order

    // The (bone name, weight) pairs of a vertex of a mesh object, in file order:
    // the object name loses a leading "bdef:" and everything from its first "-";
    // every Character's polygon of that name gives, weight block by weight block,
    // the pairs of that vertex.
    std::vector<std::pair<std::string, float>> bone_weights(std::string_view object_name, int32_t vertex) const;

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

// Reads one file through the archive registry into an empty mki. False, with the
// parser left empty, when the file cannot be read.
bool load_mki(mki& parser, std::string_view archive, std::string_view entry);

// Checks made while reading, each refused with one line naming the file:
// - a skeleton's second bone of a name already used is dropped (a name must
//   mean one bone, or a bone could become its own ancestor);
// - a bone whose parent is missing from its skeleton, or whose parent chain
//   leads back to itself, becomes a root;
// - a bone whose start names no LOCATE of its skeleton is reported (its start
//   offset counts as zero for the skeleton builder);
// - a "Weight" block of a bone that the first Character's skeleton lacks is
//   dropped when the Character that holds it ends;
// - "spos", "srot" and weight values that are not finite floats leave the line
//   unread, as do weight lines whose vertex index is not an integer.
