// Parameter-block lookups against a std::map of the same keys, at 8, 32 and 64 entries (blocks hold
// a few to a few dozen). "ns_per_lookup" is FindOrInsert of keys that are present (the setters'
// path, in a shuffled order) against map::find; "ns_per_entry" is a forward walk over every entry
// (the material binding's path) against a walk of the map. Keys mix the value types as materials
// do: a few textures, floats, float4s and a matrix.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/render/params/ParameterBlock.h"

namespace {

using qv::CParameterBlock;

// The same generated keys go into a parameter block or a std::map before timing starts, so the
// timed loops meet no insertion. Lookups run in one shuffled order shared by both containers,
// while walks follow each container's own order and fold key and value into a sum. PerItem then
// turns the loop time into time per key. MakeKeys cycles through these types with i % 6, so the
// array must keep six entries.
constexpr uint32_t kTypes[] = {qv::kParameterTypeTexture, qv::kParameterTypeFloat, qv::kParameterTypeFloat4,
                               qv::kParameterTypeFloat, qv::kParameterTypeFloat3, qv::kParameterTypeFloat4x4};

std::vector<uint32_t> MakeKeys(int count) {
  std::vector<uint32_t> keys;
  for (int i = 0; i < count; ++i) {
    const std::string name = "Material.Param" + std::to_string(i);
    // The key combines type and name id. With 8 keys, i = 6 and 7 wrap round to texture and float,
    // giving two textures and three floats.
    keys.push_back(qv::MakeParameterKey(kTypes[i % 6], qv::GetParameterNameId(name.c_str())));
  }
  return keys;
}

void Fill(CParameterBlock& block, const std::vector<uint32_t>& keys) {
  for (uint32_t key : keys) block.FindOrInsert(key);
}

std::map<uint32_t, std::array<float, 4>> MakeMap(const std::vector<uint32_t>& keys) {
  std::map<uint32_t, std::array<float, 4>> map;
  for (uint32_t key : keys) map[key] = {1, 2, 3, 4};
  return map;
}

std::vector<uint32_t> Shuffled(std::vector<uint32_t> keys) {
  // The fixed seed gives the block and the map the same order, and repeated runs too.
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  return keys;
}

void PerItem(benchmark::State& state, const char* name, size_t items) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items));
  // The rate flag yields items per second and the invert flag turns that into seconds per item: 8
  // items over 1,000 iterations in 40 microseconds is 200 million per second, shown as 5n.
  state.counters[name] = benchmark::Counter(static_cast<double>(items),
                                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BlockFindOrInsertPresent(benchmark::State& state) {
  const std::vector<uint32_t> keys = MakeKeys(static_cast<int>(state.range(0)));
  CParameterBlock block;
  Fill(block, keys);
  const std::vector<uint32_t> order = Shuffled(keys);
  for (auto _ : state) {
    for (uint32_t key : order) benchmark::DoNotOptimize(block.FindOrInsert(key));
  }
  PerItem(state, "ns_per_lookup", order.size());
}

void BM_MapFind(benchmark::State& state) {
  const std::vector<uint32_t> keys = MakeKeys(static_cast<int>(state.range(0)));
  const auto map = MakeMap(keys);
  const std::vector<uint32_t> order = Shuffled(keys);
  for (auto _ : state) {
    for (uint32_t key : order) benchmark::DoNotOptimize(map.find(key));
  }
  PerItem(state, "ns_per_lookup", order.size());
}

void BM_BlockForwardWalk(benchmark::State& state) {
  const std::vector<uint32_t> keys = MakeKeys(static_cast<int>(state.range(0)));
  CParameterBlock block;
  Fill(block, keys);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const uint8_t* entry = block.BeginEntries(); entry != block.EndEntries();
         entry = CParameterBlock::NextEntry(entry)) {
      uint32_t word = 0;
      // Copying four bytes works whatever the value's type or alignment, but needs each value to
      // be at least four bytes long.
      std::memcpy(&word, CParameterBlock::GetEntryValue(entry), sizeof(word));
      // Using both key and value keeps the compiler from dropping either read; unsigned
      // wrap-around is harmless here.
      sum += CParameterBlock::GetEntryKey(entry) ^ word;
    }
    benchmark::DoNotOptimize(sum);
  }
  PerItem(state, "ns_per_entry", keys.size());
}

void BM_MapForwardWalk(benchmark::State& state) {
  const std::vector<uint32_t> keys = MakeKeys(static_cast<int>(state.range(0)));
  const auto map = MakeMap(keys);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const auto& [key, value] : map) {
      uint32_t word = 0;
      // Reads one word per value, as the block walk does, to keep the work per entry alike.
      std::memcpy(&word, value.data(), sizeof(word));
      sum += key ^ word;
    }
    benchmark::DoNotOptimize(sum);
  }
  PerItem(state, "ns_per_entry", keys.size());
}

}  // namespace

BENCHMARK(BM_BlockFindOrInsertPresent)->Arg(8)->Arg(32)->Arg(64);
BENCHMARK(BM_MapFind)->Arg(8)->Arg(32)->Arg(64);
BENCHMARK(BM_BlockForwardWalk)->Arg(8)->Arg(32)->Arg(64);
BENCHMARK(BM_MapForwardWalk)->Arg(8)->Arg(32)->Arg(64);

BENCHMARK_MAIN();
