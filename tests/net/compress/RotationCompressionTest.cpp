#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "engine/core/math/Matrix3x4.h"
#include "engine/net/compress/Compress.h"

namespace qv::test {
namespace {

constexpr float kPi = 3.14159265358979f;

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The rotation whose rotated z axis is `z` and whose y axis is the world up axis without its part
// along z (no roll).
Quaternion RotationWithoutRoll(Vec3 z) {
  z.Normalize();
  Vec3 y = Vec3{0, 1, 0} - z.y * z;
  y.Normalize();
  Matrix3x4 m;
  m.SetColumns(Cross(y, z), y, z);
  Quaternion q;
  q.FromMatrix3x4(m);
  return q;
}

// Angle in degrees between two rotations (q and -q are the same rotation).
double AngleDegrees(const Quaternion& a, const Quaternion& b) {
  const double d = std::fabs(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w);
  return 2.0 * std::acos(std::min(1.0, d)) * 180.0 / 3.14159265358979;
}

double Length(const Quaternion& q) {
  return std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
}

Quaternion RandomRotation(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  Quaternion q{n(rng), n(rng), n(rng), n(rng)};
  const float s = 1.0f / static_cast<float>(Length(q));
  return {q.x * s, q.y * s, q.z * s, q.w * s};
}

struct RotationCase {
  const char* name;
  Quaternion rotation;
  int8_t b0, b1, b2;
  int8_t decodedB0;  // byte 0 after decompression removed the short-form mark
};

TEST(CompressRotation, ShortFormTable) {
  const float s = std::sqrt(0.5f);
  const RotationCase cases[] = {
      {"identity", Quaternion{}, -63, 63, 127, 63},
      // The derived y axis points up, the real one down: reversed.
      {"half turn about z", Quaternion{0, 0, 1, 0}, -63, -63, 127, 63},
      {"quarter turn about y", Quaternion{0, s, 0, s}, -63, 127, 0, 63},
      // Looking steeply down: z.y below -0.984 quantises to byte 0 = 0, stored as 255 (-1), and
      // decoded as 1. z.x and z.z are chosen on the quantisation grid so that the derived y axis
      // stays within the short form's tolerance.
      {"byte 0 of 0", RotationWithoutRoll({2.0f * 64 / 127 - 1, -0.99096f, 17.0f / 127}), -1, 64, 17, 1},
  };
  CCompress compress;
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.name);
    CompressedRotation bytes{};
    compress.CompressRotation(c.rotation, bytes);
    EXPECT_TRUE(IsShortRotation(bytes));
    EXPECT_EQ(CompressedRotationSize(bytes), kShortRotationBytes);
    EXPECT_EQ(bytes[0], c.b0);
    EXPECT_EQ(bytes[1], c.b1);
    EXPECT_EQ(bytes[2], c.b2);

    CompressedRotation received{};  // the short form sends three bytes only
    std::copy_n(bytes.begin(), kShortRotationBytes, received.begin());
    Quaternion decoded;
    compress.DecompressRotation(received, decoded);
    EXPECT_EQ(received[0], c.decodedB0);
    EXPECT_GE(received[1], 0);
    EXPECT_LT(AngleDegrees(decoded, c.rotation), 1.5);
  }
}

TEST(CompressRotation, RollTakesTheLongForm) {
  Quaternion roll;
  roll.FromEuler(0.0f, 0.0f, 0.5f);  // about z only
  CCompress compress;
  CompressedRotation bytes{};
  compress.CompressRotation(roll, bytes);
  EXPECT_FALSE(IsShortRotation(bytes));
  EXPECT_EQ(CompressedRotationSize(bytes), kLongRotationBytes);
  Quaternion decoded;
  compress.DecompressRotation(bytes, decoded);
  EXPECT_LT(AngleDegrees(decoded, roll), 1.5);
}

// Measured once over a million random rotations: at most 1.71° in the long form and 2.80° in the
// short form, which accepts a derived y axis up to 2.56° from the real one.
constexpr double kMaxLongFormErrorDegrees = 2.0;
constexpr double kMaxShortFormErrorDegrees = 3.0;

TEST(CompressRotation, RandomRotationsRoundTripWithinTheBound) {
  std::mt19937 rng(1234);
  CCompress compress;
  double worstShort = 0.0;
  double worstLong = 0.0;
  int shortCount = 0;
  for (int i = 0; i < 100000; ++i) {
    const Quaternion q = RandomRotation(rng);
    CompressedRotation bytes{};
    compress.CompressRotation(q, bytes);
    const bool shortForm = IsShortRotation(bytes);
    Quaternion decoded;
    compress.DecompressRotation(bytes, decoded);
    ASSERT_NEAR(Length(decoded), 1.0, 1e-4);
    double& worst = shortForm ? worstShort : worstLong;
    worst = std::max(worst, AngleDegrees(q, decoded));
    shortCount += shortForm ? 1 : 0;
  }
  EXPECT_GT(shortCount, 0);
  EXPECT_LT(worstLong, kMaxLongFormErrorDegrees);
  EXPECT_LT(worstShort, kMaxShortFormErrorDegrees);
}

