// The planes of the portal chain being walked: each level of a walk appends the planes it narrows
// the view by and drops them when it returns. Plane records (PlaneRecord.h), grown in steps of
// 256 and kept from walk to walk so that a frame allocates nothing once the stack has grown.
// One per walker; render thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math/Vec.h"
#include "engine/render/culling/PlaneRecord.h"

namespace qv {

class ClipPlaneStack {
 public:
  static constexpr uint32_t kGrowStep = 256;

  ClipPlaneStack();

  // Replaces the content with `count` planes given as (normal, distance).
  void Load(uint32_t count, const Vec4* planes);
  // `record` may be one of the stack's own (a plane of the chain kept beyond a portal).
  void Push(const PlaneRecord& record);
  // Appends a copy of the `count` records starting at `first` (which must lie in the stack).
  void PushCopy(uint32_t first, uint32_t count);
  // Drops everything from `size` on.
  void Truncate(uint32_t size);

  uint32_t GetSize() const { return size_; }
  uint32_t GetCapacity() const { return static_cast<uint32_t>(records_.size()); }
  const PlaneRecord* Data() const { return records_.data(); }

 private:
  void Reserve(uint32_t size);

  std::vector<PlaneRecord> records_;
  uint32_t size_ = 0;
};

}  // namespace qv
