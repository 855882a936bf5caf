/*
 * Serves custom-draw clients by two routes. Reservation calls are handed to the render thread, so
 * from another thread they take effect only when the posted command runs, while size and layout
 * queries and static buffer creation run directly on the calling thread. Both create calls supply
 * their own device call and fill step to one shared helper, and the buffer that comes back carries
 * a reference the caller must give up through the matching release call.
 */
#include "engine/render/dynamic/RenderCustomDraw.h"

#include "engine/render/device/RenderDevice.h"
#include "engine/render/dynamic/DynamicBufferManager.h"
#include "engine/render/dynamic/PostToRenderThread.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "kits/device/Device.h"

namespace qv {
namespace {

using devicekit::Failed;

// Device buffers are limited to 32-bit sizes; an index count whose bytes do not fit is refused.
constexpr uint32_t kMaxIndexCount = UINT32_MAX / 2;

// Makes, locks whole, fills and unlocks a managed write-only buffer; null (nothing kept) on failure.
template <typename Buffer, typename Create, typename Fill>
Buffer* MakeFilledBuffer(uint32_t bytes, Create create, Fill fill) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  // Size 0 is refused before the device is asked, so a request for no indices or no vertex bytes
  // answers null and its fill callback never runs.
  if (device == nullptr || bytes == 0) return nullptr;
  Buffer* buffer = nullptr;
  if (Failed(create(*device, &buffer)) || buffer == nullptr) return nullptr;
  void* data = nullptr;
  if (Failed(buffer->Lock(0, bytes, &data, 0)) || data == nullptr) {
    // Nobody else has seen the buffer yet, so this drops its only reference.
    buffer->Release();
    return nullptr;
  }
  fill(data);
  buffer->Unlock();
  return buffer;
}

}  // namespace

void CWin32CustomRender::ReserveVertexBytes(uint32_t bytes) {
  RunOnRenderThread(&GetDynamicBufferManager(), &CDynamicBufferManager::ReserveVertexBytes, bytes);
}

void CWin32CustomRender::ReserveIndexBytes(uint32_t bytes) {
  RunOnRenderThread(&GetDynamicBufferManager(), &CDynamicBufferManager::ReserveIndexBytes, bytes);
}

void CWin32CustomRender::ReleaseVertexBytes(uint32_t bytes) {
  RunOnRenderThread(&GetDynamicBufferManager(), &CDynamicBufferManager::ReleaseVertexBytes, bytes);
}

void CWin32CustomRender::ReleaseIndexBytes(uint32_t bytes) {
  RunOnRenderThread(&GetDynamicBufferManager(), &CDynamicBufferManager::ReleaseIndexBytes, bytes);
}

// Reads the sizes without posting, which works from any thread because both are atomics. They are
// two separate loads, so the pair is not one snapshot if buffers are being released or remade
// meanwhile. Either pointer may be null.
void CWin32CustomRender::GetDynamicBufferSizes(uint32_t* vertexBytes, uint32_t* indexBytes) {
  const CDynamicBufferManager& manager = GetDynamicBufferManager();
  if (vertexBytes != nullptr) *vertexBytes = manager.GetVertexBufferSize();
  if (indexBytes != nullptr) *indexBytes = manager.GetIndexBufferSize();
}

CVertexLayout* CWin32CustomRender::GetVertexLayout(uint32_t count, const EngineVertexElement* elements) {
  return GetVertexLayoutCache().Get(count, elements);
}

devicekit::IIndexBuffer* CWin32CustomRender::CreateIndexBuffer(uint32_t indexCount, CustomIndexFill fill,
                                                               void* user) {
  // Keeps the doubling below from wrapping: 2,147,483,647 indices give 4,294,967,294 bytes, which
  // still fits, but one more would wrap to 0.
  if (indexCount > kMaxIndexCount) return nullptr;
  const uint32_t bytes = indexCount * 2;
  return MakeFilledBuffer<devicekit::IIndexBuffer>(
      bytes,
      [bytes](devicekit::IDevice& device, devicekit::IIndexBuffer** buffer) {
        return device.CreateIndexBuffer(bytes, devicekit::usage::kWriteOnly, devicekit::Format::Index16,
                                        devicekit::Pool::Managed, buffer);
      },
      [&](void* data) {
        // Runs before the helper returns, so capturing locals by reference is sound. A null
        // callback still yields a buffer, with its contents left unwritten.
        if (fill != nullptr) fill(indexCount, static_cast<uint16_t*>(data), user);
      });
}

void CWin32CustomRender::ReleaseIndexBuffer(devicekit::IIndexBuffer* buffer) {
  // Null is accepted, so the result of a failed create can be passed here unchecked.
  if (buffer != nullptr) buffer->Release();
}

void CWin32CustomRender::AddRefBuffer(devicekit::IIndexBuffer* buffer) {
  if (buffer != nullptr) buffer->AddRef();
}

devicekit::IVertexBuffer* CWin32CustomRender::CreateVertexBuffer(uint32_t byteCount, CustomVertexFill fill,
                                                                 void* user) {
  // The size is already in bytes, so no range check is needed as it is for indices.
  return MakeFilledBuffer<devicekit::IVertexBuffer>(
      byteCount,
      [byteCount](devicekit::IDevice& device, devicekit::IVertexBuffer** buffer) {
        return device.CreateVertexBuffer(byteCount, devicekit::usage::kWriteOnly, 0, devicekit::Pool::Managed,
                                         buffer);
      },
      [&](void* data) {
        if (fill != nullptr) fill(byteCount, data, user);
      });
}

void CWin32CustomRender::ReleaseVertexBuffer(devicekit::IVertexBuffer* buffer) {
  if (buffer != nullptr) buffer->Release();
}

void CWin32CustomRender::AddRefVertexBuffer(devicekit::IVertexBuffer* buffer) {
  if (buffer != nullptr) buffer->AddRef();
}

namespace {
// Stateless, so it is ready whatever the order of start-up initialisers.
CWin32CustomRender g_customRender;
}  // namespace
QV_REGISTER_INTERFACE_OBJECT(g_customRender, kRenderCustomDrawName);

CWin32CustomRender& GetWin32CustomRender() { return g_customRender; }

}  // namespace qv
