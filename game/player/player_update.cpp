// One machine, one frame: the update both programs run for every machine of a match.
#include "game/player/player_update.h"

#include "data/math/angles.h"
#include "data/voice/cv_file.h"
#include "game/core/random_source.h"
#include "game/core/sound_output.h"
#include "game/player/attacks.h"
#include "game/player/damage.h"
#include "game/player/map_collision.h"
#include "game/player/movement.h"
#include "game/player/player_data.h"
#include "game/player/player_local.h"
#include "game/player/player_motion.h"
#include "game/player/player_status.h"
#include "game/player/player_view.h"
#include "game/records/input_record.h"
#include "game/records/received_input.h"

namespace {

using player_local::queue_request;
using player_local::Request_fields;
using player_local::trunc_to_int;

constexpr int32_t WEAPON_SK_RELOAD = 1;
// The map collision's answer for a kill zone.
constexpr int MAP_KILL_ZONE = 3;
// Kind of the landing sound's request (a sound carrier).
constexpr int32_t LANDING_SOUND_KIND = 100;
// The low six bits of the hit flash count down.
constexpr int32_t HIT_FLASH_COUNT_BITS = 0x3F;
// The trailing HP gauge falls this much per frame.
constexpr int32_t GAUGE_TRAIL_STEP = 4;
// In view: the cosine from the camera's view direction at least this (scope: narrower).
constexpr float VIEW_CONE_COSINE = 0.5f;
constexpr float SCOPE_VIEW_CONE_COSINE = 0.75f;
// The sub-weapon chord: both main buttons held this long at most, with the running
// attack younger than SUB_CHORD_ATTACK_FRAMES.
constexpr int16_t SUB_CHORD_HELD_LONGEST = 4;
constexpr int32_t SUB_CHORD_ATTACK_FRAMES = 5;
// The end-of-round poses by the low four bits of result_pose.
constexpr uint8_t RESULT_WIN1 = 2, RESULT_WIN2 = 3, RESULT_WIN3 = 4;
// Guard states the update's attack chain knows: the scope and the held close attack.
constexpr uint8_t GUARD_SCOPE = 3;
constexpr uint8_t GUARD_HELD_CLOSE = 5;

// timer / total x 10000 in single precision, both unsigned, truncated; 0 without a total.
int32_t share_of(int32_t timer, int32_t total) {
    if (total == 0) return 0;
    const float share =
        static_cast<float>(static_cast<uint32_t>(timer)) / static_cast<float>(static_cast<uint32_t>(total)) * 10000.0f;
    return trunc_to_int(share);
}

int16_t held(const _INPUTDATA& in, int button) { return in.buttons[button].frames_held; }
bool pressed(const _INPUTDATA& in, int button) { return in.buttons[button].frames_held == 1; }

// The update's steps, in order, on one machine with its frame's input.
class Frame {
public:
    // in_ is a reference into ex_, the private copy of the caller's input, so sanitizing ex_ here
    // also corrects what in_ reads, and the caller's record stays unchanged. ex_ has to stay
    // declared before in_, because members are initialized in declaration order. world_ and view_
    // are not copied and must outlive the Frame.
    Frame(_PLAYERDATA& p, const _INPUTDATA_EX& input, const Player_update_world& world, const Player_update_view* view)
        : p_(p), ex_(input), in_(ex_.input), world_(world), view_(view) {
        // The working copy is brought into range whoever made it.
        sanitize_input(ex_);
    }

