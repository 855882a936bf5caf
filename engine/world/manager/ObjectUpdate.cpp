// The per-frame object pass of the object manager.
#include "engine/core/timer/Timer.h"
#include "engine/resource/objres/managers/ObjRes.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/manager/ObjectMgr.h"

namespace qv {

namespace {

CEngineTimer* TimerOf(const CEngineObject& object, CEngineTimer* defaultTimer) {
  CEngineTimer* own = object.timer.Get();
  return own != nullptr ? own : defaultTimer;
}

}  // namespace

// The world's list only ever changes by an object leaving it, or joining it at the active end
// (made, moved there, made active again) or at the inactive end (made inactive). So after a visit
// that changed the list, the visited object, when it is still in this world, still active and not
// at the end of the list, still has behind it every object that was behind it: the walk goes on
// from it, and game code that makes or frees objects costs the walk nothing. Only when the
// visited object was freed, left the world, became inactive or ends the list does the walk start
// again from the active end. Either way it skips what it already visited.
template <typename Visit>
void CObjectMgr::ForEachLiveActiveObject(CWorld& world, uint32_t walk, Visit&& visit) {
  CEngineObject* object = world.FirstObject();
  while (object != nullptr && !object->HasState(kObjectStateInactive)) {
    if (object->updateWalk == walk || !object->HasState(kObjectStateLive)) {
      object = world.NextObject(object);
      continue;
    }
    object->updateWalk = walk;
    const uint32_t version = world.GetListVersion();
    UpdateGuard guard{object, false, updating_};
    updating_ = &guard;
    visit(*object);
    updating_ = guard.outer;
    if (world.GetListVersion() == version) {
      object = world.NextObject(object);
      continue;
    }
    CEngineObject* next = nullptr;
    if (!guard.freed && object->GetWorld() == &world && !object->HasState(kObjectStateInactive)) {
      next = world.NextObject(object);
    }
    object = next != nullptr ? next : world.FirstObject();
  }
}

uint32_t CObjectMgr::BeginWalk() {
  if (++walk_ == kNoUpdateWalk) ++walk_;
  return walk_;
}

void CObjectMgr::SetServerVelocityHook(ServerVelocityHook hook, void* user) {
  velocityHook_ = hook;
  velocityUser_ = user;
}

void CObjectMgr::UpdateObjects(IObjectUpdateHooks* hooks, ModelKeyStringCallback keyStrings,
                               CEngineTimer* defaultTimer, bool serverPass) {
  const WorldWalk walk(*this);
  if (hooks != nullptr) hooks->BeginUpdate();

  for (CWorld* world = worlds_.First(); world != nullptr; world = worlds_.Next(*world)) {
    CObjRes* resource = world->GetResource();
    if (resource == nullptr || !resource->IsReleased()) continue;
    DeleteWorldObjects(world);
    if (world->IsObjectListEmpty()) world->UnbindResource();
  }

  const uint32_t preUpdateWalk = BeginWalk();
  for (CWorld& world : worlds_) {
    ForEachLiveActiveObject(world, preUpdateWalk, [&](CEngineObject& object) {
      if (object.GetKind() != kObjectKindModelInstance) return;
      CEngineTimer* timer = TimerOf(object, defaultTimer);
      const uint32_t frameMs = timer != nullptr ? timer->GetFrameMs() : 0;
      if (frameMs != 0) static_cast<CModelInstance&>(object).PreUpdate(frameMs, keyStrings);
    });
  }

  const uint32_t updateWalk = BeginWalk();
  for (CWorld& world : worlds_) {
    ForEachLiveActiveObject(world, updateWalk,
                            [&](CEngineObject& object) { UpdateObject(&object, defaultTimer, serverPass); });
  }

  if (hooks != nullptr) hooks->EndUpdate();
}

void CObjectMgr::UpdateObject(CEngineObject* object, CEngineTimer* defaultTimer, bool serverPass) {
  if (object == nullptr) return;
  CEngineTimer* timer = TimerOf(*object, defaultTimer);
  const float frameSeconds = timer != nullptr ? timer->GetFrameSeconds() : 0.0f;
  const uint32_t frameMs = timer != nullptr ? timer->GetFrameMs() : 0;

  // Game code run below may free the object itself (FreeObject marks the guard): nothing of it is
  // touched after that.
  UpdateGuard guard{object, false, updating_};
  updating_ = &guard;
  if (object->updateCountdown > 0.0f) {
    object->updateCountdown -= frameSeconds;
    // Called once: the game module re-arms the countdown when it wants another call.
    if (object->updateCountdown <= 0.0f && object->gameInstance != nullptr) {
      object->gameInstance->OnCountdownExpired();
    }
  }
  if (!guard.freed && object->GetKind() == kObjectKindModelInstance && frameMs != 0) {
    static_cast<CModelInstance*>(object)->Update(frameMs);
  }
  if (!guard.freed && serverPass && velocityHook_ != nullptr && object->HasState(kObjectStateLive) &&
      object->HasState(kObjectStateMoving)) {
    velocityHook_(velocityUser_, object);
  }
  updating_ = guard.outer;
}

}  // namespace qv
