/*
 * Parses a character model's text into skeletons and skin weights, repairs inconsistent references
 * and looks up the bone weights of a vertex. Nested blocks follow one pattern: open_block
 * recognises a block's first token, parse_child fills a child object from the shared cursor, and
 * the parent stores it. Repairs wait until a block is complete, so the order of its parts in the
 * text does not matter: check_bones runs after a skeleton, the weight filter after a whole
 * Character. Later code relies on the results: bone names are unique, parent chains end, and
 * stored polygons have a deform.
 */
#include "data/model/mki.h"

#include "data/model/model_text_local.h"
#include "data/number_parse.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::string_view READER = "mki";

using model_text::match_pattern;
using model_text::read_float;
using model_text::report;
using model_text::scan_float;
using model_text::shown;

// "key (a,b,c...)": token 0 is the key; the text between the line's first "(" and
// the next ")" is read with the comma pattern. All values or none are written.
template <size_t N>
bool read_key_comma_floats(const Token_list& tokens, std::string_view line, std::string_view key, float (&out)[N]) {
    // A line with another key returns false at once, so callers can try several keys in turn on
    // the same line.
    if (tokens[0] != key) return false;
    const std::string inner = text_between(line, "(", ")");
    float v[4] = {};
    const std::string_view pattern = N == 3 ? "%f,%f,%f" : "%f,%f,%f,%f";
    // Four targets are passed even when N is 3; the shorter pattern then has no field for v[3].
    // Reading into v first keeps out unchanged when the count falls short: "1,2" for three values
    // reads 2, which is not 3, and nothing is copied.
    const int read =
        match_pattern(READER, inner, pattern, {scan_float(v[0]), scan_float(v[1]), scan_float(v[2]), scan_float(v[3])});
    if (read != static_cast<int>(N)) return false;
    for (size_t i = 0; i < N; ++i) out[i] = v[i];
    return true;
}

// Parses a child block from the cursor and hands it back.
template <class Child>
Child parse_child(Line_pos& cursor, Line_pos end) {
    // The cursor is passed on by reference, so the parent and the child work on the same position
    // in the text.
    Child child;
    child.parse(cursor, end);
    return child;
}

} // namespace

// ---- skeleton ---------------------------------------------------------------

bool mki::LOCATE::open_block(const Token_list&, Line_pos&, Line_pos) { return decline_block(); }

bool mki::LOCATE::read_line(const Token_list& tokens, Line_pos& cursor, Line_pos) {
    read_key_string(tokens, "name", name);
    read_key_string(tokens, "coordinate", coordinate);
    // The z component is negated only when this line has just replaced all three values. Other
    // lines leave spos alone, and a repeated spos line cannot flip the sign twice.
    if (read_key_comma_floats(tokens, *cursor, "spos", spos)) spos[2] = -spos[2];
    return true;
}

bool mki::BONE::open_block(const Token_list&, Line_pos&, Line_pos) { return decline_block(); }

bool mki::BONE::read_line(const Token_list& tokens, Line_pos& cursor, Line_pos) {
    read_key_string(tokens, "name", name);
    read_key_string(tokens, "coordinate", coordinate);
    read_key_string(tokens, "start", start);
    read_key_string(tokens, "end", end);
    float v[4];
    // v starts uninitialised and may be read only after a true result, which means all four values
    // were written. Only the third is negated; the fourth keeps its sign.
    if (read_key_comma_floats(tokens, *cursor, "srot", v)) srot = {v[0], v[1], -v[2], v[3]};
    return true;
}

bool mki::SKELTON::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] == "Locate") {
        LOCATE locate = parse_child<LOCATE>(cursor, end);
        // The name is copied before the locate is moved, so the map key and the stored object both
        // hold it. A later locate of the same name replaces the earlier one, whereas check_bones
        // keeps the first of two bones.
        std::string key = locate.name;
        locates.insert_or_assign(std::move(key), std::move(locate));
        return true;
    }
    if (tokens[0] == "Bone") {
        // Bones are kept in text order, duplicates included, until check_bones removes them.
        bones.push_back(parse_child<BONE>(cursor, end));
        return true;
    }
    return decline_block();
}

bool mki::SKELTON::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    read_key_string(tokens, "name", name);
    return true;
}

// Linear search in bone order; null when no bone has the name. The pointer refers into the bones
// vector, so changing that vector can invalidate it.
const mki::BONE* mki::SKELTON::find_bone(std::string_view bone_name) const {
    for (const BONE& b : bones)
        if (b.name == bone_name) return &b;
    return nullptr;
}

const mki::LOCATE* mki::SKELTON::find_locate(std::string_view locate_name) const {
    auto it = locates.find(locate_name);
    return it == locates.end() ? nullptr : &it->second;
}

