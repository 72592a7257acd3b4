// qv_bots: opens several connections to a match server with the client's lobby code,
// joins with each, prints what each one sees, and plays the server's matches with them.
//
//   qv_bots --host H --port P [--count N] [--password S] [--name PREFIX] [--select]
//           [--seconds S] [--until-joined] [--matches N[,N...]] [--hash-every N] [--level L]
//           [--seed N] [--idle] [--stall-after N] [--watch N] [--never-ready N] [--pause-watch CPUS]
//
// The password and PREFIX are taken as the command line's UTF-8 and sent in CP932, as
// the game client sends what is typed (a letter CP932 lacks refuses the option).
// Client I (1..N) joins as PREFIX followed by I (cut to 16 bytes) and prints one line
// per event: "bot I joined id=D players=P watching=W", "bot I refused: TEXT", "bot I
// failed: REASON", "bot I rule map=M key_rate=K delay=D", "bot I player list
// count=C", "bot I join id=D name=NAME", "bot I entry id=D state=S", "bot I leave
// id=D", "bot I start table count=C cpu=U", "bot I state change match|lobby", "bot I
// text: TEXT", "bot I chat NAME: TEXT", "bot I selected machine=M", "bot I
// disconnected". With --select each client, once joined and given the rule, selects
// the first machine the rule allows (again after each match). With --select-together
// each client first says it is selecting, and all of them select once the server has
// shown every one of them selecting, so that one match starts with all of them.
// With --watch N the last N clients never select: they watch the matches (with
// --select-together the others wait until they have joined, so they watch from the
// first frame).
//
// Matches: when the server announces one, each client sets up its own match world
// from the start table and the rule (the starter data beside the program), sends its
// ready message (again every 600 frames until the server's comes), prints "bot I
// battle slot=S delay=D key_rate=K" (slot -1: watching), and then plays as the
// network client does: its input for each frame on the frame's channel, made by the
// enemy AI of its own machine at level L (default 5) with the rule's input delay and
// key rate; every frame the server sends applied on its end marker. Every N frames
// (--hash-every, default 60) and on a match's last frame it prints "bot I frame F snap
// S": S is the hash of the frame's status and snapshots built again from its world,
// the value qv_match prints for the same frame of the server's world. "bot I match
// over frames=F" ends each match. --idle clients send their ready message but no
// input; --stall-after N clients stop sending after the input of frame N. With
// --never-ready N the first N clients load each match but never say they are ready
// (a client stuck loading): the server's cut of such a client is what it waits for,
// "bot I cut by the server while never ready", after which it takes no further part
// and counts as done. Each client's world draws from a source of its own, seeded with
// --seed + I. A client frame lasts 16 ms, or QVN_TICK_PERCENT percent of it (tests: the
// frames then come as fast as the server steps them).
//
// --matches N1,N2,... gives each client its own count: client I plays NI matches (the
// last number for the clients past the list). A client that has played its matches
// while another still has more to play leaves the server once its last match is over
// ("bot I left after M matches"), so each match may have fewer players than the one
// before.
//
// The run ends when every client has played its --matches matches (default 1): each prints
// "bot I summary matches=M frames=F latency_samples=N latency_mean_ms=X
// latency_p50_ms=Y latency_p99_ms=Z bytes_per_s=B match_bytes_per_s=C" and the exit
// code is 0. frames: frames received and applied. Latency is the server's turnaround
// as this client sees it: every client of the process runs on one clock, so for each
// frame F the moment the last input for F was handed to its transport (by whichever
// playing client sent it last) is known, and the latency of F at this client is the
// moment its network thread queued F's batch (the end marker is the batch's last
// message) minus that moment; N frames were measured (all 0 without any). B: bytes
// received over the run's time; C: over the time of its matches only (from the
// server's ready message to the lobby state). Otherwise the run lasts
// --seconds (default 10); --until-joined ends it as soon as every client has joined.
// When the time is up, the run ends with the summaries and exit 0 when every client
// joined and none is inside a match. Exit 1, after one line naming the client and why,
// when one was refused, failed, was cut, could not set a match up, or had not joined
// or was still playing when the time was up; 2 for a bad command line.
//
// --pause-watch CPUS (a list such as 3-7 or 4,6): the machine's own pauses are watched
// on those processors (platform/os/pause_watch.h: a sleeper bound to each, at real-time
// priority where the process may ask for it), for a machine whose processors its host
// takes away now and then. Before the summaries the run prints "pause watch cpus=CPUS
// realtime=yes|no pauses=P paused_ms=T longest_ms=L" (wake-ups more than 2 ms late),
// and each summary line ends with " paused_frames=N latency_p99_unpaused_ms=U": N of
// the measured frames had a pause between the last input sent and the batch taken,
// and U is the 99th percentile of the others. Watch every processor the clients and
// the server run on (pauses that hit one processor alone are seen only there).
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/records/rule_records.h"
#include "net/compressed_batch.h"
#include "net/lobby_client.h"
#include "net/messages.h"
#include "net/net_battle.h"
#include "net/net_config.h"
#include "net/network.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net/player_manager.h"
#include "net/receive_queue.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"
#include "platform/os/env.h"
#include "platform/os/guid.h"
#include "platform/os/paths.h"
#include "platform/os/pause_watch.h"
#include "tools/tool_args.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// A client frame; QVN_TICK_PERCENT shortens it for tests (platform/os/env.h).
constexpr double FRAME_MS = 16.0;
constexpr int64_t MAX_COUNT = 12;  // the server's limit of connected clients
// A watcher's wake-up this late is a pause of the machine.
constexpr uint32_t PAUSE_THRESHOLD_US = 2000;

