/*
 * Starts a match in two steps with a wait between them. begin checks the rule and the selected
 * players, gives out slots and lets build_table settle the teams, add computer players and a CORE,
 * and queue the start table. due tells when the wait is over; finish then sets up collector, world
 * and log and makes the table's humans players and the others spectators, or returns to the lobby
 * when the world cannot be set up. pending_ marks the wait, and table_, humans_ and ais_ carry the
 * decisions across it.
 */
#include "server/match_start.h"

#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/records/game_type.h"
#include "game/replay/replay.h"
#include "net/messages.h"
#include "net/player_manager.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"
#include "server/input_collector.h"
#include "server/player_queries.h"
#include "server/server_network.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The values 0 and 1 matter: random_below(2) is stored straight as a team, and balance_teams steps
// from red to blue with team++.
constexpr int32_t TEAM_RED = 0;
constexpr int32_t TEAM_BLUE = 1;
constexpr int32_t CPU_LEVEL_MIN = 1;
// The rule's item bits: timed drops, and an item dropped by a machine shot down (which
// the match's own option bits carry as 4).
constexpr uint8_t ITEM_FLG_TIMED = 0x01;
constexpr uint8_t ITEM_FLG_ON_KILL = 0x04;
constexpr int32_t GAME_FLG_ITEM_ON_KILL = 4;
constexpr int32_t CORE_POINTS_PER_PLAYER = 5;

bool free_for_all(const _GAMERULE& rule) { return game_type_free_for_all(rule.game_type); }
bool survival(const _GAMERULE& rule) { return game_type_survival(rule.game_type); }

// The team a core map puts its CORE on, or -1 on any other map.
int32_t core_team_of(const _GAMERULE& rule) {
    if (rule.map_number == CORE_MAP_TEAM0) return TEAM_RED;
    if (rule.map_number == CORE_MAP_TEAM1) return TEAM_BLUE;
    return -1;
}

// A record as a computer player's starts: every slot field 0, name empty, armour byte
// 10, percentages 10, the field after the slot part 4607, state 1.
void clear_cpu_record(_LOBBYENTRY& record) {
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.slot.armour_tenths = CPU_ARMOUR_TENTHS;
    record.boost_handicap = record.weapon_handicap = record.armour_handicap = 10;
    record.extra = START_RECORD_EXTRA;
    record.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
}

// The name cut on a character boundary to fit its field with the terminator.
void set_name(_PLAYERSLOT& slot, std::string_view name) { qv::cp932_copy_field(slot.name, sizeof slot.name, name); }

void queue_state_change(Server_outbox& outbox, uint32_t server_state) {
    PacketData p;
    make_state_change(p, server_state);
    outbox.queue_to_all(p);
}

} // namespace

void Server_network_outbox::queue_to_all(const PacketData& message) {
    network_.queue_send(0, message, BROADCAST_ALL);
}

void Server_network_outbox::match_frames(bool open) { network_.match_frames(open); }

Server_match_log::Server_match_log() = default;
Server_match_log::~Server_match_log() = default;

// Lets go of the last log before the new one is allocated, so the two need not be in memory
// together. Only the rule's first REPLAY_RULE_BYTES are copied, and the static_assert keeps that
// from reading past the end of _GAMERULE.
void Server_match_log::start(const _GAMERULE& rule, const _PLAYERTABLE& table) {
    current.reset();
    current = std::make_unique<_REPLAY>();
    static_assert(REPLAY_RULE_BYTES <= sizeof(_GAMERULE));
    std::memcpy(static_cast<void*>(&current->rule), &rule, REPLAY_RULE_BYTES);
    current->table = table;
    current->mode = MATCH_LOG_MODE;
    current->level = MATCH_LOG_LEVEL;
}

void Server_match_log::record_frame(int32_t frame, const Server_frame& result) {
    if (!logging || !current) return;
    if (result.event == 2) {
        _FRAMESTATUS status{};
        status.status = result.status;
        status.frame = frame;
        replay_record_status(current->statuses, frame, status);
    }
    _SNAPSHOT snapshot;
    snapshot.init();
    snapshot.frame = frame;
    std::copy_n(result.snapshots, std::clamp(result.snapshot_count, 0, REPLAY_SNAPSHOT_SLOTS), snapshot.players);
    replay_record_snapshot(current->snapshots, frame, snapshot);
}

