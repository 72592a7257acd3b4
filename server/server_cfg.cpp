#include "server/server_cfg.h"

#include "data/file_io.h"
#include "data/number_parse.h"
#include "game/core/random_source.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"
#include "server/server_state.h"
#include "server/value_limits.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The key whose value must never be lost to damage: without it the room would be open.
constexpr std::string_view PASSWORD_KEY = "server_password";

// The label of the file being read, for the refusal lines of its values. The reader
// runs on the main thread; a fuzz target or a test reading files on other threads gets
// its own label.
thread_local std::string reading_label = "server.cfg";

std::string shown(std::string_view cp932, size_t max_bytes = 64) {
    return qv::cp932_to_utf8(cp932.substr(0, qv::cp932_cut_length(cp932, max_bytes)));
}

// The process's music source for defaults when a configuration names none.
Random_source& default_music_random() {
    static Clock_random source;
    return source;
}

std::string field_text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// A number of the file checked against its limit (looked up under limit_key). A value
// that is no number, or lies outside the limit, is refused with one line.
bool read_number(std::string_view key, std::string_view limit_key, std::string_view value, int32_t& out) {
    int32_t v = 0;
    if (!qv::parse_int32(value, v)) {
        qv::console_printf("%s: %s %s is not a number; the old value stays\n", reading_label.c_str(),
                           shown(key).c_str(), shown(value).c_str());
        return false;
    }
    const Value_limit* limit = find_value_limit(limit_key);
    if (!value_within(limit, v)) {
        qv::console_write(out_of_range_line(reading_label, key, v, *limit));
        return false;
    }
    out = v;
    return true;
}

// A switch of the file: 1 for any non-zero number, 0 for zero.
bool read_switch(std::string_view key, std::string_view value, uint8_t& out) {
    int32_t v = 0;
    if (!read_number(key, key, value, v)) return false;
    out = v != 0 ? 1 : 0;
    return true;
}

struct Rule_int_key {
    const char* key;
    size_t offset;
};

#define QV_RULE_INT(name) {#name, offsetof(_GAMERULE, name)}
constexpr Rule_int_key rule_int_keys[] = {
    QV_RULE_INT(game_type), QV_RULE_INT(game_time), QV_RULE_INT(game_win),  QV_RULE_INT(game_team),
    QV_RULE_INT(game_bgm),  QV_RULE_INT(game_flg),  QV_RULE_INT(game_dash), QV_RULE_INT(game_hp),
    QV_RULE_INT(game_shot), QV_RULE_INT(game_cpulv),
};
#undef QV_RULE_INT

// The machine index of "game_usechara_<d>" (or the misspelt "game_ueschara_<d>"), else -1.
int machine_key_index(std::string_view key) {
    for (std::string_view prefix : {std::string_view("game_usechara_"), std::string_view("game_ueschara_")}) {
        if (key.size() == prefix.size() + 1 && key.substr(0, prefix.size()) == prefix && key.back() >= '0' &&
            key.back() <= '9')
            return key.back() - '0';
    }
    return -1;
}

// Text between double quotes of the file: the quotes, carriage returns and line feeds
// could not be written back inside one quoted value.
std::string writable_text(const char* field, size_t size) {
    std::string out;
    for (char c : field_text(field, size))
        if (c != '"' && c != '\r' && c != '\n') out += c;
    return out;
}

class Cfg_text {
public:
    void line(const char* fmt, int value) {
        char buf[128];
        std::snprintf(buf, sizeof buf, fmt, value);
        text_ += buf;
    }
    void raw(std::string_view s) { text_ += s; }
    void quoted(const char* key_part, const std::string& value) {
        text_ += key_part;
        text_ += '"';
        text_ += value;
        text_ += "\"\n";
    }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

} // namespace

bool map_number_of(std::string_view name, int32_t& number) {
    constexpr std::string_view head = "map", tail = ".mqo";
    if (name.size() < head.size() + 1 + tail.size() || name.size() > head.size() + 2 + tail.size()) return false;
    if (name.substr(0, head.size()) != head || name.substr(name.size() - tail.size()) != tail) return false;
    const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    int32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    number = n;
    return true;
}

// ---- Server_Map ---------------------------------------------------------------

bool Server_Map::add(std::string_view name) {
    int32_t number = 0;
    if (!map_number_of(name, number)) {
        qv::console_printf("%s: map name \"%s\" is not a map file name (map00.mqo to map99.mqo); ignored\n",
                           reading_label.c_str(), shown(name).c_str());
        return false;
    }
    if (names.size() >= SERVER_MAX_MAPS) {
        if (!overflow_reported_)
            qv::console_printf("%s: more than %zu map names; the rest are ignored\n", reading_label.c_str(),
                               SERVER_MAX_MAPS);
        overflow_reported_ = true;
        return false;
    }
    names.emplace_back(name);
    return true;
}

