/*
 * Moves the server's settings between a Server_cfg and the dialog's three pages, and checks what
 * is typed on the way. A page's fill copies settings into fields that hold raw bytes in one
 * encoding, and its commit writes them back. Just the shown page is filled or committed: changing
 * tab or starting first asks whether the page is committable, commits it, and then goes on. Edits
 * to the map rotation skip this path and change the configuration at once. File loads and saves
 * wait as callbacks in a queue of message boxes and run when their question is answered with OK.
 */
#include "server/settings_dialog.h"

#include "game/event/event_player.h"
#include "game/match/match.h"
#include "game/records/game_type.h"
#include "game/records/rule_records.h"
#include "net/messages.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"
#include "server/server_cfg.h"
#include "server/server_state.h"
#include "server/value_limits.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

// The rule flags the rule page's six boxes stand for.
constexpr int32_t FLG_FRIENDLY_FIRE = 0x80, FLG_SELF_DESTRUCT = 0x800, FLG_RANDOM_TEAM = 0x1000,
                  FLG_BALANCE_TEAM = 0x2000, FLG_CPU_FILL = 0x4000, FLG_SECRET = 0x8000;

// The game_bgm value written for each music choice. Item_map_page::fill folds many values into the
// four choices, 1 to 12 sharing one, so a commit can store another number than the one that was
// loaded.
constexpr int32_t BGM_COMMITTED[4] = {0, 1, 13, 32};

// A numeric field into a setting: a text that is not a number leaves the setting as
// it was; a number outside the limits the settings file takes is refused with the
// reader's line, so that the dialog never writes a file the reader would refuse.
template <typename T>
void commit_number(const Dialog_field& field, const char* key, T& target) {
    // Read without the key's limits, so that text that is no number (silently ignored) and a
    // number out of range (reported on the console) stay apart.
    const std::optional<int32_t> value = dialog_number(field.text);
    if (!value) return;
    // Null when the key has no limits of its own; then only the range of T below restrains the
    // value.
    const Value_limit* limit = find_value_limit(key);
    if (limit && !value_within(limit, *value)) {
        qv::console_write(out_of_range_line("settings dialog", key, *value, *limit));
        return;
    }
    // Keeps the cast from wrapping: 300 into a uint8_t setting would otherwise be stored as 44.
    if (*value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max()) return;
    target = static_cast<T>(*value);
}

// A text field into a configuration text: empty becomes a single space.
void commit_text(char* target, size_t size, std::string_view key, const Dialog_field& field, bool space_if_empty) {
    const std::string text = field.text.empty() && space_if_empty ? std::string(" ") : field.text;
    Server_Item::set_text(target, size, key, text);
}

// The length is bounded by the array size, so a text that fills its array to the last byte, with
// no terminator, is still read within it.
std::string field_text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The longest prefix of UTF-8 text within max_bytes that does not split a character.
size_t utf8_cut_length(std::string_view text, size_t max_bytes) {
    // This return also keeps the loop below in bounds: it reads text[max_bytes], which exists only
    // when the text is longer than that.
    if (text.size() <= max_bytes) return text.size();
    // Steps back while the first byte to be cut off is a continuation byte (10xxxxxx). With a
    // limit of 4 and two 3-byte characters, byte 4 is a continuation and byte 3 a lead byte, so 3
    // is returned and one whole character stays.
    size_t n = max_bytes;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// A file name as shown: its UTF-8, or its bytes read as Latin-1 when it is no UTF-8.
std::string file_name_shown(std::string_view name) {
    // Latin-1 gives each byte a character, so a name in any bytes can be shown; the result is
    // UTF-8 either way.
    return dialog_field_utf8(name, qv::utf8_valid(name) ? Field_encoding::utf8 : Field_encoding::latin1);
}

} // namespace

// --- Fields -------------------------------------------------------------------

