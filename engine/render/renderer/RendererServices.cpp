// CRendererHandle: what answers now (the world-model factory, adapters, display modes, the
// hardware report, the light-bake tool, the null service), the queue lock, render-world sections,
// markers, and the user-interface hooks (RendererHandle.h).
#include <cstdlib>

#include "engine/model/render/ModelRenderObject.h"
#include "engine/render/device/AdapterList.h"
#include "engine/render/handles/OverlayHandle.h"
#include "engine/render/hardware/HardwareReport.h"
#include "engine/render/handles/SceneHandleFactories.h"
#include "engine/render/handles/SceneLightHandles.h"
#include "engine/render/handles/SceneMeshHandle.h"
#include "engine/render/object/WorldModelRenderObject.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/renderer/RendererPost.h"
#include "engine/render/ui/UIRenderer.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/ui/UIMovieView.h"

namespace qv {

namespace {

class CNullRendererService final : public INullRendererService {
 public:
  bool Query(uint32_t /*a*/, uint32_t /*b*/, uint32_t /*c*/) override { return false; }
};

CNullRendererService* g_nullService = nullptr;

void FreeNullService() {
  delete g_nullService;
  g_nullService = nullptr;
}

void RunSectionReference(uint32_t worldId, uint8_t add) {
  CRenderWorld& world = GetRenderWorld();
  if (add != 0) {
    world.AddWorldRef(worldId);
  } else {
    world.ReleaseWorldRef(worldId);
  }
}

void RunMarker(CRenderCommandQueue& ring) { ring.ReadString(); }

void RunNoOp(uint32_t /*word*/) {}

// The view's copies of the frames die with the command, on the render thread, after the draw.
void RunDrawUIMovie(const UIMovieView& view) {
  if (CUIRenderer* renderer = GetUIRenderer()) renderer->DrawMovie(view);
}

// The hook's first call reaches the caller's objects: on a threaded ring it has run when the
// poster goes on.
void WaitForUIRendererCall() {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  if (!ring.IsSingleThreadMode() && ring.IsProducer()) ring.Sync(true);
}

}  // namespace

void CRendererHandle::CreateWorldModelRenderObject(const SceneObjectDesc& desc, CSceneRenderableHandle*& holder) {
  CWorldModelRenderObject::Create(desc, holder);
}

void CRendererHandle::CreateModelRenderObject(const SceneModelInstanceDescription& desc,
                                              CSceneRenderableHandle*& holder) {
  qv::CreateModelRenderObject(desc, holder);
}

void CRendererHandle::CreateMesh(const SceneMeshHandleDescription& desc, CSceneMeshHandle*& holder) {
  CreateSceneMeshHandle(desc, holder);
}

void CRendererHandle::CreatePointLight(const ScenePointLightDescription& desc, CScenePointLightHandle*& holder) {
  CreateScenePointLightHandle(desc, holder);
}

void CRendererHandle::CreateSpotProjector(const SceneSpotProjectorDescription& desc,
                                          CSceneSpotProjectorHandle*& holder) {
  CreateSceneSpotProjectorHandle(desc, holder);
}

void CRendererHandle::CreateCubeProjector(const SceneCubeProjectorDescription& desc,
                                          CSceneCubeProjectorHandle*& holder) {
  CreateSceneCubeProjectorHandle(desc, holder);
}

void CRendererHandle::CreateDirectionalLight(const SceneDirectionalLightDescription& desc,
                                             CSceneDirectionalLightHandle*& holder) {
  CreateSceneDirectionalLightHandle(desc, holder);
}

void CRendererHandle::CreateStaticLightVolume(const SceneStaticLightVolumeDescription& desc,
                                              CSceneStaticLightVolumeHandle*& holder) {
  CreateSceneStaticLightVolumeHandle(desc, holder);
}

void CRendererHandle::CreateOverlay(COverlayHandle** result, ICountedTextureObject* textureSource,
                                    CRenderProxy* block, uint8_t layer, uint8_t priority) {
  if (result == nullptr) return;
  *result = CreateOverlayHandle(textureSource, block, layer, priority);
}

bool CRendererHandle::AdapterSupportsRenderer(const char* adapterName) {
  return qv::AdapterSupportsRenderer(adapterName);
}

bool CRendererHandle::GetHardwareReport(HardwareReport* report, uint8_t flag) {
  return FillHardwareReport(report, flag == 0);
}

INullRendererService* CRendererHandle::GetNullInterface() {
  if (g_nullService == nullptr) {
    g_nullService = new CNullRendererService;
    std::atexit(&FreeNullService);
  }
  return g_nullService;
}

DeviceSettings* CRendererHandle::GetDisplayModes() { return GetDisplayModeList(); }

void CRendererHandle::FreeDisplayModes(DeviceSettings* list) { FreeDisplayModeList(list); }

void CRendererHandle::LockCommandQueue() { GetRenderCommandQueue().ClaimProducer(); }

void CRendererHandle::UnlockCommandQueue() { GetRenderCommandQueue().ReleaseProducer(); }

void CRendererHandle::SetSectionReference(uint32_t worldId, uint8_t add) {
  PostToRenderer(&RunSectionReference, worldId, add);
}

void CRendererHandle::SetSectionFlag0(uint32_t groupKey, uint8_t on) {
  PostToRenderer(+[](uint32_t key, uint8_t value) { GetRenderWorld().SetSectionGroupBit0(key, value != 0); },
                 groupKey, on);
}

void CRendererHandle::SetSectionFlag1(uint32_t groupKey, uint8_t on) {
  PostToRenderer(+[](uint32_t key, uint8_t value) { GetRenderWorld().SetSectionGroupBit1(key, value != 0); },
                 groupKey, on);
}

void CRendererHandle::PostMarker(const char* text) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.PostCall(&RunMarker);
  ring.QueueString(text);
  ring.Kick();
}

void CRendererHandle::PostNoOp(uint32_t word) { PostToRenderer(&RunNoOp, word); }

void CRendererHandle::PostNoOp2(uint32_t word) { PostToRenderer(&RunNoOp, word); }

void CRendererHandle::DrawUIMovie(uikit::IMovie* movie, CUIMovie* wrapper) {
  if (movie == nullptr) return;
  // The movie and its wrapper belong to the game thread: what is drawn is copied from them now.
  PostToRenderer(&RunDrawUIMovie, MakeUIMovieView(movie, wrapper));
}

void CRendererHandle::SetUIRenderCallback(UIRenderCallback callback, void* userValue) {
  // A null callback is posted too: the hook must forget a caller that is going away, or a later
  // texture change would call into it.
  PostToRenderer(&CRendererHandle::RunUIRenderCallback, this, callback, userValue);
  WaitForUIRendererCall();
}

void CRendererHandle::RunUIRenderCallback(CRendererHandle* self, UIRenderCallback callback, void* userValue) {
  // Kept for the user-interface renderers of later starts (OnUIRendererStarted).
  self->renderSide_.uiCallback = callback;
  self->renderSide_.uiUserValue = userValue;
  if (CUIRenderer* renderer = GetUIRenderer()) renderer->SetRenderCallback(callback, userValue);
}

void CRendererHandle::RunPassUIRenderCallback(CRendererHandle* self) {
  if (CUIRenderer* renderer = GetUIRenderer()) {
    renderer->SetRenderCallback(self->renderSide_.uiCallback, self->renderSide_.uiUserValue);
  }
}

void CRendererHandle::OnUIRendererStarted() {
  PostToRenderer(&CRendererHandle::RunPassUIRenderCallback, this);
  WaitForUIRendererCall();
}

}  // namespace qv
