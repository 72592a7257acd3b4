// One frame of a match: the phase machine, the camera gate, every player's update,
// every shot's update and the shots their requests make, the watched player's threat
// markers, the collision pass over every hit list and the death pass. Both programs
// step through here; the server's world has no camera, draws nothing and says nothing.
#include "game/match/match.h"

#include "data/math/angles.h"
#include "game/core/random_source.h"
#include "game/hit/hit_test.h"

#include "game/player/player_update.h"

#include <array>
#include <cmath>

namespace {

// Classes whose hits on one volume in a pass count once, at their largest.
bool takes_largest(int32_t hit_class) {
    return hit_class == 0x10 || hit_class == 0x400 || hit_class == 0x800 || hit_class == 0x2000;
}

// M's hit received by I.
void apply_hit(_HITDATA& i, const _HITDATA& m, uint8_t code, Vec3 contact) {
    i.hit_by |= m.hit_class;
    i.contact = static_cast<uint8_t>(i.contact | code);
    const bool counts = i.owner_id == m.owner_id || i.team != m.team || (i.flag_word & 0x80) || (m.flag_word & 0x80);
    if (counts) {
        if (takes_largest(m.hit_class)) {
            if (static_cast<uint32_t>(m.damage) > static_cast<uint32_t>(i.received_damage)) i.received_damage = m.damage;
        } else {
            i.received_damage += m.damage;
        }
        i.received_blow += m.blow;
    }
    if (m.hit_class != 0x1000) {
        i.hit_point = contact;
        i.source_position = m.point_a;
        i.push_radius = m.radius;
        i.push_origin = m.bound_centre;
        i.hit_direction = m.edge;
        // The force received is the largest hitter scale of the pass (the field starts
        // each frame at 0 when the volume is posted).
        if (m.scale > i.force) i.force = m.scale;
        i.attacker_id = m.owner_id;
    }
    i.attacker_team = m.team;
}

// Takes a volume out of a hit list when it is there (count, first and last kept right).
void unlink_volume(_HITLIST* list, _HITDATA* volume) {
    if (!list) return;
    _HITDATA* before = nullptr;
    for (_HITDATA* at = list->first; at; before = at, at = at->next) {
        if (at != volume) continue;
        if (before) before->next = at->next;
        else list->first = at->next;
        if (list->last == at) list->last = before;
        if (list->cursor == at) list->cursor = at->next;
        at->next = nullptr;
        --list->count;
        return;
    }
}

// The item kinds the timed drop chooses from, by a draw of 0 to 5.
constexpr int32_t DROP_KINDS[6] = {73, 48, 49, 50, 51, 74};

} // namespace

void _MATCH::collision_pass() {
    const size_t lists = hit_lists.size();
    for (size_t li = 0; li < lists; ++li) {
        for (_HITDATA* a = hit_lists[li].first; a; a = a->next) {
            for (size_t lj = li + 1; lj < lists; ++lj) {
                for (_HITDATA* b = hit_lists[lj].first; b; b = b->next) {
                    if (a->group == b->group) continue;
                    Vec3 contact;
                    const int code = hitdata_collide(a, b, contact);
                    if (code == 0) continue;
                    apply_hit(*a, *b, static_cast<uint8_t>(code), contact);
                    apply_hit(*b, *a, static_cast<uint8_t>(code), contact);
                }
            }
        }
    }
}

void _MATCH::walk_shots(int32_t index, const Shot_update_args& args) {
    Shot_list& list = shot_lists[static_cast<size_t>(index)];
    _PLAYERDATA& owner = *player_table[static_cast<size_t>(index)];
    for (_PLSHOT* shot = list.first; shot;) {
        _PLSHOT* next = shot->next;   // read before the update may end the shot
        if (shot->update(args)) {
            // A shot may post its volume and end in the same update (a fading or stopped
            // missile, a life cap checked after the volume): its volume leaves the lists
            // before the shot is freed, so the collision pass never meets it.
            unlink_volume(args.owner_hits, &shot->hit);
            unlink_volume(args.shared_hits, &shot->hit);
            // Only a shot whose creation went out (its owner slot is this player's) has an
            // end a receiver can match; the rest exist on each side alone.
            if (shot->owner_slot == index && !shot_end_push_bounded(owner.attack.end_events, shot_end_record(*shot)))
                note_events_dropped(index);
            shot_list_remove(list, shot);
        }
        shot = next;
    }
}

