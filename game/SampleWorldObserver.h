// What the sample world tells about its own objects as they come and go (CSampleWorld in
// GameObjects.h calls it; the game's sound listens). Main thread only, inside the world's Start
// and Frame.
#pragma once

namespace qv {
class CEngineObject;
}  // namespace qv

namespace game {

class ISampleWorldObserver {
 public:
  virtual void OnSampleObjectCreated(qv::CEngineObject* object) = 0;
  // Told before the world asks the engine to remove the object: it still has its position.
  virtual void OnSampleObjectRemoving(qv::CEngineObject* object) = 0;

 protected:
  ~ISampleWorldObserver() = default;
};

}  // namespace game
