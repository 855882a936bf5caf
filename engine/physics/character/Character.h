// Character proxies: a character the game module moves through the world of one side by setting
// its velocity. At each simulation step, before the substeps, the character adds the motion of
// the surface it stands on (or, unsupported, gravity), slides along the world and exposes its
// position, velocity and ground contact.
//
// Who calls it: the game module, through IEnginePhysics::CreateCharacter, holds characters as
// counted references and calls them through their face (CharacterFace.h), whose operations keep
// their slot order. The simulation calls Update from its pre-step list.
//
// How it works: the character is the engine's own proxy (CharacterProxy.h) around a Bullet ghost
// object holding a capsule or box shape (other shapes are refused: the proxy sweeps convex
// shapes). Update(t):
//   1. nothing when t <= 0;
//   2. the support state along -up (unsupported, sliding, supported) and the surface velocity;
//      v = the proxy's velocity;
//   3. supported: v += surface velocity; the character was supported;
//   4. otherwise: the first update after leaving support drops the up component of v once; the
//      character stays "was supported" only while sliding; with gravity enabled,
//      v += vertical acceleration x up x t;
//   5. the proxy takes v and integrates over t.
// The step listener (StepListener.h) lets the character climb steep edges lower than its step
// height; step height 0 switches it off. SetShape checks that the new shape fits where the
// character stands (nothing within 0.01 kit units once its bottom sits where the old one did)
// and, with apply, takes it; apply false only tests. PrintContacts prints the overlapping
// manifold points through the console.
//
// What it meets: bodies and other characters whose filter infos the world's pair rule lets meet
// its own block and support it; phantoms do not. The character pushes nothing: bodies pass
// through its ghost.
//
// Units: engine units (kit x 100) for positions, velocities, accelerations and heights; angles
// in radians. Up is the world's gravity negated ((0, 1, 0) in the engine's worlds).
//
// Lifetime: from a pool of 256 per chunk (NewCharacter), count 1; Create puts the ghost in the
// world and the character in the simulation's pre-step list; the last Release destroys it
// (deferred to the end of the step when released inside one). When the simulation goes first, the
// character leaves it and later calls do nothing.
//
// Threads: the side's thread (the main thread), except AddRef / Release, which are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"
#include "engine/physics/character/CharacterFace.h"
#include "engine/physics/shapes/ShapeFace.h"

namespace qv {

class CPhysicsSimulation;
class CPhysicsShape;
class CCharacterProxy;
struct CharacterKit;
enum class CharacterSupport;

struct CharacterDesc {
  void Init() { *this = CharacterDesc(); }

  uintptr_t userValue = 0;
  CPhysicsShape* shape = nullptr;
  uint32_t spare = 0;
  Vec3 position{0, 0, 0};
  Quaternion rotation{};  // not used by the character
  uint8_t collides = 0;   // not used by the character
  uint8_t keyframedExclusive = 0;
  uint32_t layer = 1;
  uint32_t systemGroup = 0;
  CPhysicsSimulation* simulation = nullptr;
  float verticalAcceleration = 0;   // along up, engine units / s^2 (negative pulls down)
  float maximumSlope = 1.5707964f;  // steepest walkable surface, radians
  float stepHeight = 0;             // engine units; 0 switches the step listener off
};

class CPhysicsCharacter final : public IPhysicsCharacter {
 public:
  CPhysicsCharacter();
  CPhysicsCharacter(const CPhysicsCharacter&) = delete;
  CPhysicsCharacter& operator=(const CPhysicsCharacter&) = delete;

  ~CPhysicsCharacter() override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  uintptr_t GetUserValue() const override { return userValue_; }
  void SetPosition(const Vec3& position) override;
  void SetLinearVelocity(const Vec3& velocity) override;
  void PrintContacts() override;
  void Update(float seconds) override;
  void GetPosition(Vec3& out) const override;
  void GetLinearVelocity(Vec3& out) const override;
  void Teleport(const Vec3& position) override;
  void SetGravityEnabled(bool enabled) override { gravityEnabled_ = enabled; }
  bool IsGravityEnabled() const override { return gravityEnabled_; }
  bool IsSupported() override;
  bool SetShape(IPhysicsShape* shape, bool apply) override;
  // Null before Create.
  IPhysicsShape* GetShape() override;
  void SetLayer(uint32_t layer) override;
  void RemoveFromStepList() override;

  // ---- the engine's own operations ----
  // False without a simulation, with a shape that is not a capsule or a box, or with a value that
  // is not finite; the character then holds nothing.
  bool Create(const CharacterDesc& desc);
  CPhysicsSimulation* Simulation() const { return simulation_; }
  // Kit units per second squared.
  float VerticalAcceleration() const { return verticalAcceleration_; }
  CharacterSupport GetSupport();
  CCharacterProxy* Proxy();
  uint32_t RefCount() const { return refCount_.load(std::memory_order_acquire); }

 private:
  friend struct CharacterKit;
  void Destroy();
  void OnSimulationDestroyed();
  void DestroyNow();

  std::atomic<uint32_t> refCount_{1};
  CPhysicsSimulation* simulation_ = nullptr;
  uintptr_t userValue_ = 0;
  float verticalAcceleration_ = -9.8f;
  bool gravityEnabled_ = true;
  bool wasSupported_ = false;
  CPhysicsShape* shape_ = nullptr;  // counted
  CharacterKit* kit_ = nullptr;     // the proxy, its ghost, the step listener and the list nodes
};

// A character from the pool: count 1, holding nothing.
CPhysicsCharacter* NewCharacter();

}  // namespace qv
