/*
 * Runs the client's side of a server session: connecting, joining, following the lobby and
 * chatting. lobby_store_settings fills the identity that lobby_connect needs; once lobby_connect
 * has started the network, repeated calls of lobby_join_step walk through the hello exchange, and
 * lobby_poll takes over after the join. Both pop channel 0 of the same receive queues, so a
 * message taken by one is gone for the other. Results stay in the Lobby_client and are reported as
 * codes. While the caller is busy, lobby_read_while_busy drains the queue and holds the codes that
 * still matter for lobby_poll.
 */
#include "net/lobby_client.h"

#include "net/compressed_batch.h"
#include "net/net_battle.h"
#include "net/network.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net/player_manager.h"
#include "net/player_mirror.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The comparison is unsigned, so a -1 on the wire arrives as 4,294,967,295 and is refused along
// with ids that are simply too large.
bool player_id_valid(uint32_t id) { return id < static_cast<uint32_t>(Uniq_Number::SIZE); }

std::string_view own_name(const Lobby_client& client) {
    return field_text(client.identity.player_name, sizeof client.identity.player_name);
}

void copy_refusal(Lobby_client& client, const PacketData& p) {
    qv::cp932_copy_field(client.refusal_text, sizeof client.refusal_text, read_text_message(p));
}

// End the attempt: the connection closed, the step and the reason noted.
int fail_join(Lobby_client& client, uint8_t step, Lobby_failure why) {
    client.network.close_connection(client.server_conn);
    // Leaving the connecting and hello-sent steps stops lobby_join_step from popping messages: the
    // failure code is returned once and later calls answer pending, while the reason stays in
    // client.failure.
    client.join_step = step;
    client.join_frames = JOIN_FRAMES_FAILED;
    client.failure = why;
    // A string_view does not promise a terminating zero, so %s is given a std::string copy, which
    // lives until the call ends.
    qv::console_printf("join failed: %s\n", std::string(lobby_failure_text(why)).c_str());
    return LOBBY_JOIN_FAILED;
}

// The server's hello reply, taken into the mirror. False when it is malformed: the
// mirror is then left empty.
bool take_hello_reply(Lobby_client& client, const PacketData& p, uint32_t join_kind) {
    const uint32_t id = wire_u32(packet_payload(p) + SERVER_HELLO_OFS_ID);
    if (!player_id_valid(id)) {
        qv::console_printf("hello reply refused: id %u\n", id);
        return false;
    }
    // Held from the filling to the final lookup, so that another thread taking the lock does not
    // see entries that are about to be thrown away.
    std::lock_guard<std::recursive_mutex> hold(client.players.lock);
    if (!mirror_lobby_message(client.players, p)) {
        client.players.clear();
        return false;
    }
    // The reply must also list the player it gives this client; own_player_id is set only after
    // this check, and lobby_own_entry relies on finding that entry.
    if (!client.players.find(id)) {
        qv::console_printf("hello reply refused: no entry for id %u\n", id);
        client.players.clear();
        return false;
    }
    client.own_player_id = static_cast<int32_t>(id);
    client.watching = join_kind == JOIN_KIND_MATCH_RUNNING ? 1 : 0;
    return true;
}

// First step: the message opening channel 0 must be the connect notice, which is answered with the
// hello. Any other type ends the attempt.
int join_connecting(Lobby_client& client, const PacketData& p) {
    if (packet_type(p) != PACKET_TYPE_CONNECT) return fail_join(client, JOIN_STEP_FAILED, Lobby_failure::unexpected_message);
    // A connect that did not happen is reported as a connection that is already gone.
    if (!client.network.has_connection(p.socket)) return fail_join(client, JOIN_STEP_FAILED, Lobby_failure::connect_failed);
    PacketData* hello = alloc_packet();
    if (!hello) return fail_join(client, JOIN_STEP_FAILED, Lobby_failure::connection_lost);
    const _NETIDENTITY& id = client.identity;
    uint8_t key[16];
    std::memcpy(key, id.client_key.bytes.data(), sizeof key);
    const bool built = make_client_hello(*hello, key, own_name(client), field_text(id.password, sizeof id.password));
    // Built and sent are kept apart so that the block is released once, before either failure is
    // reported, and each failure gets its own reason.
    const bool sent = built && lobby_send(client, *hello);
    release_packet(hello);
    if (!built) return fail_join(client, JOIN_STEP_FAILED, Lobby_failure::password_too_long);
    if (!sent) return fail_join(client, JOIN_STEP_FAILED, Lobby_failure::connection_lost);
    client.join_frames = 0;
    client.join_step = JOIN_STEP_HELLO_SENT;
    return LOBBY_JOIN_PENDING;
}

