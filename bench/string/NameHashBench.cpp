// Name hash throughput against the standard library's string hash, on path-like names of 16, 64
// and 260 bytes. "time_per_byte" is the figure to compare (printed with its unit, e.g. 780ps).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/string/NameHash.h"

namespace {

// Repeats the 39-byte pattern until it covers the length, then cuts it to fit: 64 takes two copies
// (78 bytes) and drops the last 14.
std::string MakeName(size_t length) {
  const std::string pattern = "Textures\\World\\Arena_01\\Wall-Panel.DDS\\";
  std::string name;
  while (name.size() < length) name += pattern;
  name.resize(length);
  return name;
}

void SetCounters(benchmark::State& state, size_t length) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
  // The rate is length times iterations over elapsed time, and kInvert flips it to seconds per
  // byte, so results for different name lengths compare directly.
  state.counters["time_per_byte"] =
      benchmark::Counter(static_cast<double>(length),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ComputeNameHash(benchmark::State& state) {
  const std::string name = MakeName(static_cast<size_t>(state.range(0)));
  const char* text = name.c_str();
  for (auto _ : state) {
    // Makes the compiler treat the pointer as changed on each pass, so it cannot hash once and
    // reuse the result.
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(qv::ComputeNameHash(text));
  }
  SetCounters(state, name.size());
}

void BM_StdHashStringView(benchmark::State& state) {
  const std::string name = MakeName(static_cast<size_t>(state.range(0)));
  const char* text = name.c_str();
  // Taken before the timed loop, so this side pays for no length scan, while ComputeNameHash is
  // handed the pointer alone.
  const size_t length = name.size();
  std::hash<std::string_view> hash;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(hash(std::string_view(text, length)));
  }
  SetCounters(state, length);
}

}  // namespace

BENCHMARK(BM_ComputeNameHash)->Arg(16)->Arg(64)->Arg(260);
BENCHMARK(BM_StdHashStringView)->Arg(16)->Arg(64)->Arg(260);

BENCHMARK_MAIN();
