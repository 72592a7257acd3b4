// The reader and writer of story event script files (format in event_script.h).
#include "game/event/event_script.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by command number, so the order must follow the EVCMD_ values. Entry 0 is null because
// command 0 means "none"; loops over the names therefore start at 1 and never compare with a null
// pointer.
constexpr std::array<const char*, EVCMD_LAST + 1> COMMAND_NAMES = {
    nullptr,   "talk",   "slot_skip3", "slot",   "wait_key", "wait",         "wait2",  "nop",  "nop2",
    "bgm",     "camera", "actor",      "talk2",  "close2",   "close1",       "remove", "open1", "open2",
};

// The fields a line may give, in the order the writer writes them.
enum Field : int { F_WHO, F_ARG, F_DURATION, F_SLOT, F_UV, F_RECT, F_SPEAKER, F_TEXT, F_COLOUR,
                   F_VALUE_A, F_VALUE_B, F_FLAG, F_POSITION, FIELD_COUNT };
// Parallel to Field: a new field needs its enum value and its name at the same position, or keys
// would land in the wrong member.
constexpr std::array<const char*, FIELD_COUNT> FIELD_NAMES = {
    "who", "arg", "duration", "slot", "uv", "rect", "speaker", "text", "colour", "value_a", "value_b", "flag",
    "position",
};

bool is_space(char c) { return c == ' ' || c == '\t'; }

// A whole integer: decimal, or hex after "0x"; a leading '-' only where allowed.
bool parse_integer(std::string_view s, int64_t low, int64_t high, int64_t& out) {
    // The sign is taken off before the base is chosen, so "-0x10" reads as -16. A bare "0x" is too
    // short for the hex branch and fails as a decimal, because parsing stops at the x.
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // from_chars stops at the first character it cannot use, so "12x" would give 12; comparing end
    // with the end of the text refuses it. The 2^40 cap keeps the cast and the negation within
    // int64_t and lies above every limit the callers pass.
    if (ec != std::errc() || end != s.data() + s.size() || magnitude > (uint64_t{1} << 40)) return false;
    const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (v < low || v > high) return false;
    out = v;
    return true;
}