struct Options {
    std::string host;
    int64_t port = 0;
    int64_t count = 1;
    std::string password;
    std::string name = "bot";
    bool select = false;
    bool select_together = false;
    int64_t seconds = 10;
    bool until_joined = false;
    std::vector<int64_t> matches{1};   // --matches: client I plays entry I (the last past the list)
    int64_t hash_every = 60;
    int64_t level = 5;
    int64_t seed = 1;
    bool idle = false;
    int64_t stall_after = 0;           // 0: never stalls
    int64_t watch = 0;                 // the last `watch` clients never select
    int64_t never_ready = 0;           // the first `never_ready` clients never say they are ready
    std::string pause_cpus;            // --pause-watch as given
    std::vector<int> pause_watch;      // its processors
};

const char* const USAGE =
    "usage: qv_bots --host H --port P [--count 1-12] [--password S] [--name PREFIX] [--select|--select-together]\n"
    "               [--seconds 1-3600] [--until-joined] [--matches 1-1000[,1-1000...]] [--hash-every N]\n"
    "               [--level 0-10] [--seed N] [--idle] [--stall-after N] [--watch 0-12]\n"
    "               [--never-ready 0-12] [--pause-watch CPUS]\n";

bool known_option(const std::string& arg) {
    for (const char* name : {"--host", "--port", "--count", "--password", "--name", "--seconds", "--matches",
                             "--hash-every", "--level", "--seed", "--stall-after", "--watch", "--never-ready",
                             "--pause-watch"})
        if (arg == name) return true;
    return false;
}

// A processor list: numbers and ranges (A-B) 0 .. 1023 separated by commas, at most
// 64 processors. False when the text is not one.
bool read_cpu_list(const std::string& text, std::vector<int>& out) {
    out.clear();
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const size_t dash = item.find('-');
        int64_t first = 0, last = 0;
        if (dash == std::string::npos) {
            if (!read_number(item.c_str(), 0, 1023, first)) return false;
            last = first;
        } else if (!read_number(item.substr(0, dash).c_str(), 0, 1023, first) ||
                   !read_number(item.substr(dash + 1).c_str(), 0, 1023, last) || last < first) {
            return false;
        }
        for (int64_t cpu = first; cpu <= last; ++cpu) {
            if (out.size() >= 64) return false;
            if (std::find(out.begin(), out.end(), static_cast<int>(cpu)) == out.end())
                out.push_back(static_cast<int>(cpu));
        }
        at = comma + 1;
    }
    return !out.empty();
}

// "--matches": counts 1 .. 1000 separated by commas, at most one per client. False
// when the text is not one.
bool read_match_counts(const std::string& text, std::vector<int64_t>& out) {
    out.clear();
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        int64_t n = 0;
        if (out.size() >= static_cast<size_t>(MAX_COUNT) || !read_number(text.substr(at, comma - at).c_str(), 1, 1000, n))
            return false;
        out.push_back(n);
        at = comma + 1;
    }
    return !out.empty();
}

// The matches client `index` (1 ..) plays.
int64_t matches_of(const Options& o, int index) {
    return o.matches[std::min(static_cast<size_t>(index), o.matches.size()) - 1];
}

