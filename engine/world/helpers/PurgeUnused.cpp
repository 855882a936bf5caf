#include "engine/model/file/ModelFileCache.h"
#include "engine/world/helpers/ObjectHelpers.h"

namespace qv {

namespace {

// Unlocking the resource manager's queued handles is left to the client's own purge
// (CClientResources::PurgeUnused); the order here is kept for when the server queues any.
void UnlockQueuedResources() {}

}  // namespace

void PurgeUnusedModelsAndResources() {
  GetModelFileCache().PurgeUnused();
  UnlockQueuedResources();
}

}  // namespace qv
