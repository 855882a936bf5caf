// Slices of the view frustum between two distances along the view axis, and the sphere a cascade
// is fitted to. A slice is a hexahedron numbered as BoxTopology.h says: corners 0-3 go round the
// near rectangle ((-x, -y), (+x, -y), (+x, +y), (-x, +y) in the camera's right and up axes), 4-7
// round the far one in the same order; its six face planes, in the topology's face order, face
// into the slice (the inside keeps normal·p - distance >= 0), as shadow-volume face planes do.
//
// The bounding sphere is the smallest sphere around the slice's diagonal cross-section (two
// opposite near corners and the two far corners diagonal to them): for the symmetric slices of a
// view it holds all eight corners, and it depends only on the slice's shape, so turning the camera
// never changes its radius.
//
// Threads: any (pure functions).
#pragma once

#include "engine/core/math/Shapes.h"
#include "engine/core/math/Vec.h"
#include "engine/render/culling/BoxTopology.h"

namespace qv {

// What a slice is cut from: the eye, the camera's unit axes and the view's size pair (the
// tangents of the half angles, or the half extents of an orthographic view).
struct SliceView {
  Vec3 eye;
  Vec3 right{1.0f, 0.0f, 0.0f};
  Vec3 up{0.0f, 1.0f, 0.0f};
  Vec3 forward{0.0f, 0.0f, 1.0f};
  float sizeX = 1.0f;
  float sizeY = 1.0f;
  bool orthographic = false;
};

struct FrustumSliceShape {
  Vec3 corners[kBoxCorners];
  Vec4 planes[kBoxFaces];  // (normal, distance), facing in
};

// The slice between d0 and d1 (perspective rectangles are the size pair times the distance).
FrustumSliceShape FrustumSlice(const SliceView& view, float d0, float d1);

// The smallest sphere around the slice's diagonal cross-section (corners 0, 2, 4 and 6): the
// smallest circle holding those four points, among the circles on two of them as diameter and the
// circumcircles of three of them.
Sphere SliceBoundingSphere(const FrustumSliceShape& slice);

// The largest distance from `eye` to one of the slice's corners.
float SliceFarthestCornerDistance(const FrustumSliceShape& slice, const Vec3& eye);

// The bounding radius of the slice [d0, d1] of a perspective view with a vertical field of view of
// kCascadeFloorFieldOfViewDegrees and the given aspect ratio (width over height).
float FloorSliceRadius(float aspect, float d0, float d1);

// The box of the slice's corners together with the same corners moved by `offset`.
Aabb SweptSliceBox(const FrustumSliceShape& slice, const Vec3& offset);

}  // namespace qv
