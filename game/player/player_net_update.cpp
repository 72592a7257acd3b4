// One machine, one received frame: the network client's (and the replay's) update.
#include "game/player/player_net_update.h"

#include "data/voice/cv_file.h"
#include "game/player/attacks.h"
#include "game/player/damage.h"
#include "game/player/map_collision.h"
#include "game/player/movement.h"
#include "game/player/player_data.h"
#include "game/player/player_local.h"
#include "game/player/player_motion.h"
#include "game/player/player_status.h"
#include "game/player/player_update.h"
#include "game/player/player_view.h"
#include "game/records/snapshot_records.h"

namespace {

constexpr int32_t HIT_FLASH_COUNT_BITS = 0x3F;
// A provocation speaks whatever the voice cooldown.
constexpr int32_t FIRST_ALWAYS_SPOKEN_MOTION = M_PROVOCATIOM1;

// A lock byte read as the signed byte it is on the wire: 254 and 255 count as below 0.
int32_t signed_lock(int32_t lock_state) { return static_cast<int8_t>(static_cast<uint8_t>(lock_state)); }

// The voice key of an end-of-round pose motion, 0 for any other motion.
int32_t pose_voice_key(int32_t motion) {
    switch (motion) {
    case M_WIN1: return VOICE_KEY_WIN1;
    case M_WIN3: return VOICE_KEY_WIN3;
    case M_WIN2: return VOICE_KEY_WIN2;
    case M_LOSE: return VOICE_KEY_LOSE;
    default: return 0;
    }
}

// The update's steps, in order, on one machine with its received frame.
class Net_frame {
public:
    Net_frame(_PLAYERDATA& p, const _PLAYERSNAPSHOT* snapshot, const Player_net_update_args& args)
        : p_(p), s_(snapshot), a_(args), view_(args.view) {}