// The most matches any client plays.
int64_t most_matches(const Options& o) { return *std::max_element(o.matches.begin(), o.matches.end()); }

// 0: parsed; 1: --help was answered; 2: refused with a line.
int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--select") {
            o.select = true;
            continue;
        }
        if (arg == "--select-together") {
            o.select = o.select_together = true;
            continue;
        }
        if (arg == "--until-joined") {
            o.until_joined = true;
            continue;
        }
        if (arg == "--idle") {
            o.idle = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 1;
        }
        if (!known_option(arg)) {
            std::fprintf(stderr, "qv_bots: unknown option %s\n%s", arg.c_str(), USAGE);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "qv_bots: %s needs a value\n", arg.c_str());
            return 2;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--host") {
            o.host = value;
            ok = !o.host.empty() && o.host.size() < sizeof(_NETCONFIG{}.ip_addr);
        } else if (arg == "--port") {
            ok = read_number(value, 1, 65535, o.port);
        } else if (arg == "--count") {
            ok = read_number(value, 1, MAX_COUNT, o.count);
        } else if (arg == "--password") {
            // The command line's UTF-8, sent as the CP932 the game client sends.
            ok = qv::utf8_to_cp932(value, o.password) && o.password.size() < sizeof(_NETCONFIG{}.password);
        } else if (arg == "--name") {
            ok = qv::utf8_to_cp932(value, o.name) && o.name.size() < sizeof(_NETCONFIG{}.name);
        } else if (arg == "--matches") {
            ok = read_match_counts(value, o.matches);
        } else if (arg == "--hash-every") {
            ok = read_number(value, 1, INT32_MAX, o.hash_every);
        } else if (arg == "--level") {
            ok = read_number(value, 0, 10, o.level);
        } else if (arg == "--seed") {
            ok = read_number(value, 0, INT32_MAX, o.seed);
        } else if (arg == "--stall-after") {
            ok = read_number(value, 1, INT32_MAX, o.stall_after);
        } else if (arg == "--watch") {
            ok = read_number(value, 0, MAX_COUNT, o.watch);
        } else if (arg == "--never-ready") {
            ok = read_number(value, 0, MAX_COUNT, o.never_ready);
        } else if (arg == "--pause-watch") {
            o.pause_cpus = value;
            ok = read_cpu_list(o.pause_cpus, o.pause_watch);
        } else {
            ok = read_number(value, 1, 3600, o.seconds);
        }
        if (!ok) {
            std::fprintf(stderr, "qv_bots: %s %s is not a valid value\n", arg.c_str(), value);
            return 2;
        }
    }
    if (o.host.empty() || o.port == 0) {
        std::fprintf(stderr, "qv_bots: --host and --port are needed\n%s", USAGE);
        return 2;
    }
    if (o.watch > o.count) {
        std::fprintf(stderr, "qv_bots: --watch %" PRId64 " is more than --count %" PRId64 "\n", o.watch, o.count);
        return 2;
    }
    return 0;
}

// Microseconds on the process's one monotonic clock, shared by every client (and by
// the pause watch).
int64_t now_us() { return qv::steady_us(); }

// The latest moment a client of this process handed its input for a frame to its
// transport, by (matches the client had finished, frame). Main thread only.
std::map<std::pair<int64_t, int32_t>, int64_t> g_inputs_sent;

void note_input_sent(int64_t match, uint32_t frame) {
    int64_t& latest = g_inputs_sent[{match, static_cast<int32_t>(frame)}];
    latest = std::max(latest, now_us());
}

// One client: its own transport, queues, room and rule, and for its matches its own
// world, random source and computer player.
struct Bot {
    Bot(int number, uint64_t seed, bool watch_only) : index(number), watcher(watch_only), random(seed) {
        rule.set_defaults();
        take_next_match_frames();
        input.init();
        // The network thread notes when each frame's batch is queued.
        batches.set_on_delivered([this](uint32_t channel) {
            const int64_t at = now_us();
            std::lock_guard<std::mutex> hold(receipts_lock);
            receipts.emplace_back(channel, at);
        });
    }

    // Between matches channel 0 and the first frames of the next match are taken: a
    // watcher is not waited for, so the server's first frames may come before this
    // client has set the match up, and they wait for it (the server sends a match's
    // frames only after the switch to it, so nothing older can be among them).
    void take_next_match_frames() { queues.accept_window(1, NET_BATTLE_CHANNEL_WINDOW); }

