// The engine's collision filter: a 32-entry table of layer masks (bit b of entry a set: layer a
// collides with layer b) and the next free system group, with the pair rule every face of the
// filter applies to two filter infos (CollisionFilterInfo.h):
//   1. same non-zero system group: they collide unless one's sub-system id is the other's
//      do-not-collide id;
//   2. otherwise the layer table decides;
//   3. every face but the shape-collection-child face adds: never when both carry bit 15.
// The start-up table lets every layer collide with every layer except 3-2, 3-3 and 1 with
// anything but 0 and 7 (layer 1 is where objects with collision switched off live).
//
// Owned by one CPhysicsSimulation; used on the side's thread (Bullet steps on that thread too).
#pragma once

#include <cstdint>

namespace qv {

class IStreamIn;
class IStreamOut;

class CEngineCollisionFilter {
 public:
  static constexpr uint32_t kLayerCount = 32;
  static constexpr uint32_t kSavedStateBytes = 128 + 4;

  CEngineCollisionFilter();

  // False (and nothing changes) unless both layers are 1..31; otherwise sets or clears both
  // (a,b) and (b,a).
  bool SetLayerCollision(uint32_t a, uint32_t b, bool enable);
  // False unless the layer is 1..31; otherwise the same against every layer 1..31.
  bool SetLayerCollisionWithAll(uint32_t layer, bool enable);
  // The pair rule on the two layer numbers taken as filter infos (only the table decides).
  bool IsLayerCollisionEnabled(uint32_t a, uint32_t b) const;
  // The first call answers 1.
  int32_t GetNewSystemGroup();

  // The filter's faces. Pairs of collidables (broad phase and narrow phase):
  bool IsCollisionEnabled(uint32_t infoA, uint32_t infoB) const;
  // A shape-collection child against a body: steps 1 and 2 only.
  bool IsChildCollisionEnabled(uint32_t childInfo, uint32_t bodyInfo) const;
  // A ray (its filter info) against a collidable or a shape-collection child.
  bool IsRayCollisionEnabled(uint32_t rayInfo, uint32_t objectInfo) const;

  uint32_t GetLayerMask(uint32_t layer) const { return layer < kLayerCount ? masks_[layer] : 0u; }
  uint32_t GetNextSystemGroup() const { return nextSystemGroup_; }

  // 128 bytes of layer masks (little-endian words, layer 0 first) then the next system group.
  // Save answers false when the stream refused a byte; Load answers false and changes nothing
  // when fewer than 132 bytes could be read.
  bool SaveState(IStreamOut& stream) const;
  bool LoadState(IStreamIn& stream);

 private:
  bool GroupAndLayerRule(uint32_t infoA, uint32_t infoB) const;

  uint32_t masks_[kLayerCount];
  uint32_t nextSystemGroup_ = 0;
};

}  // namespace qv
