// The per-frame records between a server's match and a client's copy of it: a client
// world fed a server's status and snapshots stays in step with it and builds the same
// records again; a machine's snapshot applied and built again gives the same bytes;
// hostile records are dropped; the server's event queues; the client's own shots.
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/match/match.h"
#include "game/match/match_snapshot.h"
#include "game/player/player_motion.h"
#include "game/records/game_type.h"
#include "tests/data/data_test_util.h"
#include "tests/game/record_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using data_test::console_of;

// Runs a server's match and a client's copy of it side by side in one program and compares them
// frame by frame, down to the bytes of their records. server_frame lets the scripts fill the
// inputs, steps the server and builds the status and snapshots; client_frame applies these, builds
// them again and finishes the frame, so it must come second. Both worlds draw from one global
// random source pointer, which has to be switched before either of them runs. ClientWorld starts
// the client in battle and feeds it records made by hand, valid and invalid, and the last tests
// follow shot events through their queues.
_LOBBYENTRY entry(int32_t character, int32_t variant, uint8_t team) {
    _LOBBYENTRY e;
    e.init();
    e.slot.character = character;
    e.slot.type = variant;
    e.slot.team = team;
    e.extra = SLOT_VALUE_IN_PLAY;
    std::snprintf(e.slot.name, sizeof e.slot.name, "pilot%d", character);
    return e;
}

_GAMERULE rule_of(const char* map, int32_t game_type, int32_t seconds) {
    _GAMERULE rule;
    rule.init();
    rule.game_type = game_type;
    rule.game_time = seconds;
    // The whole name field is cleared first, so the bytes behind the terminator are zero and not
    // what init left there.
    std::memset(rule.mapname, 0, sizeof rule.mapname);
    std::snprintf(rule.mapname, sizeof rule.mapname, "%s.mqo", map);
    rule.map_number = -1;
    return rule;
}

// Eight machines: the four starter machines in both variants, on alternating teams.
std::vector<_LOBBYENTRY> table_of_eight() {
    std::vector<_LOBBYENTRY> table;
    // Characters run 0 to 3 twice, the first four in variant 0 and the rest in variant 1. Teams
    // follow the index: player 5 is character 1, variant 1, on team 1.
    for (int i = 0; i < 8; ++i) table.push_back(entry(i % 4, (i / 4) % 2, static_cast<uint8_t>(i % 2)));
    return table;
}

// Where two records first differ, -1 when they are the same bytes.
template <class T>
int first_difference(const T& a, const T& b) {
    // Works on the bytes, not on the values: 0.0 and -0.0 compare equal as floats but count as a
    // difference here. The result is the offset of the first byte that differs, which helps to
    // find the field.
    const std::vector<uint8_t> x = bytes_of(a), y = bytes_of(b);
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i]) return static_cast<int>(i);
    return -1;
}

// The ids of player index's shots whose creation a server reports (its own slot), in
// list order. The rest (sparks, bursts) each side makes for itself.
std::vector<int32_t> reported_shots(const _MATCH& match, int32_t index) {
    std::vector<int32_t> ids;
    for (const _PLSHOT* s = match.shot_lists[static_cast<size_t>(index)].first; s; s = s->next)
        if (s->owner_slot == index) ids.push_back(s->id);
    return ids;
}

// The lines of console output that report a dropped record.
std::string drop_lines(const std::string& output) {
    std::string out;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // A last line without a newline ends at the last character: for "a\nb" the second pass has
        // start 2 and end 2, takes "b", and start becomes 3, which ends the loop.
        if (end == std::string::npos) end = output.size() - 1;
        const std::string line = output.substr(start, end - start + 1);
        if (line.find("dropped") != std::string::npos) out += line;
        start = end + 1;
    }
    return out;
}

