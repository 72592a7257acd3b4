// A match starts from nothing of the one before it: played on a server world (and
// followed by a client world) that has just played a larger match with a kill, of any
// game type, it gives every frame the same state as on fresh worlds, and its statuses
// name no machine outside its table.
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"
#include "game/match/match_hash.h"
#include "game/match/match_snapshot.h"
#include "game/records/game_type.h"
#include "game/replay/replay_match.h"
#include "server/server_world.h"
#include "tests/data/data_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A start table of `count` computer players: machines 0 and 1 in turn on teams 0 and 1
// in turn (a free-for-all gives each its own team).
_PLAYERTABLE cpu_table(int32_t count) {
    _PLAYERTABLE t;
    t.init();
    t.count = count;
    t.cpu_count = count;
    for (int32_t i = 0; i < count; ++i) {
        _LOBBYENTRY& e = t.entries[i];
        e.slot.id = 100 + i;
        e.slot.character = i % 2;
        e.slot.type = 0;
        e.slot.team = static_cast<uint8_t>(i % 2);
        e.extra = SLOT_VALUE_IN_PLAY;
    }
    return t;
}

_GAMERULE rule_of(int32_t game_type) {
    _GAMERULE rule;
    rule.init();
    rule.game_type = game_type;
    rule.game_win = 5;
    rule.game_time = 300;
    return rule;
}

// What one match left, frame by frame.
struct Played {
    std::vector<uint64_t> server;     // the server world's state
    std::vector<uint64_t> records;    // its frame records (status and snapshots)
    std::vector<uint64_t> client;     // the client world's state after applying them
    std::vector<uint64_t> rebuilt;    // the client's records built again
    std::vector<int32_t> client_phase;
    std::string client_lines;         // what the client printed (a dropped record says so)
    int32_t first_outside = 0;        // the first frame whose status names no machine of the table
};

// A client world as the test clients build theirs: no device, the client's rules.
std::unique_ptr<_MATCH> client_world() {
    auto m = std::make_unique<_MATCH>();
    Match_services services;
    services.map_load_wait_ms = 0;
    m->construct(services);
    m->server_build = 0;
    m->spawn_visuals = 1;
    data_test::console_of([&] { load_all_resources(*m); });
    return m;
}

class FreshMatch : public data_test::Bin_folder_test {
protected:
    // Plays `frames` frames of a match on the server world, every machine driven by its
    // computer player, the simulation's source seeded with `seed`; the client world (its
    // own source seeded alike) applies every frame's records as a network client does.
    // kill_victim >= 0: once the battle runs, that machine is brought down by player 0
    // through the real step (no armour left as its protection ends), and the match goes
    // on until the kill has been reported to the client.
    Played play(Server_world& server, _MATCH& client, const _GAMERULE& rule, int32_t count, uint64_t seed,
                int32_t frames, int32_t kill_victim = -1) {
        Played out;
        Seeded_random server_random(seed), client_random(seed);
        const _PLAYERTABLE table = cpu_table(count);
        {
            Simulation_random_scope scope(server_random);
            Server_setup_result r = Server_setup_result::refused;
            data_test::console_of([&] { r = server.setup(rule, table); });
            EXPECT_EQ(r, Server_setup_result::started);
        }
        {
            Simulation_random_scope scope(client_random);
            bool ok = false;
            data_test::console_of([&] { ok = client.setup(0, table.entries, count, 0, rule, count); });
            EXPECT_TRUE(ok);
        }
        std::vector<_ENEMYAI> ais(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const _PLAYERDATA& p = *server.match().player(i);
            ais[static_cast<size_t>(i)].config.init();
            ais[static_cast<size_t>(i)].create(p.id, p.character, i, enemy_ai_file_name(p.character, p.variant),
                                               ENEMY_AI_FOLDER, 5);
        }
        std::vector<_INPUTDATA_EX> slots(static_cast<size_t>(count));
        bool kill_set = false, kill_reported = false;
        for (int32_t f = 1; f <= frames || (kill_victim >= 0 && !kill_reported && f <= 3000); ++f) {
            _MATCH& m = server.match();
            if (kill_victim >= 0 && !kill_set && m.phase == 2 && m.frame_counter > 60) {
                _PLAYERDATA& v = *m.player(kill_victim);
                v.hp = 0;
                v.match.invulnerable = 1;
                v.match.last_attacker = static_cast<uint8_t>(m.player(0)->id);
                kill_set = true;
            }
            Replay_frame_records rebuilt;
            {
                Simulation_random_scope scope(server_random);
                for (int32_t i = 0; i < count; ++i) {
                    _INPUTDATA_EX& s = slots[static_cast<size_t>(i)];
                    s.init();
                    ais[static_cast<size_t>(i)].think(m.targets, m.time_counter, s.input);
                }
                const Server_frame& sf = server.step(slots.data(), count);
                out.server.push_back(match_state_hash(m));
                out.records.push_back(frame_records_hash(sf.status, sf.snapshots, sf.snapshot_count));
                if (sf.status.last_victim >= count && out.first_outside == 0) out.first_outside = f;
                Simulation_random_scope client_scope(client_random);
                out.client_lines += data_test::console_of([&] {
                    match_apply_remote_frame(client, sf.event == 2 ? &sf.status : nullptr, sf.snapshots,
                                             sf.snapshot_count, true, nullptr, nullptr);
                    replay_build_frame(client, rebuilt);
                    match_finish_remote_frame(client);
                });
                if (sf.event == 2 && kill_set && sf.status.last_victim == kill_victim) kill_reported = true;
            }
            out.client.push_back(match_state_hash(client));
            out.rebuilt.push_back(rebuilt.hash());
            out.client_phase.push_back(client.phase);
        }
        if (kill_victim >= 0) {
            EXPECT_TRUE(kill_reported) << "the kill of machine " << kill_victim << " was reported";
        }
        server.teardown();
        client.teardown();
        return out;
    }

