// The scene's process-wide state, reached through one pointer: the global ring of scene objects,
// the creation stamp given to new scene objects, the render world (sections and object links),
// the occlusion-query pool and the culling code's scratch polygons. Everything the scene code
// would otherwise keep in statics lives here, so a test builds a fresh context, runs, and drops
// it without leaving state behind for the next test.
//
// Contract
// - GetSceneContext() never answers null: the installed context, else the process default, made
//   on first use and torn down at exit (after the renderer stopped).
// - CScopedSceneContext makes a fresh context and installs it for its own lifetime, putting the
//   previous one back when it ends. Tests use it; the renderer uses the default.
// - The members are the render thread's (in single-thread mode: the thread that kicks the ring),
//   except the creation stamp, which the game thread writes (SetSceneObjectTimestamp) and reads
//   when it constructs scene objects.
// - Destroying a context that still holds linked objects or world data frees their link nodes;
//   the objects themselves belong to their owners and must be gone first.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace qv {

class CRenderWorld;
class COcclusionQueryPool;
class CSceneObjectRing;
struct CullingScratch;

class CSceneContext {
 public:
  CSceneContext();
  ~CSceneContext();
  CSceneContext(const CSceneContext&) = delete;
  CSceneContext& operator=(const CSceneContext&) = delete;

  CRenderWorld& GetRenderWorld() { return *renderWorld_; }
  // The global ring of all scene objects (RelinkAllSceneObjects walks it).
  CSceneObjectRing& GetObjectRing() { return *objectRing_; }
  // Built on first use (the pool of 128 occlusion-query slots).
  COcclusionQueryPool& GetOcclusionQueryPool();
  CullingScratch& GetCullingScratch() { return *cullingScratch_; }

  // Milliseconds; what SetSceneObjectTimestamp stored last.
  uint32_t GetCreationStamp() const { return creationStamp_.load(std::memory_order_relaxed); }
  void SetCreationStamp(uint32_t ms) { creationStamp_.store(ms, std::memory_order_relaxed); }

 private:
  std::unique_ptr<CSceneObjectRing> objectRing_;
  std::unique_ptr<CRenderWorld> renderWorld_;
  std::unique_ptr<COcclusionQueryPool> occlusionQueries_;
  std::unique_ptr<CullingScratch> cullingScratch_;
  std::atomic<uint32_t> creationStamp_{0};
};

CSceneContext& GetSceneContext();

class CScopedSceneContext {
 public:
  CScopedSceneContext();
  ~CScopedSceneContext();
  CScopedSceneContext(const CScopedSceneContext&) = delete;
  CScopedSceneContext& operator=(const CScopedSceneContext&) = delete;

  CSceneContext& Get() { return context_; }

 private:
  CSceneContext context_;
  CSceneContext* previous_;
};

}  // namespace qv
