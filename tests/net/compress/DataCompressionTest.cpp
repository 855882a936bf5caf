/*
 * Exercises CCompress's byte compression directly and then once through the interface registry.
 * Each call takes a source, a destination with its capacity, and a size that the call fills in;
 * the tests check that a result which does not fit gives false and a size of 0. Inputs come from
 * generators with fixed seeds, so each run compresses the same bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/net/compress/Compress.h"

namespace qv::test {
namespace {

// Text-like bytes with repeats: compresses well but not trivially.
std::vector<uint8_t> PartlyCompressible(size_t n) {
  // Each byte is one of the eight letters a to h and so carries 3 random bits out of 8, which
  // leaves the compressor something to gain.
  std::mt19937 rng(7);
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>('a' + rng() % 8);
  return data;
}

TEST(CompressData, RoundTripsAndRespectsCapacities) {
  CCompress compress;
  const std::vector<uint8_t> source = PartlyCompressible(10000);
  // A buffer of the maximum compressed size rules out a capacity failure in this first call.
  std::vector<uint8_t> packed(compress.GetMaxCompressedSize(source.size()));
  size_t packedSize = 0;
  ASSERT_TRUE(compress.CompressData(source.data(), source.size(), packed.data(), packed.size(), packedSize));
  EXPECT_GT(packedSize, 0u);
  EXPECT_LT(packedSize, source.size());

  std::vector<uint8_t> unpacked(source.size());
  size_t unpackedSize = 0;
  // Passes packedSize and not packed.size(): the buffer is larger than the stream, and the bytes
  // after the stream are not part of it.
  ASSERT_TRUE(
      compress.DecompressData(packed.data(), packedSize, unpacked.data(), unpacked.size(), unpackedSize));
  EXPECT_EQ(unpackedSize, source.size());
  EXPECT_EQ(unpacked, source);

  // One byte short of the output: false and size 0.
  unpackedSize = 123;
  EXPECT_FALSE(
      compress.DecompressData(packed.data(), packedSize, unpacked.data(), unpacked.size() - 1, unpackedSize));
  // The size held 123 before the call, so 0 shows that the failing call wrote it.
  EXPECT_EQ(unpackedSize, 0u);
  // A truncated stream, or one with a changed byte, fails.
  EXPECT_FALSE(
      compress.DecompressData(packed.data(), packedSize - 1, unpacked.data(), unpacked.size(), unpackedSize));
  // XOR with a non-zero value is sure to change the byte. From here on packed no longer holds a
  // valid stream and serves only as a destination.
  packed[packedSize / 2] ^= 0x55;
  EXPECT_FALSE(
      compress.DecompressData(packed.data(), packedSize, unpacked.data(), unpacked.size(), unpackedSize));
  // A destination smaller than the compressed form.
  EXPECT_FALSE(compress.CompressData(source.data(), source.size(), packed.data(), 10, packedSize));
  // packedSize still held the size from the first compression, so the refusal must have reset it.
  EXPECT_EQ(packedSize, 0u);
}

// A destination exactly as large as the compressed stream holds it: "fits the capacity" means
// the stream's own size, not the size plus whatever room a compressor likes to keep spare.
TEST(CompressData, ACapacityOfExactlyTheCompressedSizeIsEnough) {
  CCompress compress;
  std::mt19937 rng(5);
  std::vector<uint8_t> noisy(65536 - 12);
  // The first 400 bytes repeat with a period of 7 and the rest are random, so only the head can
  // shrink and the stream ends up close to the source in size.
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = i < 400 ? static_cast<uint8_t>(i % 7) : static_cast<uint8_t>(rng());
  const struct {
    const char* name;
    std::vector<uint8_t> source;
  } cases[] = {
      {"text", PartlyCompressible(10000)},
      {"a few bytes", {'r', 'e', 'g', 'i', 's', 't', 'e', 'r', 'e', 'd'}},
      {"a block that barely shrinks", noisy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> roomy(compress.GetMaxCompressedSize(c.source.size()));
    size_t size = 0;
    ASSERT_TRUE(compress.CompressData(c.source.data(), c.source.size(), roomy.data(), roomy.size(), size));
    // Cuts the buffer to the stream itself, so that it can be compared as a whole with the
    // exact-size result.
    roomy.resize(size);

    std::vector<uint8_t> exact(size);
    size_t exactSize = 0;
    EXPECT_TRUE(compress.CompressData(c.source.data(), c.source.size(), exact.data(), exact.size(), exactSize));
    EXPECT_EQ(exactSize, size);
    // The capacity must not influence the output: both calls have to produce the same bytes.
    EXPECT_TRUE(exact == roomy);
    // One byte less is the other side of the limit, so the accepted capacity is exact in both
    // directions.
    EXPECT_FALSE(compress.CompressData(c.source.data(), c.source.size(), exact.data(), size - 1, exactSize));
    EXPECT_EQ(exactSize, 0u);
  }
}

TEST(CompressData, BoundCoversIncompressibleData) {
  CCompress compress;
  std::mt19937 rng(3);
  std::vector<uint8_t> source(65536);
  for (uint8_t& b : source) b = static_cast<uint8_t>(rng());
  const size_t bound = compress.GetMaxCompressedSize(source.size());
  // Random bytes leave nothing to gain, and the stream needs some bytes of its own, so the bound
  // has to lie above the source size.
  EXPECT_GT(bound, source.size());
  std::vector<uint8_t> packed(bound);
  size_t packedSize = 0;
  EXPECT_TRUE(compress.CompressData(source.data(), source.size(), packed.data(), packed.size(), packedSize));
  EXPECT_LE(packedSize, bound);
}

TEST(CompressRegistration, HolderReceivesTheDefaultImplementation) {
  TInterfaceHolder<ICompress> holder("ICompress.Default");
  // Must stop the test on null, because the following lines call through the holder.
  ASSERT_NE(holder.GetInterface(), nullptr);
  EXPECT_STREQ(holder->GetClassName(), "CCompress");
  size_t size = 0;
  const char text[] = "registered";
  uint8_t packed[64];
  // sizeof text is 11, the ten letters and the terminator.
  EXPECT_TRUE(holder->CompressData(text, sizeof text, packed, sizeof packed, size));
}

}  // namespace
}  // namespace qv::test
