#include "game/GameBubble.h"

#include <cstdio>

namespace game {

namespace {

// The bubble whose Update is running; the callbacks find their object through it.
CGameBubble* g_updating = nullptr;

}  // namespace

void CGameBubble::Start(qv::IBubbleMgr* manager) {
  Stop();
  counts_ = GameBubbleCounts{};
  manager_ = manager;
  if (manager_ == nullptr) return;
  qv::BubbleCategory category;
  category.id = kCategory;
  category.budget = kBudget;
  category.maxEnters = kMaxEnters;
  category.maxLeaves = kMaxLeaves;
  category.enter = &OnEnter;
  category.refresh = &OnRefresh;
  category.leave = &OnLeave;
  // False when the category is there already (from an earlier start in this process): it has the
  // same callbacks, so it serves as it is.
  manager_->AddCategory(category);
}

void CGameBubble::Follow(const GameObjectSpot& spot) {
  const auto found = slots_.find(spot.object);
  if (found != slots_.end()) {
    Tracked& tracked = tracked_[found->second];
    tracked.seen = pass_;
    // The manager reads the sphere only inside Update, so moving it in place is enough.
    if (tracked.handle.entry != nullptr) tracked.handle.entry->sphere.centre = spot.position;
    return;
  }
  uint32_t slot = 0;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(tracked_.size());
    tracked_.emplace_back();
  }
  Tracked& tracked = tracked_[slot];
  tracked.object = spot.object;
  tracked.seen = pass_;
  tracked.inside = false;
  slots_.emplace(spot.object, slot);
  // An object the manager refused stays tracked without an entry, so it is not offered every frame.
  manager_->AddObject(&tracked.handle, kCategory, qv::Sphere{spot.position, kReach}, slot);
}

void CGameBubble::Forget(uint32_t slot) {
  Tracked& tracked = tracked_[slot];
  // Removal is silent: an object that goes while inside is no longer counted as inside, but it
  // did not leave.
  if (tracked.inside) --counts_.inside;
  manager_->RemoveObject(&tracked.handle);
  slots_.erase(tracked.object);
  tracked = Tracked{};
  freeSlots_.push_back(slot);
}

void CGameBubble::Frame(const GameObjectSpots& objects, const qv::Vec3& viewer) {
  if (manager_ == nullptr) return;
  ++pass_;
  for (const GameObjectSpot& spot : objects) {
    if (spot.object != nullptr) Follow(spot);
  }
  for (uint32_t slot = 0; slot < tracked_.size(); ++slot) {
    if (tracked_[slot].object != nullptr && tracked_[slot].seen != pass_) Forget(slot);
  }
  const qv::Sphere viewers[1] = {qv::Sphere{viewer, 0.0f}};
  g_updating = this;
  manager_->Update(nullptr, 0, viewers, 1);
  g_updating = nullptr;
}

void CGameBubble::Stop() {
  if (manager_ != nullptr) {
    for (uint32_t slot = 0; slot < tracked_.size(); ++slot) {
      if (tracked_[slot].object != nullptr) Forget(slot);
    }
  }
  tracked_.clear();
  freeSlots_.clear();
  slots_.clear();
  manager_ = nullptr;
}

bool CGameBubble::OnEnter(float distance, uint32_t slot, float* nearBand, float* farBand) {
  if (g_updating == nullptr || slot >= g_updating->tracked_.size()) return false;
  Tracked& tracked = g_updating->tracked_[slot];
  if (tracked.object == nullptr || tracked.inside) return false;
  tracked.inside = true;
  ++g_updating->counts_.entered;
  ++g_updating->counts_.inside;
  *nearBand = distance - kBandWidth;
  *farBand = distance + kBandWidth;
  return true;
}

void CGameBubble::OnRefresh(float distance, uint32_t slot, float* nearBand, float* farBand) {
  if (g_updating == nullptr || slot >= g_updating->tracked_.size()) return;
  ++g_updating->counts_.refreshed;
  *nearBand = distance - kBandWidth;
  *farBand = distance + kBandWidth;
}

void CGameBubble::OnLeave(uint32_t slot) {
  if (g_updating == nullptr || slot >= g_updating->tracked_.size()) return;
  Tracked& tracked = g_updating->tracked_[slot];
  if (!tracked.inside) return;
  tracked.inside = false;
  ++g_updating->counts_.left;
  --g_updating->counts_.inside;
}

std::string CGameBubble::ReportLine() const {
  char line[128];
  std::snprintf(line, sizeof(line), "Game: bubble: %u entered, %u left, %u inside, %u refreshed", counts_.entered,
                counts_.left, counts_.inside, counts_.refreshed);
  return line;
}

}  // namespace game
