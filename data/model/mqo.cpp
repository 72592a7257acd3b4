/*
 * Turns the text lines of a model document into plain records. Loading drives the parser, and the
 * document's block handler passes each chunk on: nested ones to a Scene or Object parser, counted
 * ones to the material, vertex and face line readers. Counted lists get their full size before a
 * line is read, so a bad line leaves a default record and does not shift the later ones. Face
 * indices are judged when their object ends, once both its lists are known, and the object is
 * stored after that.
 */
#include "data/model/mqo.h"

#include "data/model/model_text_local.h"
#include "data/number_parse.h"

#include <algorithm>

namespace {

constexpr std::string_view READER = "mqo";

using model_text::read_float;
using model_text::report;
using model_text::shown;

// A 32-bit value as "%d" stores it: a number beyond the signed range keeps its
// low 32 bits (colours are written as unsigned values).
bool read_bits32(std::string_view text, uint32_t& out) {
    // The signed reading comes first so that negative text works: "-1" becomes 0xFFFFFFFF.
    // "4278190335" is beyond the signed range, so it falls to the unsigned reading and becomes
    // 0xFF0000FF.
    int32_t value;
    if (qv::parse_int32(text, value)) {
        out = static_cast<uint32_t>(value);
        return true;
    }
    return qv::parse_uint32(text, out);
}

// The tokens of the text between a mark and the next ")", or none.
bool marked_tokens(std::string_view line, std::string_view mark, std::string& text, Token_list& tokens) {
    // On false, tokens still hold what the previous call left, so callers test the result before
    // looking at them. The text is kept in the caller's string so that tokens viewing it outlive
    // this call.
    text = text_between(line, mark, ")");
    if (text.empty()) return false;
    tokenize_line(text, tokens);
    return true;
}

void read_material_line(std::string_view line, _MQOMATERIAL& material) {
    material.vcol = 0;
    std::string text;
    Token_list tokens;
    std::string tex = text_between(line, "tex(\"", "\")");
    if (!tex.empty()) material.tex = std::move(tex);
    // The first "col(" of the line, which may be the one inside "vcol(".
    if (marked_tokens(line, "col(", text, tokens) && tokens.size() == 4) {
        // Each channel stands alone: a refused number keeps that channel's default while the
        // others are still taken.
        for (int i = 0; i < 4; ++i) read_float(READER, tokens[static_cast<size_t>(i)], material.col[i]);
    }
    // The name is the first quoted text of the line, so it has to come before the tex part.
    std::string name = text_between(line, "\"", "\"");
    if (!name.empty()) material.name = std::move(name);
    if (marked_tokens(line, "vcol(", text, tokens) && tokens.size() == 1) qv::parse_int32(tokens[0], material.vcol);
}

// One face line. False when the vertex list holds a token that is not an integer.
bool read_face_line(std::string_view line, _MQOFACE& face) {
    std::string text;
    Token_list tokens;
    bool sound = true;
    if (marked_tokens(line, "V(", text, tokens)) {
        for (std::string_view t : tokens) {
            int32_t index;
            // Good indices are still stored after a bad one; the false result is what later
            // empties the whole face.
            if (qv::parse_int32(t, index)) face.vertex_indices.push_back(index);
            else sound = false;
        }
    }
    if (marked_tokens(line, "UV(", text, tokens)) {
        // Values are taken in pairs and a trailing odd one is ignored: five tokens give two pairs.
        // One refused value drops the whole list, since a shorter one would no longer match the
        // corners.
        for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
            std::array<float, 2> pair{};
            if (!read_float(READER, tokens[i], pair[0]) || !read_float(READER, tokens[i + 1], pair[1])) {
                face.uv.clear();
                break;
            }
            face.uv.push_back(pair);
        }
    }
    text = text_between(line, "M(", ")");
    if (!text.empty()) qv::parse_int32(text, face.material_index);
    if (marked_tokens(line, "COL(", text, tokens)) {
        for (std::string_view t : tokens) {
            uint32_t colour;
            // Colours are all or nothing too, because entry i belongs to corner i.
            if (!read_bits32(t, colour)) {
                face.colours.clear();
                break;
            }
            face.colours.push_back(colour);
        }
    }
    return sound;
}

} // namespace

// ---- Scene ------------------------------------------------------------------

bool mqo::Scene::open_block(const Token_list&, Line_pos&, Line_pos) { return decline_block(); }

bool mqo::Scene::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    read_key_three_floats(tokens, "pos", pos);
    read_key_three_floats(tokens, "lookat", lookat);
    read_key_float(tokens, "head", head);
    read_key_float(tokens, "pich", pich);
    read_key_bool(tokens, "ortho", ortho);
    read_key_float(tokens, "zoom2", zoom2);
    read_key_three_floats(tokens, "amb", amb);
    return true;
}

// ---- Object -----------------------------------------------------------------

