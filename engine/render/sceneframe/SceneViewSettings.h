// SceneViewSettings: everything the passes of one scene view read about that view, built once per
// view (SceneViewSettings::Build) from the state machine's view record and the two parameter
// records, then read-only for the whole frame pipeline: the frustum (corners, box, planes in both
// forms), the eye and its axes, the rectangle, the matrices, the view's own parameters (object list,
// view point) and the caller's scene parameters.
//
// Frustum convention (shared with the gathering and the visibility walks): a plane (normal,
// distance) keeps the points with normal·p - distance >= 0, i.e. every normal faces into the view.
// The planes follow the view's projection exactly (size pair, offset pair and mode), so a point
// the projection puts inside the depth range and the rectangle passes all six planes. Planes are
// stored near, far, then left, right, bottom, top.
//
// Corners: near-plane corners first, then far-plane corners, each set in the order (-x,-y),
// (+x,-y), (-x,+y), (+x,+y) of the view's axes.
//
// Threads: a plain value; built and read on the render thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Shapes.h"
#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"
#include "engine/render/culling/PlaneRecord.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/targets/TargetBinding.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

class CSceneObject;

inline constexpr uint32_t kFrustumCornerCount = 8;
inline constexpr uint32_t kFrustumPlaneCount = 6;
enum FrustumPlaneIndex : uint32_t {
  kFrustumNear = 0,
  kFrustumFar = 1,
  kFrustumLeft = 2,
  kFrustumRight = 3,
  kFrustumBottom = 4,
  kFrustumTop = 5,
};

// The view's own parameters: a fresh scene-parameter record followed by what the entry adds.
struct SceneViewParams {
  RenderSceneParams params;
  Vec3 viewPoint;                          // the eye the gathering uses
  CSceneObject* const* objects = nullptr;  // an explicit object list, or null
  uint32_t objectCount = 0;
  uint8_t explicitList = 0;  // 1 when objectCount is not 0
};

struct SceneViewSettings {
  // Frustum corners in world space and their bounding box.
  Vec3 corners[kFrustumCornerCount];
  Aabb cornerBox;
  SceneViewParams viewParams;
  RenderSceneParams scene;                       // the caller's scene parameters
  BoundTargetRecord target;                      // the view's render-target binding
  PlaneRecord planeRecords[kFrustumPlaneCount];  // the planes in test form
  Vec4 planes[kFrustumPlaneCount];               // normal and distance, near, far, then the four sides
  uint8_t orthographic = 0;
  // The view record as the state machine built it: mode, camera (the eye), size and offset
  // pairs, near, far, the pixel rectangle and the matrices (world-to-view, view-to-world,
  // projection, world-to-clip, world-to-pixel). The batch queue draws against it.
  CViewState view;
  float rect[4] = {};             // left, top, right, bottom in pixels
  float nearCornerRadius = 0.0f;  // the farthest near-plane corner from the eye
  Vec3 axisX;                     // the camera's right, up and forward axes
  Vec3 axisY;
  Vec3 axisZ;
  uint8_t subView = 0;  // 1 for the settings of a planar sub-view

  const RigidTransform& Eye() const { return view.camera; }
  const PixelRect& PixelRectangle() const { return view.rect; }

  // Fills the record from the view record, copies both parameter records, then computes the
  // corners and the planes.
  static void Build(SceneViewSettings& settings, uint8_t subView, const SceneViewParams& viewParams,
                    const RenderSceneParams& scene, const CViewState& view, const BoundTargetRecord& target);
};

// The eight corners (near first) of the frustum of `camera`, their bounding box and the largest
// distance from the eye to a near corner. Perspective: the corner offsets scale with the depth.
void BuildFrustumCorners(const RigidTransform& camera, const ViewPair& size, const ViewPair& offset,
                         float nearZ, float farZ, bool orthographic, Vec3 corners[kFrustumCornerCount],
                         Aabb* box, float* nearCornerRadius);

// The six planes (near, far, left, right, bottom, top) of the same frustum, normals inward, and
// the same planes in test form.
void BuildFrustumPlanes(const RigidTransform& camera, const ViewPair& size, const ViewPair& offset,
                        float nearZ, float farZ, bool orthographic, Vec4 planes[kFrustumPlaneCount],
                        PlaneRecord records[kFrustumPlaneCount]);

// The gathering's view of these settings (eye, axis, planes, box, explicit list, pixel scale,
// level-of-detail scale, sub-view flag); the switches are the pipeline's.
GatherViewSettings MakeGatherView(const SceneViewSettings& settings, const GatherSwitches& switches);

}  // namespace qv
