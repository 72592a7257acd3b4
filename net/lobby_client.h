#pragma once
// The client's side of joining a server and of the lobby: connect, the join
// handshake, every channel-0 message of the lobby applied to the client's state,
// and chat lines sent and filtered.
//
// The state lives in one Lobby_client that the caller owns (the client's scene, or a
// test program); the functions run on the caller's thread, once per frame, and
// answer with small codes the caller acts on. They touch the network only through the
// receive queues, send_packet and close_connection. What is drawn or loaded (the
// connect screen, the map preview) is the caller's: the state says what to do.
#include "game/records/rule_records.h"
#include "net/lobby_identity.h"
#include "net/messages.h"
#include "net/packet.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class COMPRESSED_PACKET_QUEUE;
class Network;
class Player_Manager;

// Steps of a join attempt (join_step).
enum : uint8_t {
    JOIN_STEP_IDLE = 0,        // no attempt running
    JOIN_STEP_CONNECTING = 4,  // waiting for PACKET_TYPE_CONNECT
    JOIN_STEP_HELLO_SENT = 5,  // waiting for the server's reply
    JOIN_STEP_REPLY_TAKEN = 6, // the next call reports the join
    JOIN_STEP_TIMED_OUT = 7,   // set by the caller when the attempt took too long
    JOIN_STEP_FAILED = 9,      // the connection broke or an unexpected message came; closed
    JOIN_STEP_JOINED = 11,
    JOIN_STEP_REFUSED = 16,    // refusal_text holds the server's text
};

// lobby_connect results.
constexpr int LOBBY_CONNECT_STARTED = 0;
constexpr int LOBBY_CONNECT_FAILED = 1;
constexpr int LOBBY_CONNECT_NOT_READY = -1;
// lobby_join_step results.
constexpr int LOBBY_JOIN_PENDING = 0;
constexpr int LOBBY_JOIN_FAILED = 1;
constexpr int LOBBY_JOIN_JOINED = 3;
// lobby_poll results.
constexpr int LOBBY_POLL_NOTHING = 0;
constexpr int LOBBY_POLL_LOBBY = 1;         // the server went back to the lobby state
constexpr int LOBBY_POLL_MATCH_STARTS = 2;
constexpr int LOBBY_POLL_GONE = 9;          // registry cleared, network stopped
constexpr int LOBBY_POLL_TEXT = 10;         // refusal_text holds the server's text
constexpr int LOBBY_POLL_READY = 3;         // every player is ready: the match's frames begin

// Why the last attempt failed, for the connect screen and for logs.
enum class Lobby_failure : uint8_t {
    none,
    not_ready,           // no settings stored
    password_too_long,   // the hello cannot carry it; nothing was sent
    open_failed,         // no socket, no address, or the connect failed at once
    start_failed,        // the network threads did not start
    connect_failed,      // the connection could not be made (nothing listening, unreachable)
    connection_lost,     // the server closed the connection during the join
    unexpected_message,  // the server answered with a message that is no reply to a hello
    bad_reply,           // the server's hello reply is malformed
    refused,             // the server refused the join: refusal_text
};
// A short line for the failure ("" for none).
std::string_view lobby_failure_text(Lobby_failure failure);

constexpr size_t REFUSAL_TEXT_FIELD = 128;
constexpr int32_t CHAT_SHOW_FRAMES = 900;
// The chat log keeps the newest lines only: a peer that floods the room cannot grow it
// without bound.
constexpr size_t CHAT_LOG_LIMIT = 256;
// join_frames after a failed attempt.
constexpr int32_t JOIN_FRAMES_FAILED = 9999;
// Blocks of the server's frames waiting on a client's frame channels at which its
// reader holds back until the battle has taken some (Receive_queues): a watcher far
// behind the match takes every frame as fast as it keeps them, and the process's pool,
// which a test program shares among a dozen clients, never runs dry of blocks for them.
// A full match's frame is a dozen blocks at most, so this is eight frames or more.
constexpr size_t LOBBY_FRAME_HOLD_BLOCKS = 96;
// The map numbers a preview and a map file exist for.
constexpr int32_t MAP_NUMBER_MAX = 99;

