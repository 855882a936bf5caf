// Setter posts per second from the game thread to a render thread running the process ring: a
// mesh handle's SetPosition and SetTagWord against the same commands written straight onto the
// ring (the same executor on the same scene object, with the same payload). The difference is
// what the handle adds: the virtual call and its forwarding.
#include <benchmark/benchmark.h>

#include <thread>

#include "engine/render/handles/SceneHandleFactories.h"
#include "engine/render/handles/SceneMeshHandle.h"
#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

// A render thread on the process ring and one mesh handle for the length of one benchmark.
class RenderThreadRun {
 public:
  RenderThreadRun() : ring_(GetRenderCommandQueue()) {
    ring_.ClaimProducer();
    CreateSceneMeshHandle(SceneMeshHandleDescription{}, mesh_);
    ring_.SetSingleThreadMode(false);
    render_ = std::thread([this] {
      CRenderCommandQueue::SetThreadKind(kThreadKindRender);
      while (ring_.ExecuteOne()) {
      }
    });
  }
  ~RenderThreadRun() {
    ring_.PostStop();
    render_.join();
    mesh_->Release();
    ring_.ReleaseProducer();
  }
  CRenderCommandQueue& Ring() { return ring_; }
  CSceneMeshHandle& Mesh() { return *mesh_; }

 private:
  CRenderCommandQueue& ring_;
  CSceneMeshHandle* mesh_ = nullptr;
  std::thread render_;
};

void BM_HandleSetPosition(benchmark::State& state) {
  RenderThreadRun run;
  CSceneObjectHandle& handle = run.Mesh();
  float x = 0.0f;
  for (auto _ : state) handle.SetPosition(Vec3{x += 1.0f, 2.0f, 3.0f});
  run.Ring().Sync(true);
  state.SetItemsProcessed(state.iterations());
}

void BM_RingSetPosition(benchmark::State& state) {
  RenderThreadRun run;
  CRenderCommandQueue& ring = run.Ring();
  CSceneObject* scene = &run.Mesh().GetSceneObject();
  float x = 0.0f;
  for (auto _ : state) {
    ring.PostCall(scene, &CSceneObject::SetPosition, Vec3{x += 1.0f, 2.0f, 3.0f});
    ring.Kick();
  }
  ring.Sync(true);
  state.SetItemsProcessed(state.iterations());
}

void BM_HandleSetTagWord(benchmark::State& state) {
  RenderThreadRun run;
  CSceneObjectHandle& handle = run.Mesh();
  uint32_t colour = 0;
  for (auto _ : state) handle.SetTagWord(++colour);
  run.Ring().Sync(true);
  state.SetItemsProcessed(state.iterations());
}

void BM_RingSetTagWord(benchmark::State& state) {
  RenderThreadRun run;
  CRenderCommandQueue& ring = run.Ring();
  CSceneObject* scene = &run.Mesh().GetSceneObject();
  uint32_t colour = 0;
  for (auto _ : state) {
    ring.PostCall(scene, &CSceneObject::SetColorWord, ++colour);
    ring.Kick();
  }
  ring.Sync(true);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_HandleSetPosition)->UseRealTime();
BENCHMARK(BM_RingSetPosition)->UseRealTime();
BENCHMARK(BM_HandleSetTagWord)->UseRealTime();
BENCHMARK(BM_RingSetTagWord)->UseRealTime();

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
