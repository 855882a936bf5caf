// The server's overrides: setters that skip unchanged values (so nothing is reported and nothing
// replicates), and no render strings.
#include <algorithm>

#include "engine/model/interface/ZTModelAccess.h"
#include "engine/model/interface/ZTModelClient.h"

namespace qv {

using model_access::AsInstance;

EngineModelResult CZTModelServer::SetTrackerAnimation(CEngineObject* object, uint8_t tracker, uint32_t handle,
                                                      bool crossFade) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  uint32_t current = kModelNoHandle;
  if (GetTrackerAnimation(object, tracker, &current) == kModelOk && current == handle &&
      (IsTrackerAnimationPending(object, tracker) == kModelYes) == crossFade) {
    return kModelOk;
  }
  // A missing tracker reaches the instance, which refuses it (1).
  return ApplyTrackerAnimation(*instance, tracker, handle, crossFade);
}

EngineModelResult CZTModelServer::SetTrackerLooping(CEngineObject* object, uint8_t tracker, bool on) {
  const EngineModelResult current = IsTrackerLooping(object, tracker);
  if (current == (on ? kModelYes : kModelNo)) return kModelOk;
  return CZTModelClient::SetTrackerLooping(object, tracker, on);
}

EngineModelResult CZTModelServer::SetTrackerPlaying(CEngineObject* object, uint8_t tracker, bool on) {
  const EngineModelResult current = IsTrackerPlaying(object, tracker);
  if (current == (on ? kModelYes : kModelNo)) return kModelOk;
  return CZTModelClient::SetTrackerPlaying(object, tracker, on);
}

EngineModelResult CZTModelServer::SetTrackerTime(CEngineObject* object, uint8_t tracker, uint32_t ms) {
  uint32_t current = 0;
  if (GetTrackerTime(object, tracker, &current) == kModelOk && current == ms) return kModelOk;
  return CZTModelClient::SetTrackerTime(object, tracker, ms);
}

EngineModelResult CZTModelServer::SetTrackerRate(CEngineObject* object, uint8_t tracker, float rate) {
  float current = 0.0f;
  // Compared with what would be stored: a negative rate is kept as 0.
  if (GetTrackerRate(object, tracker, &current) == kModelOk && current == std::max(rate, 0.0f)) return kModelOk;
  return CZTModelClient::SetTrackerRate(object, tracker, rate);
}

EngineModelResult CZTModelServer::SetTrackerMask(CEngineObject* object, uint8_t tracker, uint32_t handle) {
  uint32_t current = kModelNoHandle;
  if (GetTrackerMask(object, tracker, &current) == kModelOk && current == handle) return kModelOk;
  return CZTModelClient::SetTrackerMask(object, tracker, handle);
}

EngineModelResult CZTModelServer::SetPhysicsState(CEngineObject* object, int32_t index) {
  int32_t current = -1;
  if (GetPhysicsState(object, &current) == kModelOk && current == index) return kModelOk;
  const EngineModelResult result = CZTModelClient::SetPhysicsState(object, index);
  // A remote client reads the physics state from the scale record: without the scale's change bit
  // too, a new state (a ragdoll, say) reaches it only with the next change of scale.
  if (result == kModelOk) model_access::NotifyChange(*object, kChangeScale);
  return result;
}

EngineModelResult CZTModelServer::GetRenderString(CEngineObject* object, uint32_t /*index*/, char* /*buffer*/,
                                                  uint32_t /*size*/) {
  return AsInstance(object) != nullptr ? kModelFailed : kModelInvalid;
}

EngineModelResult CZTModelServer::SetRenderString(CEngineObject* object, uint32_t /*index*/, const char* /*text*/) {
  return AsInstance(object) != nullptr ? kModelFailed : kModelInvalid;
}

}  // namespace qv
