#include "engine/render/headless/HeadlessRenderer.h"

#include "engine/render/device/RenderDevice.h"
#include "engine/render/material/MaterialReference.h"
#include "engine/render/object/WorldModelRenderObject.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scenereport/SceneReport.h"
#include "engine/render/states/TargetClears.h"
#include "engine/render/thread/RenderThreadReport.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/ui/UIMovie.h"

namespace qv {

CHeadlessRenderer::CHeadlessRenderer(PresentClock clock) : pacer_(clock) { RendererHookTable(hooks_); }

CHeadlessRenderer::~CHeadlessRenderer() {
  // A renderer dropped without ShutdownVideo must not leave its render thread running, nor its
  // back buffer's set past the device.
  if (created_) {
    HandDeviceToMainThread();
    hooks_.destroy();
  }
}

void CHeadlessRenderer::Sync() { GetRenderCommandQueue().Sync(false); }

void CHeadlessRenderer::SetTime(uint32_t frameMs, double gameSeconds) {
  frameMs_ = frameMs;
  gameSeconds_ = gameSeconds;
}

void CHeadlessRenderer::DrawOwnFrame(uint32_t clearColour, double seconds) {
  CRenderStateMachine& machine = GetRenderStateMachine();
  if (!machine.BeginFrame(seconds)) return;
  CRenderTargetSet* set = BackBufferSet();
  if (set != nullptr && machine.SetTarget(set, 0, 0, IntPair{}, 0)) {
    if (machine.SetScreenView(NormalisedRect{})) {
      ClearTarget(devicekit::clear::kTarget, clearColour, *set, nullptr);
      machine.EndView();
    }
    machine.EndTarget(0);
  }
  machine.EndFrame();
}

void CHeadlessRenderer::RunPresent(CHeadlessRenderer* renderer, bool ownFrame, uint32_t clearColour,
                                   double seconds) {
  if (ownFrame) {
    GetResourceMgr().FinalizePendingResources(kFinalizeQueueRender, -1.0);
    renderer->DrawOwnFrame(clearColour, seconds);
  }
  CountRenderFrame();
  RecordSceneBeforePresent(GetRenderFrameCount());
  // Only a frame that closed all its brackets is shown.
  if (GetRenderStateMachine().GetState() != RenderMachineState::kDeviceReady) return;
  renderer->deviceLost_.store(!GetRenderDevice().Present(), std::memory_order_release);
}

bool CHeadlessRenderer::Present(uint8_t /*flags*/) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  const bool ownFrame = !frameOpened_;
  frameOpened_ = false;
  // Without a frame of the game's, the present starts one as BeginFrame does: the render thread
  // finishes the previous frame, and meanwhile the ring goes to every thread waiting to post
  // (loader and game-module threads). The main thread owns the ring from the client's start-up
  // on; without this turn those threads would wait until shutdown.
  if (ownFrame && ring.IsProducer()) ring.Sync(false);
  if (released_) return false;  // no frame to run, nothing to show or pace
  ring.PostCall(&CHeadlessRenderer::RunPresent, this, ownFrame, clearColour_, gameSeconds_);
  ring.Kick();
  if (settings_.vsync == 0 || GetRenderDevice().PresentWaitsForVerticalBlank()) {
    // Unpaced presents (or paced by the display itself): a later switch back to pacing starts
    // from its own first present.
    pacer_.Restart();
    return true;
  }
  pacer_.WaitForRefresh();
  return true;
}

void CHeadlessRenderer::SetUIRenderCallback(UIRenderCallback callback, void* userValue) {
  uiCallback_ = callback;
  uiUserValue_ = userValue;
  if (callback != nullptr && uiTexturesAvailable_) TellUIHook();
}

void CHeadlessRenderer::SetUITexturesAvailable(bool available) {
  if (uiTexturesAvailable_ == available) return;
  uiTexturesAvailable_ = available;
  TellUIHook();
}

void CHeadlessRenderer::TellUIHook() {
  if (uiCallback_ != nullptr) uiCallback_(uiTexturesAvailable_ ? &uiTextures_ : nullptr, uiUserValue_);
}

void CHeadlessRenderer::DrawUIMovie(uikit::IMovie* movie, CUIMovie* wrapper) {
  if (movie == nullptr) return;
  constexpr size_t kKeptDraws = 64;
  if (uiDraws_.size() >= kKeptDraws) uiDraws_.erase(uiDraws_.begin());
  HeadlessUIDrawRecord record;
  record.wrapper = wrapper;
  record.movie = movie->CapturedFrame();
  CUITextManager* text = wrapper != nullptr ? wrapper->GetTextManager() : nullptr;
  if (text != nullptr) {
    if (uikit::ITextManager* layer = text->GetKitLayer(true)) record.firstTextLayer = layer->CapturedFrame();
    if (uikit::ITextManager* layer = text->GetKitLayer(false))
      record.secondTextLayer = layer->CapturedFrame();
  }
  uiDraws_.push_back(std::move(record));
}

CMaterialReference* CHeadlessRenderer::LoadMaterial(const char* name) { return CMaterialReference::Create(name); }

void CHeadlessRenderer::ReleaseMaterial(CMaterialReference* material) {
  if (material != nullptr) material->Release();
}

void CHeadlessRenderer::CreateWorldModelRenderObject(const SceneObjectDesc& desc, CSceneRenderableHandle*& out) {
  CWorldModelRenderObject::Create(desc, out);
}

namespace {

void RunSectionReference(uint32_t worldId, uint8_t add) {
  CRenderWorld& world = GetRenderWorld();
  if (add != 0) {
    world.AddWorldRef(worldId);
  } else {
    world.ReleaseWorldRef(worldId);
  }
}

}  // namespace

void CHeadlessRenderer::SetSectionReference(uint32_t worldId, uint8_t add) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.PostCall(&RunSectionReference, worldId, add);
  ring.Kick();
}

QV_REGISTER_INTERFACE(CHeadlessRenderer, "IRenderer.Default");

}  // namespace qv
