#pragma once
// The server tick's lobby pass: connections that must go are closed, a deferred step
// whose time has come is run, then every system message waiting on channel 0 is handed
// to the handler chain of the server's state ("Unknown System Packet" when no handler
// takes it). The main loop runs one pass every few milliseconds.
#include "server/message_handlers.h"

#include <cstddef>

// The most channel-0 messages one pass handles; the rest wait for the next pass, so a
// flood cannot keep the loop from checking its deadlines and the quit request.
constexpr size_t TICK_MESSAGES_PER_PASS = 256;
// The main loop's rest between passes.
constexpr uint32_t TICK_PASS_SLEEP_MS = 4;

// One pass. Returns the number of channel-0 messages taken from the queue.
size_t server_tick_pass(Server_context& ctx, const Handler_chains& chains);

// Handle one system message (the pass's work on each; the block stays the caller's):
// the admission checks, then the chain of the current state. False when no handler
// took it (the line was printed) or it was not admitted.
bool server_handle_system_message(Server_context& ctx, const Handler_chains& chains, PacketData& message);