    int32_t run() {
        ++p_.age;
        player_local::count_down_gauge_trail(p_);
        camera_ = p_.voice.camera_index;
        if (s_)
            take_snapshot();
        else
            carry_forward();
        p_.bend_body_received();
        end_of_round_pose();
        radio_chat();
        const int32_t before = p_.match.motion;
        const bool voice_now = p_.apply_motion();
        if (p_.match.motion >= MOTION_OUT_OF_PLAY || p_.match.life_state >= 2) return event_;
        if (before == MOTION_OUT_OF_PLAY) back_in_play();
        voices(before, voice_now);
        // A machine in play faces its received view: its body is turned before the
        // frame's world matrix and drawing are made from it.
        if (in_play()) p_.pose.body_yaw = p_.yaw;
        pose_and_draw();
        p_.update_camera(camera_, *a_.grid);
        lock_on();
        return event_;
    }

private:
    // ---- the server's state of the machine ------------------------------------------
    void take_snapshot() {
        const _PLAYERSNAPSHOT& s = *s_;
        p_.match.score = s.score;
        p_.match.kill_count = s.kill_count;
        p_.match.death_count = s.death_count;
        p_.match.requested_motion = s.requested_motion;
        p_.position = s.position;
        p_.velocity = s.velocity;
        p_.grounded = s.grounded;
        p_.match.boosting = s.boosting;
        p_.match.air_flag = s.air_flag;
        p_.movement.move_flag = s.move_flag;
        p_.match.stiffness = s.stiffness;
        bool view_reset = (p_.attack.attack_flg2 & TM_CAMERASTOP) && !(s.attack_flags & TM_CAMERASTOP);
        p_.attack.attack_flg2 = s.attack_flags;
        p_.pitch = s.pitch;
        p_.yaw = s.yaw;
        p_.voice.aim_pitch_rate = s.aim_pitch_rate;
        p_.voice.aim_yaw_rate = s.aim_yaw_rate;
        p_.movement.move_angle = s.move_angle;

        take_armour(s.hp);
        p_.match.boost_energy = s.boost_energy;
        p_.match.display_state = s.display_state;
        p_.voice.chat_state = s.chat_state;
        camera_ = s.camera_index;
        take_lock(s.lock_state, s.lock_target);

        p_.match.last_attacker = snapshot_last_attacker(s.attackers);
        p_.match.prev_attacker = snapshot_prev_attacker(s.attackers);
        p_.match.respawn_attacker = s.respawn_attacker;
        p_.attack.attack = s.attack;
        if (s.life_state != p_.match.life_state) {
            if (s.life_state == 0) view_reset = true;
            // A fall out of the stage is heard here; a wreck destroyed by a hit spoke
            // with its reaction. (The death count arrives with the snapshot: a machine
            // leaving play adds nothing to it.)
            if (s.life_state == 1 && p_.match.display_state == DISPLAY_FELL_OUT && p_.match.motion < MOTION_HELD_POSE1) {
                p_.voice.queued_voice = M_DEAD_FRONT;
                p_.voice.queued_voice_timer = NET_QUEUED_VOICE_FRAMES;
            }
            p_.match.life_state = s.life_state;
            p_.age = 0;
        }
        p_.match.hit_flash = s.hit_flash;
        p_.match.hit_yaw = s.hit_yaw;
        const bool was_down = p_.attack.down_state != 0;
        p_.attack.down_state = s.down_state;
        p_.attack.protection = static_cast<int16_t>(s.protection);
        p_.attack.attack_phase = s.attack_phase;

        p_.match.guard_state = s.mode & 15;
        const int32_t item_bits = s.mode & 0xF0;
        if (item_bits != 0 && (item_bits & ITEM_STATUS_MASK) != (p_.match.status_bits & ITEM_STATUS_MASK)) {
            p_.voice.queued_voice = VOICE_KEY_CHARAVOICE8;   // a new item status
            p_.voice.queued_voice_timer = NET_QUEUED_VOICE_FRAMES;
        }
        p_.match.status_bits = item_bits;
        p_.action.guard_ratio = s.guard_ratio;
        p_.movement.status_ratio = s.status_ratio;
        p_.attack.main_weapon.shots = s.main_shots;
        p_.attack.sub_weapon.shots = s.sub_shots;
        p_.attack.close_weapon.shots = s.close_shots;
        p_.attack.main_weapon.energy = s.main_energy;
        p_.attack.sub_weapon.energy = s.sub_energy;
        p_.attack.close_weapon.energy = s.close_energy;

        if (a_.viewed && event_ == VIEW_EVENT_NONE) snapshot_view_event(was_down, view_reset);
        received_lock_state_ = p_.lock.lock_state;
        received_lock_target_ = p_.lock.lock_target;
    }

    void take_armour(int32_t received) {
        if (received < p_.hp) {
            p_.hp = received < 0 ? 0 : received;
            p_.match.hp_gauge = hp_gauge_of(p_.hp, p_.max_hp);
            ++p_.match.hits_taken;
            p_.match.hp_gauge_hold = NET_GAUGE_HOLD;
        } else if (received > p_.hp) {
            p_.hp = received;
            p_.match.hp_gauge = p_.match.hp_gauge_trail = hp_gauge_of(received, p_.max_hp);
            if (p_.match.life_state == 0) motion_voice(VOICE_KEY_CHARAVOICE7);   // repaired
        }
    }

    // The lock count restarts here when a lock begins; a lock that ended is cleared.
    void take_lock(uint8_t state, uint8_t target) {
        const int32_t had = signed_lock(p_.lock.lock_state);
        const int32_t got = signed_lock(state);
        if (had <= 0 && got > 0) {
            p_.lock.lock_state = 1;
        } else {
            if (had > 0 && got <= 0) {
                p_.clear_lock();
                event_ = VIEW_EVENT_FOLLOW;
            }
            p_.lock.lock_state = state;
        }
        p_.lock.lock_target = target;
    }

