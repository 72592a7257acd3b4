// The match world's setup, round start, placement and teardown, and its spawn points.
#include "game/match/match.h"

#include "data/model/model_device.h"
#include "data/math/angles.h"
#include "data/pack.h"
#include "game/core/random_source.h"
#include "game/player/damage.h"
#include "game/player/player_status.h"
#include "game/records/game_type.h"
#include "platform/os/console.h"
#include "platform/os/message_box.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

namespace {

constexpr const char* MAP_LOAD_ERROR = "マップロードエラー";

// The frame count a machine left waiting at the intro's end is given: past the wreck's
// 180 frames, where the death pass decides when a machine out of play comes back.
constexpr uint32_t WAITING_MACHINE_AGE = 181;

bool map_stem_usable(std::string_view stem) {
    if (stem.empty()) return false;
    return std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

} // namespace

// --- Spawn points ------------------------------------------------------------------------

void spawn_points_release_all(std::vector<_SPAWNPOINT>& points) {
    for (_SPAWNPOINT& p : points) p.in_use = 0;
}

int spawn_points_take(std::vector<_SPAWNPOINT>& points, _SPAWNPOINT& out, int32_t index, uint8_t group) {
    _SPAWNPOINT* chosen = nullptr;
    if (index >= 0 && index <= 7) {
        int32_t seen = 0;
        for (_SPAWNPOINT& p : points) {
            if (p.group != group) continue;
            if (seen++ == index) {
                chosen = &p;
                break;
            }
        }
    } else {
        // One draw among the free points of the group, in list order.
        std::vector<_SPAWNPOINT*> free_points;
        for (_SPAWNPOINT& p : points)
            if (p.group == group && !p.in_use) free_points.push_back(&p);
        if (!free_points.empty())
            chosen = free_points[static_cast<size_t>(random_below(static_cast<int32_t>(free_points.size())))];
    }
    if (!chosen) return 0;
    chosen->in_use = 1;
    out = *chosen;
    return 1;
}

int32_t character_bgm_track(int32_t character) {
    static constexpr int32_t TRACKS[8] = {2, 3, 4, 5, 6, 8, 12, 11};
    return character >= 1 && character <= 8 ? TRACKS[character - 1] : 1;
}

bool match_map_path(const _GAMERULE& rule, std::string& path, std::string& file, std::string& why) {
    const std::string name(rule.mapname, strnlen(rule.mapname, sizeof rule.mapname));
    std::string stem = name.substr(0, name.find('.'));
    file = name;
    if (!map_stem_usable(stem)) {
        if (rule.map_number < 0 || rule.map_number > 99) {
            why = "the map name \"" + name + "\" cannot name a map folder and the map number " +
                  std::to_string(rule.map_number) + " is outside 0 to 99";
            return false;
        }
        char rebuilt[16];
        std::snprintf(rebuilt, sizeof rebuilt, "map%02d", rule.map_number);
        stem = rebuilt;
        file = stem + ".mqo";
    }
    path = "map\\" + stem;
    return true;
}

bool match_check_rule_and_table(const _LOBBYENTRY* entries, int32_t count, const _GAMERULE& rule, std::string& why) {
    if (!entries || count < 1 || count > MATCH_MAX_MACHINES) {
        why = "a match needs 1 to " + std::to_string(MATCH_MAX_MACHINES) + " players, not " + std::to_string(count);
        return false;
    }
    if (rule.game_win < 1 || rule.game_win > 255) {
        why = "the victory goal " + std::to_string(rule.game_win) + " is outside 1 to 255";
        return false;
    }
    if (rule.game_time < 0 || rule.game_time > std::numeric_limits<int32_t>::max() / 60) {
        why = "the time limit " + std::to_string(rule.game_time) + " s is out of range";
        return false;
    }
    std::string path, file;
    if (!match_map_path(rule, path, file, why)) return false;
    const int32_t teams = game_type_team_count(rule.game_type, count);
    for (int32_t i = 0; i < count; ++i) {
        const _PLAYERSLOT& slot = entries[i].slot;
        const bool random_machine = slot.character == CHARACTER_RANDOM;
        if (!random_machine && (slot.character < 0 || slot.character >= CHARACTER_SLOTS || slot.type < 0 ||
                                slot.type >= STATUS_VARIANTS)) {
            why = "player " + std::to_string(i) + ": machine " + std::to_string(slot.character) + " variant " +
                  std::to_string(slot.type) + " does not exist";
            return false;
        }
        // A free-for-all gives every machine its own team at setup.
        if (game_type_team(rule.game_type) && slot.team >= teams) {
            why = "player " + std::to_string(i) + ": team " + std::to_string(slot.team) + " is outside 0 to " +
                  std::to_string(teams - 1);
            return false;
        }
    }
    return true;
}

bool match_check_start(const _MATCH& match, const _LOBBYENTRY* entries, int32_t count, const _GAMERULE& rule,
                       std::vector<_LOBBYENTRY>& resolved, std::string& why) {
    resolved.clear();
    if (!match_check_rule_and_table(entries, count, rule, why)) return false;

    const Character_roster& roster = match.resources.roster;
    std::vector<int32_t> loaded;
    for (int32_t c = 0; c < CHARACTER_SLOTS; ++c)
        if (roster.variant_count(c) > 0) loaded.push_back(c);
    for (int32_t i = 0; i < count; ++i) {
        _LOBBYENTRY e = entries[i];
        if (e.slot.character == CHARACTER_RANDOM) {
            if (loaded.empty()) {
                why = "no machine is loaded";
                return false;
            }
            e.slot.character = loaded[static_cast<size_t>(random_below(static_cast<int32_t>(loaded.size())))];
            e.slot.type = 0;
            while (e.slot.type < STATUS_VARIANTS && !roster.status(e.slot.character, e.slot.type)) ++e.slot.type;
        }
        if (!roster.status(e.slot.character, e.slot.type)) {
            why = "player " + std::to_string(i) + ": machine " + std::to_string(e.slot.character) + " variant " +
                  std::to_string(e.slot.type) + " is not loaded";
            return false;
        }
        e.slot.name[sizeof e.slot.name - 1] = 0;
        resolved.push_back(e);
    }
    return true;
}

// --- The world --------------------------------------------------------------------------

_MATCH::_MATCH() {
    resources.models = std::make_unique<Model_manager>(Model_variant::server, nullptr);
    server_build = 1;
}

_MATCH::~_MATCH() { destroy(); }

_PLAYERDATA* _MATCH::player(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(player_table.size())) return nullptr;
    return player_table[static_cast<size_t>(index)];
}

