// Model instances: the engine objects of kind 1, a model placed in a world. For now an instance
// carries no model: it keeps its render object (when one was given) in step with its colour,
// visibility and placement, has no bones or sockets, and its per-frame updates do nothing.
//
// Every colour setter stores through the base and then hands the whole 0xAARRGGBB word to the
// render object; SetFlags hands on visibility (engine flag 0x1); the placement setters hand on the
// placement of the model origin. Without a render object they act as the base does.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"
#include "engine/world/object/EngineObject.h"

namespace qv {

class CModelInstance;
class CPhysicsRigidBody;

// The body index of a bone that no physics body drives.
inline constexpr uint8_t kNoPhysicsBody = 255;

// Called with the instance and the arguments of each key string an animation tracker passes.
using ModelKeyStringCallback = void (*)(CModelInstance* instance, const char* keyString);

class CModelInstance : public CEngineObject {
 public:
  CModelInstance() : CEngineObject(kObjectKindModelInstance) {}
  ~CModelInstance() override = default;

  void SetColorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  void SetColorRGB(uint8_t r, uint8_t g, uint8_t b) override;
  void SetColor32(uint32_t argb) override;
  void SetColorR(uint8_t r) override;
  void SetColorG(uint8_t g) override;
  void SetColorB(uint8_t b) override;
  void SetColorA(uint8_t a) override;
  void SetPosition(const Vec3& position) override;
  void SetRotation(const Quaternion& rotation) override;
  void SetRotationSilent(const Quaternion& rotation) override;
  void SetScale(float scale) override;
  void SetRigidTransform(const RigidTransform& transform) override;
  void SetFlags(uint32_t engineFlags) override;

  // Advances the animation trackers before the per-frame update (none yet).
  void PreUpdate(uint32_t frameMs, ModelKeyStringCallback keyStringCallback);
  // The per-frame update (nothing yet).
  void Update(uint32_t frameMs);

  // When different: stored, reported (change mask 0x40) and handed to the render object.
  void SetRenderVariant(uint16_t variant);
  uint16_t GetRenderVariant() const { return renderVariant_; }

  uint32_t GetBoneCount() const { return 0; }
  uint32_t GetSocketCount() const { return 0; }
  // The bone's transform in model space, or placed by the instance when worldSpace is set; an
  // all-zero transform (rotation and scale too) for an index out of range.
  void GetBoneTransform(uint32_t bone, ScaledTransform& out, bool worldSpace) const;
  // The socket's transform; zero position and rotation with scale 1 for an index out of range.
  void GetSocketTransform(uint32_t socket, ScaledTransform& out, bool worldSpace) const;

  // Model physics: the instance's bodies (none while it has no model), the bone a node name hash
  // names (-1 for none) and the index of the body that drives a bone (kNoPhysicsBody for none).
  uint32_t GetPhysicsBodyCount() const { return 0; }
  CPhysicsRigidBody* GetPhysicsBody(uint32_t) const { return nullptr; }
  int32_t FindBone(uint32_t) const { return -1; }
  uint8_t GetPhysicsBodyIndex(int32_t) const { return kNoPhysicsBody; }

 private:
  uint16_t renderVariant_ = 0;
  void PushColour();
  void PushPlacement();
};

}  // namespace qv
