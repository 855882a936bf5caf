/*
 * Forwards the client's update and shutdown calls to the referenced storage manager.
 */
#include "engine/client/ClientStorage.h"

#include "engine/resource/storage/FileStorageRequestMgr.h"

namespace qv {

void CClientStorage::Update() { manager_.Update(); }

void CClientStorage::Shutdown() { manager_.Shutdown(); }

}  // namespace qv
