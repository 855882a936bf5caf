// CSceneObject: the render-thread half of everything the scene draws or lights: world models,
// model instances, custom meshes and the five kinds of light (SceneWorldModel.h,
// SceneModelInstance.h, SceneMesh.h, SceneLights.h; their descriptions in SceneDescriptions.h).
// It keeps its transform, world bounds, distance range, colour and flag bits, and its links into
// the sections of the render world (RenderWorld.h), through which the frame pipeline finds it.
//
// Who calls it, on which thread
// - Constructed on the game thread (inside the game-side handle that owns it) from a description
//   and the scene context's creation stamp; the constructor of each class that may be made (world
//   model, model instance, mesh, the five lights) posts, once the object is whole, one command
//   that links it into the scene context's global ring on the render thread. Nothing enters the
//   render world before its first relink. A class deriving further (tests) is made in the ring's
//   single-thread mode, where the link runs at once.
// - From then on only the render thread reads or writes it: every change is a posted command
//   whose executor is one of the member functions named Set..., run in posting order.
// - Destroyed on the render thread when its handle's last reference goes: its section links and
//   its ring link go with it.
// - The ring an object joins is the scene context current when its link command runs; it leaves
//   that ring when destroyed, and a context that ends first lets go of its objects (their links
//   went with its render world). While in a ring, the object is placed in and unlinked from that
//   context's render world, whichever context is installed at the time.
//
// Relinks: the transform setters, the distance setters and each class's size setters relink; the
// placed flag relinks only when it changes. A relink of a placed object computes its bounds
// (UpdateBounds) and stores them, which links it into every section they overlap; a relink of an
// object that is not placed removes its links. Bounds use the scale's magnitude: a mirrored
// placement flips a shape without turning its box or sphere inside out.
//
// Fields the render world reads and writes: sectionLinks (head of the object's chain of link
// nodes, kNoIndex when unplaced; the render world's alone), the largest squared distance (its
// object-list class), the kind (lights are relinked by SetSectionGroupBit1) and the bounds.
#pragma once

#include <cstdint>

#include "engine/core/math/Shapes.h"
#include "engine/core/math/Transform.h"
#include "engine/render/worldclient/SectionRecords.h"

namespace qv {

// Flag word bits.
inline constexpr uint16_t kSceneObjectPlaced = 0x0001;
inline constexpr uint16_t kSceneObjectLit = 0x0002;
inline constexpr uint16_t kSceneObjectFadeBand = 0x0004;
inline constexpr uint16_t kSceneObjectInFrame = 0x0008;  // listed by the scene view being drawn
inline constexpr uint16_t kSceneObjectSphereBounds = 0x0020;
inline constexpr uint16_t kSceneObjectBoxBounds = 0x0040;
inline constexpr uint16_t kSceneObjectShadowLevelShift = 7;  // bits 7-8
inline constexpr uint16_t kSceneObjectDepthBiasShift = 9;    // bits 9-11

inline constexpr uint32_t kSceneObjectKindRenderable = 0;
inline constexpr uint32_t kSceneObjectKindLight = 1;

// "Unlimited" in distance ranges and draw distances.
inline constexpr float kSceneUnlimited = 3.4028235e38f;

class CRenderWorld;
class CSceneObject;
class COcclusionQuerySlot;
struct SceneObjectDescription;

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
  // The render world of the ring's scene context: where its objects' links live.
  void SetRenderWorld(CRenderWorld* world) { world_ = world; }
  CRenderWorld* GetRenderWorld() const { return world_; }
  // Calls `visit` for every linked object (the visit may relink, never unlink).
  template <typename F>
  void ForEach(F&& visit);

 private:
  CSceneObject* first_ = nullptr;
  uint32_t count_ = 0;
  CRenderWorld* world_ = nullptr;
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