// Works in four passes, each relying on the one before: remove duplicate names, resolve parent
// names to indices, break loops, then report missing start locates. A bone whose parent is missing
// or closes a loop becomes a root by having its coordinate cleared.
void mki::SKELTON::check_bones() {
    // One bone per name: a later bone of a used name is dropped.
    std::unordered_map<std::string_view, size_t> index_of;
    std::vector<BONE> unique;
    // The map's keys are views of names inside this vector. Reserving the full size prevents a
    // reallocation, which would move the strings and leave the keys dangling.
    unique.reserve(bones.size());
    for (BONE& b : bones) {
        if (index_of.count(b.name)) {
            report(READER, "skeleton %s: a second bone named %s: dropped", shown(name).c_str(), shown(b.name).c_str());
            continue;
        }
        unique.push_back(std::move(b));
        // The key must view the name in its new place, since b.name has just been moved from.
        index_of.emplace(unique.back().name, unique.size() - 1);
    }
    bones = std::move(unique);
    index_of.clear();
    for (size_t i = 0; i < bones.size(); ++i) index_of.emplace(bones[i].name, i);

    // Every parent named exists.
    std::vector<size_t> parent(bones.size(), SIZE_MAX);
    for (size_t i = 0; i < bones.size(); ++i) {
        BONE& b = bones[i];
        // An empty coordinate marks a root, whose parent stays SIZE_MAX.
        if (b.coordinate.empty()) continue;
        auto it = index_of.find(b.coordinate);
        if (it == index_of.end()) {
            report(READER, "skeleton %s: bone %s names the parent %s, which the skeleton lacks: made a root",
                   shown(name).c_str(), shown(b.name).c_str(), shown(b.coordinate).c_str());
            b.coordinate.clear();
            continue;
        }
        parent[i] = it->second;
    }

    // No parent chain returns to where it started: walk up from each bone, marking
    // the path; meeting the path again closes a loop, which the bone whose parent
    // closes it leaves as a root.
    enum : uint8_t { UNSEEN, ON_PATH, DONE };
    std::vector<uint8_t> state(bones.size(), UNSEEN);
    std::vector<size_t> path;
    for (size_t first = 0; first < bones.size(); ++first) {
        size_t at = first;
        // The walk stops at a root or at a bone marked DONE, whose chain an earlier walk has
        // already followed, so each bone is entered once.
        while (at != SIZE_MAX && state[at] == UNSEEN) {
            state[at] = ON_PATH;
            path.push_back(at);
            const size_t up = parent[at];
            // If A names B as parent and B names A, the walk from A marks A, then B, and finds A
            // on the path: B becomes the root and A stays its child. A bone naming itself is
            // caught too, because it is marked before its parent is tested.
            if (up != SIZE_MAX && state[up] == ON_PATH) {
                report(READER, "skeleton %s: the parents of bone %s lead back to it: made a root", shown(name).c_str(),
                       shown(bones[at].name).c_str());
                bones[at].coordinate.clear();
                parent[at] = SIZE_MAX;
                break;
            }
            at = up;
        }
        // Marking the path DONE keeps a later walk that joins this chain from mistaking it for a
        // loop of its own.
        for (size_t p : path) state[p] = DONE;
        path.clear();
    }

    for (const BONE& b : bones) {
        // This only reports: the start name stays in the bone, and find_locate keeps returning
        // null for it. An empty start is accepted without a report.
        if (!b.start.empty() && !find_locate(b.start)) {
            report(READER, "skeleton %s: bone %s starts at %s, which the skeleton lacks: offset taken as zero",
                   shown(name).c_str(), shown(b.name).c_str(), shown(b.start).c_str());
        }
    }
}

// ---- skin -------------------------------------------------------------------

bool mki::WEIGHT::open_block(const Token_list&, Line_pos&, Line_pos) { return decline_block(); }

bool mki::WEIGHT::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    read_key_string(tokens, "cooridnate", name);
    // A pair line has the tokens "12", "(", "0.5", ")", giving vertex 12 the weight 0.5. Lines of
    // another shape are skipped without a report, and tokens after the fourth are ignored.
    if (tokens.size() < 4 || tokens[1] != "(" || tokens[3] != ")") return true;
    Pair pair;
    if (!qv::parse_int32(tokens[0], pair.vertex)) {
        report(READER, "weight %s: vertex index %s is not a 32-bit integer: line ignored", shown(name).c_str(),
               shown(tokens[0]).c_str());
        return true;
    }
    // The pair is stored only after both numbers have been read, so a bad weight leaves no
    // half-filled entry.
    if (!read_float(READER, tokens[2], pair.weight)) return true;
    pairs.push_back(pair);
    return true;
}