    int index;
    bool watcher;                       // --watch: never selects
    bool never_ready = false;           // --never-ready: never says it is ready
    Receive_queues queues;
    Network net{queues};
    Player_Manager room;
    _GAMERULE rule;
    COMPRESSED_PACKET_QUEUE batches{queues};
    Lobby_client client{net, room, rule, &batches};
    bool joined = false;
    bool gone = false;
    bool rule_seen = false;
    bool selected = false;
    bool selecting_sent = false;       // --select-together: "selecting" said
    bool selecting_shown = false;      // --select-together: the server showed it

    // Matches.
    Seeded_random random;
    std::unique_ptr<_MATCH> world;      // made and loaded at the first match
    std::unique_ptr<Net_battle> battle;
    _ENEMYAI ai{};
    _INPUTDATA input{};
    bool loaded = false;                // set up for a match, ready message sent
    bool ready_seen = false;            // the server's ready message came
    int32_t ready_frames = 0;           // frames since the set-up, while not running
    int64_t matches = 0;
    uint64_t frames = 0;
    int32_t last_frame = 0;
    uint64_t last_snap = 0;
    bool last_printed = true;

    // Turnaround: (frame, moment its batch was queued), filled by the network thread.
    std::mutex receipts_lock;
    std::vector<std::pair<uint32_t, int64_t>> receipts;
    // Each measured frame: the last input for it sent, its batch taken.
    struct Turnaround {
        int64_t sent_us;
        int64_t taken_us;
    };
    std::vector<Turnaround> turnarounds;
    // Bytes and time inside matches.
    uint64_t match_bytes_from = 0;
    int64_t match_from_us = 0;
    uint64_t match_bytes = 0;
    int64_t match_us = 0;
};

// The frames whose batch came since the last call, each measured against the last
// input sent for it (frames no client of this process sent an input for are left out).
void take_receipts(Bot& bot) {
    std::vector<std::pair<uint32_t, int64_t>> taken;
    {
        std::lock_guard<std::mutex> hold(bot.receipts_lock);
        taken.swap(bot.receipts);
    }
    if (!bot.loaded) return;
    for (const auto& [frame, at] : taken) {
        const auto sent = g_inputs_sent.find({bot.matches, static_cast<int32_t>(frame)});
        if (sent != g_inputs_sent.end()) bot.turnarounds.push_back({sent->second, at});
    }
}

void say(const Bot& bot, const std::string& cp932_text) {
    qv::console_write_cp932("bot " + std::to_string(bot.index) + " " + cp932_text + "\n");
}

// One line for each lobby message the bot took.
void report(Bot& bot, const PacketData& p, int code) {
    const uint32_t type = packet_type(p);
    const uint8_t* payload = packet_payload(p);
    if (!packet_length_fits(type, packet_length(p))) return;  // dropped by the client
    switch (type) {
    case PACKET_TYPE_GAME_RULE:
        bot.rule_seen = true;
        say(bot, "rule map=" + std::to_string(bot.rule.map_number) + " key_rate=" + std::to_string(bot.rule.key_rate) +
                     " delay=" + std::to_string(bot.rule.delay));
        break;
    case PACKET_TYPE_PLAYER_LIST: say(bot, "player list count=" + std::to_string(bot.room.count())); break;
    case PACKET_TYPE_SERVER_JOIN: {
        const _PLAYERSLOT_EX e = read_entry(payload);
        say(bot, "join id=" + std::to_string(e.slot.id) + " name=" + e.slot.name);
        break;
    }
    case PACKET_TYPE_SERVER_PLAYER_ENTRY: {
        const _PLAYERSLOT_EX e = read_entry(payload);
        say(bot, "entry id=" + std::to_string(e.slot.id) + " state=" + std::to_string(e.slot.state));
        if (e.slot.id == bot.client.own_player_id && e.slot.state == CHARASELECT_STATE_PLAYER_SELECTING &&
            bot.selecting_sent)
            bot.selecting_shown = true;
        break;
    }
    case PACKET_TYPE_SERVER_LEAVE: say(bot, "leave id=" + std::to_string(wire_u32(payload))); break;
    case PACKET_TYPE_START_TABLE:
        if (bot.client.start_table)
            say(bot, "start table count=" + std::to_string(bot.client.start_table->count) +
                         " cpu=" + std::to_string(bot.client.start_table->cpu_count));
        break;
    case PACKET_TYPE_STATE_CHANGE:
        say(bot, std::string("state change ") + (code == LOBBY_POLL_MATCH_STARTS ? "match" : "lobby"));
        break;
    case PACKET_TYPE_ERROR: say(bot, std::string("text: ") + bot.client.refusal_text); break;
    case PACKET_TYPE_CHAT_DATA:
        // The log holds only the line just taken: it is emptied after each report.
        if (!bot.client.chat_log.empty()) {
            const _CHATDATA& c = bot.client.chat_log.back();
            say(bot, std::string("chat ") + c.name + ": " + c.text);
            bot.client.chat_log.clear();
        }
        break;
    case PACKET_TYPE_DISCONNECT:
    case PACKET_TYPE_SERVER_DISCONNECT: say(bot, "disconnected"); break;
    case PACKET_TYPE_CLIENT_READY: bot.ready_seen = true; break;
    default: break;
    }
}

