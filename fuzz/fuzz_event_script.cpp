// Story event scripts come with the stage data a player may replace: a hostile file
// must be refused with a reason or read whole, never crash the reader. A script that
// is read must hold what the reader promises (at least one command and no more than
// its bound, every command 1..17, slots below 8, players and targets within the match,
// texts and speakers terminated within their bounds, windows at least a character
// wide), and written out again it must read back to the same records.
#include "fuzz/fuzz_common.h"
#include "game/event/event_script.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int32_t PLAYERS = 4;

void check_record(const _EVENTCMD& c) {
    if (c.command < 1 || c.command > EVCMD_LAST) __builtin_trap();
    if (strnlen(c.text, sizeof c.text) > EVENT_TEXT_MAX) __builtin_trap();
    if (strnlen(c.speaker, sizeof c.speaker) > EVENT_SPEAKER_MAX) __builtin_trap();
    const float* floats[] = {c.uv, c.rect, c.position};
    const int counts[] = {4, 4, 3};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < counts[k]; ++i)
            if (!std::isfinite(floats[k][i])) __builtin_trap();
    switch (c.command) {
    case EVCMD_SLOT_SET_SKIP3:
    case EVCMD_SLOT_SET:
        if (c.slot >= EVENT_SLOTS || (c.who & 0x0F) > EVSLOT_FRAME_OUT || c.arg < 0 || c.arg > 0xFF) __builtin_trap();
        break;
    case EVCMD_CAMERA:
        if (c.arg < 0 || c.arg >= PLAYERS) __builtin_trap();
        break;
    case EVCMD_ACTOR:
        if ((c.arg < 0 || c.arg >= PLAYERS) && c.arg != EVENT_TARGET_STAY && c.arg != EVENT_TARGET_PLACE)
            __builtin_trap();
        [[fallthrough]];
    case EVCMD_ACTOR_REMOVE:
        if (c.who >= PLAYERS) __builtin_trap();
        break;
    case EVCMD_TALK:
    case EVCMD_TALK2:
    case EVCMD_OPEN1:
    case EVCMD_OPEN2:
        if (!(c.rect[2] - c.rect[0] >= EVENT_CHAR_PIXELS)) __builtin_trap();
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<_EVENTCMD> script;
    std::string why;
    if (!read_event_script(std::span<const uint8_t>(data, size), PLAYERS, script, why)) {
        if (why.empty() || !script.empty() || why.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    if (script.empty() || script.size() > EVENT_MAX_COMMANDS) __builtin_trap();
    std::string again;
    for (const _EVENTCMD& c : script) {
        check_record(c);
        again += event_script_line(c) + "\n";
    }
    std::vector<_EVENTCMD> reread;
    if (!read_event_script(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(again.data()), again.size()),
                           PLAYERS, reread, why))
        __builtin_trap();
    if (reread.size() != script.size()) __builtin_trap();
    for (size_t i = 0; i < script.size(); ++i) {
        // Fields compared one by one (the record's padding carries nothing; -0 reads back as 0).
        const _EVENTCMD &a = script[i], &b = reread[i];
        const auto same = [](const float* x, const float* y, int n) {
            for (int k = 0; k < n; ++k)
                if (x[k] != y[k]) return false;
            return true;
        };
        if (a.command != b.command || a.who != b.who || a.arg != b.arg || a.duration != b.duration ||
            a.slot != b.slot || a.colour != b.colour || a.flag != b.flag || !same(a.uv, b.uv, 4) ||
            !same(a.rect, b.rect, 4) || !same(a.position, b.position, 3) || a.value_a != b.value_a ||
            a.value_b != b.value_b || std::strcmp(a.text, b.text) != 0 || std::strcmp(a.speaker, b.speaker) != 0)
            __builtin_trap();
    }
    return 0;
}
