/*
 * Passes the server link's replication messages and its remote flag straight to the client
 * replication, whose read results go back unchanged.
 */
#include "engine/client/ReplicationStream.h"

#include "engine/net/replication/client/ReplicationClient.h"

namespace qv {

bool CReplicationStreamReader::ReadServerBatch(CMessageReader& reader) {
  return replication_.ReadServerBatch(reader);
}

bool CReplicationStreamReader::ReadObjectUpdates(CMessageReader& reader) {
  return replication_.ReadObjectUpdates(reader);
}

void CReplicationStreamReader::SetRemoteLink(bool remote) { replication_.SetRemoteLink(remote); }

}  // namespace qv