// Second step: a sound hello reply moves the join on, an error message of the right length is a
// refusal with its text kept, and anything else fails.
int join_waiting_reply(Lobby_client& client, const PacketData& p) {
    const uint32_t type = packet_type(p);
    if (type == PACKET_TYPE_SERVER_HELLO) {
        if (!packet_length_accept(p)) return fail_join(client, JOIN_STEP_FAILED, Lobby_failure::bad_reply);
        const uint32_t kind = wire_u32(packet_payload(p) + SERVER_HELLO_OFS_JOIN_KIND);
        // An unknown join kind changes nothing: the reply is dropped and the step stays at hello
        // sent, waiting for the next message.
        if (kind != JOIN_KIND_MATCH_RUNNING && kind != JOIN_KIND_LOBBY) return LOBBY_JOIN_PENDING;
        if (!take_hello_reply(client, p, kind)) return fail_join(client, JOIN_STEP_FAILED, Lobby_failure::bad_reply);
        // The join is not reported here but by the next lobby_join_step call, which finds this
        // step and returns joined.
        client.join_step = JOIN_STEP_REPLY_TAKEN;
        client.join_frames = 0;
        return LOBBY_JOIN_PENDING;
    }
    if (type == PACKET_TYPE_ERROR && packet_length_accept(p)) {
        copy_refusal(client, p);
        return fail_join(client, JOIN_STEP_REFUSED, Lobby_failure::refused);
    }
    // An error message whose length is not accepted also ends up here, as an unexpected message,
    // because its text must not be read.
    const bool lost = type == PACKET_TYPE_DISCONNECT || type == PACKET_TYPE_SERVER_DISCONNECT;
    return fail_join(client, JOIN_STEP_FAILED, lost ? Lobby_failure::connection_lost : Lobby_failure::unexpected_message);
}

void take_start_table(Lobby_client& client, const PacketData& p) {
    // Checked in a local copy first, so a refused table leaves the earlier start_table in place.
    // With 4 players, 4 cpu players pass and 5 are refused.
    _PLAYERTABLE table;
    std::memcpy(&table, packet_payload(p), sizeof table);
    // The table sets up the match: counts the entries cannot hold are refused here.
    if (table.count < 0 || table.count > TABLE_ENTRIES || table.cpu_count < 0 || table.cpu_count > table.count) {
        qv::console_printf("start table refused: count %d cpu %d\n", table.count, table.cpu_count);
        return;
    }
    // Names come off the wire and may fill their field completely; a zero in the last byte makes
    // each one end inside it.
    for (_LOBBYENTRY& e : table.entries) e.slot.name[sizeof e.slot.name - 1] = 0;
    client.start_table = std::make_unique<_PLAYERTABLE>(table);
}

// Keeps the rule twice: game_rule takes it through from_received, while received_rule stays as it
// was sent apart from the terminated names.
void take_game_rule(Lobby_client& client, const PacketData& p) {
    const _GAMERULE received = read_game_rule(p);
    client.game_rule.from_received(received);
    client.received_rule = received;
    client.received_rule.mapname[sizeof client.received_rule.mapname - 1] = 0;
    for (_PLAYERSLOT& slot : client.received_rule.slots) slot.name[sizeof slot.name - 1] = 0;
    qv::console_write("GAMERULE\n");
    const int32_t map = client.game_rule.map_number;
    // The same range as in lobby_map_preview_names, so a wanted preview has names to load it by.
    if (map >= 0 && map <= MAP_NUMBER_MAX) {
        client.map_preview_number = map;
        client.map_preview_wanted = 1;
    } else {
        qv::console_printf("rule: map number %d has no preview\n", map);
        client.map_preview_number = -1;
        client.map_preview_wanted = 0;
    }
    client.map_preview_loaded = 0;
    client.net_key_rate = client.game_rule.key_rate;
    // The delay is only raised here: an own delay of 3 with a rule of 5 gives 5, and with a rule
    // of 2 stays 3. lobby_store_settings sets it back to the configured value.
    client.input_delay = std::max<int32_t>(client.input_delay, client.game_rule.delay);
    client.watching = 0;
}

