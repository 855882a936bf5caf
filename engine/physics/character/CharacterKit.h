// What a created character holds in the physics layer: the ghost object in the world, the proxy
// around it, the step listener, and the character's faces towards its simulation (a member, so
// that the simulation can take it out of the world when it goes first and keep it alive to the
// end of a step; a pre-step node, so that each step updates it). Property 0 (the user pointer)
// of the ghost is that member.
#pragma once

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <memory>

#include "engine/physics/character/Character.h"
#include "engine/physics/character/CharacterProxy.h"
#include "engine/physics/character/StepListener.h"
#include "engine/physics/world/PhysicsMember.h"

namespace qv {

struct CharacterKit final : CPhysicsMember, IPhysicsPreStep {
  CharacterKit(CPhysicsCharacter& owner, btScalar stepHeight) : owner(owner), listener(stepHeight) {
    preStep.object = this;
  }
  ~CharacterKit() override { preStep.Unlink(); }

  uint32_t AddRef() override { return owner.AddRef(); }
  uint32_t Release() override { return owner.Release(); }
  void OnSimulationDestroyed() override { owner.OnSimulationDestroyed(); }
  void PhysicsPreStep(float frameSeconds) override { owner.Update(frameSeconds); }

  // The character a ghost belongs to, or null for any other kit object.
  static CPhysicsCharacter* CharacterOf(const btCollisionObject& object);

  CPhysicsCharacter& owner;
  btPairCachingGhostObject ghost;
  CharacterStepListener listener;
  std::unique_ptr<CCharacterProxy> proxy;
  PhysicsPreStepNode preStep;
  bool inWorld = false;
};

}  // namespace qv