bool _MATCH::setup(int32_t local_index, const _LOBBYENTRY* entries, int32_t count, uint16_t match_mode,
                   const _GAMERULE& rule, int32_t extra_count) {
    // A new match starts from nothing of the last one: its players, shots and map are
    // freed and every value of the match is set afresh (refused or not, the world then
    // holds no earlier match).
    free_match_objects();
    static_cast<Match_values&>(*this) = Match_values{};
    std::vector<_LOBBYENTRY> resolved;
    std::string why;
    // The computer players follow the humans in the table: their count decides who
    // waits for a respawn request, so it must leave 0 to count humans.
    if (extra_count < 0 || extra_count > count) {
        qv::console_printf("match: refused: %d computer players in a table of %d\n", extra_count, count);
        return false;
    }
    if (!match_check_start(*this, entries, count, rule, resolved, why)) {
        qv::console_printf("match: refused: %s\n", why.c_str());
        return false;
    }
    local_player = local_index;
    setup_value = count - extra_count;
    mode = match_mode;
    // Every machine is its own team in a free-for-all, so scores kept by team and by
    // player index agree.
    if (game_type_free_for_all(rule.game_type))
        for (int32_t i = 0; i < count; ++i) resolved[static_cast<size_t>(i)].slot.team = static_cast<uint8_t>(i);
    create_players(resolved.data(), count, rule.game_flg & 0xFFF);
    apply_rules(rule);
    std::string path, file;
    match_map_path(rule, path, file, why);
    if (!load_map(path, file)) return false;
    start_round(0);
    battle_ready = true;
    return true;
}