// Where a client keeps the chat lines it takes and the frames they stay shown. A
// caller that shows the log itself (the client's scene) lends its own, so that one
// log exists; left null, the client keeps its own.
struct Lobby_chat_storage {
    std::vector<_CHATDATA>* log = nullptr;
    int32_t* timer = nullptr;
};

struct Lobby_client {
    // network: the transport of this connection; players: the room's mirror, keyed by
    // player id; rule: the client's current game rule; batches: where compressed frame
    // fragments of the server connection go (null: they are left on channel 0); chat:
    // where the chat lines go.
    Lobby_client(Network& network, Player_Manager& players, _GAMERULE& rule,
                 COMPRESSED_PACKET_QUEUE* batches = nullptr, Lobby_chat_storage chat = {});
    Lobby_client(const Lobby_client&) = delete;
    Lobby_client& operator=(const Lobby_client&) = delete;

    Network& network;
    Player_Manager& players;
    _GAMERULE& game_rule;
    // The last rule the server sent, whole, its texts terminated: the rule panel edits
    // this one, so that what the panel does not show (chat, items, the log switch)
    // goes back to the server as the server has it. Before the first rule: the
    // client's own.
    _GAMERULE received_rule;
    COMPRESSED_PACKET_QUEUE* batches;

    // Connection settings (network_ready is identity.set).
    _NETIDENTITY identity{};
    // 0 when the stored preset's password was longer than a hello carries: the stored
    // copy may have been cut to a length that fits, and must not be sent.
    uint8_t password_fits = 1;
    int32_t input_delay = 0;

    // Join.
    uint8_t join_step = JOIN_STEP_IDLE;
    int32_t join_frames = 0;             // counted by the caller, once per frame
    char refusal_text[REFUSAL_TEXT_FIELD] = {};
    uint8_t refusal_shown = 0;
    int32_t own_player_id = -1;
    Lobby_failure failure = Lobby_failure::none;
    uint32_t server_conn = 0;            // the connection id of the server, 0 before a connect

    // Lobby.
    std::unique_ptr<_PLAYERTABLE> start_table;  // the last start table, null before the first
    // Set by a rule message: the caller loads the preview of map map_preview_number
    // (lobby_map_preview_names), sets map_preview_loaded and clears the request.
    uint8_t map_preview_wanted = 0;
    int32_t map_preview_number = -1;
    uint8_t map_preview_loaded = 0;
    uint8_t net_key_rate = 0;
    int32_t ping_ms = 0;
    uint8_t watching = 0;                // joined during a running match; cleared by the next rule

    // Chat. The log and its timer are the lent storage, or these two when none was lent.
    std::vector<_CHATDATA> own_chat_log;
    int32_t own_chat_timer = 0;
    std::vector<_CHATDATA>& chat_log;    // oldest first, at most CHAT_LOG_LIMIT lines
    int32_t& chat_timer;                 // frames the log stays shown
    uint8_t chat_scope = CHAT_SCOPE_ALL;
    uint8_t text_entry_mode = 0;         // non-zero while the chat entry is open

    // What the chat filter needs of the caller's state, kept up to date by the caller:
    // in a network battle, this client's slot in it (-1: not playing) and its team.
    uint8_t in_net_battle = 0;
    int32_t own_slot_index = -1;
    uint8_t own_team = 0;

    // The type of the last message lobby_poll took (for the caller's lines).
    uint32_t last_poll_type = 0;
    // What lobby_read_while_busy read that the caller must still act on, oldest first:
    // lobby_poll hands these out before it reads the connection again.
    std::deque<int> held_codes;

    // Called with every message lobby_poll takes, after it was handled (for logs and
    // test programs); may be empty.
    std::function<void(const PacketData&, int code)> on_message;
};