// A match starts: every frame of it is taken off the socket from now on, also while
// the client loads it and cannot take them yet (a watcher is not waited for, so it may
// be far behind by then), kept within what a whole match of this rule and table needs;
// the battle narrows the window to its own once it is set up.
void take_match_frames(Lobby_client& client) {
    // Without a start table the largest player count is assumed, so that the byte limit does not
    // come out too small for the match.
    const int32_t players = client.start_table ? client.start_table->count : MATCH_MAX_PLAYERS;
    Receive_queues& queues = client.network.queues();
    // The byte limit goes in before the window opens, since the network thread may be queuing
    // frames at the same time. The window starts at 1 because channel 0 carries the lobby
    // messages.
    queues.keep_frame_bytes_per_connection(net_battle_match_bytes(client.game_rule.game_time, players));
    queues.accept_window(1, UINT32_MAX);
}

// Applies one message and returns its code. The first switch settles the types that need no length
// check at this level; those that break out share the check below it before their payload is read.
int poll_message(Lobby_client& client, const PacketData& p) {
    const uint32_t type = packet_type(p);
    switch (type) {
    case PACKET_TYPE_SERVER_LEAVE:
        // In a network battle a leave is said on the console, with whether the player
        // was one this client knew.
        if (client.in_net_battle && packet_length_accept(p)) {
            // Looked up before the mirror takes the leave in, so the line tells whether the player
            // was known until now.
            const uint32_t id = wire_u32(packet_payload(p));
            std::lock_guard<std::recursive_mutex> hold(client.players.lock);
            qv::console_write("PACKET_TYPE_SERVER_LEAVE!!!\n");
            qv::console_printf(client.players.find(id) ? "exist=%d\n" : "none =%d\n", static_cast<int>(id));
        }
        mirror_lobby_message(client.players, p);
        return LOBBY_POLL_NOTHING;
    case PACKET_TYPE_SERVER_JOIN:
    case PACKET_TYPE_SERVER_PLAYER_ENTRY:
    case PACKET_TYPE_PLAYER_LIST:
        mirror_lobby_message(client.players, p);
        return LOBBY_POLL_NOTHING;
    case PACKET_TYPE_SERVER_COMPRESSED:
        // Batches are unpacked by the network thread; one that reaches channel 0 is dropped.
        if (client.in_net_battle) qv::console_write("圧縮パケットはここにはこない\n");
        return LOBBY_POLL_NOTHING;
    case PACKET_TYPE_SERVER_DISCONNECT:
    case PACKET_TYPE_DISCONNECT:
        // The mirror and the network are both shut down before the code is returned, so a caller
        // seeing LOBBY_POLL_GONE must go through lobby_connect again.
        client.players.clear();
        client.network.close_connection(p.socket);
        client.network.stop();
        return LOBBY_POLL_GONE;
    case PACKET_TYPE_CLIENT_READY: return LOBBY_POLL_READY;
    case PACKET_TYPE_START_TABLE:
    case PACKET_TYPE_GAME_RULE:
    case PACKET_TYPE_PING_REPLY:
    case PACKET_TYPE_STATE_CHANGE:
    case PACKET_TYPE_ERROR: break;
    default: return LOBBY_POLL_NOTHING;
    }
    if (!packet_length_accept(p)) return LOBBY_POLL_NOTHING;
    switch (type) {
    case PACKET_TYPE_START_TABLE: take_start_table(client, p); return LOBBY_POLL_NOTHING;
    case PACKET_TYPE_GAME_RULE: take_game_rule(client, p); return LOBBY_POLL_NOTHING;
    case PACKET_TYPE_PING_REPLY:
        // The ping carries this client's own clock and the reply is measured against it, so the
        // two clocks need not agree. The difference is taken modulo 2^32: sent at 0xFFFFFFF0 and
        // answered at 0x10 gives 32 ms.
        client.ping_ms = static_cast<int32_t>(qv::time_get_time() - wire_u32(packet_payload(p)));
        return LOBBY_POLL_NOTHING;
    case PACKET_TYPE_STATE_CHANGE:
        if (wire_u32(packet_payload(p)) != SERVER_STATE_GAME) return LOBBY_POLL_LOBBY;
        // Done before the code is returned, because the caller may start a long load on it and
        // frames can arrive meanwhile.
        take_match_frames(client);
        return LOBBY_POLL_MATCH_STARTS;
    case PACKET_TYPE_ERROR:
        copy_refusal(client, p);
        client.refusal_shown = 1;
        return LOBBY_POLL_TEXT;
    default: return LOBBY_POLL_NOTHING;
    }
}

