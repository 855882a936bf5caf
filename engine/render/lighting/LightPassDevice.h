// What the deferred light passes need of the device side, as one small interface: binding the
// view's target set in a layout, the saved state blocks of the light passes, stencil clears,
// material draws (full-screen passes and the three volume shapes), the set's textures and markers.
// CDeviceLightPassDevice (below) does it with the render state machine's bound set, the state
// blocks (RenderStateBlocks.h), the draw-primitive renderer and the scene's scoped pass markers;
// tests record the calls instead.
//
// Threads: render thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/params/TextureSources.h"
#include "engine/render/sceneframe/RenderMarker.h"
#include "engine/render/targets/TargetBinding.h"

namespace qv {

class ResourceHandle;

enum class LightStateBlock : uint8_t { kDeferredLighting, kVolumeStencil, kVolumeInside, kVolumeOutside };
enum class LightDrawShape : uint8_t { kScreen, kSphere, kBox, kCone };

class ILightPassDevice {
 public:
  virtual ~ILightPassDevice() = default;
  // The layout the view's set is bound in now (kTargetLayoutNone without a set).
  virtual int32_t GetBoundLayout() = 0;
  // Binds the view's set in the layout without clearing and sets the viewport to the view
  // rectangle; false when the set refuses.
  virtual bool BindLayout(int32_t layout) = 0;
  virtual bool BeginStates(LightStateBlock block) = 0;
  virtual void EndStates(LightStateBlock block) = 0;
  // The stencil of the bound set to 0.
  virtual void ClearStencil() = 0;
  // The material is loaded with its effect bound (else a light using it is skipped, and the
  // engine's device asks for what is missing so that the light draws once it has loaded).
  virtual bool IsMaterialLoaded(ResourceHandle* material) = 0;
  // Full-screen passes go inside this bracket, which fixes the constants every material draw
  // starts from; the pass's own constants are set after opening it.
  virtual void BeginScreenPasses() = 0;
  virtual void EndScreenPasses() = 0;
  // One draw of the material's technique (the light materials' mesh types: 0 stencil marking,
  // 1 cascaded shadow mask, 2 the light's own shadow strip, 3 screen-space mask or none); `flags`
  // is the light's shadow flag, carried for the trace.
  virtual void Draw(LightDrawShape shape, ResourceHandle* material, uint32_t technique, uint32_t flags) = 0;
  // A texture of the view's set by kind (9 the shadow map, 10 the screen-space shadow mask), or null.
  virtual IDeviceTexture* GetTargetTexture(uint32_t kind) = 0;
  // Bound in place of a shadow texture for a light without shadows: the white system texture.
  virtual IDeviceTexture* GetUnshadowedTexture() = 0;
  // What light textures resolve with (the bound set, the frame time).
  virtual ParameterDrawContext GetDrawContext() = 0;
  virtual void BeginMarker(const char* name) = 0;
  virtual void EndMarker() = 0;
};

// The device itself: the render state machine's bound set, its viewport rectangle `viewRect`.
class CDeviceLightPassDevice final : public ILightPassDevice {
 public:
  explicit CDeviceLightPassDevice(const BoundTargetRecord& target, const PixelRect& viewRect)
      : target_(target), viewRect_(viewRect) {}
  // Closes the markers still open, newest first.
  ~CDeviceLightPassDevice() override;
  CDeviceLightPassDevice(const CDeviceLightPassDevice&) = delete;
  CDeviceLightPassDevice& operator=(const CDeviceLightPassDevice&) = delete;

  int32_t GetBoundLayout() override;
  bool BindLayout(int32_t layout) override;
  bool BeginStates(LightStateBlock block) override;
  void EndStates(LightStateBlock block) override;
  void ClearStencil() override;
  bool IsMaterialLoaded(ResourceHandle* material) override;
  void BeginScreenPasses() override;
  void EndScreenPasses() override;
  void Draw(LightDrawShape shape, ResourceHandle* material, uint32_t technique, uint32_t flags) override;
  IDeviceTexture* GetTargetTexture(uint32_t kind) override;
  IDeviceTexture* GetUnshadowedTexture() override;
  ParameterDrawContext GetDrawContext() override;
  void BeginMarker(const char* name) override;
  void EndMarker() override;

 private:
  const BoundTargetRecord& target_;
  PixelRect viewRect_;
  std::vector<std::unique_ptr<CRenderMarker>> markers_;
};

}  // namespace qv
