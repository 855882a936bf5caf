/*
 * Counts the holders of one texture handle and sends the object's deletion through
 * DestroyOnRenderThread once the last holder lets go.
 */
#include "engine/render/texture/TextureRef.h"

#include <utility>

#include "engine/render/texture/RenderThreadDestroy.h"

namespace qv {

CTextureRef::CTextureRef(ResourceHandleRef&& handle, bool animated)
    : handle_(std::move(handle)), animated_(animated) {}

CTextureRef::~CTextureRef() = default;

void CTextureRef::AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }

void CTextureRef::Release() {
  // fetch_sub answers the count before the decrement, so 1 means this call dropped the last
  // reference.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  DestroyOnRenderThread(this, &CTextureRef::Destroy);
}

void CTextureRef::Destroy(CTextureRef* texture) { delete texture; }

}  // namespace qv
