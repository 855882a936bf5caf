// CVertexLayoutCache: the process's shared vertex layouts, one per distinct element list, handed
// out by the custom-draw interface (and to the draw primitives and system resources through it).
//
// Contract
// - Get (count, elements): a layout whose count and elements (compared byte for byte) equal the
//   request answers with a new reference; otherwise a new layout is made from the elements and
//   kept (the cache holds one reference to each). Null when the layout cannot be made (a count
//   outside 1-16, a stream above 1, no device, the device refusing).
// - Layouts are made on the calling thread: the device is multi-threaded and a declaration is
//   descriptor work that needs no GL context, so the game thread need not wait for the render
//   thread (which may itself be the caller). A lock makes the lookup and the insertion one step.
// - Layouts are never evicted while the renderer runs. Free (at renderer stop, before the device
//   goes, and at exit) drops the cache's references; holders keep theirs.
// - Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/render/vertex/VertexElement.h"

namespace qv {

class CVertexLayout;

class CVertexLayoutCache {
 public:
  CVertexLayoutCache() = default;
  ~CVertexLayoutCache();
  CVertexLayoutCache(const CVertexLayoutCache&) = delete;
  CVertexLayoutCache& operator=(const CVertexLayoutCache&) = delete;

  CVertexLayout* Get(uint32_t count, const EngineVertexElement* elements);
  void Free();
  size_t GetSize() const;

 private:
  static constexpr size_t kInitialRoom = 32;

  mutable std::mutex mutex_;
  std::vector<CVertexLayout*> layouts_;
};

CVertexLayoutCache& GetVertexLayoutCache();

}  // namespace qv