bool mqo::Object::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] == "vertex") {
        model_text::read_counted_chunk(
            READER, tokens, cursor, end, [this](uint32_t n) { vertices.assign(n, Vec3{}); },
            [this](size_t i, const Token_list& line_tokens, std::string_view) {
                // A line without exactly three tokens leaves vertex i at its default but still
                // uses up the index, so the faces' numbers keep meaning the same vertices.
                if (line_tokens.size() != 3) return;
                Vec3& v = vertices[i];
                read_float(READER, line_tokens[0], v.x);
                read_float(READER, line_tokens[1], v.y);
                read_float(READER, line_tokens[2], v.z);
            });
        return true;
    }
    if (tokens[0] == "face") {
        model_text::read_counted_chunk(
            READER, tokens, cursor, end,
            [this](uint32_t n) {
                faces.assign(n, _MQOFACE{});
                unreadable_faces_.assign(n, false);
            },
            [this](size_t i, const Token_list&, std::string_view line) {
                // Only a flag is set here: the vertex chunk may follow the face chunk, so the
                // indices cannot be checked yet.
                if (!read_face_line(line, faces[i])) unreadable_faces_[i] = true;
            });
        return true;
    }
    return decline_block();
}

void mqo::Object::empty_refused_faces(std::string_view name) {
    unreadable_faces_.resize(faces.size(), false);
    const auto vertex_count = static_cast<int64_t>(vertices.size());
    size_t refused = 0;
    for (size_t i = 0; i < faces.size(); ++i) {
        bool sound = !unreadable_faces_[i];
        // With 4 vertices, indices 0 to 3 pass, while 4 or -1 refuses the face. A face without
        // corners passes, as there is nothing to test.
        for (int32_t v : faces[i].vertex_indices) sound = sound && v >= 0 && v < vertex_count;
        if (sound) continue;
        // The face keeps its place, so that face i of the file stays face i here.
        faces[i] = _MQOFACE{};
        ++refused;
    }
    unreadable_faces_.clear();
    if (refused)
        report(READER,
               "object %s: %zu face(s) naming a vertex outside its %lld vertices, or with an unreadable vertex "
               "list: left without corners",
               shown(name).c_str(), refused, static_cast<long long>(vertex_count));
}

bool mqo::Object::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    read_key_int(tokens, "visible", visible);
    read_key_bool(tokens, "locking", locking);
    read_key_int(tokens, "shading", shading);
    read_key_float(tokens, "facet", facet);
    read_key_int(tokens, "color_type", color_type);
    return true;
}

// ---- document ---------------------------------------------------------------

bool mqo::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    const std::string_view keyword = tokens[0];
    if (keyword == "Scene") {
        scene.emplace();
        scene->parse(cursor, end);
        return true;
    }
    if (keyword == "Object") {
        const std::string name = quoted_text(tokens.size() > 1 ? tokens[1] : std::string_view{});
        Object object;
        // Counted for each chunk, even one whose name replaces an earlier object: chunks A, B, A
        // leave B with 1 and A with 2.
        object.file_order = object_chunks_++;
        object.parse(cursor, end);
        // Must follow parse, which fills both lists, and precede the move into the map.
        object.empty_refused_faces(name);
        objects.insert_or_assign(name, std::move(object));
        return true;
    }
    if (keyword == "Material") {
        model_text::read_counted_chunk(
            READER, tokens, cursor, end, [this](uint32_t n) { materials.assign(n, _MQOMATERIAL{}); },
            [this](size_t i, const Token_list&, std::string_view line) { read_material_line(line, materials[i]); });
        return true;
    }
    return decline_block();
}

bool mqo::read_line(const Token_list&, Line_pos&, Line_pos) { return ignore_line(); }

void mqo_parse_lines(const Text_lines& lines, mqo& document) { parse_lines(lines, document); }

// The pointers lead into the map, so the list is usable only while the document lives and its
// objects stay in place. Each parsed chunk has its own file_order, so parsed entries do not tie in
// the sort.
std::vector<const mqo::Object_entry*> mqo::objects_in_file_order() const {
    std::vector<const Object_entry*> list;
    list.reserve(objects.size());
    for (const Object_entry& entry : objects) list.push_back(&entry);
    std::sort(list.begin(), list.end(), [](const Object_entry* a, const Object_entry* b) {
        return a->second.file_order < b->second.file_order;
    });
    return list;
}

// Indices 5, 7, 9 come out as 9, 7, 5 with corner slots 2, 1, 0, so uv and colours are still found
// under the face's own numbering. On false, out may already hold some corners.
bool mqo_mesh_triangle(const mqo::Object& object, const _MQOFACE& face, Mqo_corner (&out)[3]) {
    if (face.vertex_indices.size() != 3) return false;
    for (int k = 0; k < 3; ++k) {
        const int corner = 2 - k;
        const int32_t v = face.vertex_indices[static_cast<size_t>(corner)];
        if (v < 0 || static_cast<size_t>(v) >= object.vertices.size()) return false;
        out[k] = {mqo_to_program(object.vertices[static_cast<size_t>(v)]), v, corner};
    }
    return true;
}

bool load_mqo(mqo& document, std::string_view archive, std::string_view entry) {
    return model_text::load_and_parse(archive, entry,
                                      [&document](const Text_lines& lines) { mqo_parse_lines(lines, document); });
}
