// Helpers shared by the block-chain tests: chains that free themselves, payloads, and byte-vector
// round trips through the chain streams and memory streams.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/blockchain/BlockChain.h"
#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"

namespace qv::test {

// Owns the chain in its slot and frees it at the end of the scope.
class Chain {
 public:
  explicit Chain(int sizeClass) : sizeClass_(sizeClass) {}
  ~Chain() { FreeBlockChain(sizeClass_, first_); }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  BlockChainBlock** Slot() { return &first_; }
  BlockChainBlock* First() const { return first_; }
  size_t Blocks() const { return CountBlockChainBlocks(first_); }
  int Class() const { return sizeClass_; }
  uint32_t DataSize() const { return BlockChainDataSize(sizeClass_); }

 private:
  int sizeClass_;
  BlockChainBlock* first_ = nullptr;
};

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// Records of a small saved world: ids, positions that drift, flags and repeated names. Compresses
// to about a third.
inline std::vector<uint8_t> SaveLikeBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes;
  bytes.reserve(n + 64);
  static const char* const kNames[] = {"crate_small", "door_left", "spawn_blue", "light_02", "turret"};
  float x = 0.0f;
  for (uint32_t id = 0; bytes.size() < n; ++id) {
    auto put = [&](const void* p, size_t size) {
      const auto* b = static_cast<const uint8_t*>(p);
      bytes.insert(bytes.end(), b, b + size);
    };
    put(&id, 4);
    x += static_cast<float>(rng() % 100) * 0.25f;
    const float position[3] = {x, static_cast<float>(rng() % 8), -x * 0.5f};
    put(position, sizeof position);
    const uint16_t flags = static_cast<uint16_t>(rng() % 4);
    put(&flags, 2);
    const char* name = kNames[rng() % 5];
    put(name, std::char_traits<char>::length(name) + 1);
  }
  bytes.resize(n);
  return bytes;
}

// Writes bytes into the chain through an output stream; false when the stream fails.
inline bool WriteChain(Chain& chain, const std::vector<uint8_t>& bytes) {
  StreamOutPtr out(CreateBlockChainOutStream(chain.Class(), chain.Slot()));
  return out && out->Write(bytes.data(), bytes.size()) == 0 && !out->HasError();
}

// The first n bytes of the chain.
inline std::vector<uint8_t> ReadChain(const Chain& chain, size_t n) {
  std::vector<uint8_t> bytes(n);
  StreamInPtr in(CreateBlockChainInStream(chain.Class(), chain.First()));
  if (!in || in->Read(bytes.data(), n) != 0) bytes.clear();
  return bytes;
}

// The saved form of the chain, or empty when saving failed.
inline std::vector<uint8_t> SaveChain(const Chain& chain) {
  std::vector<uint8_t> bytes(4 + chain.Blocks() * (4 + uint64_t{chain.DataSize()}));
  StreamOutPtr out(CreateMemoryOutStream(bytes.data(), bytes.size()));
  if (SaveBlockChain(chain.Class(), chain.First(), out.get()) != 0 || out->Tell() != bytes.size())
    bytes.clear();
  return bytes;
}

inline uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
  return bytes[offset] | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
         uint32_t{bytes[offset + 3]} << 24;
}

}  // namespace qv::test
