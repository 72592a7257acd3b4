// qv_match: runs one match headless on the starter data, through the same match world
// and step the programs use, and prints its state hash as it goes.
//
//   qv_match [--seed N] [--frames N] [--players N] [--machines LIST] [--type N] [--map NAME]
//            [--hash-every N] [--dump F] [--items S] [--server] [--ai enemy|versus] [--level L]
//            [--record DIR]
//   qv_match --play FILE [--hash-every N] [--frames N]
//   qv_match --stage NAME [--level L] [--seed N] [--difficulty D] [--loop 1|2] [--hash-every N]
//
// Prints "frame F hash H snap S" every N frames (and on the last one), then one line per
// player "player I machine=M variant=V team=T kills=K deaths=D score=P", "ended by=goal|
// time|frames" and "result phase=P frames=F winner=W kills=K shots=S falls=L hash=H"
// (L: the deaths counted from the kill floor, machines that fell out of the stage). --dump F
// prints the whole readable state at frame F. --items S drops an item every S seconds
// of battle and prints how many were dropped and taken. --server runs the match
// through the match server's world (server/server_world): its load, its setup from a
// start table of computer players, its step and frame records, and so its rules and
// scores (kill chains, assists, the winners' bonus). S is the hash of the frame's
// status and player snapshots as the server builds them after every step (FNV-1a 64
// over their bytes, status first).
// The machines and their types are drawn from the roster on the seeded random source,
// unless --machines names them: a comma-separated list of a machine number and a type
// letter each ("0A,2C,3D"), one per player in slot order (the list gives the number
// of players; --players, when given too, must agree).
// Every machine is a computer player. --ai enemy (the default): each follows the
// enemy-AI script of its machine and variant ("story\enemy\enemyNNV.txt") at level L
// (default 5, the rules' default computer level). --ai versus: each is driven by the
// versus-CPU AI with the stand-in preset of its machine number, AI kind 0 and level L.
// --record DIR keeps every frame's status and snapshots and, when the run ends (by the
// match or by --frames), saves them as a replay in DIR/log and prints "replay PATH
// frames=F bytes=B record_bytes=R". --play FILE plays a replay headless through the
// network client's path and prints "frame F snap S" lines, S built again from the
// played world after each frame (so it equals the recorded run's S), then "played
// frames=F of N"; a file that is refused is one line naming why and exit code 1.
// Before its result line (and before "played") a run prints "kinds created=K,K,...":
// every shot kind made during the run, class kinds and effect sub-kinds, ascending.
// --stage NAME plays the starter stage record NAME ("easy_st1" or "easy_st1.dop") as a
// solo run's stage: the stage's machines and computer players as the client's solo
// battle builds them (the record's index n is the run's stage n, record 0 the run's
// eighth), the player's machine 0 driven by the versus-CPU AI at level L (default 5)
// at difficulty D (default 1, Normal). --loop 2 plays it as the run's second loop
// (stage number n + 8: the stages a Normal or Hard run adds after the eighth, whose
// rivals are stronger). It prints "stage NAME result=won|lost
// phase=P frames=F kills=K deaths=D" when the stage is decided (phase 4 won; 3 time up
// and 5 lost) or --frames runs out (lost).
// --batch makes every battle frame's messages into a compressed batch as the server
// sends it (the status only in frames whose step changed it) and prints "batches
// frames=F raw=R compressed=C wire=W fragments=N": the battle frames, the bytes of
// their messages, of their compressed streams and of the fragments on the wire.
#include "game/ai/cpu_ai.h"
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/match/match_hash.h"
#include "game/match/match_snapshot.h"
#include "game/records/game_type.h"
#include "game/match/stage_table.h"
#include "game/player/player_update.h"
#include "game/replay/replay_match.h"
#include "net/compressed_batch.h"
#include "net/frame_batch.h"
#include "platform/os/paths.h"
#include "server/server_world.h"
#include "tools/qv_match/qv_match_kinds.h"
#include "tools/qv_match/qv_match_replay.h"
#include "tools/tool_args.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    uint64_t seed = 1;
    int64_t frames = 36000;
    int32_t players = 8;
    int32_t type = 0;
    std::string map = "map00";
    int64_t hash_every = 60;
    int64_t dump_frame = -1;
    int64_t items = 0;                // seconds between timed item drops; 0 none
    bool server = false;
    bool batch = false;               // --batch: every battle frame made into a compressed batch
    std::string ai = "enemy";         // which computer player drives the machines
    int64_t level = 5;                // the computer players' level, 0 to 10
    bool frames_given = false;
    bool hash_every_given = false;
    std::string record_folder;        // --record: where the replay's "log" folder goes
    std::string play_file;            // --play: the replay to play instead of a match
    bool players_given = false;
    std::vector<std::pair<int32_t, int32_t>> machines;   // --machines: (machine, type) per player
    std::string stage;                // --stage: the stage record to play instead of a match
    int64_t difficulty = 1;           // --stage: the run's difficulty
    int64_t loop = 1;                 // --stage: the run's loop (2: stage number + 8)
};

