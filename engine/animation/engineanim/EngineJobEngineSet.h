// EngineJobEngineSet: the pose job engines the engine animation interface owns and registers with
// the animation engine (IAnimationEngine::RegisterJobEngine), once.
//
// The engine's pose-blend engines ("Async" on the job threads, "Sync" on the caller) join here:
// Register is where they are handed to the animation engine. Until they exist it registers
// nothing, so the animation engine keeps only its "Default" job engine.
//
// Threads: main thread.
#pragma once

namespace qv {

class IAnimationEngine;

class EngineJobEngineSet {
 public:
  // Registers the set's job engines with the animation engine (nothing for null). Once: later
  // calls do nothing.
  void Register(IAnimationEngine* engine);
  bool IsRegistered() const { return registered_; }

 private:
  bool registered_ = false;
};

}  // namespace qv
