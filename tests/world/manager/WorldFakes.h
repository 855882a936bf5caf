// Fakes shared by the object manager and world tests: a recording side (which makes objects through
// the real object manager and the real class table when a test gives it one), a game instance
// with replaceable handlers, and an engine memory whose pools can run dry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/memory/EngineMemory.h"
#include "engine/resource/objres/ObjectResources.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/world/support/NullSideServices.h"

namespace qv::test {

class FakeSide : public test::NullSideServices {
 public:
  CObjectMgr* GetObjectMgr() override { return manager; }
  CObjectClassTable* GetClassTable() override { return classes; }
  IGameInstance* CreateInstance(GameObjectClass* objectClass) override {
    return objectClass != nullptr ? objectClass->CreateInstance(nullptr) : nullptr;
  }
  bool DestroyInstance(IGameInstance* instance, GameObjectClass* objectClass) override {
    if (instance == nullptr || objectClass == nullptr) return false;
    ++instancesDestroyed;
    objectClass->DestroyInstance(instance);
    return true;
  }
  // As a side's creation does it: the object from the manager, bound to its instance, live.
  bool CreateObject(IGameInstance* instance, GameObjectClass* objectClass, const ObjectCreateParams* params,
                    uint32_t, CEngineObject** out) override {
    CEngineObject* object = manager->CreateObject(this, *params, params->kind, true);
    if (object == nullptr) {
      DestroyInstance(instance, objectClass);
      return false;
    }
    object->gameInstance = instance;
    object->objectClass = objectClass;
    if (instance != nullptr) static_cast<GameInstanceBase*>(instance)->object = object;
    object->AddState(kObjectStateLive);
    created.push_back(*params);
    if (out != nullptr) *out = object;
    return true;
  }
  void NotifyNewObjects(CWorld* world, uint32_t value) override { world->NotifyNewObjects(value); }
  void OnWorldBound(CWorld* world) override { bound.push_back(world); }
  void OnWorldUnbound(CWorld* world) override { unbound.push_back(world); }
  // The side's removal: the test's handler (game code), then the object goes back to its pool.
  void RemoveObject(CEngineObject* object) override {
    removed.push_back(object);
    sideDuringRemoval.push_back(GetCurrentSide());
    if (onRemove) onRemove(object);
    if (!freeOnRemove) return;
    // As a side's removal does: an instance made through its class goes back to it.
    if (object->gameInstance != nullptr && object->objectClass != nullptr) {
      object->objectClass->DestroyInstance(object->gameInstance);
      object->gameInstance = nullptr;
    }
    manager->FreeObject(object);
  }

  CObjectMgr* manager = nullptr;
  CObjectClassTable* classes = nullptr;
  std::vector<ObjectCreateParams> created;
  int instancesDestroyed = 0;
  bool freeOnRemove = true;
  std::function<void(CEngineObject*)> onRemove;
  std::vector<CEngineObject*> removed;
  std::vector<int32_t> sideDuringRemoval;
  std::vector<CWorld*> bound;
  std::vector<CWorld*> unbound;
};

class FakeInstance : public GameInstanceBase {
 public:
  void OnServerObjectMessage(uint32_t, CNetMessageRead*) override {}
  void OnClientMessage(CNetMessageRead*) override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnPhysicsMoved() override {}
  bool ReadCreateRecord(ObjectCreateParams*, uint32_t) override { return true; }
  void OnCreated(uint32_t) override {}
  void OnCountdownExpired() override {
    ++countdownCalls;
    if (onCountdown) onCountdown();
  }
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t value) override {
    addedValues.push_back(value);
    if (onAdded) onAdded();
  }

  int countdownCalls = 0;
  std::vector<uint32_t> addedValues;
  std::function<void()> onCountdown;
  std::function<void()> onAdded;
};

// A class descriptor whose instances are `Instance`s (constructed in the engine's instance storage).
template <class Instance>
GameObjectClassDescriptor DescriptorFor(const char* name) {
  GameObjectClassDescriptor d;
  d.name = name;
  d.construct = [](IGameInstance* i) { new (static_cast<void*>(i)) Instance(); };
  d.destruct = [](IGameInstance* i) { static_cast<Instance*>(i)->~Instance(); };
  d.instanceSize = sizeof(Instance);
  return d;
}