bool Server_world_start::machine_loaded(int32_t machine, int32_t variant) const {
    return world_.match().resources.roster.status(machine, variant) != nullptr;
}

Server_setup_result Server_world_start::setup(const _GAMERULE& rule, const _PLAYERTABLE& table,
                                              uint16_t item_interval) {
    const Server_setup_result result = world_.setup(rule, table);
    if (result == Server_setup_result::started) world_.match().item_interval = item_interval;
    return result;
}

void make_start_record(_LOBBYENTRY& record, const _PLAYERSLOT& slot, int32_t boost, int32_t ammunition,
                       int32_t armour) {
    record.set(slot);
    record.boost_handicap = boost;
    record.weapon_handicap = ammunition;
    record.armour_handicap = armour;
}

Server_match_start::Server_match_start(const Match_start_services& services) : s_(services) {
    // A randomly drawn team is 0 or 1, so the 0xFF fill keeps the first match from looking like a
    // repeat.
    std::memset(previous_teams_, 0xFF, sizeof previous_teams_);
    table_.init();
}

bool Server_match_start::due(uint32_t now_ms) const {
    // The unsigned subtraction stays right when the millisecond clock wraps: begun at 0xFFFFFFFB
    // and now at 5 gives 10.
    return pending_ && static_cast<uint32_t>(now_ms - begun_at_) >= MATCH_START_WAIT_MS;
}

bool Server_match_start::begin(uint32_t now_ms) {
    if (pending_) {
        qv::console_write("match start: a start is already under way\n");
        return false;
    }
    const _GAMERULE& rule = s_.state.running_rule;
    // Tested before any player is changed: assign_teams and make_cpu_player draw machines later
    // and count on there being one to draw.
    if (!server_rule_allows_a_machine(rule, s_.world)) {
        qv::console_write("match start refused: the rule allows no machine that can be played\n");
        return false;
    }
    // Held until the table is built, so the count stays true while slots are given out, and the
    // raw pointers in selected_ are used only under it.
    std::lock_guard<std::recursive_mutex> hold(s_.registry.lock);
    int32_t selected = 0;
    for (const auto& [key, p] : s_.registry.players)
        if (p->state == CHARASELECT_STATE_PLAYER_SELECTED) ++selected;
    if (selected == 0) {
        qv::console_write("match start refused: no player has selected\n");
        return false;
    }
    if (selected > MATCH_MAX_PLAYERS) {
        qv::console_printf("match start refused: %d players selected, a match holds %d\n", selected,
                           MATCH_MAX_PLAYERS);
        return false;
    }
    // Has to come before build_table, which copies each p.slot into humans_. finish resets the
    // collector to humans_.size() slots, and the collector refuses a slot number at or above that.
    Server_players(s_.registry).assign_slots();
    selected_.clear();
    for (const auto& [key, p] : s_.registry.players)
        if (p->state == CHARASELECT_STATE_PLAYER_SELECTED) selected_.push_back(p.get());
    build_table(now_ms);
    selected_.clear();
    return true;
}

// Walks the players in the same order as selected_ was filled, so the n-th player counted here is
// selected_[n]. Returns how many have selected; red and blue stay 0 in a free-for-all. build_table
// may call it several times, and with random teams each call draws afresh.
int32_t Server_match_start::assign_teams(int32_t& red, int32_t& blue) {
    const _GAMERULE& rule = s_.state.running_rule;
    red = 0;
    blue = 0;
    int32_t n = 0;
    for (const auto& [key, p] : s_.registry.players) {
        p->ready = 1;
        if (p->state != CHARASELECT_STATE_PLAYER_SELECTED) continue;
        _PLAYERSLOT& slot = p->entry.slot;
        // Checked before the start: the rule has a machine to draw.
        if (slot.character == CHARACTER_RANDOM) server_draw_machine(rule, s_.world, false, slot);
        if (free_for_all(rule)) {
            slot.team = static_cast<uint8_t>(n);
        } else {
            if (rule.game_flg & GAME_FLG_RANDOM_TEAM) slot.team = static_cast<uint8_t>(random_below(2));
            if (slot.team == TEAM_RED)
                ++red;
            else if (slot.team == TEAM_BLUE)
                ++blue;
            else
                slot.team = static_cast<uint8_t>(random_below(2));
        }
        ++n;
    }
    return n;
}

