// The headless renderer's frame, target and view brackets (HeadlessRenderer.h): each operation
// posts its render state machine operation; the back buffer's render-target set lives here too.
#include "engine/render/customdraw/CustomDrawMemory.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/headless/HeadlessRenderer.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/states/TargetClears.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/resource/core/ResourceMgr.h"

namespace qv {

namespace {

bool RunEndFrame() { return GetRenderStateMachine().EndFrame(); }
bool RunEndTarget(uint32_t flags) { return GetRenderStateMachine().EndTarget(flags); }
bool RunEndView() { return GetRenderStateMachine().EndView(); }

bool RunPerspectiveView(RigidTransform camera, float fovX, float fovY, NormalisedRect rect, float nearZ,
                        float farZ) {
  return GetRenderStateMachine().SetPerspectiveView(camera, fovX, fovY, rect, nearZ, farZ);
}

bool RunOrthoView(RigidTransform camera, ViewPair halfSize, NormalisedRect rect, float nearZ, float farZ) {
  return GetRenderStateMachine().SetOrthoView(camera, halfSize, rect, nearZ, farZ);
}

bool RunScreenView(NormalisedRect rect) { return GetRenderStateMachine().SetScreenView(rect); }

// Posts one command and publishes it; false when the ring refused it.
template <typename... Args>
bool Post(Args&&... args) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.PostCall(std::forward<Args>(args)...);
  return ring.Kick();
}

}  // namespace

CRenderTargetSet* CHeadlessRenderer::BackBufferSet() {
  if (backBufferSet_ != nullptr) return backBufferSet_;
  const CRenderDevice& device = GetRenderDevice();
  if (device.GetDevice() == nullptr) return nullptr;
  const devicekit::PresentParameters& present = device.GetPresentParameters();
  // A set that cannot be made is tried again by the next frame that needs it.
  CreateRenderTargetSet(present.backBufferWidth, present.backBufferHeight, target_flags::kBackBuffer,
                        devicekit::Format::A8R8G8B8, backBufferSet_);
  return backBufferSet_;
}

void CHeadlessRenderer::RunSuspend(CHeadlessRenderer* renderer) {
  // Its size is the back buffer's, which a reset may change: the next frame makes it again.
  if (CRenderTargetSet* set = std::exchange(renderer->backBufferSet_, nullptr)) set->Release();
  // The main thread works on the device next (the render thread takes the context back with its
  // next frame).
  GetRenderDevice().ReleaseThreadContext();
}

void CHeadlessRenderer::HandDeviceToMainThread() {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.ClaimProducer();
  ring.PostCall(&CHeadlessRenderer::RunSuspend, this);
  ring.Flush();
}

void CHeadlessRenderer::RunFrameStart(double seconds) {
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueRender, -1.0);
  GetRenderStateMachine().BeginFrame(seconds);
}

bool CHeadlessRenderer::BeginFrame() {
  if (released_) return false;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  // The render thread finishes the previous frame; meanwhile the threads waiting to post have
  // their turn.
  if (ring.IsProducer()) ring.Sync(false);
  FlipCustomDrawMemory();
  frameOpened_ = true;
  Post(&CHeadlessRenderer::RunFrameStart, gameSeconds_);
  return true;
}

bool CHeadlessRenderer::EndFrame() {
  Post(&RunEndFrame);
  return true;
}

void CHeadlessRenderer::RunSetTarget(CHeadlessRenderer* renderer, TRenderRef<CRenderTargetSet> set,
                                     int32_t layout, uint32_t flags, IntPair origin, uint8_t extra) {
  CRenderTargetSet* target = set ? set.Get() : renderer->BackBufferSet();
  GetRenderStateMachine().SetTarget(target, layout, flags, origin, extra);
}

bool CHeadlessRenderer::BeginTarget(CRenderTargetSet* set, int32_t layout, uint32_t flags,
                                    const IntPair* origin, uint8_t extra) {
  if (set != nullptr) {
    targetWidth_ = set->GetWidth();
    targetHeight_ = set->GetHeight();
  } else {
    const devicekit::PresentParameters& present = GetRenderDevice().GetPresentParameters();
    targetWidth_ = present.backBufferWidth;
    targetHeight_ = present.backBufferHeight;
  }
  Post(&CHeadlessRenderer::RunSetTarget, this, TRenderRef<CRenderTargetSet>(set), layout, flags,
       origin != nullptr ? *origin : IntPair{}, extra);
  return true;
}

bool CHeadlessRenderer::EndTarget(uint32_t flags) {
  targetWidth_ = 0;
  targetHeight_ = 0;
  Post(&RunEndTarget, flags);
  return true;
}

bool CHeadlessRenderer::GetTargetSize(uint32_t* width, uint32_t* height) {
  if (width != nullptr) *width = targetWidth_;
  if (height != nullptr) *height = targetHeight_;
  return targetWidth_ != 0 && targetHeight_ != 0;
}

bool CHeadlessRenderer::BeginPerspectiveView(const RigidTransform& camera, float fovX, float fovY,
                                             const NormalisedRect& rect, float nearZ, float farZ) {
  Post(&RunPerspectiveView, camera, fovX, fovY, rect, nearZ, farZ);
  CollectCustomDrawData(camera);
  return true;
}

bool CHeadlessRenderer::BeginOrthoView(const RigidTransform& camera, const ViewPair& halfSize,
                                       const NormalisedRect& rect, float nearZ, float farZ) {
  Post(&RunOrthoView, camera, halfSize, rect, nearZ, farZ);
  return true;
}

bool CHeadlessRenderer::BeginScreenView(const NormalisedRect& rect) {
  Post(&RunScreenView, rect);
  return true;
}

bool CHeadlessRenderer::EndView() {
  Post(&RunEndView);
  return true;
}

void CHeadlessRenderer::RunClear(uint32_t flags, uint32_t colour) {
  const CRenderStateMachine& machine = GetRenderStateMachine();
  const CRenderTargetSet* set = machine.GetTarget().set.Get();
  if (machine.GetState() != RenderMachineState::kViewSet || set == nullptr) return;
  ClearTarget(flags, colour, *set, nullptr);
}

bool CHeadlessRenderer::Clear(uint32_t flags, uint32_t colour) {
  Post(&CHeadlessRenderer::RunClear, flags, colour);
  return true;
}

}  // namespace qv
