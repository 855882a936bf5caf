// Scene-object handles with the render thread running the process ring: a release right after a
// setter runs the setter first and the deletion after it; a game thread creating, changing,
// reading and releasing handles while the render thread runs them (ThreadSanitizer run).
#include <atomic>
#include <thread>
#include <vector>

#include "engine/render/handles/SceneHandleFactories.h"
#include "engine/render/handles/SceneLightHandles.h"
#include "engine/render/handles/SceneMeshHandle.h"
#include "tests/render/handles/HandleTestSupport.h"

namespace qv::test {
namespace {

// A renderable scene object that writes down, as it dies, its position and the thread it dies on.
struct Death {
  // A copy of the value, so it can still be read after the scene object is gone.
  Vec3 position;
  std::thread::id thread;
};

class RecordingScene final : public CSceneRenderable {
 public:
  // Links itself into the object ring, as no factory does it here. The post comes last in the
  // constructor, when base and member are set up, because the render thread may run it at once.
  RecordingScene(const SceneRenderableDescription& description, std::vector<Death>* deaths)
      : CSceneRenderable(kSceneRenderableMesh, description), deaths_(deaths) {
    PostRingLink();
  }
  // The body runs before the base destructor, so the transform can still be read. The list has no
  // lock: the render thread appends to it, and the test reads it after joining that thread.
  ~RecordingScene() override { deaths_->push_back({GetTransform().position, std::this_thread::get_id()}); }

 private:
  std::vector<Death>* deaths_;
};

class RecordingHandle final : public CSceneRenderableHandle {
 public:
  // The base is initialised before scene_, so it receives the address of an object not yet
  // constructed and may keep the pointer but not use it.
  explicit RecordingHandle(std::vector<Death>* deaths)
      : CSceneRenderableHandle(&scene_), scene_(SceneRenderableDescription{}, deaths) {}

 private:
  // Private, so a handle cannot be deleted or put on the stack directly and has to go through
  // Release. Destroying the handle destroys the embedded scene, which records the death.
  ~RecordingHandle() override = default;
  alignas(16) RecordingScene scene_;
};

// Runs the process ring on a thread of its own for the fixture's lifetime.
class RenderThreadTest : public HandleTest {
 protected:
  // Leaves single-thread mode before the thread starts. The loop ends when ExecuteOne returns
  // false, which StopRenderThread brings about.
  void StartRenderThread() {
    CRenderCommandQueue& ring = GetRenderCommandQueue();
    ring.SetSingleThreadMode(false);
    render_ = std::thread([&ring, this] {
      CRenderCommandQueue::SetThreadKind(kThreadKindRender);
      renderId_ = std::this_thread::get_id();
      while (ring.ExecuteOne()) {
      }
    });
  }
  // The stop is queued behind the commands already posted, so after the join they have all run and
  // what they wrote can be read without a lock. A test that started the thread must call this,
  // since destroying a joinable std::thread ends the process.
  void StopRenderThread() {
    GetRenderCommandQueue().PostStop();
    render_.join();
  }

  std::thread render_;
  std::thread::id renderId_;
};

TEST_F(RenderThreadTest, ReleaseRightAfterASetterRunsTheSetterFirst) {
  constexpr int kHandles = 300;
  std::vector<Death> deaths;
  StartRenderThread();
  for (int i = 0; i < kHandles; ++i) {
    CSceneRenderableHandle* handle = nullptr;
    // A new handle starts without a reference; the assignment adds the first, and the one Release
    // below is therefore the last.
    RefPtrAssignScene(handle, static_cast<CSceneRenderableHandle*>(new RecordingHandle(&deaths)));
    handle->SetPosition({static_cast<float>(i), 1, 2});
    handle->Release();
  }
  StopRenderThread();
  ASSERT_EQ(deaths.size(), static_cast<size_t>(kHandles));
  // Position x equals the loop index, so entry i shows both that the setter ran before its own
  // deletion and that the handles died in the order of their release.
  for (int i = 0; i < kHandles; ++i) {
    EXPECT_EQ(deaths[i].position, (Vec3{static_cast<float>(i), 1, 2})) << i;
    EXPECT_EQ(deaths[i].thread, renderId_) << i;
  }
  EXPECT_EQ(GetSceneContext().GetObjectRing().GetCount(), 0u);
}

TEST_F(RenderThreadTest, GameThreadDrivesHandlesWhileTheRenderThreadRuns) {
  constexpr int kRounds = 200;
  // One owner serves all rounds and is called on the render thread, so its events are read after
  // StopRenderThread.
  RecordingMeshOwner owner(kSceneMeshNotifyValueChange | kSceneMeshNotifyDestroyed);
  StartRenderThread();
  int destroyedExpected = 0;
  for (int round = 0; round < kRounds; ++round) {
    SceneMeshHandleDescription meshDescription;
    meshDescription.callback = &owner;
    meshDescription.placed = true;
    meshDescription.boundsKind = SceneMeshBoundsKind::kBox;
    meshDescription.localBox = Aabb{Vec3{-1, -1, -1}, Vec3{1, 1, 1}};
    CSceneMeshHandle* mesh = nullptr;
    CreateSceneMeshHandle(meshDescription, mesh);
    CSceneSpotProjectorHandle* spot = nullptr;
    CreateSceneSpotProjectorHandle({}, spot);

    // The index alternates between 0 and 1, and the value starts at 1, so each set is a real
    // change from 0.
    mesh->SetOwnerValue(round & 1, static_cast<uint32_t>(round) + 1);
    mesh->SetRigidTransform(RigidTransform(Vec3{static_cast<float>(round), 0, 0}, Quaternion{0, 0, 0, 1}));
    // Rounds 0, 10, 20 and so on get a query; in the others the update meets a mesh without one.
    if (round % 10 == 0) mesh->CreateOcclusionQuery();
    mesh->UpdateOcclusionQuery();
    // How far the render thread has come decides the value, so just its lower bound can be
    // checked.
    EXPECT_GE(mesh->GetOcclusionResult(), 0.0f);
    EXPECT_EQ(mesh->GetType(), kRenderableTypeMesh);
    spot->SetTexture("textures\\spot.tex");
    spot->SetRange(static_cast<float>(round));
    EXPECT_EQ(spot->GetKind(), kSceneHandleKindLight);
    mesh->ClearOwnerValue(round & 1);

    spot->Release();
    mesh->Release();
    ++destroyedExpected;
  }
  StopRenderThread();
  int destroyed = 0;
  // The list also holds value changes, so the destruction entries are picked out; there must be
  // one for each of the 200 rounds.
  for (const std::string& event : owner.events) destroyed += event == "destroyed" ? 1 : 0;
  EXPECT_EQ(destroyed, destroyedExpected);
  EXPECT_EQ(GetSceneContext().GetObjectRing().GetCount(), 0u);
}

}  // namespace
}  // namespace qv::test
