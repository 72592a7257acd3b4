#include "server/server_tick.h"

#include "net/network.h"
#include "net/packet_pool.h"
#include "net/player_manager.h"
#include "platform/os/console.h"
#include "server/player_queries.h"
#include "server/server_state.h"

bool server_handle_system_message(Server_context& ctx, const Handler_chains& chains, PacketData& message) {
    if (!admit_message(ctx, message)) return false;
    const auto chain = chains.find(ctx.state.server_state);
    if (chain != chains.end() && chain->second.run(message)) return true;
    qv::console_write("Unknown System Packet\n");
    return false;
}

namespace {

// A match that starts has its ready forward still to come.
void note_state(Server_context& ctx) {
    if (ctx.state.server_state == ctx.seen_state) return;
    ctx.seen_state = ctx.state.server_state;
    ctx.ready_forwarded = false;
}

} // namespace

size_t server_tick_pass(Server_context& ctx, const Handler_chains& chains) {
    if (ctx.state.server_running != 1) return 0;
    if (!ctx.transport.event_thread_active()) return 0;
    const uint64_t now = ctx.now_ms();

    // Connections whose hello never came, and refused ones whose text has gone out.
    for (const uint32_t socket : ctx.guard.due_closes(now)) {
        if (Server_players(ctx.registry).has_socket(socket)) continue;
        qv::console_printf("closed sock=%x: no accepted hello\n", socket);
        ctx.transport.close_connection(socket);
    }

    if (ctx.deferred) {
        if (now < ctx.deferred->due_ms) return 0;
        Server_context::Deferred step = std::move(*ctx.deferred);
        ctx.deferred.reset();
        step.run(ctx);
    }
    note_state(ctx);

    size_t taken = 0;
    Receive_queues& queues = ctx.transport.queues();
    while (taken < TICK_MESSAGES_PER_PASS) {
        PacketData* message = queues.pop(0);
        if (!message) break;
        ++taken;
        server_handle_system_message(ctx, chains, *message);
        release_packet(message);
        note_state(ctx);
        // A step deferred by a handler holds the rest of the queue back until it ran.
        if (ctx.deferred) break;
    }
    return taken;
}
