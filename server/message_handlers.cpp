#include "server/message_handlers.h"

#include "data/text_block.h"
#include "game/records/rule_records.h"
#include "net/messages.h"
#include "net/network.h"
#include "net/packet_types.h"
#include "net/player_manager.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"
#include "server/input_collector.h"
#include "server/param_registry.h"
#include "server/player_queries.h"
#include "server/server_cfg.h"
#include "server/server_network.h"
#include "server/server_state.h"
#include "server/value_limits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// The longest "#get" answer sent back: the chat line of the answer keeps 39 characters.
constexpr size_t GET_ANSWER_MAX = 39;
// Machine choices of a rule (game_usechara 0 to 8); the tenth byte is not a choice.
constexpr int MACHINE_CHOICES = 9;

std::string utf8(std::string_view cp932) { return qv::cp932_to_utf8(cp932); }

// "N/A" for an empty field, as the hello line shows it.
std::string shown_or_na(std::string_view cp932) { return cp932.empty() ? std::string("N/A") : utf8(cp932); }

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

bool machine_allowed(const _GAMERULE& rule, int32_t machine) {
    for (int c = 0; c < MACHINE_CHOICES; ++c)
        if (rule.game_usechara[c] && (machine == CHARACTER_RANDOM || machine_of_menu_index(c) == machine)) return true;
    return false;
}

uint64_t now(Server_context& ctx) { return ctx.now_ms ? ctx.now_ms() : qv::monotonic_ms(); }

void send_to(Server_context& ctx, uint32_t socket, const PacketData& message) { ctx.net.send_packet(socket, message); }

// To every player but `excluded` (0: everyone).
void broadcast(Server_context& ctx, uint32_t excluded, const PacketData& message) {
    ctx.net.queue_send(excluded, message, BROADCAST_ALL);
}

void send_text(Server_context& ctx, uint32_t socket, std::string_view cp932) {
    PacketData out;
    make_text_message(out, cp932);
    send_to(ctx, socket, out);
}

void send_entry_of(Server_context& ctx, uint32_t socket, const _PLAYERSLOT_EX& entry, bool to_everyone) {
    PacketData out;
    make_player_entry(out, entry);
    if (to_everyone) broadcast(ctx, 0, out);
    else send_to(ctx, socket, out);
}

bool has_player(Server_context& ctx, uint32_t socket) { return Server_players(ctx.registry).has_socket(socket); }

// Removal of a lobby player: its id back, the entry gone, the others told.
void lobby_remove(Server_context& ctx, uint32_t socket, bool say) {
    const int32_t id = Server_players(ctx.registry).remove_player(socket, ctx.collector, say);
    if (id < 0) return;
    if (!say) ctx.guard.unsaid(Connection_guard::Unsaid::leave);
    PacketData left;
    make_player_left(left, static_cast<uint32_t>(id));
    broadcast(ctx, socket, left);
    recheck_after_removal(ctx);
}

// Everyone ready: the ready message goes to every player in key order, the sender too.
void forward_ready(Server_context& ctx, const PacketData& ready) {
    std::lock_guard<std::recursive_mutex> hold(ctx.registry.lock);
    for (const auto& [socket, player] : ctx.registry.players) ctx.net.send_packet(socket, ready);
    ctx.ready_forwarded = true;
}

// ---- handlers ------------------------------------------------------------------------

bool conn(Server_context& ctx, PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_CONNECT) return false;
    ctx.guard.connected(p.socket, now(ctx), ctx.transport.peer_address(p.socket));
    if (ctx.guard.says(p.socket)) qv::console_write("Proc:conn\n");
    return true;
}

bool lobby_disconnect(Server_context& ctx, PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_DISCONNECT) return false;
    const bool say = ctx.guard.says(p.socket);
    if (say) qv::console_printf("Proc:DISCONNECT sock=%x\n", p.socket);
    ctx.state.regist_refresh = 1;
    ctx.guard.gone(p.socket);
    lobby_remove(ctx, p.socket, say);
    return true;
}

