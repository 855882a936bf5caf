#include "engine/render/vertex/VertexLayout.h"

#include <algorithm>

#include "engine/render/texture/RenderThreadDestroy.h"

namespace qv {

void CVertexLayout::AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }

void CVertexLayout::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Without a ring no render thread ever ran (or the process is ending): nothing to wait for.
  if (FindRenderCommandQueue() == nullptr) {
    Destroy(this);
    return;
  }
  DestroyOnRenderThread(this, &CVertexLayout::Destroy);
}

void CVertexLayout::Destroy(CVertexLayout* layout) { delete layout; }

bool CVertexLayout::Create(uint32_t count, const EngineVertexElement* elements) {
  count_ = 0;
  if (!declaration_.Create(count, elements)) return false;
  std::copy_n(elements, count, elements_);
  count_ = count;
  return true;
}

}  // namespace qv
