// The starter data's enemy-AI scripts: one for every starter machine and variant,
// read without a refused line, and each able to close in, jump, dash and fire every
// weapon its machine carries.
#include "game/ai/enemy_ai.h"
#include "tests/data/data_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class EnemyAiStarterScripts : public data_test::Bin_folder_test {};

TEST_F(EnemyAiStarterScripts, EveryMachineAndVariantHasAWorkingScript) {
    for (int32_t machine = 0; machine < 4; ++machine) {
        for (int32_t variant = 0; variant < 2; ++variant) {
            const std::string name = enemy_ai_file_name(machine, variant);
            Enemy_AI_cfg parser;
            bool loaded = false;
            const std::string out = data_test::console_of([&] { loaded = parser.load(ENEMY_AI_FOLDER, name); });
            ASSERT_TRUE(loaded) << name;
            EXPECT_EQ(out, "") << name;
            const _AICONFIG& c = parser.config;
            EXPECT_GT(c.close_range, 0.0f) << name;
            EXPECT_GT(c.middle_range, c.close_range) << name;
            EXPECT_GT(c.far_range, c.middle_range) << name;

            // What the actions that can be chosen (weight above 0) do, over all nodes.
            uint32_t moves = 0, attacks = 0;
            bool always = false;
            for (const _AINODE& n : c.nodes) {
                always |= n.condition == CS_DEFALT;
                int32_t weights = 0;
                for (const _AIACTION& a : n.actions) {
                    weights += a.weight;
                    if (a.weight == 0) continue;
                    moves |= a.move;
                    attacks |= a.attack;
                    EXPECT_GT(a.t1, a.t2) << name << ": an action whose attacks would never start";
                }
                // Every decision of a node with a condition picks an action.
                if (n.condition != CS_NONE) {
                    EXPECT_EQ(weights, 100) << name;
                }
            }
            EXPECT_TRUE(always) << name << ": no node that always holds";
            for (uint32_t move : {AI_MOVE_AROUND, AI_MOVE_CHASE, AI_MOVE_AWAY, AI_MOVE_DASH, AI_MOVE_JAMP})
                EXPECT_EQ(moves & move, move) << name << " never uses move " << move;
            EXPECT_NE(attacks & AI_ATTACK_MAIN_ALL, 0u) << name << " never fires its main weapon";
            EXPECT_NE(attacks & AI_ATTACK_SUB_ALL, 0u) << name << " never fires its sub weapon";
            EXPECT_NE(attacks & AI_ATTACK_CLOSE_ALL, 0u) << name << " never swings its close weapon";
        }
    }
}

} // namespace
