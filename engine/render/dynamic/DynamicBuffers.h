// IDynamicBuffers: the draw interface handed to custom-draw callbacks (and used by the draw
// primitives, the batch queue and the scene renderer): room in the frame's dynamic vertex and
// index buffers, the bound vertex layout, streams and indices, draws with engine primitive types,
// and the unit shapes. CDynamicBufferManager (DynamicBufferManager.h) is the one implementation.
//
// Contract
// - Render thread only (custom-draw callbacks run there).
// - Results are the engine codes: kDrawOk (0), kDrawFailed (1: a device failure, or room the
//   frame no longer has), kDrawInvalidArgument (60), kDrawMissing (73: no layout, no buffer).
// - Engine primitive types and the primitives drawn for n vertices or indices: 0 points (n),
//   1 line list (n / 2), 2 line strip (n - 1, 0 below 2), 3 triangle list (n / 3), 4 triangle
//   strip (n - 2, 0 below 3); any other type draws a triangle list of 0 primitives.
// - Locks hand out whole vertices (of the bound layout's stream-0 stride) or 16-bit indices in
//   the frame's current buffers: the first lock of a frame discards, later ones append without
//   overwriting. `minimum` must fit into what is left of the frame's limit or the lock fails with
//   kDrawFailed and counts the minimum as overflow; a `maximum` that does not fit is cut to the
//   largest multiple of `granularity` (0 counts as 1) that does. A lock that would come out with
//   no room at all is refused with kDrawFailed (a lock of size 0 would take the whole buffer).
#pragma once

#include <cstdint>

namespace devicekit {
class IVertexBuffer;
class IIndexBuffer;
}  // namespace devicekit

namespace qv {

class CVertexLayout;

inline constexpr int32_t kDrawOk = 0;
inline constexpr int32_t kDrawFailed = 1;
inline constexpr int32_t kDrawInvalidArgument = 60;
inline constexpr int32_t kDrawMissing = 73;

// Engine primitive types.
namespace primitive {
inline constexpr uint32_t kPoints = 0;
inline constexpr uint32_t kLineList = 1;
inline constexpr uint32_t kLineStrip = 2;
inline constexpr uint32_t kTriangleList = 3;
inline constexpr uint32_t kTriangleStrip = 4;
}  // namespace primitive

// What LockVertices hands out; UnlockVertices clears the buffer, pointer and stride.
struct DynamicVertexLock {
  uint32_t count = 0;        // whole vertices locked
  uint32_t startVertex = 0;  // of the first locked vertex in the buffer (the draw's start vertex)
  void* data = nullptr;
  uint32_t stride = 0;
  devicekit::IVertexBuffer* buffer = nullptr;  // the locked buffer (no reference for the holder)
};

class IDynamicBuffers {
 public:
  virtual ~IDynamicBuffers() = default;

  // Byte `byteIndex` (0 or 1) of entry `entry` (0-7) of the current effect's 16-byte header
  // (byte entry x 2 + byteIndex); 0 without a current effect or for indices outside the header.
  virtual uint8_t GetEffectHeaderByte(uint32_t byteIndex, uint32_t entry) = 0;
  // Binds (counts) the layout whose declaration and strides every draw uses; null unbinds.
  virtual int32_t SetVertexLayout(CVertexLayout* layout) = 0;
  // Binds (counts) the index buffer of indexed draws; null unbinds.
  virtual int32_t SetIndexBuffer(devicekit::IIndexBuffer* buffer) = 0;
  // Binds the shared index buffer of 4096 quads: quad k's vertices 4k..4k+3 make the triangles
  // (4k, 4k+2, 4k+3) and (4k, 4k+1, 4k+2). kDrawMissing while the buffers are not made.
  virtual int32_t UseQuadIndexBuffer() = 0;
  // Binds (counts) a vertex buffer as stream 0 or 1 (offset 0); kDrawInvalidArgument above 1.
  virtual int32_t SetStreamBuffer(devicekit::IVertexBuffer* buffer, uint32_t stream) = 0;
  // `count`, `startIndex` and `data` receive the lock (0 and null unless it succeeds).
  virtual int32_t LockIndices(uint32_t minimum, uint32_t maximum, uint32_t granularity, uint32_t* count,
                              uint32_t* startIndex, uint16_t** data) = 0;
  // Unlocks the current dynamic index buffer and binds it as the index buffer; kDrawFailed when
  // it is not locked or the device refuses.
  virtual int32_t UnlockIndices() = 0;
  // Room for whole vertices of the bound layout's stream-0 stride; kDrawInvalidArgument when
  // minimum x stride is 0 or maximum < minimum.
  virtual int32_t LockVertices(uint32_t minimum, uint32_t maximum, uint32_t granularity,
                               DynamicVertexLock* lock) = 0;
  // Unlocks the record's buffer and binds it as stream 0; kDrawInvalidArgument for a record that
  // holds no lock.
  virtual int32_t UnlockVertices(DynamicVertexLock* lock) = 0;
  virtual int32_t DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t vertexCount) = 0;
  // `vertexEnd` is one past the highest vertex used (kDrawInvalidArgument below `minimumIndex`).
  virtual int32_t DrawIndexedPrimitive(uint32_t type, uint32_t startIndex, uint32_t indexCount,
                                       int32_t baseVertex, uint32_t minimumIndex, uint32_t vertexEnd) = 0;
  // The quad (-1, -1), (-1, 1), (1, -1), (1, 1) as a 2-triangle strip.
  virtual int32_t DrawFullScreenQuad() = 0;
  // Unit light-volume shapes (positions only): an icosahedron whose faces touch the unit sphere,
  // the cube +-1, an 8-sided cylinder of radius 1 from z = -1 to 1 and the cube split at z = 0.
  virtual int32_t DrawSphereShape() = 0;
  virtual int32_t DrawBoxShape() = 0;
  virtual int32_t DrawCylinderShape() = 0;
  virtual int32_t DrawSplitBoxShape() = 0;
};

}  // namespace qv
