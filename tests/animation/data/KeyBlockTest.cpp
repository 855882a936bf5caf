// Key-block chains: the writer's chains validate, the walk finds every key across blocks (also
// resumed for a second, later key), and the rows and sub-keys the reader hands out interpolate
// back to the samples; hostile blocks are refused before anything reads past them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/animation/data/KeyBlock.h"
#include "tools/anim/KeyBlockWriter.h"

namespace qv {
namespace {

using tools::KeyBlockLayout;
using tools::KeyChannelForm;
using tools::Quantised6;

constexpr uint32_t kBones = 3;
constexpr uint32_t kKeys = 8;

Quantised6 Q(int a, int b, int c) {
  return {static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c)};
}

// Bone 0: animated 6-byte position and rotation; bone 1: constant 6-byte rotation, animated
// 12-byte position; bone 2: constant 12-byte position, no rotation.
tools::KeyChainDesc ThreeBones(uint32_t rowsPerBlock) {
  tools::KeyChainDesc desc;
  desc.keyCount = kKeys;
  desc.rowsPerBlock = rowsPerBlock;
  desc.bones.resize(kBones);
  auto& b0 = desc.bones[0];
  b0.position.form = KeyChannelForm::kAnimated6;
  b0.rotation.form = KeyChannelForm::kAnimated6;
  for (uint32_t k = 0; k < kKeys; ++k) {
    const int i = static_cast<int>(k);
    b0.position.q6.push_back(Q(10 * i, -20 * i, 7 + i * i));
    b0.rotation.q6.push_back(Q(100 * i, 0, -50 * i));
    desc.bones[1].position.f12.push_back({0.5f * float(k), 2.0f, -1.0f * float(k)});
  }
  desc.bones[1].position.form = KeyChannelForm::kAnimated12;
  desc.bones[1].rotation.form = KeyChannelForm::kConstant6;
  desc.bones[1].rotation.q6 = {Q(1, 2, 3)};
  desc.bones[2].position.form = KeyChannelForm::kConstant12;
  desc.bones[2].position.f12 = {{4.0f, 5.0f, 6.0f}};
  return desc;
}

std::vector<uint8_t> Chain(const std::vector<KeyBlockLayout>& blocks) {
  return tools::SerializeKeyChain(blocks);
}

std::vector<KeyBlockLayout> Blocks(uint32_t rowsPerBlock) {
  std::string why;
  auto blocks = tools::EncodeKeyChain(ThreeBones(rowsPerBlock), &why);
  EXPECT_FALSE(blocks.empty()) << why;
  return blocks;
}

double Component6(const uint8_t* p, int i) { return static_cast<int16_t>(p[2 * i] | p[2 * i + 1] << 8); }
double Component12(const uint8_t* p, int i) {
  float f;
  std::memcpy(&f, p + 4 * i, 4);
  return f;
}

// The value of component i of animated channel c at row b with fraction x, interpolated as the
// decoder does (positions), in double precision.
double Interpolate(const KeyBlockView& block, uint32_t b, uint32_t c, double x, int i) {
  const bool nextIsSame = block.IsLast() && b >= block.R();
  const KeyRow row = block.Row(b, c);
  const KeyRow next = block.Row(nextIsSame ? b : b + 1, c);
  const double v = row.f / 255.0;
  const double w = next.u == row.u ? (next.f / 255.0 - v) * x : (1 - v) * x;
  const auto component = [&](uint32_t u) {
    return c < block.A6() ? Component6(block.SubKey(c, u), i) : Component12(block.SubKey(c, u), i);
  };
  return component(row.u) + (component(row.u + 1) - component(row.u)) * (v + w);
}

TEST(KeyChain, WalkFindsEveryKeyAndRowsInterpolateTheSamples) {
  const tools::KeyChainDesc desc = ThreeBones(1);
  for (uint32_t rowsPerBlock : {1u, 3u, 7u, 8u, 20u}) {
    SCOPED_TRACE(rowsPerBlock);
    const std::vector<uint8_t> bytes = Chain(Blocks(rowsPerBlock));
    KeyChainCheck check;
    ASSERT_TRUE(ValidateKeyChain(bytes.data(), uint32_t(bytes.size()), 0, kBones, nullptr, &check))
        << check.error;
    EXPECT_EQ(check.coveredKeys, kKeys);
    EXPECT_EQ(check.blockCount, (kKeys + rowsPerBlock - 1) / rowsPerBlock);

    for (uint32_t k = 0; k < kKeys; ++k) {
      KeyChainCursor cursor = StartKeyChain(0);
      uint32_t row = 0;
      ASSERT_TRUE(FindKey(bytes.data(), uint32_t(bytes.size()), kBones, &cursor, k, &row));
      EXPECT_EQ(cursor.firstKey + row, k);
      const KeyBlockView block(bytes.data() + cursor.blockOffset, kBones);
      if (block.IsLast()) {
        EXPECT_EQ(cursor.firstKey + block.R() + 1, kKeys);
      }
      // Bone 0 position and bone 1 position at fraction 0 and half way to the next key.
      const uint32_t c0 = block.PositionChannel(0), c1 = block.PositionChannel(1);
      ASSERT_EQ(block.Kind(c0), KeyChannelKind::kAnimated6);
      ASSERT_EQ(block.Kind(c1), KeyChannelKind::kAnimated12);
      const uint32_t next = k + 1 < kKeys ? k + 1 : k;
      for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(Interpolate(block, row, c0, 0.0, i), desc.bones[0].position.q6[k][i]);
        EXPECT_DOUBLE_EQ(Interpolate(block, row, c0, 0.5, i),
                         (desc.bones[0].position.q6[k][i] + desc.bones[0].position.q6[next][i]) / 2.0);
        const float f0[3] = {desc.bones[1].position.f12[k].x, desc.bones[1].position.f12[k].y,
                             desc.bones[1].position.f12[k].z};
        const float f1[3] = {desc.bones[1].position.f12[next].x, desc.bones[1].position.f12[next].y,
                             desc.bones[1].position.f12[next].z};
        EXPECT_DOUBLE_EQ(Interpolate(block, row, c1, 0.5, i), (double(f0[i]) + double(f1[i])) / 2.0);
      }
      // Constants: bone 1's rotation (6-byte) and bone 2's position (12-byte); bone 2 has no rotation.
      EXPECT_EQ(block.Kind(block.RotationChannel(1)), KeyChannelKind::kConstant6);
      EXPECT_EQ(Component6(block.Constant(block.RotationChannel(1)), 2), 3.0);
      EXPECT_EQ(block.Kind(block.PositionChannel(2)), KeyChannelKind::kConstant12);
      EXPECT_EQ(Component12(block.Constant(block.PositionChannel(2)), 1), 5.0);
      EXPECT_EQ(block.RotationChannel(2), kNoKeyChannel);

      // Resumed: a later key from where this walk stopped lands where a fresh walk does.
      for (uint32_t later = k; later < kKeys; ++later) {
        KeyChainCursor resumed = cursor, fresh = StartKeyChain(0);
        uint32_t r1 = 0, r2 = 0;
        ASSERT_TRUE(FindKey(bytes.data(), uint32_t(bytes.size()), kBones, &resumed, later, &r1));
        ASSERT_TRUE(FindKey(bytes.data(), uint32_t(bytes.size()), kBones, &fresh, later, &r2));
        EXPECT_EQ(resumed.blockOffset, fresh.blockOffset);
        EXPECT_EQ(r1, r2);
      }
    }
    // Past the last key and before the cursor: refused.
    KeyChainCursor cursor = StartKeyChain(0);
    uint32_t row = 0;
    EXPECT_FALSE(FindKey(bytes.data(), uint32_t(bytes.size()), kBones, &cursor, kKeys, &row));
    ASSERT_TRUE(FindKey(bytes.data(), uint32_t(bytes.size()), kBones, &cursor, kKeys - 1, &row));
    if (cursor.firstKey > 0) {
      EXPECT_FALSE(FindKey(bytes.data(), uint32_t(bytes.size()), kBones, &cursor, 0, &row));
    }
  }
}

