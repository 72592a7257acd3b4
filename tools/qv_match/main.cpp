// qv_match: runs one match headless on the starter data, through the same match world
// and step the programs use, and prints its state hash as it goes.
//
//   qv_match [--seed N] [--frames N] [--players N] [--type N] [--map NAME]
//            [--hash-every N] [--dump F] [--items S] [--server]
//            [--ai versus [--level N]]
//
// Prints "frame F hash H" every N frames (and on the last one), then
// "result phase=P frames=F winner=W kills=K shots=S hash=H". --dump F prints the whole
// readable state at frame F. --items S drops an item every S seconds of battle and
// prints how many were dropped and taken. --server steps with the match server's rules.
// Machines without a computer player act from a fixed pattern of their own (see
// Input_pattern): they walk, turn, jump, dash and fire on a seeded schedule; a machine
// without a lock turns its view and presses lock-on every 10 frames, and one with a lock
// fires its main weapon.
// --ai versus drives every machine by the versus-CPU AI instead, with the stand-in
// preset of its machine number, AI kind 0 and the computer level of --level (0..10,
// default 5).
#include "game/ai/cpu_ai.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/match/match_hash.h"
#include "platform/os/paths.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    // -- versus-CPU players (--ai versus, --level N) --
    bool versus = false;
    int64_t level = 5;
    // -- end versus-CPU players --
};

bool read_number(const char* text, int64_t low, int64_t high, int64_t& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || v < low || v > high) return false;
    out = v;
    return true;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server") {
            o.server = true;
            continue;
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
        } else if (arg == "--players") {
            ok = read_number(value, 1, MATCH_MAX_PLAYERS, n);
            o.players = static_cast<int32_t>(n);
        } else if (arg == "--type") {
            ok = read_number(value, 0, 255, n);
            o.type = static_cast<int32_t>(n);
        } else if (arg == "--map") {
            o.map = value;
        } else if (arg == "--hash-every") {
            ok = read_number(value, 1, INT64_MAX, o.hash_every);
        } else if (arg == "--items") {
            ok = read_number(value, 0, 1000, o.items);
        } else if (arg == "--dump") {
            ok = read_number(value, 0, INT64_MAX, o.dump_frame);
        // -- versus-CPU players --
        } else if (arg == "--ai") {
            ok = std::strcmp(value, "versus") == 0;
            o.versus = ok;
        } else if (arg == "--level") {
            ok = read_number(value, 0, 10, o.level);
        // -- end versus-CPU players --
        } else {
            std::fprintf(stderr, "qv_match: unknown option %s\n", arg.c_str());
            return false;
        }
        if (!ok) {
            std::fprintf(stderr, "qv_match: %s %s is not a valid value\n", arg.c_str(), value);
            return false;
        }
    }
    return true;
}

// A machine's controls from a fixed seeded schedule of its own (never the
// simulation's random source): a direction held for a while, the view turned, jumps,
// dashes and volleys of each weapon.
class Input_pattern {
public:
    Input_pattern(uint64_t seed, int32_t index) : state_(seed * 2654435761u + static_cast<uint64_t>(index) * 40503u + 1) {}

    // locked: the machine holds a lock-on (it then closes in and fires its main weapon).
    void next(_INPUTDATA_EX& out, bool locked) {
        if (--hold_ <= 0) {
            hold_ = 30 + static_cast<int32_t>(draw() % 90);
            static constexpr uint8_t DIRECTIONS[] = {0, 16, 32, 1, 2, 17, 18, 33, 34, 16, 16};
            direction_ = DIRECTIONS[draw() % sizeof DIRECTIONS];
            view_x_ = static_cast<int32_t>(draw() % 9) - 4;
            fire_ = draw() % 4;
        }
        ++frame_;
        const _INPUTDATA previous = out.input;
        out.init();
        _INPUTDATA& in = out.input;
        for (int b = 0; b < BUTTON_COUNT; ++b) in.buttons[b] = previous.buttons[b];
        in.mouse_flag = 1;
        in.direction = direction_;
        in.view_x = locked ? 0 : (view_x_ == 0 ? 3 : view_x_);
        in.view_y = 0;
        const bool pressed[BUTTON_COUNT] = {
            (direction_ & 1) != 0, (direction_ & 2) != 0, (direction_ & 16) != 0, (direction_ & 32) != 0,
            false, false, false, false,
            (locked || fire_ == 1) && frame_ % 20 < 12,   // main weapon
            fire_ == 2 && frame_ % 45 < 5,           // sub weapon
            frame_ % 97 < 8,                         // jump
            frame_ % 151 < 20,                       // dash
            !locked && frame_ % 10 == 0,             // lock-on
            false, false,
            fire_ == 3 && frame_ % 60 < 10,          // close weapon
            false, false,
        };
        for (int b = 0; b < BUTTON_COUNT; ++b) update_button_state(in.buttons[b], pressed[b]);
    }

private:
    uint32_t draw() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    uint64_t state_;
    int32_t hold_ = 0;
    uint8_t direction_ = 0;
    int32_t view_x_ = 0;
    uint32_t fire_ = 0;
    int64_t frame_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return 2;
    if (!qv::chdir_to_program_folder()) {
        std::fprintf(stderr, "qv_match: cannot enter the program's folder\n");
        return 1;
    }
    Seeded_random random(o.seed);
    set_simulation_random(&random);

