#pragma once
// The server's settings file "server.cfg": the rules of its matches, its map list and
// its own settings (port, password, player limit, name, comment, list registration).
// Read with the text-block parsers below, written line by line in a fixed layout.
//
// Every number read is checked against the shared limits (server/value_limits.h); a
// refused value keeps the default with one console line. Texts are kept as the bytes
// the operator wrote, whatever their encoding. A damaged file (binary bytes, a settings
// block cut short) is read up to the damage, with one line; one too large is refused as
// a whole.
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

    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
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

    // Stores a text into the password, name or comment field byte for byte (the bytes
    // are never taken for characters of one code page). A text longer than the field
    // keeps its first field_size - 1 bytes, with one line. Refused with one line (false,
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
    bool read_line(const Token_list&, Line_pos&, Line_pos) override { return ignore_line(); }

    // Whether the last parse found a "Server" block, and whether that block was closed.
    bool server_block_seen = false;
    bool server_block_closed = false;
    // Set by the last read of a file: it was read whole and held no "Server" block the
    // reader could find (so the settings are the defaults).
    bool no_server_block = false;
    // Set by the last read of a file: it is there but could not be read; what failed.
    std::string unreadable;
    // Set by the last read of a file: it was damaged (or too large) and a server_password
    // line lies in what could not be read, so the password the operator set is unknown.
    bool password_unread = false;
};

// Reads the settings file. False, with the configuration untouched and nothing printed,
// when the file does not exist; false with the configuration untouched, nothing printed
// and `unreadable` saying what failed when it is there but cannot be read (no permission,
// not a regular file, a read error). A file that is damaged (cut short inside its
// settings block, or with a line no writer makes: binary bytes) prints
// "設定ファイル[<name>]読み込みエラー" and returns false, the configuration holding the
// defaults with what was read before the damage over them (a file over the largest size:
// the defaults alone); `password_unread` says whether a server_password line was among
// what could not be read. A file without a "Server" block the reader finds (the block on
// the first line, which is never read, or under another name) is damaged too: the same
// line, false, the defaults, and no_server_block set. Otherwise the configuration holds
// the defaults with the file's accepted values over them, the name, comment and map list
// are printed, the rule is copied into the shared state's running rule, and true.
bool load_server_cfg(const std::string& path, Server_cfg& cfg, Server_State& state);
bool load_server_cfg(const std::string& path, Server_cfg& cfg);

// After load_server_cfg returned false: when the file is there (damaged or without its
// block), it is kept beside itself as "<path>.bad" (".bad.2" ... when
// taken) before anything is written over it, with one line saying so (and, from the
// configuration read, whether its block was missing). True when the file may be written
// (there is none, or it was kept); false, with the line saying why, when no copy could
// be made: the file must then stay as it is.
bool keep_damaged_server_cfg(const std::string& path, const Server_cfg& cfg);

// The reader's work on a file's bytes already read (the loader and the fuzz target).
bool parse_server_cfg_text(std::string_view text, std::string_view label, Server_cfg& cfg, Server_State& state);

// The file's text for a configuration, exactly as save_server_cfg writes it.
std::string server_cfg_text(const Server_cfg& cfg);

// Writes the settings file through "<path>.tmp" (written, flushed, renamed over path).
// A file the operator made read-only (no write permission for this user, or none for
// anyone) is not replaced: false, with one line saying the settings were not saved.
// False, with one line saying what failed, when it cannot be written; the file at path
// then keeps its old contents.
bool save_server_cfg(const std::string& path, const Server_cfg& cfg);
