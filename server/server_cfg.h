#pragma once
// The server's settings file "server.cfg": the rules of its matches, its map list and
// its own settings (port, password, player limit, name, comment, list registration).
// Read with the text-block parsers below, written line by line in a fixed layout.
//
// The server reads a file only when it can take every line of it for certain: one line it
// cannot take (an unknown key or block, a value out of its limits, a block not closed, a
// double quote inside a value, a server_password line it did not read) refuses the whole
// file, and the caller keeps what it had. When its texts (password, name, comment) are
// all valid UTF-8 and one has letters outside ASCII, they are taken as UTF-8: kept in
// CP932, as the clients send and show them, and written back in UTF-8 as they were.
// Otherwise they are kept as the bytes written; a password must then be CP932. The
// writer writes the texts so that this reading gives them back as they are (see
// server_cfg_texts).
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
    // The encoding of the file's texts, set by a read; the writer writes in it.
    enum class Encoding : uint8_t { cp932, utf8 };
    Encoding encoding = Encoding::cp932;
    // A text of a UTF-8 file as the file held it and as CP932: written back as it was
    // while its field still holds what it was read as.
    struct Text_as_read {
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

// The password, server name and comment as the file holds them, and their encoding.
struct Server_cfg_texts {
    std::string password, name, comment;
    Server_cfg::Encoding encoding = Server_cfg::Encoding::cp932;
};
// The texts as written: in the encoding the configuration was read in while they read
// back in it as the very bytes the fields hold, else in the other. False when neither
// gives them back (out then holds the bytes as they are): UTF-8 bytes that are no CP932
// text beside texts that make the reader take the file as UTF-8.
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