// Say the client is choosing its machine (a participant still selecting).
void start_selecting(Bot& bot) {
    _PLAYERSLOT_EX entry;
    if (!lobby_own_entry(bot.client, entry)) return;
    entry.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
    PacketData* block = alloc_packet();
    if (!block) return;
    make_select_state(*block, entry);
    if (lobby_send(bot.client, *block)) bot.selecting_sent = true;
    release_packet(block);
}

// Select the first machine the rule allows, as a participant.
void select_machine(Bot& bot) {
    _PLAYERSLOT_EX entry;
    if (!lobby_own_entry(bot.client, entry)) return;
    int32_t machine = CHARACTER_RANDOM;
    for (int32_t i = 0; i < SELECTABLE_MACHINES; ++i) {
        if (bot.rule.game_usechara[i]) {
            machine = i;
            break;
        }
    }
    entry.slot.state = CHARASELECT_STATE_PLAYER_SELECTED;
    entry.slot.character = machine;
    entry.slot.type = 0;
    PacketData* block = alloc_packet();
    if (!block) return;
    make_select_state(*block, entry);
    if (lobby_send(bot.client, *block)) {
        bot.selected = true;
        say(bot, "selected machine=" + std::to_string(machine));
    }
    release_packet(block);
}

uint32_t now_ms() { return static_cast<uint32_t>(qv::monotonic_ms()); }

bool send_to_server(Bot& bot, const PacketData& block) { return lobby_send(bot.client, block); }

// Every applied frame: counted, and printed every hash_every frames.
void applied(Bot& bot, const Options& o, const Net_battle_frame& f) {
    ++bot.frames;
    bot.last_frame = f.frame;
    bot.last_snap = f.snap;
    bot.last_printed = f.frame % o.hash_every == 0;
    if (bot.last_printed) {
        char line[64];
        std::snprintf(line, sizeof line, "frame %d snap %016" PRIx64, f.frame, f.snap);
        say(bot, line);
    }
}

// The match the server announced: the world from the start table and rule, the
// computer player of the own machine, the ready message. False (the line said) when
// no match can be set up.
bool begin_match(Bot& bot, const Options& o) {
    if (!bot.client.start_table) {
        say(bot, "match refused: no start table came before the match");
        return false;
    }
    if (!bot.world) {
        Simulation_random_scope scope(bot.random);
        bot.world = std::make_unique<_MATCH>();
        Match_services services;
        services.map_load_wait_ms = 0;
        bot.world->construct(services);
        bot.world->server_build = 0;
        bot.world->spawn_visuals = 1;
        load_all_resources(*bot.world);
        bot.battle = std::make_unique<Net_battle>(*bot.world, bot.queues, bot.random);
    }
    std::string why;
    if (!bot.battle->setup(*bot.client.start_table, bot.rule, bot.client.own_player_id, bot.client.input_delay,
                           bot.client.net_key_rate, why)) {
        say(bot, "match refused: " + why);
        return false;
    }
    bot.input.init();
    if (!bot.battle->watching()) {
        Simulation_random_scope scope(bot.random);
        const _PLAYERDATA& p = *bot.world->player(bot.battle->own_slot());
        bot.ai = _ENEMYAI{};
        bot.ai.config.init();
        bot.ai.create(p.id, p.character, bot.battle->own_slot(), enemy_ai_file_name(p.character, p.variant),
                      ENEMY_AI_FOLDER, static_cast<int32_t>(o.level));
    }
    bot.loaded = true;
    bot.ready_seen = false;
    bot.ready_frames = 0;
    bot.last_printed = true;
    say(bot, "battle slot=" + std::to_string(bot.battle->own_slot()) + " delay=" +
                 std::to_string(bot.battle->input_delay()) + " key_rate=" + std::to_string(bot.client.net_key_rate));
    return true;
}

