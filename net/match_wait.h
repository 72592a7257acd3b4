#pragma once
// How long the start of a match waits for its clients, on both sides of the
// connection. The server cuts a player that has not said it loaded the match
// match_ready_ms after the match start; a client that has loaded waits for the
// server's "match begins" until match_begin_wait_ms after the same start, which lies
// well past the server's bound: by then the server has begun (without the slow one) or
// called the match off, or the connection is gone. Both come from here so that the
// client never gives up on a match the server still holds for a slow player.
#include <cstdint>

// The server's bound on the load, counted from the match start.
constexpr uint32_t MATCH_READY_MS = 60000;
// How much longer than that a loaded client waits for the match to begin.
constexpr uint32_t MATCH_BEGIN_MARGIN_MS = 30000;

// Tests shorten every wait of a match's start to percent (1 to 100; other values are
// kept to that range) of its length, the server's and the client's alike.
uint32_t match_ready_ms(uint32_t percent = 100);
uint32_t match_begin_wait_ms(uint32_t percent = 100);
