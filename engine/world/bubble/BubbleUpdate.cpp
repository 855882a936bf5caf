#include <algorithm>

#include "engine/world/bubble/BubbleMgrImpl.h"

namespace qv {

// Callbacks may call back into the manager. What keeps that safe here:
// - candidates are gathered into the category's own places before any callback runs;
// - an entry removed meanwhile is only retired (Dispose), so a gathered pointer stays valid, and
//   every visit re-checks that the entry is still where the set expects it (not retired, in or
//   out as before), because LeaveAll may have moved it;
// - categories are reached by index and never move or go away, so one added by a callback is
//   safe (it takes part from the next update);
// - a nested Update is ignored, as it would overwrite the places being visited.

void CBubbleMgr::Update(const BubbleFrustum* frusta, uint32_t frustumCount, const Sphere* viewers,
                        uint32_t viewerCount) {
  if (busy_ != 0) return;
  frustumCount_ = frusta != nullptr ? std::min(frustumCount, kMaxBubbleViewers) : 0;
  std::copy_n(frusta, frustumCount_, frusta_);
  viewerCount_ = viewers != nullptr ? std::min(viewerCount, kMaxBubbleViewers) : 0;
  std::copy_n(viewers, viewerCount_, viewers_);
  viewerLanes_.Set(viewers_, viewerCount_);

  ++busy_;
  const size_t count = categories_.Count();
  for (size_t i = 0; i < count; ++i) UpdateCategory(*categories_[i]);
  --busy_;
  FreeRetired();
}

void CBubbleMgr::UpdateCategory(BubbleCategoryState& category) {
  const BubbleCategory& description = category.description;
  if (category.inCount > 0) {
    ChooseLeavesAndRefreshes(category, std::min(category.inCount, description.maxLeaves));
  }
  const uint32_t room = description.budget - std::min(category.inCount, description.budget);
  ChooseEntries(category, std::min(room, description.maxEnters));
}

void CBubbleMgr::ChooseLeavesAndRefreshes(BubbleCategoryState& category, uint32_t size) {
  if (size == 0) return;
  BubbleCandidateSet leaving(category.Places(0), size, kBubbleLeaveFloor);
  BubbleCandidateSet nearer(category.Places(1), size, kBubbleLeaveFloor);
  BubbleCandidateSet farther(category.Places(2), size, kBubbleLeaveFloor);
  // Everything is compared in squared distances; only a candidate a set may keep costs a sqrt.
  // Not a number compares false everywhere and is skipped, like its out-of-range key.
  for (BubbleEntry& entry : category.in) {
    const float d = viewerLanes_.NearestSquaredDistance(entry.sphere.centre);
    const float reach = entry.sphere.radius;
    if (reach * reach < d) {
      leaving.OfferSquaredDistance(d, &entry);
    } else if (d < entry.nearBand * entry.nearBand) {
      nearer.OfferSquaredDistance(d, &entry);
    } else if (entry.farBand * entry.farBand < d) {
      farther.OfferSquaredDistance(d, &entry);
    }
  }

  if (const BubbleRefreshFn refresh = category.description.refresh; refresh != nullptr) {
    for (const BubbleCandidateSet* set : {&nearer, &farther}) {
      for (uint32_t i = 0; i < set->Size(); ++i) {
        BubbleEntry* entry = (*set)[i].entry;
        if (entry == nullptr || entry->retired || !entry->inside) continue;
        float nearBand = entry->nearBand;
        float farBand = entry->farBand;
        refresh(static_cast<float>((*set)[i].key), entry->userValue, &nearBand, &farBand);
        entry->nearBand = nearBand;
        entry->farBand = farBand;
      }
    }
  }

  const BubbleLeaveFn leave = category.description.leave;
  for (uint32_t i = 0; i < leaving.Size(); ++i) {
    BubbleEntry* entry = leaving[i].entry;
    if (entry == nullptr || entry->retired || !entry->inside) continue;
    MoveOut(category, *entry);
    if (leave != nullptr) leave(entry->userValue);
  }
}

void CBubbleMgr::ChooseEntries(BubbleCategoryState& category, uint32_t size) {
  if (size == 0) return;
  BubbleCandidateSet entering(category.Places(0), size, kBubbleEnterFloor);
  for (BubbleEntry& entry : category.out) {
    const float d = viewerLanes_.NearestSquaredDistance(entry.sphere.centre);
    const float reach = entry.sphere.radius;
    if (d < reach * reach) entering.OfferSquaredDistance(d, &entry);
  }

  const BubbleCategory& description = category.description;
  for (uint32_t i = 0; i < entering.Size(); ++i) {
    BubbleEntry* entry = entering[i].entry;
    if (entry == nullptr || entry->retired || entry->inside) continue;
    // A missing enter callback refuses everyone.
    if (description.enter == nullptr) continue;
    float nearBand = entry->nearBand;
    float farBand = entry->farBand;
    if (!description.enter(static_cast<float>(entering[i].key), entry->userValue, &nearBand, &farBand))
      continue;
    // The callback may have removed it, or moved others; the budget still holds either way.
    if (entry->retired || entry->inside || category.inCount >= description.budget) continue;
    entry->nearBand = nearBand;
    entry->farBand = farBand;
    category.in.PushFront(*entry);
    entry->inside = true;
    ++category.inCount;
  }
}

}  // namespace qv