void end_match(Bot& bot, const Options& o) {
    if (!bot.loaded) return;
    take_receipts(bot);
    const bool played = bot.battle->running();
    if (played) {
        bot.match_bytes += bot.net.received_bytes() - bot.match_bytes_from;
        bot.match_us += now_us() - bot.match_from_us;
    }
    bot.battle->finish(now_ms(), [&](const Net_battle_frame& f) { applied(bot, o, f); });
    bot.take_next_match_frames();
    if (bot.last_frame > 0 && !bot.last_printed) {
        char line[64];
        std::snprintf(line, sizeof line, "frame %d snap %016" PRIx64, bot.last_frame, bot.last_snap);
        say(bot, line);
    }
    bot.loaded = false;
    if (played) {
        ++bot.matches;
        say(bot, "match over frames=" + std::to_string(bot.last_frame));
    }
    bot.last_frame = 0;
    // The server puts the players back to selecting: select again with the next rule.
    bot.selected = false;
    bot.selecting_sent = false;
    bot.selecting_shown = false;
    bot.rule_seen = false;
}

// One frame of a match: the ready handshake, then the input and the frames.
void play(Bot& bot, const Options& o) {
    if (!bot.battle->running()) {
        if (bot.ready_seen) {
            bot.battle->start();
            bot.match_bytes_from = bot.net.received_bytes();
            bot.match_from_us = now_us();
        } else {
            // The ready message goes out at once and again every 600 frames.
            if (!bot.never_ready && bot.ready_frames % 600 == 0) {
                PacketData* block = alloc_packet();
                if (block) {
                    make_client_ready(*block);
                    send_to_server(bot, *block);
                    release_packet(block);
                }
            }
            ++bot.ready_frames;
            return;
        }
    }
    Net_battle& b = *bot.battle;
    const bool stalled = o.stall_after > 0 && b.next_send_frame() > o.stall_after;
    const _INPUTDATA* input = nullptr;
    if (!b.watching() && !o.idle && !stalled) {
        Simulation_random_scope scope(bot.random);
        bot.ai.think(bot.world->targets, bot.world->time_counter, bot.input);
        input = &bot.input;
    }
    b.update(input,
             [&](const PacketData& block) {
                 const bool sent = send_to_server(bot, block);
                 if (sent) note_input_sent(bot.matches, packet_channel(block));
                 return sent;
             },
             now_ms(), [&](const Net_battle_frame& f) { applied(bot, o, f); });
}

// One frame of one bot. False when the run must end with a failure (the line is said).
bool step(Bot& bot, const Options& o) {
    if (bot.gone) return true;
    if (!bot.joined) {
        ++bot.client.join_frames;
        const int r = lobby_join_step(bot.client);
        if (r == LOBBY_JOIN_FAILED) {
            if (bot.client.join_step == JOIN_STEP_REFUSED) say(bot, std::string("refused: ") + bot.client.refusal_text);
            else say(bot, "failed: " + std::string(lobby_failure_text(bot.client.failure)));
            return false;
        }
        if (r != LOBBY_JOIN_JOINED) return true;
        bot.joined = true;
        say(bot, "joined id=" + std::to_string(bot.client.own_player_id) + " players=" +
                     std::to_string(bot.room.count()) + " watching=" + std::to_string(bot.client.watching));
    }
    // The frames that came before the messages of channel 0 (the match's end among them).
    take_receipts(bot);
    // Channel 0 first, every message of it: the match's start and end come there.
    for (int code = lobby_poll(bot.client); code != LOBBY_POLL_NOTHING; code = lobby_poll(bot.client)) {
        if (code == LOBBY_POLL_GONE) {
            bot.gone = true;
            const bool playing = bot.loaded;
            const int32_t frame = bot.last_frame;
            end_match(bot, o);
            if (playing && bot.never_ready) {
                say(bot, "cut by the server while never ready");
                return true;
            }
            if (playing || bot.matches < matches_of(o, bot.index)) {
                say(bot, "cut by the server" + (playing ? " at frame " + std::to_string(frame) : std::string()));
                return false;
            }
            return true;
        }
        if (code == LOBBY_POLL_MATCH_STARTS && !bot.loaded && bot.matches < matches_of(o, bot.index) &&
            !begin_match(bot, o))
            return false;
        if (code == LOBBY_POLL_LOBBY) end_match(bot, o);
    }
    if (bot.loaded) play(bot, o);
    // Its matches played while others play on: it leaves, so the next match is smaller.
    if (!bot.loaded && bot.matches >= matches_of(o, bot.index) && bot.matches < most_matches(o)) {
        lobby_cancel(bot.client);
        bot.gone = true;
        say(bot, "left after " + std::to_string(bot.matches) + " matches");
        return true;
    }
    if (o.select && !bot.watcher && bot.rule_seen && !bot.selected && !bot.loaded && !bot.gone) {
        if (!o.select_together)
            select_machine(bot);
        else if (!bot.selecting_sent)
            start_selecting(bot);
    }
    return true;
}

