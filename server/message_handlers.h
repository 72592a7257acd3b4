#pragma once
// The server's handlers of channel-0 messages (connection events, lobby messages, chat,
// pings): two chains of handler functions, one for the lobby and one for a running
// match, run on each message until a handler takes it.
//
// The handlers never trust the sender: only a connection with an accepted hello may do
// more than connect, disconnect, say hello and ping; a selection changes only the
// fields a player may choose, each checked; a rule replaces the running rule only when
// it is one this server can play; every kind of message has a per-connection budget;
// failed hellos make their address's next hellos wait. Every handler runs on the main
// thread inside the tick.
#include "net/packet.h"
#include "server/connection_guard.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class INPUT_PACKET_MANAGER;
class Network;
class Player_Manager;
class Server_cfg;
class Server_Item;
class Server_network;
struct Server_State;
struct _GAMERULE;
struct _PLAYERDATA;
struct _PLAYERSLOT_EX;

// An ordered list of handlers; run calls them in order until one returns true.
template <typename Message>
class Chain_of_Responsibility {
public:
    using Handler = std::function<bool(Message&)>;

    virtual ~Chain_of_Responsibility() = default;

    void add(const char* name, Handler handler) { handlers_.push_back({name, std::move(handler)}); }
    // True when a handler took the message.
    bool run(Message& message) const {
        for (const Entry& e : handlers_)
            if (e.handler(message)) return true;
        return false;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Entry& e : handlers_) out.emplace_back(e.name);
        return out;
    }

private:
    struct Entry {
        const char* name;
        Handler handler;
    };
    std::vector<Entry> handlers_;
};

// Everything the handlers work on. The program makes one over its globals; tests make
// their own over a transport of their own.
struct Server_context {
    Server_context(Server_State& state, Server_cfg& cfg, Player_Manager& registry, INPUT_PACKET_MANAGER& collector,
                   Server_network& net, Network& transport, uint32_t hello_timeout_ms);

    Server_State& state;
    Server_cfg& cfg;
    Player_Manager& registry;
    INPUT_PACKET_MANAGER& collector;
    Server_network& net;
    Network& transport;
    Connection_guard guard;
    // The map folders found in the server's map folder (list_map_folders): the maps a
    // client's rule may choose.
    std::vector<std::string> installed_maps;

    // The clock of deadlines and budgets (monotonic milliseconds).
    std::function<uint64_t()> now_ms;
    // The match start, run by the selection handler when nobody is selecting any more
    // and at least one player has selected; true when the match was started. Empty:
    // this build has no match start, the players stay selected in the lobby.
    std::function<bool(Server_context&)> match_start;
    // The machine of a match slot for "#set"/"#get" (null: no match world, or none).
    std::function<_PLAYERDATA*(int32_t slot)> machine_of_slot;
    // The running match's part of a tick pass, run after the system messages while the
    // server state is SERVER_STATE_GAME. Empty: this build runs no match.
    std::function<void(Server_context&)> match_pass;

    // A one-shot step the tick runs once its time has come (the match start's state
    // change one second after the start table). While one is pending the tick leaves
    // channel 0 alone, so no message is handled before it, as if the server had waited.
    struct Deferred {
        uint64_t due_ms;
        std::function<void(Server_context&)> run;
    };
    std::optional<Deferred> deferred;

    // Whether the "all ready" forward of the running match has been sent (so a removal
    // that leaves everyone ready sends it once, not again).
    bool ready_forwarded = false;
    // The server state the tick saw last (it resets ready_forwarded on a change).
    int32_t seen_state = 0;
};

using Handler_chain = Chain_of_Responsibility<PacketData>;
using Handler_chains = std::map<int32_t, Handler_chain>;

// The lobby chain (SERVER_STATE_LOBBY) and the game chain (SERVER_STATE_GAME), bound to
// the context; the context's state is set to the lobby.
Handler_chains build_handler_chains(Server_context& ctx);

// The checks before a chain runs: a connection without a player sends only connection
// events, hellos and pings; the length is the type's (a type the protocol does not have
// goes on to the chain, which takes none of it); and every message stays within the
// sender's budget of its kind. False: the message is dropped (counted).
bool admit_message(Server_context& ctx, const PacketData& message);

// A player leaves a running match: its id goes back, its slot leaves the collector when
// it plays, it leaves the registry, and the others are told. Nothing for a connection
// without a player. The caller closes the connection when it cut the client.
void gaming_disconnect(Server_context& ctx, uint32_t socket);

// The match start of the lobby: runs ctx.match_start when there is one ("no match start"
// line and false otherwise).
bool run_match_start(Server_context& ctx);

// After a player left: in the lobby a selection that is now complete starts the match;
// in a match, everyone now ready gets the ready forward once.
void recheck_after_removal(Server_context& ctx);

// Why a received rule cannot replace the running rule; empty when it can. Checked:
// at least one machine allowed, the map a map file name whose number is the rule's and
// either the running rule's map or one of the installed map folders (any map the
// server can load, whether in the rotation list or not), and every number within its
// limit (server/value_limits.h).
std::string rule_refusal(const _GAMERULE& rule, const _GAMERULE& running, const std::vector<std::string>& installed_maps);

// Why a selection cannot be taken; empty when it can: the requested state 1, 2 or 3,
// the machine one the rule allows (or random, when any is allowed), variant and colour
// 0 to 3, team 0 to 7.
std::string selection_refusal(const _PLAYERSLOT_EX& entry, const _GAMERULE& rule);
