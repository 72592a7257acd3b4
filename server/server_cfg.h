#pragma once
// The server's settings file "server.cfg": the rules of its matches, its map list and
// its own settings (port, password, player limit, name, comment, list registration).
// Read with the text-block parsers below, written line by line in a fixed layout.
//
// The server reads a file only when it can take every line of it for certain: one line it
// cannot take (an unknown key or block, a value out of its limits, a block not closed, a
// double quote inside a value, a server_password line it did not read) refuses the whole
// file, and the caller keeps what it had. Each text (password, name, comment) is read on
// its own, as UTF-8 or as CP932, and kept in CP932 as the clients send and show it (see
// read_cfg_text_value); the writer writes each so that this reading gives it back as it
// is (see server_cfg_texts).
#include "data/text_block.h"
#include "game/records/rule_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Random_source;
struct Server_State;

constexpr uint16_t SERVER_DEFAULT_PORT = 15000;
constexpr uint8_t SERVER_DEFAULT_MAX_PLAYER = 8;
// The map a configuration without map names plays (the program puts it in the list at start).
constexpr const char* SERVER_DEFAULT_MAP = "map00.mqo";
// The most map names a configuration keeps; names after these are ignored with one line.
constexpr size_t SERVER_MAX_MAPS = 128;
// Text fields, terminator included. A longer text keeps the field's worth with one line.
// A password longer than a client's hello carries (15 bytes) is kept, and every hello is
// then refused: a password is never dropped, which would open the room to everyone.
constexpr size_t SERVER_PASSWORD_FIELD = 256;
constexpr size_t SERVER_NAME_FIELD = 256;
constexpr size_t SERVER_COMMENT_FIELD = 512;
constexpr size_t SERVER_MAP_NAME_FIELD = sizeof(_GAMERULE::mapname);
// The largest file the reader takes.
constexpr size_t SERVER_CFG_MAX_SIZE = 1u << 20;

// The number in a map file name "mapNN.mqo" (one or two digits, 0 to 99). False for any
// other name.
bool map_number_of(std::string_view map_name, int32_t& number);

// The map list ("Mapnames" block): one quoted file name a line.
class Server_Map final : public ModelImportBase {
public:
    std::vector<std::string> names;

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;

    // Appends a map name when it is a map file name (which fits its field) and the list
    // has room; otherwise false, with one line (one for the whole overflow of a full list).
    bool add(std::string_view name);

private:
    bool overflow_reported_ = false;
};

// The settings (the "Server" block).
class Server_Item final : public ModelImportBase {
public:
    Server_Item();

    _GAMERULE rule;
    Server_Map map_names;
    uint8_t map_random = 0;           // 1: the next map is drawn at random
    uint16_t game_port = SERVER_DEFAULT_PORT;
    char server_password[SERVER_PASSWORD_FIELD] = {};
    uint8_t max_player = SERVER_DEFAULT_MAX_PLAYER;
    uint8_t logging = 0;              // the match log switch; never stored in the file
    char server_name[SERVER_NAME_FIELD] = {};
    char comment[SERVER_COMMENT_FIELD] = {};
    uint8_t regist_server = 0;        // 1: announce the server on the public list

    // The default rule, then the server's defaults: music drawn from the source
    // (1 to 6), port 15000, no password, 8 players, empty name and comment, no
    // registration, an empty map list, maps in order. The item
    // settings, the log switch and the map number keep what they hold.
    void set_defaults(Random_source& random);

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;

    // Stores a text into the password, name or comment field byte for byte. A text
    // longer than the field keeps its first field_size - 1 bytes, with one line. Refused with one line (false,
    // the field unchanged) when it holds a double quote, a carriage return or a line
    // feed, which the file could not carry, or a zero byte, which would end it.
    static bool set_text(char* field, size_t field_size, std::string_view key, std::string_view text);
};

// The default rule of a configuration: the rule record's defaults, then no participants
// set, music from the source (1 to 6).
void set_default_rule(_GAMERULE& rule, Random_source& random);

// The whole configuration (the file's top level: one "Server" block).
class Server_cfg final : public ModelImportBase {
public:
    Server_cfg();

    Server_Item item;
    // The source of the default music; null: the process's clock-based source.
    Random_source* random = nullptr;

    // Server_Item::set_defaults with this configuration's source.
    void set_defaults();

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;