bool Server_Map::read_line(const Token_list& tokens, Line_pos&, Line_pos) {
    if (tokens.size() == 1) add(quoted_text(tokens[0]));
    return true;
}

// ---- Server_Item --------------------------------------------------------------

void set_default_rule(_GAMERULE& rule, Random_source& random) {
    rule.game_type = 0;
    rule.game_time = 600;
    rule.game_win = 3;
    rule.game_team = 2;
    rule.game_bgm = random_below(random, 6) + 1;
    rule.game_flg = 0;
    qv::cp932_copy_field(rule.mapname, sizeof rule.mapname, SERVER_DEFAULT_MAP);
    for (int i = 0; i < SELECTABLE_MACHINES; ++i) rule.game_usechara[i] = i < 9 ? 1 : 0;
    rule.key_rate = 0;
    rule.delay = 5;
    rule.reserved = 0;
    rule.chat = 0;
    rule.game_player_num = 0;
    rule.game_dash = rule.game_hp = rule.game_shot = PERCENT_UNCHANGED;
    rule.game_cpulv = 5;
}

Server_Item::Server_Item() {
    rule.set_defaults();
}

void Server_Item::set_defaults(Random_source& random) {
    set_default_rule(rule, random);
    game_port = SERVER_DEFAULT_PORT;
    std::memset(server_password, 0, sizeof server_password);
    max_player = SERVER_DEFAULT_MAX_PLAYER;
    std::memset(server_name, 0, sizeof server_name);
    std::memset(comment, 0, sizeof comment);
    regist_server = 0;
    map_names.names.clear();
    map_random = 0;
    logging = 0;
}

bool Server_Item::set_text(char* field, size_t field_size, std::string_view key, std::string_view text) {
    if (text.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos) {
        qv::console_printf("%s: %s holds a double quote, a line break or a zero byte; the old value stays\n",
                           reading_label.c_str(), shown(key).c_str());
        return false;
    }
    // The bytes as the operator wrote them, in whatever encoding: they are never cut to
    // characters of one code page. A longer text keeps the field's worth (a password cut
    // so still closes the room, as no hello gives it; dropped, it would open it).
    const size_t kept = std::min(text.size(), field_size - 1);
    if (kept < text.size())
        qv::console_printf("%s: %s is longer than %zu bytes; its first %zu bytes are kept\n", reading_label.c_str(),
                           shown(key).c_str(), field_size - 1, kept);
    std::memcpy(field, text.data(), kept);
    std::memset(field + kept, 0, field_size - kept);
    return true;
}

bool Server_Item::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] != "Mapnames") return decline_block();
    map_names.parse(cursor, end);
    return true;
}

bool Server_Item::read_line(const Token_list& t, Line_pos&, Line_pos) {
    qv::console_printf("%s %d\n", shown(t[0]).c_str(), static_cast<int>(t.size()));
    if (t.size() < 2) return true;
    const std::string_view key = t[0];
    const std::string_view value = t[1];
    int32_t v = 0;
    for (const Rule_int_key& k : rule_int_keys) {
        if (key == k.key) {
            if (read_number(key, key, value, v))
                std::memcpy(reinterpret_cast<char*>(&rule) + k.offset, &v, sizeof v);
            return true;
        }
    }
    if (key == "game_player_num" || key == "game_player_nam") {
        if (read_number(key, "game_player_num", value, v)) rule.game_player_num = static_cast<uint8_t>(v);
    } else if (const int machine = machine_key_index(key); machine >= 0) {
        int32_t any = 0;
        if (read_number(key, key, value, any)) rule.game_usechara[machine] = any != 0 ? 1 : 0;
    } else if (key == "game_port") {
        if (read_number(key, key, value, v)) game_port = static_cast<uint16_t>(v);
    } else if (key == "item_time") {
        if (read_number(key, key, value, v)) rule.item_time = static_cast<uint16_t>(v);
    } else if (key == "item_flg") {
        if (read_number(key, key, value, v)) rule.item_flg = static_cast<uint8_t>(v);
    } else if (key == "key_rate") {
        if (read_number(key, key, value, v)) rule.key_rate = static_cast<uint8_t>(v);
    } else if (key == "delay") {
        if (read_number(key, key, value, v)) rule.delay = static_cast<uint8_t>(v);
    } else if (key == "max_player") {
        if (read_number(key, key, value, v)) max_player = static_cast<uint8_t>(v);
    } else if (key == "regist_server") {
        read_switch(key, value, regist_server);
    } else if (key == "map_random") {
        read_switch(key, value, map_random);
    } else if (key == "log_enable") {
        uint8_t on = 0;
        if (read_switch(key, value, on)) rule.log_enable = on;
    } else if (key == "chat") {
        if (value == "off") rule.chat = 1;
        if (value == "on") rule.chat = 0;
    } else if (key == PASSWORD_KEY) {
        set_text(server_password, sizeof server_password, key, quoted_text(value));
    } else if (key == "server_name") {
        set_text(server_name, sizeof server_name, key, quoted_text(value));
    } else if (key == "comment") {
        set_text(comment, sizeof comment, key, quoted_text(value));
    } else if (key == "mapname") {
        const std::string name = quoted_text(value);
        int32_t number = 0;
        if (map_number_of(name, number))
            qv::cp932_copy_field(rule.mapname, sizeof rule.mapname, name);
        else
            qv::console_printf("%s: mapname \"%s\" is not a map file name (map00.mqo to map99.mqo); the old value "
                               "stays\n",
                               reading_label.c_str(), shown(name).c_str());
    }
    return true;
}

