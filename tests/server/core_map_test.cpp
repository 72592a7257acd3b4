// A core map's match: the match start adds the CORE after a full table of eight, the
// server's world plays all nine with the CORE on its own point, and a client world
// takes every record of the nine. The starter data has no core map and no machine 13,
// so the test's folder adds both beside the starter data: map 20 is the starter arena
// (which has a point of each CORE group) under that number, and machine 13 is starter
// machine 0 under that number.
#include "data/pack.h"
#include "game/core/random_source.h"
#include "game/match/match_hash.h"
#include "game/match/match_snapshot.h"
#include "game/replay/replay_match.h"
#include "net/player_manager.h"
#include "server/input_collector.h"
#include "server/match_start.h"
#include "server/server_state.h"
#include "tests/data/data_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An entry of a starter archive, read in the build's program folder.
std::string starter_entry(const char* archive, const char* entry) {
    Pack_data data;
    if (!pack_registry().load(archive, entry, data)) return {};
    return std::string(reinterpret_cast<const char*>(data.data), data.size);
}

class Null_outbox final : public Server_outbox {
public:
    void queue_to_all(const PacketData&) override {}
};

class CoreMap : public ::testing::Test {
protected:
    void SetUp() override {
        old_folder_ = fs::current_path();
        const fs::path built = QV_BIN_DIR;
        fs::current_path(built);
        const std::string definition = starter_entry("trchara", "filelist_00.txt");
        const std::string stage = starter_entry("map\\map00", "map00.mqo");
        pack_registry_delete();
        ASSERT_NE(definition.find("Character_NO 0\r\n"), std::string::npos);
        ASSERT_FALSE(stage.empty());

        folder_ = fs::path(::testing::TempDir()) / ("core_map_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "trchara_d");
        fs::create_directories(folder_ / "map" / "map20_d");
        fs::create_directory_symlink(built / "story", folder_ / "story");
        fs::create_symlink(built / "trchara", folder_ / "trchara");
        for (const auto& e : fs::directory_iterator(built / "trchara_d"))
            fs::create_symlink(e.path(), folder_ / "trchara_d" / e.path().filename());
        for (const auto& e : fs::directory_iterator(built / "map")) {
            if (e.is_directory()) fs::create_directory_symlink(e.path(), folder_ / "map" / e.path().filename());
            else fs::create_symlink(e.path(), folder_ / "map" / e.path().filename());
        }
        std::string core = definition;
        core.replace(core.find("Character_NO 0\r\n"), 16, "Character_NO 13\r\n");
        std::ofstream(folder_ / "trchara_d" / "filelist_13.txt", std::ios::binary) << core;
        std::ofstream(folder_ / "map" / "map20_d" / "map20.mqo", std::ios::binary) << stage;
        fs::current_path(folder_);
        set_simulation_random(&random_);
    }
    void TearDown() override {
        set_simulation_random(nullptr);
        pack_registry_delete();
        fs::current_path(old_folder_);
        fs::remove_all(folder_);
    }

    Seeded_random random_{22};
    fs::path old_folder_, folder_;
};

TEST_F(CoreMap, EightPlayersAndTheCoreOnItsOwnPointAndAClientTakesAllNine) {
    Server_world world{0};
    data_test::console_of([&] { world.load_data(); });
    ASSERT_NE(world.match().resources.roster.status(CORE_MACHINE, 0), nullptr) << "the test's machine 13";

    Server_State state;
    state.running_rule.set_defaults();
    state.running_rule.game_type = 0;   // a team game: the CORE stays on team 0
    state.running_rule.game_flg = 0;
    state.running_rule.map_number = CORE_MAP_TEAM0;
    state.running_rule.game_time = 300;
    _GAMERULE config_rule;
    config_rule.set_defaults();
    Player_Manager registry;
    INPUT_PACKET_MANAGER collector;
    Server_world_start world_start(world);
    Null_outbox outbox;
    Server_match_log log;
    Server_match_start start(
        Match_start_services{state, config_rule, registry, collector, world_start, outbox, log});
    for (uint32_t k = 1; k <= 8; ++k) {
        Player& p = registry.add(k);
        p.entry.init();
        const std::string name = "P" + std::to_string(k);
        p.entry.slot.set(0, 0, name.c_str(), static_cast<uint8_t>(k % 2), 0, CHARASELECT_STATE_PLAYER_SELECTED,
                         static_cast<int32_t>(k % 2), 0, 0, 10);
        p.set_authority(static_cast<int32_t>(k), -1, CHARASELECT_STATE_PLAYER_SELECTED, 0);
    }
    bool begun = false;
    std::string lines = data_test::console_of([&] { begun = start.begin(5000); });
    ASSERT_TRUE(begun) << lines;
    const _PLAYERTABLE& table = start.table();
    ASSERT_EQ(table.count, 9) << lines;
    EXPECT_EQ(table.cpu_count, 1);
    EXPECT_EQ(table.entries[8].slot.character, CORE_MACHINE);
    EXPECT_EQ(table.entries[8].slot.team, 0);
    Server_setup_result result{};
    lines += data_test::console_of([&] { result = start.finish(6000); });
    ASSERT_EQ(result, Server_setup_result::started) << lines;
    ASSERT_EQ(world.player_count(), 9);
    ASSERT_EQ(world.human_count(), 8);

    // The CORE's point (group 6) is one of the map's.
    const _MATCH& m = world.match();
    const _SPAWNPOINT* core_point = nullptr;
    for (const _SPAWNPOINT& p : m.map.spawn_points)
        if (p.group == SPAWN_GROUP_CORE_RED) core_point = &p;
    ASSERT_NE(core_point, nullptr);

    _MATCH client;
    Match_services services;
    services.map_load_wait_ms = 0;
    client.construct(services);
    client.server_build = 0;
    client.spawn_visuals = 1;
    Seeded_random client_random(22);
    {
        Simulation_random_scope scope(client_random);
        data_test::console_of([&] { load_all_resources(client); });
        bool ok = false;
        lines = data_test::console_of(
            [&] { ok = client.setup(0, table.entries, table.count, 0, start.match_rule(), table.cpu_count); });
        ASSERT_TRUE(ok) << lines;
    }

    // Every machine waits (neutral input) through the intro and the ready phase into
    // the battle; the client applies every frame the server's world made.
    std::vector<_INPUTDATA_EX> slots(9);
    for (_INPUTDATA_EX& s : slots) s.init();
    std::string client_lines;
    for (int f = 1; f <= 500; ++f) {
        const Server_frame& sf = world.step(slots.data(), 9);
        ASSERT_EQ(sf.snapshot_count, 9);
        Replay_frame_records rebuilt;
        Simulation_random_scope scope(client_random);
        client_lines += data_test::console_of([&] {
            match_apply_remote_frame(client, sf.event == 2 ? &sf.status : nullptr, sf.snapshots, sf.snapshot_count,
                                     true, nullptr, nullptr);
            replay_build_frame(client, rebuilt);
            match_finish_remote_frame(client);
        });
        ASSERT_EQ(rebuilt.hash(), frame_records_hash(sf.status, sf.snapshots, sf.snapshot_count))
            << "frame " << f << "\n" << client_lines;
    }
    EXPECT_EQ(m.phase, 2);
    EXPECT_EQ(client_lines.find("dropped"), std::string::npos) << client_lines;
    const _PLAYERDATA& core = *m.player(8);
    EXPECT_EQ(core.character, CORE_MACHINE);
    EXPECT_NE(core.match.motion, MOTION_OUT_OF_PLAY) << "the CORE is in play";
    EXPECT_FLOAT_EQ(core.position.x, core_point->position.x);
    EXPECT_FLOAT_EQ(core.position.z, core_point->position.z);
    EXPECT_EQ(client.player(8)->position, core.position);
    client.destroy();
}

} // namespace
