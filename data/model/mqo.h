#pragma once
// The text model reader: a document of "Scene", "Material" and "Object" chunks
// (each object with "vertex" and "face" sub-chunks) read into plain records. Hit
// boxes, character models, stages and shot models are all built from them; the
// server reads the same documents for maps and hit models.
//
// The records hold the values as the file writes them: no axis is flipped and no
// corner order changed here (the builders convert).
//
// Usage: build an mqo, then load_mqo(document, archive, entry) (or load_text_lines
// and mqo_parse_lines), then read scene, objects and materials.
#include "data/math/vector.h"
#include "data/text_block.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One material line of a "Material" chunk.
struct _MQOMATERIAL {
    float col[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // red, green, blue, alpha
    int32_t vcol = 0;                          // non-zero: faces carry their own corner colours
    std::string tex;                           // texture file name, empty when none
    std::string name;
};

// One face line of a "face" chunk.
struct _MQOFACE {
    std::vector<int32_t> vertex_indices;       // in file order
    int32_t material_index = -1;               // -1: no material; as written, may lie outside the list
    std::vector<std::array<float, 2>> uv;      // one (u, v) pair per corner
    std::vector<uint32_t> colours;             // per corner, 0xAABBGGRR as the file stores them
};

class mqo final : public ModelImportBase {
public:
    // The view settings of a "Scene" chunk; only the keys present are set.
    class Scene final : public ModelImportBase {
    public:
        // User-provided, so std::optional<Scene> below sees it before mqo is complete.
        Scene() {}
        float pos[3] = {};
        float lookat[3] = {};
        float head = 0.0f;
        float pich = 0.0f;
        bool ortho = false;
        float zoom2 = 0.0f;
        float amb[3] = {};

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    };

    // One "Object" chunk.
    class Object final : public ModelImportBase {
    public:
        int32_t visible = 0;
        bool locking = false;
        int32_t shading = 0;
        float facet = 0.0f;
        int32_t color_type = 0;
        std::vector<Vec3> vertices;            // x, y, z as written
        std::vector<_MQOFACE> faces;
        // Position of this object's chunk among the document's "Object" chunks
        // (from 0). A name written twice keeps the later chunk and its position.
        int32_t file_order = 0;

        bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
        bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;

    private:
        friend class mqo;
        // Empties the faces that name a vertex outside the object or whose vertex
        // list did not read: each keeps its place with no corners and no material.
        void empty_refused_faces(std::string_view name);
        std::vector<bool> unreadable_faces_;   // while the face chunk is read
    };

    std::optional<Scene> scene;                // the last "Scene" chunk
    // By name in byte order; a later object of the same name replaces the earlier.
    std::map<std::string, Object, std::less<>> objects;
    std::vector<_MQOMATERIAL> materials;       // file order; faces index this list

    // The objects (name and record) in the order of their chunks in the file.
    using Object_entry = std::pair<const std::string, Object>;
    std::vector<const Object_entry*> objects_in_file_order() const;

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;

private:
    int32_t object_chunks_ = 0;
};

// Parses a whole document into an empty mqo.
void mqo_parse_lines(const Text_lines& lines, mqo& document);

// A point of a text model in the program's axes: z negated.
inline Vec3 mqo_to_program(Vec3 file_point) { return {file_point.x, file_point.y, -file_point.z}; }

// One corner of a mesh triangle in the program's convention.
struct Mqo_corner {
    Vec3 position;                 // z negated
    int32_t vertex_index;          // into the object's vertices (for skin weights)
    int corner;                    // the face's corner slot, for its uv and colours entries
};
// A face of exactly three corners as a mesh triangle: corners taken in the order
// 2, 1, 0 (which reverses the winding, as the z flip mirrors the model). False for
// other faces and for a face naming a vertex outside the object.
bool mqo_mesh_triangle(const mqo::Object& object, const _MQOFACE& face, Mqo_corner (&out)[3]);

// Reads one document through the archive registry into an empty mqo. False, with
// the document left empty, when the file cannot be read.
bool load_mqo(mqo& document, std::string_view archive, std::string_view entry);

// Checks made while reading, each refused with one line naming the file:
// - a "Material", "vertex" or "face" chunk whose count is not a number, is negative
//   or exceeds the lines that follow is skipped whole;
// - a face whose vertex list is not all integers or names a vertex outside its
//   object is emptied when its object ends (one line per object): it keeps its
//   place with no corners and no material, so that face i is the file's face i for
//   every builder (floor triangles and hit-box triangles are indexed by face);
// - a coordinate, colour or texture coordinate that is not a finite float keeps
//   its previous value (a face's texture coordinates are then all dropped).
// Faces with fewer or more than three corners are kept, and so are faces whose
// material index names no material of the document (a hit box reads only vertex
// indices): each builder decides. The mesh builders check the material index
// themselves before they use it.
