/*
 * Handles placement, result tracking and lifetime for brushes, brush sets and queries. Each
 * constructor gives the counting base its destroy function: a brush goes back through its manager,
 * while sets and queries are deleted directly. A query runs through its manager, and its result
 * links are listeners of the brushes they point at, so they are pointed elsewhere through
 * Retarget.
 */
#include "engine/world/volume/VolumeBrush.h"

#include <algorithm>
#include <cfloat>

#include "engine/world/volume/VolumeBrushMgr.h"
#include "engine/world/volume/VolumeTables.h"

namespace qv {

void VolumeResultLink::Retarget(VolumeBrush* brush) {
  // Leaving the old brush first keeps the link from being in two brushes' listeners at once.
  Detach();
  brush_ = brush;
  if (brush != nullptr) brush->listeners_.AddListener(this);
}

namespace {
void DestroyVolumeBrush(VolumeBrush* brush) { brush->GetManager()->DestroyBrush(brush); }
void DeleteBrushSet(BrushSet* set) { delete set; }
void DeleteVolumeQuery(VolumeQuery* query) { delete query; }
}  // namespace

VolumeBrush::VolumeBrush(CZTVolumeBrushMgr* manager, uintptr_t value)
    : TVolumeCounted(&DestroyVolumeBrush), manager_(manager), value_(value) {}

BrushSet::BrushSet(CZTVolumeBrushMgr* manager, uint32_t database, uint32_t key)
    : TVolumeCounted(&DeleteBrushSet), manager_(manager), database_(database), key_(key) {}

VolumeQuery::VolumeQuery(CZTVolumeBrushMgr* manager, uint32_t typeId, const VolumeQueryShape& shape,
                         uint32_t resultLimit)
    : TVolumeCounted(&DeleteVolumeQuery), shape_(shape), typeId_(typeId), manager_(manager), resultLimit_(resultLimit) {}

// The volume and shape ids must be set beforehand, since both are looked up here. With an unknown
// volume the given placement alone becomes the world placement.
void VolumeBrush::SetPlacement(const Placement& placement) {
  const Volume* volume = VolumeTable::Get().Find(volumeId_);
  // Rotations turn as their unit quaternions (IsUsableRotation): the manager places no brush with
  // one that has no length.
  worldPlacement_ = volume != nullptr ? Placement::Compose(placement.Normalised(), volume->placement.Normalised())
                                      : placement.Normalised();
  toBrushSpace_ = BrushSpaceMap::InverseOf(worldPlacement_);
  // Zeroed before the early returns, so a brush without a usable shape does not keep the box of an
  // earlier placement.
  boundsMin_ = boundsMax_ = Vec3{};
  const ConvexShape* shape = ShapeTable::Get().Find(shapeId_);
  if (shape == nullptr || shape->vertices == nullptr) return;
  const uint32_t count = shape->VertexCount();
  if (count == 0) return;
  // The box starts inside out, so the first vertex sets both ends. Placing every vertex keeps it
  // tight under rotation: a 2 by 2 square turned 45 degrees in its plane spans about 2.83.
  Vec3 lo{FLT_MAX, FLT_MAX, FLT_MAX};
  Vec3 hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3 p = worldPlacement_.Apply(shape->vertices[i]);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  boundsMin_ = lo;
  boundsMax_ = hi;
}

BrushSet::~BrushSet() { ReleaseBrushes(); }

void BrushSet::ReleaseBrushes() {
  std::vector<VolumeBrush*> brushes;
  // The set's list is already empty when the first Release runs, so nothing reached from a brush's
  // destruction finds a freed brush in it.
  brushes.swap(brushes_);
  for (VolumeBrush* brush : brushes) brush->Release();
}

uint32_t VolumeQuery::Run() { return manager_ != nullptr ? manager_->RunQuery(this) : 0; }

void VolumeQuery::SetFixedResults(VolumeResultLink* links, uint32_t capacity) {
  // Comes before the switch because results_ may still point into the old array, whose links must
  // leave their brushes while that array exists.
  DetachResults();
  fixedResults_ = links;
  fixedCapacity_ = links != nullptr ? capacity : 0;
}

void VolumeQuery::DetachResults() {
  for (uint32_t i = 0; i < resultCount_; ++i) results_[i].Retarget(nullptr);
  resultCount_ = 0;
}

void VolumeQuery::ReserveLinks(uint32_t count) {
  if (count <= linkCapacity_) return;
  // Rounds up to whole blocks of 32: 32 stays 32 and 33 becomes 64.
  const uint32_t capacity = (count + 31) / 32 * 32;
  // Links are watched by address: the old ones are detached (by DetachResults before the run)
  // and dropped, the new array is linked afresh.
  links_ = std::make_unique<VolumeResultLink[]>(capacity);
  linkCapacity_ = capacity;
}

}  // namespace qv