void Dialog_field::set(std::string_view bytes) {
    // The encoding is chosen anew at each set. Bytes that are not valid in the preferred encoding
    // fall back to Latin-1, where every byte is a character and can be written back unchanged.
    // Later typing is encoded in whatever was chosen here.
    const bool valid = preferred == Field_encoding::utf8 ? qv::utf8_valid(bytes) : qv::cp932_valid(bytes);
    encoding = valid ? preferred : Field_encoding::latin1;
    // A text that fits is kept byte for byte; only a longer one is cut, on a character
    // boundary of its encoding.
    const size_t kept = bytes.size() <= limit                   ? bytes.size()
                        : encoding == Field_encoding::cp932 ? qv::cp932_cut_length(bytes, limit)
                        : encoding == Field_encoding::utf8  ? utf8_cut_length(bytes, limit)
                                                            : limit;
    text.assign(bytes.substr(0, kept));
    // The bytes and their shown form are kept as a pair for set_from_utf8. Some CP932 characters
    // have more than one byte code, so encoding the shown text again need not give the bytes that
    // were loaded. The text and encoding must be set before this, since utf8() reads both.
    shown_bytes_ = text;
    shown_utf8_ = utf8();
    refusal.clear();
}

// Goes through set, so the digits also become the baseline that set_from_utf8 compares typing
// with.
void Dialog_field::set_number(int64_t value) { set(std::to_string(value)); }

// Takes the field's whole new content, not just the characters added. One character the encoding
// lacks rejects the entire edit and leaves the old text with a refusal; control characters and
// text past the limit are merely dropped and the rest is kept.
void Dialog_field::set_from_utf8(std::string_view typed) {
    // Edited back to what it showed: the very bytes it came with.
    if (typed == shown_utf8_) {
        text = shown_bytes_;
        refusal.clear();
        return;
    }
    std::string refused;
    std::string kept = dialog_accept_typed(typed, limit, encoding, &refused);
    if (!refused.empty()) {
        refusal = refused;  // the field keeps what it held
        return;
    }
    refusal.clear();
    text = std::move(kept);
}

std::string Dialog_field::utf8() const { return dialog_field_utf8(text, encoding); }

