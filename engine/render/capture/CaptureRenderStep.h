// The render step the capture tools and the light-volume bake draw through: one render-target set
// of a given size, frames and views drawn into it, and its colour read back as rows of B, G, R, A
// bytes, top row first (the device's A8R8G8B8 read-back order).
//
// Who calls it: the capture tools (CaptureTools.h) and the static-light-volume bake, on the render
// thread. Tests hand the tools another step (one that evaluates a function of each pixel's view
// ray, with failures injected at chosen calls) so the tools' arithmetic and their bracket handling
// are checked without a device.
//
// Contract
// - The calls follow the render state machine's brackets: BeginFrame (state 1 to 2), BindTarget
//   (2 to 3, the step's set bound and cleared), SetView (3 to 4), ClearView and DrawScene (in 4),
//   EndView (4 to 3), EndTarget (3 to 2), EndFrame (2 to 1). A call in the wrong state answers
//   false and changes nothing. ReadBack works in states 1 to 3, once the view has ended: the bake
//   reads each face back with the target still bound, the cube capture after the target ended and
//   the orthographic capture after its frame.
// - One target at a time: CreateTarget gives back what the step held first; ReleaseTarget (and the
//   step's destruction) gives it back. Every false answer leaves the step holding what it held.
// - Callers close what they opened on every path: CloseCaptureBrackets ends whatever view, target
//   and frame are still open, innermost first.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

class CRenderTargetSet;

// A view as CRenderStateMachine::SetView takes it.
struct CaptureView {
  RigidTransform camera;
  ViewPair size{1.0f, 1.0f};
  ViewPair offset;
  PixelRect rect;
  ViewMode mode = ViewMode::kPerspective;
  float nearZ = 1.0f;
  float farZ = 1000.0f;
};

// The 90-degree perspective view of a square target of `edge` pixels (a cube face).
CaptureView MakeFaceView(const RigidTransform& camera, uint32_t edge, float nearZ, float farZ);

class ICaptureRenderStep {
 public:
  virtual ~ICaptureRenderStep() = default;

  virtual RenderMachineState GetState() const = 0;

  // A set of width x height (the target flags given, A8R8G8B8 colour) and its read-back copy.
  virtual bool CreateTarget(uint32_t width, uint32_t height, uint32_t flags) = 0;
  virtual void ReleaseTarget() = 0;

  virtual bool BeginFrame(double seconds) = 0;
  virtual bool EndFrame() = 0;
  // Binds the step's set (colour layout) and clears it: colour 0, depth 1, stencil 0.
  virtual bool BindTarget() = 0;
  virtual bool EndTarget() = 0;
  virtual bool SetView(const CaptureView& view) = 0;
  // Clears the view's colour (to `colour`, A8R8G8B8), depth and stencil.
  virtual bool ClearView(uint32_t colour) = 0;
  // RenderSceneView of the whole scene with the parameters.
  virtual bool DrawScene(const RenderSceneParams& params) = 0;
  virtual bool EndView() = 0;
  // Copies the set's colour into the read-back copy and its rows into `pixels` (width x 4 bytes
  // each, `rowBytes` apart, top row first).
  virtual bool ReadBack(uint8_t* pixels, uint32_t rowBytes) = 0;
};

// Ends the open view, target and frame of the step (whichever are open), innermost first; each is
// tried once. Answers whether the step is back in state 1.
bool CloseCaptureBrackets(ICaptureRenderStep& step);

// The step over the process's renderer: CRenderStateMachine, RenderSceneView and the device's
// read-back (GetRenderTargetData into a system-memory A8R8G8B8 surface).
class CDeviceCaptureRenderStep final : public ICaptureRenderStep {
 public:
  CDeviceCaptureRenderStep() = default;
  ~CDeviceCaptureRenderStep() override;
  CDeviceCaptureRenderStep(const CDeviceCaptureRenderStep&) = delete;
  CDeviceCaptureRenderStep& operator=(const CDeviceCaptureRenderStep&) = delete;

  RenderMachineState GetState() const override;
  bool CreateTarget(uint32_t width, uint32_t height, uint32_t flags) override;
  void ReleaseTarget() override;
  bool BeginFrame(double seconds) override;
  bool EndFrame() override;
  bool BindTarget() override;
  bool EndTarget() override;
  bool SetView(const CaptureView& view) override;
  bool ClearView(uint32_t colour) override;
  bool DrawScene(const RenderSceneParams& params) override;
  bool EndView() override;
  bool ReadBack(uint8_t* pixels, uint32_t rowBytes) override;

  CRenderTargetSet* GetTargetSet() const { return set_; }

 private:
  CRenderTargetSet* set_ = nullptr;
  devicekit::ISurface* readback_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

// Copies the colour (level 0) of a render target into a new system-memory A8R8G8B8 surface of its
// size and its rows into `pixels` (width x 4 bytes each, `rowBytes` apart, top row first). False
// without a device or on any device failure.
bool ReadBackTargetSurface(devicekit::ISurface* target, uint32_t width, uint32_t height, uint8_t* pixels,
                           uint32_t rowBytes);

}  // namespace qv