// Two worlds of the starter data, a server's and a client's, each with its own random
// source as two programs would have.
class RemoteMatch : public data_test::Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        Match_services services;
        services.map_load_wait_ms = 0;
        // Both worlds are built alike, and server_build is 0 in the server's too: it is the server
        // here only because its frames are played first and its records are the ones sent.
        for (_MATCH* m : {&server_, &client_}) {
            m->construct(services);
            console_of([&] { load_all_resources(*m); });
            m->server_build = 0;
            m->spawn_visuals = 1;
        }
    }
    void TearDown() override {
        server_.destroy();
        client_.destroy();
        // The global pointer refers to a member of this fixture, so it is cleared before the
        // fixture goes; otherwise the next user would draw from a destroyed source.
        set_simulation_random(nullptr);
        Bin_folder_test::TearDown();
    }

    // Both worlds set up with the same table and rule; the server's machines driven by
    // their enemy-AI scripts.
    void start(const _GAMERULE& rule) {
        const std::vector<_LOBBYENTRY> table = table_of_eight();
        // Each setup runs under its own world's source. The server's comes last and stays
        // selected, so the scripts below are created under it, and a test that goes on with the
        // client must switch back.
        set_simulation_random(&client_random_);
        ASSERT_TRUE(client_.setup(0, table.data(), 8, 0, rule, 0));
        set_simulation_random(&server_random_);
        ASSERT_TRUE(server_.setup(0, table.data(), 8, 0, rule, 0));
        ais_.resize(8);
        for (int32_t i = 0; i < 8; ++i) {
            // A script is tied to its machine twice: by the player's id and by the index i, which
            // server_frame later uses as ai.slot to find the input to fill.
            const _PLAYERDATA& p = *server_.player(i);
            _ENEMYAI& ai = ais_[static_cast<size_t>(i)];
            ai.config.init();
            console_of([&] { ai.create(p.id, p.character, i, enemy_ai_file_name(p.character, p.variant), ENEMY_AI_FOLDER, 5); });
        }
        // The inputs are kept from frame to frame, so each of them has to be in its initial state
        // before the scripts first write to it.
        inputs_.assign(8, {});
        for (_INPUTDATA_EX& in : inputs_) in.init();
    }

    void server_frame() {
        // Selected again for every frame, because client_frame leaves the client's source in
        // place.
        set_simulation_random(&server_random_);
        for (_ENEMYAI& ai : ais_) ai.think(server_.targets, server_.time_counter, inputs_[static_cast<size_t>(ai.slot)].input);
        server_.step(inputs_.data(), nullptr);
        // The records are built after the step, so they describe the state at the end of this
        // frame, together with the shots made and ended in it.
        count_ = match_build_frame_records(server_, status_, sent_);
    }

    // The client's frame from the server's records, and the records it builds again
    // from what it applied (where a client saving a replay builds them).
    void client_frame(bool decide_result) {
        set_simulation_random(&client_random_);
        match_apply_remote_frame(client_, &status_, sent_, count_, decide_result, nullptr, nullptr);
        // Stands between applying and finishing: it needs what this frame's records left in the
        // client's world, shot events included, before the frame is closed.
        match_build_frame_records(client_, rebuilt_status_, rebuilt_);
        match_finish_remote_frame(client_);
    }

    // The seeds differ on purpose: with equal ones the client could agree with the server by
    // drawing the same numbers, and a value missing from the records would go unnoticed.
    Seeded_random server_random_{11};
    Seeded_random client_random_{99};
    _MATCH server_, client_;
    std::vector<_ENEMYAI> ais_;
    std::vector<_INPUTDATA_EX> inputs_;
    _MATCHSTATUS status_{}, rebuilt_status_{};
    _PLAYERSNAPSHOT sent_[MATCH_MAX_MACHINES]{}, rebuilt_[MATCH_MAX_MACHINES]{};
    int32_t count_ = 0;
};

TEST_F(RemoteMatch, AClientStaysInStepWithTheServerForAWholeMatch) {
    start(rule_of("map00", 0, 600));
    int64_t spawns = 0, ends = 0;
    bool saw_result = false;
    int frame = 0;
    while (server_.phase != 6) {
        // The loop ends only with the server's phase 6; the bound turns a match that never gets
        // there into a failure instead of an endless run.
        ASSERT_LT(++frame, 20000) << "the match should end by its goal";
        server_frame();
        client_frame(true);
        ASSERT_EQ(client_.phase, server_.phase) << "frame " << frame;
        ASSERT_EQ(client_.frame_counter, server_.frame_counter) << "frame " << frame;
        ASSERT_EQ(client_.team_scores, server_.team_scores) << "frame " << frame;
        for (int32_t i = 0; i < 8; ++i) {
            const _PLAYERDATA& s = *server_.player(i);
            const _PLAYERDATA& c = *client_.player(i);
            // Positions are compared for exact equality, with no tolerance, because the client
            // must take the server's value and not work out one that is merely close.
            ASSERT_EQ(c.position, s.position) << "frame " << frame << " player " << i;
            ASSERT_EQ(c.match.motion, s.match.motion) << "frame " << frame << " player " << i;
            ASSERT_EQ(c.match.life_state, s.match.life_state) << "frame " << frame << " player " << i;
            // Every shot the server reported made this frame is on the client now, in
            // that player's list. (How long each copy lives there is its kind's
            // business: some end on the client's first update, a missile ended by the
            // server may fade a while longer.)
            const std::vector<int32_t> on_client = reported_shots(client_, i);
            // Looks only for the shots created in this frame and does not compare the two lists,
            // since the copies of older shots may last for different times.
            for (int k = 0; k < sent_[i].spawn_count; ++k) {
                ASSERT_NE(std::find(on_client.begin(), on_client.end(), sent_[i].spawns[k].shot_id), on_client.end())
                    << "frame " << frame << " player " << i << " shot " << sent_[i].spawns[k].shot_id;
            }
            // The strictest check comes after the single fields, so that a mismatch in position,
            // motion or life state is reported by its name and not as a byte offset.
            ASSERT_EQ(first_difference(rebuilt_[i], sent_[i]), -1) << "frame " << frame << " player " << i;
            spawns += sent_[i].spawn_count;
            ends += sent_[i].end_count;
        }
        ASSERT_EQ(first_difference(rebuilt_status_, status_), -1) << "frame " << frame;
        saw_result = saw_result || server_.phase == 4 || server_.phase == 5 || server_.phase == 17;
    }
    EXPECT_TRUE(saw_result);
    int deaths = 0;
    for (int32_t i = 0; i < 8; ++i) deaths += server_.player(i)->match.death_count;
    EXPECT_GT(deaths, 0) << "machines were destroyed (by others, or by their own fall)";
    // These totals show that the match really sent shots through the records; a match without any
    // would pass all the checks above.
    EXPECT_GT(spawns, 1000);
    EXPECT_GT(ends, 1000);
}