// red and blue are copies, so the caller's counts do not follow the moves; build_table has to
// count the final teams again.
void Server_match_start::balance_teams(int32_t red, int32_t blue, int32_t selected) {
    // Two players already on opposite sides keep them; two on the same side become red and blue in
    // the order of selected_.
    if (selected == 2) {
        if (red == blue) return;
        uint8_t team = TEAM_RED;
        for (Player* p : selected_) p->entry.slot.team = team++;
        return;
    }
    if (std::abs(red - blue) <= 1) return;
    // Each move narrows the gap by two and the loop stops at one or less, so it cannot tip over:
    // red 5, blue 1 becomes 4 and 2, then 3 and 3. The larger team's first players in selected_
    // are the ones moved.
    for (Player* p : selected_) {
        uint8_t& team = p->entry.slot.team;
        if (red > blue) {
            if (team == TEAM_RED) {
                team = TEAM_BLUE;
                --red;
                ++blue;
            }
        } else if (team == TEAM_BLUE) {
            team = TEAM_RED;
            ++red;
            --blue;
        }
        if (std::abs(red - blue) <= 1) break;
    }
}

// Compares by place and not by person: the k-th selected player against the k-th team of the last
// match. build_table must call it before it overwrites previous_teams_.
bool Server_match_start::repeats_previous_teams() {
    for (size_t k = 0; k < selected_.size(); ++k)
        if (selected_[k]->entry.slot.team != previous_teams_[k]) return false;
    return true;
}

void Server_match_start::build_table(uint32_t now_ms) {
    const _GAMERULE& rule = s_.state.running_rule;
    const bool team_game = !free_for_all(rule);
    // Random teams that repeat the previous match's are drawn again, a bounded number of
    // times, so a source that keeps giving the same teams cannot hold the start.
    for (int redraw = 0;; ++redraw) {
        int32_t red = 0, blue = 0;
        const int32_t n = assign_teams(red, blue);
        if (team_game && (rule.game_flg & GAME_FLG_BALANCE_TEAM)) balance_teams(red, blue, n);
        const bool may_redraw = team_game && (rule.game_flg & GAME_FLG_RANDOM_TEAM) && n >= 3;
        if (!may_redraw || !repeats_previous_teams()) break;
        // redraw counts from 0 and the first draw is included: with a limit of 3, the third set of
        // teams stands even if it repeats.
        if (redraw + 1 >= MATCH_START_MAX_REDRAWS) {
            qv::console_printf("match start: random teams repeated the previous match's %d times; they stand\n",
                               MATCH_START_MAX_REDRAWS);
            break;
        }
    }

    // finish leaves table_ and humans_ filled, so they are emptied before this start appends to
    // them.
    table_.init();
    humans_.clear();
    ais_.clear();
    int32_t red = 0, blue = 0;
    for (size_t k = 0; k < selected_.size(); ++k) {
        Player& p = *selected_[k];
        previous_teams_[k] = p.entry.slot.team;
        _LOBBYENTRY& record = table_.entries[table_.count];
        make_start_record(record, p.entry.slot, rule.game_dash, rule.game_shot, rule.game_hp);
        PacketData message;
        make_player_entry(message, p.entry);
        s_.outbox.queue_to_all(message);
        if (team_game) {
            if (p.entry.slot.team == TEAM_RED)
                ++red;
            else
                ++blue;
        }
        record.slot.state = CHARASELECT_STATE_PLAYER_SELECTING;
        record.extra = START_RECORD_EXTRA;
        // finish recognises the table's humans by socket and gives up collector slots by number,
        // so both are kept. A Player pointer would not do, as the player may leave during the
        // wait.
        humans_.push_back({p.socket, p.slot});
        ++table_.count;
    }

    // Computer players fill up to MATCH_MAX_PLAYERS participants; a core map's CORE
    // comes beside them (a table of up to MATCH_MAX_MACHINES).
    if (rule.game_flg & GAME_FLG_CPU_FILL) fill_computer_players(red, blue, MATCH_MAX_PLAYERS);
    // Comes after the fill, because survival points depend on counts that include the computer
    // players; the fill raised red and blue by reference.
    if (core_team_of(rule) >= 0) add_core(red, blue);

    // The frame channels open with the start table: a client that loads quickly may
    // send its first inputs before the switch to the game reaches it.
    s_.outbox.match_frames(true);
    PacketData message;
    make_start_table(message, table_);
    s_.outbox.queue_to_all(message);
    begun_at_ = now_ms;
    pending_ = true;
}