// The value at or below which p percent of the sorted samples lie (nearest rank).
int64_t percentile(const std::vector<int64_t>& sorted, size_t p) {
    if (sorted.empty()) return 0;
    const size_t rank = (sorted.size() * p + 99) / 100;
    return sorted[std::max<size_t>(rank, 1) - 1];
}

// Frames received, the latency's mean, median and 99th percentile, bytes received per
// second; with the machine's pauses, the frames a pause fell into and the 99th
// percentile of the others.
void summary(Bot& bot, double seconds, const std::vector<qv::Pause_span>* pauses) {
    take_receipts(bot);
    std::vector<int64_t> sorted;
    std::vector<int64_t> unpaused;
    for (const Bot::Turnaround& t : bot.turnarounds) {
        sorted.push_back(t.taken_us - t.sent_us);
        if (pauses && !qv::pause_overlaps(*pauses, t.sent_us, t.taken_us)) unpaused.push_back(t.taken_us - t.sent_us);
    }
    std::sort(sorted.begin(), sorted.end());
    std::sort(unpaused.begin(), unpaused.end());
    double mean = 0.0;
    if (!sorted.empty()) {
        int64_t sum = 0;
        for (int64_t v : sorted) sum += v;
        mean = static_cast<double>(sum) / static_cast<double>(sorted.size()) / 1000.0;
    }
    const double rate = seconds > 0 ? static_cast<double>(bot.net.received_bytes()) / seconds : 0.0;
    const double match_rate =
        bot.match_us > 0 ? static_cast<double>(bot.match_bytes) * 1e6 / static_cast<double>(bot.match_us) : 0.0;
    char line[256];
    std::snprintf(line, sizeof line,
                  "summary matches=%" PRId64 " frames=%" PRIu64 " latency_samples=%zu latency_mean_ms=%.2f"
                  " latency_p50_ms=%.2f latency_p99_ms=%.2f bytes_per_s=%.0f match_bytes_per_s=%.0f",
                  bot.matches, bot.frames, sorted.size(), mean, static_cast<double>(percentile(sorted, 50)) / 1000.0,
                  static_cast<double>(percentile(sorted, 99)) / 1000.0, rate, match_rate);
    std::string text = line;
    if (pauses) {
        std::snprintf(line, sizeof line, " paused_frames=%zu latency_p99_unpaused_ms=%.2f",
                      sorted.size() - unpaused.size(), static_cast<double>(percentile(unpaused, 99)) / 1000.0);
        text += line;
    }
    say(bot, text);
}

