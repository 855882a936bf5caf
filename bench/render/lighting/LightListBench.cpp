// Ordering a list of n lights into stencil groups (one sort key, so one run): small lights spread
// over a 1920 x 1080 screen, which seldom overlap and so build long groups, and lights seen as a
// single pixel, which overlap nothing. The cost should grow about linearly with n.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "engine/render/lighting/LightLists.h"

namespace qv {
namespace {

LightList SmallLights(int64_t count, uint16_t size) {
  std::mt19937 random(7);
  LightList list(static_cast<size_t>(count));
  for (LightEntry& entry : list) {
    const auto left = static_cast<uint16_t>(random() % 1920);
    const auto top = static_cast<uint16_t>(random() % 1080);
    entry.rect =
        LightScreenRect{left, top, static_cast<uint16_t>(left + size), static_cast<uint16_t>(top + size)};
  }
  return list;
}

void OrderSmallLights(benchmark::State& state, uint16_t size) {
  const LightList lights = SmallLights(state.range(0), size);
  for (auto _ : state) {
    LightList list = lights;
    OrderLightList(list);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetComplexityN(state.range(0));
}

void BM_OrderFourPixelLights(benchmark::State& state) { OrderSmallLights(state, 4); }
void BM_OrderOnePixelLights(benchmark::State& state) { OrderSmallLights(state, 0); }

BENCHMARK(BM_OrderFourPixelLights)->RangeMultiplier(4)->Range(256, 16384)->Complexity();
BENCHMARK(BM_OrderOnePixelLights)->RangeMultiplier(4)->Range(256, 16384)->Complexity();

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