    // Whether the parse found a "Server" block.
    bool server_block_seen = false;
    // How a text was read: as CP932 (or as the bytes written, for a name or comment that
    // is neither CP932 nor UTF-8 text), as UTF-8, or neither (ASCII, or not in the file).
    enum class Encoding : uint8_t { none, cp932, utf8 };
    // One text as read: its encoding, and for a UTF-8 text kept whole the field it gave
    // and the bytes it was read from, written back as they were while the field still
    // holds what they gave.
    struct Text_as_read {
        Encoding encoding = Encoding::none;
        std::string cp932, utf8;
    };
    Text_as_read password_read, name_read, comment_read;
    // Set by a read that did not take the file: why ("<file> line <n>: <what>", or what
    // failed when it could not be read at all).
    std::string fault;
};

// Reads the settings file. False with the configuration untouched and nothing printed
// when the file does not exist. False with the configuration untouched, nothing printed
// and `fault` saying why when it is there but cannot be read (no permission, not a
// regular file, a link to nothing, a read error) or cannot be taken whole (see above):
// a fault names the file's line. Otherwise the configuration holds the defaults with the
// file's values over them, the name, comment and map list are printed, the rule is copied
// into the shared state's running rule, and true.
bool load_server_cfg(const std::string& path, Server_cfg& cfg, Server_State& state);
bool load_server_cfg(const std::string& path, Server_cfg& cfg);

// The reader's work on a file's bytes already read (the loader and the fuzz target).
bool parse_server_cfg_text(std::string_view text, std::string_view label, Server_cfg& cfg, Server_State& state);

// How the reader takes one text's bytes. Text that is not valid UTF-8 is CP932 (a name or
// comment that is no CP932 text either, such as Latin-1, is kept as its bytes). Valid
// UTF-8 outside ASCII is UTF-8 when its bytes are no CP932 text; when they are CP932
// text too, for other letters, the text reads two ways: it is CP932 when its UTF-8
// reading holds letters CP932 lacks ("ﾃｽ" is C3 BD, "ý" in UTF-8) or its CP932 reading is
// half-width katakana ("ﾐｷ" is D0 B7, "з" in UTF-8), else UTF-8 ("東京" in UTF-8 is CP932
// "譚ｱ莠ｬ"). Valid UTF-8 with letters CP932 lacks whose bytes are no CP932 text cannot be
// kept (`lacking`).
struct Cfg_text_reading {
    enum class Kind : uint8_t { ascii, cp932, bytes, utf8, lacking };
    Kind kind = Kind::ascii;
    std::string field;      // the bytes the field keeps (CP932; the bytes themselves for `bytes`)
    bool two_ways = false;  // valid UTF-8 and CP932 text, for other letters
    bool utf8_lacks = false;  // two_ways, and the UTF-8 reading holds letters CP932 lacks
};
Cfg_text_reading read_cfg_text_value(std::string_view bytes);

// The password, server name and comment as the file holds them, and the encoding each
// is written in (none: ASCII).
struct Server_cfg_texts {
    std::string password, name, comment;
    Server_cfg::Encoding password_encoding = Server_cfg::Encoding::none;
    Server_cfg::Encoding name_encoding = Server_cfg::Encoding::none;
    Server_cfg::Encoding comment_encoding = Server_cfg::Encoding::none;
    // Set by server_cfg_texts: one line for each text written in another encoding than
    // it was read in (or than the file's other texts, for a text that was ASCII or
    // absent), or in UTF-8 because in CP932 it would read two ways.
    std::vector<std::string> notes;
};
// The texts as written, each on its own, so that the reader gives back the very bytes
// its field holds: in the encoding the text was read in while that gives it back (a text
// that was ASCII or absent takes the encoding of the file's other texts when they agree);
// otherwise in the form that reads one way only, CP932 before UTF-8; otherwise in the one
// that gives it back two ways. False when no form gives one back (out then holds that
// text's bytes as they are): UTF-8 bytes that are no CP932 text kept in a field.
bool server_cfg_texts(const Server_cfg& cfg, Server_cfg_texts& out);

// The file's text for a configuration, exactly as save_server_cfg writes it.
std::string server_cfg_text(const Server_cfg& cfg);

// Writes the settings file through a new temporary file beside it (written, flushed,
// renamed over path), which keeps the mode of the file replaced; a file made where
// none was is readable by its owner alone.
// A path that is a symbolic link is written through to the file it names (the link
// stays). A file the operator made read-only (no write permission for this user, or
// none for anyone) is not replaced: false, with one line saying the settings were not
// saved. False, with one line saying what failed, when it cannot be written; the file at
// path then keeps its old contents.
bool save_server_cfg(const std::string& path, const Server_cfg& cfg);
