// CPlatformFriends: the services' friends part (friends lists, watched players, presence and
// avatars). For now a shell: the services construct it, call Update on every pass and Teardown at
// shutdown; it registers nothing and answers nothing yet.
//
// Threads: the online worker (Update, Teardown).
#pragma once

#include "engine/net/online/OnlineProvider.h"
#include "engine/online/platform/OnlinePlatform.h"

namespace qv {

class CPlatformFriends {
 public:
  // Everything is borrowed and outlives the part; `listener` may be null.
  CPlatformFriends(OnlinePlatform& platform, IOnlineEventSink& sink, IOnlineServiceListener* listener);

  // The presence refresh of one worker pass.
  void Update();
  // Drops caches and callbacks.
  void Teardown();

 private:
  OnlinePlatform& platform_;
  IOnlineEventSink& sink_;
  IOnlineServiceListener* listener_;
};

}  // namespace qv