bool parse_float(std::string_view s, float& out) {
    if (s.empty()) return false;
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also accepts "inf" and "nan", which is why finiteness is checked separately.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Exactly n comma-separated finite floats.
bool parse_floats(std::string_view s, float* out, int n) {
    for (int i = 0; i < n; ++i) {
        const size_t comma = s.find(',');
        const bool last = i == n - 1;
        // Each piece but the last must be followed by a comma, and the last must not be. With n =
        // 4, "1,2,3" fails at the third piece and "1,2,3,4,5" at the fourth. Values parsed before
        // a failure stay in out, so the caller has to drop the record.
        if (last != (comma == std::string_view::npos)) return false;
        if (!parse_float(s.substr(0, comma), out[i])) return false;
        if (!last) s.remove_prefix(comma + 1);
    }
    return true;
}

// A quoted text of at most max bytes, without NUL or other control bytes.
bool take_text(std::string_view s, char* out, size_t max, std::string& why, const char* field) {
    // out must have room for max + 1 bytes, as the terminator is written after the text: 32 in the
    // 33-byte speaker, 511 in the 513-byte text.
    if (s.size() > max) {
        why = std::string(field) + " is " + std::to_string(s.size()) + " bytes, more than " + std::to_string(max);
        return false;
    }
    // The cast matters where char is signed: bytes of 0x80 and above, common in CP932, would be
    // negative there and count as control bytes. Tab is the one byte below 0x20 let through.
    for (char c : s)
        if (static_cast<uint8_t>(c) < 0x20 && c != '\t') {
            why = std::string(field) + " holds a control byte";
            return false;
        }
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = 0;
    return true;
}

// The commands whose rect must be wide enough for text; the two close commands need no rect.
bool uses_window(uint16_t c) {
    return c == EVCMD_TALK || c == EVCMD_TALK2 || c == EVCMD_OPEN1 || c == EVCMD_OPEN2;
}

// One line into a record; false with why (without the line number).
bool read_line(std::string_view line, int32_t player_count, _EVENTCMD& cmd, std::string& why) {
    // Zeroing the whole record gives fields that are not on the line their value, and leaves
    // command at 0, which the name search below uses as "not found".
    std::memset(&cmd, 0, sizeof cmd);
    size_t p = 0;
    while (p < line.size() && !is_space(line[p])) ++p;
    // The caller has stripped leading blanks, so the name starts at column 0 of line.
    const std::string_view name = line.substr(0, p);
    for (uint16_t c = 1; c <= EVCMD_LAST; ++c)
        if (name == COMMAND_NAMES[c]) cmd.command = c;
    if (cmd.command == 0) {
        why = "unknown command \"" + std::string(name.substr(0, 32)) + "\"";
        return false;
    }

    std::array<bool, FIELD_COUNT> seen{};
    while (true) {
        while (p < line.size() && is_space(line[p])) ++p;
        if (p >= line.size()) break;
        const size_t eq = line.find('=', p);
        size_t key_end = p;
        while (key_end < line.size() && !is_space(line[key_end]) && line[key_end] != '=') ++key_end;
        // The '=' must come directly after the key. A word without one gives npos or a later '=',
        // and "who =5" ends the key at the blank, one character before the '='; both differ from
        // key_end.
        if (eq != key_end) {
            why = "expected key=value at column " + std::to_string(p + 1);
            return false;
        }
        const std::string_view key = line.substr(p, key_end - p);
        int field = -1;
        for (int f = 0; f < FIELD_COUNT; ++f)
            if (key == FIELD_NAMES[static_cast<size_t>(f)]) field = f;
        if (field < 0) {
            why = "unknown field \"" + std::string(key.substr(0, 32)) + "\"";
            return false;
        }
        // A repeated field is an error, so the order of the fields on a line cannot change the
        // record.
        if (seen[static_cast<size_t>(field)]) {
            why = "field " + std::string(key) + " given twice";
            return false;
        }
        seen[static_cast<size_t>(field)] = true;
        p = eq + 1;
        std::string_view value;
        const bool quoted = field == F_SPEAKER || field == F_TEXT;
        if (quoted) {
            // The opening quote must follow the '=' at once, and the next quote closes the text,
            // since there is no escape. An empty text, text="", is accepted.
            const size_t close = p < line.size() && line[p] == '"' ? line.find('"', p + 1) : std::string_view::npos;
            if (close == std::string_view::npos) {
                why = std::string(key) + " needs a text in double quotes";
                return false;
            }
            value = line.substr(p + 1, close - p - 1);
            p = close + 1;
            // A blank or the end of the line must follow the quote; text="a"flag=1 is refused.
            if (p < line.size() && !is_space(line[p])) {
                why = "text after the closing quote of " + std::string(key);
                return false;
            }
        } else {
            const size_t start = p;
            while (p < line.size() && !is_space(line[p])) ++p;
            // This may be empty, as in "arg= duration=3"; the number parsers refuse an empty
            // value.
            value = line.substr(start, p - start);
        }

        int64_t n = 0;
        bool ok = true;
        switch (field) {
        // The comma operator stores n whether or not the parse worked. On failure n is still 0 and
        // the record is given up below; on success the limits passed to parse_integer are those of
        // the member, so the cast loses nothing.
        case F_WHO: ok = parse_integer(value, 0, 0xFFFF, n), cmd.who = static_cast<uint16_t>(n); break;
        case F_ARG: ok = parse_integer(value, INT32_MIN, INT32_MAX, n), cmd.arg = static_cast<int32_t>(n); break;
        case F_DURATION: ok = parse_integer(value, 0, 0xFFFF, n), cmd.duration = static_cast<uint16_t>(n); break;
        case F_SLOT: ok = parse_integer(value, 0, 0xFFFF, n), cmd.slot = static_cast<uint16_t>(n); break;
        case F_FLAG: ok = parse_integer(value, 0, 0xFF, n), cmd.flag = static_cast<uint8_t>(n); break;
        case F_COLOUR: {
            uint32_t c = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), c, 16);
            // Colour takes bare hex digits only: "0xFF" stops at the x and is refused. Eight
            // digits are the most that 32 bits hold.
            ok = !value.empty() && value.size() <= 8 && ec == std::errc() && end == value.data() + value.size();
            cmd.colour = c;
            break;
        }
        case F_UV: ok = parse_floats(value, cmd.uv, 4); break;
        case F_RECT: ok = parse_floats(value, cmd.rect, 4); break;
        case F_POSITION: ok = parse_floats(value, cmd.position, 3); break;
        case F_VALUE_A: ok = parse_float(value, cmd.value_a); break;
        case F_VALUE_B: ok = parse_float(value, cmd.value_b); break;
        case F_SPEAKER:
            // Returns directly because take_text has already set a more exact reason than the
            // general one after the switch.
            if (!take_text(value, cmd.speaker, EVENT_SPEAKER_MAX, why, "speaker")) return false;
            break;
        case F_TEXT:
            if (!take_text(value, cmd.text, EVENT_TEXT_MAX, why, "text")) return false;
            break;
        default: break;
        }
        if (!ok) {
            why = "bad value for " + std::string(key) + ": \"" + std::string(value.substr(0, 32)) + "\"";
            return false;
        }
    }

    // What each command indexes must be in range.
    const auto player_ok = [&](int64_t v) { return v >= 0 && v < player_count; };
    switch (cmd.command) {
    case EVCMD_SLOT_SET_SKIP3:
    case EVCMD_SLOT_SET: {
        if (cmd.slot >= EVENT_SLOTS) {
            why = "slot " + std::to_string(cmd.slot) + " is not one of the 8 display slots";
            return false;
        }
        // The low nibble is the kind and the high nibble the slide: 0x11 is kind 1 sliding from
        // the right. 0x30 sets both slide flags and is refused. who is 16 bits wide, so without
        // the 0xFF test 0x101 would pass as kind 1.
        const unsigned kind = cmd.who & 0x0F, slide = cmd.who & 0xF0;
        if (cmd.who > 0xFF || kind > EVSLOT_FRAME_OUT ||
            (slide != 0 && slide != EVSLOT_FROM_RIGHT && slide != EVSLOT_FROM_LEFT)) {
            why = "slot kind " + std::to_string(cmd.who) + " is not a kind 0..7 with an optional slide";
            return false;
        }
        if (cmd.arg < 0 || cmd.arg > 0xFF) {
            why = "picture " + std::to_string(cmd.arg) + " is not 0..255";
            return false;
        }
        break;
    }
    case EVCMD_SET_BGM:
        if (cmd.arg < 0 || cmd.arg > 0xFF) {
            why = "music track " + std::to_string(cmd.arg) + " is not 0..255";
            return false;
        }
        break;
    case EVCMD_CAMERA:
        if (!player_ok(cmd.arg)) {
            why = "watched player " + std::to_string(cmd.arg) + " is not one of the match's " +
                  std::to_string(player_count);
            return false;
        }
        break;
    case EVCMD_ACTOR:
        // The special targets 16 and 17 cannot be mistaken for players, because read_event_script
        // limits the match to 16 players, numbered 0 to 15.
        if (!player_ok(cmd.arg) && cmd.arg != EVENT_TARGET_STAY && cmd.arg != EVENT_TARGET_PLACE) {
            why = "actor target " + std::to_string(cmd.arg) + " is neither a player of the match nor 16 or 17";
            return false;
        }
        // An actor command also names the player it moves, so who gets the same check as for a
        // removal.
        [[fallthrough]];
    case EVCMD_ACTOR_REMOVE:
        if (!player_ok(cmd.who)) {
            why = "player " + std::to_string(cmd.who) + " is not one of the match's " + std::to_string(player_count);
            return false;
        }
        break;
    default: break;
    }
    // This makes rect mandatory for window commands: left out, its width is 0 - 0 = 0 and the line
    // is refused. The header's talk example is 400 - (-240) = 640 pixels wide.
    if (uses_window(cmd.command) && !(cmd.rect[2] - cmd.rect[0] >= EVENT_CHAR_PIXELS)) {
        why = "the window is narrower than one character (12 pixels)";
        return false;
    }
    return true;
}

