// Engine objects: the engine half of every object that lives in a world (the game module owns the
// other half, a game instance). An object holds its placement, bounds and bounding radius, colour,
// engine and user flag words, a 16-bit state word, an id, a name with its hash, membership in a
// world's object list, a world name table and the side's quadtree, the ring of CObjectLinks that
// watch it, and the attachments of other objects to it.
//
// Kinds: 0 plain CEngineObject, 1 model instance (CModelInstance), 2 world model (CWorldModel);
// each comes from the object manager's pool for its kind, nothing else creates or frees them.
// Every change other machines or the renderer must learn of is reported to the owner
// (ISideServices::NotifyObjectChanged) as a change mask; the object itself sends nothing.
//
// Links: a CObjectLink watches one object; FlushListeners (run by both sides' removal) breaks
// every link, and the destructor detaches any link still in the ring, so no link is left
// pointing at a freed object. Attachments of other objects to this one: ObjectAttachment.h.
//
// Threads: main thread only; every operation here, including CObjectLink's and
// SetObjectLinkAttacher, is called on the main thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/core/timer/Timer.h"

namespace qv {

class CEngineObject;
class CWorld;
class GameObjectClass;
class IGameInstance;
class ISideServices;
class IStreamIn;
class IStreamOut;
class CPhysicsRigidBody;
class CSceneRenderableHandle;
struct ObjectAttachment;
struct ObjectCreateParams;

// Object kinds.
inline constexpr uint8_t kObjectKindPlain = 0;
inline constexpr uint8_t kObjectKindModelInstance = 1;
inline constexpr uint8_t kObjectKindWorldModel = 2;

// The walk number of an object no update walk has visited (ObjectMgr.h).
inline constexpr uint32_t kNoUpdateWalk = 0;

// State bits.
inline constexpr uint16_t kObjectStateLive = 0x1;
inline constexpr uint16_t kObjectStateInactive = 0x2;
inline constexpr uint16_t kObjectStateMoving = 0x4;
inline constexpr uint16_t kObjectStateStatic = 0x8;
inline constexpr uint16_t kObjectStateAttached = 0x10;
inline constexpr uint16_t kObjectStateTold = 0x20;
inline constexpr uint16_t kObjectStateQueued = 0x40;
inline constexpr uint16_t kObjectStateBeingRemoved = 0x80;
inline constexpr uint16_t kObjectStateOwnsName = 0x100;
inline constexpr uint16_t kObjectStateClientMade = 0x200;
inline constexpr uint16_t kObjectStateServerMade = 0x400;
inline constexpr uint16_t kObjectStateReplicated = 0x800;

// Engine flag bits the engine gives a meaning.
inline constexpr uint32_t kEngineFlagVisible = 0x1;
inline constexpr uint32_t kEngineFlagSecondSwitchInverted = 0x4;
inline constexpr uint32_t kEngineFlagInTree1 = 0x10;
inline constexpr uint32_t kEngineFlagInTree2 = 0x20;
inline constexpr uint32_t kEngineFlagCollides = 0x20;  // also: a world model's body collides
inline constexpr uint32_t kEngineFlagNotInTree = 0x40;
inline constexpr uint32_t kEngineFlagOwnerHandlesOutOfWorld = 0x80;
inline constexpr uint32_t kEngineFlagRenderMode = 0x200;
inline constexpr uint32_t kEngineFlagServerPhysics = 0x800;
inline constexpr uint32_t kEngineFlagClientPhysics = 0x1000;
inline constexpr uint32_t kEngineFlagRenderMode2 = 0x2000;
inline constexpr uint32_t kEngineFlagTellShellOnRemoval = 0x4000;
inline constexpr uint32_t kReplicatedEngineFlags = 0x3FFF;

// Change masks reported to the owner.
inline constexpr uint32_t kChangePosition = 0x2;
inline constexpr uint32_t kChangeRotation = 0x4;
inline constexpr uint32_t kChangeFlags = 0x8;
inline constexpr uint32_t kChangeScale = 0x10;
inline constexpr uint32_t kChangeTrackers = 0x20;
inline constexpr uint32_t kChangeAppearance = 0x40;
inline constexpr uint32_t kChangeNoInterpolation = 0x200;
inline constexpr uint32_t kChangeExtents = 0x2000;
inline constexpr uint32_t kChangeUserValue = 0x44000;

// The rings an object sits in, told apart by tag.
struct WorldListTag;
struct NameTableTag;
struct QuadTreeTag;
struct ObjectLinkTag;

// Called back when the link it answers for is broken.
class IObjectLinkHandler {
 public:
  virtual ~IObjectLinkHandler() = default;
  virtual void OnLinkBroken(class CObjectLink* link, CEngineObject* formerTarget) = 0;
};

// A record that watches one engine object (or a world, or a volume brush).
class CObjectLink : public ListNode<ObjectLinkTag> {
 public:
  CObjectLink() = default;
  virtual ~CObjectLink();
  CObjectLink(const CObjectLink&) = delete;
  CObjectLink& operator=(const CObjectLink&) = delete;

