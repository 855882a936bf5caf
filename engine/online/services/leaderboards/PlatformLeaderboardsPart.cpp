/*
 * Stores the borrowed platform and event sink; Teardown has an empty body and changes nothing.
 */
#include "engine/online/services/leaderboards/PlatformLeaderboardsPart.h"

namespace qv {

CPlatformLeaderboards::CPlatformLeaderboards(OnlinePlatform& platform, IOnlineEventSink& sink)
    : platform_(platform), sink_(sink) {
  (void)platform_;
  (void)sink_;
}

void CPlatformLeaderboards::Teardown() {}

}  // namespace qv