// Engine memory whose pools hand out at most `poolLimit` elements each (the rest forwards).
class DryPoolMemory : public IMemory {
 public:
  explicit DryPoolMemory(size_t poolLimit) : real_(GetEngineMemory()), limit_(poolLimit) {}
  ~DryPoolMemory() {
    for (Pool* pool : pools_) delete pool;
  }

  void* AllocTagged(size_t size, const MemTag& tag) override { return real_->AllocTagged(size, tag); }
  void* Alloc(size_t size) override { return real_->Alloc(size); }
  void* AllocAligned(size_t size, size_t alignment) override { return real_->AllocAligned(size, alignment); }
  void Free(void* block) override { real_->Free(block); }
  void* AllocBlock(int sizeClass, const MemTag& tag) override { return real_->AllocBlock(sizeClass, tag); }
  void FreeBlock(int sizeClass, void* block) override { real_->FreeBlock(sizeClass, block); }
  IMemoryPool* CreatePool(size_t elementSize, size_t, int) override {
    pools_.push_back(new Pool(elementSize, limit_));
    return pools_.back();
  }
  void SetOutOfMemoryHandler(OutOfMemoryHandler handler, void* user) override {
    real_->SetOutOfMemoryHandler(handler, user);
  }

 private:
  class Pool final : public IMemoryPool {
   public:
    Pool(size_t size, size_t limit) : size_(size), limit_(limit) {}
    void* Alloc() override {
      if (out_ == limit_) return nullptr;
      ++out_;
      return ::operator new(size_);
    }
    void Free(void* element) override {
      if (element == nullptr) return;
      --out_;
      ::operator delete(element);
    }
    void Release() override {}

   private:
    size_t size_;
    size_t limit_;
    size_t out_ = 0;
  };

  IMemory* real_;
  size_t limit_;
  std::vector<Pool*> pools_;
};

// A manager with its fake side, and helpers to make worlds and objects.
class ManagerFixtureBase {
 public:
  explicit ManagerFixtureBase(int32_t sideId = kSideClient) : manager(sideId, &side) {
    side.manager = &manager;
    side.classes = &classes;
  }
  ~ManagerFixtureBase() { FreeEveryWorld(); }

  // Leaves nothing behind for the next test: every object back to its pool, every world gone, so
  // the resources the worlds used are unused again. A fixture that owns a resource calls it before
  // the resource goes: a released resource still in use stays registered, and a later one of the
  // same name is not published while it does.
  void FreeEveryWorld() {
    side.onRemove = nullptr;
    while (CWorld* world = manager.FirstWorld()) {
      bool gone = false;
      while (CEngineObject* object = gone ? nullptr : world->FirstObject()) {
        // A world let go of while it held objects goes with the last of them.
        gone = world->IsFreed() && world->NextObject(object) == nullptr;
        if (object->gameInstance != nullptr && object->objectClass != nullptr)
          object->objectClass->DestroyInstance(object->gameInstance);
        manager.FreeObject(object);
      }
      if (!gone) delete world;
    }
  }

  CWorld* MakeWorld(uint32_t id = 0x1234, int32_t kind = 0) { return manager.CreateWorld(id, kind); }

  CEngineObject* Make(CWorld* world, const char* name = nullptr, bool local = true, uint8_t kind = 0) {
    ObjectCreateParams params;
    params.world = world;
    if (name != nullptr) StrCopyName(params, name);
    CEngineObject* object = manager.CreateObject(&side, params, kind, local);
    if (object != nullptr) object->AddState(kObjectStateLive);
    return object;
  }

  static void StrCopyName(ObjectCreateParams& params, const char* name) {
    size_t i = 0;
    for (; name[i] != '\0' && i + 1 < kCreateNameSize; ++i) params.name[i] = name[i];
    params.name[i] = '\0';
  }

  CObjectClassTable classes;  // empty unless a test builds it; outlives the objects' instances
  FakeSide side;
  CObjectMgr manager;
};

}  // namespace qv::test
