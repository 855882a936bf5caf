/*
 * Collects model instances in one vector and runs SubmitNodeTransforms on them in a single pass.
 * An instance's renderUpdateListed_ flag is true while it waits, in the collecting vector or in
 * the one being run, so queueing needs no search. The pass swaps the vector out and publishes a
 * pointer to it, through which a cancel can blank entries without shifting the indices of the
 * loop.
 */
#include "engine/model/instance/ModelRenderUpdates.h"

#include <algorithm>
#include <vector>

#include "engine/model/instance/ModelInstance.h"

namespace qv {

namespace {

struct PendingUpdates {
  std::vector<CModelInstance*> listed;
  // The list SubmitPendingModelRenderUpdates took out and is running; null when none runs.
  std::vector<CModelInstance*>* running = nullptr;
};

PendingUpdates& Pending() {
  static PendingUpdates pending;
  return pending;
}

}  // namespace

void QueueModelRenderUpdate(CModelInstance* instance) {
  if (instance == nullptr || instance->renderUpdateListed_ || instance->renderObject == nullptr) return;
  Pending().listed.push_back(instance);
  instance->renderUpdateListed_ = true;
}

void CancelModelRenderUpdate(CModelInstance* instance) {
  if (instance == nullptr || !instance->renderUpdateListed_) return;
  instance->renderUpdateListed_ = false;
  PendingUpdates& pending = Pending();
  std::vector<CModelInstance*>& listed = pending.listed;
  const auto found = std::find(listed.begin(), listed.end(), instance);
  if (found != listed.end()) {
    *found = listed.back();
    listed.pop_back();
  }
  // Still waiting in the list being run: its entry goes, keeping the others' order.
  if (pending.running != nullptr)
    std::replace(pending.running->begin(), pending.running->end(), instance,
                 static_cast<CModelInstance*>(nullptr));
}

void SubmitPendingModelRenderUpdates() {
  PendingUpdates& pending = Pending();
  if (pending.running != nullptr) return;
  std::vector<CModelInstance*> running;
  running.swap(pending.listed);
  pending.running = &running;
  for (size_t i = 0; i < running.size(); ++i) {
    CModelInstance* instance = running[i];
    if (instance == nullptr) continue;
    // Cleared before the call, so that a request made during it is listed for the next pass
    // instead of being ignored.
    instance->renderUpdateListed_ = false;
    instance->SubmitNodeTransforms();
  }
  pending.running = nullptr;
  // Keep the larger buffer for the next frame.
  if (pending.listed.empty()) {
    running.clear();
    // Swapped back only when nothing was queued meanwhile; otherwise the new entries would be lost
    // with the local vector.
    running.swap(pending.listed);
  }
}

size_t PendingModelRenderUpdateCount() { return Pending().listed.size(); }

}  // namespace qv
