#include "engine/render/scene/SceneContext.h"

#include "engine/render/culling/CullingScratch.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/world/OcclusionQueryPool.h"
#include "engine/render/world/RenderWorld.h"

namespace qv {

namespace {

// The installed context; null: the process default. Atomic because the game thread reaches the
// creation stamp through it while the main thread may install a test's context.
std::atomic<CSceneContext*> g_installed{nullptr};

}  // namespace

CSceneContext::CSceneContext()
    : objectRing_(std::make_unique<CSceneObjectRing>()),
      renderWorld_(std::make_unique<CRenderWorld>()),
      cullingScratch_(std::make_unique<CullingScratch>()) {
  objectRing_->SetRenderWorld(renderWorld_.get());
}

// Members go in reverse order: the queries, the render world (its link nodes; the data it still
// holds is left without links into it), then the ring.
CSceneContext::~CSceneContext() = default;

COcclusionQueryPool& CSceneContext::GetOcclusionQueryPool() {
  if (!occlusionQueries_) occlusionQueries_ = std::make_unique<COcclusionQueryPool>();
  return *occlusionQueries_;
}

CSceneContext& GetSceneContext() {
  CSceneContext* installed = g_installed.load(std::memory_order_acquire);
  if (installed != nullptr) return *installed;
  // Made on first use, torn down at exit after the renderer stopped.
  static CSceneContext processDefault;
  return processDefault;
}

CScopedSceneContext::CScopedSceneContext()
    : previous_(g_installed.exchange(&context_, std::memory_order_acq_rel)) {}

CScopedSceneContext::~CScopedSceneContext() { g_installed.store(previous_, std::memory_order_release); }

}  // namespace qv
