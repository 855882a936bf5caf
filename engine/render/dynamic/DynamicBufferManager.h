// CDynamicBufferManager: the render thread's owner of dynamic geometry and the one
// implementation of the draw interface (DynamicBuffers.h).
//
// What it holds between Create and ReleaseAll
// - Two dynamic vertex buffers of 4,194,304 bytes and two dynamic 16-bit index buffers of
//   1,048,576 bytes (write-only, default pool); one of each kind is current and they alternate by
//   frame, so the GPU may still read last frame's while this frame's are written.
// - The quad index buffer (4096 quads, 49,152 bytes) and the unit shapes' vertex (632 bytes) and
//   index (504 bytes) buffers (UnitShapes.h), write-only in the managed pool.
// - The bound layout, streams 0 and 1 and index buffer (each counted), the draw context recorded
//   by the scene renderer, the frame and viewport-change counters.
//
// Frame accounting
// - BeginFrame (from BeginDeviceScene): overflows 0, limits = buffer sizes, the other buffers
//   become current, frame counted, used and reserved bytes 0.
// - Reserve/ReleaseVertexBytes (and the index forms) come from the custom-draw interface as
//   posted commands: reserved += n (release: reserved -= min(reserved, n)); limit = size -
//   min(size, reserved). Reservations last until the next frame start.
//
// Contract
// - One process-wide object (GetDynamicBufferManager). Render thread only, except Create and
//   ReleaseAll, which the device's reset lists and start-up also call on the main thread while the
//   render thread idles, and GetVertexBufferSize/GetIndexBufferSize, which any thread may read.
// - Create: false (everything released) when the device is missing or refuses a buffer.
// - The effect header byte: effects set the current 16-byte header through SetCurrentEffectHeader
//   (null for none); the pointer must stay valid while it is current.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/render/dynamic/DynamicBuffers.h"
#include "kits/device/Device.h"

namespace qv {

class CDynamicBufferManager final : public IDynamicBuffers {
 public:
  static constexpr uint32_t kVertexBufferKilobytes = 4096;
  static constexpr uint32_t kIndexBufferKilobytes = 1024;
  static constexpr uint32_t kMinimumKilobytes = 16;
  static constexpr uint32_t kQuadCount = 4096;
  static constexpr uint32_t kQuadIndexBytes = kQuadCount * 6 * 2;

  CDynamicBufferManager() = default;
  ~CDynamicBufferManager() override;
  CDynamicBufferManager(const CDynamicBufferManager&) = delete;
  CDynamicBufferManager& operator=(const CDynamicBufferManager&) = delete;

  // ---- The draw interface
  uint8_t GetEffectHeaderByte(uint32_t byteIndex, uint32_t entry) override;
  int32_t SetVertexLayout(CVertexLayout* layout) override;
  int32_t SetIndexBuffer(devicekit::IIndexBuffer* buffer) override;
  int32_t UseQuadIndexBuffer() override;
  int32_t SetStreamBuffer(devicekit::IVertexBuffer* buffer, uint32_t stream) override;
  int32_t LockIndices(uint32_t minimum, uint32_t maximum, uint32_t granularity, uint32_t* count,
                      uint32_t* startIndex, uint16_t** data) override;
  int32_t UnlockIndices() override;
  int32_t LockVertices(uint32_t minimum, uint32_t maximum, uint32_t granularity,
                       DynamicVertexLock* lock) override;
  int32_t UnlockVertices(DynamicVertexLock* lock) override;
  int32_t DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t vertexCount) override;
  int32_t DrawIndexedPrimitive(uint32_t type, uint32_t startIndex, uint32_t indexCount, int32_t baseVertex,
                               uint32_t minimumIndex, uint32_t vertexEnd) override;
  int32_t DrawFullScreenQuad() override;
  int32_t DrawSphereShape() override;
  int32_t DrawBoxShape() override;
  int32_t DrawCylinderShape() override;
  int32_t DrawSplitBoxShape() override;

  // ---- Life and frames
  bool Create();
  void ReleaseAll();
  void BeginFrame();
  void OnViewportChange() { ++viewportChanges_; }
  void SetDrawContext(void* context) { drawContext_ = context; }
  void ClearDrawContext() { drawContext_ = nullptr; }
  void* GetDrawContext() const { return drawContext_; }
  // Releases the bound streams, index buffer and layout.
  void UnbindStreams();

  // ---- Reservations (the custom-draw interface posts these)
  void ReserveVertexBytes(uint32_t bytes);
  void ReleaseVertexBytes(uint32_t bytes);
  void ReserveIndexBytes(uint32_t bytes);
  void ReleaseIndexBytes(uint32_t bytes);

