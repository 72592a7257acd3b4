#pragma once
// The one random source of the simulation. Every draw of a match (spawn points,
// item drops, respawn yaws, attack spread, debris, both AIs) goes through
// random_below, so a test or a replay that injects a seeded source gets the same
// values on every run.
#include <cstdint>

class Random_source {
public:
    virtual ~Random_source() = default;
    // The next raw 32-bit value.
    virtual uint32_t next() = 0;
    // What decides the values to come (part of a match's state hash); 0 when unknown.
    virtual uint64_t state() const { return 0; }
};

// Repeatable values from a seed (a permuted congruential generator).
class Seeded_random final : public Random_source {
public:
    explicit Seeded_random(uint64_t seed);
    uint32_t next() override;
    uint64_t state() const override { return state_; }

private:
    uint64_t state_;
};

// The unseeded behaviour: the millisecond clock plus a linear congruential rand(),
// summed as an unsigned 32-bit value, so each program draws its own values.
class Clock_random final : public Random_source {
public:
    explicit Clock_random(uint32_t seed = 1) : rand_state_(seed) {}
    uint32_t next() override;
    uint64_t state() const override { return rand_state_; }

private:
    uint32_t rand_state_;
};

// The process's source: the one installed last, else a Seeded_random from QVN_SEED
// when that is set, else a Clock_random.
Random_source& simulation_random();
// Install a source (nullptr restores the default); the caller keeps it alive.
void set_simulation_random(Random_source* source);

// Installs a source for the life of the scope and puts back whatever was installed
// before (a program that runs several worlds on one thread gives each its own source).
class Simulation_random_scope {
public:
    explicit Simulation_random_scope(Random_source& source);
    ~Simulation_random_scope();
    Simulation_random_scope(const Simulation_random_scope&) = delete;
    Simulation_random_scope& operator=(const Simulation_random_scope&) = delete;

private:
    Random_source* before_;
};

// next() mod n. n of 0 or below has no value to draw: it gives 0 without drawing.
int32_t random_below(int32_t n);
// The same draw from a given source (cosmetic sources kept apart from the simulation's).
int32_t random_below(Random_source& source, int32_t n);
