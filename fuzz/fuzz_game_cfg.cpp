// The settings file is user-editable text: whatever it holds, reading it must
// end with every value in range and every text field terminated.
#include "client/config/game_cfg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    Game_cfg cfg;
    cfg.parse_text(std::string_view(reinterpret_cast<const char*>(data), size));
    _GAMECONFIG c = cfg.item.config;
    static std::FILE* quiet = std::freopen("/dev/null", "w", stdout);  // the value lines
    (void)quiet;
    validate_game_config(c);
    if (validate_game_config(c) != 0) __builtin_trap();
    for (const auto& p : c.presets) {
        if (!std::memchr(p.ip_addr, 0, sizeof p.ip_addr) || !std::memchr(p.password, 0, sizeof p.password) ||
            !std::memchr(p.name, 0, sizeof p.name))
            __builtin_trap();
    }
    return 0;
}
