#pragma once
// A random source for tests that gives the values it was loaded with, in order, then
// 0; random_below(n) takes each mod n, so a test hands in the draws it means.
#include "game/core/random_source.h"

#include <cstdint>
#include <deque>

class Scripted_random final : public Random_source {
public:
    std::deque<uint32_t> values;
    uint32_t next() override {
        if (values.empty()) return 0;
        const uint32_t v = values.front();
        values.pop_front();
        return v;
    }
};
