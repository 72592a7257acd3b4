// The network client's update of one machine: a received snapshot taken over, a frame
// without one carried forward, and the voices, lock and view events it gives.
#include "data/math/angles.h"
#include "data/math/matrix.h"
#include "data/voice/cv_file.h"
#include "data/voice/voice_player.h"
#include "game/draw/draw_list.h"
#include "game/player/attacks.h"
#include "game/player/player_data.h"
#include "game/player/player_motion.h"
#include "game/player/player_net_update.h"
#include "game/player/player_update.h"
#include "game/player/player_view.h"
#include "game/records/snapshot_records.h"
#include "tests/game/player/player_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using player_test::Flat_floor;
using player_test::make_standing;

// A voice entry: key, manual byte, the one id it says.
_VOICEENTRY voice(int32_t key, uint8_t manual, int32_t id) {
    _VOICEENTRY e{};
    e.key = key;
    e.manual = manual;
    e.count = 1;
    e.ids[0] = id;
    return e;
}

// A standing machine on a flat floor, with voices that name each key by an id of its
// own, and the snapshot of it standing as the server would send it.
struct Net_machine {
    Net_machine() {
        make_standing(p);
        p.max_hp = 600;
        p.hp = 600;
        p.match.hp_gauge = p.match.hp_gauge_trail = 255;
        p.voice.camera_index = 1;
        voices.entries = {voice(0x100B, 0, 11), voice(0x1040, 1, 40), voice(0x1002, 1, 2), voice(0x1003, 1, 3),
                          voice(0x1004, 1, 4), voice(0x1009, 1, 9), voice(0x1045, 0, 45)};
        p.voice.voice_set = &voices;
        p.voices = &sound;
        s = {};
        s.player_index = 0;
        s.position = p.position;
        s.grounded = 1;
        s.hp = 600;
        s.camera_index = 1;
        s.lock_target = NO_PLAYER;
        s.attackers = 0;
        s.respawn_attacker = NO_PLAYER;
    }
    Net_machine(const Net_machine&) = delete;
    Net_machine& operator=(const Net_machine&) = delete;

    int32_t frame(const _PLAYERSNAPSHOT* snapshot, bool viewed = false, bool goal_point = false) {
        Player_net_update_args args;
        args.grid = &floor.grid;
        args.viewed = viewed;
        args.goal_point = goal_point;
        return p.update_from_net(snapshot, args);
    }

    int plays_of(int32_t id) const {
        return static_cast<int>(std::count_if(sound.plays.begin(), sound.plays.end(),
                                              [id](const Recording_voice_player::Play& play) { return play.id == id; }));
    }

    Flat_floor floor;
    _PLAYERDATA p;
    cv_cfg voices;
    Recording_voice_player sound;
    _PLAYERSNAPSHOT s{};
};

class NetMachine : public ::testing::Test, public Net_machine {};

TEST_F(NetMachine, AFrameWithoutASnapshotCarriesTheMachineOnAndTheNextPutsItBack) {
    // Walking to the right (move angle 90 from yaw 0) at 2 units a frame, too low on
    // boost to dash: a walk accelerates by 0.5 up to its top speed of 4.
    p.status.move_acc = 0.5f;
    p.status.move_speed = 4.0f;
    p.status.move_dec = 0.2f;
    p.status.dash_ok = 10;
    s.velocity = {2.0f, 0.0f, 0.0f};
    s.move_flag = 1;
    s.move_angle = 90.0f;
    s.protection = 10;
    s.hit_flash = 0x41;
    frame(&s);
    EXPECT_EQ(p.position, (Vec3{0.0f, 0.0f, 0.0f}));

    frame(nullptr);
    EXPECT_NEAR(p.position.x, 2.5f, 1e-4f);   // 2 + 0.5 along +x
    EXPECT_NEAR(p.position.z, 0.0f, 1e-4f);
    EXPECT_EQ(p.position.y, 0.0f);
    EXPECT_EQ(p.attack.protection, 9);
    EXPECT_EQ(p.match.hit_flash, 0x40);

    s.position = {3.0f, 0.0f, 1.0f};
    frame(&s);
    EXPECT_EQ(p.position, (Vec3{3.0f, 0.0f, 1.0f}));
    EXPECT_EQ(p.attack.protection, 10);
}

TEST_F(NetMachine, ArmourRiseAndFall) {
    p.hp = 200;
    s.hp = 300;
    frame(&s);
    EXPECT_EQ(p.hp, 300);
    EXPECT_EQ(p.match.hp_gauge, 127);   // 300 x 255 / 600
    EXPECT_EQ(p.match.hp_gauge_trail, 127);
    EXPECT_EQ(plays_of(11), 1);         // the repair voice
    EXPECT_EQ(p.match.hits_taken, 0);

    s.hp = 200;
    frame(&s);
    EXPECT_EQ(p.hp, 200);
    EXPECT_EQ(p.match.hp_gauge, 85);    // 200 x 255 / 600
    EXPECT_EQ(p.match.hp_gauge_trail, 127);
    EXPECT_EQ(p.match.hp_gauge_hold, 120);
    EXPECT_EQ(p.match.hits_taken, 1);

    // Equal: nothing more.
    frame(&s);
    EXPECT_EQ(p.match.hits_taken, 1);
    EXPECT_EQ(p.match.hp_gauge_hold, 119);
    EXPECT_EQ(plays_of(11), 1);
}

