// CBubbleMgr: the registered bubble manager (see BubbleMgr.h for the contract) and the state it
// keeps per category. Private to this folder and its tests.
#pragma once

#include <cstdint>

#include "engine/core/memory/GrowableArray.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/world/bubble/BubbleCandidateSet.h"
#include "engine/world/bubble/BubbleEntryPool.h"
#include "engine/world/bubble/BubbleMgr.h"
#include "engine/world/bubble/BubbleViewerLanes.h"

namespace qv {

// One category: its clamped description, its rings, and the places of its candidate sets.
// Allocated once and never moved, because entries point at it and its ring heads.
class BubbleCategoryState {
 public:
  // Three sets (leave, nearer than the band, beyond the band) of setCapacity places each; the
  // enter set reuses the first once the leaves are done.
  static constexpr uint32_t kSetCount = 3;

  BubbleCategory description;
  IntrusiveList<BubbleEntry> in;
  IntrusiveList<BubbleEntry> out;
  uint32_t inCount = 0;
  uint32_t index = 0;  // in the manager's list, which entries name their category by
  BubbleCandidate* places = nullptr;
  uint32_t setCapacity = 0;

  BubbleCandidate* Places(uint32_t set) { return places + set * setCapacity; }
};

class CBubbleMgr final : public IBubbleMgr {
 public:
  constexpr CBubbleMgr() = default;
  // Frees every category and object; handles still held then point at nothing.
  ~CBubbleMgr() override;
  CBubbleMgr(const CBubbleMgr&) = delete;
  CBubbleMgr& operator=(const CBubbleMgr&) = delete;

  const char* GetClassName() const override { return "CBubbleMgr"; }

  bool AddCategory(const BubbleCategory& category) override;
  bool AddObject(BubbleHandle* handle, uint32_t categoryId, const Sphere& sphere,
                 uint32_t userValue) override;
  void RemoveObject(BubbleHandle* handle) override;
  void Update(const BubbleFrustum* frusta, uint32_t frustumCount, const Sphere* viewers,
              uint32_t viewerCount) override;
  void LeaveAll() override;

  // The stored (clamped) description of a category; null when there is none.
  const BubbleCategory* FindCategory(uint32_t id) const;
  // How many objects of the category are in (0 for an unknown category).
  uint32_t CountInside(uint32_t categoryId) const;
  uint32_t GetViewerCount() const { return viewerCount_; }
  uint32_t GetFrustumCount() const { return frustumCount_; }

 private:
  BubbleCategoryState* Find(uint32_t id) const;
  void UpdateCategory(BubbleCategoryState& category);
  void ChooseLeavesAndRefreshes(BubbleCategoryState& category, uint32_t size);
  void ChooseEntries(BubbleCategoryState& category, uint32_t size);
  // Out of the in-ring to the front of the out-ring (no callback).
  static void MoveOut(BubbleCategoryState& category, BubbleEntry& entry);
  // Unlinked entries are freed at once, or kept until the outermost Update or LeaveAll ends.
  void Dispose(BubbleEntry* entry);
  void FreeRetired();

  // First, so that it goes last: ring heads may still point into its entries until then.
  BubbleEntryPool pool_;
  CDynArray<BubbleCategoryState*, 8> categories_;
  BubbleFrustum frusta_[kMaxBubbleViewers];
  Sphere viewers_[kMaxBubbleViewers];
  BubbleViewerLanes viewerLanes_;
  uint32_t frustumCount_ = 0;
  uint32_t viewerCount_ = 0;
  // Depth of Update / LeaveAll calls in progress (callbacks may call back in); an Update while
  // it is not 0 is ignored.
  uint32_t busy_ = 0;
  BubbleEntryStack retired_;
};

}  // namespace qv