// "--machines" list: "<machine><type letter>" entries separated by commas, at most
// MATCH_MAX_PLAYERS of them. False for anything else.
bool read_machines(const char* text, std::vector<std::pair<int32_t, int32_t>>& out) {
    out.clear();
    const std::string list = text;
    size_t begin = 0;
    while (begin <= list.size()) {
        const size_t end = std::min(list.find(',', begin), list.size());
        const std::string entry = list.substr(begin, end - begin);
        if (entry.size() < 2) return false;
        const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(entry.back())));
        int64_t machine = 0;
        if (type < 'A' || type >= 'A' + STATUS_VARIANTS ||
            !read_number(entry.substr(0, entry.size() - 1).c_str(), 0, CHARACTER_SLOTS - 1, machine))
            return false;
        out.emplace_back(static_cast<int32_t>(machine), type - 'A');
        if (out.size() > MATCH_MAX_PLAYERS) return false;
        begin = end + 1;
    }
    return !out.empty();
}

// A path given on the command line, made absolute before the program changes into
// its own folder.
std::string absolute_path(const char* text) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(text, ec);
    return ec ? std::string(text) : p.lexically_normal().string();
}

// The computer players that can drive the machines (--ai NAME).
bool known_ai(const std::string& name) {
    return name == "enemy" || name == "versus";
}

const char* const USAGE =
    "usage: qv_match [--seed N] [--frames N] [--players 1-8] [--machines 0A,1B,...] [--type N] [--map NAME]\n"
    "                [--hash-every N] [--items SECONDS] [--ai enemy|versus] [--level 0-10]\n"
    "                [--record DIR] [--dump FRAME] [--server] [--batch]\n"
    "       qv_match --play FILE [--hash-every N] [--frames N]\n"
    "       qv_match --stage NAME [--level 0-10] [--seed N] [--difficulty 0-4] [--loop 1|2] [--frames N]\n";

// An option that is not one of ours, or --help, is answered with the usage text
// rather than taken for an option that lacks its value.
bool known_option(const std::string& arg) {
    for (const char* name : {"--seed", "--frames", "--players", "--machines", "--type", "--map", "--hash-every", "--items", "--ai",
                             "--level", "--record", "--play", "--dump", "--stage", "--difficulty", "--loop"})
        if (arg == name) return true;
    return false;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server") {
            o.server = true;
            continue;
        }
        if (arg == "--batch") {
            o.batch = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        if (!known_option(arg)) {
            std::fprintf(stderr, "qv_match: unknown option %s\n%s", arg.c_str(), USAGE);
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "qv_match: %s needs a value\n", arg.c_str());
            return false;
        }
        const char* value = argv[++i];
        int64_t n = 0;
        bool ok = true;
        if (arg == "--seed") {
            ok = read_number(value, 0, INT64_MAX, n);
            o.seed = static_cast<uint64_t>(n);
        } else if (arg == "--frames") {
            ok = read_number(value, 1, 100000000, o.frames);
            o.frames_given = true;
        } else if (arg == "--players") {
            ok = read_number(value, 1, MATCH_MAX_PLAYERS, n);
            o.players = static_cast<int32_t>(n);
            o.players_given = true;
        } else if (arg == "--machines") {
            ok = read_machines(value, o.machines);
        } else if (arg == "--type") {
            ok = read_number(value, 0, 255, n);
            o.type = static_cast<int32_t>(n);
        } else if (arg == "--map") {
            o.map = value;
        } else if (arg == "--hash-every") {
            ok = read_number(value, 1, INT64_MAX, o.hash_every);
            o.hash_every_given = true;
        } else if (arg == "--items") {
            ok = read_number(value, 0, 1000, o.items);
        } else if (arg == "--ai") {
            o.ai = value;
            ok = known_ai(o.ai);
        } else if (arg == "--level") {
            ok = read_number(value, 0, 10, o.level);
        } else if (arg == "--record") {
            o.record_folder = absolute_path(value);
            ok = *value != 0;
        } else if (arg == "--play") {
            o.play_file = absolute_path(value);
            ok = *value != 0;
        } else if (arg == "--stage") {
            o.stage = value;
            ok = *value != 0;
        } else if (arg == "--difficulty") {
            ok = read_number(value, 0, 4, o.difficulty);
        } else if (arg == "--loop") {
            ok = read_number(value, 1, 2, o.loop);
        } else if (arg == "--dump") {
            ok = read_number(value, 0, INT64_MAX, o.dump_frame);
        } else {
            std::fprintf(stderr, "qv_match: unknown option %s\n", arg.c_str());
            return false;
        }
        if (!ok) {
            std::fprintf(stderr, "qv_match: %s %s is not a valid value\n", arg.c_str(), value);
            return false;
        }
    }
    if (!o.machines.empty()) {
        if (o.players_given && o.players != static_cast<int32_t>(o.machines.size())) {
            std::fprintf(stderr, "qv_match: --players %d and --machines naming %zu machines disagree\n", o.players,
                         o.machines.size());
            return false;
        }
        o.players = static_cast<int32_t>(o.machines.size());
    }
    return true;
}