    // The steps share state through p_ and depend on this order: timers and view first, then a
    // requested motion, then the motion switch, and finally the pose and firing that follow from
    // it.
    void run() {
        shot_request_clear(p_.requests);
        if (p_.match.motion >= MOTION_OUT_OF_PLAY) return;
        // Sampled before control() runs, so that emit_state_effects() can compare the boost at the
        // start of the frame with the boost after movement.
        was_boosting_ = p_.match.boosting != 0;
        count_timers();
        if (!(p_.attack.attack_flg2 & TM_CAMERASTOP)) turn_view();
        p_.update_camera(in_.view_options, *world_.grid);
        // A machine in its end-of-round pose stands: no reload, integration or landing.
        if (control()) integrate_and_land();
        upper_body_aim();
        provocation();
        radio_chat();
        // Control, landing and provocation leave their choice in requested_motion, so the switch
        // has to come after all of them. The result is kept because voices() speaks a motion's
        // voice only on the frame of the switch.
        motion_switched_ = p_.apply_motion();
        // fall_out_of_the_stage() sets DISPLAY_FELL_OUT earlier in the same frame, so a machine
        // lost that way never gets the wreck explosions.
        if (p_.match.display_state < DISPLAY_FELL_OUT) p_.emit_wreck_explosions();
        p_.advance_wreck();
        p_.emit_state_effects(was_boosting_);
        decay_blow();
        voices();
        // A wreck with life_state 1 is still posed; from 2 on, the frame ends before pose, body
        // volume and firing.
        if (p_.match.life_state >= 2) return;
        pose_and_fire();
    }

private:
    // ---- timers ---------------------------------------------------------------------
    void count_timers() {
        ++p_.frames;
        ++p_.age;
        // The shot counts are derived from energy. integrate_and_land() reloads energy later in
        // the frame, so a shot gained there is counted on the next pass through here.
        for (_WEAPONDATA* w : {&p_.attack.main_weapon, &p_.attack.sub_weapon, &p_.attack.close_weapon})
            w->shots = w->shots_of_energy();
        p_.movement.move_flag = 0;
        // The test looks at the low six bits only, so the decrement can never borrow from the bits
        // above them: 0x41 becomes 0x40 and then stays there.
        if (p_.match.hit_flash & HIT_FLASH_COUNT_BITS) --p_.match.hit_flash;
        player_local::count_down_gauge_trail(p_);
        // The death check runs once, on the frame the counter goes from 1 to 0; a counter already
        // at 0 is left alone. While life_state is 0, control() writes requested_motion again later
        // in the frame, so this value lasts only if control() leaves at its life_state test.
        if (p_.match.invulnerable != 0 && --p_.match.invulnerable == 0)
            p_.match.requested_motion = p_.check_death();
        player_local::count_down_guard_and_status(p_);
        if (p_.attack.protection != 0) --p_.attack.protection;
        p_.tick_timers();
    }

    // ---- view: the lock's aim and the view input, or the view a client reported -------
    void turn_view() {
        if (ex_.view_reset == 0) {
            p_.track_lock_target(in_);
            return;
        }
        // Has to precede steer_reported_view(), which ignores the reported angles unless
        // display_state is 0.
        p_.free_display_state();
        steer_reported_view();
    }
    void steer_reported_view() {
        if (p_.match.display_state == 0)
            p_.steer_view(ex_.view_reset, ex_.view_pitch, ex_.view_yaw, ex_.pitch_change, ex_.yaw_change);
    }

    // ---- lock-on, hit reaction, knock-down, stiffness, movement, attacks ---------------
    // False when the machine stands still in its end-of-round pose (no integration).
    bool control() {
        // Returning true keeps integration going, so a wreck goes on moving with the velocity it
        // had, without lock, hit reaction or attacks.
        if (p_.match.life_state != 0) return true;
        if (p_.attack.down_state == 0 && p_.attack.result_pose == 0 && p_.match.motion < M_WIN1) {
            p_.pose.body_yaw = p_.yaw;
            p_.handle_lock_button(held(in_, BUTTON_AUTOAIM));
            if (world_.targets) p_.scan_lock_targets(*world_.targets, *world_.grid);
            if (view_ && view_->viewed && view_->lock_sound)
                p_.play_lock_sounds(*view_->lock_sound, view_->effect_volume);
        }
        if (p_.match.life_state == 0) {
            // A reaction code of 0 means that nothing interrupts the machine. Any other code wins
            // over knock-down, stiffness and movement for this frame and ends the running attack.
            const int32_t reaction = p_.react_to_hit(world_.grid);
            p_.match.requested_motion = reaction;
            if (reaction != 0) {
                p_.cancel_attack();
                return true;
            }
        }
        if (p_.attack.down_state != 0) {
            p_.match.requested_motion = p_.update_knockdown(&in_);
            // A client reports the view it turned (behind the match camera as its
            // machine gets up) through the input, never through the camera itself.
            if (ex_.view_reset != 0) steer_reported_view();
            return true;
        }
        // The frame that counts stiffness down to 0 still ends here, so a stiffness of 60 costs 60
        // frames of control and movement resumes on the 61st.
        if (p_.match.stiffness > 0) {
            player_local::stand_stiff(p_);
            return true;
        }
        return move_and_attack();
    }

