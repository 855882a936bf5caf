#include "engine/render/dynamic/VertexLayoutCache.h"

#include <cstring>

#include "engine/render/vertex/VertexLayout.h"

namespace qv {

CVertexLayoutCache::~CVertexLayoutCache() { Free(); }

CVertexLayout* CVertexLayoutCache::Get(uint32_t count, const EngineVertexElement* elements) {
  if (count == 0 || count > kMaxEngineVertexElements || elements == nullptr) return nullptr;
  CVertexLayout* refused = nullptr;
  {
    std::lock_guard lock(mutex_);
    for (CVertexLayout* layout : layouts_) {
      if (layout->GetElementCount() == count &&
          std::memcmp(layout->GetElements(), elements, count * sizeof(EngineVertexElement)) == 0) {
        layout->AddRef();
        return layout;
      }
    }
    // Made under the lock, so that two threads asking for the same list share one layout.
    auto* layout = new CVertexLayout();
    if (layout->Create(count, elements)) {
      if (layouts_.capacity() == 0) layouts_.reserve(kInitialRoom);
      layouts_.push_back(layout);
      layout->AddRef();
      return layout;
    }
    refused = layout;
  }
  // Released outside the lock: a release off the render thread posts, and posting may wait for
  // the ring's owner, who may be waiting for this lock.
  refused->Release();
  return nullptr;
}

void CVertexLayoutCache::Free() {
  std::vector<CVertexLayout*> layouts;
  {
    std::lock_guard lock(mutex_);
    layouts.swap(layouts_);
  }
  for (CVertexLayout* layout : layouts) layout->Release();
}

size_t CVertexLayoutCache::GetSize() const {
  std::lock_guard lock(mutex_);
  return layouts_.size();
}

CVertexLayoutCache& GetVertexLayoutCache() {
  static CVertexLayoutCache cache;
  return cache;
}

}  // namespace qv