  // The link was broken by its target.
  virtual void OnBroken() {}
  virtual void Unused() {}
  // The handler to call back after OnBroken, or null.
  virtual IObjectLinkHandler* GetHandler() { return nullptr; }

  // Links this record into the object's ring through the current engine interface (the server's
  // when registered, else the client's); the target is the object when that succeeded, else null.
  // A null object clears the target.
  void AttachToObject(CEngineObject* object);
  // Unlinks and clears the target.
  void Detach();

  CEngineObject* GetTarget() const { return target_; }
  void SetTarget(CEngineObject* target) { target_ = target; }

 private:
  CEngineObject* target_ = nullptr;
};

// How CObjectLink::AttachToObject reaches a side: the engine client and server register their
// AddObjectListener here (0 on success). The server's is preferred when both exist.
using ObjectLinkAttacher = int32_t (*)(CEngineObject* object, CObjectLink* link);
void SetObjectLinkAttacher(int32_t side, ObjectLinkAttacher attacher);

class CEngineObject : public ListNode<WorldListTag>,
                      public ListNode<NameTableTag>,
                      public ListNode<QuadTreeTag> {
 public:
  explicit CEngineObject(uint8_t kind = kObjectKindPlain);
  virtual ~CEngineObject();
  CEngineObject(const CEngineObject&) = delete;
  CEngineObject& operator=(const CEngineObject&) = delete;

  // Virtual operations, in slot order.
  virtual void Init(ISideServices* owner, const ObjectCreateParams& params);
  virtual void SetBounds(const Vec3& min, const Vec3& max);
  virtual void SetColorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  virtual void SetColorRGB(uint8_t r, uint8_t g, uint8_t b);
  virtual void SetColor32(uint32_t argb);
  virtual void SetColorR(uint8_t r);
  virtual void SetColorG(uint8_t g);
  virtual void SetColorB(uint8_t b);
  virtual void SetColorA(uint8_t a);
  virtual void SetPosition(const Vec3& position);
  virtual void SetRotation(const Quaternion& rotation);
  virtual void SetRotationSilent(const Quaternion& rotation);
  virtual void SetScale(float scale);
  virtual void SetRigidTransform(const RigidTransform& transform);
  virtual void SetFlags(uint32_t engineFlags);
  virtual void SnapPhysicsPlacement() {}
  virtual void DrivePhysicsPlacement(uint32_t /*milliseconds*/) {}
  virtual void OnBodyTeleported(CPhysicsRigidBody* /*body*/) {}
  virtual void OnPhysicsMoved();
  virtual void SaveState(IStreamOut* /*stream*/) {}
  virtual bool LoadState(IStreamIn* /*stream*/) { return true; }

  // Non-virtual operations.
  void ApplyExtents(const Vec3& halfExtents);
  void SetExtents(const Vec3& halfExtents);
  void SetUserFlags(uint32_t userFlags);
  void SetUserFlag(uint32_t userValue);
  // Breaks every link of the ring, newest first, calling each handler once with this object.
  void FlushListeners();
  // Links a watcher into the ring (newest last).
  void AddLink(CObjectLink* link);
  bool HasLinks() const { return linkRing_.IsLinked(); }

  // True when engine flag 0x10 or 0x20 is set and 0x40 is clear.
  bool WantsTree() const;
  bool IsInTree() const { return ListNode<QuadTreeTag>::IsLinked(); }
  bool IsPhysicsDriven() const;

  // Fields (see the contract; the object manager, worlds, quadtree and side code use them).
  uint8_t GetKind() const { return kind_; }
  uint16_t GetState() const { return state_; }
  void SetState(uint16_t state) { state_ = state; }
  void AddState(uint16_t bits) { state_ |= bits; }
  void ClearState(uint16_t bits) { state_ &= static_cast<uint16_t>(~bits); }
  bool HasState(uint16_t bits) const { return (state_ & bits) != 0; }
  uint32_t GetEngineFlags() const { return engineFlags_; }
  uint32_t GetUserFlags() const { return userFlags_; }
  uint32_t GetUserValue() const { return userValue_; }
  uint32_t GetColor32() const;
  const ScaledTransform& GetPlacement() const { return placement_; }
  const Vec3& GetPosition() const { return placement_.position; }
  const Quaternion& GetRotation() const { return placement_.rotation; }
  float GetScale() const { return placement_.scale; }
  const Aabb& GetBounds() const { return bounds_; }
  float GetBoundingRadius() const { return boundingRadius_; }
  const Vec3& GetHalfExtents() const { return halfExtents_; }
  ISideServices* GetOwner() const { return owner_; }
  CWorld* GetWorld() const { return world_; }
  void SetWorld(CWorld* world) { world_ = world; }

  IGameInstance* gameInstance = nullptr;
  GameObjectClass* objectClass = nullptr;
  float updateCountdown = 0.0f;
  uint16_t objectId = 0xFFFF;
  void* replicationNode = nullptr;
  Vec3 velocity{0.0f, 0.0f, 0.0f};
  uint16_t resourceStringOffset = 0xFFFF;
  int32_t stateHandle = -1;
  ObjectAttachment* attachments = nullptr;
  uint16_t saveIndex = 0xFFFF;
  uint16_t resourceKeyIndex = 0xFFFF;
  uint16_t treeCell = 0xFFFF;  // the quadtree node whose ring holds the object (its own bookkeeping)
  uint32_t nameHash = 0;
  const char* name = nullptr;  // owned when state 0x100 is set
  CEngineObject* physicsMovedNext = nullptr;
  // While chained: the simulation's slot for the chain's tail. An object destroyed while chained
  // (removed by a callback of the step that moved its body) leaves the chain through it.
  CEngineObject** physicsMovedTail = nullptr;
  uint32_t updateWalk = kNoUpdateWalk;    // the last walk of the manager's update pass that visited it
  EngineTimerRef timer;                   // null: the update pass's frame timer
  CSceneRenderableHandle* renderObject = nullptr;  // counted; released by the destructor

 protected:
  // Reports a change mask to the owner (nothing without one).
  void Notify(uint32_t changeFlags);
  // Bounds = position -/+ half extents, through SetBounds.
  void RecomputeBounds();
  // Re-inserts into the owner's tree when in it.
  void ReinsertIntoTree();

  uint8_t kind_;
  uint16_t state_ = 0;
  uint32_t engineFlags_ = 0;
  uint32_t userFlags_ = 0;
  uint32_t userValue_ = 0;
  uint8_t colour_[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // blue, green, red, alpha
  ScaledTransform placement_;
  ISideServices* owner_ = nullptr;
  Aabb bounds_{};
  float boundingRadius_ = 0.1f;
  Vec3 halfExtents_{0.0f, 0.0f, 0.0f};
  CWorld* world_ = nullptr;
  RingLink linkRing_;

 private:
  void LeavePhysicsMovedChain();
};

}  // namespace qv
