// Skeleton and skin files come from archives and loose folders: a hostile file must
// never crash the reader, and what it keeps is a forest of uniquely named bones
// (every parent exists, no parent chain loops) whose weights name only its bones.
#include "data/model/mki.h"
#include "fuzz/fuzz_common.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace {

void check_skeleton(const mki::SKELTON& s) {
    std::map<std::string_view, size_t> index;
    for (size_t i = 0; i < s.bones.size(); ++i)
        if (!index.emplace(s.bones[i].name, i).second) __builtin_trap();  // names are unique
    std::vector<uint8_t> state(s.bones.size(), 0);
    for (size_t first = 0; first < s.bones.size(); ++first) {
        std::vector<size_t> path;
        for (size_t at = first; state[at] == 0;) {
            state[at] = 1;
            path.push_back(at);
            if (s.bones[at].coordinate.empty()) break;
            auto it = index.find(s.bones[at].coordinate);
            if (it == index.end()) __builtin_trap();  // the parent exists
            at = it->second;
            if (state[at] == 1) __builtin_trap();     // no loop
        }
        for (size_t p : path) state[p] = 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text_lines lines;
    if (!fuzz_lines(data, size, lines)) return 0;
    mki m;
    parse_lines(lines, m);
    std::set<std::string> bones;
    if (!m.characters.empty() && m.characters.front().skeleton)
        for (const mki::BONE& b : m.characters.front().skeleton->bones) bones.insert(b.name);
    for (const mki::Character& c : m.characters) {
        if (c.skeleton) check_skeleton(*c.skeleton);
        for (const auto& [name, polygon] : c.polygons) {
            if (!polygon.deform) __builtin_trap();
            for (const mki::WEIGHT& w : polygon.deform->weights) {
                if (!bones.count(w.name)) __builtin_trap();
                if (!w.pairs.empty()) {
                    for (const auto& [bone, weight] : m.bone_weights(name, w.pairs.front().vertex))
                        if (!bones.count(bone) || weight != weight) __builtin_trap();
                }
            }
        }
    }
    return 0;
}
