#include <algorithm>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/world/bubble/BubbleMgrImpl.h"

namespace qv {

CBubbleMgr::~CBubbleMgr() {
  // The pool destroys the entries; the ring heads let go of them as they are deleted here.
  for (BubbleCategoryState* category : categories_) {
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
  // Entries keep their category's index in 30 bits.
  if (Find(category.id) != nullptr || categories_.Count() >= (size_t{1} << 30)) return false;
  BubbleCategory clamped = category;
  clamped.budget = std::min(clamped.budget, kMaxBubbleBudget);
  clamped.maxEnters = std::min(clamped.maxEnters, clamped.budget);
  clamped.maxLeaves = std::min(clamped.maxLeaves, clamped.budget);

  auto* state = new (std::nothrow) BubbleCategoryState;
  if (state == nullptr) return false;
  state->description = clamped;
  state->index = static_cast<uint32_t>(categories_.Count());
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
  BubbleEntry* entry = pool_.Take();
  if (entry == nullptr) return false;
  RemoveObject(handle);
  entry->sphere = sphere;
  entry->userValue = userValue;
  entry->categoryIndex = category->index;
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
  if (entry->inside) --categories_[entry->categoryIndex]->inCount;
  Dispose(entry);
}

void CBubbleMgr::LeaveAll() {
  ++busy_;
  // Indexes and ring heads are re-read every step: a leave callback may add categories and
  // objects or remove objects.
  for (size_t i = 0; i < categories_.Count(); ++i) {
    BubbleCategoryState& category = *categories_[i];
    while (BubbleEntry* entry = category.in.First()) {
      MoveOut(category, *entry);
      if (category.description.leave != nullptr) category.description.leave(entry->userValue);
    }
  }
  if (--busy_ == 0) FreeRetired();
}

void CBubbleMgr::MoveOut(BubbleCategoryState& category, BubbleEntry& entry) {
  category.out.PushFront(entry);
  entry.inside = false;
  --category.inCount;
}

void CBubbleMgr::Dispose(BubbleEntry* entry) {
  IntrusiveList<BubbleEntry>::Remove(*entry);
  entry->inside = false;
  if (busy_ == 0) {
    pool_.Give(*entry);
    return;
  }
  // Candidate sets may still point at it, so its place is not handed out again before the end.
  entry->retired = true;
  retired_.Push(*entry);
}

void CBubbleMgr::FreeRetired() {
  while (BubbleEntry* entry = retired_.Pop()) pool_.Give(*entry);
}

}  // namespace qv
