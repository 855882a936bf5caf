// Field reads shared by the shape loaders: little-endian values, finite floats, counts bounded by
// the bytes left, and the reason for the last refusal. Coordinates beyond kMaxKitCoordinate
// (PhysicsUnits.h) are refused.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/math/Transform.h"
#include "engine/core/stream/Stream.h"
#include "engine/physics/system/PhysicsUnits.h"

namespace qv {

// Composites nest no deeper than this below the top shape; a deeper stream is refused rather
// than recursing without end.
inline constexpr int kMaxShapeDepth = 16;

// The reason the last shape load on this thread was refused (empty after a success).
const char* LastShapeError();
void SetShapeError(const char* reason);

// A little-endian u32; false (out untouched) when the read failed.
bool ReadU32(IStreamIn& stream, uint32_t& out);
// False for a failed read and for a NaN or infinity.
bool ReadFinite(IStreamIn& stream, float& out);
bool ReadFiniteVec3(IStreamIn& stream, Vec3& out);
// Whether each length or coordinate, in engine units, lies within kMaxKitCoordinate once in kit
// units (either sign); false with the reason set otherwise.
bool LengthsInRange(std::initializer_list<float> engineUnits);
// Position then rotation; the rotation must have a length and is normalised.
bool ReadRigidTransform(IStreamIn& stream, RigidTransform& out);

// A count whose items take at least bytesEach bytes of what is left; false (with the reason set)
// when they cannot all be there.
bool CountFits(IStreamIn& stream, uint64_t count, uint64_t bytesEach, const char* what);

}  // namespace qv