TEST_F(NetMachine, ALockStartsItsCountHereAndAnEndedLockIsCleared) {
    s.lock_state = 5;
    s.lock_target = 3;
    frame(&s, true);
    EXPECT_EQ(p.lock.lock_state, 1);
    EXPECT_EQ(p.lock.lock_target, 3);

    frame(&s, true);
    EXPECT_EQ(p.lock.lock_state, 5);    // a running lock follows the server

    s.lock_state = 0;
    s.lock_target = NO_PLAYER;
    EXPECT_EQ(frame(&s, true), VIEW_EVENT_FOLLOW);
    EXPECT_EQ(p.lock.lock_state, 0);
    EXPECT_EQ(p.lock.lock_target, NO_PLAYER);
}

TEST_F(NetMachine, WithoutASnapshotTheLockRunsOnAsTheServersDoes) {
    struct Case {
        int32_t before, after;
    } cases[] = {{0, 0}, {1, 2}, {30, 31}, {31, 2}, {254, 255}, {255, 0}};
    for (const Case& c : cases) {
        p.lock.lock_state = c.before;
        frame(nullptr);
        EXPECT_EQ(p.lock.lock_state, c.after) << c.before;
    }
}

TEST_F(NetMachine, ASupportCallIsHeardOnceOnItsFirstFrame) {
    s.chat_state = 20;
    frame(&s, true);
    EXPECT_EQ(plays_of(40), 1);
    EXPECT_EQ(p.voice.chat_state, 20);   // as the server has it
    frame(nullptr, true);                // the same call carried on: not heard again
    s.chat_state = 21;
    frame(&s, true);
    p.voice.voice_cooldown = 0;
    frame(&s, true);
    EXPECT_EQ(plays_of(40), 1);
    EXPECT_EQ(p.voice.chat_state, 21);
}

TEST_F(NetMachine, ARadioPhraseIsHeardWithItsSnapshotAndEndsOnTheNextFrame) {
    s.chat_state = 5;
    frame(&s);
    EXPECT_EQ(plays_of(45), 1);          // 0x1040 + 5
    EXPECT_EQ(p.voice.chat_state, 5);
    p.voice.voice_cooldown = 0;
    frame(nullptr);
    EXPECT_EQ(plays_of(45), 1);
    EXPECT_EQ(p.voice.chat_state, 0);
}

TEST_F(NetMachine, AMachineThatFellOutQueuesItsDeathVoice) {
    struct Case {
        uint8_t display;
        int32_t queued;
    } cases[] = {{7, M_DEAD_FRONT}, {3, 0}};
    for (const Case& c : cases) {
        Net_machine m;
        m.p.voice.voice_cooldown = 30;   // the queued voice waits for its turn
        m.s.life_state = 1;
        m.s.display_state = c.display;
        m.s.hp = 0;
        m.frame(&m.s);
        EXPECT_EQ(m.p.match.life_state, 1);
        EXPECT_EQ(m.p.voice.queued_voice, c.queued) << int{c.display};
        EXPECT_EQ(m.p.voice.queued_voice_timer, c.queued ? 59 : 0);
        EXPECT_EQ(m.p.match.death_count, 0);   // the count comes with the snapshot
    }
}

TEST_F(NetMachine, BackInPlayTheViewedMachineSaysItsStartVoice) {
    struct Case {
        uint8_t deaths;
        bool goal_point;
        int32_t id;
    } cases[] = {{0, false, 2}, {5, false, 3}, {2, true, 9}, {2, false, 4}};
    for (const Case& c : cases) {
        Net_machine m;
        m.p.force_motion(MOTION_OUT_OF_PLAY);
        m.s.death_count = c.deaths;
        m.frame(&m.s, true, c.goal_point);
        EXPECT_EQ(m.p.match.motion, 0);
        EXPECT_EQ(m.p.grounded, 0);
        ASSERT_EQ(m.sound.plays.size(), 1u) << int{c.deaths};
        EXPECT_EQ(m.sound.plays[0].id, c.id) << int{c.deaths} << " " << c.goal_point;
    }
}

