// CPlatformLeaderboards: the services' leaderboards part (find, upload, download). For now a
// shell: the services construct it and call Teardown at shutdown; it has no pending operation and
// registers no call result yet.
//
// Threads: the online worker.
#pragma once

#include "engine/net/online/OnlineProvider.h"
#include "engine/online/platform/OnlinePlatform.h"

namespace qv {

class CPlatformLeaderboards {
 public:
  // Both are borrowed and outlive the part.
  CPlatformLeaderboards(OnlinePlatform& platform, IOnlineEventSink& sink);

  // Drops pending operations and their call results.
  void Teardown();

 private:
  OnlinePlatform& platform_;
  IOnlineEventSink& sink_;
};

}  // namespace qv