    // Every frame of `b` as on fresh worlds (`fresh`), the client's records those of the
    // server in every frame, and no record dropped on the client.
    static void expect_same(const Played& fresh, const Played& b) {
        EXPECT_EQ(b.first_outside, 0) << "frame " << b.first_outside << ": the status names no machine of the table";
        ASSERT_EQ(b.server.size(), fresh.server.size());
        for (size_t f = 0; f < fresh.server.size(); ++f) {
            ASSERT_EQ(b.server[f], fresh.server[f]) << "server world, frame " << f + 1;
            ASSERT_EQ(b.records[f], fresh.records[f]) << "server records, frame " << f + 1;
            ASSERT_EQ(b.client[f], fresh.client[f]) << "client world, frame " << f + 1;
            ASSERT_EQ(b.rebuilt[f], b.records[f]) << "client records against the server's, frame " << f + 1;
        }
        EXPECT_EQ(b.client_lines.find("dropped"), std::string::npos) << b.client_lines;
    }
};

TEST_F(FreshMatch, AMatchAfterALargerOneOfEveryGameTypeGivesTheFramesOfFreshWorlds) {
    // Three machines through their intro, the placing, the ready phase and the first
    // battle frames: the frames the status of an earlier kill would reach.
    constexpr int32_t COUNT = 3, FRAMES = 560;
    constexpr uint64_t SEED = 85;
    const _GAMERULE rule = rule_of(0);

    Server_world fresh_server{0};
    data_test::console_of([&] { fresh_server.load_data(); });
    auto fresh_client = client_world();
    const Played fresh = play(fresh_server, *fresh_client, rule, COUNT, SEED, FRAMES);
    ASSERT_EQ(fresh.client_phase.back(), 2) << "the battle began";
    ASSERT_EQ(fresh.client_phase[301], 1) << "the intro ended on the client with the server's status";
    EXPECT_EQ(fresh.rebuilt, fresh.records);

    // One pair of worlds plays, before each repeat of the match, a match of eight
    // machines of each game type in which the eighth is shot down.
    Server_world server{0};
    data_test::console_of([&] { server.load_data(); });
    auto client = client_world();
    for (int32_t type = 0; type <= 3; ++type) {
        SCOPED_TRACE("after a match of game type " + std::to_string(type));
        const Played before = play(server, *client, rule_of(type), 8, 1000 + static_cast<uint64_t>(type), 0, 7);
        ASSERT_FALSE(before.server.empty());
        const Played after = play(server, *client, rule, COUNT, SEED, FRAMES);
        expect_same(fresh, after);
    }
}

} // namespace
