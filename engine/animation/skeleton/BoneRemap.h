// BoneRemap: maps the bones of one skeleton to the bones of another by name hash, so that an
// animation stored for one skeleton can drive another. Built by the animation set that borrows
// the animation (on the thread that builds the set) and read by pose jobs on any thread.
#pragma once

#include <cstdint>

#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/memory/ExactArray.h"

namespace qv {

class BoneRemap {
 public:
  // One byte per bone of `from`: the same index when both are the same skeleton, else the index
  // of the bone with the same name hash in `to`, kNoBone when `to` has none. False when no memory
  // is had (the remap is then empty).
  bool Build(const Skeleton& from, const Skeleton& to);

  uint32_t Length() const { return static_cast<uint32_t>(bytes_.Count()); }
  const uint8_t* Bytes() const { return bytes_.Data(); }
  // kNoBone for a bone past the table.
  uint8_t operator[](uint32_t bone) const { return bone < bytes_.Count() ? bytes_[bone] : kNoBone; }

 private:
  ExactArray<uint8_t> bytes_;
};

}  // namespace qv
