// qv_bots: opens several connections to a match server with the client's lobby code,
// joins with each, and prints what each one sees.
//
//   qv_bots --host H --port P [--count N] [--password S] [--name PREFIX] [--select]
//           [--seconds S] [--until-joined]
//
// Client I (1..N) joins as PREFIX followed by I (cut to 16 bytes) and prints one line
// per event: "bot I joined id=D players=P watching=W", "bot I refused: TEXT", "bot I
// failed: REASON", "bot I rule map=M key_rate=K delay=D", "bot I player list
// count=C", "bot I join id=D name=NAME", "bot I entry id=D state=S", "bot I leave
// id=D", "bot I start table count=C cpu=U", "bot I state change match|lobby", "bot I
// text: TEXT", "bot I chat NAME: TEXT", "bot I selected machine=M", "bot I
// disconnected". With --select each client, once joined and given the rule, selects
// the first machine the rule allows.
//
// The run lasts --seconds (default 10); --until-joined ends it as soon as every client
// has joined. Exit 0 when every client joined; 1, after one line naming the client and
// why, when one was refused, failed or had not joined when the time was up; 2 for a
// bad command line. The clients never play a match: frame traffic is dropped on arrival.
#include "game/records/rule_records.h"
#include "net/compressed_batch.h"
#include "net/lobby_client.h"
#include "net/messages.h"
#include "net/net_config.h"
#include "net/network.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net/player_manager.h"
#include "net/receive_queue.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/guid.h"
#include "tools/tool_args.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FRAME_MS = 16;
constexpr int64_t MAX_COUNT = 12;  // the server's limit of connected clients

struct Options {
    std::string host;
    int64_t port = 0;
    int64_t count = 1;
    std::string password;
    std::string name = "bot";
    bool select = false;
    int64_t seconds = 10;
    bool until_joined = false;
};

const char* const USAGE =
    "usage: qv_bots --host H --port P [--count 1-12] [--password S] [--name PREFIX] [--select]\n"
    "               [--seconds 1-3600] [--until-joined]\n";

bool known_option(const std::string& arg) {
    for (const char* name : {"--host", "--port", "--count", "--password", "--name", "--seconds"})
        if (arg == name) return true;
    return false;
}

// 0: parsed; 1: --help was answered; 2: refused with a line.
int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--select") {
            o.select = true;
            continue;
        }
        if (arg == "--until-joined") {
            o.until_joined = true;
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
            o.password = value;
            ok = o.password.size() < sizeof(_NETCONFIG{}.password);
        } else if (arg == "--name") {
            o.name = value;
            ok = o.name.size() < sizeof(_NETCONFIG{}.name);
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
    return 0;
}

// One client: its own transport, queues, room and rule.
struct Bot {
    explicit Bot(int number) : index(number) {
        rule.set_defaults();
        // A client that never plays keeps only channel 0: frame traffic is dropped.
        queues.accept_window(0, 0);
    }

    int index;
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
};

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
    default: break;
    }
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
    const int code = lobby_poll(bot.client);
    if (code == LOBBY_POLL_GONE) bot.gone = true;
    if (o.select && bot.rule_seen && !bot.selected && !bot.gone) select_machine(bot);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    const int parsed = parse(argc, argv, o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;

    std::vector<std::unique_ptr<Bot>> bots;
    for (int64_t i = 1; i <= o.count; ++i) {
        auto bot = std::make_unique<Bot>(static_cast<int>(i));
        _NETCONFIG cfg;
        cfg.set_defaults();
        std::snprintf(cfg.ip_addr, sizeof cfg.ip_addr, "%s", o.host.c_str());
        std::snprintf(cfg.password, sizeof cfg.password, "%s", o.password.c_str());
        std::snprintf(cfg.name, sizeof cfg.name, "%s%d", o.name.c_str(), bot->index);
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

    const uint64_t end = qv::monotonic_ms() + static_cast<uint64_t>(o.seconds) * 1000;
    for (uint64_t next = qv::monotonic_ms(); qv::monotonic_ms() < end; next += FRAME_MS) {
        bool all_joined = true;
        for (auto& bot : bots) {
            if (!step(*bot, o)) return 1;
            all_joined = all_joined && bot->joined;
        }
        if (all_joined && o.until_joined) return 0;
        const uint64_t now = qv::monotonic_ms();
        if (next > now) qv::sleep_ms(static_cast<uint32_t>(next - now));
    }
    for (auto& bot : bots) {
        if (!bot->joined) {
            say(*bot, "did not join within " + std::to_string(o.seconds) + " s");
            return 1;
        }
    }
    return 0;
}
