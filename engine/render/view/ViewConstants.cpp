/*
 * Copies frame and view values into the global shader constants: each is written into a constant's
 * own storage, then committed. The state machine publishes the time when a frame begins and a view
 * once the device has taken its viewport, and clears the deferred textures when a target ends.
 */
#include "engine/render/view/ViewConstants.h"

#include <cmath>
#include <cstring>

#include "engine/render/shader/StaticShaderConstants.h"

namespace qv {

namespace sc = shader_constants;

namespace {

// Writes the floats into the constant's value and commits all of them.
void SetFloats(CGlobalShaderConstant& constant, const float* values, uint32_t count) {
  const uint32_t bytes = count * static_cast<uint32_t>(sizeof(float));
  std::memcpy(constant.GetValue(), values, bytes);
  constant.Commit(bytes);
}

void SetNoTexture(CGlobalShaderConstant& constant) {
  devicekit::IBaseTexture* none = nullptr;
  std::memcpy(constant.GetValue(), &none, sizeof none);
  constant.Commit(sizeof none);
}

}  // namespace

void PublishFrameTime(double seconds) {
  // The remainder is taken in double, before narrowing, so a long uptime keeps its fine steps:
  // 5000.25 s is published as 0.25.
  const float time = static_cast<float>(std::fmod(seconds, 1000.0));
  SetFloats(sc::k_fTime, &time, 1);
}

void PublishView(const CViewState& view) {
  // A float4x3 constant is three rows of four floats: the Matrix3x4 as it is.
  SetFloats(sc::k_mViewToWorld, &view.viewToWorld.m[0][0], 12);
  SetFloats(sc::k_mWorldToView, &view.worldToView.m[0][0], 12);
  const Vec3 forward = view.camera.rotation.GetForward();
  const float direction[3] = {forward.x, forward.y, forward.z};
  SetFloats(sc::k_vWorldSpaceCameraDir, direction, 3);
  // Screen views count as non-perspective here, so they publish (0, 1) like orthographic ones.
  const bool perspective = view.mode == ViewMode::kPerspective;
  sc::k_vPerspOrthoMask.SetFloat2(perspective ? 1.0f : 0.0f, perspective ? 0.0f : 1.0f);
  // A screen view leaves both constants below at the values of the last view that set them.
  if (view.mode != ViewMode::kScreen) {
    // Left and top edge, then the steps to the opposite edges: size (1, 0.5) without offset gives
    // (-1, 0.5, 2, -1).
    const float plane[4] = {view.offset.x - view.size.x, view.offset.y + view.size.y, 2.0f * view.size.x,
                            -2.0f * view.size.y};
    SetFloats(sc::k_vFullViewPlane, plane, 4);
    sc::k_vScene_ZRange.SetFloat2(view.nearZ, view.farZ);
  }
}

void ClearDeferredTextureConstants() {
  SetNoTexture(sc::tDeferredNormals);
  SetNoTexture(sc::tDeferredDiffuse);
  SetNoTexture(sc::tDeferredSpecular);
}

}  // namespace qv
