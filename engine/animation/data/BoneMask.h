// Bone masks: per bone, how a pose layer touches it.
//
// What it is for
// - A mask is stored as one float per bone; each float maps to an entry {flags, weight}
//   (MaskEntryFromStored). Pose evaluation reads the flags (BoneMaskFlag below) to decide which
//   bones a layer decodes, replaces, adds onto or blends, and the weight for blending.
// - A mask with any additive entry carries the additive mark: its layer's missing channels then
//   mean no change (zero, identity) instead of the bind pose.
//
// Who calls it, on which thread
// - Made by the set loaders, read-only afterwards (main thread and job threads).
#pragma once

#include <cstdint>

namespace qv {

enum BoneMaskFlag : uint32_t {
  kMaskAdditive = 1,           // translation added, rotation multiplied on
  kMaskSkipWeighted = 2,       // not touched by a layer of nonzero weight
  kMaskSkipUnweighted = 4,     // with 2: not touched by a layer of zero weight
  kMaskReplacePosition = 8,    // replaced at any layer weight
  kMaskReplaceRotation = 16,   // replaced at any layer weight
  kMaskReplaceWhenFull = 32,   // position and rotation replaced at full layer weight
};

struct BoneMaskEntry {
  uint32_t flags = 6;
  float weight = 0.0f;
};

// Stored value → entry: within 0.0001 of 0 → {6, 0}; exactly 2.0 → {1, 1}; exactly 3.0 → {56, 1};
// exactly 3.2f → {48, 1}; within 0.0001 of 1 → {36, 1}; any other v → {4, v}.
BoneMaskEntry MaskEntryFromStored(float stored);

struct BoneMaskRecord {
  BoneMaskEntry* entries = nullptr;  // one per bone of the set's skeleton
  uint32_t entryCount = 0;
  const char* name = nullptr;
  uint32_t nameHash = 0;
  uint8_t additive = 0;  // some entry has kMaskAdditive
};

}  // namespace qv
