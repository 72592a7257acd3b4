#pragma once
// The status window's text: the server's name on the first line, then one line per
// player of the registry in key order (id, name, connection, ping, what the player is
// doing). Built under the player lock, since the network threads may remove a player.
#include <cstddef>
#include <string>
#include <string_view>

class Player_Manager;

// The most bytes the text holds (CP932). What does not fit is cut on a character
// boundary: a long server name first leaves room for no player line, and the lines
// stop where the bound is reached.
inline constexpr size_t STATUS_TEXT_MAX = 1023;
inline constexpr const char* STATUS_CAPTION = "Quorvane対戦サーバ";
inline constexpr const char* STATUS_LOADING = "ロード中";
inline constexpr const char* STATUS_QUIT = "終了";

// The text (CP932) for a server name (CP932) and the registry.
std::string build_status_text(std::string_view server_name, Player_Manager& registry);
