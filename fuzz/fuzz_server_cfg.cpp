// The server's settings file is edited by hand: whatever it holds, a read either refuses
// it, naming a line, with the configuration left exactly as it was, or ends with every
// number inside its limits, every text field terminated, a password a client can send,
// a map list of one to the most names (the default map when the file names none), and
// what it reads written back and read again unchanged.
#include "fuzz/fuzz_common.h"
#include "game/core/random_source.h"
#include "platform/os/cp932.h"
#include "server/server_app.h"
#include "server/server_cfg.h"
#include "server/server_state.h"
#include "server/value_limits.h"

#include <cstring>
#include <string_view>

namespace {

void check_within(const char* key, double value) {
    if (!value_within(find_value_limit(key), value)) __builtin_trap();
}

void check_terminated(const char* field, size_t size) {
    if (!std::memchr(field, 0, size)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    Seeded_random random(7);
    Server_cfg cfg;
    cfg.random = &random;
    cfg.set_defaults();
    Server_State state;
    const std::string before = server_cfg_text(cfg);
    if (!parse_server_cfg_text(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", cfg, state)) {
        if (cfg.fault.rfind("fuzz line ", 0) != 0 || server_cfg_text(cfg) != before) __builtin_trap();
        return 0;
    }
    // A file naming no map plays the default one, as the program does after reading.
    server_fill_default_map(cfg);

    const Server_Item& s = cfg.item;
    const _GAMERULE& r = s.rule;
    check_within("game_type", r.game_type);
    check_within("game_time", r.game_time);
    check_within("game_win", r.game_win);
    check_within("game_team", r.game_team);
    check_within("game_bgm", r.game_bgm);
    check_within("game_flg", r.game_flg);
    check_within("game_player_num", r.game_player_num);
    check_within("game_dash", r.game_dash);
    check_within("game_hp", r.game_hp);
    check_within("game_shot", r.game_shot);
    check_within("game_cpulv", r.game_cpulv);
    check_within("key_rate", r.key_rate);
    check_within("delay", r.delay);
    check_within("item_flg", r.item_flg);
    check_within("item_time", r.item_time);
    check_within("game_port", s.game_port);
    check_within("max_player", s.max_player);
    check_terminated(s.server_password, sizeof s.server_password);
    check_terminated(s.server_name, sizeof s.server_name);
    check_terminated(s.comment, sizeof s.comment);
    check_terminated(r.mapname, sizeof r.mapname);
    if (!qv::cp932_valid(std::string_view(s.server_password, strnlen(s.server_password, sizeof s.server_password))))
        __builtin_trap();
    if (s.map_names.names.empty() || s.map_names.names.size() > SERVER_MAX_MAPS) __builtin_trap();
    for (const std::string& name : s.map_names.names) {
        int32_t number = 0;
        if (!map_number_of(name, number)) __builtin_trap();
    }

    // What was read survives a write and a second read.
    const std::string text = server_cfg_text(cfg);
    Server_cfg again;
    again.random = &random;
    if (!parse_server_cfg_text(text, "fuzz", again, state)) __builtin_trap();
    if (server_cfg_text(again) != text) __builtin_trap();
    // Each text is read back in the encoding it was written in (none for ASCII), and as
    // the very bytes its field held.
    Server_cfg_texts written;
    if (!server_cfg_texts(cfg, written)) __builtin_trap();
    if (again.password_read.encoding != written.password_encoding ||
        again.name_read.encoding != written.name_encoding || again.comment_read.encoding != written.comment_encoding)
        __builtin_trap();
    if (std::strcmp(again.item.server_name, s.server_name) != 0 ||
        std::strcmp(again.item.server_password, s.server_password) != 0 ||
        std::strcmp(again.item.comment, s.comment) != 0)
        __builtin_trap();

    // Texts changed after the read, as the settings dialog changes them (any CP932 text,
    // here made of the input's first bytes): whenever the writer writes them, they read
    // back as the very same bytes.
    std::string typed;
    for (size_t i = 0; i < size && typed.size() < 24; ++i)
        if (data[i] != '"' && data[i] != '\r' && data[i] != '\n' && data[i] != 0) typed += static_cast<char>(data[i]);
    while (!typed.empty() && !qv::cp932_valid(typed)) typed.pop_back();
    const size_t half = qv::cp932_cut_length(typed, typed.size() / 2);
    Server_Item::set_text(cfg.item.server_name, sizeof cfg.item.server_name, "server_name", typed.substr(0, half));
    Server_Item::set_text(cfg.item.server_password, sizeof cfg.item.server_password, "server_password",
                          typed.substr(half));
    Server_cfg_texts texts;
    if (server_cfg_texts(cfg, texts)) {
        Server_cfg edited;
        edited.random = &random;
        if (!parse_server_cfg_text(server_cfg_text(cfg), "fuzz", edited, state)) __builtin_trap();
        const Server_Item& e = edited.item;
        if (std::strcmp(e.server_name, s.server_name) != 0 || std::strcmp(e.server_password, s.server_password) != 0 ||
            std::strcmp(e.comment, s.comment) != 0)
            __builtin_trap();
    }
    return 0;
}