// Where the whisper mark of a text is: its first byte when that is '@', else its first
// '@' when the byte before it is a single-byte character. npos for no mark (an '@'
// after a lead byte is the second byte of a double-byte character).
size_t whisper_mark(std::string_view text) {
    // Only the first '@' is examined. "ab@bob" gives 2, while the bytes 0x83 0x40 are one
    // character and give npos, even if a real mark follows later.
    const size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0) return at;
    return static_cast<uint8_t>(text[at - 1]) < 0x80 ? at : std::string_view::npos;
}

// Decides on lines whose scope is not everyone. Outside a battle or without a slot none are shown;
// teams 0 and 1 see their own scope, and any other own_team value sees all of them.
bool scoped_line_for_me(const Lobby_client& client, uint8_t scope) {
    if (!client.in_net_battle || client.own_slot_index < 0) return false;
    if (client.own_team == 0) return scope == CHAT_SCOPE_TEAM0;
    if (client.own_team == 1) return scope == CHAT_SCOPE_TEAM1;
    return true;
}

} // namespace

// The texts are literals, so the returned view stays valid. The return after the switch covers
// values outside the enumeration.
std::string_view lobby_failure_text(Lobby_failure failure) {
    switch (failure) {
    case Lobby_failure::none: return "";
    case Lobby_failure::not_ready: return "no connection settings";
    case Lobby_failure::password_too_long: return "the password is longer than 15 characters";
    case Lobby_failure::open_failed: return "the connection could not be opened";
    case Lobby_failure::start_failed: return "the network threads did not start";
    case Lobby_failure::connect_failed: return "the server could not be reached";
    case Lobby_failure::connection_lost: return "the server closed the connection";
    case Lobby_failure::unexpected_message: return "the server sent an unexpected message";
    case Lobby_failure::bad_reply: return "the server's reply is malformed";
    case Lobby_failure::refused: return "the server refused the join";
    }
    return "";
}

// The chat log and timer are chosen separately: either may come from the caller while the other
// falls back to the client's own.
Lobby_client::Lobby_client(Network& net, Player_Manager& registry, _GAMERULE& rule, COMPRESSED_PACKET_QUEUE* batch_queue,
                           Lobby_chat_storage chat)
    : network(net), players(registry), game_rule(rule), received_rule(rule), batches(batch_queue),
      chat_log(chat.log ? *chat.log : own_chat_log), chat_timer(chat.timer ? *chat.timer : own_chat_timer) {}

void lobby_store_settings(Lobby_client& client, qv::Guid client_key, const _NETCONFIG& entry) {
    lobby_store_settings(client.identity, client_key, entry);
    // Tested on the entry itself, since the identity may hold the password already cut to fit;
    // lobby_connect asks for both this flag and a fitting stored copy.
    client.password_fits = hello_password_fits(field_text(entry.password, sizeof entry.password)) ? 1 : 0;
    client.input_delay = client.identity.delay;
}

// Starts a session in a fixed order: check the settings, stop the old network, reset the session
// state, open, set up the queues and the batch sink, and only then start the threads.
int lobby_connect(Lobby_client& client) {
    client.net_key_rate = 0;
    client.join_frames = 0;
    if (!client.identity.set) {
        client.failure = Lobby_failure::not_ready;
        return LOBBY_CONNECT_NOT_READY;
    }
    client.failure = Lobby_failure::none;
    // Codes held from an earlier session would otherwise be handed out by lobby_poll ahead of
    // anything from the new one.
    client.held_codes.clear();
    client.refusal_text[0] = 0;
    client.refusal_shown = 0;
    // Refused before any connection is made: a cut password would only be refused by
    // the server, or worse, match a shorter one.
    if (!client.password_fits ||
        !hello_password_fits(field_text(client.identity.password, sizeof client.identity.password))) {
        client.failure = Lobby_failure::password_too_long;
        qv::console_printf("password longer than %zu bytes: not connecting\n", HELLO_PASSWORD_MAX);
        return LOBBY_CONNECT_FAILED;
    }
    // The old network is stopped before the mirror and the ids are reset, so nothing from the old
    // connection is still arriving meanwhile.
    if (client.network.running()) client.network.stop();
    client.players.clear();
    client.own_player_id = -1;
    client.watching = 0;
    client.server_conn = 0;
    const std::string host(field_text(client.identity.server_address, sizeof client.identity.server_address));
    if (!client.network.open(host.c_str(), client.identity.port)) {
        client.failure = Lobby_failure::open_failed;
        return LOBBY_CONNECT_FAILED;
    }
    client.server_conn = client.network.socket_table_socket_at(0);
    client.network.queues().hold_frame_blocks_per_connection(LOBBY_FRAME_HOLD_BLOCKS);
    if (client.batches) {
        COMPRESSED_PACKET_QUEUE* batches = client.batches;
        // Must come before start(): the batch queue refuses fragments from any connection but this
        // one, so an early batch would be lost. The sink captures the queue's pointer, so the
        // queue has to outlive its use by the network.
        batches->set_server_connection(client.server_conn);
        client.network.set_batch_sink([batches](PacketData* fragment) { batches->take(fragment); });
    }
    if (!client.network.start()) {
        // open() has already succeeded at this point, so the network is stopped even though its
        // threads did not start.
        client.network.stop();
        client.failure = Lobby_failure::start_failed;
        return LOBBY_CONNECT_FAILED;
    }
    client.join_step = JOIN_STEP_CONNECTING;
    return LOBBY_CONNECT_STARTED;
}

