// The client's animation service over the engine animation interface ("IEngineAnimation.Default"):
// at the end of start-up its pose job engines are registered with the animation engine, every
// frame after replication its playbacks advance by the elapsed milliseconds, and termination calls
// the interface's reserved operation that follows the registration.
//
// Threads: main thread only, like the client.
#pragma once

#include "engine/client/ClientServices.h"

namespace qv {

class IEngineAnimation;

class CClientAnimation final : public IClientAnimation {
 public:
  // animation: the interface to drive (GetEngineAnimation() when null).
  explicit CClientAnimation(IEngineAnimation* animation = nullptr) : animation_(animation) {}

  void Init() override;
  void AdvancePlaybacks(uint32_t elapsedMs) override;
  void Term() override;

 private:
  IEngineAnimation* Animation() const;

  IEngineAnimation* animation_;
};

}  // namespace qv