    // Movement picks a base motion first, and the attack chain then adds its own code to it. The
    // base is also kept in mv_, because several attack branches rebuild the request from it
    // instead of adding to what is already there.
    bool move_and_attack() {
        int32_t mv = 0;
        if (p_.match.motion >= MOTION_HELD_POSE1) {
            p_.set_display_state(DISPLAY_FRAMED);
        } else if (p_.grounded == 1) {
            // provocation() sets age to 0, so age counts the frames since the taunt began. Until
            // provocation_time is reached, the ground movement gets a neutral input and the
            // current motion is requested again, which makes the player's stick and buttons
            // ineffective for moving.
            const bool provoking = p_.match.motion >= M_PROVOCATIOM1 && p_.match.motion <= M_PROVOCATIOM3 &&
                                   static_cast<int32_t>(p_.age) < p_.attack.provocation_time;
            if (provoking) {
                _INPUTDATA neutral;
                neutral.init();
                p_.move_on_ground(neutral);
                mv = p_.match.motion;
            } else {
                mv = p_.move_on_ground(in_);
            }
            // Tested on the ground only: a machine still in the air when the round ends keeps
            // moving and takes its pose after it has landed. Returning false skips both the attack
            // chain and the integration.
            if (p_.attack.result_pose != 0) {
                end_of_round_pose();
                return false;
            }
        } else {
            mv = p_.character < LARGE_CHARACTER_FIRST ? p_.move_in_air(in_) : M_FLOAT;
        }
        p_.match.requested_motion = mv;
        mv_ = mv;
        attack_chain();
        return true;
    }

    void end_of_round_pose() {
        p_.pose.chest_pitch = 0.0f;
        int32_t pose = M_LOSE, voice_key = VOICE_KEY_LOSE;
        // The low four bits choose the pose and the high four bits ask for the voice. For example,
        // 0x12 gives M_WIN1 with its voice and 0x02 the same pose in silence; a low value without
        // a case gives M_LOSE.
        switch (p_.attack.result_pose & 15) {
        case RESULT_WIN1: pose = M_WIN1, voice_key = VOICE_KEY_WIN1; break;
        case RESULT_WIN3: pose = M_WIN3, voice_key = VOICE_KEY_WIN3; break;
        case RESULT_WIN2: pose = M_WIN2, voice_key = VOICE_KEY_WIN2; break;
        default: break;
        }
        if (p_.attack.result_pose >> 4) p_.say(voice_key);
        p_.match.requested_motion = pose;
    }

    // The attack of a role's weapon; the role byte is the active attack's once it started.
    int32_t start(_WEAPONDATA* weapon, int32_t number, int role) {
        // A code of 0 means that no attack started, and the role then stays as it was. Callers
        // pass -1 as the role to keep the current one even when the attack does start.
        const int32_t code = p_.start_attack(number, weapon);
        if (code != 0 && role >= 0) p_.attack.active_weapon_role = static_cast<uint8_t>(role);
        return code;
    }