bool hello(Server_context& ctx, PacketData& p, bool in_match) {
    if (packet_type(p) != PACKET_TYPE_CLIENT_HELLO) return false;
    const uint32_t socket = p.socket;
    // A registered player that says hello again keeps its place and is never held up.
    const bool joined = has_player(ctx, socket);
    // After a few failed hellos from its address, or beyond the hellos an address may
    // say in a second, a hello waits: it is kept and taken up again at the end of the wait
    // it met (a kept hello taken up does not wait again). One that would pass keeps its
    // connection's place meanwhile; one that would fail does not.
    const Client_hello_fields h = read_client_hello(p);
    const bool taken_up = ctx.guard.take_released(socket);
    if (!joined && !taken_up &&
        (ctx.guard.hello_waits(socket, now(ctx)) || ctx.guard.join_waits(socket, now(ctx)))) {
        const bool passes =
            check_client_hello(h, ctx.cfg.item.server_password, ctx.registry, socket) == Hello_verdict::accepted;
        ctx.guard.hold_hello(socket, p, now(ctx), passes);
        if (passes) ctx.transport.set_hello_passed(socket);
        else ctx.transport.set_hello_failed(socket);
        return true;
    }
    const bool say = ctx.guard.says(socket);
    if (say) {
        qv::console_write(std::string(in_match ? "client_hello3 " : "") + "init:gameid(" + hex(h.game_id) + ") version(" +
                          std::to_string(h.version) + ") name(" + shown_or_na(h.name) + ") serverpassword(" +
                          shown_or_na(h.password) + ") sock=" + hex(socket) + "\n");
        const qv::Local_time t = qv::local_time_now();
        qv::console_printf("%d月 %d日  %d時 %d分\n", t.month, t.day, t.hour, t.minute);
    }

    const Hello_verdict verdict = check_client_hello(h, ctx.cfg.item.server_password, ctx.registry, socket);
    if (verdict != Hello_verdict::accepted) {
        send_text(ctx, socket, hello_refusal_text(verdict));
        // A connection refused at its hello is closed once its text has gone out, and
        // its address has one failure more.
        if (!joined) {
            ctx.guard.refused(socket, now(ctx));
            ctx.guard.hello_failed(socket, now(ctx));
            ctx.transport.set_hello_failed(socket);
        }
        return true;
    }
    // The room's places are for players: connections still to say hello take none, so
    // the last place goes to the first accepted hello.
    const int id = ctx.registry.count() < SERVER_ROOM_LIMIT ? ctx.registry.ids.get(say) : -1;
    if (id < 0) {
        send_text(ctx, socket, text_of(TEXT_SERVER_FULL));
        ctx.guard.refused(socket, now(ctx));
        ctx.transport.set_hello_failed(socket);
        return true;
    }
    if (say) qv::console_printf("id=%d\n", id);
    else if (!joined) ctx.guard.unsaid(Connection_guard::Unsaid::join);
    {
        std::lock_guard<std::recursive_mutex> hold(ctx.registry.lock);
        Player& player = ctx.registry.add(socket);
        std::memset(static_cast<void*>(&player.entry), 0, sizeof player.entry);
        // No slot until a match start gives one, so no lookup by slot finds a newcomer.
        player.set_authority(id, -1, CHARASELECT_STATE_PLAYER_WATCHING, 0);
        player.lag_mark = 0;
        player.ready = 0;
        std::memcpy(player.entry.slot.name, h.name.data(), std::min(h.name.size(), sizeof player.entry.slot.name - 1));
        std::memcpy(player.client_key, h.client_key, sizeof player.client_key);
    }
    ctx.guard.accepted(socket);
    ctx.transport.set_admitted(socket);

    PacketData out;
    make_hello_reply(out, ctx.registry, in_match ? JOIN_KIND_MATCH_RUNNING : JOIN_KIND_LOBBY, static_cast<uint32_t>(id));
    send_to(ctx, socket, out);
    if (!in_match) {
        make_game_rule(out, ctx.state.running_rule);
        send_to(ctx, socket, out);
    }
    if (make_player_joined(out, ctx.registry, socket)) broadcast(ctx, socket, out);
    ctx.state.regist_refresh = 1;
    return true;
}

