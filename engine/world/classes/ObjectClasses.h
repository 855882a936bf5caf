// Game object classes: the game module declares its object classes with descriptors; each side's
// CObjectClassTable turns them into class records that find classes by name or hash and create
// and destroy the module's instances from per-class pools.
//
// The game module derives its instances from GameInstanceBase (as their first base, so the
// interface sits at the start of the pool element), whose first members after the interface are
// the two words the engine writes: the engine object (cleared at creation, set when bound) and
// the listener object. The construct callback builds the module's object in place in the element.
//
// - Build: the engine client and server, from their shell's GetObjectClasses at start-up.
//   Descriptors that could not be used safely (no name, no construct callback, an instance size
//   below sizeof(GameInstanceBase)) are refused with a console warning and get no record.
// - FindByName (case-insensitive; of two names differing in case the first built wins),
//   FindByHash, IsKindOf, HasFlags: anyone on the side.
// - CreateInstance / DestroyInstance: the side services (ISideServices::CreateInstance,
//   DestroyInstance). The order is fixed: create = clear, construct, store listener; destroy =
//   destruct, release the listener, return the element.
//
// Threads: main thread only (every function). One table per side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/memory/FixedPool.h"
#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

class CEngineObject;
class CNetMessageRead;
class CNetMessageWrite;
class GameObjectClass;
struct ObjectCreateParams;

// The engine's calls into one game object, in slot order.
class IGameInstance {
 public:
  virtual ~IGameInstance() = default;
  virtual void OnServerObjectMessage(uint32_t value, CNetMessageRead* message) = 0;
  virtual void OnClientMessage(CNetMessageRead* message) = 0;
  virtual void OnMessage(CNetMessageRead* message) = 0;
  virtual void OnPhysicsMoved() = 0;
  // False refuses the creation.
  virtual bool ReadCreateRecord(ObjectCreateParams* params, uint32_t value) = 0;
  virtual void OnCreated(uint32_t value) = 0;
  virtual void OnCountdownExpired() = 0;
  virtual void OnKeyCommand(const char* arguments, uint32_t flag) = 0;
  virtual void OnAttachedObjectRemoved() = 0;
  virtual void OnAddedToWorld(uint32_t value) = 0;
  // The instance's part of a world save and of its restore (the save flags as a float). Added
  // after the operations above so existing instances keep their slots; instances with nothing to
  // save leave them as they are.
  virtual void OnSaveWorld(CNetMessageWrite* /*message*/, float /*flags*/) {}
  virtual void OnRestoreWorld(CNetMessageRead* /*message*/, float /*flags*/) {}
};

// What every game instance starts with; the engine writes `object` and `listener`.
class GameInstanceBase : public IGameInstance {
 public:
  CEngineObject* object = nullptr;
  void* listener = nullptr;
};

using GameInstanceCallback = void (*)(IGameInstance* instance);
using GameListenerCallback = void* (*)(GameObjectClass* objectClass);
using GameReleaseCallback = void (*)(void* listener);

// One class the module declares (owned by the module).
struct GameObjectClassDescriptor {
  const char* name = nullptr;
  const GameObjectClassDescriptor* parent = nullptr;  // null at the root
  uint32_t flags = 0;
  // Constructs the module's instance in the pool element (placement new of its class).
  GameInstanceCallback construct = nullptr;
  GameInstanceCallback destruct = nullptr;
  GameListenerCallback listener = nullptr;  // may be null: no listener object
  GameReleaseCallback release = nullptr;
  uintptr_t unused = 0;
  // Bytes of one instance; at least sizeof(GameInstanceBase), or the class is refused.
  uint32_t instanceSize = 0;
  // Non-zero: client objects of the class get a client object id and report moves.
  uint32_t clientTracking = 0;
};

class GameObjectClass : public ListNode<GameObjectClass> {
 public:
  GameObjectClass() = default;
  ~GameObjectClass();
  GameObjectClass(const GameObjectClass&) = delete;
  GameObjectClass& operator=(const GameObjectClass&) = delete;

  // True when a descriptor can become a class: not null, a name, a construct callback and an
  // instance size of at least sizeof(GameInstanceBase).
  static bool CanBuild(const GameObjectClassDescriptor* descriptor);
  // False (nothing built, a console warning) when CanBuild refuses the descriptor.
  bool Build(const GameObjectClassDescriptor* descriptor);
  void Destroy();

  // A pool element, its object word cleared, constructed, the listener stored; null when the
  // pool is exhausted.
  IGameInstance* CreateInstance(void* listener);
  // Destructs, releases the listener (when there is one), returns the element. Null is ignored.
  void DestroyInstance(IGameInstance* instance);
  GameListenerCallback GetClassObject() const;
  // True when base's descriptor is this class's or one of its ancestors'.
  bool IsKindOf(const GameObjectClass* base) const;
  // True when this class's descriptor or an ancestor has one of the bits.
  bool HasFlags(uint32_t mask) const;

  const char* GetName() const { return name_; }
  uint32_t GetNameHash() const { return hash_; }
  const GameObjectClassDescriptor* GetDescriptor() const { return descriptor_; }
  size_t GetLiveInstances() const { return live_; }

 private:
  uint32_t hash_ = 0;
  const char* name_ = nullptr;
  const GameObjectClassDescriptor* descriptor_ = nullptr;
  CFixedPool pool_;
  size_t live_ = 0;
};

class CObjectClassTable {
 public:
  static constexpr uint32_t kBuckets = 64;

  CObjectClassTable() = default;
  ~CObjectClassTable() { DestroyClasses(); }
  CObjectClassTable(const CObjectClassTable&) = delete;
  CObjectClassTable& operator=(const CObjectClassTable&) = delete;

  // Nothing for 0 descriptors. Descriptors that cannot be built are skipped (GetCount counts the
  // built ones). A table that already holds classes destroys them first.
  void Build(const GameObjectClassDescriptor* descriptors, uint32_t count);
  GameObjectClass* FindByName(const char* name) const;
  GameObjectClass* FindByHash(uint32_t hash) const;
  void DestroyClasses();

  uint32_t GetCount() const { return count_; }
  GameObjectClass* GetClass(uint32_t index) const;

 private:
  IntrusiveList<GameObjectClass, GameObjectClass> buckets_[kBuckets];
  GameObjectClass* classes_ = nullptr;
  uint32_t count_ = 0;
};

}  // namespace qv
