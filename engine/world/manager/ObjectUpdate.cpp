// The per-frame object pass of the object manager.
#include "engine/core/timer/Timer.h"
#include "engine/resource/objres/ObjRes.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/manager/ObjectMgr.h"

namespace qv {

namespace {

CEngineTimer* TimerOf(const CEngineObject& object, CEngineTimer* defaultTimer) {
  CEngineTimer* own = object.timer.Get();
  return own != nullptr ? own : defaultTimer;
}

// Live objects of a world's active part, from the active end; the walk stops at the first
// inactive object.
template <typename Visit>
void ForEachLiveActiveObject(CWorld& world, Visit&& visit) {
  CEngineObject* object = world.FirstObject();
  while (object != nullptr && !object->HasState(kObjectStateInactive)) {
    CEngineObject* next = world.NextObject(object);
    if (object->HasState(kObjectStateLive)) visit(*object);
    object = next;
  }
}

}  // namespace

void CObjectMgr::SetServerVelocityHook(ServerVelocityHook hook, void* user) {
  velocityHook_ = hook;
  velocityUser_ = user;
}

void CObjectMgr::UpdateObjects(IObjectUpdateHooks* hooks, ModelKeyStringCallback keyStrings,
                               CEngineTimer* defaultTimer, bool serverPass) {
  if (hooks != nullptr) hooks->BeginUpdate();

  for (CWorld* world = worlds_.First(); world != nullptr; world = worlds_.Next(*world)) {
    CObjRes* resource = world->GetResource();
    if (resource == nullptr || !resource->IsReleased()) continue;
    DeleteWorldObjects(world);
    if (world->IsObjectListEmpty()) world->UnbindResource();
  }

  for (CWorld& world : worlds_) {
    ForEachLiveActiveObject(world, [&](CEngineObject& object) {
      if (object.GetKind() != kObjectKindModelInstance) return;
      CEngineTimer* timer = TimerOf(object, defaultTimer);
      const uint32_t frameMs = timer != nullptr ? timer->GetFrameMs() : 0;
      if (frameMs != 0) static_cast<CModelInstance&>(object).PreUpdate(frameMs, keyStrings);
    });
  }

  for (CWorld& world : worlds_) {
    ForEachLiveActiveObject(world,
                            [&](CEngineObject& object) { UpdateObject(&object, defaultTimer, serverPass); });
  }

  if (hooks != nullptr) hooks->EndUpdate();
}

void CObjectMgr::UpdateObject(CEngineObject* object, CEngineTimer* defaultTimer, bool serverPass) {
  if (object == nullptr) return;
  CEngineTimer* timer = TimerOf(*object, defaultTimer);
  const float frameSeconds = timer != nullptr ? timer->GetFrameSeconds() : 0.0f;
  const uint32_t frameMs = timer != nullptr ? timer->GetFrameMs() : 0;

  if (object->updateCountdown > 0.0f) {
    object->updateCountdown -= frameSeconds;
    // Called once: the game module re-arms the countdown when it wants another call.
    if (object->updateCountdown <= 0.0f && object->gameInstance != nullptr) {
      object->gameInstance->OnCountdownExpired();
    }
  }
  if (object->GetKind() == kObjectKindModelInstance && frameMs != 0) {
    static_cast<CModelInstance*>(object)->Update(frameMs);
  }
  if (serverPass && velocityHook_ != nullptr && object->HasState(kObjectStateLive) &&
      object->HasState(kObjectStateMoving)) {
    velocityHook_(velocityUser_, object);
  }
}

}  // namespace qv
