#include "engine/world/helpers/ObjectHelpers.h"

namespace qv {

namespace {

// Neither the model file cache nor the resource manager's unlock queue exists yet: nothing is
// cached or queued, so there is nothing to drop. The order is kept for when they arrive.
void PurgeUnusedModelFiles() {}
void UnlockQueuedResources() {}

}  // namespace

void PurgeUnusedModelsAndResources() {
  PurgeUnusedModelFiles();
  UnlockQueuedResources();
}

}  // namespace qv