bool mki::BONEDEFORM::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] != "Weight") return decline_block();
    weights.push_back(parse_child<WEIGHT>(cursor, end));
    return true;
}

bool mki::BONEDEFORM::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    read_key_string(tokens, "name", name);
    return true;
}

bool mki::POLYGON::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] != "BoneDeform") return decline_block();
    // A second BoneDeform block replaces the first, while Weight blocks within one add up.
    deform = parse_child<BONEDEFORM>(cursor, end);
    return true;
}

bool mki::POLYGON::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    read_key_string(tokens, "name", name);
    read_key_string(tokens, "coordinate", coordinate);
    return true;
}

// ---- character and document -------------------------------------------------

bool mki::Character::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] == "Skelton") {
        skeleton = parse_child<SKELTON>(cursor, end);
        // Must follow the complete parse: a bone may name a parent or a locate that comes later in
        // the block.
        skeleton->check_bones();
        return true;
    }
    if (tokens[0] == "Polygon") {
        POLYGON polygon = parse_child<POLYGON>(cursor, end);
        // Polygons without a deform are not stored. The weight filter and bone_weights dereference
        // deform without a test and depend on this.
        if (polygon.deform) {
            std::string key = polygon.name;
            polygons.insert_or_assign(std::move(key), std::move(polygon));
        }
        return true;
    }
    return decline_block();
}

bool mki::Character::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    read_key_string(tokens, "name", name);
    read_key_string(tokens, "coordinate", coordinate);
    return true;
}

namespace {

// Drops the weight blocks of bones that the skeleton lacks (every one when there is
// no skeleton); one line per polygon that lost any.
void drop_weights_of_missing_bones(mki::Character& character, const std::optional<mki::SKELTON>& skeleton) {
    // The views point at names in the skeleton, which may belong to this same character; that is
    // fine because only the polygons are changed here.
    std::unordered_set<std::string_view> bone_names;
    if (skeleton)
        for (const mki::BONE& b : skeleton->bones) bone_names.insert(b.name);
    for (auto& [polygon_name, polygon] : character.polygons) {
        std::vector<mki::WEIGHT>& weights = polygon.deform->weights;
        size_t kept = 0;
        std::string first_missing;
        size_t dropped = 0;
        for (size_t i = 0; i < weights.size(); ++i) {
            if (!bone_names.count(weights[i].name)) {
                if (dropped++ == 0) first_missing = weights[i].name;
                continue;
            }
            // Kept blocks slide down over dropped ones in their original order. For bones A, X, B
            // with X missing, B moves from slot 2 to slot 1 and the resize leaves two. The index
            // test avoids moving a block onto itself.
            if (kept != i) weights[kept] = std::move(weights[i]);
            ++kept;
        }
        weights.resize(kept);
        if (dropped) {
            report(READER, "polygon %s: %zu weight block(s) of bones the skeleton lacks (first %s): dropped",
                   shown(polygon_name).c_str(), dropped, shown(first_missing).c_str());
        }
    }
}

} // namespace

bool mki::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] != "Character") return decline_block();
    characters.push_back(parse_child<Character>(cursor, end));
    // The model's bones come from the first Character's skeleton.
    drop_weights_of_missing_bones(characters.back(), characters.front().skeleton);
    return true;
}

bool mki::read_line(const Token_list&, Line_pos&, Line_pos) { return ignore_line(); }

std::vector<std::pair<std::string, float>> mki::bone_weights(std::string_view object_name, int32_t vertex) const {
    std::string_view n = object_name;
    if (n.starts_with("bdef:")) n.remove_prefix(5);
    // The polygon name lies between an optional "bdef:" prefix and the first dash: "bdef:body-2"
    // looks up "body". A polygon name that itself contains a dash therefore cannot be found.
    if (const size_t dash = n.find('-'); dash != std::string_view::npos) n = n.substr(0, dash);
    std::vector<std::pair<std::string, float>> list;
    if (n.empty()) return list;
    for (const Character& c : characters) {
        auto it = c.polygons.find(n);
        if (it == c.polygons.end()) continue;
        // Matches are collected from all characters having that polygon, in stored order. Weights
        // are neither summed nor normalised, and a bone listed twice for the vertex appears twice.
        for (const WEIGHT& w : it->second.deform->weights)
            for (const WEIGHT::Pair& p : w.pairs)
                if (p.vertex == vertex) list.emplace_back(w.name, p.weight);
    }
    return list;
}

bool load_mki(mki& parser, std::string_view archive, std::string_view entry) {
    return model_text::load_and_parse_lines(archive, entry, parser);
}