void append_floats(std::string& s, const char* key, const float* v, int n) {
    s += ' ';
    s += key;
    s += '=';
    for (int i = 0; i < n; ++i) {
        char buffer[32];
        // Nine significant digits are enough for a float to read back as exactly the same value.
        std::snprintf(buffer, sizeof buffer, i ? ",%.9g" : "%.9g", static_cast<double>(v[i]));
        s += buffer;
    }
}

// Decides whether the writer may leave a field out. Negative zero compares equal to zero, so it is
// left out too.
bool any_nonzero(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (v[i] != 0.0f) return true;
    return false;
}

} // namespace

const char* event_command_name(uint16_t command) {
    return command >= 1 && command <= EVCMD_LAST ? COMMAND_NAMES[command] : nullptr;
}

bool read_event_script(std::span<const uint8_t> bytes, int32_t player_count, std::vector<_EVENTCMD>& out,
                       std::string& why) {
    // Clearing first means every false return leaves out empty; records gather in a local vector
    // and are moved over only when the whole file has passed.
    out.clear();
    if (player_count < 1 || player_count > EVENT_TARGET_STAY) {
        why = "a match of " + std::to_string(player_count) + " players cannot run an event";
        return false;
    }
    if (bytes.size() > EVENT_FILE_MAX_BYTES) {
        why = "the script is " + std::to_string(bytes.size()) + " bytes, more than " +
              std::to_string(EVENT_FILE_MAX_BYTES);
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<_EVENTCMD> script;
    size_t start = 0;
    // number counts blank and comment lines too, so that an error names the line an editor shows.
    // A newline at the very end starts no further line.
    for (size_t number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Files with CRLF line ends are accepted; the CR is dropped before the length check and
        // does not count.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto fail = [&](const std::string& reason) {
            why = "line " + std::to_string(number) + ": " + reason;
            return false;
        };
        // Checked before comments are skipped, so an overlong comment also refuses the file.
        if (line.size() > EVENT_LINE_MAX_BYTES) return fail("longer than " + std::to_string(EVENT_LINE_MAX_BYTES) + " bytes");
        size_t first = 0;
        while (first < line.size() && is_space(line[first])) ++first;
        if (first == line.size() || line[first] == '#') continue;
        // Tested before the line is parsed: 4096 commands pass, and one more fails whatever it
        // says.
        if (script.size() == EVENT_MAX_COMMANDS) return fail("more than " + std::to_string(EVENT_MAX_COMMANDS) + " commands");
        _EVENTCMD cmd;
        std::string reason;
        if (!read_line(line.substr(first), player_count, cmd, reason)) return fail(reason);
        script.push_back(cmd);
    }
    if (script.empty()) {
        why = "the script has no commands";
        return false;
    }
    out = std::move(script);
    return true;
}