  // ---- Executors (render thread; the bodies of the commands the handle posts).
  // Bit 0; relinks only when it changed.
  void SetPlaced(bool placed);
  void SetPosition(const Vec3& position);
  void SetRotation(const Quaternion& rotation);
  void SetScale(float scale);
  void SetRigidTransform(const RigidTransform& transform);
  void SetTransform(const ScaledTransform& transform);
  void SetColorWord(uint32_t colour);
  // The red, green and blue bytes of the colour word.
  void SetColor(uint8_t red, uint8_t green, uint8_t blue);
  void SetAlpha(uint8_t alpha);
  // Clears the fade band: (d², d², d, 0); relinks.
  void SetDrawDistance(float distance);
  // Sets the fade band: (end², start², start, 1 / (end - start), or 0 when the ends lie within 0.1
  // of each other); relinks.
  void SetFadeRange(float start, float end);
  // Clears the fade band; unlimited; relinks.
  void ClearDrawDistance();
  void SetFlagField7(uint32_t value);  // shadow level: bits 7-8 from the value's two low bits
  void SetFlagField9(uint32_t value);  // depth-bias preset: bits 9-11 from the three low bits
  void SetDrawFlag(uint32_t value);    // lit: bit 1 from the low bit
  void SetFadeFlag(uint32_t value);    // fade band: bit 2 from the low bit

  // ---- Queries (render thread).
  // The visible fraction the object's occlusion-query slot reports, or 1.0 without a slot.
  float GetOcclusionResult() const;
  uint32_t GetShadowLevel() const { return (flags_ >> kSceneObjectShadowLevelShift) & 3u; }
  uint32_t GetDepthBiasPreset() const { return (flags_ >> kSceneObjectDepthBiasShift) & 7u; }

  uint32_t GetKind() const { return kind_; }
  uint16_t GetFlags() const { return flags_; }
  // Render thread: the frame pipeline's in-frame mark, set while a scene view draws the object.
  void SetInFrame(bool on) { SetFlagBits(kSceneObjectInFrame, on ? kSceneObjectInFrame : 0); }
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
  // Game thread: fills the fields from the description and the scene context's creation stamp.
  // The flag bits the derived class owns (lit, shadow level, depth bias) start clear.
  CSceneObject(uint32_t kind, const SceneObjectDescription& description);
  // Game thread, at the end of the most-derived class's constructor: posts the command (on the
  // process ring) that links the object into the ring. Posting it from this base's constructor
  // would let the render thread relink an object still being built on the game thread.
  void PostRingLink();
  void StoreSphereBounds(const Vec3& centre, float radius);
  void StoreBoxBounds(const Vec3& min, const Vec3& max);
  void SetFlagBits(uint16_t mask, uint16_t value) { flags_ = static_cast<uint16_t>((flags_ & ~mask) | (value & mask)); }
  // The slot GetOcclusionResult reads; only custom meshes hold one.
  virtual const COcclusionQuerySlot* GetOcclusionSlot() const { return nullptr; }

  uint32_t colour_ = 0xFFFFFFFFu;
  uint16_t flags_ = 0;
  uint32_t creationStamp_ = 0;
  ScaledTransform transform_;
  float bounds_[8] = {};
  float distance_[4] = {kSceneUnlimited, kSceneUnlimited, kSceneUnlimited, 0.0f};
  uint32_t kind_ = kSceneObjectKindRenderable;

 private:
  friend class CSceneObjectRing;
  static void LinkIntoRing(CSceneObject* object);
  // The render world holding the object's links: its ring's, else (before the ring link, or after
  // its context ended) the current context's.
  CRenderWorld& LinkWorld() const;

  // The ring the object is linked into (null before its first command ran, and after it left).
  CSceneObjectRing* ring_ = nullptr;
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
// The box spanned by two corners: min then max, per axis the smaller and the larger of the two.
void SetSceneBoxFromCorners(Aabb& box, const Vec3& a, const Vec3& b);

}  // namespace qv
