// The 32-bit collision filter info every rigid body, phantom, character proxy and ray carries:
//   bits 0-4   collision layer 0..31
//   bits 5-9   sub-system id (the engine's own infos leave it 0)
//   bits 10-14 sub-system id not to collide with (likewise 0)
//   bit 15     keyframed-exclusive: two objects that both carry it never collide
//   bits 16-31 system group, 0 = none
// Bullet keeps the info of a collision object in its user index 2, so the overlap filter and the
// ray filters read it from the object whether or not the object is in a world.
#pragma once

#include <cstdint>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

namespace qv {

inline constexpr uint32_t kFilterInfoKeyframedFlag = 0x8000;

// The layer and group are cut to their fields: their high bits never reach the sub-system ids,
// the keyframed-exclusive bit or the group.
inline uint32_t MakeFilterInfo(bool keyframedExclusive, uint32_t layer, uint32_t group) {
  return (layer & 31u) | (group << 16) | (keyframedExclusive ? kFilterInfoKeyframedFlag : 0u);
}
inline bool FilterInfoFlag(uint32_t info) { return (info & kFilterInfoKeyframedFlag) != 0; }
inline uint32_t FilterInfoGroup(uint32_t info) { return info >> 16; }
inline uint32_t FilterInfoLayer(uint32_t info) { return info & 31u; }
inline uint32_t FilterInfoSubSystem(uint32_t info) { return (info >> 5) & 31u; }
inline uint32_t FilterInfoSubSystemDontCollide(uint32_t info) { return (info >> 10) & 31u; }

inline uint32_t GetKitFilterInfo(const btCollisionObject& object) {
  return static_cast<uint32_t>(object.getUserIndex2());
}
inline void SetKitFilterInfo(btCollisionObject& object, uint32_t info) {
  object.setUserIndex2(static_cast<int>(info));
}

}  // namespace qv
