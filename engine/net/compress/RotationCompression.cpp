#include <cmath>
#include <cstdint>

#include "engine/core/math/Matrix3x4.h"
#include "engine/net/compress/CCompress.h"

namespace qv {
namespace {

// Above this |V|² the y axis derived from z and the world up axis is trusted by the compressor.
constexpr float kDerivedAxisMinLengthSq = 0.1f;
// |cos| of the angle between the true and the derived y axis above which the short form is used.
constexpr float kShortFormCos = 0.999f;
// Squared lengths below this are treated as zero when decoding (wire bytes can describe parallel
// or zero axes).
constexpr float kDegenerateLengthSq = 1e-6f;

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// trunc(v) within [low, high]; NaN gives low. Keeps the conversion defined whatever the input.
int8_t Quantise(float v, float low, float high) {
  if (!(v >= low)) v = low;
  if (v > high) v = high;
  return static_cast<int8_t>(static_cast<int>(v));
}

// The rotated z axis as the decoder sees it from bytes 0-2 (byte 0 carries y, byte 1 x, byte 2 z).
Vec3 DecodeZ(int b0, int b1, int b2) {
  return {(static_cast<float>(b1) / 127.0f - 0.5f) * 2.0f, (static_cast<float>(b0) / 127.0f - 0.5f) * 2.0f,
          static_cast<float>(b2) / 127.0f};
}

// The y axis of a rotation without roll: the world up axis (scaled to 50) without its component
// along z. Not normalised.
Vec3 DeriveY(const Vec3& z) {
  const Vec3 v = z + Vec3{0.0f, 50.0f, 0.0f};
  const float k = Dot(v, z) / Dot(z, z);
  return v - k * z;
}

// Stores a short-form mark: the byte negated, 0 becoming 255 so that the top bit is set.
int8_t Mark(int8_t b) { return b == 0 ? static_cast<int8_t>(-1) : static_cast<int8_t>(-b); }

// Removes a short-form mark. A marked -128 would negate to 128, which a byte cannot hold: 127.
int8_t Unmark(int8_t b) { return b == -128 ? static_cast<int8_t>(127) : static_cast<int8_t>(-b); }

// The rotation with columns X = Y × Z, Y and Z made orthonormal; false when Y and Z give no
// usable X (zero or parallel axes).
bool Orthonormalise(const Vec3& yIn, const Vec3& zIn, Quaternion& out) {
  Vec3 x = Cross(yIn, zIn);
  if (!IsFinite(x) || x.LengthSquared() < kDegenerateLengthSq) return false;
  Vec3 z = Cross(x, yIn);
  if (!IsFinite(z) || z.LengthSquared() < kDegenerateLengthSq) return false;
  x.Normalize();
  z.Normalize();
  const Vec3 y = Cross(z, x);
  Matrix3x4 m;
  m.SetColumns(x, y, z);
  Quaternion q;
  q.FromMatrix3x4(m);
  // The matrix rule divides by the component it found largest; its rounding leaves the result up
  // to about 1.5e-4 away from unit length for some short forms, so the length is restored here.
  const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (!std::isfinite(lengthSq) || !(lengthSq > 0.0f)) return false;
  const float scale = 1.0f / std::sqrt(lengthSq);
  q = Quaternion{q.x * scale, q.y * scale, q.z * scale, q.w * scale};
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) return false;
  out = q;
  return true;
}

}  // namespace

void CCompress::CompressRotation(const Quaternion& rotation, CompressedRotation& bytes) const {
  Quaternion q = rotation;
  const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (!std::isfinite(lengthSq) || !(lengthSq > 1e-12f)) q = Quaternion{};
  const Matrix3x4 m = q.ToMatrix3x4();
  const Vec3 z{m.m[0][2], m.m[1][2], m.m[2][2]};
  const Vec3 y{m.m[0][1], m.m[1][1], m.m[2][1]};

  bytes[0] = Quantise((z.y + 1.0f) * 63.9f, 0.0f, 127.0f);
  bytes[1] = Quantise((z.x + 1.0f) * 63.9f, 0.0f, 127.0f);
  bytes[2] = Quantise(z.z * 127.9f, -127.0f, 127.0f);
  bytes[3] = Quantise(y.x * 127.9f, -127.0f, 127.0f);
  bytes[4] = Quantise(y.y * 127.9f, -127.0f, 127.0f);
  bytes[5] = Quantise(y.z * 127.9f, -127.0f, 127.0f);

  // The decoder derives y from the quantised z alone, so the test uses the same bytes.
  Vec3 derived = DeriveY(DecodeZ(bytes[0], bytes[1], bytes[2]));
  if (!(derived.LengthSquared() > kDerivedAxisMinLengthSq)) return;
  derived.Normalize();
  const float h = Dot(derived, y);
  if (h > kShortFormCos) {
    bytes[0] = Mark(bytes[0]);
  } else if (h < -kShortFormCos) {
    bytes[0] = Mark(bytes[0]);
    bytes[1] = Mark(bytes[1]);
  }
}

void CCompress::DecompressRotation(CompressedRotation& bytes, Quaternion& out) const {
  out = Quaternion{};
  if (IsShortRotation(bytes)) {
    bytes[0] = Unmark(bytes[0]);
    bool reverse = false;
    if (bytes[1] < 0) {
      bytes[1] = Unmark(bytes[1]);
      reverse = true;
    }
    Vec3 z = DecodeZ(bytes[0], bytes[1], bytes[2]);
    Vec3 y = DeriveY(z);
    if (!(y.LengthSquared() >= kDegenerateLengthSq)) return;
    z.Normalize();
    y.Normalize();
    if (reverse) y = -y;
    Orthonormalise(y, z, out);
    return;
  }
  const Vec3 z = DecodeZ(bytes[0], bytes[1], bytes[2]);
  const Vec3 y{static_cast<float>(bytes[3]) / 127.0f, static_cast<float>(bytes[4]) / 127.0f,
               static_cast<float>(bytes[5]) / 127.0f};
  if (Orthonormalise(y, z, out)) return;
  // Zero or parallel axes from the wire: take the y axis the short form would derive.
  Vec3 derived = DeriveY(z);
  if (!(derived.LengthSquared() >= kDegenerateLengthSq)) return;
  derived.Normalize();
  Orthonormalise(derived, z, out);
}

}  // namespace qv