void _MATCH::make_shots(int32_t index, Shot_request_queue& queue, bool own_requests, const Shot_update_args& args) {
    Shot_list& list = shot_lists[static_cast<size_t>(index)];
    _PLAYERDATA& owner = *player_table[static_cast<size_t>(index)];
    _SHOTREQUEST request;
    while (queue.pop(request)) {
        const int32_t shot_id = next_shot_id++;
        request.id = shot_id;
        // A shot made by a shot belongs to the slot its request names (255: nobody's).
        const int32_t slot = own_requests ? index : static_cast<int32_t>(static_cast<int8_t>(request.owner_slot));
        // A request the factory refuses (a kind it does not know) makes no shot, so it
        // announces none either; its id stays used.
        if (!create_shot(list, slot, shot_id, args.floor, args.view_position, camera_target, request)) continue;
        if ((own_requests || slot == index) &&
            !shot_spawn_push_bounded(owner.attack.spawn_events, shot_spawn_record(request, shot_id)))
            note_events_dropped(index);
    }
}

void _MATCH::drop_item() {
    if (item_interval == 0 || player_table.empty()) return;
    if (frame_counter % (uint32_t{item_interval} * 60u) != 0) return;
    spawn_points_release_all(map.spawn_points);
    _SPAWNPOINT point;
    if (!spawn_points_take(map.spawn_points, point, 128, SPAWN_GROUP_ITEM)) return;
    _SHOTREQUEST r{};
    r.set(DROP_KINDS[random_below(6)], 0, -1, point.position, {0, 0, 0}, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0);
    r.owner_slot = SHOT_SLOT_LOCAL;
    player_table[0]->requests.push(r);
}

void _MATCH::update_threat_markers() {
    _PLAYERDATA* w = player(watched_player);
    if (!w) return;
    for (int32_t i = 0; i < player_count && i < PLAYER_INDEX_COUNT; ++i) {
        _PLAYERDATA& p = *player_table[static_cast<size_t>(i)];
        if (&p == w) continue;
        Threat_marker& m = w->threat_markers[i];
        const Vec3 d = {p.match.eye.x - w->match.eye.x, p.match.eye.y - w->match.eye.y, p.match.eye.z - w->match.eye.z};
        auto yaw_to = [&]() {
            if (vec3_length(d) <= 0.0f) return 0.0f;
            float yaw = 0.0f, pitch = 0.0f;
            direction_to_angles(d, yaw, pitch);
            return yaw;
        };
        if (p.match.team == w->match.team && p.voice.chat_state >= 20) {
            m.counter = w->match.display_state != 0 ? 0 : static_cast<uint8_t>(m.counter + 1);
            if (m.counter == 1 && p.match.motion < 0x100 && p.voice.voice_set && p.voices)
                p.voice.voice_set->play_key_voice(0x1040, *p.voices);
            m.kind = 2;
            m.yaw = yaw_to();
        } else if (p.lock.has_candidate && p.match.guard_state != 2 && p.lock.candidate == w->id) {
            m.counter = w->match.display_state != 0 ? 0 : static_cast<uint8_t>(m.counter + 1);
            if (m.counter > 33) m.counter = 3;
            m.yaw = yaw_to();
            if (p.lock.lock_state >= 1 && p.lock.lock_state <= 127) m.kind = 1;
        } else {
            m.counter = 0;
        }
    }
}

