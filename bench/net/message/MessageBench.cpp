// Bit-stream messages side by side with their plain peers:
// - WriteBits/ReadBits of 1, 7, 13 and 32-bit values and packed integers, per megabyte of
//   stream, against a memcpy of the same megabyte;
// - the reader's CRC-32 over a 1100-byte datagram and over 64 KB (from a word-aligned start and,
//   as for a datagram's payload behind its checksum byte, from bit 8) against zlib's crc32 over
//   the same bytes;
// - chunk churn: a datagram-sized message written, shared by a copy and a sub-range, released.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/net/message/Message.h"

namespace {

using namespace qv;

constexpr uint32_t kStreamBytes = 1 << 20;

std::vector<uint8_t> RandomBytes(size_t n) {
  std::mt19937 rng(1);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

std::vector<uint32_t> RandomValues(size_t n, uint32_t maxBits) {
  std::mt19937 rng(2);
  std::vector<uint32_t> values(n);
  for (uint32_t& v : values) v = static_cast<uint32_t>(rng()) >> (32 - 1 - rng() % maxBits);
  return values;
}

void WriteBits(benchmark::State& state) {
  const auto width = static_cast<uint32_t>(state.range(0));
  const uint32_t count = kStreamBytes * 8 / width;
  const std::vector<uint32_t> values = RandomValues(4096, 32);
  for (auto _ : state) {
    CMessageWriter writer;
    for (uint32_t i = 0; i < count; ++i) writer.WriteBits(values[i & 4095], width);
    benchmark::DoNotOptimize(writer.GetBitCount());
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * kStreamBytes);
}
BENCHMARK(WriteBits)->Arg(1)->Arg(7)->Arg(13)->Arg(32);

void ReadBits(benchmark::State& state) {
  const auto width = static_cast<uint32_t>(state.range(0));
  const uint32_t count = kStreamBytes * 8 / width;
  const std::vector<uint8_t> bytes = RandomBytes(kStreamBytes);
  CMessageReader reader;
  reader.InitFromBytes(bytes.data(), kStreamBytes);
  for (auto _ : state) {
    reader.Seek(0);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += reader.ReadBits(width);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * kStreamBytes);
}
BENCHMARK(ReadBits)->Arg(1)->Arg(7)->Arg(13)->Arg(32);

// Values of up to 8, 12 and 32 significant bits: 9, up to 14 and up to 44 bits on the wire.
void WritePackedUInt(benchmark::State& state) {
  const std::vector<uint32_t> values = RandomValues(4096, static_cast<uint32_t>(state.range(0)));
  uint32_t bits = 0;
  for (auto _ : state) {
    CMessageWriter writer;
    for (uint32_t i = 0; writer.GetBitCount() < kStreamBytes * 8; ++i)
      qv::WritePackedUInt(values[i & 4095], writer);
    bits = writer.GetBitCount();
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * (bits / 8));
}
BENCHMARK(WritePackedUInt)->Arg(8)->Arg(12)->Arg(32);

void ReadPackedUInt(benchmark::State& state) {
  const std::vector<uint32_t> values = RandomValues(4096, static_cast<uint32_t>(state.range(0)));
  CMessageWriter writer;
  for (uint32_t i = 0; writer.GetBitCount() < kStreamBytes * 8; ++i)
    qv::WritePackedUInt(values[i & 4095], writer);
  CMessageReader reader(writer);
  for (auto _ : state) {
    reader.Seek(0);
    uint32_t sum = 0;
    uint32_t value = 0;
    while (reader.GetBitsLeft() != 0) {
      qv::ReadPackedUInt(reader, &value);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * (reader.GetLength() / 8));
}
BENCHMARK(ReadPackedUInt)->Arg(8)->Arg(12)->Arg(32);

void Memcpy(benchmark::State& state) {
  const std::vector<uint8_t> source = RandomBytes(kStreamBytes);
  std::vector<uint8_t> target(kStreamBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kStreamBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * kStreamBytes);
}
BENCHMARK(Memcpy);

// Arg 0: bytes; arg 1: bit offset of the range in its message.
void ReaderCrc32(benchmark::State& state) {
  const auto size = static_cast<uint32_t>(state.range(0));
  const auto offset = static_cast<uint32_t>(state.range(1));
  const std::vector<uint8_t> bytes = RandomBytes(size + 1);
  CMessageReader whole;
  whole.InitFromBytes(bytes.data(), size + 1);
  CMessageReader range;
  range.InitRange(whole, offset, size * 8);
  for (auto _ : state) benchmark::DoNotOptimize(range.Crc32());
  state.SetBytesProcessed(int64_t{state.iterations()} * size);
}
BENCHMARK(ReaderCrc32)->Args({1100, 0})->Args({1100, 8})->Args({65536, 0})->Args({65536, 8});

void ZlibCrc32(benchmark::State& state) {
  const auto size = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> bytes = RandomBytes(size);
  for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, bytes.data(), size));
  state.SetBytesProcessed(int64_t{state.iterations()} * size);
}
BENCHMARK(ZlibCrc32)->Arg(1100)->Arg(65536);

void ChunkChurn(benchmark::State& state) {
  const std::vector<uint8_t> bytes = RandomBytes(1100);
  for (auto _ : state) {
    CMessageReader message;
    message.InitFromBytes(bytes.data(), 1100);
    CMessageReader copy(message);
    CMessageReader tail;
    tail.InitTail(copy, 8);
    benchmark::DoNotOptimize(tail.ReadBits(32));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t{state.iterations()} * 1100);
}
BENCHMARK(ChunkChurn);

}  // namespace
BENCHMARK_MAIN();