    void snapshot_view_event(bool was_down, bool view_reset) {
        int32_t e = VIEW_EVENT_NONE;
        const int32_t motion = p_.match.motion;
        if (motion >= M_DAMAGE_BACK) {
            const int32_t wanted = p_.match.requested_motion;
            if (wanted != motion && wanted < M_DAMAGE_BACK)
                e = VIEW_EVENT_FOLLOW;
            else if (motion != M_STANDUP_FRONT && motion != M_STANDUP_BACK)
                e = VIEW_EVENT_RELEASE;
        }
        if (signed_lock(p_.lock.lock_state) > 0) e = VIEW_EVENT_FOLLOW;
        if (p_.match.life_state != 0) e = VIEW_EVENT_RELEASE;
        if (p_.attack.down_state != 0) e = VIEW_EVENT_RELEASE;
        if (was_down) e = VIEW_EVENT_BEHIND;
        if (p_.attack.attack_flg2 & TM_CAMERASTOP) e = VIEW_EVENT_RELEASE;
        if (view_reset) e = VIEW_EVENT_FOLLOW;
        event_ = e;
    }

    // ---- a frame without a snapshot: the last state carried forward --------------------
    void carry_forward() {
        if (p_.attack.protection != 0) --p_.attack.protection;
        if (p_.match.hit_flash & HIT_FLASH_COUNT_BITS) --p_.match.hit_flash;
        player_local::count_down_guard_and_status(p_);
        p_.match.requested_motion = p_.match.motion;
        p_.move_received(*a_.grid);
        // The lock runs on as the server's does.
        if (p_.lock.lock_state != 0) p_.lock.lock_state = lock_count_on(p_.lock.lock_state);
        if (a_.viewed && !(p_.attack.attack_flg2 & TM_CAMERASTOP) && p_.match.display_state == 0)
            p_.steer_view(1, a_.view_pitch, a_.view_yaw, a_.pitch_change, a_.yaw_change);
    }

    // ---- pose voices, radio chat, voices -------------------------------------------------
    void end_of_round_pose() {
        if (p_.attack.result_pose == 0) return;
        p_.pose.chest_pitch = 0.0f;
        const int32_t key = pose_voice_key(p_.match.requested_motion);
        if (key != 0 && a_.viewed) p_.say(key);
    }

    // A radio phrase (1 to 14) or the first frame of a support call (20) is heard on the
    // frame its snapshot brings it, and stays as received, as the server has it. On a
    // frame without a snapshot it was heard already: it ends unheard.
    void radio_chat() {
        uint8_t& chat = p_.voice.chat_state;
        int32_t& cooldown = p_.voice.voice_cooldown;
        const bool phrase = chat >= 1 && chat <= 14;
        if (!phrase && chat != CHAT_SUPPORT_CALL) return;
        if (!s_) {
            chat = 0;
            return;
        }
        if (cooldown != 0) return;
        if (phrase) {
            p_.say_chat(chat, camera_eye(), camera_target());
        } else if (a_.viewed && p_.match.motion < M_ATTACK1 && p_.voice.voice_set && p_.voices) {
            p_.voice.voice_set->play_key_voice(VOICE_KEY_CHAT_HELP, *p_.voices);
        }
        cooldown = CHAT_VOICE_COOLDOWN;
    }

    void back_in_play() {
        p_.grounded = 0;
        if (a_.viewed && p_.voice.voice_set && p_.voices)
            p_.voice.voice_set->play_key_voice(start_voice_key(p_.match.death_count, a_.goal_point), *p_.voices);
    }

    // The attack's clock runs here while its motion holds; the motion's voice when the
    // switch says one is due (a provocation whatever the cooldown), else a queued voice.
    void voices(int32_t before, bool voice_now) {
        Player_voice_view& v = p_.voice;
        const bool same_motion = p_.match.motion == before;
        if (same_motion && p_.attack.attack != 0)
            ++p_.attack.attack_frame;
        else
            p_.attack.attack_frame = 0;
        bool spoke = false;
        if (voice_now && (v.voice_cooldown == 0 || p_.match.motion >= FIRST_ALWAYS_SPOKEN_MOTION)) {
            motion_voice(p_.match.motion);
            v.voice_cooldown = MOTION_VOICE_COOLDOWN;
            spoke = true;
        }
        if (!spoke && v.queued_voice_timer > 0 && v.voice_cooldown == 0 && p_.match.motion < M_ATTACK1) {
            motion_voice(v.queued_voice);
            v.queued_voice = 0;
            v.queued_voice_timer = 0;
            v.voice_cooldown = QUEUED_VOICE_COOLDOWN;
        }
        player_local::count_down_voices(p_);
    }

