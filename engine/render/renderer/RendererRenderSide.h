// What the renderer handle's commands call on the render thread: the render state machine's
// brackets, the clear and the present of the device, the scene view, the captures, the bake and the
// gamma update. The default side (GetDefaultRendererRenderSide) is the real state machine and
// device, the scene view, the capture tools (engine/render/capture) over the device's render step
// and the bake (engine/render/lightbake); tests install a recording side to see what each command
// carried, in order.
//
// Threads: the side's operations run on the render thread (inline while the ring is
// single-threaded). SetRendererRenderSide: the ring's producer, while the ring is drained.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {

class CRenderTargetSet;
class CSceneObject;
struct IntPair;
struct NormalisedRect;
struct ViewPair;

class IRendererRenderSide {
 public:
  virtual ~IRendererRenderSide() = default;

  // The state machine (RenderStateMachine.h). A null set in SetTarget is the back buffer's set.
  virtual bool BeginFrame(double seconds) = 0;
  virtual bool EndFrame() = 0;
  virtual bool SetTarget(CRenderTargetSet* set, int32_t layout, uint32_t flags, const IntPair& origin,
                         uint8_t extra) = 0;
  virtual bool EndTarget(uint32_t flags) = 0;
  virtual bool CopyViewToLastFrame() = 0;
  virtual bool SetPerspectiveView(const RigidTransform& camera, float fovX, float fovY, const NormalisedRect& rect,
                                  float nearZ, float farZ) = 0;
  virtual bool SetOrthoView(const RigidTransform& camera, const ViewPair& halfSize, const NormalisedRect& rect,
                            float nearZ, float farZ) = 0;
  virtual bool SetScreenView(const NormalisedRect& rect) = 0;
  virtual bool EndView() = 0;
  // The clear of the bound target while a view is set (nothing otherwise).
  virtual void Clear(uint32_t flags, uint32_t colour) = 0;
  // When the state machine is device-ready: presents and answers whether the device is lost now;
  // otherwise false (nothing shown).
  virtual bool PresentFindsDeviceLost(uint8_t flags) = 0;

  // The scene and its tools. `objects` null with `count` 0: the whole scene.
  virtual bool RenderSceneView(CSceneObject* const* objects, uint32_t count, const float* viewPoint,
                               const RenderSceneParams& params) = 0;
  virtual bool CaptureCubeMapToFile(double time, const Vec3& position, uint32_t faceSize, float nearZ, float farZ,
                                    const RenderSceneParams& params, const char* fileName) = 0;
  virtual bool CaptureSphereMapToFile(double time, const Vec3& position, const Vec3& axisX, const Vec3& axisY,
                                      const Vec3& axisZ, uint32_t faceSize, uint32_t size, uint32_t samplesPerAxis,
                                      float nearZ, float farZ, const RenderSceneParams& params,
                                      const char* fileName) = 0;
  virtual bool CaptureTiledViewToFile(double time, const RigidTransform& camera, float fovX, float fovY,
                                      float nearZ, float farZ, const RenderSceneParams& params,
                                      uint32_t supersampling, uint32_t guardBorder, uint32_t width,
                                      uint32_t height, const char* fileName) = 0;
  virtual bool CaptureOrthoViewToFile(double time, const RigidTransform& camera, float nearZ, float farZ,
                                      const RenderSceneParams& params, float halfWidth, float halfHeight,
                                      uint32_t width, uint32_t height, const char* fileName) = 0;
  virtual bool SaveTargetSetToFile(const char* fileName, CRenderTargetSet* set) = 0;
  virtual bool SaveFrontBufferToFile(const char* fileName) = 0;
  virtual bool BakeStaticLightVolume(const RigidTransform& volume, const Vec3& halfExtents, uint32_t gridX,
                                     uint32_t gridY, uint32_t gridZ, uint32_t faceSize, float nearZ, float farZ,
                                     const RenderSceneParams& params, const char* fileName) = 0;
  virtual bool UpdateGammaRamp(float gamma, float scale, float offset) = 0;
};

IRendererRenderSide& GetDefaultRendererRenderSide();
// Never null: the installed side, else the default one.
IRendererRenderSide& GetRendererRenderSide();
// Null puts the default side back.
void SetRendererRenderSide(IRendererRenderSide* side);

// The back buffer's render-target set (the back buffer's size, A8R8G8B8): made on the render
// thread by the first frame that needs it after the device was made or restored; null without a
// device or when it cannot be made. Released whenever rendering is suspended (its size follows
// the back buffer, which a reset may change).
CRenderTargetSet* GetBackBufferTargetSet();
void ReleaseBackBufferTargetSet();

}  // namespace qv
