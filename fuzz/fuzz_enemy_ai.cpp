// Enemy-AI scripts come from data folders that players may change. A hostile script
// must never crash the parser or the AI that follows it: every weight stays a byte,
// every condition one the AI knows, and an AI driven by the script for a few hundred
// frames against a small target list keeps the input record whole.
#include "fuzz/fuzz_common.h"
#include "game/ai/enemy_ai.h"
#include "game/core/random_source.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text_lines lines;
    if (!fuzz_lines(data, size, lines)) return 0;
    Enemy_AI_cfg parser;
    parser.parse_text(lines, "fuzz");
    const _AICONFIG& c = parser.config;
    if (c.wait != 0) __builtin_trap();
    for (const _AINODE& n : c.nodes) {
        if (n.condition < CS_NONE || n.condition > CS_CHGFLG) __builtin_trap();
        for (const _AIACTION& a : n.actions)
            if (a.weight > AI_WEIGHT_MAX) __builtin_trap();
    }

    Seeded_random random(size);
    set_simulation_random(&random);
    _ENEMYAI ai;
    ai.create(1, 0, 0, "", "", static_cast<int32_t>(size % 13) - 1);
    std::memcpy(&ai.config, &c, sizeof ai.config);
    ai.config.wait = 5 * (AI_LEVEL_MAX - ai.level);
    Target_list targets;
    _TARGET t;
    t.init();
    t.id = 1;
    target_list_add(targets, t);
    for (int32_t i = 0; i < 3; ++i) {
        t.id = 2 + i;
        t.team = 1;
        t.eye = {150.0f * static_cast<float>(i), 130.0f * static_cast<float>(i), 400.0f};
        t.armour = 100 * i;
        target_list_add(targets, t);
    }
    _INPUTDATA input;
    input.init();
    for (int32_t frame = 0; frame < 400; ++frame) ai.think(targets, 36000 - frame, input);
    if (input.trailer != INPUT_TRAILER || ai.level > AI_LEVEL_MAX) __builtin_trap();
    set_simulation_random(nullptr);
    return 0;
}
