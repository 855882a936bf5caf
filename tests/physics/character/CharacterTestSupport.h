// Helpers of the character tests: shapes from the shape-stream writer, a character made through
// Create, fixed and keyframed boxes, and a loop of 60 Hz steps with a stand-in for the game's
// per-frame velocity.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/physics/character/Character.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/physics/body/BodyTestSupport.h"

namespace qv::test {

inline constexpr float kFrame = 1.0f / 60.0f;
// Every object of these scenes collides on this layer (layer 1 is where collision is off).
inline constexpr uint32_t kSceneLayer = 2;
inline constexpr float kCapsuleRadius = 20.0f;

// A capsule standing along y: radius 20, sphere centres halfSegment above and below its origin.
inline ShapeRef CapsuleShape(float halfSegment, float radius = kCapsuleRadius) {
  tools::ShapeStreamWriter w;
  w.Capsule(1.0f, 0, radius, {0, -halfSegment, 0}, {0, halfSegment, 0});
  return ShapeOf(w);
}

struct CharacterDeleter {
  void operator()(CPhysicsCharacter* character) const {
    if (character != nullptr) character->Release();
  }
};
using CharacterPtr = std::unique_ptr<CPhysicsCharacter, CharacterDeleter>;

inline CharacterDesc CharacterDescOf(CPhysicsSimulation* simulation, CPhysicsShape* shape,
                                     const Vec3& position) {
  CharacterDesc desc;
  desc.Init();
  desc.simulation = simulation;
  desc.shape = shape;
  desc.position = position;
  desc.layer = kSceneLayer;
  desc.verticalAcceleration = -980.0f;
  return desc;
}

inline CharacterPtr MakeCharacter(const CharacterDesc& desc) {
  CharacterPtr character(NewCharacter());
  EXPECT_TRUE(character->Create(desc));
  return character;
}

// A box of the given half extents at the placement, fixed or keyframed, on the scene layer.
inline BodyPtr MakeBox(CPhysicsSimulation& simulation, ShapeRef& shapeOut, const Vec3& half,
                       const Vec3& position, const Quaternion& rotation = {}, bool keyframed = false) {
  shapeOut = BoxShape(half, keyframed ? 1.0f : 0.0f);
  RigidBodyDesc desc = DescOf(simulation, shapeOut.get(), position);
  desc.rotation = rotation;
  desc.fixed = keyframed ? 0 : 1;
  desc.keyframed = keyframed ? 1 : 0;
  desc.collides = 1;
  desc.layer = kSceneLayer;
  return MakeBody(desc);
}

// Steps the simulation frame by frame; before each frame the game sets the character's velocity.
inline void RunFrames(CPhysicsSimulation& simulation, int frames,
                      const std::function<void()>& beforeFrame = {}) {
  for (int i = 0; i < frames; ++i) {
    if (beforeFrame) beforeFrame();
    simulation.Step(kFrame, kFrame, 1);
  }
}

inline Vec3 PositionOf(const CPhysicsCharacter& character) {
  Vec3 p;
  character.GetPosition(p);
  return p;
}

inline Vec3 VelocityOf(const CPhysicsCharacter& character) {
  Vec3 v;
  character.GetLinearVelocity(v);
  return v;
}

}  // namespace qv::test
