// Every test binary runs without a display or a sound device unless the caller
// chose drivers: the offscreen video driver and the dummy audio driver.
#include <cstdlib>

namespace {
struct Headless_drivers {
    Headless_drivers() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} headless_drivers;
} // namespace
