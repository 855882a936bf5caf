/*
 * Keeps the state every scene object shares and turns changes to it into section links in the
 * render world. A transform or distance setter writes its field and calls Relink; for a placed
 * object that runs the class's UpdateBounds, which comes back through StoreSphereBounds or
 * StoreBoxBounds to insert the object into the world. Apart from the placed bit, colour and flag
 * changes stop at the field. An object starts outside the ring, PostRingLink queues its entry, and
 * the destructor undoes both kinds of link.
 */
#include "engine/render/scene/SceneObject.h"

#include <cmath>

#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/world/OcclusionQueryPool.h"
#include "engine/render/world/RenderWorld.h"

namespace qv {
namespace {

// The inverse length of a fade band; a band this narrow would make the fade a step anyway, and its
// inverse would be huge or infinite.
constexpr float kNarrowFadeBand = 0.1f;

uint32_t MillisecondStamp(double seconds) {
  const double ms = seconds * 1000.0;
  // The stamp is a 32-bit millisecond counter that wraps; a time the conversion cannot represent
  // (negative, infinite, NaN) would be undefined behaviour, so it counts as 0.
  if (!std::isfinite(ms) || ms < 0.0) return 0;
  // The remainder is taken while still in double, because converting a value past 32 bits is
  // undefined. 1.5 s gives 1500; 4294968 s is 4294968000 ms, which wraps to 704.
  return static_cast<uint32_t>(std::fmod(ms, 4294967296.0));
}

}  // namespace

void SetSceneObjectTimestamp(double seconds) { GetSceneContext().SetCreationStamp(MillisecondStamp(seconds)); }

// The corners may come in any order: (1, 5, 0) and (3, 2, 0) give min (1, 2, 0) and max (3, 5, 0).
void SetSceneBoxFromCorners(Aabb& box, const Vec3& a, const Vec3& b) {
  box.min = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
  box.max = {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
}

CSceneObject::CSceneObject(uint32_t kind, const SceneObjectDescription& description)
    : colour_(description.colour),
      flags_(description.placed ? kSceneObjectPlaced : 0),
      creationStamp_(GetSceneContext().GetCreationStamp()),
      transform_(description.transform),
      kind_(kind) {
  // An unlinked object is a ring of one, the same state CSceneObjectRing::Unlink leaves behind.
  ringLink.next = this;
  ringLink.prev = this;
  const float d = description.drawDistance;
  // A negative distance means unlimited and is stored without squaring, since the square of that
  // constant would overflow to infinity. A distance of 50 gives 2500, 2500, 50.
  if (d < 0.0f) {
    distance_[0] = distance_[1] = distance_[2] = kSceneUnlimited;
  } else {
    distance_[0] = distance_[1] = d * d;
    distance_[2] = d;
  }
  distance_[3] = 0.0f;
}

void CSceneObject::PostRingLink() {
  // Posted by the most-derived class once the whole object is built: from the link on, the render
  // thread may relink the object at any time (RelinkAllSceneObjects), calling its UpdateBounds and
  // reading its fields, with nothing but this command ordering it after the game thread's
  // construction.
  CRenderCommandQueue& queue = GetRenderCommandQueue();
  queue.PostCall(&CSceneObject::LinkIntoRing, this);
  queue.Kick();
}

CSceneObject::~CSceneObject() {
  // Section links go first: LinkWorld finds the right render world through ring_, which Unlink
  // sets to null.
  if (sectionLinks != kNoIndex) LinkWorld().UnlinkObject(*this);
  if (ring_ != nullptr) ring_->Unlink(*this);
}

void CSceneObject::LinkIntoRing(CSceneObject* object) { GetSceneContext().GetObjectRing().Link(*object); }

CRenderWorld& CSceneObject::LinkWorld() const {
  CRenderWorld* world = ring_ != nullptr ? ring_->GetRenderWorld() : nullptr;
  return world != nullptr ? *world : GetRenderWorld();
}

void CSceneObject::Relink() {
  if ((flags_ & kSceneObjectPlaced) != 0) {
    UpdateBounds();
  } else if (sectionLinks != kNoIndex) {
    LinkWorld().UnlinkObject(*this);
  }
}

void CSceneObject::StoreSphereBounds(const Vec3& centre, float radius) {
  bounds_[0] = centre.x;
  bounds_[1] = centre.y;
  bounds_[2] = centre.z;
  bounds_[3] = radius;
  for (int i = 4; i < 8; ++i) bounds_[i] = 0.0f;
  // The mask covers both shape bits, so storing one shape always clears the other and readers of
  // bounds_ know which layout it holds. Flags and bounds are written before the insert, which
  // hands the object to the render world.
  SetFlagBits(kSceneObjectSphereBounds | kSceneObjectBoxBounds, kSceneObjectSphereBounds);
  Sphere sphere;
  sphere.centre = centre;
  sphere.radius = radius;
  LinkWorld().InsertObjectSphere(*this, sphere);
}

void CSceneObject::StoreBoxBounds(const Vec3& min, const Vec3& max) {
  const float box[8] = {min.x, min.y, min.z, 0.0f, max.x, max.y, max.z, 0.0f};
  for (int i = 0; i < 8; ++i) bounds_[i] = box[i];
  SetFlagBits(kSceneObjectSphereBounds | kSceneObjectBoxBounds, kSceneObjectBoxBounds);
  LinkWorld().InsertObjectBox(*this, Aabb{min, max});
}

void CSceneObject::SetPlaced(bool placed) {
  const uint16_t bit = placed ? kSceneObjectPlaced : 0;
  // Both sides hold only the placed bit, so a repeated call costs no relink. The bit must be
  // stored before Relink, which branches on it.
  if ((flags_ & kSceneObjectPlaced) == bit) return;
  SetFlagBits(kSceneObjectPlaced, bit);
  Relink();
}

void CSceneObject::SetPosition(const Vec3& position) {
  transform_.position = position;
  Relink();
}

void CSceneObject::SetRotation(const Quaternion& rotation) {
  transform_.rotation = rotation;
  Relink();
}

void CSceneObject::SetScale(float scale) {
  transform_.scale = scale;
  Relink();
}

// The scale stays as it was; position and rotation change together with a single relink.
void CSceneObject::SetRigidTransform(const RigidTransform& transform) {
  transform_.position = transform.position;
  transform_.rotation = transform.rotation;
  Relink();
}

void CSceneObject::SetTransform(const ScaledTransform& transform) {
  transform_ = transform;
  Relink();
}

void CSceneObject::SetColorWord(uint32_t colour) { colour_ = colour; }

// The alpha byte is kept: 0x80112233 with red 255, green 0 and blue 16 becomes 0x80FF0010.
void CSceneObject::SetColor(uint8_t red, uint8_t green, uint8_t blue) {
  colour_ = (colour_ & 0xFF000000u) | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
}

void CSceneObject::SetAlpha(uint8_t alpha) { colour_ = (colour_ & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24; }

// Relinks although the bounds are unchanged, because the squared distance decides which object
// list the render world files the object in.
void CSceneObject::SetDrawDistance(float distance) {
  SetFlagBits(kSceneObjectFadeBand, 0);
  distance_[0] = distance_[1] = distance * distance;
  distance_[2] = distance;
  distance_[3] = 0.0f;
  Relink();
}

void CSceneObject::SetFadeRange(float start, float end) {
  SetFlagBits(kSceneObjectFadeBand, kSceneObjectFadeBand);
  distance_[0] = end * end;
  distance_[1] = start * start;
  distance_[2] = start;
  // Start 80 and end 100 store 10000, 6400, 80 and 0.05. With both ends equal the division would
  // be by zero, so a narrow band stores 0 instead.
  distance_[3] = std::fabs(end - start) <= kNarrowFadeBand ? 0.0f : 1.0f / (end - start);
  Relink();
}

void CSceneObject::ClearDrawDistance() {
  SetFlagBits(kSceneObjectFadeBand, 0);
  distance_[0] = distance_[1] = distance_[2] = kSceneUnlimited;
  distance_[3] = 0.0f;
  Relink();
}

// Higher bits of the value are dropped rather than spilling into neighbouring fields: 6 keeps 2,
// stored as 0x0100.
void CSceneObject::SetFlagField7(uint32_t value) {
  SetFlagBits(3u << kSceneObjectShadowLevelShift, static_cast<uint16_t>((value & 3u) << kSceneObjectShadowLevelShift));
}

void CSceneObject::SetFlagField9(uint32_t value) {
  SetFlagBits(7u << kSceneObjectDepthBiasShift, static_cast<uint16_t>((value & 7u) << kSceneObjectDepthBiasShift));
}

void CSceneObject::SetDrawFlag(uint32_t value) { SetFlagBits(kSceneObjectLit, (value & 1u) != 0 ? kSceneObjectLit : 0); }

// Flips only the flag; the distances stay as the last distance setter left them.
void CSceneObject::SetFadeFlag(uint32_t value) {
  SetFlagBits(kSceneObjectFadeBand, (value & 1u) != 0 ? kSceneObjectFadeBand : 0);
}

float CSceneObject::GetOcclusionResult() const {
  const COcclusionQuerySlot* slot = GetOcclusionSlot();
  return slot != nullptr ? slot->GetResult() : 1.0f;
}

}  // namespace qv
