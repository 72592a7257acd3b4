/*
 * Runs the match simulation for the server without a display: machine data is loaded, a start
 * table becomes a match, each step advances it by one frame, and the result is packed for sending.
 * load_data has to come before setup, because random machines are drawn from the loaded roster
 * only. step leaves its result in frame_ and make_batch reads it from there, so a batch holds the
 * frame last stepped. The free functions draw machines and handle the map list and its rotation.
 */
#include "server/server_world.h"

#include "game/core/random_source.h"
#include "game/match/match_snapshot.h"
#include "net/compressed_batch.h"
#include "net/frame_batch.h"
#include "platform/os/console.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace {

// The rule's machine choices: choice c enables machine MACHINE_OF_CHOICE[c].
constexpr int32_t MACHINE_CHOICES = 9;
// Choice and machine numbers part from choice 5 on: choice 5 is machine 8, and choices 6 to 8 are
// machines 5 to 7. A rule's index must go through this table before it is used on the roster.
constexpr int32_t MACHINE_OF_CHOICE[MACHINE_CHOICES] = {0, 1, 2, 3, 4, 8, 5, 6, 7};

Match_services headless_services(uint32_t map_load_wait_ms) {
    Match_services services;
    services.map_load_wait_ms = map_load_wait_ms;
    return services;
}

// The length is bounded by the array, so a name that fills mapname with no terminating zero is
// still read correctly.
std::string map_name_of(const _GAMERULE& rule) {
    return std::string(rule.mapname, strnlen(rule.mapname, sizeof rule.mapname));
}

// Case is folded for ASCII letters only, independent of the locale: "MAP01" passes, "ma" is too
// short.
bool starts_with_map(std::string_view name) {
    if (name.size() < 3) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(name[0]) == 'm' && lower(name[1]) == 'a' && lower(name[2]) == 'p';
}

// The roster's loaded variants as a catalog.
class Roster_catalog final : public Machine_catalog {
public:
    // Only a reference is kept, so the roster must outlive the catalog.
    explicit Roster_catalog(const Character_roster& roster) : roster_(roster) {}
    bool machine_loaded(int32_t machine, int32_t variant) const override {
        return roster_.status(machine, variant) != nullptr;
    }

private:
    const Character_roster& roster_;
};

bool has_loaded_variant(const Machine_catalog& machines, int32_t machine) {
    for (int32_t v = 0; v < STATUS_VARIANTS; ++v)
        if (machines.machine_loaded(machine, v)) return true;
    return false;
}

// The rule's enabled choices with a loaded machine, in choice order; their count.
int32_t playable_choices(const _GAMERULE& rule, const Machine_catalog& machines,
                         int32_t (&out)[MACHINE_CHOICES]) {
    // Only the first count entries of out are written. With choices 0 and 5 enabled and both
    // machines loaded, out begins 0, 8 and the count is 2.
    int32_t count = 0;
    for (int32_t c = 0; c < MACHINE_CHOICES; ++c)
        if (rule.game_usechara[c] != 0 && has_loaded_variant(machines, MACHINE_OF_CHOICE[c]))
            out[count++] = MACHINE_OF_CHOICE[c];
    return count;
}

} // namespace

bool server_draw_machine(const _GAMERULE& rule, const Character_roster& roster, bool computer_player,
                         _PLAYERSLOT& slot) {
    return server_draw_machine(rule, Roster_catalog(roster), computer_player, slot);
}

bool server_rule_allows_a_machine(const _GAMERULE& rule, const Machine_catalog& machines) {
    int32_t choices[MACHINE_CHOICES];
    return playable_choices(rule, machines, choices) > 0;
}

bool server_draw_machine(const _GAMERULE& rule, const Machine_catalog& machines, bool computer_player,
                         _PLAYERSLOT& slot) {
    // The enabled choices are gathered first, so the draw is one draw among them and
    // a rule that enables nothing loaded is refused at once (it can never keep a
    // caller drawing).
    int32_t choices[MACHINE_CHOICES];
    const int32_t count = playable_choices(rule, machines, choices);
    if (count == 0) return false;
    const int32_t machine = choices[random_below(count)];
    int32_t variant = random_below(3);
    // For a human player on machines 5 to 8, a drawn variant 2 turns into 0, so draws 0, 1, 2 give
    // 0, 1, 0.
    if (!computer_player && machine > 4 && variant == 2) variant = 0;
    // A drawn variant that is not loaded gives way to the lowest loaded one. The search finds one
    // because playable_choices admits only machines with a loaded variant.
    if (!machines.machine_loaded(machine, variant)) {
        variant = 0;
        while (variant < STATUS_VARIANTS && !machines.machine_loaded(machine, variant)) ++variant;
    }
    // The slot is written only here, so a refused draw leaves it as it was.
    slot.character = machine;
    slot.type = variant;
    slot.colour = random_below(4);
    return true;
}

