/*
 * Turns environment variables into an Env_settings, reading each through a lookup function so that
 * the parsing does not depend on the real environment. Numbers pass through number_value and,
 * where a range applies, bounded_value; a refused value prints one line and counts as unset.
 * env_settings parses once and keeps the result, which tick_ms uses.
 */
#include "platform/os/env.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

// Unset, empty and exactly "0" are off; any other text is on, even "false" or "00".
bool flag_value(const char* v) { return v && v[0] != '\0' && std::strcmp(v, "0") != 0; }

template <typename T>
std::optional<T> number_value(const char* name, const char* v) {
    if (!v || !*v) return std::nullopt;
    T out{};
    const char* end = v + std::strlen(v);
    auto [p, ec] = std::from_chars(v, end, out);
    // The whole text must be a number that fits T: "12x" stops before the end, and "-1" is refused
    // for the unsigned types used here. Unset or empty gives no value and prints nothing.
    if (ec != std::errc() || p != end) {
        std::printf("%s: ignored, not a number: %s\n", name, v);
        return std::nullopt;
    }
    return out;
}

// A number from low to high; any other value is ignored with one line.
std::optional<uint32_t> bounded_value(const char* name, const char* v, uint32_t low, uint32_t high) {
    std::optional<uint32_t> n = number_value<uint32_t>(name, v);
    if (n && (*n < low || *n > high)) {
        std::printf("%s: ignored, not %u to %u: %u\n", name, low, high, *n);
        n.reset();
    }
    return n;
}

// A percent 1 to 100; any other value is ignored with one line.
std::optional<uint32_t> percent_value(const char* name, const char* v) { return bounded_value(name, v, 1, 100); }

} // namespace

Env_settings parse_env_settings(const char* (*lookup)(const char*)) {
    Env_settings s;
    s.autostart = flag_value(lookup("QVN_AUTOSTART"));
    s.max_steps = number_value<uint64_t>("QVN_MAX_STEPS", lookup("QVN_MAX_STEPS"));
    // An unset variable leaves the string empty, its default.
    if (const char* v = lookup("QVN_INPUT_SCRIPT")) s.input_script = v;
    s.seed = number_value<uint32_t>("QVN_SEED", lookup("QVN_SEED"));
    s.fake_clock = flag_value(lookup("QVN_FAKE_CLOCK"));
    s.steps_wait_for_loads = flag_value(lookup("QVN_STEPS_WAIT_FOR_LOADS"));
    if (const char* v = lookup("QVN_LOCK_DIR")) s.lock_dir = v;
    s.force_active = flag_value(lookup("QVN_FORCE_ACTIVE"));
    s.loopback_only = flag_value(lookup("QVN_LOOPBACK_ONLY"));
    // One non-empty variable of the three is enough.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = lookup(name);
        if (v && *v) s.display = true;
    }
    s.hello_timeout_ms = number_value<uint32_t>("QVN_HELLO_TIMEOUT_MS", lookup("QVN_HELLO_TIMEOUT_MS"));
    if (const char* v = lookup("QVN_LIST_HOST")) s.list_host = v;
    if (const char* v = lookup("QVN_SCREENSHOTS")) s.screenshot_dir = v;
    s.list_time_percent = percent_value("QVN_LIST_TIME_PERCENT", lookup("QVN_LIST_TIME_PERCENT"));
    s.cut_time_percent = percent_value("QVN_CUT_TIME_PERCENT", lookup("QVN_CUT_TIME_PERCENT"));
    s.tick_percent = percent_value("QVN_TICK_PERCENT", lookup("QVN_TICK_PERCENT"));
    s.net_hashes = flag_value(lookup("QVN_NET_HASHES"));
    s.net_slow_step_ms = bounded_value("QVN_NET_SLOW_STEP_MS", lookup("QVN_NET_SLOW_STEP_MS"), 1, 1000);
    // Stage numbers from 256 on are the story's, which a solo run never reaches.
    if (auto n = bounded_value("QVN_SOLO_START_STAGE", lookup("QVN_SOLO_START_STAGE"), 1, 255))
        s.solo_start_stage = static_cast<uint16_t>(*n);
    // 0 is a valid level, distinct from unset; the upper limit keeps the cast in range.
    if (auto n = bounded_value("QVN_SOLO_AUTOPILOT", lookup("QVN_SOLO_AUTOPILOT"), 0, 10))
        s.solo_autopilot = static_cast<int32_t>(*n);
    return s;
}

const Env_settings& env_settings() {
    // Initialized on the first call, so later changes to the environment have no effect.
    static const Env_settings settings = parse_env_settings([](const char* n) -> const char* { return std::getenv(n); });
    return settings;
}

// Unset means 100 percent; at 50, a tick of 16 ms becomes 8 ms.
double tick_ms(double ms) { return ms * static_cast<double>(env_settings().tick_percent.value_or(100)) / 100.0; }

} // namespace qv