// The pause watch's line: how often and how long the machine stood still.
void report_pauses(const Options& o, bool realtime, const std::vector<qv::Pause_span>& pauses) {
    int64_t total = 0, longest = 0;
    for (const qv::Pause_span& p : pauses) {
        total += p.to_us - p.from_us;
        longest = std::max(longest, p.to_us - p.from_us);
    }
    qv::console_printf("pause watch cpus=%s realtime=%s pauses=%zu paused_ms=%.1f longest_ms=%.1f\n",
                       o.pause_cpus.c_str(), realtime ? "yes" : "no", pauses.size(),
                       static_cast<double>(total) / 1000.0, static_cast<double>(longest) / 1000.0);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    const int parsed = parse(argc, argv, o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    // The starter data lies beside the program: matches load from there.
    if (!qv::chdir_to_program_folder()) {
        std::fprintf(stderr, "qv_bots: cannot enter the program's folder\n");
        return 1;
    }

    qv::Pause_watch pause_watch;
    if (!o.pause_watch.empty() && !pause_watch.start(o.pause_watch, PAUSE_THRESHOLD_US)) {
        std::fprintf(stderr, "qv_bots: --pause-watch %s: a processor the system does not offer\n",
                     o.pause_cpus.c_str());
        return 2;
    }

    std::vector<std::unique_ptr<Bot>> bots;
    for (int64_t i = 1; i <= o.count; ++i) {
        auto bot = std::make_unique<Bot>(static_cast<int>(i), static_cast<uint64_t>(o.seed + i), i > o.count - o.watch);
        bot->never_ready = i <= o.never_ready;
        _NETCONFIG cfg;
        cfg.set_defaults();
        std::snprintf(cfg.ip_addr, sizeof cfg.ip_addr, "%s", o.host.c_str());
        std::snprintf(cfg.password, sizeof cfg.password, "%s", o.password.c_str());
        qv::cp932_copy_field(cfg.name, sizeof cfg.name, o.name + std::to_string(bot->index));
        cfg.port = static_cast<int32_t>(o.port);
        lobby_store_settings(bot->client, qv::make_guid(), cfg);
        Bot* b = bot.get();
        b->client.on_message = [b](const PacketData& p, int code) { report(*b, p, code); };
        if (lobby_connect(b->client) != LOBBY_CONNECT_STARTED) {
            say(*b, "failed: " + std::string(lobby_failure_text(b->client.failure)));
            return 1;
        }
        bots.push_back(std::move(bot));
    }

    const uint64_t start = qv::monotonic_ms();
    const uint64_t end = start + static_cast<uint64_t>(o.seconds) * 1000;
    auto finish_run = [&] {
        const double seconds = static_cast<double>(qv::monotonic_ms() - start) / 1000.0;
        std::vector<qv::Pause_span> pauses;
        if (!o.pause_watch.empty()) {
            pause_watch.stop();
            pauses = pause_watch.spans();
            report_pauses(o, pause_watch.realtime(), pauses);
        }
        for (auto& bot : bots) summary(*bot, seconds, o.pause_watch.empty() ? nullptr : &pauses);
        return 0;
    };
    // Each client runs one frame every frame tick; between frames, a client waiting for
    // the server's frame takes it as soon as it is complete.
    const auto frame_us = static_cast<int64_t>(qv::tick_ms(FRAME_MS) * 1000.0);
    int64_t next = now_us();
    while (qv::monotonic_ms() < end) {
        if (now_us() >= next) {
            bool all_joined = true;
            bool all_played = true;
            bool all_selecting = true;
            for (auto& bot : bots) {
                if (!step(*bot, o)) return 1;
                all_joined = all_joined && bot->joined;
                all_played = all_played && (bot->matches >= matches_of(o, bot->index) || (bot->gone && bot->never_ready));
                // A watcher counts once it has joined: the match starts with it there.
                all_selecting = all_selecting && (bot->gone || (bot->watcher ? bot->joined
                                                                            : bot->selecting_shown || bot->selected));
            }
            // Inputs of matches every client has finished are no longer measured against.
            int64_t oldest = INT64_MAX;
            for (auto& bot : bots)
                if (!bot->gone) oldest = std::min(oldest, bot->matches);
            g_inputs_sent.erase(g_inputs_sent.begin(), g_inputs_sent.lower_bound({oldest, INT32_MIN}));
            // Every client is shown selecting: now each selects.
            if (o.select_together && all_selecting)
                for (auto& bot : bots)
                    if (!bot->watcher && !bot->selected && !bot->loaded && !bot->gone) select_machine(*bot);
            if (all_joined && o.until_joined) return 0;
            if (all_played) return finish_run();
            next += frame_us;
            // After a long frame (a match being loaded) the clock is taken as it is
            // rather than caught up in a burst.
            if (next + 10 * frame_us < now_us()) next = now_us();
        }
        for (auto& bot : bots)
            if (bot->loaded && !bot->gone)
                bot->battle->receive(now_ms(), [&](const Net_battle_frame& f) { applied(*bot, o, f); });
        qv::sleep_ms(1);
    }
    for (auto& bot : bots) {
        if (!bot->joined) {
            say(*bot, "did not join within " + std::to_string(o.seconds) + " s");
            return 1;
        }
    }
    for (auto& bot : bots) {
        if (bot->loaded) {
            say(*bot, "still in a match at frame " + std::to_string(bot->last_frame) + " after " +
                          std::to_string(o.seconds) + " s");
            return 1;
        }
    }
    return finish_run();
}
