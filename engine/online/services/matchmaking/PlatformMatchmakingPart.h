// CPlatformMatchmaking: the services' matchmaking part (lobbies, the game server, session search,
// lobby chat and join requests). For now a shell: Init answers true (nothing to start yet),
// Shutdown, Update and Teardown do nothing, and it registers no callback.
//
// Threads: Init before the online worker starts; the rest on the worker (Shutdown and Teardown
// with the provider's lock held).
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineProvider.h"
#include "engine/online/platform/OnlinePlatform.h"

namespace qv {

class CPlatformMatchmaking {
 public:
  // Everything is borrowed and outlives the part; `listener` may be null.
  CPlatformMatchmaking(OnlinePlatform& platform, IOnlineEventSink& sink, IOnlineServiceListener* listener);

  // Starts what the part needs for `gamePort`; false when it cannot run.
  bool Init(uint16_t gamePort);
  // Cancels searches and ends the game server while the platform still runs.
  void Shutdown();
  // The per-pass work: launch argument, LAN list, lobby search and latency packets.
  void Update();
  // Drops records, pending lists, callbacks and call results.
  void Teardown();

 private:
  OnlinePlatform& platform_;
  IOnlineEventSink& sink_;
  IOnlineServiceListener* listener_;
};

}  // namespace qv
