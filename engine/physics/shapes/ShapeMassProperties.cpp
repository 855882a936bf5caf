/*
 * Converts a centre of mass and inertia tensor between the stored row layout and the kit's column
 * vectors, and reads them from a stream. Values pass through unscaled, as both sides use kit
 * units. The reader gathers all twelve floats locally and checks them before it touches the
 * result.
 */
#include "engine/physics/shapes/ShapeMassProperties.h"

#include <cmath>

#include "engine/physics/shapes/ShapeFields.h"

namespace qv {

ShapeMassProperties ShapeMassProperties::FromKit(const btVector3& centerOfMass, const btVector3 columns[3]) {
  ShapeMassProperties out;
  out.centerOfMass = {centerOfMass.x(), centerOfMass.y(), centerOfMass.z()};
  for (int row = 0; row < 3; ++row) {
    // Swaps the indices: columns[2][0] lands in inertia[0][2]. ToKit does the reverse.
    for (int column = 0; column < 3; ++column) out.inertia[row][column] = columns[column][row];
  }
  return out;
}

void ShapeMassProperties::ToKit(btVector3& center, btVector3 columns[3]) const {
  for (int column = 0; column < 3; ++column) {
    columns[column] = btVector3(inertia[0][column], inertia[1][column], inertia[2][column]);
    columns[column].setW(0.0f);
  }
  center = btVector3(centerOfMass.x, centerOfMass.y, centerOfMass.z);
  center.setW(0.0f);
}

btMatrix3x3 ShapeMassProperties::InertiaMatrix() const {
  return btMatrix3x3(inertia[0][0], inertia[0][1], inertia[0][2], inertia[1][0], inertia[1][1], inertia[1][2],
                     inertia[2][0], inertia[2][1], inertia[2][2]);
}

void ShapeMassProperties::SetInertia(const btMatrix3x3& tensor) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) inertia[row][column] = tensor[row][column];
  }
}

int ReadShapeMassProperties(IStreamIn& stream, ShapeMassProperties& out) {
  float values[12];
  int failed = 0;
  // Failures are gathered with |= and tested once after the loop, before any value is used.
  for (float& value : values) failed |= stream.Read(&value, sizeof(float));
  if (failed != 0) {
    SetShapeError("the stream ends inside a shape's mass properties");
    return 1;
  }
  // Must come before the range tests below, since comparisons with NaN are false and would let it
  // pass.
  for (float value : values) {
    if (!std::isfinite(value)) {
      SetShapeError("a shape's mass properties are not finite");
      return 1;
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(values[axis]) > kMaxKitCoordinate) {
      SetShapeError("a shape's centre of mass is out of range");
      return 1;
    }
    // The tensor starts at value 3 and its diagonal is 4 apart, so the axes check values 3, 7 and
    // 11.
    if (values[3 + axis * 4] < 0.0f) {
      SetShapeError("a shape's inertia is negative");
      return 1;
    }
  }
  out.centerOfMass = {values[0], values[1], values[2]};
  // Row by row: i = 5 copies value 8 to inertia[1][2].
  for (int i = 0; i < 9; ++i) out.inertia[i / 3][i % 3] = values[3 + i];
  return 0;
}

}  // namespace qv