// Turns a field's bytes into UTF-8 for display. Bytes marked as UTF-8 are passed on unchecked, so
// the caller must have settled the encoding first, as Dialog_field::set does.
std::string dialog_field_utf8(std::string_view bytes, Field_encoding encoding) {
    if (encoding == Field_encoding::cp932) return qv::cp932_to_utf8(bytes);
    if (encoding == Field_encoding::utf8) return std::string(bytes);
    std::string out;
    for (char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            // A Latin-1 byte is its own code point, and 0x80 to 0xFF take two UTF-8 bytes: 0xE9
            // gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

namespace {

// One UTF-8 character in a field's encoding; false when the encoding lacks it.
bool encode_char(std::string_view c, Field_encoding encoding, std::string& bytes) {
    if (encoding == Field_encoding::cp932) return qv::utf8_to_cp932(c, bytes);
    if (encoding == Field_encoding::utf8) {
        if (!qv::utf8_valid(c)) return false;
        bytes.assign(c);
        return true;
    }
    // The Latin-1 case. The character must not be empty; dialog_accept_typed passes at least one
    // byte.
    const auto b0 = static_cast<uint8_t>(c[0]);
    if (c.size() == 1 && b0 < 0x80) {
        bytes.assign(c);
        return true;
    }
    // The lead bytes 0xC2 and 0xC3 cover exactly U+0080 to U+00FF; a character with any other lead
    // byte, or a longer one, has no Latin-1 byte.
    if (c.size() != 2 || (b0 != 0xC2 && b0 != 0xC3)) return false;
    // The reverse of the step in dialog_field_utf8: 0xC3 0xA9 gives (3 << 6) | 0x29, which is
    // 0xE9.
    bytes.assign(1, static_cast<char>(((b0 & 0x03) << 6) | (static_cast<uint8_t>(c[1]) & 0x3F)));
    return true;
}

} // namespace

// Filters UTF-8 text character by character into the field's encoding; the limit counts encoded
// bytes, not characters. What the encoding lacks is listed in refused, if given, while the
// accepted characters are still returned, so the caller decides whether to use them.
std::string dialog_accept_typed(std::string_view utf8, size_t limit, Field_encoding encoding, std::string* refused) {
    std::string kept;
    bool full = false;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        // The length comes from the lead byte alone. A stray continuation byte counts as one, so
        // the loop moves on, and substr shortens a sequence broken off at the end of the text.
        const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        const std::string_view c = utf8.substr(i, len);
        i += len;
        // Control characters and '"' cannot be carried by the settings file; a file name
        // may hold a '"'.
        if (len == 1 && (b < 0x20 || b == 0x7F || (b == '"' && encoding != Field_encoding::utf8))) continue;
        std::string bytes;
        // Tested before the limit, so a character the encoding lacks is reported even when it
        // stands past the point where the field is full.
        if (!encode_char(c, encoding, bytes)) {
            // Builds a list of bracketed characters whose last bracket is closed after the loop.
            // It stops growing once it has 64 bytes, which keeps the message short after a long
            // paste; pieces are added whole, so no character is split.
            if (refused) {
                if (refused->empty()) *refused = "「";
                else if (refused->size() < 64) *refused += "」「";
                if (refused->size() < 64) *refused += c;
            }
            continue;
        }
        // Once one character does not fit, the rest are dropped too, so the result has no gap.
        // With a limit of 2 in CP932, "aあb" keeps "a": the second character would make 3 bytes,
        // and "b" is not moved up into its place.
        if (full || kept.size() + bytes.size() > limit) {
            full = true;
            continue;
        }
        kept += bytes;
    }
    if (refused && !refused->empty())
        *refused += encoding == Field_encoding::cp932   ? "」はこの欄に入力できません（CP932にない文字）"
                    : encoding == Field_encoding::latin1 ? "」はこの欄に入力できません（Latin-1にない文字）"
                                                         : "」はこの欄に入力できません";
    return kept;
}

namespace {

// The field's text without the blanks around it.
std::string_view trimmed(std::string_view text) {
    // For empty or all-blank text this is npos, and the return below must come before the length
    // is worked out. For " 12 " the first is 1 and the last 2, giving a length of 2.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

// A field's number is read as server.cfg reads one: one whole number, decimal or 0x
// and hexadecimal digits, with blanks around it allowed.
std::optional<int32_t> dialog_number(std::string_view text) {
    // No limits are passed, and the range is needed only by the call; commit_number applies the
    // key's limits itself.
    int32_t value = 0;
    Value_limit range{};
    if (read_whole_value(trimmed(text), nullptr, value, range) != Whole_value::ok) return std::nullopt;
    return value;
}

// An empty result means no fault, and blank text counts as none, so a blank field does not keep a
// page from being committed. With a null key the number is read without a setting's limits.
std::string dialog_number_fault(std::string_view text, const char* key) {
    const std::string_view number = trimmed(text);
    if (number.empty()) return {};
    int32_t value = 0;
    Value_limit range{};
    const Whole_value read = read_whole_value(number, key ? find_value_limit(key) : nullptr, value, range);
    if (read == Whole_value::not_a_number) return "「" + qv::cp932_to_utf8(number) + "」は整数ではありません";
    if (read == Whole_value::out_of_range)
        return std::string(number) + " は範囲外です（" + std::to_string(static_cast<int64_t>(range.low)) + "～" +
               std::to_string(static_cast<int64_t>(range.high)) + "）";
    return {};
}

namespace {

// A page's notes: what a field cannot take (it keeps the page from being committed), or
// what the commit will make of it.
struct Field_note {
    std::string text;
    // False with a text set is advice only: it is shown but does not hold the page back.
    bool refuses = false;
};

Field_note refusing(std::string text) {
    // Taken before the text is moved from, since a moved-from string may be empty.
    const bool refuses = !text.empty();
    return {std::move(text), refuses};
}

// Finds the rule by the field's address, so f must be a member of p itself; a copy of a field
// would match nothing and get an empty note.
Field_note server_page_note(const Server_page& p, const Dialog_field& f) {
    if (&f == &p.port) return refusing(dialog_number_fault(f.text, "game_port"));
    if (&f == &p.delay) return refusing(dialog_number_fault(f.text, "delay"));
    // The skip counts only at the variable rate. At the others commit does not read the field, so
    // a leftover text there must not block the page.
    if (&f == &p.max_skip)
        return p.rate == Server_page::RATE_VARIABLE ? refusing(dialog_number_fault(f.text, "key_rate")) : Field_note{};
    if (&f == &p.password && f.text.size() > HELLO_PASSWORD_MAX)
        return refusing("パスワードは" + std::to_string(HELLO_PASSWORD_MAX) +
                        "バイトまでです（クライアントが送れる長さ）");
    if (&f == &p.max_player) {
        Field_note n = refusing(dialog_number_fault(f.text, nullptr));
        // Brought into 2..8 rather than refused, and said so.
        const std::optional<int32_t> v = dialog_number(f.text);
        // Skipped when the text is already refused, so that message is not overwritten. A typed 1
        // gets a note naming 2, refuses stays false, and commit then stores 2.
        if (!n.refuses && v && (*v < 2 || *v > MATCH_MAX_PLAYERS))
            n.text = "2～" + std::to_string(MATCH_MAX_PLAYERS) + "人の範囲で " +
                     std::to_string(std::clamp<int32_t>(*v, 2, MATCH_MAX_PLAYERS)) + " 人にします";
        return n;
    }
    return {};
}

} // namespace

// --- Server page ----------------------------------------------------------------

void Server_page::fill(const Server_cfg& cfg) {
    const Server_Item& s = cfg.item;
    port.set_number(s.game_port);
    password.set(field_text(s.server_password, sizeof s.server_password));
    max_player.set_number(s.max_player);
    delay.set_number(s.rule.delay);
    // Blank unless the rate turns out to be variable, when the number is put in two lines below.
    max_skip.set(" ");
    // One setting carries both the choice and the number: 0 is RATE_60, 1 is RATE_30 and any other
    // value is the skip itself. A 1 stored from the variable choice would therefore come back as
    // RATE_30 at the next fill.
    rate = s.rule.key_rate == 0 ? RATE_60 : s.rule.key_rate == 1 ? RATE_30 : RATE_VARIABLE;
    if (rate == RATE_VARIABLE) max_skip.set_number(s.rule.key_rate);
    name.set(field_text(s.server_name, sizeof s.server_name));
    comment.set(field_text(s.comment, sizeof s.comment));
    regist = s.regist_server != 0;
    log = s.rule.log_enable != 0;
    // The setting is nonzero when chat is off; commit writes it in the same sense.
    chat_off = s.rule.chat != 0;
}

// Meant to follow a true committable(). The numbers are checked again here, and one that fails
// leaves its setting as it was.
void Server_page::commit(Server_cfg& cfg) const {
    Server_Item& s = cfg.item;
    commit_number(port, "game_port", s.game_port);
    // An empty password stays empty, while an empty name or comment below becomes a space.
    commit_text(s.server_password, sizeof s.server_password, "server_password", password, false);
    // The player limit is brought into 2..8 rather than refused.
    if (const std::optional<int32_t> n = dialog_number(max_player.text))
        s.max_player = static_cast<uint8_t>(std::clamp<int32_t>(*n, 2, MATCH_MAX_PLAYERS));
    commit_number(delay, "delay", s.rule.delay);
    if (rate == RATE_60) s.rule.key_rate = 0;
    else if (rate == RATE_30) s.rule.key_rate = 1;
    else commit_number(max_skip, "key_rate", s.rule.key_rate);
    commit_text(s.server_name, sizeof s.server_name, "server_name", name, true);
    commit_text(s.comment, sizeof s.comment, "comment", comment, true);
    s.regist_server = regist ? 1 : 0;
    s.rule.log_enable = log ? 1 : 0;
    s.rule.chat = chat_off ? 1 : 0;
}

std::string Server_page::note(const Dialog_field& field) const { return server_page_note(*this, field).text; }

// Goes by refuses rather than by the note's text, so the advice on the player limit does not block
// the page. The name and comment have no rule in server_page_note and pass.
bool Server_page::committable() const {
    for (const Dialog_field* f : {&port, &password, &max_player, &delay, &max_skip, &name, &comment})
        if (server_page_note(*this, *f).refuses) return false;
    return true;
}

// --- Rule page --------------------------------------------------------------------

void Rule_page::fill(const Server_cfg& cfg) {
    const _GAMERULE& r = cfg.item.rule;
    // A type outside the page's list is shown as -1, no choice. Commit skips -1, so the
    // configuration keeps its value unless a type is picked.
    game_type = r.game_type >= 0 && r.game_type <= GAME_TYPE_RULE_LAST ? r.game_type : -1;
    time.set_number(r.game_time);
    win.set_number(r.game_win);
    players.set_number(r.game_player_num);
    hp.set_number(r.game_hp);
    dash.set_number(r.game_dash);
    shot.set_number(r.game_shot);
    for (int m = 0; m < DIALOG_MACHINES; ++m) {
        // m is a place in the menu, not a machine number: game_usechara is indexed by it directly,
        // while the name must go through machine_of_menu_index.
        machines[m] = r.game_usechara[m] != 0;
        machine_names[m] = qv::cp932_to_utf8(machine_display_name(machine_of_menu_index(m)));
    }
    friendly_fire = (r.game_flg & FLG_FRIENDLY_FIRE) != 0;
    random_team = (r.game_flg & FLG_RANDOM_TEAM) != 0;
    cpu_fill = (r.game_flg & FLG_CPU_FILL) != 0;
    secret_select = (r.game_flg & FLG_SECRET) != 0;
    balance_team = (r.game_flg & FLG_BALANCE_TEAM) != 0;
    self_destruct_costs = (r.game_flg & FLG_SELF_DESTRUCT) != 0;
    cpu_level.set_number(r.game_cpulv);
}

void Rule_page::commit(Server_cfg& cfg) const {
    _GAMERULE& r = cfg.item.rule;
    if (game_type >= 0 && game_type <= GAME_TYPE_RULE_LAST) r.game_type = game_type;
    commit_number(time, "game_time", r.game_time);
    commit_number(win, "game_win", r.game_win);
    commit_number(players, "game_player_num", r.game_player_num);
    commit_number(hp, "game_hp", r.game_hp);
    commit_number(dash, "game_dash", r.game_dash);
    commit_number(shot, "game_shot", r.game_shot);
    for (int m = 0; m < DIALOG_MACHINES; ++m) r.game_usechara[m] = machines[m] ? 1 : 0;
    // The whole word is rebuilt from the six boxes, so a bit without a box comes out as 0. A new
    // flag needs its box in fill and here.
    r.game_flg = (friendly_fire ? FLG_FRIENDLY_FIRE : 0) | (random_team ? FLG_RANDOM_TEAM : 0) |
                 (cpu_fill ? FLG_CPU_FILL : 0) | (balance_team ? FLG_BALANCE_TEAM : 0) |
                 (secret_select ? FLG_SECRET : 0) | (self_destruct_costs ? FLG_SELF_DESTRUCT : 0);
    commit_number(cpu_level, "game_cpulv", r.game_cpulv);
}

namespace {

// The settings key of each numeric field of the rule page.
const char* rule_key(const Rule_page& p, const Dialog_field& f) {
    // Pairs the addresses of this very page's fields with their keys. A new numeric field needs a
    // row here to get a note, and a place in committable's list for that note to block the page.
    const std::pair<const Dialog_field*, const char*> keys[] = {
        {&p.time, "game_time"}, {&p.win, "game_win"},   {&p.players, "game_player_num"}, {&p.hp, "game_hp"},
        {&p.dash, "game_dash"}, {&p.shot, "game_shot"}, {&p.cpu_level, "game_cpulv"}};
    for (const auto& [field, key] : keys)
        if (field == &f) return key;
    return nullptr;
}

} // namespace

std::string Rule_page::note(const Dialog_field& field) const {
    const char* key = rule_key(*this, field);
    return key ? dialog_number_fault(field.text, key) : std::string();
}

// Here any note blocks, since every note of this page is a fault and none is advice.
bool Rule_page::committable() const {
    for (const Dialog_field* f : {&time, &win, &players, &hp, &dash, &shot, &cpu_level})
        if (!note(*f).empty()) return false;
    return true;
}

// --- Item, music and map page -------------------------------------------------------

void Item_map_page::fill(const Server_cfg& cfg, const std::vector<std::string>& map_folders) {
    const _GAMERULE& r = cfg.item.rule;
    // Bit 4 is the drop on a kill and bit 1 the timed items; commit writes both as 5.
    drop_on_kill = (r.item_flg & 4) != 0;
    timed_items = (r.item_flg & 1) != 0;
    interval.set_number(r.item_time);
    // Whatever is not 0, 1 to 12 or 32 is shown as random, so every stored value has a choice.
    music = r.game_bgm == 0                        ? BGM_NONE
            : r.game_bgm >= 1 && r.game_bgm <= 12 ? BGM_IN_ORDER
            : r.game_bgm == 32                     ? BGM_BY_MACHINE
                                                   : BGM_RANDOM;
    map_random = cfg.item.map_random != 0;
    // The maps available: the folders whose names give a map file ("mapNN"), by
    // their own names, so that an entry always names a map that exists.
    folders.clear();
    for (const std::string& f : map_folders) {
        int32_t number = 0;
        // map_number_of is given a file name, hence the extension; the entry is kept without it
        // and add_map puts it back. Folders past DIALOG_MAP_FOLDERS are left out.
        if (folders.size() < DIALOG_MAP_FOLDERS && map_number_of(f + ".mqo", number)) folders.push_back(f);
    }
    // Both selections are indices into lists that may just have changed, so an old one could point
    // at another map.
    folder_selected = -1;
    rotation_selected = -1;
}

void Item_map_page::commit(Server_cfg& cfg) const {
    _GAMERULE& r = cfg.item.rule;
    r.item_flg = static_cast<uint8_t>((drop_on_kill ? 4 : 0) + (timed_items ? 1 : 0));
    commit_number(interval, "item_time", r.item_time);
    // The clamp keeps a music value outside 0 to 3 from reading past the table.
    r.game_bgm = BGM_COMMITTED[std::clamp(music, 0, 3)];
    cfg.item.map_random = map_random ? 1 : 0;
    // The rotation may be emptied while the page is shown; the default map goes in here, so a
    // commit does not leave it empty.
    if (cfg.item.map_names.names.empty()) cfg.item.map_names.add(SERVER_DEFAULT_MAP);
}

std::string Item_map_page::note(const Dialog_field& field) const {
    return &field == &interval ? dialog_number_fault(field.text, "item_time") : std::string();
}

bool Item_map_page::committable() const { return note(interval).empty(); }

// --- The frame ----------------------------------------------------------------------

Server_settings_dialog::Server_settings_dialog(Server_cfg& cfg, Server_State& state,
                                               std::vector<std::string> map_folders)
    : cfg_(cfg), state_(state), map_folders_(std::move(map_folders)) {}

// The page last shown is kept and filled afresh. The result must go back to OPEN, because
// select_tab, start and exit do nothing in any other state.
void Server_settings_dialog::open() {
    result_ = OPEN;
    fill_page();
}

// Overwrites whatever is typed on the shown page. The other pages need no refresh, as select_tab
// fills each one when it is shown.
void Server_settings_dialog::fill_page() {
    switch (page_) {
    case PAGE_SERVER: server.fill(cfg_); break;
    case PAGE_RULE: rule.fill(cfg_); break;
    case PAGE_ITEM_MAP: items.fill(cfg_, map_folders_); break;
    default: break;
    }
}

bool Server_settings_dialog::page_committable() const {
    switch (page_) {
    case PAGE_SERVER: return server.committable();
    case PAGE_RULE: return rule.committable();
    case PAGE_ITEM_MAP: return items.committable();
    default: return true;
    }
}

void Server_settings_dialog::commit_page() {
    switch (page_) {
    case PAGE_SERVER: server.commit(cfg_); break;
    case PAGE_RULE: rule.commit(cfg_); break;
    case PAGE_ITEM_MAP: items.commit(cfg_); break;
    default: break;
    }
}

void Server_settings_dialog::select_tab(int page) {
    if (page < 0 || page >= PAGE_COUNT || page == page_ || result_ != OPEN) return;
    // A value the page cannot take keeps it shown, its note under the field.
    if (!page_committable()) return;
    // The order matters: commit_page goes by page_, so the old page must be written before page_
    // changes, and the new one is filled from the configuration after that.
    commit_page();
    page_ = page;
    fill_page();
}

// Committing the shown page is enough, since the others were committed when their tab was left.
void Server_settings_dialog::start() {
    if (result_ != OPEN || !page_committable()) return;
    commit_page();
    result_ = START;
}

// Acts only while open, so a START already given is not turned into EXIT. The shown page is not
// committed, but what earlier tab changes wrote stays in the configuration.
void Server_settings_dialog::exit() {
    if (result_ == OPEN) result_ = EXIT;
}

// Starts from a fresh chooser, so no save flag is left over from an earlier one; the name offered
// is the last one accepted.
void Server_settings_dialog::choose_open_file() {
    chooser = File_chooser{};
    chooser->name.set(file_name);
}

void Server_settings_dialog::choose_save_file() {
    chooser = File_chooser{};
    chooser->save = true;
    chooser->name.set(file_name);
}

// Settles the name and queues a question; the file itself is read or written only when
// answer_message runs the callback.
void Server_settings_dialog::file_chooser_ok() {
    if (!chooser || chooser->name.text.empty()) return;
    std::string name = chooser->name.text;
    // The default extension.
    if (std::filesystem::path(name).extension().empty()) name += ".cfg";
    // Copied out, like the name, because chooser.reset() below destroys the object that holds
    // them.
    const bool save = chooser->save;
    if (!save && !std::filesystem::is_regular_file(name)) {
        // The file must exist: the chooser stays open.
        inform(OPEN_TITLE, "\"" + file_name_shown(name) + "\"\nファイルが見つかりません。");
        return;
    }
    chooser.reset();
    // Remembered before the question is answered, so the next chooser offers this name even after
    // a cancel.
    file_name = name;
    const std::string shown = "\"" + file_name_shown(name) + "\"";
    Server_message ask;
    ask.caption = "確認";
    ask.question = true;
    if (save) {
        ask.text = "サーバ設定を下記ファイルへ保存しますか？\n" + shown;
        // The name is captured by value, as this function has returned by the time the callback
        // runs. The captured this means the dialog must stay at its address while a question
        // waits.
        ask.on_ok = [this, name] { save_to(name); };
    } else {
        ask.text = "サーバ設定を下記ファイルから読込みますか？\n" + shown + "\n読込むと現在の設定はうしなわれます。";
        ask.on_ok = [this, name] { load_from(name); };
    }
    messages_.push_back(std::move(ask));
}

void Server_settings_dialog::file_chooser_cancel() { chooser.reset(); }

// On success only the shown page is filled again; text typed there but not committed is replaced
// by what was loaded.
void Server_settings_dialog::load_from(const std::string& path) {
    if (load_server_cfg(path, cfg_, state_)) {
        inform("読込完了", "読込ました");
        fill_page();
    } else {
        // The reader left the configuration as it was, and the page keeps what it shows.
        const std::string why = cfg_.fault.empty() ? file_name_shown(path) + " does not exist" : cfg_.fault;
        qv::console_printf("設定ファイル[%s]読み込みエラー: %s\n", file_name_shown(path).c_str(), why.c_str());
        inform("読込失敗", "読込に失敗しました");
    }
}

void Server_settings_dialog::save_to(const std::string& path) {
    // A failed write is said as such (the box never claims a save that did not happen).
    if (save_server_cfg(path, cfg_)) inform("保存完了", "保存しました");
    else inform("保存失敗", "保存に失敗しました");
}

// Queues a plain notice: with no question and no callback, answer_message just removes it.
void Server_settings_dialog::inform(const char* caption, std::string text) {
    messages_.push_back(Server_message{caption, std::move(text), false, nullptr});
}

void Server_settings_dialog::answer_message(bool ok) {
    if (messages_.empty()) return;
    // Moved out and removed before the callback runs: the callback queues a result box of its own,
    // and its function object must live until it returns.
    Server_message m = std::move(messages_.front());
    messages_.pop_front();
    if (ok && m.question && m.on_ok) m.on_ok();
}

// Closes one layer at a time: the front message first (a question counts as cancelled), then the
// chooser, then the dialog.
void Server_settings_dialog::escape() {
    if (!messages_.empty()) answer_message(false);
    else if (chooser) chooser.reset();
    else exit();
}

// Waiting questions are dropped without running their callbacks, so an unanswered load or save
// does not happen.
void Server_settings_dialog::close() {
    messages_.clear();
    chooser.reset();
    exit();
}

// --- Map rotation ---------------------------------------------------------------------

void Server_settings_dialog::add_map() {
    const int k = items.folder_selected;
    // With nothing selected the index is -1; the sign must be tested before the cast, which would
    // turn it into a huge number.
    if (k < 0 || static_cast<size_t>(k) >= items.folders.size()) return;
    cfg_.item.map_names.add(items.folders[static_cast<size_t>(k)] + ".mqo");
}

void Server_settings_dialog::delete_map() {
    std::vector<std::string>& names = cfg_.item.map_names.names;
    const int k = items.rotation_selected;
    if (k < 0 || static_cast<size_t>(k) >= names.size()) return;
    names.erase(names.begin() + k);
    // The index would now name the entry that moved up, and a second delete would remove it
    // unasked.
    items.rotation_selected = -1;
}

// Replaces the rotation, rather than adding to it, with the page's folders in their listed order.
void Server_settings_dialog::select_all_maps() {
    cfg_.item.map_names.names.clear();
    for (const std::string& f : items.folders) cfg_.item.map_names.add(f + ".mqo");
    items.rotation_selected = -1;
}

void Server_settings_dialog::delete_all_maps() {
    cfg_.item.map_names.names.clear();
    items.rotation_selected = -1;
}

// The names as shown, cut at the first dot: "map01.mqo" gives "map01", and a name without a dot is
// kept whole. Order and count match the configuration's list, so rotation_selected fits both.
std::vector<std::string> Server_settings_dialog::rotation() const {
    std::vector<std::string> out;
    for (const std::string& name : cfg_.item.map_names.names) out.push_back(name.substr(0, name.find('.')));
    return out;
}