std::vector<std::string> list_map_folders(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms report failure through ec instead of throwing. After an error partway,
    // the names gathered so far are still returned.
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (starts_with_map(name)) names.push_back(std::move(name));
    }
    if (ec) qv::console_printf("server: the map folder \"%s\" cannot be read: %s\n", folder.c_str(),
                               ec.message().c_str());
    // Directory order is unspecified; sorting keeps a map index on the same folder while the
    // folder's contents stay the same. The order is by character, so "map10" comes before "map2".
    std::sort(names.begin(), names.end());
    return names;
}

uint32_t server_skip_failed_map(const _GAMERULE& rule, uint32_t map_index, uint32_t map_count) {
    // Wraps at the end of the list: index 4 of 5 maps gives 0. An empty list gives 0 without
    // dividing by zero.
    const uint32_t next = map_count == 0 ? 0 : (map_index + 1) % map_count;
    qv::console_printf("server: map \"%s\" could not be loaded; going on to the next map (%u)\n",
                       map_name_of(rule).c_str(), next);
    return next;
}

Server_world::Server_world(uint32_t map_load_wait_ms) {
    // No device: the headless resources, no voices, no sounds; the server's rules.
    match_.construct(headless_services(map_load_wait_ms));
    match_.server_build = 1;
    match_.spawn_visuals = 0;
}

Server_world::~Server_world() = default;

int32_t Server_world::load_data() {
    load_all_resources(match_);
    const int32_t machines = machines_loaded();
    if (machines == 0)
        qv::console_write("server: no machine could be loaded; no match can start\n");
    else
        qv::console_printf("server: %d machines loaded\n", machines);
    return machines;
}

int32_t Server_world::machines_loaded() const {
    int32_t machines = 0;
    for (int32_t c = 0; c < CHARACTER_SLOTS; ++c)
        if (match_.resources.roster.variant_count(c) > 0) ++machines;
    return machines;
}

Server_setup_result Server_world::setup(const _GAMERULE& rule, const _PLAYERTABLE& table) {
    teardown();
    // The counts come from the start table: checked before either indexes anything.
    if (table.count < 1 || table.count > MATCH_MAX_MACHINES || table.cpu_count < 0 ||
        table.cpu_count > table.count) {
        qv::console_printf("server: match refused: %d players with %d computer players (1 to %d players)\n",
                           table.count, table.cpu_count, MATCH_MAX_MACHINES);
        return Server_setup_result::refused;
    }
    // Machines are drawn into a copy, so the caller's table keeps its CHARACTER_RANDOM entries.
    std::vector<_LOBBYENTRY> entries(table.entries, table.entries + table.count);
    for (int32_t i = 0; i < table.count; ++i) {
        _PLAYERSLOT& slot = entries[static_cast<size_t>(i)].slot;
        if (slot.character != CHARACTER_RANDOM) continue;
        // Computer players are the last cpu_count entries: with 6 players and 2 of them computers,
        // indexes 4 and 5.
        if (!server_draw_machine(rule, match_.resources.roster, i >= table.count - table.cpu_count, slot)) {
            qv::console_write("server: match refused: the rule allows no machine that is loaded\n");
            return Server_setup_result::refused;
        }
    }
    if (match_.setup(0, entries.data(), table.count, 0, rule, table.cpu_count)) return Server_setup_result::started;
    // Players made but no round: the map failed (its error line is out; the caller
    // goes on to the next map). Without players the table or the rule was refused
    // (match setup said why).
    if (match_.player_count == 0) return Server_setup_result::refused;
    // The players already made are dropped, so the next attempt does not find a half-built match.
    teardown();
    return Server_setup_result::map_failed;
}

const Server_frame& Server_world::step(const _INPUTDATA_EX* slots, int32_t slot_count) {
    // Cleared before the checks, so a call that steps nothing does not hand back the previous
    // frame's result.
    frame_ = Server_frame{};
    if (!match_.battle_ready) return frame_;
    // The match step is given no slot count, so the array's length has to be matched to the player
    // count here.
    if (!slots || slot_count != match_.player_count) {
        qv::console_printf("server: a frame with %d step slots for %d players is not stepped\n", slot_count,
                           match_.player_count);
        return frame_;
    }
    frame_.event = match_.step(slots, nullptr);
    frame_.snapshot_count = match_build_frame_records(match_, frame_.status, frame_.snapshots);
    return frame_;
}

bool Server_world::make_batch(uint32_t frame_number, COMPRESSED_PACKET_MAKER& maker) const {
    maker.clear();
    if (frame_.snapshot_count <= 0) return false;
    // The status goes out only with event 2; other frames carry the snapshots alone.
    const _MATCHSTATUS* status = frame_.event == 2 ? &frame_.status : nullptr;
    if (batch_append_frame(maker, frame_number, status, frame_.snapshots, frame_.snapshot_count) && maker.make())
        return true;
    // A failed append or make may leave part of a batch behind; clearing it means false comes with
    // an empty maker.
    maker.clear();
    return false;
}

void Server_world::teardown() {
    match_.teardown();
    frame_ = Server_frame{};
}