void _MATCH::create_players(const _LOBBYENTRY* entries, int32_t count, int32_t rule_bits) {
    players.clear();
    player_table.clear();
    player_count = count;
    hit_lists.assign(static_cast<size_t>(count) + 1, _HITLIST{});
    shot_lists = std::make_unique<Shot_list[]>(static_cast<size_t>(count));
    time_counter = 0;
    for (int32_t i = 0; i < count; ++i) {
        const _LOBBYENTRY& e = entries[i];
        auto p = std::make_unique<_PLAYERDATA>();
        const _PLAYERSTATUS* block = resources.roster.status(e.slot.character, e.slot.type);
        _PLAYERSTATUS copy{};
        if (block) copy = *block;
        // The flag word: the state word's low byte (sign-extended) and its armour bits,
        // which a solo run's difficulty sets in the player's entry (damage intake reads
        // them as player flags), with the rule's option bits.
        const int32_t state_byte = static_cast<int8_t>(e.slot.state & 0xFF);
        const int32_t armour_bits = e.slot.state & (PLAYER_FLAG_ARMOUR_LIGHT | PLAYER_FLAG_ARMOUR_MILD);
        p->apply_status(e.slot.character, e.slot.type, copy, e.slot.team, e.slot.armour_tenths, e.extra,
                        state_byte | armour_bits | rule_bits);
        p->apply_handicap(e.armour_handicap, e.weapon_handicap, e.boost_handicap);
        p->match.score = e.slot.score;
        std::memcpy(p->name, e.slot.name, sizeof p->name);
        p->name[sizeof p->name - 1] = 0;
        // A negative colour number picks the set its low two bits name, as for the set.
        const int32_t colour_set = e.slot.colour & 3;
        // The colour is kept by both programs (the server never reads it), so the
        // machines' state is the same on both.
        p->match.colour = static_cast<uint8_t>(colour_set);
        if (!server_build) {
            Model* main = resources.models ? resources.models->characters[e.slot.character].main() : nullptr;
            if (main && static_cast<size_t>(colour_set) < main->colour_sets.size())
                p->model_pose.colour_set = main->colour_sets[static_cast<size_t>(colour_set)].get();
            p->voices = services.voices;
        }
        player_table.push_back(p.get());
        players.push_back(std::move(p));
    }
}

void _MATCH::apply_rules(const _GAMERULE& rule) {
    game_type = rule.game_type;
    int32_t music = rule.game_bgm;
    if (music == 33 || music == 32) {
        // The track of the second (33) or first (32) player's machine; a one-player
        // match has no second player and plays track 1.
        const _PLAYERDATA* p = player(music == 33 ? 1 : 0);
        music = p ? character_bgm_track(p->character) : 1;
    }
    chosen_music = static_cast<uint8_t>(music);
    current_music = chosen_music;
    time_limit = rule.game_time;
    goal = static_cast<uint8_t>(rule.game_win);
    team_count = static_cast<uint8_t>(game_type_team_count(game_type, player_count));
    team_members.assign(team_count, 0);
    team_scores.assign(team_count, 0);
    goals.assign(team_count, 0);
}

int _MATCH::load_map(std::string_view map_path, std::string_view map_file) {
    spawn_points_release_all(map.spawn_points);
    if (services.map_load_wait_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(services.map_load_wait_ms));
    bool ok = false;
    if (resources.models) {
        resources.models->free_stage(map);
        ok = resources.models->create_map_model(resources.models->stage, resources.models->stage_textures, map_path,
                                                map_file, map);
    }
    if (ok) ok = map.grid.build();
    if (!ok) {
        if (resources.models) resources.models->free_stage(map);
        qv::show_message_box(MAP_LOAD_ERROR, MAP_LOAD_ERROR);
        return 0;
    }
    return 1;
}

int _MATCH::start_round(int32_t start_phase) {
    current_music = chosen_music;
    watched_player = -1;
    time_counter = time_limit * 60;
    winner = -1;
    next_shot_id = 1;
    spectator_mode = 0;
    camera_byte = 0;
    camera_random = Seeded_random(MATCH_CAMERA_SEED);

    for (int32_t t = 0; t < team_count; ++t) {
        team_scores[t] = 0;
        goals[t] = goal;
        team_members[t] = 0;
    }
    for (const _PLAYERDATA* p : player_table)
        if (p->match.team < team_count) ++team_members[p->match.team];
    // Survival counts the machines to destroy: all but one in a free-for-all, else the
    // opposing team's machines that count (flag 0x10 does not).
    if (game_type_survival(game_type)) {
        if (game_type_free_for_all(game_type)) {
            goals[0] = player_count - 1;
        } else if (team_count >= 2) {
            goals[0] = goals[1] = 0;
            for (const _PLAYERDATA* p : player_table)
                if (!(p->match.player_flags & 0x10)) ++goals[p->match.team == 1 ? 0 : 1];
        }
    }

    phase = start_phase;
    received_phase = -1;
    frame_counter = 0;
    camera_position = map.start_point;
    const Vec3 ahead = rotate_y_deg(0.0f, rotate_x_deg(0.0f, Vec3{0.0f, 0.0f, 1.0f}));
    camera_target = {map.start_point.x + ahead.x, map.start_point.y + ahead.y, map.start_point.z + ahead.z};
    orbit_pitch = 0;
    orbit_yaw = 0;

    for (int32_t i = 0; i < player_count; ++i) {
        _PLAYERDATA& p = *player_table[static_cast<size_t>(i)];
        Model* main = resources.models ? resources.models->characters[p.character].main() : nullptr;
        p.model = main;
        if (main) p.model_pose.bind(*main);
        const cv_cfg* voices = server_build ? nullptr : resources.roster.voices(p.character, p.variant);
        p.init_slot(next_shot_id, OBJECT_NUMBER_FIRST_PLAYER + i, voices);
        ++next_shot_id;
        p.force_motion(MOTION_OUT_OF_PLAY);
    }
    return 1;
}

