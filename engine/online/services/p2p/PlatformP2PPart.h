// CPlatformP2P: the services' peer-to-peer part. Today it holds only the session acceptance the
// mesh needs: while acceptance is on, a session-request callback (1202) is registered and accepts
// every incoming session (AcceptP2PSessionWithUser); while it is off the callback is not
// registered and requests wait for the platform's time-out. The provider turns acceptance on while
// anybody holds a session acceptor (IOnlineProvider::AddP2PSessionAcceptor).
//
// Accepting every peer is deliberate (joiners must reach the host); everything that arrives over
// peer-to-peer stays untrusted for the code that reads it. The voice work replaces this callback
// with its own session listener and adds talkers, voice packets and playback (Update).
//
// Threads: SetAcceptingSessions and IsAcceptingSessions on any thread; the callback runs on the
// pumping thread (the online worker); Update and Teardown on the worker.
#pragma once

#include <mutex>

#include "engine/online/platform/OnlinePlatform.h"

namespace qv {

class CPlatformP2P {
 public:
  // `platform` is borrowed and outlives the part.
  explicit CPlatformP2P(OnlinePlatform& platform);
  ~CPlatformP2P();
  CPlatformP2P(const CPlatformP2P&) = delete;
  CPlatformP2P& operator=(const CPlatformP2P&) = delete;

  // Registers (on) or unregisters (off) the accepting session-request callback.
  void SetAcceptingSessions(bool accept);
  bool IsAcceptingSessions();

  // Voice packets and playback of one worker pass (none yet).
  void Update();
  // Unregisters the callback.
  void Teardown();

 private:
  void OnSessionRequest(const P2PSessionRequest& request);

  OnlinePlatform& platform_;
  std::mutex mutex_;  // guards the callback's registration
  TPlatformCallback<CPlatformP2P, P2PSessionRequest> sessionRequest_;
};

}  // namespace qv