// The short form needs the derived y axis within 2.56° of the real one. Quantising z moves its
// horizontal direction by up to about 0.016 / cos(pitch) radians, so rotations without roll take
// the short form up to a pitch of about 75° (measured); steeper ones may fall back to the long
// form.
constexpr float kShortFormMaxPitchDegrees = 72.0f;

TEST(CompressRotation, RotationsWithoutRollTakeTheShortForm) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> yaw(-kPi, kPi);
  std::uniform_real_distribution<float> pitch(-kShortFormMaxPitchDegrees * kPi / 180.0f,
                                              kShortFormMaxPitchDegrees * kPi / 180.0f);
  CCompress compress;
  for (int i = 0; i < 100000; ++i) {
    Quaternion q;
    q.FromEuler(pitch(rng), yaw(rng), 0.0f);
    CompressedRotation bytes{};
    compress.CompressRotation(q, bytes);
    ASSERT_TRUE(IsShortRotation(bytes)) << i;
    ASSERT_GE(bytes[1], 0) << "a rotation without roll never reverses the derived axis";
    Quaternion decoded;
    compress.DecompressRotation(bytes, decoded);
    ASSERT_LT(AngleDegrees(q, decoded), kMaxShortFormErrorDegrees);
  }
}

TEST(CompressRotation, NonFiniteOrZeroQuaternionCompressesAsIdentity) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Quaternion inputs[] = {{nan, 0, 0, 1}, {0, inf, 0, 1}, {0, 0, 0, 0}, {1e-30f, 0, 0, 0}};
  CCompress compress;
  CompressedRotation identity{};
  compress.CompressRotation(Quaternion{}, identity);
  for (const Quaternion& q : inputs) {
    CompressedRotation bytes{};
    compress.CompressRotation(q, bytes);
    EXPECT_EQ(bytes, identity);
  }
}

// Wire bytes that describe no rotation: the long form with a zero y axis or one parallel to z, and
// extreme values in both forms. Each gives a finite unit quaternion.
TEST(DecompressRotation, DegenerateWireBytesGiveAUnitQuaternion) {
  struct Case {
    const char* name;
    CompressedRotation bytes;
    bool expectIdentity;
  };
  const Case cases[] = {
      {"long form, zero y axis: derived from z", {63, 63, 127, 0, 0, 0}, true},
      {"long form, y parallel to z", {63, 64, 127, 1, -1, 127}, true},
      {"long form, y opposite to z", {63, 64, 127, -1, 1, -127}, true},
      {"long form, extremes", {127, -128, -128, -128, -128, -128}, false},
      {"short form, extremes", {-128, -128, -128, 0, 0, 0}, false},
      {"short form, z along up", {-127, 64, 0, 0, 0, 0}, false},
  };
  CCompress compress;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompressedRotation bytes = c.bytes;
    Quaternion q{7, 7, 7, 7};
    compress.DecompressRotation(bytes, q);
    ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    EXPECT_NEAR(Length(q), 1.0, 1e-4);
    if (c.expectIdentity) {
      EXPECT_LT(AngleDegrees(q, Quaternion{}), 1.5);
    }
  }
}

// The matrix-to-quaternion step divides by a small component for some short forms, and its
// rounding then shows in the length (c2 c2 a2 a2 a2 a2 came out 1.000113 long). Short forms:
// every marked byte 0 and every byte 1, with byte 2 sampled (all of them take seconds here).
TEST(DecompressRotation, EveryShortFormDecodesToAUnitQuaternion) {
  CCompress compress;
  double worst = 0.0;
  CompressedRotation worstBytes{};
  for (int b0 = -128; b0 < 0; ++b0) {
    for (int b1 = -128; b1 < 128; ++b1) {
      for (int b2 = -128; b2 < 128; b2 += 5) {
        CompressedRotation bytes{static_cast<int8_t>(b0), static_cast<int8_t>(b1), static_cast<int8_t>(b2),
                                 -94, -94, -94};
        const CompressedRotation sent = bytes;
        Quaternion q;
        compress.DecompressRotation(bytes, q);
        const double error = std::fabs(Length(q) - 1.0);
        if (error > worst) {
          worst = error;
          worstBytes = sent;
        }
      }
    }
  }
  EXPECT_LT(worst, 1e-6) << "bytes " << int(worstBytes[0]) << " " << int(worstBytes[1]) << " "
                         << int(worstBytes[2]);

  CompressedRotation reported{-62, -62, -94, -94, -94, -94};  // c2 c2 a2 a2 a2 a2
  Quaternion q;
  compress.DecompressRotation(reported, q);
  EXPECT_NEAR(Length(q), 1.0, 1e-6);
}

TEST(DecompressRotation, RemovesTheShortFormMarksInPlace) {
  CCompress compress;
  CompressedRotation bytes{-1, -1, 5, 9, 9, 9};  // 255 stands for 0 and decodes as 1
  Quaternion q;
  compress.DecompressRotation(bytes, q);
  EXPECT_EQ(bytes, (CompressedRotation{1, 1, 5, 9, 9, 9}));
  bytes = {-128, 10, 5, 0, 0, 0};  // -128 has no positive byte: it decodes as 127
  compress.DecompressRotation(bytes, q);
  EXPECT_EQ(bytes[0], 127);
  EXPECT_EQ(bytes[1], 10);
}

}  // namespace
}  // namespace qv::test
