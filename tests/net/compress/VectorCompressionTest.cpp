/*
 * Checks how a vector is packed into one float and two ratios, and how it is unpacked again. The
 * component of largest magnitude is stored as it is, together with its axis; the other two become
 * 18-bit fractions of it with a sign bit each. The tests compare the packed fields as well as the
 * decoded vector, then cover input that is not finite and packed data that must be refused.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/net/compress/Compress.h"

namespace qv::test {
namespace {

// Puts the 18-bit ratio together from its low 16 bits and the two high bits kept in the flags. For
// 196607 (0x2FFFF) the field holds 0xFFFF and the flags hold 2.
uint32_t RatioA(const CompressedVector& c) {
  return c.ratioA | (static_cast<uint32_t>((c.flags >> kVectorRatioAHighShift) & 3) << 16);
}
uint32_t RatioB(const CompressedVector& c) {
  return c.ratioB | (static_cast<uint32_t>(c.flags & kVectorRatioBHighMask) << 16);
}

// A and B are the two components other than the major one, in x, y, z order. Their sign bits
// belong to the ratio and not to the component: in {3, -4, 0} the ratio 3 / -4 is negative, so
// signA is set although 3 is positive, and 0 / -4 gives a negative zero, which sets signB.
struct VectorCase {
  const char* name;
  Vec3 input;
  float major;
  int axis;
  uint32_t ratioA;
  uint32_t ratioB;
  bool signA;
  bool signB;
  Vec3 decoded;
};

TEST(CompressVector, EncodesAndDecodesTheTable) {
  // Ratios are cut off, not rounded: 2 / 8 × 262143 = 65535.75 is stored as 65535, and 8 × 65535 /
  // 262144 decodes as 1.9999695.
  const VectorCase cases[] = {
      {"zero", {0, 0, 0}, 0.0f, 0, 0, 0, false, false, {0, 0, 0}},
      // 0.75 × 262143 = 196607.25; the decoder divides by 2^18, so 3 comes back as 2.99998.
      {"y major", {3, -4, 0}, -4.0f, 1, 196607, 0, true, true, {2.9999847f, -4, 0}},
      {"x major", {8, 2, -4}, 8.0f, 0, 65535, 131071, false, true, {8, 1.9999695f, -3.9999695f}},
      {"z major", {-1, 1, -2}, -2.0f, 2, 131071, 131071, false, true, {-0.9999924f, 0.9999924f, -2}},
      {"ties keep the earlier axis",
       {-5, 5, 5},
       -5.0f,
       0,
       262143,
       262143,
       true,
       true,
       {-5, 4.9999809f, 4.9999809f}},
  };
  CCompress compress;
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(c.name);
    CompressedVector out;
    compress.CompressVector(out, c.input);
    EXPECT_EQ(out.major, c.major);
    EXPECT_EQ(out.flags >> kVectorAxisShift, c.axis);
    EXPECT_EQ(RatioA(out), c.ratioA);
    EXPECT_EQ(RatioB(out), c.ratioB);
    EXPECT_EQ((out.flags & kVectorSignA) != 0, c.signA);
    EXPECT_EQ((out.flags & kVectorSignB) != 0, c.signB);
    Vec3 decoded;
    ASSERT_TRUE(compress.DecompressVector(decoded, out));
    // The tolerance is far smaller than the coding loss (5 decodes about 0.00002 low), so the
    // decoder must reproduce the lossy value and not just come near the input.
    EXPECT_NEAR(decoded.x, c.decoded.x, 1e-6f);
    EXPECT_NEAR(decoded.y, c.decoded.y, 1e-6f);
    EXPECT_NEAR(decoded.z, c.decoded.z, 1e-6f);
  }
}

TEST(CompressVector, ZeroVectorHasOnlyZeroFields) {
  CCompress compress;
  CompressedVector out;
  // Starts with all flag bits set to show that the compressor overwrites the flags instead of
  // adding to them.
  out.flags = 0xff;
  compress.CompressVector(out, Vec3{});
  EXPECT_EQ(out.major, 0.0f);
  EXPECT_EQ(out.ratioA, 0);
  EXPECT_EQ(out.ratioB, 0);
  EXPECT_EQ(out.flags, 0);
}

TEST(CompressVector, NonFiniteInputIsSanitisedBeforeConversion) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  CCompress compress;
  CompressedVector out;
  Vec3 decoded;

  compress.CompressVector(out, Vec3{nan, 2.0f, -1.0f});  // NaN counts as 0
  ASSERT_TRUE(compress.DecompressVector(decoded, out));
  EXPECT_EQ(decoded.x, 0.0f);
  EXPECT_EQ(decoded.y, 2.0f);
  EXPECT_NEAR(decoded.z, -1.0f, 1e-5f);

  compress.CompressVector(out, Vec3{1.0f, -inf, nan});  // infinity counts as the largest float
  EXPECT_EQ(out.major, -FLT_MAX);
  EXPECT_EQ(out.flags >> kVectorAxisShift, 1);
  ASSERT_TRUE(compress.DecompressVector(decoded, out));
  // The largest ratio, 262143 / 262144, is below 1, so scaling even the largest float by it cannot
  // overflow.
  EXPECT_TRUE(std::isfinite(decoded.x) && std::isfinite(decoded.y) && std::isfinite(decoded.z));

  compress.CompressVector(out, Vec3{nan, nan, nan});
  EXPECT_EQ(out.major, 0.0f);
  EXPECT_EQ(out.flags, 0);
}

TEST(DecompressVector, RejectsNonFiniteMajorAndUnknownAxis) {
  // The fields are major, ratioA, ratioB and flags. The first three entries name valid axes (1, 0
  // and 2), so only their major value can cause the refusal.
  const CompressedVector bad[] = {
      {std::numeric_limits<float>::quiet_NaN(), 100, 200, 0x40},
      {std::numeric_limits<float>::infinity(), 0, 0, 0},
      {-std::numeric_limits<float>::infinity(), 7, 7, 0x80},
      {1.0f, 0, 0, 0xc0},  // axis 3 does not exist
  };
  CCompress compress;
  for (const CompressedVector& in : bad) {
    // Starts with non-zero values, so the zeros below show that a refusal clears the output.
    Vec3 out{1, 2, 3};
    EXPECT_FALSE(compress.DecompressVector(out, in));
    EXPECT_EQ(out, (Vec3{0, 0, 0}));
  }
}

}  // namespace
}  // namespace qv::test