  // ---- The current effect's header (16 bytes, or null)
  void SetCurrentEffectHeader(const uint8_t* header) { effectHeader_ = header; }

  // ---- Readings (render thread, except the two sizes)
  uint32_t GetVertexBufferSize() const { return vertexSize_.load(std::memory_order_acquire); }
  uint32_t GetIndexBufferSize() const { return indexSize_.load(std::memory_order_acquire); }
  uint32_t GetVertexLimit() const { return vertexLimit_; }
  uint32_t GetVertexBytesUsed() const { return vertexUsed_; }
  uint32_t GetReservedVertexBytes() const { return vertexReserved_; }
  uint64_t GetVertexOverflowBytes() const { return vertexOverflow_; }
  uint32_t GetIndexLimit() const { return indexLimit_; }
  uint32_t GetIndexBytesUsed() const { return indexUsed_; }
  uint32_t GetReservedIndexBytes() const { return indexReserved_; }
  uint64_t GetIndexOverflowCount() const { return indexOverflow_; }
  uint32_t GetCurrentBufferIndex() const { return current_; }
  uint32_t GetFrameCount() const { return frames_; }
  uint32_t GetViewportChangeCount() const { return viewportChanges_; }
  CVertexLayout* GetVertexLayout() const { return layout_; }
  devicekit::IVertexBuffer* GetStreamBuffer(uint32_t stream) const {
    return stream < 2 ? streams_[stream] : nullptr;
  }
  devicekit::IIndexBuffer* GetIndexBuffer() const { return indices_; }
  devicekit::IVertexBuffer* GetDynamicVertexBuffer(uint32_t index) const {
    return index < 2 ? vertexBuffers_[index] : nullptr;
  }
  devicekit::IIndexBuffer* GetDynamicIndexBuffer(uint32_t index) const {
    return index < 2 ? indexBuffers_[index] : nullptr;
  }
  devicekit::IIndexBuffer* GetQuadIndexBuffer() const { return quadIndices_; }
  devicekit::IVertexBuffer* GetShapeVertexBuffer() const { return shapeVertices_; }
  devicekit::IIndexBuffer* GetShapeIndexBuffer() const { return shapeIndices_; }

 private:
  bool CreateStaticBuffers(devicekit::IDevice& device);
  // Sets the bound layout's declaration; kDrawOk, kDrawMissing or kDrawFailed.
  int32_t ApplyLayout(devicekit::IDevice** device);
  // Binds the bound streams with the layout's strides; answers which were bound (bit per stream).
  uint32_t BindStreams(devicekit::IDevice& device);
  static void UnbindDeviceStreams(devicekit::IDevice& device, uint32_t bound);
  int32_t DrawShape(uint32_t startIndex, uint32_t vertexOffset, uint32_t vertexCount, uint32_t triangleCount);

  devicekit::IVertexBuffer* streams_[2] = {nullptr, nullptr};
  devicekit::IIndexBuffer* indices_ = nullptr;
  CVertexLayout* layout_ = nullptr;

  devicekit::IVertexBuffer* vertexBuffers_[2] = {nullptr, nullptr};
  std::atomic<uint32_t> vertexSize_{0};
  uint32_t vertexLimit_ = 0;
  uint32_t vertexUsed_ = 0;
  uint32_t vertexReserved_ = 0;
  uint64_t vertexOverflow_ = 0;

  devicekit::IIndexBuffer* indexBuffers_[2] = {nullptr, nullptr};
  std::atomic<uint32_t> indexSize_{0};
  uint32_t indexLimit_ = 0;
  uint32_t indexUsed_ = 0;
  uint32_t indexReserved_ = 0;
  uint64_t indexOverflow_ = 0;

  devicekit::IIndexBuffer* quadIndices_ = nullptr;
  devicekit::IIndexBuffer* shapeIndices_ = nullptr;
  devicekit::IVertexBuffer* shapeVertices_ = nullptr;

  void* drawContext_ = nullptr;
  // Open locks of each dynamic buffer (a buffer may be locked again before it is unlocked).
  uint32_t vertexLocks_[2] = {0, 0};
  uint32_t indexLocks_[2] = {0, 0};
  uint32_t current_ = 0;
  uint32_t frames_ = 0;
  uint32_t viewportChanges_ = 0;
  const uint8_t* effectHeader_ = nullptr;
};

// The process-wide manager.
CDynamicBufferManager& GetDynamicBufferManager();

// The device primitive and primitive count an engine primitive type draws for `count` vertices or
// indices (see DynamicBuffers.h).
struct DevicePrimitive {
  devicekit::PrimitiveType type = devicekit::PrimitiveType::TriangleList;
  uint32_t count = 0;
};
DevicePrimitive MapEnginePrimitive(uint32_t type, uint32_t count);

}  // namespace qv
