// What the gathering needs to know of the view it gathers for: the eye and view axis, the far
// distance, the box around the view, the six view planes (near, far, then the four sides), whether
// the view is orthographic or a planar sub-view, the explicit object list of a view that names its
// objects, the pixel scale for area culling, the scene's level-of-detail scale and the pipeline's
// switches. The frame pipeline fills one per view from its view settings; tests and tools fill it
// directly (MakePerspectiveGatherView).
//
// Plane convention: a view plane (normal, distance) keeps the points with normal·p - distance > 0,
// as the visibility walks read their planes.
//
// Threads: a plain value, filled and read on the render thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Shapes.h"
#include "engine/core/math/Vec.h"
#include "engine/render/culling/PlaneRecord.h"

namespace qv {

class CSceneObject;

// The pipeline's built-in switches the gathering consults (all on in a normal frame).
struct GatherSwitches {
  bool sectionParts = true;
  bool prefabInstances = true;
  bool occluders = true;
  bool areaCulling = true;
};

inline constexpr uint32_t kGatherViewPlaneCount = 6;
// The walks use the planes after the near plane (the view volume holds the near test itself).
inline constexpr uint32_t kGatherWalkPlaneFirst = 1;
inline constexpr uint32_t kGatherWalkPlaneCount = 5;

struct GatherViewSettings {
  Vec3 eye;
  Vec3 axis{0.0f, 0.0f, 1.0f};  // unit view direction
  float farDistance = 0.0f;
  Aabb viewBox;  // around the frustum's corners
  Vec4 planes[kGatherViewPlaneCount];
  PlaneRecord planeRecords[kGatherViewPlaneCount];  // the same planes in test form (UpdatePlaneRecords)
  bool orthographic = false;
  bool subView = false;
  // A view that names its objects: only these (those placed) are listed.
  CSceneObject* const* explicitObjects = nullptr;
  uint32_t explicitObjectCount = 0;
  // Half the view width in pixels over the view's horizontal size value: pixels per world unit at
  // distance 1 along the axis.
  float pixelsPerUnit = 0.0f;
  float lodScale = 1.0f;  // the scene parameters' level-of-detail distance scale
  GatherSwitches switches;

  // Fills planeRecords from planes.
  void UpdatePlaneRecords();
};

// A perspective view from `eye` along `axis` (normalised here; `up` need not be perpendicular) with
// the half-size pair (tangents of the half angles), near and far distances and the view's width
// in pixels. Planes, records, box and pixel scale are all filled.
GatherViewSettings MakePerspectiveGatherView(const Vec3& eye, const Vec3& axis, const Vec3& up,
                                             float halfTanX, float halfTanY, float nearDistance,
                                             float farDistance, float widthPixels);

}  // namespace qv