TEST_F(NetMachine, ViewEventsOfTheViewedMachine) {
    struct Case {
        const char* what;
        int32_t motion, requested;
        uint8_t lock, life, down_before, down;
        uint8_t flags;
        int32_t event;
    } cases[] = {
        {"standing", 0, 0, 0, 0, 0, 0, 0, VIEW_EVENT_NONE},
        {"a reaction goes on", M_DAMAGE_FRONT, M_DAMAGE_FRONT, 0, 0, 0, 0, 0, VIEW_EVENT_RELEASE},
        {"a reaction ends", M_DAMAGE_FRONT, M_STAND, 0, 0, 0, 0, 0, VIEW_EVENT_FOLLOW},
        {"getting up", M_STANDUP_FRONT, M_STANDUP_FRONT, 0, 0, 0, 0, 0, VIEW_EVENT_NONE},
        {"locked", 0, 0, 4, 0, 0, 0, 0, VIEW_EVENT_FOLLOW},
        {"a wreck", 0, 0, 4, 1, 0, 0, 0, VIEW_EVENT_RELEASE},
        {"down", 0, 0, 0, 0, 0, 3, 0, VIEW_EVENT_RELEASE},
        {"was down", 0, 0, 0, 0, 3, 0, 0, VIEW_EVENT_BEHIND},
        {"camera stopped", 0, 0, 0, 0, 3, 0, TM_CAMERASTOP, VIEW_EVENT_RELEASE},
    };
    for (const Case& c : cases) {
        for (const bool viewed : {true, false}) {
            Net_machine m;
            m.p.force_motion(c.motion);
            m.p.attack.down_state = c.down_before;
            m.p.match.life_state = c.life;   // unchanged by the snapshot
            m.s.requested_motion = c.requested;
            m.s.lock_state = c.lock;
            m.s.life_state = c.life;
            m.s.down_state = c.down;
            m.s.attack_flags = c.flags;
            if (c.lock) m.p.lock.lock_state = c.lock;   // a running lock
            // Only the viewed machine has events.
            EXPECT_EQ(m.frame(&m.s, viewed), viewed ? c.event : VIEW_EVENT_NONE) << c.what;
        }
    }
}

} // namespace

namespace {

// Drawn frames of a machine, seen from 300 behind and 60 above it.
struct Drawn_frames {
    explicit Drawn_frames(Net_machine& m) {
        models.unsorted = effects.unsorted = 1;
        view.model_draws = &models;
        view.effect_draws = &effects;
        view.drawn_frame = true;
        view.camera_eye = m.p.position + Vec3{0.0f, 60.0f, -300.0f};
        view.camera_target = m.p.position;
        args.grid = &m.floor.grid;
        args.view = &view;
    }
    Drawn_frames(const Drawn_frames&) = delete;
    Drawn_frames& operator=(const Drawn_frames&) = delete;
    _DRAWLIST models, effects;
    Player_update_view view;
    Player_net_update_args args;
};

} // namespace

// A drawn frame of a received machine queues its trails and shield as the machine's own
// update does: the shield of the guard state the snapshot carries, for state 4 only.
TEST(NetMachineDrawing, AReceivedFrontalGuardShowsItsShieldOnDrawnFrames) {
    for (uint8_t guard : {0, 4, 5}) {
        Net_machine m;
        m.p.yaw = 0.0f;
        m.s.mode = snapshot_mode(0, guard);
        Drawn_frames d(m);
        m.p.update_from_net(&m.s, d.args);
        ASSERT_EQ(m.p.match.guard_state, guard);
        ASSERT_NE(d.models.first(), nullptr) << "the machine is drawn";
        int shields = 0;
        for (const _DRAWITEM* i = d.effects.first(); i; i = i->next) shields += i->model_index == 8 && i->flags == 0;
        EXPECT_EQ(shields, guard == 4 ? 1 : 0) << int(guard);

        // A frame that is not drawn queues nothing.
        d.effects.clear();
        d.view.drawn_frame = false;
        m.p.update_from_net(&m.s, d.args);
        EXPECT_EQ(d.effects.first(), nullptr) << int(guard);
    }
}

// A received machine in play is turned to its received yaw before its pose is drawn:
// the frame's world matrix and model item face that yaw. A knocked-down machine keeps
// the body's turn it had.
TEST(NetMachineDrawing, AReceivedMachineIsDrawnFacingItsReceivedYaw) {
    for (uint8_t down : {0, 1}) {
        Net_machine m;
        m.p.yaw = 0.0f;
        m.p.pose.body_yaw = 0.0f;
        m.s.yaw = 90.0f;
        m.s.down_state = down;
        Drawn_frames d(m);
        m.p.update_from_net(&m.s, d.args);
        const float facing = down == 0 ? 90.0f : 0.0f;
        EXPECT_EQ(m.p.pose.body_yaw, facing) << int(down);
        const Matrix4 turned = matrix_rotation_y((facing - 180.0f) * DEG_TO_RAD);
        EXPECT_EQ(m.p.voice.world_matrix, turned) << int(down);
        ASSERT_NE(d.models.first(), nullptr) << "the machine is drawn";
        const Vec3 at = m.p.position;
        EXPECT_EQ(d.models.first()->world, matrix_multiply(turned, matrix_translation(at.x, at.y, at.z))) << int(down);
    }
}