// Time up: the server stays in phase 3; a client decides its own result once (no
// winner: it lost) and keeps that phase while its clocks follow the server's. The
// records it builds again are the server's all the while (its own phase is not in
// them). A replay of the server's log takes the recorded phase as it stands.
TEST_F(RemoteMatch, AtTimeUpTheClientDecidesItsResultOnce) {
    // Five seconds of battle are too few for a goal in this seeded run, so it ends through the
    // time-up phase 3, which the loop below counts.
    start(rule_of("map00", 0, 5));
    int result_frames = 0;
    for (int frame = 1; server_.phase != 6; ++frame) {
        ASSERT_LT(frame, 3000);
        server_frame();
        client_frame(true);
        ASSERT_EQ(first_difference(rebuilt_status_, status_), -1) << "frame " << frame;
        for (int32_t i = 0; i < 8; ++i) ASSERT_EQ(first_difference(rebuilt_[i], sent_[i]), -1) << "frame " << frame;
        // Outside the server's phase 3 the two phases must agree. Only in it do they part, the
        // client standing in phase 5 with its own result.
        if (server_.phase != 3) {
            ASSERT_EQ(client_.phase, server_.phase) << "frame " << frame;
            continue;
        }
        ++result_frames;
        ASSERT_EQ(client_.phase, 5) << "frame " << frame;
        ASSERT_EQ(client_.frame_counter, server_.frame_counter) << "frame " << frame;
        for (int32_t i = 0; i < 8; ++i)
            ASSERT_EQ(client_.player(i)->attack.result_pose & 15, 1) << "frame " << frame << " player " << i;
    }
    // The client's result lasts as long as the server's time-up phase, because its frame counter
    // follows the server's and does not start again.
    EXPECT_EQ(result_frames, 601);
    EXPECT_EQ(client_.result_kind, 4 + 16);   // lost, a team game watched from team 0
}

TEST_F(RemoteMatch, AReplayOfTheServersLogKeepsItsPhases) {
    start(rule_of("map00", 0, 5));
    int result_frames = 0;
    for (int frame = 1; server_.phase != 6; ++frame) {
        ASSERT_LT(frame, 3000);
        server_frame();
        // With false the client does not decide a result of its own, so its phase matches the
        // server's in every frame, phase 3 included.
        client_frame(false);
        ASSERT_EQ(client_.phase, server_.phase) << "frame " << frame;
        ASSERT_EQ(first_difference(rebuilt_status_, status_), -1) << "frame " << frame;
        for (int32_t i = 0; i < 8; ++i) ASSERT_EQ(first_difference(rebuilt_[i], sent_[i]), -1) << "frame " << frame;
        // Counted so that the test cannot pass without having gone through the time-up phase, the
        // one place where a replay differs from a playing client.
        if (server_.phase == 3) ++result_frames;
    }
    EXPECT_EQ(result_frames, 601);
}

// ---- one machine's snapshot, taken and built again --------------------------------------

class ClientWorld : public RemoteMatch {
protected:
    void SetUp() override {
        RemoteMatch::SetUp();
        start(rule_of("map00", 0, 600));
        // start leaves the server's source selected, while most tests of this fixture run the
        // client, so the client's is chosen here.
        set_simulation_random(&client_random_);
        _MATCHSTATUS battle{};
        // One status takes the client straight into battle without playing the intro. The tests of
        // refused statuses rely on what it leaves: phase 2 and scores of 0.
        battle.phase = 2;
        battle.team_count = 2;
        battle.goal = 3;
        battle.winner = -1;
        ASSERT_TRUE(client_.apply_status(battle));
    }

    // A standing machine of player 1 (id 2) as a server would send it.
    _PLAYERSNAPSHOT standing() const {
        // Fields not named here are zero. That matters for the comparisons by byte, as a built
        // snapshot has zeros in its unused event slots.
        _PLAYERSNAPSHOT s{};
        s.player_index = 1;
        s.position = {100.0f, 0.0f, -50.0f};
        s.grounded = 1;
        s.hp = 500;
        s.camera_index = 1;
        s.lock_target = NO_PLAYER;
        s.respawn_attacker = NO_PLAYER;
        return s;
    }

