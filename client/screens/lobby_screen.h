#pragma once
// The network lobby: the machine selection, the participant list, the rule panel,
// chat and pings until the server starts a match.
#include <cstdint>

class Game_Scene;

// Updates between the lobby's pings (frame_counter multiples).
inline constexpr uint32_t LOBBY_PING_FRAMES = 600;
