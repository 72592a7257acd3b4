/*
 * Turns a motion file's text into motions and their tracks. Each level handles its own block:
 * open_block picks a child by keyword and parses it on the same cursor, while read_line takes the
 * settings and key lines. Finished children are moved into their parent, so a motion enters the
 * map with its tracks complete.
 */
#include "data/model/mkm.h"

#include "data/model/model_text_local.h"

#include <atomic>

namespace {

constexpr std::string_view READER = "mkm";

using model_text::match_pattern;
using model_text::report;
using model_text::scan_float;
using model_text::scan_int;
using model_text::scan_word;

// Parses a map-stored child block and stores it under the name it set.
template <class Child, class Map>
void parse_into(Map& map, Line_pos& cursor, Line_pos end) {
    Child child;
    child.parse(cursor, end);
    // The key is copied because the child itself is moved into the map. A block that set no name
    // is stored under the empty string.
    std::string key = child.name;
    map.insert_or_assign(std::move(key), std::move(child));
}

} // namespace

bool mkm::VECTOR::open_block(const Token_list&, Line_pos&, Line_pos) { return decline_block(); }

bool mkm::VECTOR::read_line(const Token_list& tokens, Line_pos& cursor, Line_pos) {
    read_key_string(tokens, "name", name);
    Key k;
    if (match_pattern(READER, *cursor, "\t\t%d (%f %f %f)",
                      {scan_int(k.frame), scan_float(k.x), scan_float(k.y), scan_float(k.z)}) == 4) {
        k.z = -k.z;
        keys.push_back(k);
    }
    return true;
}

bool mkm::QUATERNION::open_block(const Token_list&, Line_pos&, Line_pos) { return decline_block(); }

bool mkm::QUATERNION::read_line(const Token_list& tokens, Line_pos& cursor, Line_pos) {
    read_key_string(tokens, "name", name);
    read_key_string(tokens, "class", class_name);
    Key k;
    if (match_pattern(READER, *cursor, "\t\t%d (%f %f %f %f)",
                      {scan_int(k.frame), scan_float(k.x), scan_float(k.y), scan_float(k.z), scan_float(k.w)}) == 5) {
        k.z = -k.z;
        keys.push_back(k);
    }
    return true;
}

bool mkm::STRING::open_block(const Token_list&, Line_pos&, Line_pos) { return decline_block(); }

bool mkm::STRING::read_line(const Token_list& tokens, Line_pos& cursor, Line_pos) {
    read_key_string(tokens, "name", name);
    read_key_string(tokens, "class", class_name);
    read_key_string(tokens, "member", member);
    Event e;
    std::string word;
    if (match_pattern(READER, *cursor, "\t\t %d %s", {scan_int(e.frame), scan_word(word)}) != 2) return true;
    // The quotes are still on the word here and count towards the limit, so a quoted text has at
    // most 253 bytes.
    if (word.size() > MKM_MAX_EVENT_WORD) {
        report(READER, "track %s: an event word of %zu bytes (at most %zu): line ignored",
               model_text::shown(name).c_str(), word.size(), MKM_MAX_EVENT_WORD);
        return true;
    }
    e.text = quoted_text(word);
    events.push_back(std::move(e));
    return true;
}

bool mkm::MOTION::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] == "Vector") {
        VECTOR track;
        track.parse(cursor, end);
        vectors.push_back(std::move(track));
        return true;
    }
    if (tokens[0] == "Quaternion") {
        parse_into<QUATERNION>(quaternions, cursor, end);
        return true;
    }
    if (tokens[0] == "String") {
        parse_into<STRING>(strings, cursor, end);
        return true;
    }
    return decline_block();
}

bool mkm::MOTION::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    read_key_string(tokens, "name", name);
    read_key_uint(tokens, "endframe", endframe);
    read_key_uint(tokens, "loop", loop);
    return true;
}

bool mkm::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] != "Motion") return decline_block();
    parse_into<MOTION>(motions, cursor, end);
    // Replacing a motion keeps its address in the map but not its old tracks, so a lookup table
    // keyed by that address needs this number to tell that it is stale.
    revision = next_model_data_revision();
    return true;
}

bool mkm::read_line(const Token_list&, Line_pos&, Line_pos) { return ignore_line(); }

uint64_t next_model_data_revision() {
    static std::atomic<uint64_t> last{0};
    // fetch_add returns the old value, so the first number is 1 and 0 stays free for a parser
    // without motions. Relaxed order is enough, as the number only has to be unique.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

const mkm::MOTION* mkm::find(std::string_view motion_name) const {
    auto it = motions.find(motion_name);
    return it == motions.end() ? nullptr : &it->second;
}

bool load_mkm(mkm& parser, std::string_view archive, std::string_view entry) {
    return model_text::load_and_parse_lines(archive, entry, parser);
}
