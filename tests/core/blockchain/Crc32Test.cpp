#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "engine/core/blockchain/Crc32.h"
#include "tests/core/blockchain/ChainTestSupport.h"

namespace qv::test {
namespace {

TEST(Crc32, CheckValueAndEmptyBuffer) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("", 0), 0u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// Every length up to a few rounds of eight, at every alignment, and some block-sized ones.
TEST(Crc32, MatchesZlibForManyLengthsAndAlignments) {
  const std::vector<uint8_t> bytes = RandomBytes(70000, 42);
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length <= 200; ++length) {
      ASSERT_EQ(Crc32(bytes.data() + offset, length), crc32_z(0, bytes.data() + offset, length))
          << "offset " << offset << " length " << length;
    }
  }
  for (size_t length : {4083u, 4084u, 8180u, 65524u, 65536u, 69999u}) {
    EXPECT_EQ(Crc32(bytes.data() + 1, length), crc32_z(0, bytes.data() + 1, length)) << length;
  }
}

}  // namespace
}  // namespace qv::test