void Server_match_start::fill_computer_players(int32_t& red, int32_t& blue, int32_t capacity) {
    const _GAMERULE& rule = s_.state.running_rule;
    const int32_t wanted = rule.game_player_num;
    // The first number counts computer players from 0, the second is the place in the table, where
    // the humans come first: with 3 humans, the first computer player is number 0 at place 3.
    auto add = [&](int32_t team) {
        make_cpu_player(table_.entries[table_.count], team, table_.cpu_count, table_.count);
        ++table_.count;
        ++table_.cpu_count;
    };
    // wanted is the size of the whole table here but of each team below. The table place serves as
    // the team number, which carries on from the humans' teams: after 0 to 2 comes 3.
    if (free_for_all(rule)) {
        while (table_.count < capacity && table_.count < wanted) add(table_.count);
        return;
    }
    while (table_.count < capacity && red < wanted) {
        add(TEAM_RED);
        ++red;
    }
    while (table_.count < capacity && blue < wanted) {
        add(TEAM_BLUE);
        ++blue;
    }
    // Evens the teams when humans alone exceed wanted: with wanted 3, red 4 and blue 1, the loop
    // above brings blue to 3 and this one to 4. A full table ends it earlier.
    while (table_.count < capacity && red != blue) {
        if (blue < red) {
            add(TEAM_BLUE);
            ++blue;
        } else {
            add(TEAM_RED);
            ++red;
        }
    }
}

void Server_match_start::add_core(int32_t red, int32_t blue) {
    const _GAMERULE& rule = s_.state.running_rule;
    const int32_t team = core_team_of(rule);
    int32_t points;
    // In team survival the points follow the opposing side: a red CORE facing 6 blue gets 30. In a
    // free-for-all they follow the table, where the CORE itself is not counted yet. Otherwise
    // game_win decides: 3 gives 15.
    if (survival(rule))
        points = CORE_POINTS_PER_PLAYER * (free_for_all(rule) ? table_.count : team == TEAM_RED ? blue : red);
    else
        points = CORE_POINTS_PER_PLAYER * rule.game_win;
    // The points travel as a byte.
    points = std::clamp(points, 0, 255);
    make_core_entity(CORE_NAME, table_.entries[table_.count], team, table_.cpu_count, table_.count, 0,
                     static_cast<uint8_t>(points), rule.game_dash, rule.game_shot, rule.game_hp);
    ++table_.count;
    ++table_.cpu_count;
}

void Server_match_start::add_ai(int32_t machine, int32_t variant, int32_t b) {
    // A configured level of 0 is raised to 1, and one above AI_LEVEL_MAX is cut to it.
    // player_index below ties the AI to its table entry b.
    const int32_t level = std::clamp(s_.state.running_rule.game_cpulv, CPU_LEVEL_MIN, AI_LEVEL_MAX);
    Server_cpu_ai& cpu = ais_.emplace_back();
    cpu.ai.create(b + 1, machine, b, enemy_ai_file_name(machine, variant), ENEMY_AI_FOLDER, level);
    cpu.player_index = b;
}

void Server_match_start::make_cpu_player(_LOBBYENTRY& record, int32_t team, int32_t n, int32_t b) {
    // Must come first, as it zeroes the record; the draw then fills in the machine that add_ai
    // reads at the end.
    clear_cpu_record(record);
    // Checked before the start: the rule has a machine to draw.
    server_draw_machine(s_.state.running_rule, s_.world, true, record.slot);
    record.slot.slot = CPU_FIRST_FIELD_BASE + n;
    record.slot.team = static_cast<uint8_t>(team);
    record.slot.armour_tenths = CPU_ARMOUR_TENTHS;
    // The handicaps come from config_rule here, while human records and the CORE get the running
    // rule's.
    record.boost_handicap = s_.config_rule.game_dash;
    record.weapon_handicap = s_.config_rule.game_shot;
    record.armour_handicap = s_.config_rule.game_hp;
    char name[sizeof record.slot.name];
    std::snprintf(name, sizeof name, "CPU_%d", static_cast<int>(n));
    set_name(record.slot, name);
    add_ai(record.slot.character, record.slot.type, b);
}

