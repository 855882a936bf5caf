#include <algorithm>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/world/bubble/BubbleMgrImpl.h"

namespace qv {

CBubbleMgr::~CBubbleMgr() {
  FreeRetired();
  for (BubbleCategoryState* category : categories_) {
    while (BubbleEntry* entry = category->in.First()) delete entry;
    while (BubbleEntry* entry = category->out.First()) delete entry;
    MemFree(category->places);
    delete category;
  }
  categories_.Destroy();
}

BubbleCategoryState* CBubbleMgr::Find(uint32_t id) const {
  for (BubbleCategoryState* category : categories_)
    if (category->description.id == id) return category;
  return nullptr;
}

const BubbleCategory* CBubbleMgr::FindCategory(uint32_t id) const {
  const BubbleCategoryState* category = Find(id);
  return category != nullptr ? &category->description : nullptr;
}

uint32_t CBubbleMgr::CountInside(uint32_t categoryId) const {
  const BubbleCategoryState* category = Find(categoryId);
  return category != nullptr ? category->inCount : 0;
}

bool CBubbleMgr::AddCategory(const BubbleCategory& category) {
  if (Find(category.id) != nullptr) return false;
  BubbleCategory clamped = category;
  clamped.budget = std::min(clamped.budget, kMaxBubbleBudget);
  clamped.maxEnters = std::min(clamped.maxEnters, clamped.budget);
  clamped.maxLeaves = std::min(clamped.maxLeaves, clamped.budget);

  auto* state = new (std::nothrow) BubbleCategoryState;
  if (state == nullptr) return false;
  state->description = clamped;
  // Sized here so that Update never allocates.
  state->setCapacity = std::max(clamped.maxEnters, clamped.maxLeaves);
  if (state->setCapacity != 0) {
    state->places = static_cast<BubbleCandidate*>(
        MemAlloc(sizeof(BubbleCandidate) * BubbleCategoryState::kSetCount * state->setCapacity));
  }
  if ((state->setCapacity != 0 && state->places == nullptr) || !categories_.PushBack(state)) {
    MemFree(state->places);
    delete state;
    return false;
  }
  return true;
}

bool CBubbleMgr::AddObject(BubbleHandle* handle, uint32_t categoryId, const Sphere& sphere,
                           uint32_t userValue) {
  if (handle == nullptr) return false;
  BubbleCategoryState* category = Find(categoryId);
  if (category == nullptr) return false;
  // Allocated before the old object goes, so a failure leaves the handle as it was.
  auto* entry = new (std::nothrow) BubbleEntry;
  if (entry == nullptr) return false;
  RemoveObject(handle);
  entry->sphere = sphere;
  entry->userValue = userValue;
  entry->category = category;
  category->out.PushFront(*entry);
  handle->entry = entry;
  handle->manager = this;
  return true;
}

void CBubbleMgr::RemoveObject(BubbleHandle* handle) {
  if (handle == nullptr || handle->entry == nullptr) return;
  if (handle->manager != this) {
    if (handle->manager != nullptr) handle->manager->RemoveObject(handle);
    return;
  }
  BubbleEntry* entry = handle->entry;
  handle->entry = nullptr;
  handle->manager = nullptr;
  if (entry->retired) return;
  if (entry->inside) --entry->category->inCount;
  Dispose(entry);
}

void CBubbleMgr::LeaveAll() {
  ++busy_;
  // Indexes and ring heads are re-read every step: a leave callback may add categories and
  // objects or remove objects.
  for (size_t i = 0; i < categories_.Count(); ++i) {
    BubbleCategoryState& category = *categories_[i];
    while (BubbleEntry* entry = category.in.First()) {
      MoveOut(*entry);
      if (category.description.leave != nullptr) category.description.leave(entry->userValue);
    }
  }
  if (--busy_ == 0) FreeRetired();
}

void CBubbleMgr::MoveOut(BubbleEntry& entry) {
  entry.category->out.PushFront(entry);
  entry.inside = false;
  --entry.category->inCount;
}

void CBubbleMgr::Dispose(BubbleEntry* entry) {
  IntrusiveList<BubbleEntry>::Remove(*entry);
  entry->inside = false;
  if (busy_ == 0) {
    delete entry;
    return;
  }
  // Candidate sets may still point at it.
  entry->retired = true;
  entry->nextRetired = retired_;
  retired_ = entry;
}

void CBubbleMgr::FreeRetired() {
  while (BubbleEntry* entry = retired_) {
    retired_ = entry->nextRetired;
    delete entry;
  }
}

}  // namespace qv
