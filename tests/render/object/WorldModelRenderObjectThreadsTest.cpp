// World models' render objects made on the game thread while the render thread runs the ring and,
// between any two commands, relinks every scene object of the context (as a world's data entering
// the render world does). The render thread must never meet an object that is still being built
// on the game thread (ThreadSanitizer run); every object is linked into the ring and leaves it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/render/object/WorldModelRenderObject.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/resource/objres/CollisionElement.h"

namespace qv {
namespace {

TEST(WorldModelRenderObjectThreads, TheRenderThreadMeetsOnlyWholeObjects) {
  constexpr int kObjects = 400;
  CScopedSceneContext scene;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.ClaimProducer();
  ring.SetSingleThreadMode(false);
  std::thread render([&ring] {
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    while (ring.ExecuteOne()) RelinkAllSceneObjects();
  });

  CollisionElement element;
  element.halfExtents = {1, 2, 3};
  std::vector<CSceneRenderableHandle*> objects;
  for (int i = 0; i < kObjects; ++i) {
    SceneObjectDesc desc;  // enabled: placed, so each relink computes its bounds
    desc.transform.position = {static_cast<float>(i), 0, 0};
    desc.element = &element;
    objects.push_back(nullptr);
    CWorldModelRenderObject::Create(desc, objects.back());
    // Let the render thread catch up, so its next relink meets the newest object with nothing
    // posted after that object's construction (which would order the two threads).
    while (!ring.IsDrained()) std::this_thread::yield();
  }
  ring.Sync(true);
  const uint32_t linked = scene.Get().GetObjectRing().GetCount();
  for (CSceneRenderableHandle* object : objects) object->Release();
  ring.PostStop();
  render.join();
  ring.ReleaseProducer();
  EXPECT_EQ(linked, static_cast<uint32_t>(kObjects));
  EXPECT_EQ(scene.Get().GetObjectRing().GetCount(), 0u);
}

}  // namespace
}  // namespace qv
