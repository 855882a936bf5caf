// CFixedPool against glibc malloc/free for the same element sizes: one alloc/free round trip, and
// a batch of 1000 allocations followed by 1000 frees (the shape of a frame's messages or a
// loaded world's objects). The batch runs also on 4 threads sharing one pool, against the same
// on malloc.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/core/memory/FixedPool.h"

namespace {

constexpr int kBatch = 1000;

// One pool per element size, shared by every benchmark thread (as engine pools are).
qv::CFixedPool& SharedPool(size_t elementSize) {
  static qv::CFixedPool pools[3] = {{16, 64}, {64, 64}, {256, 64}};
  for (qv::CFixedPool& pool : pools) {
    if (pool.ElementSize() == elementSize) return pool;
  }
  std::abort();
}

void PoolRoundTrip(benchmark::State& state) {
  qv::CFixedPool& pool = SharedPool(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    void* e = pool.Alloc();
    benchmark::DoNotOptimize(e);
    pool.Free(e);
  }
}

void MallocRoundTrip(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* e = std::malloc(size);
    benchmark::DoNotOptimize(e);
    std::free(e);
  }
}

void PoolBatch(benchmark::State& state) {
  qv::CFixedPool& pool = SharedPool(static_cast<size_t>(state.range(0)));
  std::vector<void*> elements(kBatch);
  for (auto _ : state) {
    for (void*& e : elements) e = pool.Alloc();
    benchmark::DoNotOptimize(elements.data());
    for (void* e : elements) pool.Free(e);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void MallocBatch(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<void*> elements(kBatch);
  for (auto _ : state) {
    for (void*& e : elements) e = std::malloc(size);
    benchmark::DoNotOptimize(elements.data());
    for (void* e : elements) std::free(e);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace

BENCHMARK(PoolRoundTrip)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(MallocRoundTrip)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(PoolBatch)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(4);
BENCHMARK(MallocBatch)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(4);

BENCHMARK_MAIN();
