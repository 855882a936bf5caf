/*
 * Builds and destroys the per-view target groups of the post effects. InstallPostEffectGroupMakers
 * hands MakeGroup and DestroyGroup to the render-target sets, and MakeGroup picks the creator for
 * the kind asked for. A creator allocates the group first and then fills its slots, so on a
 * failure deleting the group releases whatever was already made. The typed getters at the end give
 * the passes access to a set's groups.
 */
#include "engine/render/post/PostTargets.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "engine/render/targets/RenderTargetSet.h"
#include "engine/render/targets/RenderTargetSetCreation.h"

namespace qv {
namespace {

std::atomic<uint32_t> g_liveVelocityViews{0};

// Gives up the group's reference and clears the slot; an empty slot is fine, which lets the
// destructors run on a half-filled group.
void ReleaseTarget(CRenderTargetSet*& set) {
  if (set != nullptr) set->Release();
  set = nullptr;
}

bool MakeTarget(uint32_t width, uint32_t height, uint32_t flags, devicekit::Format format,
                CRenderTargetSet*& slot) {
  return CreateRenderTargetSet(width, height, flags, format, slot);
}

CPostEffectGroup* MakeGroup(PostEffectGroupKind kind, uint32_t width, uint32_t height) {
  // The creators' bool results are not needed: they leave null here on failure, and an unknown
  // kind keeps the null as well.
  CPostEffectGroup* group = nullptr;
  switch (kind) {
    case PostEffectGroupKind::kBloom:
      CreateBloomView(width, height, &group);
      break;
    case PostEffectGroupKind::kVelocity:
      CreateVelocityView(width, height, &group);
      break;
    case PostEffectGroupKind::kAmbientOcclusion:
      CreateAmbientOcclusionView(width, height, &group);
      break;
  }
  return group;
}

// The kind is not needed, since the group's virtual destructor finds the right type.
void DestroyGroup(PostEffectGroupKind /*kind*/, CPostEffectGroup* group) { DeleteViewEffect(group); }

}  // namespace

// Division rounds down before the minimum applies: 1080 / 16 gives 67, and 2 / 4 gives 0, raised
// to 1. The divisor must not be 0.
uint32_t PostTargetEdge(uint32_t edge, uint32_t divisor) { return std::max(1u, edge / divisor); }

CAmbientOcclusionTargets::~CAmbientOcclusionTargets() {
  for (CRenderTargetSet*& target : occlusion) ReleaseTarget(target);
  ReleaseTarget(depth);
  ReleaseTarget(small);
}

CBloomTargets::~CBloomTargets() {
  for (Level& level : levels) {
    ReleaseTarget(level.first);
    ReleaseTarget(level.second);
  }
}

CVelocityView::CVelocityView(uint32_t width, uint32_t height)
    : CPostEffectGroup(PostEffectGroupKind::kVelocity, width, height) {
  // Counted in the constructor and destructor, so the number holds however a view is destroyed.
  // Relaxed order is enough because no other data depends on the count.
  g_liveVelocityViews.fetch_add(1, std::memory_order_relaxed);
}

CVelocityView::~CVelocityView() { g_liveVelocityViews.fetch_sub(1, std::memory_order_relaxed); }

bool CreateAmbientOcclusionView(uint32_t width, uint32_t height, CPostEffectGroup** out) {
  *out = nullptr;
  auto* group = new (std::nothrow) CAmbientOcclusionTargets(width, height);
  if (group == nullptr) return false;
  const uint32_t w = PostTargetEdge(width, 4);
  const uint32_t h = PostTargetEdge(height, 4);
  bool made = true;
  for (CRenderTargetSet*& target : group->occlusion) {
    // Once one target fails, the && skips the remaining creations and the group is deleted below.
    made = made && MakeTarget(w, h, 0, devicekit::Format::A8R8G8B8, target);
  }
  made = made && MakeTarget(w, h, target_flags::kExtra, devicekit::Format::R32F, group->depth);
  made = made && MakeTarget(PostTargetEdge(width, 16), PostTargetEdge(height, 16), target_flags::kReadback,
                            devicekit::Format::A8R8G8B8, group->small);
  if (!made) {
    delete group;
    return false;
  }
  *out = group;
  return true;
}

bool CreateVelocityView(uint32_t width, uint32_t height, CPostEffectGroup** out) {
  *out = new (std::nothrow) CVelocityView(width, height);
  // No targets to undo here; when the allocation fails the constructor does not run, so the live
  // count stays as it was.
  return *out != nullptr;
}

bool CreateBloomView(uint32_t width, uint32_t height, CPostEffectGroup** out) {
  *out = nullptr;
  auto* group = new (std::nothrow) CBloomTargets(width, height);
  if (group == nullptr) return false;
  // Indexed like CBloomTargets::levels, the last entry being kRadialLevel. A 1920 x 1080 view gets
  // 480 x 270, 120 x 67, 30 x 16 and again 480 x 270.
  static constexpr uint32_t kDivisors[4] = {4, 16, 64, 4};
  bool made = true;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t w = PostTargetEdge(width, kDivisors[i]);
    const uint32_t h = PostTargetEdge(height, kDivisors[i]);
    made = made && MakeTarget(w, h, 0, devicekit::Format::A8R8G8B8, group->levels[i].first);
    made = made && MakeTarget(w, h, 0, devicekit::Format::A8R8G8B8, group->levels[i].second);
  }
  if (!made) {
    delete group;
    return false;
  }
  *out = group;
  return true;
}

// The pointer comes by value, so the caller's copy is not cleared and must not be used afterwards.
void DestroyVelocityView(CPostEffectGroup* view) { delete view; }

void DeleteViewEffect(CPostEffectGroup*& slot) {
  delete slot;
  slot = nullptr;
}

uint32_t GetLiveVelocityViewCount() { return g_liveVelocityViews.load(std::memory_order_relaxed); }

CAmbientOcclusionTargets* GetAmbientOcclusionTargets(const CRenderTargetSet& set) {
  CPostEffectGroup* group = set.GetAmbientOcclusionTargets();
  // The kind is checked before the static_cast, so a group of another kind reads as null, just
  // like an empty slot.
  return group != nullptr && group->GetKind() == PostEffectGroupKind::kAmbientOcclusion
             ? static_cast<CAmbientOcclusionTargets*>(group)
             : nullptr;
}

CBloomTargets* GetBloomTargets(const CRenderTargetSet& set) {
  CPostEffectGroup* group = set.GetBloomTargets();
  return group != nullptr && group->GetKind() == PostEffectGroupKind::kBloom
             ? static_cast<CBloomTargets*>(group)
             : nullptr;
}

void InstallPostEffectGroupMakers() {
  SetPostEffectGroupMakers(PostEffectGroupMakers{&MakeGroup, &DestroyGroup});
}

}  // namespace qv