    void attack_chain() {
        Player_attack_state& a = p_.attack;
        const int32_t main_attack = a.weapon_attack[0], sub_attack = a.weapon_attack[1],
                      close_attack = a.weapon_attack[2];
        // A running attack advances before any new one is considered, so the tests below see its
        // updated attack number and frame.
        if (a.attack != 0)
            p_.match.requested_motion +=
                p_.step_attack(held(in_, BUTTON_ATTACK1), held(in_, BUTTON_ATTACK2), held(in_, BUTTON_ATTACK3));

        if (p_.match.guard_state == GUARD_SCOPE && p_.match.motion != 0) {
            if (a.attack != 0 && a.attack == sub_attack) {
                // Assigned rather than added, which replaces the code that step_attack() has just
                // put on top of the movement.
                p_.match.requested_motion = mv_ + p_.attack_motion();
                a.attack_frame = 0;   // the scope's attack is held at its first frame
            } else if (a.attack == 0) {
                // The guard state is lifted for the duration of start() and put back afterwards,
                // so start_attack() runs with guard_state 0. The held close attack below does the
                // same.
                p_.match.guard_state = 0;
                p_.match.requested_motion = mv_ + start(&a.sub_weapon, sub_attack, -1);
                p_.match.guard_state = GUARD_SCOPE;
            }
            if (a.attack_frame == 0) {
                if (pressed(in_, BUTTON_ATTACK1) && a.sub_weapon.usable() > 0) {
                    // Attack numbers count from 1 while the records count from 0, so attack 3
                    // reads attacks[2]. A number outside the records yields 0 instead of an access
                    // out of bounds.
                    const int32_t next = sub_attack >= 1 && sub_attack <= ATTACK_RECORDS
                                             ? p_.attacks[sub_attack - 1].shot_next
                                             : 0;
                    p_.match.requested_motion = mv_ + start(&a.sub_weapon, next, WEAPON_ROLE_MAIN);
                } else if (pressed(in_, BUTTON_ATTACK2)) {
                    // The second button leaves the scope: the guard state and the attack are
                    // dropped and only the movement remains requested.
                    p_.match.guard_state = 0;
                    p_.cancel_attack();
                    p_.match.requested_motion = mv_;
                }
            }
            return;
        }
        if (p_.match.guard_state == GUARD_HELD_CLOSE) {
            // Letting go of the button ends the held attack at once. The request becomes 0, not
            // mv_, so this frame's movement code is dropped as well.
            if (held(in_, BUTTON_ATTACK2) == 0) {
                p_.match.guard_state = 0;
                p_.cancel_attack();
                p_.match.requested_motion = 0;
                a.attack_frame = 0;
            } else if (a.attack == 0) {
                // The close attack starts again for as long as the button is held.
                p_.match.guard_state = 0;
                p_.match.requested_motion = start(&a.close_weapon, close_attack, -1);
                p_.match.guard_state = GUARD_HELD_CLOSE;
            }
            return;
        }
        if (p_.match.requested_motion >= M_WIN1 || (p_.match.guard_state == GUARD_SCOPE && p_.match.motion == 0))
            return;
        const int16_t h8 = held(in_, BUTTON_ATTACK1), h9 = held(in_, BUTTON_ATTACK2);
        // The two buttons need not go down on the same frame. If the first is pressed alone it may
        // already have started its own attack; when the second follows two frames later the counts
        // are 3 and 1, which is still a chord, and the sub-weapon replaces the young attack.
        // Counts of 5 and 1 are too far apart.
        const bool chord = h8 >= 1 && h8 <= SUB_CHORD_HELD_LONGEST && h9 >= 1 && h9 <= SUB_CHORD_HELD_LONGEST;
        // Excluding an attack that already is the sub attack stops the chord from restarting it on
        // each further frame that both buttons stay within the limit.
        if ((chord || pressed(in_, BUTTON_ATTACK3)) && a.attack_frame < SUB_CHORD_ATTACK_FRAMES &&
            a.sub_weapon.usable() > 0 && a.attack != sub_attack) {
            p_.match.requested_motion = mv_ + start(&a.sub_weapon, sub_attack, WEAPON_ROLE_SUB);
            return;
        }
        // Unlike the chord above, a single button never replaces an attack that is past its first
        // frame.
        if (p_.match.motion >= M_ATTACK1 || a.attack_frame != 0) return;
        if (pressed(in_, BUTTON_ATTACK1) && a.main_weapon.usable() > 0 && a.attack != main_attack)
            p_.match.requested_motion = mv_ + start(&a.main_weapon, main_attack, WEAPON_ROLE_MAIN);
        else if (pressed(in_, BUTTON_ATTACK2) && a.close_weapon.usable() > 0 && a.attack != close_attack)
            p_.match.requested_motion = mv_ + start(&a.close_weapon, close_attack, WEAPON_ROLE_CLOSE);
    }