bool character_select_state_change(Server_context& ctx, PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_CLIENT_SELECT_STATE) return false;
    qv::console_write("Proc:character_select_state_change\n");
    const uint32_t socket = p.socket;
    const _PLAYERSLOT_EX wanted = read_entry(packet_payload(p));
    _PLAYERSLOT_EX entry;
    {
        std::lock_guard<std::recursive_mutex> hold(ctx.registry.lock);
        Player* player = ctx.registry.find(socket);
        if (!player) return true;
        const std::string why = selection_refusal(wanted, ctx.state.running_rule);
        if (!why.empty()) {
            qv::console_printf("selection refused sock=%x: %s\n", socket, why.c_str());
            // The sender's view of itself is put right.
            send_entry_of(ctx, socket, player->entry, false);
            return true;
        }
        // The entry as the client sent it, its battle record and ping included; id,
        // slot, score and name stay the server's, the state is the one asked for.
        player->take_client_entry(wanted);
        player->set_authority(player->id, player->slot, wanted.slot.state, player->score);
        const int32_t state = wanted.slot.state;
        if ((state == CHARASELECT_STATE_PLAYER_SELECTING || state == CHARASELECT_STATE_PLAYER_SELECTED) &&
            static_cast<int64_t>(Server_players(ctx.registry).count_participants()) > ctx.state.participant_limit) {
            player->set_authority(player->id, player->slot, CHARASELECT_STATE_PLAYER_WATCHING, player->score);
            send_text(ctx, socket, text_of(TEXT_TOO_MANY_PARTICIPANTS));
            return true;
        }
        entry = player->entry;
    }
    if (ctx.state.server_state == static_cast<int32_t>(SERVER_STATE_LOBBY) &&
        Server_players(ctx.registry).selection_complete() && run_match_start(ctx))
        return true;
    send_entry_of(ctx, socket, entry, true);
    return true;
}

bool character_select_state_change2(Server_context& ctx, PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_CLIENT_SELECT_STATE) return false;
    qv::console_write("Proc:character_select_state_change2\n");
    // A selection sent as the match started crossed the switch: the match began with
    // the sender playing or watching, as the server holds it. The sender is told that
    // entry (a client in its match's load takes an error text for the end of its
    // connection, and would never say it is ready); it selects again in the next lobby.
    _PLAYERSLOT_EX entry;
    {
        std::lock_guard<std::recursive_mutex> hold(ctx.registry.lock);
        const Player* player = ctx.registry.find(p.socket);
        if (!player) {
            send_text(ctx, p.socket, text_of(TEXT_SELECT_DURING_MATCH));
            return true;
        }
        entry = player->entry;
    }
    send_entry_of(ctx, p.socket, entry, false);
    return true;
}

bool client_disconnect(Server_context& ctx, PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_CLIENT_DISCONNECT) return false;
    qv::console_printf("client DISCONNECT sock=%x\n", p.socket);
    PacketData out{};
    packet_frame(out, PACKET_TYPE_SERVER_DISCONNECT, 0, 0);
    send_to(ctx, p.socket, out);
    ctx.state.regist_refresh = 1;
    return true;
}

// "#set" / "#get" from the sender; false when the text is no such command.
bool parameter_chat(Server_context& ctx, uint32_t socket, std::string_view text) {
    Token_list tokens;
    tokenize_line(text, tokens);
    if (tokens.empty() || (tokens[0] != "#set" && tokens[0] != "#get")) return false;
    const bool set = tokens[0] == "#set";
    std::lock_guard<std::recursive_mutex> hold(ctx.registry.lock);
    Player* player = ctx.registry.find(socket);
    if (!player) {
        qv::console_write("playerがいない\n");
        return true;
    }
    const int32_t slot = player->slot;
    Param_target target{ctx.state.running_rule};
    if (player->state == CHARASELECT_STATE_PLAYER_PLAYING && ctx.machine_of_slot)
        target.player = ctx.machine_of_slot(slot);
    const Parameter_registry& registry = parameter_registry();
    // Each console line of a command ends before the registry's own lines begin.
    if (set) {
        qv::console_printf("SET id=%d\n", slot);
        const bool ok = registry.set_parameter(tokens, target, param_console_stdout);
        qv::console_printf("SET id=%d %s\n", slot, ok ? "true" : "false");
        return true;
    }
    qv::console_printf("GET id=%d\n", slot);
    const std::string answer = registry.get_parameter(tokens, target, param_console_stdout);
    if (answer.empty()) {
        // "#get" without a name, or with one too short to be one: there is nothing to
        // answer, and an empty chat line would say nothing to the sender.
        qv::console_write("GET: no parameter name; nothing sent\n");
        return true;
    }
    _CHATDATA chat{};
    std::memcpy(chat.name, "SYS", 3);
    const size_t keep = qv::cp932_cut_length(answer, GET_ANSWER_MAX);
    std::memcpy(chat.text, answer.data(), keep);
    PacketData out;
    make_chat_data(out, chat);
    send_to(ctx, socket, out);
    return true;
}

