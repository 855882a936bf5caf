// Block chains side by side with plain zlib:
// - CRC-32 over 64 KB blocks: the engine's Crc32, zlib's crc32(), and a 256-entry table CRC that
//   processes eight bytes per round (the engine's Crc32 calls zlib because the table is slower;
//   all three give the same values, which the tests check for the first two);
// - compressing and decompressing a 1 MB save-like payload as a chain of 64 KB blocks (class 4)
//   and of 4 KB blocks (class 0), against zlib's compress/uncompress of the same bytes in one
//   piece.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/blockchain/BlockChain.h"

namespace {

// A multiple of 8, so the table CRC spends all its time in the eight-byte rounds.
constexpr size_t kCrcBlock = 64 * 1024;
constexpr size_t kPayloadBytes = 1 << 20;

// The fixed seed gives the same bytes in every run, so CRC timings compare like with like.
std::vector<uint8_t> RandomBytes(size_t n) {
  std::mt19937 rng(1);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// Records of a saved world: ids, drifting positions, small flags and repeated names; zlib takes it
// to roughly 40 %.
std::vector<uint8_t> SaveLikePayload() {
  std::mt19937 rng(2);
  std::vector<uint8_t> bytes;
  // A record takes 25 to 30 bytes, so the last one overshoots the target by less than 64 and the
  // buffer never reallocates while filling.
  bytes.reserve(kPayloadBytes + 64);
  static const char* const kNames[] = {"crate_small", "door_left", "spawn_blue", "light_02", "turret"};
  float x = 0.0f;
  for (uint32_t id = 0; bytes.size() < kPayloadBytes; ++id) {
    // Appends the raw bytes with no padding, so the fields of a record follow each other directly.
    auto put = [&](const void* p, size_t size) {
      const auto* b = static_cast<const uint8_t*>(p);
      bytes.insert(bytes.end(), b, b + size);
    };
    put(&id, 4);
    // Moves forward by 0 to 24.75 per record, so neighbouring records hold related but seldom
    // equal positions.
    x += static_cast<float>(rng() % 100) * 0.25f;
    const float position[3] = {x, static_cast<float>(rng() % 8), -x * 0.5f};
    put(position, sizeof position);
    const uint16_t flags = static_cast<uint16_t>(rng() % 4);
    put(&flags, 2);
    const char* name = kNames[rng() % 5];
    // The terminating zero is stored too, which makes the record length depend on the name.
    put(name, std::strlen(name) + 1);
  }
  // Cuts the last record short where needed, so the payload is exactly kPayloadBytes, the figure
  // the chain benchmarks use for their rates.
  bytes.resize(kPayloadBytes);
  return bytes;
}

// Each entry is the CRC remainder of one byte, worked out bit by bit with the low bit first. Entry
// 128 shifts down to 1 in seven steps and the eighth yields 0xEDB88320.
constexpr std::array<uint32_t, 256> BuildCrc32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = BuildCrc32Table();

// Starts from all ones and inverts at the end, as the standard CRC-32 does; without both steps the
// result would not match the engine's.
uint32_t TableCrc32(const uint8_t* p, size_t length) {
  uint32_t c = 0xFFFFFFFFu;
  // Every step needs the c left by the one before it, so the eight calls in a round still run as a
  // chain.
  auto step = [&c](uint8_t byte) { c = kCrc32Table[(c ^ byte) & 0xff] ^ (c >> 8); };
  // The odd bytes go first: a length of 13 takes 5 single steps and then one round of 8.
  for (size_t head = length % 8; head > 0; --head) step(*p++);
  for (size_t rounds = length / 8; rounds > 0; --rounds, p += 8) {
    step(p[0]);
    step(p[1]);
    step(p[2]);
    step(p[3]);
    step(p[4]);
    step(p[5]);
    step(p[6]);
    step(p[7]);
  }
  // For empty input c is still all ones, so ~c would be 0 as well.
  return length == 0 ? 0 : ~c;
}

// Filled on the first call. The benchmarks fetch it before their loops, so making the bytes is not
// timed.
const std::vector<uint8_t>& CrcInput() {
  static const std::vector<uint8_t> bytes = RandomBytes(kCrcBlock);
  return bytes;
}

const std::vector<uint8_t>& Payload() {
  static const std::vector<uint8_t> bytes = SaveLikePayload();
  return bytes;
}

void Crc32Engine(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = CrcInput();
  // DoNotOptimize keeps the result in use; otherwise the compiler could drop the call.
  for (auto _ : state) benchmark::DoNotOptimize(qv::Crc32(bytes.data(), bytes.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void Crc32ByteTable(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = CrcInput();
  // Checked once before the loop: a table CRC that gave other values would make the speed
  // comparison meaningless.
  if (TableCrc32(bytes.data(), bytes.size()) != qv::Crc32(bytes.data(), bytes.size())) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(TableCrc32(bytes.data(), bytes.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void Crc32Zlib(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = CrcInput();
  for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, bytes.data(), bytes.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// Frees its chain when it goes out of scope. Pass it by reference, since a copy would hold the
// same first block and free it again.
struct OwnedChain {
  int sizeClass;
  qv::BlockChainBlock* first = nullptr;
  explicit OwnedChain(int c) : sizeClass(c) {}
  ~OwnedChain() { qv::FreeBlockChain(sizeClass, first); }
};

// The stream stores the first block through &chain.first, and it is destroyed on return, before
// any caller reads the chain.
void FillChain(OwnedChain& chain) {
  qv::StreamOutPtr out(qv::CreateBlockChainOutStream(chain.sizeClass, &chain.first));
  if (!out || out->Write(Payload().data(), Payload().size()) != 0) std::abort();
}

// Bytes of the entries (lengths included) of a compressed chain.
size_t PackedBytes(int sizeClass, qv::BlockChainBlock* packed) {
  // Walks entries of a 4-byte little-endian length followed by that many bytes, up to a length of
  // 0.
  qv::StreamInPtr in(qv::CreateBlockChainInStream(sizeClass, packed));
  size_t total = 0;
  for (;;) {
    uint8_t word[4];
    if (in->Read(word, 4) != 0) std::abort();
    // Bytes 00 10 00 00 read as 4096. The casts keep the top byte's shift in unsigned arithmetic.
    const uint32_t length =
        word[0] | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24;
    // Counted before the end test, so the closing zero word is included: entries of 100 and 50
    // bytes give 104 + 54 + 4 = 162.
    total += 4;
    if (length == 0) return total;
    if (qv::SkipBytes(*in, length) != 0) std::abort();
    total += length;
  }
}

void ChainCompress(benchmark::State& state) {
  OwnedChain source(static_cast<int>(state.range(0)));
  FillChain(source);
  size_t packedBytes = 0;
  for (auto _ : state) {
    // A new chain for each pass. It is destroyed at the end of the loop body, after timing has
    // resumed, so freeing its blocks is part of the measured time.
    OwnedChain packed(source.sizeClass);
    if (qv::CompressBlockChain(source.sizeClass, source.first, &packed.first) != 0) std::abort();
    // The walk serves only the ratio, so it is kept off the clock; it has to happen here, while
    // the packed chain still exists.
    state.PauseTiming();
    packedBytes = PackedBytes(source.sizeClass, packed.first);
    state.ResumeTiming();
  }
  // Rates count uncompressed bytes, as in ZlibCompress, so the two can be compared directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPayloadBytes));
  state.counters["ratio"] = static_cast<double>(packedBytes) / static_cast<double>(kPayloadBytes);
}

void ChainDecompress(benchmark::State& state) {
  OwnedChain source(static_cast<int>(state.range(0)));
  FillChain(source);
  OwnedChain packed(source.sizeClass);
  // Compressed once outside the loop; each pass then unpacks the same chain.
  if (qv::CompressBlockChain(source.sizeClass, source.first, &packed.first) != 0) std::abort();
  for (auto _ : state) {
    // Allocating and freeing the output blocks is timed here too, whereas ZlibUncompress reuses
    // one buffer.
    OwnedChain unpacked(source.sizeClass);
    if (qv::DecompressBlockChain(source.sizeClass, packed.first, &unpacked.first) != 0) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPayloadBytes));
}

void ZlibCompress(benchmark::State& state) {
  const std::vector<uint8_t>& payload = Payload();
  // Sized for zlib's worst case, so compress cannot run out of room.
  std::vector<uint8_t> packed(compressBound(payload.size()));
  uLongf packedSize = 0;
  for (auto _ : state) {
    // compress reads this as the buffer's capacity and overwrites it with the packed size, so it
    // is set again before every call.
    packedSize = packed.size();
    if (compress(packed.data(), &packedSize, payload.data(), payload.size()) != Z_OK) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
  state.counters["ratio"] = static_cast<double>(packedSize) / static_cast<double>(payload.size());
}

void ZlibUncompress(benchmark::State& state) {
  const std::vector<uint8_t>& payload = Payload();
  std::vector<uint8_t> packed(compressBound(payload.size()));
  uLongf packedSize = packed.size();
  if (compress(packed.data(), &packedSize, payload.data(), payload.size()) != Z_OK) std::abort();
  std::vector<uint8_t> unpacked(payload.size());
  for (auto _ : state) {
    // Capacity going in and unpacked size coming out, hence a fresh variable for each pass.
    uLongf size = unpacked.size();
    if (uncompress(unpacked.data(), &size, packed.data(), packedSize) != Z_OK) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}

}  // namespace

BENCHMARK(Crc32Engine);
BENCHMARK(Crc32Zlib);
BENCHMARK(Crc32ByteTable);
// Arg is the size class the benchmark reads with state.range(0); the source chain and the packed
// one both use it.
BENCHMARK(ChainCompress)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(ChainDecompress)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibUncompress)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
