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
  std::mt19937 rng(7);
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>('a' + rng() % 8);
  return data;
}

TEST(CompressData, RoundTripsAndRespectsCapacities) {
  CCompress compress;
  const std::vector<uint8_t> source = PartlyCompressible(10000);
  std::vector<uint8_t> packed(compress.GetMaxCompressedSize(source.size()));
  size_t packedSize = 0;
  ASSERT_TRUE(compress.CompressData(source.data(), source.size(), packed.data(), packed.size(), packedSize));
  EXPECT_GT(packedSize, 0u);
  EXPECT_LT(packedSize, source.size());

  std::vector<uint8_t> unpacked(source.size());
  size_t unpackedSize = 0;
  ASSERT_TRUE(
      compress.DecompressData(packed.data(), packedSize, unpacked.data(), unpacked.size(), unpackedSize));
  EXPECT_EQ(unpackedSize, source.size());
  EXPECT_EQ(unpacked, source);

  // One byte short of the output: false and size 0.
  unpackedSize = 123;
  EXPECT_FALSE(
      compress.DecompressData(packed.data(), packedSize, unpacked.data(), unpacked.size() - 1, unpackedSize));
  EXPECT_EQ(unpackedSize, 0u);
  // A truncated stream, or one with a changed byte, fails.
  EXPECT_FALSE(
      compress.DecompressData(packed.data(), packedSize - 1, unpacked.data(), unpacked.size(), unpackedSize));
  packed[packedSize / 2] ^= 0x55;
  EXPECT_FALSE(
      compress.DecompressData(packed.data(), packedSize, unpacked.data(), unpacked.size(), unpackedSize));
  // A destination smaller than the compressed form.
  EXPECT_FALSE(compress.CompressData(source.data(), source.size(), packed.data(), 10, packedSize));
  EXPECT_EQ(packedSize, 0u);
}

TEST(CompressData, BoundCoversIncompressibleData) {
  CCompress compress;
  std::mt19937 rng(3);
  std::vector<uint8_t> source(65536);
  for (uint8_t& b : source) b = static_cast<uint8_t>(rng());
  const size_t bound = compress.GetMaxCompressedSize(source.size());
  EXPECT_GT(bound, source.size());
  std::vector<uint8_t> packed(bound);
  size_t packedSize = 0;
  EXPECT_TRUE(compress.CompressData(source.data(), source.size(), packed.data(), packed.size(), packedSize));
  EXPECT_LE(packedSize, bound);
}

TEST(CompressRegistration, HolderReceivesTheDefaultImplementation) {
  TInterfaceHolder<ICompress> holder("ICompress.Default");
  ASSERT_NE(holder.GetInterface(), nullptr);
  EXPECT_STREQ(holder->GetClassName(), "CCompress");
  size_t size = 0;
  const char text[] = "registered";
  uint8_t packed[64];
  EXPECT_TRUE(holder->CompressData(text, sizeof text, packed, sizeof packed, size));
}

}  // namespace
}  // namespace qv::test
