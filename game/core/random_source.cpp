/*
 * Chooses the generator for draws that name no source: the installed one, else a default built
 * once on first use. With a fixed seed, one extra draw shifts all later values.
 */
#include "game/core/random_source.h"

#include "platform/os/clock.h"
#include "platform/os/env.h"

#include <memory>

// The step from 0 puts the increment into the state; the second step mixes in the seed.
Seeded_random::Seeded_random(uint64_t seed) : state_(0) {
    next();
    state_ += seed;
    next();
}

uint32_t Seeded_random::next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ull + 1442695040888963407ull;
    const auto shifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rotation = static_cast<uint32_t>(old >> 59);
    // With rotation 0 the mask turns a shift by 32, which is undefined, into one by 0.
    return (shifted >> rotation) | (shifted << ((32 - rotation) & 31));
}

uint32_t Clock_random::next() {
    rand_state_ = rand_state_ * 214013u + 2531011u;
    const uint32_t rand_value = (rand_state_ >> 16) & 0x7fff;
    return qv::time_get_time() + rand_value;
}

namespace {

Random_source* installed = nullptr;

Random_source& default_source() {
    static std::unique_ptr<Random_source> source = [] {
        const auto& seed = qv::env_settings().seed;
        return seed ? std::unique_ptr<Random_source>(new Seeded_random(*seed))
                    : std::unique_ptr<Random_source>(new Clock_random());
    }();
    return *source;
}

}  // namespace

Random_source& simulation_random() { return installed ? *installed : default_source(); }

void set_simulation_random(Random_source* source) { installed = source; }

// Nested scopes must end in reverse order, or an outdated pointer is put back.
Simulation_random_scope::Simulation_random_scope(Random_source& source) : before_(installed) { installed = &source; }
Simulation_random_scope::~Simulation_random_scope() { installed = before_; }

int32_t random_below(int32_t n) { return random_below(simulation_random(), n); }

int32_t random_below(Random_source& source, int32_t n) {
    if (n <= 0) return 0;
    // The unsigned remainder stays within 0 to n - 1 even when the top bit is set.
    return static_cast<int32_t>(source.next() % static_cast<uint32_t>(n));
}
