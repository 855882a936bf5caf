// The client replication as the server link feeds it: messages 7 and 8 go to CObjectReplClient's
// readers, and the link's remote flag decides whether the replication expects compressed
// rotations.
//
// Threads: main thread only.
#pragma once

#include "engine/client/ServerLink.h"

namespace qv {

class CObjectReplClient;

class CReplicationStreamReader final : public IServerStreamReader {
 public:
  explicit CReplicationStreamReader(CObjectReplClient& replication) : replication_(replication) {}

  bool ReadServerBatch(CMessageReader& reader) override;
  bool ReadObjectUpdates(CMessageReader& reader) override;
  void SetRemoteLink(bool remote) override;

 private:
  CObjectReplClient& replication_;
};

}  // namespace qv