// Writes a float's bytes at `at` (the block's 12-byte values are three little-endian floats).
void PutFloat(std::vector<uint8_t>& bytes, size_t at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct HostileChain {
  const char* name;
  std::function<void(std::vector<KeyBlockLayout>&)> edit;
  uint32_t cut;  // bytes removed from the end of the key data
};

TEST(KeyChain, HostileChainsAreRefused) {
  const HostileChain cases[] = {
      {"non-last block with R = 0 (the walk would never end)",
       [](auto& b) {
         b[0].rowInfo = 0;
         b[0].rows.resize(b[0].rows.size() / 4);
       },
       0},
      {"block size below its header", [](auto& b) { b[0].storedBlockSize = 12; }, 0},
      {"block size zero", [](auto& b) { b[1].storedBlockSize = 0; }, 0},
      {"block runs past the key data", [](auto& b) { b.back().storedBlockSize = 0xFFFF; }, 0},
      {"chain without a last block", [](auto& b) { b.back().rowInfo &= 0x7FFF; }, 0},
      {"truncated last block", [](auto&) {}, 5},
      {"row count beyond the block", [](auto& b) { b[0].rowInfo = 0x7FFF; }, 0},
      {"sub-key index past the sub-keys", [](auto& b) { b[0].rows[2][0] = 4; }, 0},
      {"channel offset past the block", [](auto& b) { b[1].storedChannelOffsets = {0xFFF0}; }, 0},
      {"position slot beyond the channels", [](auto& b) { b[0].slots[0] = 200; }, 0},
      {"rotation slot naming a 12-byte channel", [](auto& b) { b[0].slots[1] = 2; }, 0},
      {"rotation slot naming a 12-byte constant", [](auto& b) { b[0].slots[1] = 4; }, 0},
      {"more constant channels than stored", [](auto& b) { b[2].c6 = 40; }, 0},
      {"more animated channels than stored", [](auto& b) { b[2].a6 = 30; }, 0},
      // Channel 2 is bone 1's animated 12-byte position; bone 2's position the one 12-byte constant.
      {"12-byte sub-key not a number", [](auto& b) { PutFloat(b[1].subKeys[2], 12 + 4, kNaN); }, 0},
      {"12-byte sub-key infinite (the last one, read as the final key's successor)",
       [](auto& b) { PutFloat(b[2].subKeys[2], b[2].subKeys[2].size() - 4, -kInf); }, 0},
      {"12-byte constant not a number", [](auto& b) { PutFloat(b[0].constants12, 8, kNaN); }, 0},
      {"12-byte constant infinite", [](auto& b) { PutFloat(b[2].constants12, 0, kInf); }, 0},
  };
  for (const HostileChain& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeyBlockLayout> blocks = Blocks(3);
    ASSERT_EQ(blocks.size(), 3u);
    c.edit(blocks);
    std::vector<uint8_t> bytes = Chain(blocks);
    ASSERT_FALSE(bytes.empty());
    bytes.resize(bytes.size() - c.cut);
    // In a buffer of exactly the key data's size, so a read past it is reported.
    std::vector<uint8_t> exact(bytes);
    KeyChainCheck check;
    EXPECT_FALSE(ValidateKeyChain(exact.data(), uint32_t(exact.size()), 0, kBones, nullptr, &check));
    EXPECT_STRNE(check.error, "");
  }
  // Two chains merging into one block are refused once starts are claimed.
  const std::vector<uint8_t> bytes = Chain(Blocks(3));
  std::vector<uint8_t> claimed(bytes.size() / 8 + 1, 0);
  KeyChainCheck check;
  ASSERT_TRUE(ValidateKeyChain(bytes.data(), uint32_t(bytes.size()), 0, kBones, claimed.data(), &check));
  const uint32_t second = KeyBlockView(bytes.data(), kBones).BlockSize();
  EXPECT_FALSE(
      ValidateKeyChain(bytes.data(), uint32_t(bytes.size()), second, kBones, claimed.data(), &check));
}

}  // namespace
}  // namespace qv