    // ---- reload, integration, map collision and landing ------------------------------
    void integrate_and_land() {
        // The wait runs out before any energy is gained: with a reload_wait of 3, three frames
        // only count down and the fourth adds the first point. The last branch brings energy above
        // the maximum back to it.
        for (_WEAPONDATA* w : {&p_.attack.main_weapon, &p_.attack.sub_weapon, &p_.attack.close_weapon}) {
            if (w->flg != WEAPON_SK_RELOAD) continue;
            if (w->reload_wait > 0)
                --w->reload_wait;
            else if (w->energy < w->max_energy)
                ++w->energy;
            else
                w->energy = w->max_energy;
        }
        p_.prev_position = p_.position;
        // Taken before the floor is followed, since land() must run only on the frame where
        // grounded changes to 1 and not on each frame spent standing.
        const bool was_grounded = p_.grounded != 0;

        // A wreck is not held by the walls, and a large machine only follows the floor.
        if (p_.match.life_state == 1 || p_.character >= LARGE_CHARACTER_FIRST) {
            p_.position += p_.velocity;
            if (p_.match.life_state != 1) p_.follow_floor(*world_.grid);
        } else if (move_against_map(p_, *world_.grid) == MAP_KILL_ZONE) {
            fall_out_of_the_stage();
        } else {
            p_.follow_floor(*world_.grid);
        }
        if (p_.grounded == 1 && !was_grounded) land();
    }

    void fall_out_of_the_stage() {
        p_.hp = 0;
        // A machine that falls while not in a damage motion is recorded as its own last attacker.
        // During a damage motion the attacker already stored is kept.
        if (p_.match.motion < M_DAMAGE_BACK) p_.match.last_attacker = static_cast<uint8_t>(p_.id);
        if (p_.match.motion < MOTION_HELD_POSE1) motion_voice(M_DEAD_FRONT);
        ++p_.match.death_count;
        // From the next frame on, control() returns at its life_state test, and age counts from
        // the moment of the fall.
        p_.match.life_state = 1;
        p_.age = 0;
        p_.clear_lock();
        p_.set_display_state(DISPLAY_FELL_OUT);
    }

    void land() {
        if (p_.match.motion < MOTION_HELD_POSE1) {
            const uint8_t sound = static_cast<double>(p_.voice.hit_weight) > HEAVY_LANDING_WEIGHT
                                      ? LANDING_SOUND_HEAVY
                                      : LANDING_SOUND_LIGHT;
            queue_request(p_, Request_fields(LANDING_SOUND_KIND, p_.position).sound(sound));
        }
        // land_on_floor() returns true only when a knocked-down machine lands with no HP left, and
        // that is the one landing that gets the death voice.
        if (player_local::land_on_floor(p_, false) && p_.match.motion < MOTION_HELD_POSE1) motion_voice(M_DEAD_FRONT);
    }

    // ---- the upper body aimed at the aim point -----------------------------------------
    void upper_body_aim() {
        if (p_.match.motion != M_DROP) player_local::aim_upper_body(p_);
    }

    // ---- provocation and radio chat ------------------------------------------------------
    void provocation() {
        // Needs an idle machine both ways: no current motion, and nothing requested by the earlier
        // steps of this frame.
        if (!pressed(in_, BUTTON_RADIOCHAT) || p_.match.requested_motion != 0 || p_.match.motion != 0) return;
        p_.match.requested_motion = M_PROVOCATIOM1 + random_below(3);
        motion_voice(p_.match.requested_motion);
        p_.set_display_state(DISPLAY_FRAMED);
        p_.age = 0;
        p_.pose.chest_pitch = 0.0f;
        p_.pitch = 0.0f;
    }

    // chat_state is handled before new input is read, so a phrase accepted at the end of one call
    // is spoken at the start of the next. If the cooldown is still running by then, the phrase is
    // discarded, not postponed.
    void radio_chat() {
        uint8_t& chat = p_.voice.chat_state;
        int32_t& cooldown = p_.voice.voice_cooldown;
        if (chat >= 1 && chat <= 14) {
            if (cooldown == 0) {
                p_.say_chat(chat, camera_eye(), camera_target());
                cooldown = CHAT_VOICE_COOLDOWN;
            }
            chat = 0;
        } else if (chat >= CHAT_SUPPORT_CALL) {
            // The state doubles as the timer: it climbs from 20 to 80, so a support call stays up
            // for 60 frames before it returns to 0.
            if (++chat >= CHAT_SUPPORT_CALL_END) chat = 0;
        } else {
            const _BUTTONSTATE& help = in_.buttons[BUTTON_HELP];
            // Tap and hold are told apart by length: a release after 1 to 15 frames is a support
            // call, while the 16th held frame opens the phrase window without waiting for the
            // release.
            if (help.frames_released == 1 && help.hold_length >= 1 && help.hold_length <= HELP_TAP_LONGEST) {
                chat = CHAT_SUPPORT_CALL;
                if (cooldown == 0) {
                    // Only the viewed machine speaks, but the cooldown starts for any machine, so
                    // the state does not depend on who is watching.
                    if (view_ && view_->viewed) p_.say(VOICE_KEY_CHAT_HELP);
                    cooldown = CHAT_VOICE_COOLDOWN;
                }
            } else if (help.frames_held > HELP_TAP_LONGEST) {
                chat = CHAT_WINDOW_OPEN;
            }
        }
        const uint8_t phrase = in_.radio_phrase;
        // Clearing chat first lets the withdraw phrase through the next test from any state, even
        // during a support call. Other phrases are accepted only when chat is idle or the window
        // is open.
        if (phrase == RADIO_PHRASE_WITHDRAW) chat = 0;
        if (phrase != 0 && (chat == 0 || chat == CHAT_WINDOW_OPEN)) chat = phrase;
    }

