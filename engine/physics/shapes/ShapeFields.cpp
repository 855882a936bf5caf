/*
 * Reads and checks single shape fields, so that loaders can chain the calls and stop at the first
 * false. Most refusals record their reason in a per-thread string, which stays until the next
 * SetShapeError on that thread.
 */
#include "engine/physics/shapes/ShapeFields.h"

#include <cmath>
#include <string>

namespace qv {
namespace {

thread_local std::string lastError;

}  // namespace

// The pointer is good only until the reason is next set on this thread.
const char* LastShapeError() { return lastError.c_str(); }
void SetShapeError(const char* reason) { lastError = reason; }

// Sets no reason on failure; the caller has to supply one.
bool ReadU32(IStreamIn& stream, uint32_t& out) {
  const uint32_t value = ReadU32LE(stream);
  if (stream.HasError()) return false;
  out = value;
  return true;
}

// Reads directly into out, which may hold a NaN or infinity after a refusal.
bool ReadFinite(IStreamIn& stream, float& out) {
  if (stream.Read(&out, sizeof(float)) != 0) {
    SetShapeError("the stream ends inside a shape");
    return false;
  }
  if (!std::isfinite(out)) {
    SetShapeError("a shape field is not a finite number");
    return false;
  }
  return true;
}

bool ReadFiniteVec3(IStreamIn& stream, Vec3& out) {
  return ReadFinite(stream, out.x) && ReadFinite(stream, out.y) && ReadFinite(stream, out.z);
}

bool LengthsInRange(std::initializer_list<float> engineUnits) {
  for (float value : engineUnits) {
    // Written as a negated <= so that a NaN is refused too.
    if (!(std::abs(value * kKitUnitsPerEngineUnit) <= kMaxKitCoordinate)) {
      SetShapeError("a shape length is out of range");
      return false;
    }
  }
  return true;
}

bool ReadRigidTransform(IStreamIn& stream, RigidTransform& out) {
  Quaternion& q = out.rotation;
  if (!ReadFiniteVec3(stream, out.position) || !ReadFinite(stream, q.x) || !ReadFinite(stream, q.y) ||
      !ReadFinite(stream, q.z) || !ReadFinite(stream, q.w)) {
    return false;
  }
  // Summed in double because float squares could overflow: a component of 1e30 squares to 1e60. A
  // rotation of (0, 0, 0, 2) has length 2 and becomes (0, 0, 0, 1).
  const double length = std::sqrt(double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z + double{q.w} * q.w);
  if (!(length > 1e-6) || !std::isfinite(length)) {
    SetShapeError("a shape transform's rotation has no length");
    return false;
  }
  q = {static_cast<float>(q.x / length), static_cast<float>(q.y / length), static_cast<float>(q.z / length),
       static_cast<float>(q.w / length)};
  return true;
}

bool CountFits(IStreamIn& stream, uint64_t count, uint64_t bytesEach, const char* what) {
  // Dividing avoids the overflow that count * bytesEach could cause; bytesEach must not be zero.
  // With 100 bytes left and 32 each, 3 items fit and 4 are refused.
  if (count <= StreamBytesLeft(stream) / bytesEach) return true;
  SetShapeError(what);
  return false;
}

}  // namespace qv