// The computer players of the match: one per machine, each writing its machine's
// input record before the step, in player order (as the client's scene runs them).
class Drivers {
public:
    // Creates the drivers for the players of a set-up match (of a kind known_ai names).
    bool create(const Options& o, const _MATCH& match) {
        const int32_t count = match.player_count;
        if (o.ai == "enemy") {
            enemy_.resize(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                const _PLAYERDATA& p = *match.player(i);
                _ENEMYAI& ai = enemy_[static_cast<size_t>(i)];
                ai.config.init();
                ai.create(p.id, p.character, i, enemy_ai_file_name(p.character, p.variant), ENEMY_AI_FOLDER,
                          static_cast<int32_t>(o.level));
            }
            return true;
        }
        if (o.ai == "versus") {
            // As the stage battles create them: enabled by the machine number, the
            // preset of that machine.
            for (int32_t i = 0; i < count; ++i) {
                const _PLAYERDATA& p = *match.player(i);
                _CPUAI ai{};
                ai.init(p.id, p.character, i, _CPUAI::level_preset(p.character, static_cast<int32_t>(o.level)));
                cpu_.push_back(ai);
            }
            return true;
        }
        return false;
    }

    // Every driver thinks once, writing its player's record.
    void think(const _MATCH& match, std::vector<_INPUTDATA_EX>& inputs) {
        for (size_t i = 0; i < enemy_.size(); ++i)
            enemy_[i].think(match.targets, match.time_counter, inputs[static_cast<size_t>(enemy_[i].slot)].input);
        for (_CPUAI& ai : cpu_) ai.think(match.targets, inputs[static_cast<size_t>(ai.slot)].input);
    }

private:
    std::vector<_ENEMYAI> enemy_;
    std::vector<_CPUAI> cpu_;
};

// The stage record's index from its name: "easy_st<n>" with or without ".dop", n 0..7.
bool stage_index(const std::string& name, int32_t& n) {
    std::string base = name;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dop") == 0) base.resize(base.size() - 4);
    if (base.size() != 8 || base.compare(0, 7, "easy_st") != 0 || base[7] < '0' || base[7] > '7') return false;
    n = base[7] - '0';
    return true;
}