    // ---- blow decay and voices -------------------------------------------------------
    void decay_blow() {
        // The accumulated blow starts to fade only after the flinch timer has run out. With a
        // timer of 10 and a total of 5, the total holds for 10 frames and reaches 0 after 5 more.
        if (p_.match.flinch_timer == 0) {
            if (p_.match.blow_total > 0) --p_.match.blow_total;
        } else {
            --p_.match.flinch_timer;
        }
    }

    void voices() {
        Player_voice_view& v = p_.voice;
        if (p_.match.motion < MOTION_HELD_POSE1) {
            // A motion voice takes precedence over a queued one. The queued voice waits for a
            // frame without a voiced switch, with the cooldown at 0 and a motion below the
            // attacks.
            if (motion_switched_ && v.voice_cooldown == 0) {
                motion_voice(p_.match.motion);
                v.voice_cooldown = MOTION_VOICE_COOLDOWN;
            } else if (v.queued_voice_timer > 0 && v.voice_cooldown == 0 && p_.match.motion < M_ATTACK1) {
                if (v.voice_set && p_.voices) v.voice_set->play_key_voice(v.queued_voice, *p_.voices);
                // The queue is emptied and the cooldown set even without a voice player, so these
                // counters run the same in a silent program.
                v.queued_voice = 0;
                v.queued_voice_timer = 0;
                v.voice_cooldown = QUEUED_VOICE_COOLDOWN;
            }
        }
        // Runs after the voices are chosen, so a cooldown of 15 set in this frame already stands
        // at 14 when the frame ends.
        player_local::count_down_voices(p_);
    }

    void motion_voice(int32_t code) const { player_local::motion_voice(p_, code, camera_eye(), camera_target()); }
    Vec3 camera_eye() const { return player_local::listener_eye(p_, view_); }
    Vec3 camera_target() const { return player_local::listener_target(p_, view_); }

    // ---- pose, drawing, body volume, firing ---------------------------------------------
    void pose_and_fire() {
        // Only what is drawn depends on the camera: the pose is the same either way.
        Player_draw_args drawing;
        const Player_draw_args* draw =
            view_ && player_local::machine_drawing(p_, *view_, true, drawing) ? &drawing : nullptr;
        // Takes the hits when the caller gave no list; it is thrown away at the end of this step.
        _HITLIST spare;
        p_.pose_body(world_.hit_model, world_.hits ? *world_.hits : spare, draw);
        if (p_.attack.attack != 0) p_.fire_attack(in_);
    }

    _PLAYERDATA& p_;
    _INPUTDATA_EX ex_;
    const _INPUTDATA& in_;
    const Player_update_world& world_;
    const Player_update_view* view_;
    bool was_boosting_ = false;
    bool motion_switched_ = false;
    // The motion code chosen by movement this frame, without any attack code; attack_chain()
    // builds its requests on it.
    int32_t mv_ = 0;
};

} // namespace