int _MATCH::step(const _INPUTDATA_EX* inputs, const Match_step_view* view) {
    // A world whose setup was refused or whose map failed has no round: its phase and
    // clocks are left from whatever came before, so nothing of it is advanced.
    if (!battle_ready || player_count <= 0) return 0;
    const bool drawing = view != nullptr && !server_build;
    _INPUTDATA_EX neutral_all;
    neutral_all.init();
    const int32_t local_index = local_player >= 0 && local_player < player_count ? local_player : 0;
    const _INPUTDATA& local = inputs && player_count > 0 ? inputs[local_index].input : neutral_all.input;
    const int event = update_phase(local.buttons[BUTTON_OK].frames_held == 1, local.buttons[BUTTON_CANCEL].frames_held == 1);

    _HITLIST& shared = hit_lists[static_cast<size_t>(player_count)];
    shared.init();
    // The intro shows the stage: nobody is in play yet, so the rest of the step has
    // nothing to do (the client's camera pans meanwhile). Both programs stop here.
    const bool camera_on = drawing && update_camera(local);
    if (phase == 0 || (drawing && !camera_on)) return event;

    const _PLAYERDATA* watched = player(watched_player);
    std::array<Model*, MODEL_CHARACTER_SLOTS> models{};
    if (resources.models)
        for (int c = 0; c < MODEL_CHARACTER_SLOTS; ++c) models[static_cast<size_t>(c)] = resources.models->characters[static_cast<size_t>(c)].main();
    Shot_request_queue made_by_shots;
    Shot_update_args args;
    args.floor = &map.grid;
    args.view_position = camera_position;
    args.shared_hits = &shared;
    args.player_count = player_count;
    args.players = player_table.data();
    args.requests = &made_by_shots;
    args.models = models.data();
    args.effect_draws = drawing ? &effect_draws : nullptr;
    args.model_draws = drawing ? &model_draws : nullptr;
    args.spawn_visuals = spawn_visuals;

    for (int32_t i = 0; i < player_count; ++i) {
        _PLAYERDATA& p = *player_table[static_cast<size_t>(i)];
        _HITLIST& own = hit_lists[static_cast<size_t>(i)];
        own.init();

        Player_update_world world;
        world.grid = &map.grid;
        world.hit_model = p.character < MODEL_CHARACTER_SLOTS ? &resources.hit_models[p.character] : nullptr;
        world.targets = &targets;
        world.hits = &own;
        Player_update_view pv;
        if (drawing) {
            pv.model_draws = &model_draws;
            pv.effect_draws = &effect_draws;
            pv.viewed = i == watched_player;
            pv.scope = watched && watched->match.guard_state == 3;
            pv.drawn_frame = view->drawn_frame;
            pv.camera_eye = camera_position;
            pv.camera_target = camera_target;
            pv.lock_sound = view->lock_sound;
            pv.effect_volume = view->effect_volume;
        }
        if (phase == 2) {
            pv.local = i == local_player;
            p.update(inputs ? inputs[i] : neutral_all, world, drawing ? &pv : nullptr);
            if (i == 0) drop_item();
        } else {
            // Outside the battle only the view travels (not in phases 11 and 15).
            _INPUTDATA_EX neutral;
            neutral.init();
            if (inputs && phase != 11 && phase != 15) {
                const _INPUTDATA_EX& real = inputs[i];
                neutral.input.mouse_flag = real.input.mouse_flag;
                neutral.input.view_x = real.input.view_x;
                neutral.input.view_y = real.input.view_y;
                neutral.view_reset = real.view_reset;
                neutral.view_pitch = real.view_pitch;
                neutral.view_yaw = real.view_yaw;
                neutral.pitch_change = real.pitch_change;
                neutral.yaw_change = real.yaw_change;
            }
            pv.local = phase == 1 || phase == 11;
            p.update(neutral, world, drawing ? &pv : nullptr);
        }
        args.owner_hits = &own;
        walk_shots(i, args);
        make_shots(i, p.requests, true, args);
        make_shots(i, made_by_shots, false, args);
    }
    if (!server_build) update_threat_markers();
    collision_pass();
    const int deaths = update_deaths(inputs);
    return event != 0 ? event : deaths;
}
