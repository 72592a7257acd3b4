// A frame's worth of draw items: 1,000 items at pseudo-random positions added to a
// sorted draw list and cleared again, against the plain alternative of copying the
// same records into a vector and stable-sorting them far to near. Both copy every
// whole record once; the list should stay within twice the sort's time.
#include "game/draw/draw_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int ITEMS = 1000;

const std::vector<_DRAWITEM>& items() {
    static const std::vector<_DRAWITEM> all = [] {
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
        std::vector<_DRAWITEM> out(ITEMS);
        for (_DRAWITEM& item : out) item.position = {coordinate(random), coordinate(random), coordinate(random)};
        return out;
    }();
    return all;
}

const Vec3 camera{10.0f, 20.0f, 30.0f};

void BM_DrawListInsert1000(benchmark::State& state) {
    const std::vector<_DRAWITEM>& source = items();
    _DRAWLIST list;
    list.camera_position = camera;
    for (auto _ : state) {
        for (const _DRAWITEM& item : source) list.add(item);
        benchmark::DoNotOptimize(list.first());
        list.clear();
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_DrawListInsert1000)->Unit(benchmark::kMicrosecond);

// The insertion by walking the links from the first item, which the list uses once an
// unsorted item has come in since the last clear.
void BM_DrawListWalkInsert1000(benchmark::State& state) {
    const std::vector<_DRAWITEM>& source = items();
    _DRAWITEM far;
    far.distance = 1e9f;
    _DRAWLIST list;
    list.camera_position = camera;
    for (auto _ : state) {
        list.unsorted = 1;
        list.add(far);
        list.unsorted = 0;
        for (const _DRAWITEM& item : source) list.add(item);
        benchmark::DoNotOptimize(list.first());
        list.clear();
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_DrawListWalkInsert1000)->Unit(benchmark::kMicrosecond);

void BM_DrawListStdSort1000(benchmark::State& state) {
    const std::vector<_DRAWITEM>& source = items();
    std::vector<_DRAWITEM> copies;
    copies.reserve(ITEMS);
    std::vector<const _DRAWITEM*> order;
    order.reserve(ITEMS);
    for (auto _ : state) {
        for (const _DRAWITEM& item : source) {
            copies.push_back(item);
            _DRAWITEM& copy = copies.back();
            copy.distance = vec3_length(copy.position - camera);
            if (!(copy.distance > 0.0f)) copies.pop_back();
        }
        for (const _DRAWITEM& copy : copies) order.push_back(&copy);
        std::stable_sort(order.begin(), order.end(),
                         [](const _DRAWITEM* a, const _DRAWITEM* b) { return a->distance > b->distance; });
        benchmark::DoNotOptimize(order.data());
        order.clear();
        copies.clear();
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_DrawListStdSort1000)->Unit(benchmark::kMicrosecond);

}  // namespace
