// Vec3 (engine positions and directions) and Vec4 (the physics kit's four-float vector).
#pragma once

namespace qv {

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  float LengthSquared() const { return x * x + y * y + z * z; }

  // Divides in place by the length; a zero vector stays as it is.
  void Normalize();

  // Multiplies in place by 1/s.
  void DivideScalar(float s);

  // The vector times 1/s.
  Vec3 Divide(float s) const;

  float Distance(const Vec3& other) const;

  // out = other × this. `out` may be this vector or `other`.
  void CrossTo(Vec3& out, const Vec3& other) const;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(const Vec3& v) { return {-v.x, -v.y, -v.z}; }
inline Vec3 operator*(float s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
inline bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

}  // namespace qv