bool chat_data(Server_context& ctx, PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_CHAT_DATA) return false;
    const _CHATDATA chat = read_chat_data(p);
    const std::string_view name = field_text(chat.name, sizeof chat.name);
    const std::string_view text = field_text(chat.text, sizeof chat.text);
    qv::console_write("chat_data NAME:" + utf8(name) + " MSG:" + utf8(text) + "\n");
    if (parameter_chat(ctx, p.socket, text)) return true;
    broadcast(ctx, 0, p);
    return true;
}

bool game_rule(Server_context& ctx, PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_GAME_RULE) return false;
    qv::console_write("Proc:game rule\n");
    _GAMERULE rule = read_game_rule(p);
    const std::string why = rule_refusal(rule, ctx.state.running_rule, ctx.installed_maps);
    PacketData out;
    if (!why.empty()) {
        qv::console_printf("rule refused sock=%x: %s\n", p.socket, why.c_str());
        // The sender's panel goes back to the rule that stands.
        make_game_rule(out, ctx.state.running_rule);
        send_to(ctx, p.socket, out);
        return true;
    }
    // Text fields the rule carries out to every client are kept terminated.
    for (_PLAYERSLOT& slot : rule.slots) slot.name[sizeof slot.name - 1] = 0;
    ctx.state.running_rule = rule;
    make_game_rule(out, ctx.state.running_rule);
    broadcast(ctx, 0, out);
    return true;
}

bool packet_error(Server_context&, PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_ERROR) return false;
    qv::console_write("Proc:packet_error " + utf8(read_text_message(p)) + "\n");
    return true;
}

bool ping(Server_context& ctx, PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_PING) return false;
    PacketData out;
    make_ping_reply(out, wire_u32(packet_payload(p)));
    send_to(ctx, p.socket, out);
    return true;
}

bool gaming_disconnect_packet(Server_context& ctx, PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_DISCONNECT) return false;
    gaming_disconnect(ctx, p.socket);
    ctx.guard.gone(p.socket);
    return true;
}

bool client_ready(Server_context& ctx, PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_CLIENT_READY) return false;
    qv::console_printf("Proc:client_ready = %x \n", p.socket);
    Server_players players(ctx.registry);
    players.set_ready(p.socket);
    if (players.all_ready()) {
        qv::console_write("all ready !!!\n");
        forward_ready(ctx, p);
    }
    return true;
}

// Which budget a message draws on: every type a peer can send has one; only the
// connection events, which the server's own transport makes, have none.
std::optional<Traffic> traffic_of(uint32_t type) {
    switch (type) {
    case PACKET_TYPE_CONNECT:
    case PACKET_TYPE_DISCONNECT: return std::nullopt;
    case PACKET_TYPE_CHAT_DATA: return Traffic::chat;
    case PACKET_TYPE_GAME_RULE: return Traffic::rule;
    case PACKET_TYPE_PING: return Traffic::ping;
    case PACKET_TYPE_CLIENT_HELLO: return Traffic::hello;
    case PACKET_TYPE_CLIENT_READY: return Traffic::ready;
    case PACKET_TYPE_CLIENT_SELECT_STATE: return Traffic::select;
    case PACKET_TYPE_CLIENT_DISCONNECT: return Traffic::leave;
    case PACKET_TYPE_ERROR: return Traffic::error;
    default: return Traffic::unexpected;
    }
}

bool allowed_before_hello(uint32_t type) {
    return type == PACKET_TYPE_CONNECT || type == PACKET_TYPE_DISCONNECT || type == PACKET_TYPE_CLIENT_HELLO ||
           type == PACKET_TYPE_PING;
}

std::string limit_refusal(const char* key, double value) {
    const Value_limit* limit = find_value_limit(key);
    if (value_within(limit, value)) return {};
    return std::string(key) + " " + std::to_string(static_cast<long long>(value)) + " is out of range";
}

} // namespace

