#pragma once
// The QVN_... environment variables that tests and scripts use to steer the
// programs (the programs themselves ignore their command line). Read once, here.
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

struct Env_settings {
    bool autostart = false;              // QVN_AUTOSTART=1: skip the settings dialog as if Start was pressed
    std::optional<uint64_t> max_steps;   // QVN_MAX_STEPS=N: quit through the normal shutdown after N steps
    std::string input_script;            // QVN_INPUT_SCRIPT=FILE: scripted input events for the event pump
    std::optional<uint32_t> seed;        // QVN_SEED=N: seed of the simulation's random source
    bool fake_clock = false;             // QVN_FAKE_CLOCK=1: steps run without waiting for real time
    bool steps_wait_for_loads = false;   // QVN_STEPS_WAIT_FOR_LOADS=1: a step waits for a screen's load in progress
    std::string lock_dir;                // QVN_LOCK_DIR=DIR: folder of the single-instance lock file
    bool force_active = false;           // QVN_FORCE_ACTIVE=1: treat the window as focused (headless drivers send no focus)
    bool loopback_only = false;          // QVN_LOOPBACK_ONLY=1: the server listens on 127.0.0.1 only
    bool display = false;                // DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER set: a window system may be reached
    std::optional<uint32_t> hello_timeout_ms;  // QVN_HELLO_TIMEOUT_MS=N: the server closes a connection without a hello after N ms
    std::string list_host;               // QVN_LIST_HOST=HOST[:PORT]: the public server list's host
    std::optional<uint32_t> list_time_percent;  // QVN_LIST_TIME_PERCENT=N (1 to 100): the list registration's waits scaled, for tests
    std::string screenshot_dir;          // QVN_SCREENSHOTS=DIR: folder where the input script's shots are saved
    std::optional<uint32_t> cut_time_percent;  // QVN_CUT_TIME_PERCENT=N (1-100): the server's match cuts wait N% of their time
    std::optional<uint32_t> tick_percent;  // QVN_TICK_PERCENT=N (1-100): a match's frame tick lasts N% of its time (see tick_ms)
    bool net_hashes = false;             // QVN_NET_HASHES=1: the client prints the hash of each network-battle frame it applies
    std::optional<uint32_t> net_slow_step_ms;  // QVN_NET_SLOW_STEP_MS=N (1-1000): the client's steps of a network battle's load and battle last N ms
    std::optional<uint16_t> solo_start_stage;  // QVN_SOLO_START_STAGE=N (1-255): a solo run starts at stage N
    std::optional<int32_t> solo_autopilot;     // QVN_SOLO_AUTOPILOT=LEVEL (0-10): the computer player drives the local machine in solo battles
};

// Parse the variables from a lookup function (tests pass their own).
Env_settings parse_env_settings(const char* (*lookup)(const char*));

// The process's settings, read from the real environment on first use.
const Env_settings& env_settings();

// The frame tick of a match (the 60 frames a second at which the clients play and the
// server, stepping a frame once every input for it came, follows them): ms, or
// QVN_TICK_PERCENT percent of it. Tests that play whole matches for their behaviour,
// not their timing, shorten it; the clients still wait for the server's frames.
double tick_ms(double ms);

} // namespace qv
