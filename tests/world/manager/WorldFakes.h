// Fakes shared by the object manager and world tests: a recording side, a game instance with
// replaceable handlers, an engine memory whose pools can run dry, and an object-list manager that
// records what it was asked to spawn.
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
  void NotifyNewObjects(CWorld* world, uint32_t value) override { world->NotifyNewObjects(value); }
  void OnWorldBound(CWorld* world) override { bound.push_back(world); }
  void OnWorldUnbound(CWorld* world) override { unbound.push_back(world); }
  // The side's removal: the test's handler (game code), then the object goes back to its pool.
  void RemoveObject(CEngineObject* object) override {
    removed.push_back(object);
    sideDuringRemoval.push_back(GetCurrentSide());
    if (onRemove) onRemove(object);
    if (freeOnRemove) manager->FreeObject(object);
  }

  CObjectMgr* manager = nullptr;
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

struct SpawnCall {
  uint32_t key;
  uint32_t groupId;
  CWorld* world;
  uint32_t flag;
  ISideServices* owner;
};

class RecordingListMgr : public CObjListMgr {
 public:
  RecordingListMgr() { SetObjListMgr(this); }
  ~RecordingListMgr() override { SetObjListMgr(nullptr); }

  bool SpawnList(uint32_t key, uint32_t groupId, CWorld* world, uint32_t flag,
                 ISideServices* owner) override {
    spawns.push_back({key, groupId, world, flag, owner});
    return true;
  }
  bool SpawnNamed(uint32_t key, uint32_t groupId, const RigidTransform& base, const char* objectName,
                  const char*, ISideServices*, ObjectCreateParams* params) override {
    namedKey = key;
    namedGroup = groupId;
    namedBase = base.position;
    namedObject = objectName != nullptr ? objectName : "";
    return params != nullptr;
  }

  std::vector<SpawnCall> spawns;
  uint32_t namedKey = 0;
  uint32_t namedGroup = 0;
  Vec3 namedBase{};
  std::string namedObject;
};

// A manager with its fake side, and helpers to make worlds and objects.
class ManagerFixtureBase {
 public:
  explicit ManagerFixtureBase(int32_t sideId = kSideClient) : manager(sideId, &side) {
    side.manager = &manager;
  }
  ~ManagerFixtureBase() {
    // Leave nothing behind for the next test: every object back to its pool, every world gone.
    side.onRemove = nullptr;
    while (CWorld* world = manager.FirstWorld()) {
      while (CEngineObject* object = world->FirstObject()) manager.FreeObject(object);
      delete world;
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

  FakeSide side;
  CObjectMgr manager;
};

}  // namespace qv::test
