// The faces of constraint data, breakable wrappers and joints that other modules (the game module)
// call: their operations in slot order, free of any physics-kit type, so that a module which does
// not link the physics layer can use the objects it is handed. CPhysicsConstraintData,
// CPhysicsBreakableConstraint and CPhysicsConstraint implement them as their first base;
// ConstraintData.h, BreakableConstraint.h and PhysicsConstraint.h tell what each operation does.
//
// Threads: the side's thread, except AddRef / Release, which are atomic.
#pragma once

#include <cstdint>

namespace qv {

class IPhysicsBreakableConstraint;

// A break callback: (a reference to the breakable, valid during the call; the user value).
using BreakCallback = void (*)(IPhysicsBreakableConstraint* const* breakable, uintptr_t userValue);

// Constraint data of one joint kind, counted.
class IPhysicsConstraintData {
 public:
  virtual ~IPhysicsConstraintData() = default;  // 0
  virtual uint32_t AddRef() = 0;                 // 1
  virtual uint32_t Release() = 0;                // 2
};

// Constraint data wrapped so that its joint breaks under load. A face of its own, not a kind of
// IPhysicsConstraintData: joints are made from it through the breakable operations.
class IPhysicsBreakableConstraint {
 public:
  virtual ~IPhysicsBreakableConstraint() = default;                     // 0
  virtual uint32_t AddRef() = 0;                                         // 1
  virtual uint32_t Release() = 0;                                        // 2
  // False without a joint.
  virtual bool IsBroken() const = 0;                                     // 3
  // Without a joint nothing. Breaking calls the callback first (once); false repairs the joint.
  virtual void SetBroken(bool broken) = 0;                               // 4
  virtual void SetCallback(BreakCallback callback, uintptr_t userValue) = 0;  // 5
};

// One joint between two bodies, counted; it stays in the world until its last reference goes.
class IPhysicsConstraint {
 public:
  virtual ~IPhysicsConstraint() = default;  // 0
  virtual uint32_t AddRef() = 0;             // 1
  virtual uint32_t Release() = 0;            // 2
  // Activates both bodies.
  virtual void WakeUp() = 0;                 // 3
};

}  // namespace qv