void Server_match_start::make_core_entity(std::string_view name, _LOBBYENTRY& record, int32_t team, int32_t n,
                                          int32_t b, int32_t colour, uint8_t points, int32_t boost,
                                          int32_t ammunition, int32_t armour) {
    clear_cpu_record(record);
    record.slot.colour = colour;
    record.slot.team = static_cast<uint8_t>(team);
    // Replaces the armour value that clear_cpu_record put there, so it has to follow that call;
    // for a CORE this byte carries the points.
    record.slot.armour_tenths = points;
    record.slot.slot = CPU_FIRST_FIELD_BASE + n;
    record.slot.character = CORE_MACHINE;
    record.slot.type = 0;
    record.boost_handicap = boost;
    record.weapon_handicap = ammunition;
    record.armour_handicap = armour;
    set_name(record.slot, name);
    add_ai(CORE_MACHINE, 0, b);
}

Server_setup_result Server_match_start::finish(uint32_t now_ms) {
    if (!pending_) return Server_setup_result::refused;
    // Cleared before anything can fail, so a failed start does not make begin refuse the next one,
    // and a second finish returns refused.
    pending_ = false;
    Server_State& state = s_.state;
    const _GAMERULE& rule = state.running_rule;

    state.enter_match(now_ms);
    state.cpu_ai_list = std::move(ais_);
    ais_.clear();
    // Queued before the world is set up, so a failure below has to go through back_to_lobby, which
    // queues the lobby state after it.
    queue_state_change(s_.outbox, SERVER_STATE_GAME);
    qv::console_write("ゲームモードに移行\n");

    // The match: the collector for the humans given slots, the rule as a client takes
    // it (with the item-on-kill option), the world, the log.
    // A late input may stand in for as many frames as the rule's key rate lets a
    // client skip sending, no more.
    s_.collector.reset(static_cast<int32_t>(humans_.size()), rule.key_rate);
    match_rule_.from_received(rule);
    if (rule.item_flg & ITEM_FLG_ON_KILL) match_rule_.game_flg += GAME_FLG_ITEM_ON_KILL;
    const uint16_t item_interval = (rule.item_flg & ITEM_FLG_TIMED) ? rule.item_time : uint16_t{0};
    const Server_setup_result result = s_.world.setup(match_rule_, table_, item_interval);
    if (result != Server_setup_result::started) {
        qv::console_write(result == Server_setup_result::map_failed
                              ? "match start: the map could not be loaded; back to the lobby\n"
                              : "match start: the match could not be set up; back to the lobby\n");
        back_to_lobby();
        return result;
    }
    s_.log.logging = s_.config_rule.log_enable != 0;
    if (s_.log.logging) s_.log.start(match_rule_, table_);
    qv::console_write("クライアントからのデータ返信まち\n");

    // Into the match: the table's humans play; everyone else watches, also a player who
    // joined or changed its choice during the wait. A table human who left meanwhile
    // gives up its collector slot at once, so the match does not wait for it.
    std::lock_guard<std::recursive_mutex> hold(s_.registry.lock);
    // One hold of the lock covers both loops: a table human is either found here and set to
    // playing, or is missing and loses its collector slot, with no gap between the two checks.
    for (const auto& [key, p] : s_.registry.players) {
        p->ready = 1;
        const auto socket = key;  // a plain copy: lambdas may not capture structured bindings everywhere
        const bool plays = std::any_of(humans_.begin(), humans_.end(), [&](const Human& h) { return h.socket == socket; });
        const int32_t next = plays ? CHARASELECT_STATE_PLAYER_PLAYING : CHARASELECT_STATE_PLAYER_SPECTATING;
        p->set_authority(p->id, p->slot, next, p->score);
    }
    for (const Human& h : humans_)
        if (!s_.registry.find(h.socket)) s_.collector.remove_slot(h.slot);
    return Server_setup_result::started;
}

void Server_match_start::back_to_lobby() {
    Server_State& state = s_.state;
    state.enter_lobby();
    s_.outbox.match_frames(false);
    queue_state_change(s_.outbox, SERVER_STATE_LOBBY);
    // With no slots in use, store_input refuses inputs that still arrive and first_missing waits
    // for nobody.
    s_.collector.reset(0);
    std::lock_guard<std::recursive_mutex> hold(s_.registry.lock);
    for (const auto& [key, p] : s_.registry.players) {
        p->ready = 0;
        // Selecting again: otherwise the lobby would start the same failing match at once.
        if (p->state == CHARASELECT_STATE_PLAYER_SELECTED)
            p->set_authority(p->id, p->slot, CHARASELECT_STATE_PLAYER_SELECTING, p->score);
    }
}