// --stage: one stage of a solo run, with the player's machine driven by the versus-CPU
// AI, until the stage is decided.
int play_stage(const Options& o, _MATCH& match) {
    int32_t index = 0;
    if (!stage_index(o.stage, index)) {
        std::fprintf(stderr, "qv_match: --stage %s is not a starter stage (easy_st0 .. easy_st7)\n", o.stage.c_str());
        return 2;
    }
    const std::string file = "easy_st" + std::to_string(index) + ".dop";
    _STAGEDATA stage;
    if (!load_stage_data(stage, "trchara", file)) {
        std::fprintf(stderr, "qv_match: the stage record %s cannot be read\n", file.c_str());
        return 1;
    }
    const int32_t stage_number = (index == 0 ? 8 : index) + (o.loop == 2 ? 8 : 0);
    _LOBBYENTRY player;
    player.init();
    player.slot.set(0, 0, "player", 0, 0, stage_player_state(static_cast<int32_t>(o.difficulty)), 0, 0, 0,
                    ARMOUR_TENTHS_UNCHANGED);
    player.extra = SLOT_VALUE_IN_PLAY;
    Stage_table table;
    build_stage_table(stage, player, stage_number, table);
    _GAMERULE rule;
    rule.set_defaults();
    rule.from_stage(stage);
    match.continue_offered = 1;
    match.loop_flag = o.loop == 2 ? 0 : 1;
    if (!match.setup(0, table.entries, table.count, static_cast<uint16_t>(stage_number), rule, table.count - 1)) {
        std::fprintf(stderr, "qv_match: the stage could not be set up\n");
        return 1;
    }
    // The player's machine by the versus-CPU AI at level L, the others as the stage
    // battle drives them.
    std::vector<_CPUAI> ais(static_cast<size_t>(table.count));
    ais[0].init(match.player(0)->id, 1, 0,
                _CPUAI::level_preset(match.player(0)->character, static_cast<int32_t>(o.level)));
    for (int32_t i = 1; i < table.count; ++i)
        ais[static_cast<size_t>(i)].init(match.player(i)->id, 1, i, table.presets[i]);

    std::vector<_INPUTDATA_EX> inputs(static_cast<size_t>(table.count));
    for (_INPUTDATA_EX& in : inputs) in.init();
    int64_t frame = 0;
    while (frame < o.frames && match.phase != 3 && match.phase != 4 && match.phase != 5) {
        for (_CPUAI& ai : ais) ai.think(match.targets, inputs[static_cast<size_t>(ai.slot)].input);
        match.step(inputs.data(), nullptr);
        ++frame;
        // The frame's records, as every frame of a match builds them (they also take
        // the frame's shot events off the machines).
        Server_frame records;
        records.snapshot_count = match_build_frame_records(match, records.status, records.snapshots);
        if (frame % o.hash_every == 0)
            std::printf("frame %" PRId64 " hash %016" PRIx64 "\n", frame, match_state_hash(match));
    }
    const _PLAYERDATA& p = *match.player(0);
    std::printf("stage %s result=%s phase=%d frames=%" PRId64 " kills=%d deaths=%d\n", file.c_str(),
                match.phase == 4 ? "won" : "lost", match.phase, frame, p.match.kill_count, p.match.death_count);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return 2;
    if (!o.play_file.empty() && !o.record_folder.empty()) {
        std::fprintf(stderr, "qv_match: --play and --record cannot be combined\n");
        return 2;
    }
    // A replay to play is read first: a refused file is one line and nothing else.
    _REPLAY replay;
    if (!o.play_file.empty() && !qv_match_read_replay(o.play_file, replay)) return 1;
    if (!qv::chdir_to_program_folder()) {
        std::fprintf(stderr, "qv_match: cannot enter the program's folder\n");
        return 1;
    }
    Seeded_random random(o.seed);
    set_simulation_random(&random);

    // --server: the match server's own world; otherwise a world of the client's rules.
    std::unique_ptr<Server_world> server;
    std::unique_ptr<_MATCH> client_world;
    if (o.server) {
        server = std::make_unique<Server_world>(0);
        server->load_data();
    } else {
        client_world = std::make_unique<_MATCH>();
        Match_services services;
        services.map_load_wait_ms = 0;
        client_world->construct(services);
        client_world->server_build = 0;
        client_world->spawn_visuals = 1;
        load_all_resources(*client_world);
    }
    _MATCH& match = server ? server->match() : *client_world;

    if (!o.stage.empty()) {
        if (server) {
            std::fprintf(stderr, "qv_match: --stage plays the client's world, not --server\n");
            return 2;
        }
        if (!o.frames_given) o.frames = 60 * 60 * 10;
        if (!o.hash_every_given) o.hash_every = INT64_MAX;   // only the result line
        const int rc = play_stage(o, match);
        set_simulation_random(nullptr);
        return rc;
    }
    if (!o.play_file.empty()) {
        const int rc = qv_match_play(match, replay, o.play_file, o.hash_every, o.frames_given ? o.frames : INT64_MAX);
        set_simulation_random(nullptr);
        return rc;
    }

    _GAMERULE rule;
    rule.init();
    rule.game_type = o.type;
    std::memset(rule.mapname, 0, sizeof rule.mapname);
    std::snprintf(rule.mapname, sizeof rule.mapname, "%s.mqo", o.map.c_str());
    rule.map_number = -1;

    // Machines and variants drawn from what the roster loaded, on the one random source.
    std::vector<std::pair<int32_t, int32_t>> choices;
    for (int32_t c = 0; c < CHARACTER_SLOTS; ++c)
        for (int32_t v = 0; v < STATUS_VARIANTS; ++v)
            if (match.resources.roster.status(c, v)) choices.emplace_back(c, v);
    if (choices.empty()) {
        std::fprintf(stderr, "qv_match: no machine of the starter data loaded\n");
        return 1;
    }
    std::vector<_LOBBYENTRY> table(static_cast<size_t>(o.players));
    for (int32_t i = 0; i < o.players; ++i) {
        _LOBBYENTRY& e = table[static_cast<size_t>(i)];
        e.init();
        const auto& pick = o.machines.empty()
                               ? choices[static_cast<size_t>(random_below(static_cast<int32_t>(choices.size())))]
                               : o.machines[static_cast<size_t>(i)];
        if (!match.resources.roster.status(pick.first, pick.second)) {
            std::fprintf(stderr, "qv_match: the starter data has no machine %d of type %c\n", pick.first,
                         static_cast<char>('A' + pick.second));
            return 1;
        }
        e.slot.character = pick.first;
        e.slot.type = pick.second;
        e.slot.team = static_cast<uint8_t>(i % 2);
        e.extra = SLOT_VALUE_IN_PLAY;
        std::snprintf(e.slot.name, sizeof e.slot.name, "MACHINE_%d", i);
    }
    // The start table as the server's match start hands it over: every machine is a
    // computer player, so on the server each comes back at once.
    _PLAYERTABLE start;
    start.init();
    start.count = o.players;
    start.cpu_count = o.players;
    std::copy(table.begin(), table.end(), start.entries);
    const bool set_up = server ? server->setup(rule, start) == Server_setup_result::started
                               : match.setup(0, table.data(), o.players, 0, rule, 0);
    if (!set_up) {
        std::fprintf(stderr, "qv_match: the match could not be set up\n");
        return 1;
    }

    match.item_interval = static_cast<uint16_t>(o.items);

    // --record: the rule, the start table and then every frame's records.
    std::unique_ptr<Replay_recording> recording;
    if (!o.record_folder.empty()) {
        recording = std::make_unique<Replay_recording>();
        recording->start(rule, start, 0, REPLAY_DEFAULT_LEVEL);
    }

    std::vector<_INPUTDATA_EX> inputs(static_cast<size_t>(o.players));
    for (_INPUTDATA_EX& in : inputs) in.init();
    Drivers drivers;
    if (!drivers.create(o, match)) return 2;

    // Items: every drop request on player 0's queue, and every item that ended before
    // its lifetime (taken by a machine or shot away).
    int32_t dropped = 0, taken = 0;
    int32_t first_unseen_id = 0;
    auto is_drop = [](int32_t kind) { return kind == 73 || kind == 74 || (kind >= 48 && kind <= 51); };

    COMPRESSED_PACKET_MAKER maker;
    uint64_t batch_frames = 0, batch_raw = 0, batch_compressed = 0, batch_wire = 0, batch_fragments = 0;

    // Falls: deaths the match counted from the kill floor (a machine that fell out of
    // the stage dies there and is framed as fallen out).
    int32_t falls = 0;
    std::vector<int32_t> deaths_seen(static_cast<size_t>(match.player_count), 0);

    int64_t frame = 0;
    int32_t after_battle = -1;   // the phase the battle gave way to
    bool over = false;
    while (frame < o.frames && !over) {
        drivers.think(match, inputs);
        std::vector<std::pair<int32_t, uint32_t>> items_before;
        if (o.items > 0)
            for (const _PLSHOT* s = match.shot_lists[0].first; s; s = s->next)
                if (is_drop(s->kind)) items_before.emplace_back(s->id, s->age);
        const int32_t phase_before = match.phase;
        const int event = server ? server->step(inputs.data(), o.players).event : match.step(inputs.data(), nullptr);
        if (phase_before == 2 && match.phase != 2 && after_battle < 0) after_battle = match.phase;
        for (const auto& [id, age] : items_before) {
            bool alive = false;
            for (const _PLSHOT* s = match.shot_lists[0].first; s && !alive; s = s->next) alive = s->id == id;
            if (!alive && age + 1 < 600) ++taken;
        }
        if (o.items > 0)
            for (const _PLSHOT* s = match.shot_lists[0].first; s; s = s->next)
                if (is_drop(s->kind) && s->id >= first_unseen_id) ++dropped;
        first_unseen_id = match.next_shot_id;
        for (int32_t i = 0; i < match.player_count; ++i) {
            const _PLAYERDATA& p = *match.player(i);
            int32_t& seen = deaths_seen[static_cast<size_t>(i)];
            if (p.match.death_count > seen && p.match.display_state == DISPLAY_FELL_OUT) falls += p.match.death_count - seen;
            seen = p.match.death_count;
        }
        ++frame;
        over = event == 1;
        // ---- the frame's records, built every frame as the server sends them ----
        // (the server's world builds them in its step)
        Server_frame client_frame;
        if (!server)
            client_frame.snapshot_count =
                match_build_frame_records(match, client_frame.status, client_frame.snapshots);
        const Server_frame& records = server ? server->frame() : client_frame;
        const _MATCHSTATUS& status = records.status;
        const _PLAYERSNAPSHOT* snapshots = records.snapshots;
        const int32_t snapshot_count = records.snapshot_count;
        const uint64_t snap = frame_records_hash(status, snapshots, snapshot_count);
        // ---- end of the frame's records ----
        if (o.batch && phase_before == 2) {
            bool made = false;
            if (server) {
                made = server->make_batch(static_cast<uint32_t>(frame), maker);
            } else {
                made = batch_append_frame(maker, static_cast<uint32_t>(frame), event == 2 ? &status : nullptr,
                                          snapshots, snapshot_count) &&
                       maker.make();
            }
            if (made) {
                ++batch_frames;
                batch_raw += maker.batch_size();
                batch_compressed += maker.compressed_size();
                for (const PacketData* f : maker.fragments()) batch_wire += f->wire_size;
                batch_fragments += maker.fragments().size();
            }
            maker.clear();
        }
        if (recording) {
            Replay_frame_records kept;
            kept.status = status;
            std::copy_n(snapshots, snapshot_count, kept.snapshots);
            kept.count = snapshot_count;
            recording->record_frame(kept);
        }
        if (frame % o.hash_every == 0 || over || frame == o.frames)
            std::printf("frame %" PRId64 " hash %016" PRIx64 " snap %016" PRIx64 "\n", frame, match_state_hash(match),
                        snap);
        if (frame == o.dump_frame) std::fputs(match_state_dump(match).c_str(), stdout);
    }
    if (o.batch)
        std::printf("batches frames=%" PRIu64 " raw=%" PRIu64 " compressed=%" PRIu64 " wire=%" PRIu64
                    " fragments=%" PRIu64 "\n",
                    batch_frames, batch_raw, batch_compressed, batch_wire, batch_fragments);
    if (o.items > 0) std::printf("items dropped=%d taken=%d\n", dropped, taken);
    int32_t kills = 0;
    for (int32_t i = 0; i < match.player_count; ++i) {
        const _PLAYERDATA& p = *match.player(i);
        kills += p.match.kill_count;
        std::printf("player %d machine=%d variant=%d team=%d kills=%d deaths=%d score=%d\n", i, p.character,
                    p.variant, p.match.team, p.match.kill_count, p.match.death_count, p.match.score);
    }
    // How the battle ended: the decision phase (15) follows a goal reached, the time-up
    // phase (3) the end of the time; "frames" when --frames stopped the run first.
    std::printf("ended by=%s\n", after_battle == 15 ? "goal" : after_battle == 3 ? "time" : "frames");
    std::printf("%s\n", qv_match_kinds_line(match).c_str());
    std::printf("result phase=%d frames=%" PRId64 " winner=%d kills=%d shots=%d falls=%d hash=%016" PRIx64 "\n",
                match.phase, frame, match.winner, kills, match.next_shot_id - 1 - o.players, falls,
                match_state_hash(match));
    set_simulation_random(nullptr);
    if (recording && !qv_match_save_recording(*recording, o.record_folder)) return 1;
    return 0;
}