// ---- Server_cfg ---------------------------------------------------------------

Server_cfg::Server_cfg() { set_defaults(); }

void Server_cfg::set_defaults() { item.set_defaults(random ? *random : default_music_random()); }

bool Server_cfg::open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) {
    if (tokens[0] != "Server") return decline_block();
    server_block_seen = true;
    // A block cut short is read up to the cut; the reader reports the file as damaged.
    server_block_closed = block_closed(cursor, end);
    qv::console_write("!\n");
    item.parse(cursor, end);
    return true;
}

// ---- reading and writing --------------------------------------------------------

namespace {

// A file that is there but cannot be settings: one line, and the defaults.
bool refuse_file(std::string_view label, Server_cfg& cfg) {
    qv::console_printf("設定ファイル[%s]読み込みエラー\n", shown(label, 1024).c_str());
    cfg.set_defaults();
    return false;
}

} // namespace

bool parse_server_cfg_text(std::string_view text, std::string_view label, Server_cfg& cfg, Server_State& state) {
    reading_label.assign(label);
    cfg.no_server_block = false;
    cfg.unreadable.clear();
    cfg.password_unread = false;
    if (text.size() > SERVER_CFG_MAX_SIZE) {
        const bool password_unread = text.find(PASSWORD_KEY) != std::string_view::npos;
        refuse_file(label, cfg);
        cfg.password_unread = password_unread;
        return false;
    }

    // The lines as the file holds them, empty ones included: the first line is a header
    // that is never read, whatever it holds. A line is read whole however long it is
    // (the file's size bounds it): a long value keeps its field's worth. The file is
    // damaged from the first line that no writer makes (binary bytes) on: only the lines
    // before it are read.
    Text_lines lines;
    size_t damage_at = std::string_view::npos;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        const size_t stop = nl == std::string_view::npos ? text.size() : nl;
        const std::string_view line = text.substr(pos, stop - pos);
        if (line.find('\0') != std::string_view::npos) {
            damage_at = pos;
            break;
        }
        lines.push_back(line);
        pos = stop + 1;
    }
    const bool damaged_line = damage_at != std::string_view::npos;

    Server_cfg parsed;
    parsed.random = cfg.random;
    parsed.set_defaults();
    parse_lines(lines, parsed);
    // A file without a Server block the reader can find (the block on the first line,
    // which is never read, or under another name) holds nothing the server can use:
    // it is damaged, not a file of defaults to be written over.
    const bool damaged = damaged_line || !parsed.server_block_seen || !parsed.server_block_closed;

    Server_Item& item = parsed.item;
    bool any_machine = false;
    for (uint8_t on : item.rule.game_usechara) any_machine |= on != 0;
    if (!any_machine) {
        qv::console_printf("%s: no machine may be chosen; machines 0 to 8 are allowed\n", reading_label.c_str());
        for (int i = 0; i < SELECTABLE_MACHINES; ++i) item.rule.game_usechara[i] = i < 9 ? 1 : 0;
    }

    // What was read up to the damage stands over the defaults.
    Random_source* const random = cfg.random;
    cfg = parsed;
    cfg.random = random;
    cfg.no_server_block = !parsed.server_block_seen && !damaged_line;
    cfg.password_unread = damaged_line && text.find(PASSWORD_KEY, damage_at) != std::string_view::npos;
    if (damaged) {
        qv::console_printf("設定ファイル[%s]読み込みエラー\n", shown(label, 1024).c_str());
        return false;
    }
    qv::console_printf("Server name : %s\n", qv::cp932_to_utf8(field_text(item.server_name, sizeof item.server_name)).c_str());
    qv::console_printf("Comment     : %s\n", qv::cp932_to_utf8(field_text(item.comment, sizeof item.comment)).c_str());
    state.running_rule = cfg.item.rule;
    qv::console_write("MAPNAMES=======\n");
    for (const std::string& name : cfg.item.map_names.names) qv::console_printf("%s\n", shown(name).c_str());
    qv::console_write("==============\n");
    return true;
}

