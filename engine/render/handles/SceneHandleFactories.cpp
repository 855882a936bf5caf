/*
 * Builds handles on the calling thread and gives them out in two ways. Scene-object handles go
 * through one template, which makes the handle and lets the holder take its first reference.
 * Overlay handles are returned directly, already counted, once their item's insertion has been
 * posted.
 */
#include "engine/render/handles/SceneHandleFactories.h"

#include "engine/render/handles/OverlayHandle.h"
#include "engine/render/handles/SceneLightHandles.h"
#include "engine/render/handles/SceneMeshHandle.h"
#include "engine/render/overlay/OverlayItem.h"
#include "engine/render/proxy/RenderProxy.h"
#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

// The scene object reads the creation stamp from the scene context as it is built.
template <typename Handle, typename Description>
void Create(const Description& description, Handle*& holder) {
  // A new scene handle has count 0, so the holder's reference takes it to 1, and dropping that one
  // reference later starts its destruction.
  RefPtrAssignScene(holder, new Handle(description));
}

}  // namespace

void CreateSceneMeshHandle(const SceneMeshHandleDescription& description, CSceneMeshHandle*& holder) {
  Create(description, holder);
}

void CreateScenePointLightHandle(const ScenePointLightDescription& description, CScenePointLightHandle*& holder) {
  Create(description, holder);
}

void CreateSceneSpotProjectorHandle(const SceneSpotProjectorDescription& description,
                                    CSceneSpotProjectorHandle*& holder) {
  Create(description, holder);
}

void CreateSceneCubeProjectorHandle(const SceneCubeProjectorDescription& description,
                                    CSceneCubeProjectorHandle*& holder) {
  Create(description, holder);
}

void CreateSceneDirectionalLightHandle(const SceneDirectionalLightDescription& description,
                                       CSceneDirectionalLightHandle*& holder) {
  Create(description, holder);
}

void CreateSceneStaticLightVolumeHandle(const SceneStaticLightVolumeDescription& description,
                                        CSceneStaticLightVolumeHandle*& holder) {
  Create(description, holder);
}

COverlayHandle* CreateOverlayHandle(ICountedTextureObject* textureSource, CRenderProxy* block, uint8_t layer,
                                    uint8_t priority) {
  // The item is given the proxy's block, not the proxy, and a null proxy becomes a null block.
  auto* item = new COverlayItem(textureSource, block != nullptr ? block->GetBlock() : nullptr, layer, priority);
  CRenderCommandQueue& queue = GetRenderCommandQueue();
  // Posted before the handle exists, so a setter called through the handle queues behind the
  // insertion.
  queue.PostCall(&COverlayList::Insert, item);
  queue.Kick();
  return new COverlayHandle(item);
}

}  // namespace qv
