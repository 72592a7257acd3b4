#include "platform/os/env.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

bool flag_value(const char* v) { return v && v[0] != '\0' && std::strcmp(v, "0") != 0; }

template <typename T>
std::optional<T> number_value(const char* name, const char* v) {
    if (!v || !*v) return std::nullopt;
    T out{};
    const char* end = v + std::strlen(v);
    auto [p, ec] = std::from_chars(v, end, out);
    if (ec != std::errc() || p != end) {
        std::printf("%s: ignored, not a number: %s\n", name, v);
        return std::nullopt;
    }
    return out;
}

} // namespace

Env_settings parse_env_settings(const char* (*lookup)(const char*)) {
    Env_settings s;
    s.autostart = flag_value(lookup("QVN_AUTOSTART"));
    s.max_steps = number_value<uint64_t>("QVN_MAX_STEPS", lookup("QVN_MAX_STEPS"));
    if (const char* v = lookup("QVN_INPUT_SCRIPT")) s.input_script = v;
    s.seed = number_value<uint32_t>("QVN_SEED", lookup("QVN_SEED"));
    s.fake_clock = flag_value(lookup("QVN_FAKE_CLOCK"));
    if (const char* v = lookup("QVN_LOCK_DIR")) s.lock_dir = v;
    s.force_active = flag_value(lookup("QVN_FORCE_ACTIVE"));
    s.loopback_only = flag_value(lookup("QVN_LOOPBACK_ONLY"));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = lookup(name);
        if (v && *v) s.display = true;
    }
    s.hello_timeout_ms = number_value<uint32_t>("QVN_HELLO_TIMEOUT_MS", lookup("QVN_HELLO_TIMEOUT_MS"));
    if (const char* v = lookup("QVN_LIST_HOST")) s.list_host = v;
    if (const char* v = lookup("QVN_SCREENSHOTS")) s.screenshot_dir = v;
    s.list_time_percent = number_value<uint32_t>("QVN_LIST_TIME_PERCENT", lookup("QVN_LIST_TIME_PERCENT"));
    if (s.list_time_percent && (*s.list_time_percent < 1 || *s.list_time_percent > 100)) {
        std::printf("QVN_LIST_TIME_PERCENT: ignored, not 1 to 100: %u\n", *s.list_time_percent);
        s.list_time_percent.reset();
    }
    s.cut_time_percent = number_value<uint32_t>("QVN_CUT_TIME_PERCENT", lookup("QVN_CUT_TIME_PERCENT"));
    if (s.cut_time_percent && (*s.cut_time_percent < 1 || *s.cut_time_percent > 100)) {
        std::printf("QVN_CUT_TIME_PERCENT: ignored, not 1 to 100: %u\n", *s.cut_time_percent);
        s.cut_time_percent.reset();
    }
    return s;
}

const Env_settings& env_settings() {
    static const Env_settings settings = parse_env_settings([](const char* n) -> const char* { return std::getenv(n); });
    return settings;
}

} // namespace qv
