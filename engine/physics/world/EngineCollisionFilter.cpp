/*
 * Answers whether two filter infos may collide, from a bit table of layer masks and the group and
 * sub-system fields of the infos. Pair and ray questions first turn down two keyframed-exclusive
 * infos, then join the child question in GroupAndLayerRule. That rule reads the row of its first
 * info alone, so it depends on the setters writing both rows of a pair.
 */
#include "engine/physics/world/EngineCollisionFilter.h"

#include "engine/core/stream/Stream.h"
#include "engine/physics/world/CollisionFilterInfo.h"

namespace qv {

namespace {

// Layer 0 is refused, so its table bits stay set as the constructor leaves them until LoadState
// replaces them.
bool IsSettableLayer(uint32_t layer) { return layer >= 1 && layer < CEngineCollisionFilter::kLayerCount; }

// Shifting fixes the byte order whatever the host: 0x01020304 goes out as 04 03 02 01.
void PutWord(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

}  // namespace

CEngineCollisionFilter::CEngineCollisionFilter() {
  for (uint32_t& mask : masks_) mask = 0xFFFFFFFFu;
  SetLayerCollision(3, 2, false);
  SetLayerCollision(3, 3, false);
  SetLayerCollisionWithAll(5, true);
  SetLayerCollisionWithAll(1, false);
  // Has to follow the clearing of layer 1, since it sets pair 1-7 again: row 1 ends as 0x81,
  // layers 0 and 7.
  SetLayerCollisionWithAll(7, true);
}

bool CEngineCollisionFilter::SetLayerCollision(uint32_t a, uint32_t b, bool enable) {
  if (!IsSettableLayer(a) || !IsSettableLayer(b)) return false;
  if (enable) {
    masks_[a] |= 1u << b;
    masks_[b] |= 1u << a;
  } else {
    masks_[a] &= ~(1u << b);
    masks_[b] &= ~(1u << a);
  }
  return true;
}

bool CEngineCollisionFilter::SetLayerCollisionWithAll(uint32_t layer, bool enable) {
  if (!IsSettableLayer(layer)) return false;
  for (uint32_t other = 1; other < kLayerCount; ++other) SetLayerCollision(layer, other, enable);
  return true;
}

bool CEngineCollisionFilter::IsLayerCollisionEnabled(uint32_t a, uint32_t b) const {
  return IsCollisionEnabled(a, b);
}

int32_t CEngineCollisionFilter::GetNewSystemGroup() { return static_cast<int32_t>(++nextSystemGroup_); }

bool CEngineCollisionFilter::GroupAndLayerRule(uint32_t infoA, uint32_t infoB) const {
  const uint32_t group = FilterInfoGroup(infoA);
  if (group != 0 && group == FilterInfoGroup(infoB)) {
    // With all ids left 0, 0 equals 0 and two members of one group do not collide; sub-systems 1
    // and 2, both barring 0, do.
    return FilterInfoSubSystem(infoA) != FilterInfoSubSystemDontCollide(infoB) &&
           FilterInfoSubSystem(infoB) != FilterInfoSubSystemDontCollide(infoA);
  }
  return (masks_[FilterInfoLayer(infoA)] >> FilterInfoLayer(infoB) & 1u) != 0;
}

bool CEngineCollisionFilter::IsCollisionEnabled(uint32_t infoA, uint32_t infoB) const {
  if (FilterInfoFlag(infoA) && FilterInfoFlag(infoB)) return false;
  return GroupAndLayerRule(infoA, infoB);
}

bool CEngineCollisionFilter::IsChildCollisionEnabled(uint32_t childInfo, uint32_t bodyInfo) const {
  return GroupAndLayerRule(childInfo, bodyInfo);
}

bool CEngineCollisionFilter::IsRayCollisionEnabled(uint32_t rayInfo, uint32_t objectInfo) const {
  return IsCollisionEnabled(rayInfo, objectInfo);
}

bool CEngineCollisionFilter::SaveState(IStreamOut& stream) const {
  uint8_t bytes[kSavedStateBytes];
  for (uint32_t i = 0; i < kLayerCount; ++i) PutWord(bytes + 4 * i, masks_[i]);
  PutWord(bytes + 4 * kLayerCount, nextSystemGroup_);
  return stream.Write(bytes, sizeof(bytes)) == 0 && !stream.HasError();
}

bool CEngineCollisionFilter::LoadState(IStreamIn& stream) {
  uint8_t bytes[kSavedStateBytes];
  // Decoding waits until the whole read has succeeded, because it overwrites the live table row by
  // row.
  if (stream.Read(bytes, sizeof(bytes)) != 0 || stream.HasError()) return false;
  for (uint32_t i = 0; i < kLayerCount; ++i) masks_[i] = GetWord(bytes + 4 * i);
  nextSystemGroup_ = GetWord(bytes + 4 * kLayerCount);
  return true;
}

}  // namespace qv