Server_context::Server_context(Server_State& state_, Server_cfg& cfg_, Player_Manager& registry_,
                               INPUT_PACKET_MANAGER& collector_, Server_network& net_, Network& transport_,
                               uint32_t hello_timeout_ms)
    : state(state_), cfg(cfg_), registry(registry_), collector(collector_), net(net_), transport(transport_),
      guard(hello_timeout_ms), now_ms([] { return qv::monotonic_ms(); }) {}

Handler_chains build_handler_chains(Server_context& ctx) {
    auto bind = [&ctx](bool (*fn)(Server_context&, PacketData&)) {
        return [&ctx, fn](PacketData& p) { return fn(ctx, p); };
    };
    Handler_chains chains;
    Handler_chain& lobby = chains[static_cast<int32_t>(SERVER_STATE_LOBBY)];
    lobby.add("conn", bind(conn));
    lobby.add("DISCONNECT", bind(lobby_disconnect));
    lobby.add("client_hello", [&ctx](PacketData& p) { return hello(ctx, p, false); });
    lobby.add("character_select_state_change", bind(character_select_state_change));
    lobby.add("client_disconnect", bind(client_disconnect));
    lobby.add("chat_data", bind(chat_data));
    lobby.add("game_rule", bind(game_rule));
    lobby.add("packet_error", bind(packet_error));
    lobby.add("ping", bind(ping));

    Handler_chain& game = chains[static_cast<int32_t>(SERVER_STATE_GAME)];
    game.add("conn", bind(conn));
    game.add("gaming_disconnect_packet", bind(gaming_disconnect_packet));
    game.add("client_ready", bind(client_ready));
    game.add("client_hello3", [&ctx](PacketData& p) { return hello(ctx, p, true); });
    game.add("character_select_state_change2", bind(character_select_state_change2));
    game.add("client_disconnect", bind(client_disconnect));
    game.add("chat_data", bind(chat_data));
    game.add("packet_error", bind(packet_error));
    game.add("ping", bind(ping));

    ctx.state.server_state = static_cast<int32_t>(SERVER_STATE_LOBBY);
    return chains;
}

bool admit_message(Server_context& ctx, const PacketData& message) {
    const uint32_t type = packet_type(message);
    const uint32_t socket = message.socket;
    const uint64_t t = now(ctx);
    if (!allowed_before_hello(type) && !has_player(ctx, socket)) {
        ctx.guard.drop(socket, Traffic::unregistered, t);
        return false;
    }
    // A length its type never has: the line that says so for the sender's first few,
    // a count after. A type the protocol does not have reaches no handler, whatever its
    // length: the chain's "Unknown System Packet" line tells it, on its own budget.
    if (packet_length_rule(type) && !packet_length_fits(type, packet_length(message))) {
        if (ctx.guard.allow(socket, Traffic::malformed, t)) packet_length_accept(message);
        // A hello that cannot be read as one keeps its connection no place.
        if (type == PACKET_TYPE_CLIENT_HELLO && !has_player(ctx, socket)) ctx.transport.set_hello_failed(socket);
        return false;
    }
    if (const std::optional<Traffic> kind = traffic_of(type)) return ctx.guard.allow(socket, *kind, t);
    return true;
}

void gaming_disconnect(Server_context& ctx, uint32_t socket) {
    {
        std::lock_guard<std::recursive_mutex> hold(ctx.registry.lock);
        Player* player = ctx.registry.find(socket);
        if (!player) return;
        // A player of the match is always told; a watcher's lines go with its connection's.
        const bool plays = player->state == CHARASELECT_STATE_PLAYER_PLAYING;
        const bool say = plays || ctx.guard.says(socket);
        if (say) qv::console_printf("gaming DISCONNECT sock=%x ID=%d\n", socket, player->id);
        else ctx.guard.unsaid(Connection_guard::Unsaid::leave);
        ctx.state.regist_refresh = 1;
        if (plays) qv::console_write("  CHARASELECT_STATE_PLAYER_PLAYING\n");
        // One step under the lock: the slot, the id and the entry go together, so the
        // send thread's give-up of the same client finds nothing left to remove.
        const int32_t id = Server_players(ctx.registry).remove_player(socket, ctx.collector, say);
        if (id < 0) return;
        PacketData left;
        make_player_left(left, static_cast<uint32_t>(id));
        broadcast(ctx, socket, left);
    }
    recheck_after_removal(ctx);
}