    // Read from the loaded model, so the tests of shot bones stay on the edge of the valid range
    // whatever skeleton the data holds: the last valid index is bones() - 1.
    int32_t bones() const { return static_cast<int32_t>(client_.player(1)->model->bone_count); }
};

TEST_F(ClientWorld, ASnapshotTakenAndBuiltAgainIsTheSameBytes) {
    struct Case {
        const char* what;
        // A plain function pointer, to which a lambda converts only if it captures nothing; that
        // is why the bone count is passed as an argument.
        void (*change)(_PLAYERSNAPSHOT&, int32_t bones);
    } cases[] = {
        {"standing", [](_PLAYERSNAPSHOT&, int32_t) {}},
        {"walking and boosting",
         [](_PLAYERSNAPSHOT& s, int32_t) {
             s.requested_motion = M_DASH_FORWARD;
             s.velocity = {3.5f, 0.0f, -1.25f};
             s.move_flag = 1;
             s.boosting = 1;
             s.move_angle = -45.0f;
             s.pitch = -10.0f;
             s.yaw = 135.0f;
             s.aim_pitch_rate = 0.5f;
             s.aim_yaw_rate = -2.0f;
             s.boost_energy = 431;
             s.score = 12345;
             s.kill_count = 2;
             s.death_count = 1;
         }},
        {"in the air", [](_PLAYERSNAPSHOT& s, int32_t) {
             s.requested_motion = M_FLOAT_LEFT;
             s.grounded = 0;
             s.air_flag = 2;
             s.position.y = 300.0f;
             s.velocity = {0.0f, -0.5f, 2.0f};
         }},
        {"attacking", [](_PLAYERSNAPSHOT& s, int32_t) {
             s.requested_motion = 0x301;
             s.attack = 3;
             s.attack_phase = 2;
             s.attack_flags = 0xA0;
             s.main_shots = 4;
             s.main_energy = 400;
             s.sub_shots = 1;
             s.sub_energy = 90;
             s.close_shots = 1;
             s.close_energy = 0;
         }},
        {"knocked down with a lock held", [](_PLAYERSNAPSHOT& s, int32_t) {
             s.requested_motion = M_DROP;
             s.down_state = 1;
             s.grounded = 0;
             s.velocity = {-4.0f, 6.0f, 0.0f};
             s.hit_yaw = 33.0f;
             s.attackers = 0x34;
             s.hp = 120;
             s.hit_flash = 0x45;
             s.lock_state = 12;
             s.lock_target = 3;
         }},
        {"a wreck that fell out", [](_PLAYERSNAPSHOT& s, int32_t) {
             s.requested_motion = M_DEAD_FRONT;
             s.life_state = 1;
             s.display_state = 7;
             s.hp = 0;
         }},
        {"out of play", [](_PLAYERSNAPSHOT& s, int32_t) {
             s.requested_motion = MOTION_OUT_OF_PLAY;
             s.life_state = 2;
         }},
        {"guarding under an item", [](_PLAYERSNAPSHOT& s, int32_t) {
             // The guard state is the low hex digit of this byte, so 0x52 carries state 2; the
             // 0x26 of the refused snapshots below is reported as guard state 6.
             s.mode = 0x52;
             s.guard_ratio = 5000;
             s.status_ratio = 2500;
             s.protection = 120;
             s.stiffness = 15;
             s.requested_motion = M_STOP;
         }},
        {"a released lock and a support call", [](_PLAYERSNAPSHOT& s, int32_t) {
             s.lock_state = 255;
             s.chat_state = 20;
             s.respawn_attacker = 0x21;
             s.camera_index = 0;
         }},
        {"posing", [](_PLAYERSNAPSHOT& s, int32_t) {
             s.requested_motion = M_WIN1;
             s.display_state = 4;
             s.camera_index = 2;
         }},
        {"with shot events", [](_PLAYERSNAPSHOT& s, int32_t bones) {
             s.spawn_count = 2;
             s.spawns[0].kind = 1;
             s.spawns[0].shot_id = 500;
             s.spawns[0].owner_slot = 2;
             s.spawns[0].team = 1;
             s.spawns[0].velocity = {0.0f, 0.0f, 30.0f};
             s.spawns[0].size = s.spawns[0].hit_scale = 1.0f;
             // Both ends of the accepted range in one shot: the last bone of the skeleton and -1.
             // One step further on either side is refused in the test below.
             s.spawns[0].param1 = static_cast<int16_t>(bones - 1);
             s.spawns[0].param2 = -1;
             s.spawns[1].kind = 104;
             s.spawns[1].shot_id = 501;
             s.spawns[1].sound = 9;
             s.end_count = 1;
             s.ends[0].marker = 1;
             s.ends[0].shot_id = 499;
             s.ends[0].yaw = 90.0f;
         }},
    };
    for (const Case& c : cases) {
        _PLAYERSNAPSHOT sent = standing();
        c.change(sent, bones());
        // The machine followed the server up to this frame: it took the same state last
        // frame too.
        const std::string lines = console_of([&] {
            client_.apply_player_snapshot(1, &sent, nullptr, nullptr);
            // Removes the events of the first application. Without this the case with shots would
            // have its 2 creations and 1 end queued twice, and the count checked below would be 6
            // instead of 3.
            match_player_queues_clear(client_, 1);
            client_.apply_player_snapshot(1, &sent, nullptr, nullptr);
        });
        EXPECT_EQ(drop_lines(lines), "") << c.what;
        _PLAYERSNAPSHOT rebuilt;
        // The return value is the number of shot events put into the snapshot, creations and ends
        // together.
        EXPECT_EQ(client_.snapshot_player(1, rebuilt), sent.spawn_count + sent.end_count) << c.what;
        EXPECT_EQ(first_difference(rebuilt, sent), -1) << c.what;
    }
}

