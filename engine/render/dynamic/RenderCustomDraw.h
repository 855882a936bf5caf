// CWin32CustomRender: the custom-draw interface (IRenderCustomDraw in
// engine/render/renderer/RenderServices.h), registered as "IRenderCustomDraw.Default" with the
// class name "CWin32CustomRender" by this folder's library (link it whole).
//
// - Reservations post to the dynamic buffer manager on the render thread (DynamicBufferManager.h).
// - Layouts come from the process's layout cache (VertexLayoutCache.h).
// - Static buffers are write-only, managed-pool buffers made on the calling thread through the
//   render device (the device is multi-threaded and a managed buffer keeps a CPU copy that the
//   device uploads when it draws): made, locked whole, filled by the callback, unlocked. A buffer
//   made but not filled is released and null answered. Index buffers take count x 2 bytes.
// Threads: any thread.
#pragma once

#include "engine/render/renderer/RenderServices.h"

namespace qv {

class CWin32CustomRender final : public IRenderCustomDraw {
 public:
  const char* GetClassName() const override { return "CWin32CustomRender"; }
  void ReserveVertexBytes(uint32_t bytes) override;
  void ReserveIndexBytes(uint32_t bytes) override;
  void ReleaseVertexBytes(uint32_t bytes) override;
  void ReleaseIndexBytes(uint32_t bytes) override;
  void GetDynamicBufferSizes(uint32_t* vertexBytes, uint32_t* indexBytes) override;
  CVertexLayout* GetVertexLayout(uint32_t count, const EngineVertexElement* elements) override;
  devicekit::IIndexBuffer* CreateIndexBuffer(uint32_t indexCount, CustomIndexFill fill, void* user) override;
  void ReleaseIndexBuffer(devicekit::IIndexBuffer* buffer) override;
  void AddRefBuffer(devicekit::IIndexBuffer* buffer) override;
  devicekit::IVertexBuffer* CreateVertexBuffer(uint32_t byteCount, CustomVertexFill fill,
                                               void* user) override;
  void ReleaseVertexBuffer(devicekit::IVertexBuffer* buffer) override;
  void AddRefVertexBuffer(devicekit::IVertexBuffer* buffer) override;
};

// The registered object.
CWin32CustomRender& GetWin32CustomRender();

}  // namespace qv