bool run_match_start(Server_context& ctx) {
    if (!ctx.match_start) {
        qv::console_write("no match start in this build: the selected players wait in the lobby\n");
        return false;
    }
    return ctx.match_start(ctx);
}

void recheck_after_removal(Server_context& ctx) {
    Server_players players(ctx.registry);
    if (ctx.state.server_state == static_cast<int32_t>(SERVER_STATE_LOBBY)) {
        if (!ctx.deferred && players.selection_complete()) run_match_start(ctx);
        return;
    }
    if (ctx.ready_forwarded || !players.all_ready()) return;
    bool anyone_ready = false;
    {
        std::lock_guard<std::recursive_mutex> hold(ctx.registry.lock);
        for (const auto& [socket, player] : ctx.registry.players) anyone_ready = anyone_ready || player->ready == 2;
    }
    if (!anyone_ready) return;
    qv::console_write("all ready !!!\n");
    PacketData ready;
    make_client_ready(ready);
    forward_ready(ctx, ready);
}

std::string rule_refusal(const _GAMERULE& rule, const _GAMERULE& running, const std::vector<std::string>& installed_maps) {
    if (!machine_allowed(rule, CHARACTER_RANDOM)) return "no machine is allowed";
    const std::string_view map = field_text(rule.mapname, sizeof rule.mapname);
    const std::string_view stem = map.substr(0, map.find('.'));
    const bool current = map == field_text(running.mapname, sizeof running.mapname) && rule.map_number == running.map_number;
    const bool installed = std::find(installed_maps.begin(), installed_maps.end(), stem) != installed_maps.end();
    int32_t number = -1;
    if (!map_number_of(map, number) || number != rule.map_number || !(current || installed))
        return "map " + utf8(map.substr(0, qv::cp932_cut_length(map, 31))) + " (" + std::to_string(rule.map_number) +
               ") is not an installed map";
    const std::pair<const char*, double> numbers[] = {
        {"game_type", rule.game_type},   {"game_time", rule.game_time},   {"game_win", rule.game_win},
        {"game_team", rule.game_team},   {"game_bgm", rule.game_bgm},     {"game_flg", rule.game_flg},
        {"game_player_num", rule.game_player_num}, {"game_dash", rule.game_dash}, {"game_hp", rule.game_hp},
        {"game_shot", rule.game_shot},   {"game_cpulv", rule.game_cpulv}, {"key_rate", rule.key_rate},
        {"delay", rule.delay},           {"item_flg", rule.item_flg},     {"item_time", rule.item_time},
    };
    for (const auto& [key, value] : numbers)
        if (std::string why = limit_refusal(key, value); !why.empty()) return why;
    return {};
}

std::string selection_refusal(const _PLAYERSLOT_EX& entry, const _GAMERULE& rule) {
    const _PLAYERSLOT& s = entry.slot;
    if (s.state != CHARASELECT_STATE_PLAYER_SELECTING && s.state != CHARASELECT_STATE_PLAYER_SELECTED &&
        s.state != CHARASELECT_STATE_PLAYER_WATCHING)
        return "state " + std::to_string(s.state) + " is not one a player may ask for";
    // A watcher's machine is not used; a participant's must be one the rule allows.
    const bool takes_part = s.state != CHARASELECT_STATE_PLAYER_WATCHING;
    if (s.character < 0 || s.character > CHARACTER_RANDOM || (takes_part && !machine_allowed(rule, s.character)))
        return "machine " + std::to_string(s.character) + " is not allowed";
    if (s.type < 0 || s.type > 3) return "variant " + std::to_string(s.type) + " is out of range";
    // Colour 4 is the random pick a client shows while it chooses; a machine that takes
    // part in the match has one of the four colours.
    const int32_t colour_max = s.state == CHARASELECT_STATE_PLAYER_SELECTED ? 3 : 4;
    if (s.colour < 0 || s.colour > colour_max) return "colour " + std::to_string(s.colour) + " is out of range";
    if (s.team > 7) return "team " + std::to_string(s.team) + " is out of range";
    // A player's own machine keeps its armour: the tenths a computer player or a CORE
    // is given are not for a player to ask.
    if (s.armour_tenths != 0 && s.armour_tenths != ARMOUR_TENTHS_UNCHANGED)
        return "armour tenths " + std::to_string(s.armour_tenths) + " is not one a player may ask for";
    return {};
}