// Store the connection preset and the client key (run once, after the key was
// made); the preset's delay becomes input_delay.
void lobby_store_settings(Lobby_client& client, qv::Guid client_key, const _NETCONFIG& entry);

// Start an attempt: LOBBY_CONNECT_STARTED (join_step 4), LOBBY_CONNECT_FAILED (the
// password does not fit a hello, or the connection or the threads could not be
// started; failure says which) or LOBBY_CONNECT_NOT_READY (no settings). A transport
// still running from an earlier attempt is stopped first, and the room mirror is
// emptied. Always sets net_key_rate and join_frames to 0.
int lobby_connect(Lobby_client& client);

// One frame of the attempt: LOBBY_JOIN_PENDING, LOBBY_JOIN_FAILED (join_step 9 or 16,
// the connection closed) or LOBBY_JOIN_JOINED (join_step 11, own_player_id and the
// mirror filled). A hello reply is refused as malformed when its assigned id is
// outside 0..63, its list does not hold the new player, its count is above twelve or
// an entry's id is outside 0..63.
int lobby_join_step(Lobby_client& client);

// One frame in the lobby (and while disconnecting): handles channel-0 messages until
// one yields a code, which is returned; later messages stay queued for the next call.
// LOBBY_POLL_NOTHING when the channel is drained.
int lobby_poll(Lobby_client& client);

// Reads the connection's channel-0 messages while the caller cannot act on what they
// say (a question on screen), so that nothing piles up unread and the server never
// gives the client up for it: every message is handled as lobby_poll handles it (the
// room, the rule, chat, ping replies), and the codes the caller must still act on are
// held for the next lobby_poll calls, in order: a refusal text (a second one replaces
// the first) and a lost connection (which ends everything before it). A match the room
// starts meanwhile has begun without this client, which could not load it: the client
// is then watching, as one that joined during a match, until the room's next rule.
void lobby_read_while_busy(Lobby_client& client);

// Give the attempt or the connection up from this side: the mirror cleared, the
// network stopped, join_step 0.
void lobby_cancel(Lobby_client& client);

// Chat entry result handed to chat_send (as the text entry reports it).
enum : int { CHAT_ENTRY_EDITING = 0, CHAT_ENTRY_LINE = 1, CHAT_ENTRY_EMPTY_LINE = 2 };
// Send the typed line to everyone in the scope (CHAT_SCOPE_ALL, _TEAM0 or _TEAM1).
// False when the chat entry is not open. Otherwise true: a finished non-empty line
// (at most 110 bytes, cut on a character boundary) is sent; a finished empty line
// closes the entry (text_entry_mode 0) and sends nothing; an unfinished one does
// nothing.
bool chat_send(Lobby_client& client, uint8_t scope, int entry_done, std::string_view typed);
// True when the message is a chat line for this client, which is then added to the
// log ("NAME:%s COMMENT:%s") and shown for CHAT_SHOW_FRAMES; false for any other.
//  - A scoped line is taken only in a network battle this client plays in, and only
//    for its team (team 0: scope 2, team 1: scope 3; any other team takes both).
//  - A whisper ('@' first, or the first '@' after a single-byte character) is taken
//    when the sender's name or the text after the '@' begins with this client's name
//    (an empty name matches every whisper); its scope becomes 1 in the copy kept.
bool chat_receive(const PacketData& message, Lobby_client& client);

// Send a message block to the server (the caller keeps the block). False when there
// is no connection or the block could not be queued.
bool lobby_send(Lobby_client& client, const PacketData& block);
// Send a ping stamped with the clock now.
bool lobby_send_ping(Lobby_client& client);
// This client's entry from the mirror (under its lock). False when it holds none.
bool lobby_own_entry(Lobby_client& client, _PLAYERSLOT_EX& entry);

// The archive and entry of a map's preview image: "map\mapNN" and "mapNN.png". False
// for a number outside 0..MAP_NUMBER_MAX.
bool lobby_map_preview_names(int32_t map_number, char (&pack)[16], char (&entry)[16]);