TEST_F(ClientWorld, HostileSnapshotsAreDroppedWithOneLine) {
    struct Case {
        const char* what;
        void (*change)(_PLAYERSNAPSHOT&, int32_t bones);
        // A part of the expected message. Numbers appear there in decimal, so motion 0xA00 is
        // looked for as 2560 and 0x911 as 2321.
        const char* why;
    } cases[] = {
        {"player index", [](_PLAYERSNAPSHOT& s, int32_t) { s.player_index = 9; }, "names player 9"},
        {"creation count", [](_PLAYERSNAPSHOT& s, int32_t) { s.spawn_count = 9; }, "shot creation count 9"},
        {"end count", [](_PLAYERSNAPSHOT& s, int32_t) { s.end_count = 200; }, "shot end count 200"},
        {"motion group", [](_PLAYERSNAPSHOT& s, int32_t) { s.requested_motion = 0xA00; }, "motion 2560"},
        {"motion index", [](_PLAYERSNAPSHOT& s, int32_t) { s.requested_motion = 0x911; }, "motion 2321"},
        {"negative motion", [](_PLAYERSNAPSHOT& s, int32_t) { s.requested_motion = -1; }, "motion -1"},
        {"camera", [](_PLAYERSNAPSHOT& s, int32_t) { s.camera_index = 3; }, "camera 3"},
        {"guard state", [](_PLAYERSNAPSHOT& s, int32_t) { s.mode = 0x26; }, "guard state 6"},
        {"attack", [](_PLAYERSNAPSHOT& s, int32_t) { s.attack = 9; }, "attack 9"},
        {"life state", [](_PLAYERSNAPSHOT& s, int32_t) { s.life_state = 3; }, "life state 3"},
        {"position", [](_PLAYERSNAPSHOT& s, int32_t) { s.position.y = std::nanf(""); }, "float of player 1"},
        {"velocity",
         [](_PLAYERSNAPSHOT& s, int32_t) { s.velocity.x = std::numeric_limits<float>::infinity(); },
         "float of player 1"},
        {"creation kind",
         [](_PLAYERSNAPSHOT& s, int32_t) {
             s.spawn_count = 1;
             s.spawns[0].kind = 77;
             // The other fields of the event are given valid values, so that the message can only
             // be about the one under test.
             s.spawns[0].shot_id = 5;
         },
         "shot kind 77"},
        {"creation id",
         [](_PLAYERSNAPSHOT& s, int32_t) {
             s.spawn_count = 1;
             s.spawns[0].kind = 1;
             s.spawns[0].shot_id = -5;
         },
         "shot id -5"},
        {"creation owner",
         [](_PLAYERSNAPSHOT& s, int32_t) {
             s.spawn_count = 1;
             s.spawns[0].kind = 1;
             s.spawns[0].shot_id = 5;
             s.spawns[0].owner_slot = 9;
         },
         "shot owner 9"},
        {"bone past the skeleton",
         [](_PLAYERSNAPSHOT& s, int32_t bones) {
             s.spawn_count = 1;
             s.spawns[0].kind = 1;
             s.spawns[0].shot_id = 5;
             // The bone count itself is the first index that is too large, one above the value the
             // round-trip test sends.
             s.spawns[0].param1 = static_cast<int16_t>(bones);
         },
         "shot bone parameter"},
        {"bone below -1",
         [](_PLAYERSNAPSHOT& s, int32_t) {
             s.spawn_count = 1;
             s.spawns[0].kind = 1;
             s.spawns[0].shot_id = 5;
             s.spawns[0].param2 = -2;
         },
         "shot bone parameter -2"},
        {"creation float",
         [](_PLAYERSNAPSHOT& s, int32_t) {
             s.spawn_count = 1;
             s.spawns[0].kind = 1;
             s.spawns[0].shot_id = 5;
             s.spawns[0].size = std::nanf("");
         },
         "shot creation float of shot 5"},
        {"end marker",
         [](_PLAYERSNAPSHOT& s, int32_t) {
             s.end_count = 1;
             // The marker keeps the zero from standing(), and an end record that is counted must
             // not have it.
             s.ends[0].shot_id = 5;
         },
         "shot end marker 0"},
        {"end id",
         [](_PLAYERSNAPSHOT& s, int32_t) {
             s.end_count = 1;
             s.ends[0].marker = 1;
             s.ends[0].shot_id = -1;
         },
         "shot end id -1"},
        {"end float",
         [](_PLAYERSNAPSHOT& s, int32_t) {
             s.end_count = 1;
             s.ends[0].marker = 1;
             s.ends[0].shot_id = 5;
             s.ends[0].yaw = -std::numeric_limits<float>::infinity();
         },
         "shot end float of shot 5"},
    };
    _PLAYERSNAPSHOT good = standing();
    // A valid snapshot puts the machine at a known place, well away from the position that the bad
    // ones carry.
    console_of([&] { client_.apply_player_snapshot(1, &good, nullptr, nullptr); });
    for (const Case& c : cases) {
        _PLAYERSNAPSHOT bad = standing();
        // Every bad snapshot also carries a valid new position and a score of 999, so a record
        // taken in part would show. The score is needed as well, because a position holding a NaN
        // is unequal even to itself.
        bad.position = {-300.0f, 0.0f, 200.0f};
        bad.score = 999;
        c.change(bad, bones());
        const std::string lines =
            drop_lines(console_of([&] { client_.apply_player_snapshot(1, &bad, nullptr, nullptr); }));
        EXPECT_NE(lines.find("snapshot"), std::string::npos) << c.what;
        EXPECT_NE(lines.find(c.why), std::string::npos) << c.what << ": " << lines;
        // Exactly one line for each record: a snapshot is given up at its first bad field and does
        // not report others after it.
        EXPECT_EQ(data_test::line_count(lines), 1) << c.what << ": " << lines;
        // Nothing of it was taken: the machine was carried forward from where it stood.
        const _PLAYERDATA& p = *client_.player(1);
        EXPECT_NE(p.position, bad.position) << c.what;
        EXPECT_EQ(p.match.score, 0) << c.what;
        // The event queues must stay empty too; a creation from a refused record would otherwise
        // become a shot later.
        EXPECT_EQ(p.attack.spawn_events.count, 0) << c.what;
        EXPECT_EQ(p.attack.end_events.count, 0) << c.what;
    }
}

