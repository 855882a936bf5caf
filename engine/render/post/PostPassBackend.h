// The seam between the post effects and the renderer: every bind, resolve, draw and marker of a
// post pass goes through one IPostPassBackend. The default one is the render state machine's view
// binds (BindViewTarget, ResolveViewTarget, BindViewTargetRecord, ...), the draw primitives'
// screen pass with the system resources' materials, and the device's debug markers. Tests
// install a recording one to see each pass's material, target and technique in order.
//
// Threads: render thread. SetPostPassBackend while no post pass runs; the backend must outlive
// its use.
#pragma once

#include <cstdint>

#include "engine/render/targets/TargetBinding.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

class CParameterBlock;
class CRenderTargetSet;

// The materials of the post passes. The velocity pass draws a material slot that nothing fills:
// its draws draw nothing.
// clang-format off
enum class PostMaterial : uint8_t {
  kDepthDownscale, kSsao, kSsaoBlurHorizontal, kSsaoBlurVertical, kSsaoBlend,
  kBloomDecodeAndDownsample, kBloomDownsample, kBloomBlurHorizontal, kBloomBlurVertical, kBloomCombine,
  kBloomBlend, kRadialBlurFilter, kRadialBlurBlur, kRadialBlurBlurHorizontal, kRadialBlurBlurVertical,
  kDofColorDownsample, kDofNearCircleOfConfusion, kDofGaussianBlur, kDofApplyDepthOfField, kFogOverlay,
  kVelocity,
};
// clang-format on
// "depth_downscale.mat", ...; "(velocity)" for the unfilled slot.
const char* PostMaterialName(PostMaterial material);

// The bound target record an effect saves at its start and binds back at its end, with the
// layout its set was bound in.
struct SavedPostTarget {
  BoundTargetRecord record;
  int32_t layout = 0;
};

class IPostPassBackend {
 public:
  virtual ~IPostPassBackend() = default;

  virtual RenderMachineState GetState() = 0;
  virtual SavedPostTarget SaveTarget() = 0;
  virtual bool RestoreTarget(const SavedPostTarget& saved) = 0;
  // Binds the set inside the view in the layout; non-zero clear flags clear it.
  virtual bool BindTarget(CRenderTargetSet* set, int32_t layout, uint32_t clearFlags) = 0;
  virtual bool ResolveTarget(uint32_t flags) = 0;
  // Forgets the bound set's binding without touching the device.
  virtual bool ForgetTarget() = 0;
  virtual bool CopyViewToLastFrame() = 0;
  virtual void BindFrameMapConstants(CRenderTargetSet& set) = 0;
  virtual void ClearFrameMapConstants() = 0;
  // One full-screen pass of the material over the bound target.
  virtual void DrawPass(PostMaterial material, const CParameterBlock* block, uint32_t technique) = 0;
  virtual void BeginMarker(const char* name) = 0;
  virtual void EndMarker() = 0;
};

IPostPassBackend& GetDefaultPostPassBackend();
// Never null: the installed backend, else the default one.
IPostPassBackend& GetPostPassBackend();
// Null puts the default one back.
void SetPostPassBackend(IPostPassBackend* backend);

// A marker around a scope of post passes.
class ScopedPostMarker {
 public:
  explicit ScopedPostMarker(const char* name) : backend_(GetPostPassBackend()) { backend_.BeginMarker(name); }
  ~ScopedPostMarker() { backend_.EndMarker(); }
  ScopedPostMarker(const ScopedPostMarker&) = delete;
  ScopedPostMarker& operator=(const ScopedPostMarker&) = delete;

 private:
  IPostPassBackend& backend_;
};

}  // namespace qv