namespace player_local {

void count_down_gauge_trail(_PLAYERDATA& p) {
    // The trail stands still while the hold lasts and then falls until it is no longer above the
    // gauge. Since it moves in steps of 4, it can end slightly below: with a gauge of 100, a trail
    // of 102 goes to 98 and stops.
    if (p.match.hp_gauge_hold > 0) {
        --p.match.hp_gauge_hold;
    } else if (p.match.hp_gauge < p.match.hp_gauge_trail) {
        p.match.hp_gauge_trail -= GAUGE_TRAIL_STEP;
        if (p.match.hp_gauge_trail < 0) p.match.hp_gauge_trail = 0;
    }
}

void count_down_guard_and_status(_PLAYERDATA& p) {
    if (p.match.guard_points != 0) {
        --p.match.guard_points;
        // Computed after the decrement, so 30 of 60 points become 29 and the ratio is 4833. On the
        // last point it becomes 0 in the same frame as the guard state.
        p.action.guard_ratio = share_of(p.match.guard_points, p.match.guard_total);
        if (p.match.guard_points == 0) p.match.guard_state = 0;
    }
    if (p.match.status_timer != 0) {
        --p.match.status_timer;
        p.movement.status_ratio = share_of(p.match.status_timer, p.match.status_time);
        if (p.match.status_timer == 0) p.match.status_bits = 0;
    }
}

// The caller must make sure that stiffness is above 0, because it is decremented without a test.
// The current motion is requested again to hold it, and the attack flags are released on the last
// stiff frame.
void stand_stiff(_PLAYERDATA& p) {
    p.match.requested_motion = p.match.motion;
    if (--p.match.stiffness == 0) p.attack.attack_flg2 = 0;
    p.pose.chest_pitch = p.pose.waist_pitch = 0.0f;
    if (p.voice.manual_lock == 1 && p.lock.lock_state == 0) p.pitch = 0.0f;
    p.slide_to_stop();
    p.cancel_attack();
}

// A landing has two forms: a knocked-down machine stops dead and then either dies or lies down,
// while any other only loses its vertical speed. received tells a landing that came from elsewhere
// apart from one simulated here, and only the latter gets the speed item's exemption.
bool land_on_floor(_PLAYERDATA& p, bool received) {
    if (p.attack.down_state != 0) {
        p.velocity = {};
        p.direction = {0.0f, 1.0f, 0.0f};
        p.speed = 0.0f;
        p.match.stiffness = KNOCKDOWN_LANDING_STIFFNESS;
        p.age = 0;
        p.pose.chest_pitch = p.pose.waist_pitch = 0.0f;
        if ((p.attack.down_state & 15) == DOWN_FALLING_FACE_UP) p.match.requested_motion = M_FACE_UP;
        if ((p.attack.down_state & 15) == DOWN_FALLING_FACE_DOWN) p.match.requested_motion = M_FACE_DOWN;
        // Death from a knock-down is settled on touching the floor. down_state is left as it was
        // in that case; only a survivor moves on to DOWN_LYING.
        if (p.hp <= 0) {
            ++p.match.death_count;
            p.match.life_state = 1;
            p.age = 0;
            p.clear_lock();
            return true;
        }
        p.attack.down_state = DOWN_LYING;
        return false;
    }
    // An attack with TM_STOPCANCEL keeps its requested motion and its stiffness through a soft
    // landing, for example at a vertical speed of -12. At -25 the flag no longer helps and the
    // machine is stopped like any other.
    if (!((p.attack.attack_flg2 & TM_STOPCANCEL) && p.velocity.y >= HARD_LANDING_SPEED)) {
        if (!received && (p.match.status_bits & ITEM_STATUS_MASK) == ITEM_SPEED) {
            p.match.requested_motion = M_STAND;
            p.match.stiffness = 0;
        } else {
            p.match.requested_motion = M_STOP;
            // The stiffness is worked out from the falling speed, so this must happen before
            // velocity.y is zeroed below.
            p.match.stiffness = stiffness_frames(p.status.stop_wait, p.velocity.y, 1);
        }
    }
    p.velocity.y = 0.0f;
    p.match.air_flag = 0;
    return false;
}

void motion_voice(const _PLAYERDATA& p, int32_t code, Vec3 camera_eye, Vec3 camera_target) {
    if (p.voice.voice_set && p.voices)
        p.voice.voice_set->play_motion_voice(code, p.position, camera_target, camera_eye, *p.voices);
}

void count_down_voices(_PLAYERDATA& p) {
    Player_voice_view& v = p.voice;
    if (v.voice_cooldown > 0) --v.voice_cooldown;
    if (v.queued_voice_timer > 0) --v.queued_voice_timer;
    // A queued voice that finds no free moment before its timer ends is dropped unplayed.
    if (v.queued_voice_timer == 0) v.queued_voice = 0;
}

// Without a view, the listener falls back to the camera stored with the machine, so callers can
// ask for a position in either case.
Vec3 listener_eye(const _PLAYERDATA& p, const Player_update_view* view) {
    return view ? view->camera_eye : p.match.camera_eye;
}
Vec3 listener_target(const _PLAYERDATA& p, const Player_update_view* view) {
    return view ? view->camera_target : p.match.camera_target;
}

bool machine_drawing(const _PLAYERDATA& p, const Player_update_view& view, bool firing_draws, Player_draw_args& out) {
    float distance = 0.0f;
    Vec3 unit;
    const float c = direction_cosine(p.position, view.camera_eye, view.camera_target - view.camera_eye, distance, unit);
    // The scope halves the distance reported for drawing and also narrows the cone: a machine at a
    // cosine of 0.6 is in view normally, but not through the scope.
    if (view.scope) distance *= 0.5f;
    const bool in_view = c >= (view.scope ? SCOPE_VIEW_CONE_COSINE : VIEW_CONE_COSINE);
    // There are two ways to be drawn: in view on a frame that is shown, or in an attack phase when
    // firing_draws is set, even outside the view. On false, out is left untouched.
    if (!(in_view && view.drawn_frame) && !(firing_draws && p.attack.attack_phase != 0)) return false;
    out.model_draws = view.model_draws;
    out.viewed = view.viewed;
    out.camera_mode = p.voice.camera_index;
    out.camera_distance = distance;
    out.arm_view = p.match.display_state == 0 && p.voice.camera_index == 0 && view.local;
    out.effect_draws = view.effect_draws;
    out.camera_eye = view.camera_eye;
    return true;
}

void aim_upper_body(_PLAYERDATA& p) {
    if ((p.grounded && (p.attack.attack_flg2 & TM_STOPUPPER)) || p.match.motion >= M_DAMAGE_BACK) {
        p.pose.chest_pitch = p.pose.waist_pitch = 0.0f;
        return;
    }
    Vec3 pivot;
    Matrix4 bone;
    p.bone_pivot("rootbone", pivot);
    p.bone_matrix("rootbone", bone);
    // The pivot is carried through the bone's matrix and then offset by the machine's position, so
    // the aim is measured from the root bone and not from the machine's origin.
    const Vec4 moved = vec3_transform(pivot, bone);
    const Vec3 root = p.position + Vec3{moved.x, moved.y, moved.z};
    const Vec3 d = p.match.aim_point - root;
    const float length = vec3_length(d);
    float aim_yaw = 0.0f, aim_pitch = 0.0f;
    // An aim point exactly on the root bone has no direction; the test avoids dividing by zero and
    // leaves the chest level. Of the two angles only the pitch is used here.
    if (length != 0.0f) direction_to_angles(d * (1.0f / length), aim_yaw, aim_pitch);
    p.pose.chest_pitch = length != 0.0f ? aim_pitch : 0.0f;
    // The waist bends along with the chest while boosting, or in the air under TM_STOPUPPER. On
    // the ground that flag has already returned above with both pitches at 0.
    const bool bend_waist = p.match.boosting || (!p.grounded && (p.attack.attack_flg2 & TM_STOPUPPER));
    p.pose.waist_pitch = bend_waist ? p.pose.chest_pitch : 0.0f;
}

} // namespace player_local

int32_t _PLAYERDATA::update(const _INPUTDATA_EX& input, const Player_update_world& world,
                            const Player_update_view* view) {
    // The steps dereference the grid without testing it, so without a stage nothing runs, not even
    // the frame counters. The return value is 0 either way.
    if (!world.grid) return 0;
    Frame(*this, input, world, view).run();
    return 0;
}

bool _PLAYERDATA::radio_blocked() const { return match.life_state != 0 || match.motion >= MOTION_OUT_OF_PLAY; }

void _PLAYERDATA::say_chat(int32_t phrase, Vec3 camera_eye, Vec3 look_at) const {
    // Phrases are voiced by offset from the support call's key, so the range test keeps 0, which
    // would be the support call itself, and anything above 14 from reaching another key.
    if (phrase < 1 || phrase > 14 || !voice.voice_set || !voices) return;
    voice.voice_set->play_motion_voice(VOICE_KEY_CHAT_HELP + phrase, position, look_at, camera_eye, *voices);
}