    void motion_voice(int32_t code) const { player_local::motion_voice(p_, code, camera_eye(), camera_target()); }
    Vec3 camera_eye() const { return player_local::listener_eye(p_, view_); }
    Vec3 camera_target() const { return player_local::listener_target(p_, view_); }

    // ---- pose, camera, lock-on ---------------------------------------------------------
    // The pose is computed every frame; only a machine in view on a drawn frame is drawn.
    // The body volume is the server's business: it is not rebuilt into any list.
    void pose_and_draw() {
        Player_draw_args drawing;
        const Player_draw_args* draw =
            view_ && player_local::machine_drawing(p_, *view_, false, drawing) ? &drawing : nullptr;
        _HITLIST unused;
        p_.pose_body(nullptr, unused, draw);
    }

    // Neither destroyed, knocked down nor in its end-of-round pose.
    bool in_play() const {
        return p_.match.life_state == 0 && p_.attack.down_state == 0 && p_.attack.result_pose == 0;
    }
    // The lock the server sent stands for the frame it came with: the scan here refreshes
    // the machine's seen targets and candidate, but only a frame without a snapshot
    // changes the lock itself.
    void lock_on() {
        if (in_play()) {
            if (a_.targets) p_.scan_lock_targets(*a_.targets, *a_.grid);
            keep_received_lock();
            if (a_.viewed && view_ && view_->lock_sound) p_.play_lock_sounds(*view_->lock_sound, view_->effect_volume);
            if (p_.lock.lock_state == LOCK_STATE_RELEASED && event_ == VIEW_EVENT_NONE) event_ = VIEW_EVENT_FOLLOW;
            return;
        }
        target_list_clear(p_.targets);
        p_.lock.lock_state = 0;
        p_.lock.lock_target = NO_PLAYER;
        p_.lock.has_candidate = 0;
        p_.lock.candidate = NO_PLAYER;
        keep_received_lock();
    }
    void keep_received_lock() {
        if (!s_) return;
        p_.lock.lock_state = received_lock_state_;
        p_.lock.lock_target = received_lock_target_;
    }

    _PLAYERDATA& p_;
    const _PLAYERSNAPSHOT* s_;
    const Player_net_update_args& a_;
    const Player_update_view* view_;
    int32_t event_ = VIEW_EVENT_NONE;
    uint8_t camera_ = 0;
    int32_t received_lock_state_ = 0;
    uint8_t received_lock_target_ = NO_PLAYER;
};

} // namespace

int32_t _PLAYERDATA::update_from_net(const _PLAYERSNAPSHOT* snapshot, const Player_net_update_args& args) {
    if (!args.grid) return VIEW_EVENT_NONE;
    return Net_frame(*this, snapshot, args).run();
}

void _PLAYERDATA::move_received(const Floor_grid& grid) {
    if (match.motion == M_DROP) {
        velocity.y -= KNOCKDOWN_GRAVITY;
        speed = vec3_length(velocity);
        direction = vec3_normalize(velocity);
    } else if (match.stiffness > 0) {
        player_local::stand_stiff(*this);
    } else if (grounded) {
        move_on_ground_received();
    } else {
        move_in_air_received();
    }
    prev_position = position;
    const bool was_grounded = grounded != 0;
    if (match.life_state != 1) {
        // A fall out of the stage reaches this side through the received life state.
        if (character < LARGE_CHARACTER_FIRST)
            move_against_map(*this, grid);
        else
            position += velocity;
        follow_floor(grid);
    } else {
        position += velocity;
    }
    // A machine dying as it lands from a knock-down says nothing here: its voice comes
    // with the server's state.
    if (grounded == 1 && !was_grounded) player_local::land_on_floor(*this, true);
}

void _PLAYERDATA::bend_body_received() {
    if (match.motion == M_DROP) {
        speed = vec3_length(velocity);
        direction = vec3_normalize(velocity);
        tumble_toward_landing();
        return;
    }
    player_local::aim_upper_body(*this);
}
