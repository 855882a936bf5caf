// The face of a character that other modules (the game module) call: the character's operations
// in their slot order, free of any physics-kit type. CPhysicsCharacter (Character.h) implements
// it as its first base; Character.h tells what the character does.
//
// Units: engine units for positions and velocities.
//
// Threads: the side's thread, except AddRef / Release, which are atomic.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/physics/shapes/ShapeFace.h"

namespace qv {

class IPhysicsCharacter {
 public:
  virtual ~IPhysicsCharacter() = default;                 // 0
  virtual uint32_t AddRef() = 0;                          // 1
  virtual uint32_t Release() = 0;                         // 2
  virtual uintptr_t GetUserValue() const = 0;             // 3
  // Moves the character only when the new position differs by more than 1e-4 kit units on an axis.
  virtual void SetPosition(const Vec3& position) = 0;     // 4
  virtual void SetLinearVelocity(const Vec3& velocity) = 0;  // 5
  virtual void PrintContacts() = 0;                       // 6
  virtual void Update(float seconds) = 0;                 // 7
  virtual void GetPosition(Vec3& out) const = 0;          // 8
  virtual void GetLinearVelocity(Vec3& out) const = 0;    // 9
  virtual void Teleport(const Vec3& position) = 0;        // 10
  virtual void SetGravityEnabled(bool enabled) = 0;       // 11
  virtual bool IsGravityEnabled() const = 0;              // 12
  // Supported or sliding.
  virtual bool IsSupported() = 0;                         // 13
  // The character takes its own reference when it keeps the shape.
  virtual bool SetShape(IPhysicsShape* shape, bool apply) = 0;  // 14
  // With a reference for the caller; null before the character is made.
  virtual IPhysicsShape* GetShape() = 0;                  // 15
  virtual void SetLayer(uint32_t layer) = 0;              // 16
  virtual void RemoveFromStepList() = 0;                  // 17
};

}  // namespace qv
