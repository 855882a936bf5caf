/*
 * Stores the borrowed platform, sink and listener. Init ignores the port and reports success, so a
 * caller that checks the answer carries on; the other calls change nothing.
 */
#include "engine/online/services/matchmaking/PlatformMatchmakingPart.h"

namespace qv {

CPlatformMatchmaking::CPlatformMatchmaking(OnlinePlatform& platform, IOnlineEventSink& sink,
                                           IOnlineServiceListener* listener)
    : platform_(platform), sink_(sink), listener_(listener) {
  (void)platform_;
  (void)sink_;
  (void)listener_;
}

bool CPlatformMatchmaking::Init(uint16_t /*gamePort*/) { return true; }
void CPlatformMatchmaking::Shutdown() {}
void CPlatformMatchmaking::Update() {}
void CPlatformMatchmaking::Teardown() {}

}  // namespace qv