// Takes at most one message per call and never waits, so the caller repeats it until it gets
// joined or failed.
int lobby_join_step(Lobby_client& client) {
    switch (client.join_step) {
    case JOIN_STEP_CONNECTING:
    case JOIN_STEP_HELLO_SENT: {
        Receive_queues& queues = client.network.queues();
        if (queues.empty(0)) return LOBBY_JOIN_PENDING;
        PacketData* block = queues.pop(0);
        if (!block) return LOBBY_JOIN_PENDING;
        Popped p(block);
        return client.join_step == JOIN_STEP_CONNECTING ? join_connecting(client, *p) : join_waiting_reply(client, *p);
    }
    // Joined is returned exactly once per join; the next call falls to the default and answers
    // pending.
    case JOIN_STEP_REPLY_TAKEN: client.join_step = JOIN_STEP_JOINED; return LOBBY_JOIN_JOINED;
    default: return LOBBY_JOIN_PENDING;
    }
}

namespace {

// The connection's channel-0 messages until one yields a code.
int poll_connection(Lobby_client& client) {
    Receive_queues& queues = client.network.queues();
    while (!queues.empty(0)) {
        PacketData* block = queues.pop(0);
        if (!block) break;
        Popped p(block);
        // Chat is handled here first; poll_message then finds no case for its type and yields no
        // code, so a chat line does not end the loop.
        chat_receive(*p, client);
        qv::console_printf("ループ %d\n", static_cast<int32_t>(packet_type(*p)));
        client.last_poll_type = packet_type(*p);
        const int code = poll_message(client, *p);
        // The hook sees the message after the client's state has taken it in, including messages
        // that yield no code.
        if (client.on_message) client.on_message(*p, code);
        // Later messages stay queued, so the caller can act on this code before they change the
        // client's state.
        if (code != LOBBY_POLL_NOTHING) return code;
    }
    return LOBBY_POLL_NOTHING;
}

// Keeps what still matters once the caller is free: a lost connection replaces everything held,
// and of several texts only the newest code stays, because refusal_text holds just the last one.
void hold_code(Lobby_client& client, int code) {
    std::deque<int>& held = client.held_codes;
    switch (code) {
    case LOBBY_POLL_GONE:
        held.clear();
        held.push_back(code);
        return;
    case LOBBY_POLL_TEXT:
        std::erase(held, LOBBY_POLL_TEXT);
        held.push_back(code);
        return;
    case LOBBY_POLL_MATCH_STARTS:
        // Begun without this client: its frames are taken off the socket all the same,
        // and dropped when the caller frees the battle it leaves.
        client.watching = 1;
        return;
    default: return;  // back in the lobby, or a ready for a match this client is not in
    }
}

} // namespace

// Held codes go first, one per call, as they come from messages older than those still in the
// queue.
int lobby_poll(Lobby_client& client) {
    if (!client.held_codes.empty()) {
        const int code = client.held_codes.front();
        client.held_codes.pop_front();
        return code;
    }
    return poll_connection(client);
}

// Called while the client is loading or otherwise not polling: messages are applied as usual until
// the queue is empty or the connection is gone, and their codes go through hold_code.
void lobby_read_while_busy(Lobby_client& client) {
    for (;;) {
        const int code = poll_connection(client);
        if (code == LOBBY_POLL_NOTHING) return;
        hold_code(client, code);
        if (code == LOBBY_POLL_GONE) return;
    }
}

void lobby_cancel(Lobby_client& client) {
    client.players.clear();
    client.network.stop();
    // The idle step makes lobby_join_step answer pending. The identity is kept, so lobby_connect
    // can be called again without storing the settings anew.
    client.join_step = JOIN_STEP_IDLE;
}

