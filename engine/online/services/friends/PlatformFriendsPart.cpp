/*
 * Stores the borrowed platform, sink and listener; Update and Teardown have empty bodies, so
 * calling them changes nothing.
 */
#include "engine/online/services/friends/PlatformFriendsPart.h"

namespace qv {

CPlatformFriends::CPlatformFriends(OnlinePlatform& platform, IOnlineEventSink& sink,
                                   IOnlineServiceListener* listener)
    : platform_(platform), sink_(sink), listener_(listener) {
  (void)platform_;
  (void)sink_;
  (void)listener_;
}

void CPlatformFriends::Update() {}
void CPlatformFriends::Teardown() {}

}  // namespace qv
