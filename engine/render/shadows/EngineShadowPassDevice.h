// CEngineShadowPassDevice: the shadow passes' device seam over the engine: the view's target set
// bound in the shadow-map layout (4, clear colour white) and the mask layout (5), slot clears,
// depth bias, the batch queue drawn with the shadow-map pass group and ShadowDrawCallback, the
// mask's global constants and textures, and its full-screen pass with the system resources'
// shadow-mask material through the draw-primitive renderer.
//
// Threads: render thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/render/sceneframe/RenderMarker.h"
#include "engine/render/shadows/ShadowPassDevice.h"
#include "engine/render/targets/TargetBinding.h"

namespace qv {

class CRenderBatchQueue;
class IBatchDrawBackend;
struct CViewState;

// The layout that binds the screen-space shadow mask.
inline constexpr int32_t kTargetLayoutShadowMask = 5;

class CEngineShadowPassDevice final : public IShadowPassDevice {
 public:
  // `viewRect`: the view's rectangle in pixels (the mask's viewport, moved by the target's origin);
  // `backend`: the queue's back end, which the shadow pass's object transform goes through (null:
  // straight into the global constant).
  CEngineShadowPassDevice(const BoundTargetRecord& target, CRenderBatchQueue& queue, const CViewState& view,
                          const PixelRect& viewRect, IBatchDrawBackend* backend = nullptr)
      : target_(target), queue_(queue), view_(view), viewRect_(viewRect), backend_(backend) {}

  bool BindShadowMapLayout() override;
  void ClearShadowSlot(uint32_t slot) override;
  void SetDepthBias(float bias, float slopeScale) override;
  void DrawCasters(const Matrix4& shadowMatrix) override;
  void ClearCasters() override;
  void ForgetBinding() override;
  bool BindMaskLayout() override;
  void BeginMaskDraw() override;
  void EndMaskDraw() override;
  void SetMaskConstants(const ShadowMaskConstants& constants, const Matrix4& worldToClip,
                        const Vec3& eye) override;
  void BindShadowMapTextures(bool bind) override;
  void DrawMask(bool singleCascade) override;
  void BeginMarker(const char* name) override;
  void EndMarker() override;

 private:
  const BoundTargetRecord& target_;
  CRenderBatchQueue& queue_;
  const CViewState& view_;
  PixelRect viewRect_;
  IBatchDrawBackend* backend_;
  std::vector<std::unique_ptr<CRenderMarker>> markers_;  // the open ones, innermost last
};

}  // namespace qv
