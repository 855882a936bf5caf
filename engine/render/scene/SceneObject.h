// CSceneObject: the render-thread half of everything the scene draws or lights: world models,
// model instances, custom meshes and the five kinds of light (SceneRenderables.h, SceneLights.h).
// It keeps its transform, world bounds, distance range, colour and flag bits, and its links into
// the sections of the render world (RenderWorld.h), through which the frame pipeline finds it.
//
// Who calls it, on which thread
// - Constructed on the game thread (inside the game-side handle that owns it) from a description
//   and the scene context's creation stamp; the constructor posts one command that links it into
//   the scene context's global ring on the render thread. Nothing enters the render world before
//   its first relink.
// - From then on only the render thread reads or writes it: every change is a posted command
//   whose executor is one of the member functions named Set..., run in posting order.
// - Destroyed on the render thread when its handle's last reference goes: its section links and
//   its ring link go with it.
//
// Fields the render world reads and writes: sectionLinks (head of the object's chain of link
// nodes, kNoIndex when unplaced; the render world's alone), the largest squared distance (its
// object-list class), the kind (lights are relinked by SetSectionGroupBit1) and the bounds.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/render/worldclient/SectionRecords.h"

namespace qv {

// Flag word bits.
inline constexpr uint16_t kSceneObjectPlaced = 0x0001;
inline constexpr uint16_t kSceneObjectLit = 0x0002;
inline constexpr uint16_t kSceneObjectFadeBand = 0x0004;
inline constexpr uint16_t kSceneObjectSphereBounds = 0x0020;
inline constexpr uint16_t kSceneObjectBoxBounds = 0x0040;
inline constexpr uint16_t kSceneObjectShadowLevelShift = 7;  // bits 7-8
inline constexpr uint16_t kSceneObjectDepthBiasShift = 9;    // bits 9-11

inline constexpr uint32_t kSceneObjectKindRenderable = 0;
inline constexpr uint32_t kSceneObjectKindLight = 1;

// "Unlimited" in distance ranges and draw distances.
inline constexpr float kSceneUnlimited = 3.4028235e38f;

class CSceneObject;

// The link of an object in the global ring of all scene objects.
struct SceneObjectRingLink {
  CSceneObject* next = nullptr;
  CSceneObject* prev = nullptr;
};

// The head of the global ring (one per scene context). Render thread only.
class CSceneObjectRing {
 public:
  CSceneObjectRing();
  ~CSceneObjectRing();
  CSceneObjectRing(const CSceneObjectRing&) = delete;
  CSceneObjectRing& operator=(const CSceneObjectRing&) = delete;

  void Link(CSceneObject& object);
  void Unlink(CSceneObject& object);
  uint32_t GetCount() const { return count_; }
  // Calls `visit` for every linked object (the visit may relink, never unlink).
  template <typename F>
  void ForEach(F&& visit);

 private:
  CSceneObject* first_ = nullptr;
  uint32_t count_ = 0;
};

class CSceneObject {
 public:
  CSceneObject(const CSceneObject&) = delete;
  CSceneObject& operator=(const CSceneObject&) = delete;
  virtual ~CSceneObject();
  // Computes the world bounds from the transform and the class's local shape and stores them
  // through StoreSphereBounds or StoreBoxBounds, which relink. Empty in the abstract classes.
  virtual void UpdateBounds() {}

  // When placed: UpdateBounds; else removes all section links.
  void Relink();

  uint32_t GetKind() const { return kind_; }
  uint16_t GetFlags() const { return flags_; }
  uint32_t GetColour() const { return colour_; }  // blue, green, red, alpha from low to high byte
  uint32_t GetCreationStamp() const { return creationStamp_; }
  const ScaledTransform& GetTransform() const { return transform_; }
  // Sphere (centre x, y, z, radius) or box (min x, y, z, 0, max x, y, z, 0), by flag bit 5 / 6.
  const float* GetBounds() const { return bounds_; }
  // Largest squared distance, squared fade start, fade start, 1 / (end - start).
  const float* GetDistanceRange() const { return distance_; }

  // The render world's: head of this object's chain of link nodes.
  uint32_t sectionLinks = kNoIndex;
  SceneObjectRingLink ringLink;

 protected:
  explicit CSceneObject(uint32_t kind) : kind_(kind) {}
  void StoreSphereBounds(const Vec3& centre, float radius);
  void StoreBoxBounds(const Vec3& min, const Vec3& max);

  uint32_t colour_ = 0xFFFFFFFFu;
  uint16_t flags_ = 0;
  uint32_t creationStamp_ = 0;
  ScaledTransform transform_;
  float bounds_[8] = {};
  float distance_[4] = {kSceneUnlimited, kSceneUnlimited, kSceneUnlimited, 0.0f};
  uint32_t kind_ = kSceneObjectKindRenderable;
};

template <typename F>
void CSceneObjectRing::ForEach(F&& visit) {
  CSceneObject* object = first_;
  for (uint32_t i = 0; i < count_ && object != nullptr; ++i) {
    CSceneObject* next = object->ringLink.next;
    visit(*object);
    object = next;
  }
}

// The creation stamp for scene objects made from now on: seconds x 1000 (the renderer's time
// update; game thread).
void SetSceneObjectTimestamp(double seconds);
// Relinks every object of the current scene context's ring (world data entered the render world).
void RelinkAllSceneObjects();

}  // namespace qv