TEST_F(ClientWorld, HostileStatusesAreDroppedWithOneLine) {
    struct Case {
        const char* what;
        void (*change)(_MATCHSTATUS&);
        const char* why;
    } cases[] = {
        {"more teams than the match", [](_MATCHSTATUS& s) { s.team_count = 16; }, "team count 16"},
        {"no teams", [](_MATCHSTATUS& s) { s.team_count = 0; }, "team count 0"},
        {"beyond the score slots", [](_MATCHSTATUS& s) { s.team_count = 200; }, "team count 200"},
        {"last victim", [](_MATCHSTATUS& s) { s.last_victim = 8; }, "last victim 8"},
        {"winner", [](_MATCHSTATUS& s) { s.winner = 2; }, "winner 2"},
        {"winner below none", [](_MATCHSTATUS& s) { s.winner = -2; }, "winner -2"},
        {"a phase past the table", [](_MATCHSTATUS& s) { s.phase = 27; }, "phase 27"},
        {"a phase below the table", [](_MATCHSTATUS& s) { s.phase = -1; }, "phase -1"},
    };
    for (const Case& c : cases) {
        _MATCHSTATUS s{};
        // Apart from the field under test this is a valid status, and its phase 3 and score of 7
        // differ from the client's 2 and 0, so any part of it that got through would be seen
        // below.
        s.phase = 3;
        s.team_count = 2;
        s.goal = 3;
        s.winner = -1;
        s.team_scores[0] = 7;
        c.change(s);
        bool applied = true;
        const std::string lines = console_of([&] { applied = client_.apply_status(s); });
        EXPECT_FALSE(applied) << c.what;
        EXPECT_NE(lines.find("match status dropped: "), std::string::npos) << c.what;
        EXPECT_NE(lines.find(c.why), std::string::npos) << c.what << ": " << lines;
        EXPECT_EQ(data_test::line_count(lines), 1) << c.what;
        // A refusal changes nothing at all: the phase and the score are still those that SetUp
        // left.
        EXPECT_EQ(client_.phase, 2) << c.what;
        EXPECT_EQ(client_.team_scores[0], 0) << c.what;
    }
}