void _MATCH::respawn_at_home(_PLAYERDATA& p) {
    // Facing the map's origin: the yaw of the home point's direction, turned round.
    float yaw = 0.0f, pitch = 0.0f;
    direction_to_angles(p.match.home_point, yaw, pitch);
    p.respawn(false, false, p.match.home_point, wrap_degrees(yaw - 180.0f), map.grid);
}

int _MATCH::place_players(bool start_voice) {
    frame_counter = 0;
    camera_byte = 0;
    if (spectator_mode == 0) watched_player = local_player < 0 ? 0 : local_player;
    spawn_points_release_all(map.spawn_points);
    // Machines whose slot value has 0x1000 or 0x8000 enter play now. The others wait
    // out of play for the death pass, which brings them in by its own rules (in story
    // and stage matches by the reinforcement steps of their slot value); their frame
    // count is put past the wreck's 180 frames so that the pass looks at them from the
    // next frame on (an out-of-play machine's update no longer counts its frames).
    for (int32_t i = 0; i < player_count; ++i) {
        _PLAYERDATA& p = *player_table[static_cast<size_t>(i)];
        if (!slot_value_placed_at_start(p.match.slot_value)) {
            p.age = WAITING_MACHINE_AGE;
            continue;
        }
        const Vec3 home = p.match.home_point;
        if (home.x != 0.0f || home.y != 0.0f || home.z != 0.0f) {
            respawn_at_home(p);
        } else {
            uint8_t group = SPAWN_GROUP_ANY;
            if (mode == 0 && p.character == 13)
                group = static_cast<uint8_t>(SPAWN_GROUP_CORE_RED + (p.match.team != 0));
            else if (mode == 0 && game_type_team(game_type))
                group = static_cast<uint8_t>(SPAWN_GROUP_TEAM_RED + (p.match.team != 0));
            // A group without a free point gives way to any free point of the map, and a
            // map without one to its start point: a machine placed here always plays.
            _SPAWNPOINT point;
            if (!spawn_points_take(map.spawn_points, point, p.match.slot_value, group) &&
                !spawn_points_take(map.spawn_points, point, -1, group) &&
                !spawn_points_take(map.spawn_points, point, -1, SPAWN_GROUP_ANY)) {
                point.position = map.start_point;
                point.yaw = 0.0f;
            }
            p.respawn(start_voice && i == watched_player && !server_build, false, point.position, point.yaw,
                      map.grid);
        }
        p.force_motion(0);
    }
    return 1;
}

void _MATCH::free_match_objects() {
    // The next match draws sorted again.
    model_draws.reset_sorted();
    effect_draws.reset_sorted();
    for (_HITLIST& list : hit_lists) list.init();
    for (_PLAYERDATA* p : player_table) {
        player_event_queues_clear(*p);
        p->voice.voice_set = nullptr;
    }
    hit_lists.clear();
    shot_lists.reset();
    player_table.clear();
    players.clear();
    target_list_clear(targets);
    if (resources.models)
        resources.models->free_stage(map);
    else
        map.reset();
}

void _MATCH::teardown() {
    battle_ready = false;
    team_members.clear();
    team_scores.clear();
    goals.clear();
    free_match_objects();
    player_count = 0;
    next_local_shot_id = -1;
    events_dropped = 0;
    pack_registry_delete();
}

void _MATCH::construct(const Match_services& given) {
    destroy();
    services = given;
    server_build = given.device ? 0 : 1;
    static_cast<Match_values&>(*this) = Match_values{};
    loading_progress = 0;
    resources_loaded = 0;
    resources.models =
        std::make_unique<Model_manager>(given.device ? Model_variant::client : Model_variant::server, given.device);
}

void _MATCH::release_device_objects() {
    if (!resources_loaded || !resources.models) return;
    resources.models->release_device_objects();
}

void _MATCH::destroy() {
    teardown();
    for (Device_texture*& t : resources.overlays) {
        if (t) t->release();
        t = nullptr;
    }
    if (resources.models) {
        Model_device_lock lock(resources.models->device());
        resources.models->release_device_objects();
        resources.models->textures.free();
    }
    resources.models.reset();
    for (_HITBOXLIST& list : resources.hit_models) hitbox_list_clear(list);
    resources.roster = Character_roster{};
    resources_loaded = 0;
}
