#include "engine/render/culling/BoxPlaneSets.h"

#include <cmath>

#include "engine/render/culling/VectorOps.h"

namespace qv {
namespace {

// How many of the marked faces bound each edge, and the edge's corners in the direction a marked
// face walks it. An edge of exactly one marked face is a silhouette edge.
struct SilhouetteEdges {
  uint8_t faceCount[kBoxEdges] = {};
  uint8_t start[kBoxEdges] = {};
  uint8_t end[kBoxEdges] = {};

  void AddFace(uint32_t face) {
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t edge = kBoxTopology.faceEdges[face][i];
      ++faceCount[edge];
      start[edge] = kBoxTopology.WalkStart(face, i);
      end[edge] = kBoxTopology.WalkEnd(face, i);
    }
  }
};

// The box's centre and how far its corners reach from it; a silhouette plane passing closer to the
// centre than a millionth of that reach cannot tell the box's side from the other.
struct BoxCentre {
  Vec3 centre;
  float tolerance = 0.0f;

  explicit BoxCentre(const Vec4 corners[kBoxCorners]) {
    Vec3 sum;
    for (uint32_t k = 0; k < kBoxCorners; ++k) sum = sum + XYZ(corners[k]);
    centre = (1.0f / static_cast<float>(kBoxCorners)) * sum;
    float reach = 0.0f;
    for (uint32_t k = 0; k < kBoxCorners; ++k) {
      const Vec3 offset = XYZ(corners[k]) - centre;
      reach = std::fmax(reach, std::sqrt(Dot(offset, offset)));
    }
    tolerance = reach * 1e-6f;
  }

  // Flips (normal, distance) so that the centre lies on the given side of the plane through
  // `onPlane` (-1: the covered side, normal·p < distance; +1: the kept side). The side is measured
  // from a point of the plane, not through the distance, so far from the origin the box's small
  // offsets are not lost in the distance's rounding. False when the plane runs through the centre
  // (or anything is NaN).
  bool Orient(Vec3& normal, float& distance, const Vec3& onPlane, float sign) const {
    const float side = Dot(normal, centre - onPlane);
    if (!(std::fabs(side) > tolerance)) return false;
    if (side * sign < 0.0f) {
      normal = -normal;
      distance = -distance;
    }
    return true;
  }
};

}  // namespace

uint32_t BuildOccluderPlanes(const Vec4 corners[kBoxCorners], const Vec4 facePlanes[kBoxFaces], const Vec3& eye,
                             PlaneRecord out[kMaxBoxPlanes]) {
  uint32_t count = 0;
  SilhouetteEdges edges;
  for (uint32_t face = 0; face < kBoxFaces; ++face) {
    const Vec4& plane = facePlanes[face];
    if (Dot(XYZ(plane), eye) - plane.w < 0.0f) {
      edges.AddFace(face);  // the face turns away from the eye
    } else {
      out[count++] = MakePlaneRecord(plane);
    }
  }
  if (count == 0) return 0;  // the eye is inside the box

  const BoxCentre box(corners);
  for (uint32_t edge = 0; edge < kBoxEdges; ++edge) {
    if (edges.faceCount[edge] != 1) continue;
    const Vec3 a = XYZ(corners[edges.start[edge]]);
    const Vec3 b = XYZ(corners[edges.end[edge]]);
    Vec3 direction;
    Vec3 toEye;
    Vec3 normal;
    if (!NormalizeTo(b - a, direction) || !NormalizeTo(eye - a, toEye) ||
        !NormalizeTo(Cross(direction, toEye), normal)) {
      return 0;  // without this side the set would reach past the box's shadow
    }
    float distance = Dot(normal, eye);
    if (!box.Orient(normal, distance, a, -1.0f)) return 0;
    out[count++] = MakePlaneRecord(normal, distance);
  }
  return count;
}

uint32_t BuildShadowVolumePlanes(const Vec4 corners[kBoxCorners], const Vec4 facePlanes[kBoxFaces],
                                 const Vec3& direction, float extrusion, PlaneRecord out[kMaxBoxPlanes]) {
  uint32_t count = 0;
  bool anyMoved = false;
  SilhouetteEdges edges;
  for (uint32_t face = 0; face < kBoxFaces; ++face) {
    Vec4 plane = facePlanes[face];
    const float along = Dot(XYZ(plane), direction);
    if (along > 0.0f) {
      plane.w = plane.w - along * extrusion;
      edges.AddFace(face);
      anyMoved = true;
    }
    out[count++] = MakePlaneRecord(plane);
  }
  if (!anyMoved) return count;

  const BoxCentre box(corners);
  for (uint32_t edge = 0; edge < kBoxEdges; ++edge) {
    if (edges.faceCount[edge] != 1) continue;
    const Vec3 a = XYZ(corners[edges.start[edge]]);
    Vec3 edgeDirection;
    Vec3 normal;
    // A side left out only widens the volume.
    if (!NormalizeTo(XYZ(corners[edges.end[edge]]) - a, edgeDirection) ||
        !NormalizeTo(Cross(direction, edgeDirection), normal)) {
      continue;
    }
    float distance = Dot(normal, a);
    if (!box.Orient(normal, distance, a, 1.0f)) continue;
    out[count++] = MakePlaneRecord(normal, distance);
  }
  return count;
}

}  // namespace qv
