// Vertex data through a dynamic buffer's Lock (Discard), copy and Unlock against plain memcpy of
// the same bytes; and the same lock, copy and unlock followed by the draw that sends the bytes to
// GL (glBufferSubData of the changed range), waited for. "bytes_per_second" is the bandwidth.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchDevice.h"
#include "kits/device/gl/GlApi.h"

namespace devicekit::bench {
namespace {

std::vector<uint8_t> Source(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31);
  return bytes;
}

void BM_Memcpy(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> source = Source(size);
  std::vector<uint8_t> destination(size);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), size);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_Memcpy)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20);

void LockCopyUnlock(benchmark::State& state, bool draw) {
  const auto size = static_cast<uint32_t>(state.range(0));
  auto bench = MakeGlBenchDevice();
  if (!bench) {
    state.SkipWithError("no headless GL");
    return;
  }
  const std::vector<uint8_t> source = Source(size);
  IVertexBuffer* buffer = nullptr;
  bench->device->CreateVertexBuffer(size, usage::kDynamic | usage::kWriteOnly, 0, Pool::Default, &buffer);
  bench->device->SetShaderProgram(bench->program);
  bench->device->SetVertexDeclaration(bench->declaration);
  bench->device->SetStreamSource(0, buffer, 0, 16);
  for (auto _ : state) {
    void* data = nullptr;
    buffer->Lock(0, size, &data, lock::kDiscard);
    std::memcpy(data, source.data(), size);
    buffer->Unlock();
    if (draw) {
      bench->device->DrawPrimitive(PrimitiveType::PointList, 0, 1);
      glFinish();
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
  bench->device->SetStreamSource(0, nullptr, 0, 0);
  buffer->Release();
}

void BM_LockCopyUnlock(benchmark::State& state) { LockCopyUnlock(state, false); }
BENCHMARK(BM_LockCopyUnlock)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20);

void BM_LockCopyUnlockThroughDraw(benchmark::State& state) { LockCopyUnlock(state, true); }
BENCHMARK(BM_LockCopyUnlockThroughDraw)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20);

}  // namespace
}  // namespace devicekit::bench

BENCHMARK_MAIN();