    _MATCH match;
    Match_services services;
    services.map_load_wait_ms = 0;
    match.construct(services);
    match.server_build = o.server ? 1 : 0;
    match.spawn_visuals = o.server ? 0 : 1;
    load_all_resources(match);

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
        const auto& pick = choices[static_cast<size_t>(random_below(static_cast<int32_t>(choices.size())))];
        e.slot.character = pick.first;
        e.slot.type = pick.second;
        e.slot.team = static_cast<uint8_t>(i % 2);
        e.extra = 8;
        std::snprintf(e.slot.name, sizeof e.slot.name, "MACHINE_%d", i);
    }
    // Every machine is a computer player on the server: it comes back at once.
    if (!match.setup(0, table.data(), o.players, 0, rule, o.server ? o.players : 0)) {
        std::fprintf(stderr, "qv_match: the match could not be set up\n");
        return 1;
    }

    match.item_interval = static_cast<uint16_t>(o.items);

    std::vector<_INPUTDATA_EX> inputs(static_cast<size_t>(o.players));
    for (_INPUTDATA_EX& in : inputs) in.init();
    std::vector<Input_pattern> patterns;
    for (int32_t i = 0; i < o.players; ++i) patterns.emplace_back(o.seed, i);

    // -- versus-CPU players: one AI per machine, as the stage battles create them (own
    // id = slot + 1, enabled by the machine number, the preset of that machine) --
    std::vector<_CPUAI> cpu_ais;
    if (o.versus) {
        for (int32_t i = 0; i < o.players; ++i) {
            const int32_t machine = table[static_cast<size_t>(i)].slot.character;
            Cpu_ai_preset preset{};
            _CPUAI::preset_defaults(preset);
            _CPUAI::set_preset(preset, machine, 0, static_cast<int32_t>(o.level));
            _CPUAI ai{};
            ai.init(i + 1, machine, i, preset);
            cpu_ais.push_back(ai);
        }
    }
    // -- end versus-CPU players --

    // Items: every drop request on player 0's queue, and every item that ended before
    // its lifetime (taken by a machine or shot away).
    int32_t dropped = 0, taken = 0;
    int32_t first_unseen_id = 0;
    auto is_drop = [](int32_t kind) { return kind == 73 || kind == 74 || (kind >= 48 && kind <= 51); };

    int64_t frame = 0;
    bool over = false;
    while (frame < o.frames && !over) {
        // -- versus-CPU players --
        for (_CPUAI& ai : cpu_ais) ai.think(match.targets, inputs[static_cast<size_t>(ai.slot)].input);
        // -- end versus-CPU players --
        for (int32_t i = 0; i < o.players && !o.versus; ++i) {
            const int32_t lock = match.player(i)->lock.lock_state;
            patterns[static_cast<size_t>(i)].next(inputs[static_cast<size_t>(i)], lock >= 1 && lock <= 127);
        }
        std::vector<std::pair<int32_t, uint32_t>> items_before;
        if (o.items > 0)
            for (const _PLSHOT* s = match.shot_lists[0].first; s; s = s->next)
                if (is_drop(s->kind)) items_before.emplace_back(s->id, s->age);
        const int event = match.step(inputs.data(), nullptr);
        for (const auto& [id, age] : items_before) {
            bool alive = false;
            for (const _PLSHOT* s = match.shot_lists[0].first; s && !alive; s = s->next) alive = s->id == id;
            if (!alive && age + 1 < 600) ++taken;
        }
        if (o.items > 0)
            for (const _PLSHOT* s = match.shot_lists[0].first; s; s = s->next)
                if (is_drop(s->kind) && s->id >= first_unseen_id) ++dropped;
        first_unseen_id = match.next_shot_id;
        ++frame;
        over = event == 1;
        if (frame % o.hash_every == 0 || over || frame == o.frames)
            std::printf("frame %" PRId64 " hash %016" PRIx64 "\n", frame, match_state_hash(match));
        if (frame == o.dump_frame) std::fputs(match_state_dump(match).c_str(), stdout);
    }
    if (o.items > 0) std::printf("items dropped=%d taken=%d\n", dropped, taken);
    int32_t kills = 0;
    for (const _PLAYERDATA* p : match.player_table) kills += p->match.kill_count;
    std::printf("result phase=%d frames=%" PRId64 " winner=%d kills=%d shots=%d hash=%016" PRIx64 "\n", match.phase,
                frame, match.winner, kills, match.next_shot_id - 1 - o.players, match_state_hash(match));
    set_simulation_random(nullptr);
    return 0;
}
