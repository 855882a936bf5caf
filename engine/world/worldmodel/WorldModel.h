// World models: the engine objects of kind 2, the movable and static pieces of a world's own
// geometry. A world model is bound to one collision element of its world's collision data
// (WorldPhysicsData.h), which gives it its box and the collision shape of its rigid body.
//
// Who calls it: the object manager makes world models; each side's init hook for kind 2 binds
// them (InitWorldModelPhysics) and its term hook destroys the body; both sides call ActivateBody
// once the creation has finished, which puts the body into the side's simulation.
//
// Placement: the object's position is the world position of the centre of the element's box.
// The model origin is position + rotate(rotation, -box centre); the placement matrix is the
// rigid transform (model origin, rotation) and the inverse matrix its inverse. Scale is not
// applied. The half extents are the element's box turned into world space (for each world axis
// the sum of |R(i, j)| x half extent j).
//
// Bodies: the body sits at the placement composed with the element's shape record (a static
// element: at the shape record alone, as a fixed body that becomes the simulation's world body).
// A physics-driven model (engine flag 0x800 on a server object, 0x1000 on a client object, never
// static) follows its body; any other keeps its body keyframed and drives it to its placement.
// A body placement that is not finite (a body flung out of the range of a float) is never taken:
// the model keeps its last placement.
// The body's motion type follows from fixed, keyframed and its shape (the body picks sphere or
// box inertia itself); the create record's type byte is ignored. A drive over a time that reads as
// zero or negative (as a signed 32-bit value) snaps.
// On the server a moving body is replicated (without its transform: the object's own updates
// carry the placement, and each side drives the body from it).
//
// Render objects: a bound client object (state 0x200) that is not static owns one, made by the
// registered renderer ("IRenderer.Default") from a description of itself and its element; a
// static model keeps none. The model hands it its model origin's placement, visibility (engine
// flag 0x1), the second switch (flag 0x4 clear), the render mode (1 without flag 0x200, 2 with
// 0x200 and 0x2000, 3 with 0x200 alone) and the colour word, each as a posted command.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix3x4.h"
#include "engine/world/object/EngineObject.h"

namespace qv {

class CPhysicsRigidBody;
struct CollisionElement;
struct ShapeSetEntry;

inline constexpr uint16_t kNoElementIndex = 0xFFFF;
// A physics-driven world model ignores body moves within this distance (squared) and rotation
// change (per component).
inline constexpr float kPhysicsMoveDeadBandSquared = 0.01f;
inline constexpr float kPhysicsRotationDeadBand = 0.0001f;

class CWorldModel : public CEngineObject {
 public:
  CWorldModel();
  ~CWorldModel() override;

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
  void SetRigidTransform(const RigidTransform& transform) override;
  void SetFlags(uint32_t engineFlags) override;
  void SnapPhysicsPlacement() override;
  void DrivePhysicsPlacement(uint32_t milliseconds) override;
  void OnBodyTeleported(CPhysicsRigidBody* body) override;
  void OnPhysicsMoved() override;
  void SaveState(IStreamOut* stream) override;
  bool LoadState(IStreamIn* stream) override;
  // Whether a saved state (its body's record) would load into a model with a body, read before
  // any model exists.
  static bool CheckSavedState(IStreamIn& stream);

  // A static model releases its render object and keeps none; any other gets a new one from the
  // renderer (none without a registered renderer), replacing the old.
  void UpdateRenderObject();

  // With a body: puts it into its simulation.
  void ActivateBody();

  // Stores the element, takes its static flag (state 0x8), computes matrices and extents, enters
  // the side's quadtree and creates the body. False when the body could not be made.
  bool BindElement(uint16_t index, CollisionElement* element, const ObjectCreateParams& params);
  // Replaces the body by one made from the element's shape; false (and no body) without shape or
  // shape record, or when the body cannot be made.
  bool CreateBody(const ObjectCreateParams& params);
  void DestroyBody();

  // When different: stored and reported (change mask 0x40).
  void SetRenderSetting(uint16_t setting);

  CPhysicsRigidBody* GetBody() const { return body_; }
  uint16_t GetElementIndex() const { return elementIndex_; }
  uint16_t GetRenderSetting() const { return renderSetting_; }
  const CollisionElement* GetElement() const { return element_; }
  const Matrix3x4& GetPlacementMatrix() const { return placementMatrix_; }
  const Matrix3x4& GetInverseMatrix() const { return inverseMatrix_; }
  // The element's box centre in model space (zero before binding): the offset from the model
  // origin to the object's position, before rotation.
  Vec3 GetPhysicsOffset() const;
  // The model origin and rotation of a placement whose position is the box centre.
  RigidTransform ModelPlacement(const RigidTransform& placement) const;

 private:
  void UpdateMatrices(const RigidTransform& placement);
  void UpdateExtents();
  // Visibility, second switch and render mode from the engine flags, then the colour.
  void PushRenderState();
  void PushColour();
  // Matrices, rotation and extents for a new rotation (the setters then report it).
  void TakeRotation(const Quaternion& rotation);
  // The body's transform for the current placement.
  RigidTransform BodyTarget() const;
  // The object's placement for the body's current transform.
  RigidTransform PlacementOfBody() const;

  CPhysicsRigidBody* body_ = nullptr;  // counted
  uint16_t elementIndex_ = kNoElementIndex;
  uint16_t renderSetting_ = 0;
  const ShapeSetEntry* shapeRecord_ = nullptr;
  CollisionElement* element_ = nullptr;
  Matrix3x4 placementMatrix_;
  Matrix3x4 inverseMatrix_;
};

// Binds a world model to the create record's element: by the record's collision element index,
// or, when that is -1 / 0xFFFF, by the name hash of the record's element name (else its object
// name, else its name field) in the world's collision data. False without collision data, for an
// unknown name, an index past the elements or past 16 bits, or when binding fails.
bool InitWorldModelPhysics(CWorldModel& model, const ObjectCreateParams& params);

}  // namespace qv