TEST_F(ClientWorld, AFramesSnapshotsGoToThePlayersTheyName) {
    // All four name player 1 at first; the lines below redirect them, so the order in the array
    // does not match the players' order.
    _PLAYERSNAPSHOT frame[4] = {standing(), standing(), standing(), standing()};
    frame[0].player_index = 3;
    frame[0].position = {30.0f, 0.0f, 0.0f};
    frame[1].player_index = 8;        // no such player
    // Only the low byte counts as the index: 0x101 & 0xFF is 1, so this record is accepted, while
    // the 8 above is past the last of the eight machines.
    frame[2].player_index = 0x101;    // player 1 by its low byte
    frame[2].position = {10.0f, 0.0f, 0.0f};
    frame[3].player_index = 3;        // a second one for player 3
    frame[3].position = {99.0f, 0.0f, 0.0f};
    _MATCHSTATUS status{};
    status.phase = 2;
    status.team_count = 2;
    status.goal = 3;
    status.winner = -1;
    const std::string lines = drop_lines(
        console_of([&] { match_apply_remote_frame(client_, &status, frame, 4, true, nullptr, nullptr); }));
    // The two messages come in the order of the array. For player 3 the first record stands and
    // the later one is dropped, so its x is 30 and not 99.
    EXPECT_EQ(lines,
              "snapshot dropped: player index 8 out of range\n"
              "snapshot dropped: a second one for player 3\n");
    EXPECT_EQ(client_.player(3)->position, (Vec3{30.0f, 0.0f, 0.0f}));
    EXPECT_EQ(client_.player(1)->position, (Vec3{10.0f, 0.0f, 0.0f}));
}

TEST_F(ClientWorld, TheIntrosEndPlacesEveryMachineWhereTheServerHasIt) {
    // ClientWorld's own SetUp has already put the client into battle. The calls to the base class
    // rebuild both worlds without that step, so client and server enter the intro together.
    RemoteMatch::TearDown();
    RemoteMatch::SetUp();
    start(rule_of("map00", 0, 600));
    // Through the intro and the first frame of the ready phase.
    for (int frame = 0; frame < 301; ++frame) {
        server_frame();
        client_frame(true);
    }
    ASSERT_EQ(server_.phase, 1);
    EXPECT_EQ(client_.phase, 1);
    EXPECT_EQ(client_.watched_player, 0);
    for (int32_t i = 0; i < 8; ++i) {
        const _PLAYERDATA& c = *client_.player(i);
        EXPECT_EQ(c.position, server_.player(i)->position) << i;
        EXPECT_LT(c.match.motion, MOTION_OUT_OF_PLAY) << i;
        EXPECT_EQ(c.match.life_state, 0) << i;
        EXPECT_EQ(c.hp, c.max_hp) << i;
    }
}

// ---- the server's event queues -------------------------------------------------------------

TEST_F(ClientWorld, TenShotsInAFrameGoOutAsEightThenTwo) {
    _PLAYERDATA& p = *server_.player(2);
    // Creations get the ids 1 to 10 and ends 101 to 110, so the checks below can tell both the
    // order and the two queues apart.
    for (int32_t id = 1; id <= 10; ++id) {
        _SHOTSPAWN s{};
        s.shot_id = id;
        s.older = 77;   // whatever a queue leaves there, the snapshot carries 0
        ASSERT_TRUE(shot_spawn_push_bounded(p.attack.spawn_events, s));
        _SHOTEND e{};
        e.marker = 1;
        e.shot_id = 100 + id;
        ASSERT_TRUE(shot_end_push_bounded(p.attack.end_events, e));
    }
    _PLAYERSNAPSHOT first, second, third;
    // A snapshot has room for 8 events of each sort and takes them off the queues: 8 + 8 = 16,
    // then the remaining 2 + 2 = 4, then none. Nothing is lost when more is fired in a frame, it
    // only goes out later.
    EXPECT_EQ(server_.snapshot_player(2, first), 16);
    EXPECT_EQ(server_.snapshot_player(2, second), 4);
    EXPECT_EQ(server_.snapshot_player(2, third), 0);
    ASSERT_EQ(first.spawn_count, 8);
    ASSERT_EQ(first.end_count, 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(first.spawns[k].shot_id, k + 1);
        EXPECT_EQ(first.spawns[k].older, 0u);
        EXPECT_EQ(first.ends[k].shot_id, 101 + k);
    }
    ASSERT_EQ(second.spawn_count, 2);
    EXPECT_EQ(second.spawns[0].shot_id, 9);
    EXPECT_EQ(second.spawns[1].shot_id, 10);
    EXPECT_EQ(second.ends[1].shot_id, 110);
    // The slots beyond the counts are zero.
    EXPECT_EQ(bytes_of(second.spawns[2]), bytes_of(_SHOTSPAWN{}));
    // The last slot of the array, to show that the clearing reaches the end and not just the first
    // unused slot.
    EXPECT_EQ(bytes_of(second.ends[7]), bytes_of(_SHOTEND{}));
    EXPECT_EQ(third.spawn_count + third.end_count, 0);
}

