/*
 * Scales both start-of-match waits by one percentage, so the client's stays the longer at any
 * setting.
 */
#include "net/match_wait.h"

#include <algorithm>

namespace {
// Percent 0 counts as 1: 60000 becomes 600.
uint32_t scaled(uint32_t ms, uint32_t percent) { return ms / 100 * std::clamp<uint32_t>(percent, 1, 100); }
} // namespace

uint32_t match_ready_ms(uint32_t percent) { return scaled(MATCH_READY_MS, percent); }

uint32_t match_begin_wait_ms(uint32_t percent) {
    return scaled(MATCH_READY_MS, percent) + scaled(MATCH_BEGIN_MARGIN_MS, percent);
}