std::string event_script_line(const _EVENTCMD& cmd) {
    const char* name = event_command_name(cmd.command);
    std::string s = name ? name : "?";
    const auto integer = [&](const char* key, int64_t v) {
        if (v != 0) s += std::string(" ") + key + "=" + std::to_string(v);
    };
    integer("who", cmd.who);
    integer("arg", cmd.arg);
    integer("duration", cmd.duration);
    integer("slot", cmd.slot);
    if (any_nonzero(cmd.uv, 4)) append_floats(s, "uv", cmd.uv, 4);
    if (any_nonzero(cmd.rect, 4)) append_floats(s, "rect", cmd.rect, 4);
    const auto quoted = [&](const char* key, const char* text, size_t size) {
        // The array size bounds the search, so a buffer without a terminator is not read past its
        // end.
        const size_t n = strnlen(text, size);
        if (n > 0) s += std::string(" ") + key + "=\"" + std::string(text, n) + "\"";
    };
    quoted("speaker", cmd.speaker, sizeof cmd.speaker);
    quoted("text", cmd.text, sizeof cmd.text);
    if (cmd.colour != 0) {
        char buffer[24];
        // Written without "0x", as the reader takes bare hex only; 255 becomes 000000FF.
        std::snprintf(buffer, sizeof buffer, " colour=%08X", static_cast<unsigned>(cmd.colour));
        s += buffer;
    }
    if (cmd.value_a != 0.0f) append_floats(s, "value_a", &cmd.value_a, 1);
    if (cmd.value_b != 0.0f) append_floats(s, "value_b", &cmd.value_b, 1);
    integer("flag", cmd.flag);
    if (any_nonzero(cmd.position, 3)) append_floats(s, "position", cmd.position, 3);
    return s;
}
