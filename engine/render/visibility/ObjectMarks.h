// The walker's already-listed marks of scene objects: an open-addressed set of object addresses,
// kept from walk to walk and emptied by walking the objects it holds, so clearing costs what was
// listed, not the table's size. Render thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

class CSceneObject;

class CObjectMarkSet {
 public:
  CObjectMarkSet();
  // True when the object was not marked yet (it is now).
  bool Mark(const CSceneObject* object);
  bool IsMarked(const CSceneObject* object) const;
  void Clear();
  uint32_t GetCount() const { return static_cast<uint32_t>(marked_.size()); }

 private:
  std::size_t Slot(const CSceneObject* object) const;
  void Grow();

  std::vector<const CSceneObject*> table_;
  std::vector<const CSceneObject*> marked_;
};

}  // namespace qv