bool load_server_cfg(const std::string& path, Server_cfg& cfg, Server_State& state) {
    cfg.no_server_block = false;
    cfg.unreadable.clear();
    cfg.password_unread = false;
    std::vector<uint8_t> bytes;
    bool missing = false;
    std::string error;
    // One byte over the largest size tells a file too large from one just that large.
    if (!qv::read_file_start(path, SERVER_CFG_MAX_SIZE + 1, bytes, missing, error)) {
        if (missing) return false;  // no file: the caller's defaults
        cfg.unreadable = error;     // there but unreadable: nothing changes
        return false;
    }
    return parse_server_cfg_text({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, path, cfg, state);
}

bool keep_damaged_server_cfg(const std::string& path, const Server_cfg& cfg) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
    const std::string file = shown(path, 1024);
    // What the settings hold now: a file whose block was found gave what it held
    // before the damage.
    const std::string what = cfg.no_server_block ? file + " has no Server block the reader can find (the first line "
                                                           "is never read): the defaults are used"
                                                 : file + " is damaged: what was read before the damage is used";
    std::string kept_as, error;
    if (qv::keep_file_beside(path, kept_as, error)) {
        qv::console_printf("%s%s; the file is kept as %s\n", what.c_str(),
                           cfg.no_server_block ? "" : ", the defaults for the rest", shown(kept_as, 1024).c_str());
        return true;
    }
    qv::console_printf("%s; no copy could be made (%s), so the file stays as it is and is not written\n", what.c_str(),
                       error.c_str());
    return false;
}

bool load_server_cfg(const std::string& path, Server_cfg& cfg) {
    return load_server_cfg(path, cfg, server_shared_state());
}

std::string server_cfg_text(const Server_cfg& cfg) {
    const Server_Item& s = cfg.item;
    const _GAMERULE& r = s.rule;
    Cfg_text w;
    w.raw("\n\n\nServer {\n");
    w.line("        game_type        %d\n", r.game_type);
    w.line("        game_time        %d\n", r.game_time);
    w.line("        game_win         %d\n", r.game_win);
    w.line("        game_team        %d\n", r.game_team);
    w.line("        game_bgm         %d\n", r.game_bgm);
    w.line("        game_flg         %d\n", r.game_flg);
    w.line("        game_player_num  %d\n", r.game_player_num);
    w.line("        game_dash        %d\n", r.game_dash);
    w.line("        game_hp          %d\n", r.game_hp);
    w.line("        game_shot        %d\n", r.game_shot);
    w.line("        game_cpulv       %d\n", r.game_cpulv);
    for (int i = 0; i < SELECTABLE_MACHINES; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "        game_usechara_%d %d\n", i, r.game_usechara[i] ? 1 : 0);
        w.raw(buf);
    }
    w.line("        game_port        %d\n", s.game_port);
    w.quoted("        server_password  ", writable_text(s.server_password, sizeof s.server_password));
    w.line("        max_player       %d\n", s.max_player);
    w.line("        key_rate         %d\n", r.key_rate);
    w.line("        delay            %d\n", r.delay);
    w.quoted("        server_name      ", writable_text(s.server_name, sizeof s.server_name));
    w.quoted("        comment          ", writable_text(s.comment, sizeof s.comment));
    w.raw(s.regist_server ? "        regist_server    1\n" : "        regist_server    0\n");
    w.raw(r.log_enable ? "        log_enable       1\n" : "        log_enable       0\n");
    w.raw(r.chat ? "        chat       off\n" : "        chat       on\n");
    w.line("        item_flg         %d\n", static_cast<int8_t>(r.item_flg));
    w.line("        item_time        %d\n", r.item_time);
    w.raw(s.map_random ? "        map_random      1\n" : "        map_random      0\n");
    w.raw("        Mapnames {\n");
    for (const std::string& name : s.map_names.names) {
        char field[SERVER_MAP_NAME_FIELD];
        qv::cp932_copy_field(field, sizeof field, name);
        w.quoted("            ", writable_text(field, sizeof field));
    }
    w.raw("        }\n");
    w.raw("}\nEof\n");
    return w.take();
}

bool save_server_cfg(const std::string& path, const Server_cfg& cfg) {
    // A file the operator made read-only stays as it is: replacing it through the
    // temporary file would need only the folder's permission. The mode bits count even
    // for a user whom the system lets write anything.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0)) {
        qv::console_printf("%s is read-only: the settings were not saved\n", shown(path, 1024).c_str());
        return false;
    }
    const std::string text = server_cfg_text(cfg);
    std::string error;
    if (qv::write_file_replacing(path, text.data(), text.size(), error)) return true;
    qv::console_printf("%s could not be written: %s\n", shown(path, 1024).c_str(), qv::cp932_to_utf8(error).c_str());
    return false;
}
