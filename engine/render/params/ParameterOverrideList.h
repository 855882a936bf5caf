// CParameterOverrideList: the parameter blocks attached to one scene object, each for one material
// (key: the material's name hash) or for every material (key 0). Each pair holds one reference on
// its block. Owned and used by one thread at a time (the render thread, where scene objects live).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/memory/GrowableArray.h"

namespace qv {

class CParameterBlock;

class CParameterOverrideList {
 public:
  // Key 0: the block applies to every material of the object.
  static constexpr uint32_t kAllMaterials = 0;

  struct Override {
    uint32_t key = 0;
    CParameterBlock* block = nullptr;
  };

  CParameterOverrideList() = default;
  // Clear.
  ~CParameterOverrideList();
  CParameterOverrideList(const CParameterOverrideList&) = delete;
  CParameterOverrideList& operator=(const CParameterOverrideList&) = delete;

  // Appends the pair with a reference on the block; nothing when the same pair is present. False
  // (nothing taken) for a null block or when the array cannot grow.
  bool Add(uint32_t key, CParameterBlock* block);
  // Removes the first equal pair, the others keeping their order, and releases its block; nothing
  // when absent.
  void Remove(uint32_t key, CParameterBlock* block);
  // Releases every block and frees the array.
  void Clear();

  size_t Count() const { return overrides_.Count(); }
  const Override& operator[](size_t index) const { return overrides_[index]; }

 private:
  // Scene objects carry a handful of overrides at most.
  GrowableArray<Override, 4> overrides_;
};

}  // namespace qv