TEST(ShotEventBacklog, TheOldestRecordsGiveWayAtTheBound) {
    Shot_end_queue queue;
    int refused = 0;
    for (int32_t id = 1; id <= 300; ++id) {
        _SHOTEND e{};
        e.shot_id = id;
        // A false return does not mean that the new record was turned away: it goes in and the
        // oldest one is removed for it. With 300 pushes and room for 256, 44 calls return false,
        // and ids 45 to 300 remain.
        if (!shot_end_push_bounded(queue, e)) ++refused;
    }
    EXPECT_EQ(queue.count, 256);
    EXPECT_EQ(refused, 44);
    EXPECT_EQ(queue.first->record.shot_id, 45);
    EXPECT_EQ(queue.last->record.shot_id, 300);
}

TEST_F(ClientWorld, OnlyShotsWhoseCreationWentOutLeaveAnEndRecord) {
    // Here the shots are made in the server's world, so the source chosen by SetUp for the client
    // is replaced.
    set_simulation_random(&server_random_);
    Shot_list& list = server_.shot_lists[0];
    _SHOTREQUEST r{};
    r.set(22, server_.player(0)->id, 0, {}, {}, 0, 0, 0, 0, 1, 1, 0);   // an inert kind: ends on its first update
    // All three shots go into player 0's list and differ only in id and owner slot, so the slot
    // alone decides which of them leaves an end record.
    ASSERT_NE(create_shot(list, 0, 700, nullptr, {}, {}, r), nullptr);      // the player's own: reported
    ASSERT_NE(create_shot(list, -1, 701, nullptr, {}, {}, r), nullptr);     // made on each side alone
    ASSERT_NE(create_shot(list, 3, 702, nullptr, {}, {}, r), nullptr);      // another player's slot
    Shot_update_args args;
    args.floor = &server_.map.grid;
    args.player_count = server_.player_count;
    args.players = server_.player_table.data();
    // A single walk ends all three. Only the shot whose slot is the list's own player may be
    // reported; an end for either of the others would name a shot that was never announced.
    server_.walk_shots(0, args);
    EXPECT_EQ(list.count, 0);
    const Shot_end_queue& ends = server_.player(0)->attack.end_events;
    ASSERT_EQ(ends.count, 1);
    EXPECT_EQ(ends.first->record.shot_id, 700);
}

TEST_F(ClientWorld, ShotsMadeOnThisSideAloneHaveIdsTheServerNeverUses) {
    // A bullet of player 0 arrives, then its end: ended by the server, it bursts, and
    // the burst exists on this side only.
    _PLAYERSNAPSHOT s = standing();
    s.player_index = 0;
    s.spawn_count = 1;
    s.spawns[0].kind = 1;
    s.spawns[0].shot_id = 5;
    // In the record this field holds the owner's id, not an index. The shot made from it has both,
    // the index in owner_slot and the id in owner_id, as checked below.
    s.spawns[0].owner_slot = static_cast<int16_t>(client_.player(0)->id);
    s.spawns[0].position = {0.0f, 200.0f, 0.0f};
    s.spawns[0].velocity = {0.0f, 0.0f, 1.0f};
    s.spawns[0].size = s.spawns[0].hit_scale = 1.0f;
    client_.apply_player_events(&s, 0);
    client_.update_remote_shots(true);
    match_finish_remote_frame(client_);
    const Shot_list& list = client_.shot_lists[0];
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.first->id, 5);
    EXPECT_EQ(list.first->owner_slot, 0);
    EXPECT_EQ(list.first->owner_id, client_.player(0)->id);
    // The client's copy of a server's shot carries no damage, so it cannot take armour from a
    // machine on its own.
    EXPECT_EQ(list.first->damage, 0);

    // The burst takes the last id of the range; the next one starts the range again.
    client_.next_local_shot_id = std::numeric_limits<int32_t>::min() + 1;
    // The same record is used again, so the creation count must go back to zero; otherwise the
    // bullet would be created a second time together with its end.
    s.spawn_count = 0;
    s.end_count = 1;
    s.ends[0].marker = 1;
    s.ends[0].shot_id = 5;
    client_.apply_player_events(&s, 0);
    client_.update_remote_shots(true);
    match_finish_remote_frame(client_);
    // Still one shot, but another one: the bullet is gone and the burst has taken its place, with
    // slot -1 to keep it out of what is reported.
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.first->id, std::numeric_limits<int32_t>::min() + 1);
    EXPECT_EQ(list.first->owner_slot, -1);
    EXPECT_EQ(client_.next_local_shot_id, -1);

    // A server's end record never names it, whatever the server's ids have reached.
    const int32_t local_id = list.first->id;
    // The largest id that the field can hold, and it is still positive, so it cannot match the
    // burst's negative one.
    s.ends[0].shot_id = 0x7FFFFFFF;
    client_.apply_player_events(&s, 0);
    // Read before the update, as are the id above, because the shot may be removed by it.
    const uint32_t age = list.first->age;
    client_.update_remote_shots(true);
    // The burst may reach its own end in this update, which leaves the list empty and first with
    // nothing to read. If it is still there, it must have aged by one ordinary frame.
    if (list.count > 0) {
        EXPECT_EQ(list.first->id, local_id);
        EXPECT_EQ(list.first->age, age + 1);
    }
}

} // namespace