// Returns false only when text entry is off; true means the call was handled, not that a line was
// sent.
bool chat_send(Lobby_client& client, uint8_t scope, int entry_done, std::string_view typed) {
    if (!client.text_entry_mode) return false;
    _CHATDATA chat;
    // Clears the whole record, so no leftover stack bytes can travel behind a short name or text.
    std::memset(&chat, 0, sizeof chat);
    qv::cp932_copy_field(chat.name, sizeof chat.name, own_name(client));
    chat.zero = 0;
    chat.scope = scope;
    qv::cp932_copy_field(chat.text, sizeof chat.text, field_text(typed.data(), typed.size()));
    const bool finished = entry_done == CHAT_ENTRY_LINE || entry_done == CHAT_ENTRY_EMPTY_LINE;
    if (!finished) return true;
    // An empty finished line closes text entry, while a line with text is sent and leaves entry
    // open for the next one.
    if (chat.text[0] == 0) {
        client.text_entry_mode = 0;
        return true;
    }
    PacketData* block = alloc_packet();
    if (!block) return true;
    make_chat_data(*block, chat);
    lobby_send(client, *block);
    release_packet(block);
    return true;
}

// True only when the line was added to the log; a line for another team or a whisper between
// others is dropped without a trace.
bool chat_receive(const PacketData& message, Lobby_client& client) {
    if (packet_type(message) != PACKET_TYPE_CHAT_DATA) return false;
    if (!packet_length_accept(message)) return false;
    _CHATDATA chat = read_chat_data(message);
    if (chat.scope != CHAT_SCOPE_ALL && !scoped_line_for_me(client, chat.scope)) return false;
    const std::string_view text = field_text(chat.text, sizeof chat.text);
    const size_t mark = whisper_mark(text);
    if (mark != std::string_view::npos) {
        const std::string_view me = own_name(client);
        const std::string_view sender = field_text(chat.name, sizeof chat.name);
        // The name after the mark has no length of its own, so only as many bytes as the own name
        // has are compared: BOB matches "@BOB hi". Whispers this player sent are shown too. mark +
        // 1 is at most the text's size, so substr cannot throw on a final '@'.
        const bool mine = sender.substr(0, me.size()) == me || text.substr(mark + 1, me.size()) == me;
        if (!mine) return false;
        chat.scope = CHAT_SCOPE_WHISPER;
    }
    qv::console_write_cp932("NAME:" + std::string(field_text(chat.name, sizeof chat.name)) + " COMMENT:" +
                            std::string(text) + "\n");
    // The oldest line is removed before the new one is added, which keeps the log within
    // CHAT_LOG_LIMIT.
    if (client.chat_log.size() >= CHAT_LOG_LIMIT) client.chat_log.erase(client.chat_log.begin());
    client.chat_log.push_back(chat);
    client.chat_timer = CHAT_SHOW_FRAMES;
    return true;
}

// The block remains the caller's: the callers here release it whether or not the send succeeded.
bool lobby_send(Lobby_client& client, const PacketData& block) {
    if (client.server_conn == 0 || !client.network.has_connection(client.server_conn)) return false;
    return client.network.send_packet(client.server_conn, block);
}

bool lobby_send_ping(Lobby_client& client) {
    PacketData* block = alloc_packet();
    if (!block) return false;
    make_ping(*block, qv::time_get_time());
    const bool sent = lobby_send(client, *block);
    release_packet(block);
    return sent;
}

bool lobby_own_entry(Lobby_client& client, _PLAYERSLOT_EX& entry) {
    if (client.own_player_id < 0) return false;
    std::lock_guard<std::recursive_mutex> hold(client.players.lock);
    const Player* me = client.players.find(static_cast<uint32_t>(client.own_player_id));
    if (!me) return false;
    // Copied out under the lock, so the caller keeps no pointer into the mirror. The id can be set
    // without an entry, for example after lobby_cancel, which clears only the mirror.
    entry = me->entry;
    return true;
}

// Map 7 gives map\map07 and map07.png. On a number out of range both buffers are left untouched.
bool lobby_map_preview_names(int32_t map_number, char (&pack)[16], char (&entry)[16]) {
    if (map_number < 0 || map_number > MAP_NUMBER_MAX) return false;
    std::snprintf(pack, sizeof pack, "map\\map%02d", map_number);
    std::snprintf(entry, sizeof entry, "map%02d.png", map_number);
    return true;
}
