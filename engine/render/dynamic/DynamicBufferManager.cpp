/*
 * Hands out pieces of a vertex and an index buffer to callers that write geometry each frame, and
 * issues the draws that read them. A caller sets a layout, locks, writes, unlocks and draws; the
 * unlock also makes the buffer the current binding. Bindings are kept here as counted references
 * and reach the device during a draw, which takes streams and indices off again afterwards. Byte
 * counters move forward through the current buffers until BeginFrame switches to the other pair,
 * so a lock does not overlap an earlier one of the same frame. Full-screen and shape draws read
 * fixed buffers filled once by Create.
 */
#include "engine/render/dynamic/DynamicBufferManager.h"

#include <algorithm>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/dynamic/UnitShapes.h"
#include "engine/render/vertex/VertexLayout.h"

namespace qv {
namespace {

using devicekit::Failed;

template <typename T>
void SafeRelease(T*& object) {
  // Clearing the pointer makes a second release of the same slot do nothing.
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

// Assigns a counted device object: the new one gains a reference before the old one loses its own.
template <typename T>
void AssignCounted(T*& slot, T* object) {
  // With the order reversed, assigning the object already in the slot could destroy it if the slot
  // held its last reference.
  if (object != nullptr) object->AddRef();
  if (slot != nullptr) slot->Release();
  slot = object;
}

// A reservation larger than the buffer gives 0 instead of wrapping: 1000 bytes with 300 reserved
// leave 700, with 1200 reserved 0.
uint32_t LimitAfterReservation(uint32_t size, uint32_t reserved) { return size - std::min(size, reserved); }

// Fills a new managed, write-only buffer through one whole lock.
template <typename Buffer, typename Fill>
bool FillWhole(Buffer* buffer, uint32_t bytes, Fill fill) {
  void* data = nullptr;
  if (Failed(buffer->Lock(0, bytes, &data, 0)) || data == nullptr) return false;
  fill(data);
  return !Failed(buffer->Unlock());
}

}  // namespace

// The count is in vertices, or in indices for an indexed draw, and an incomplete last primitive is
// dropped: 7 make 2 triangles as a list and 5 as a strip. An unknown type maps to 0 primitives.
DevicePrimitive MapEnginePrimitive(uint32_t type, uint32_t count) {
  using devicekit::PrimitiveType;
  switch (type) {
    case primitive::kPoints:
      return {PrimitiveType::PointList, count};
    case primitive::kLineList:
      return {PrimitiveType::LineList, count / 2};
    case primitive::kLineStrip:
      // Without the test a count of 0 would wrap to the largest 32-bit value; the triangle strip
      // needs the same care below 2.
      return {PrimitiveType::LineStrip, count < 2 ? 0 : count - 1};
    case primitive::kTriangleList:
      return {PrimitiveType::TriangleList, count / 3};
    case primitive::kTriangleStrip:
      return {PrimitiveType::TriangleStrip, count < 3 ? 0 : count - 2};
    default:
      return {PrimitiveType::TriangleList, 0};
  }
}

CDynamicBufferManager::~CDynamicBufferManager() { ReleaseAll(); }

// ---- Life and frames ---------------------------------------------------------------------------

bool CDynamicBufferManager::Create() {
  // Makes a second Create start from nothing. It also clears the reservations, so the limits
  // computed below begin at the full buffer sizes.
  ReleaseAll();
  const uint32_t vertexSize = std::max(kVertexBufferKilobytes, kMinimumKilobytes) * 1024;
  const uint32_t indexSize = std::max(kIndexBufferKilobytes, kMinimumKilobytes) * 1024;
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return false;
  constexpr uint32_t kDynamicUsage = devicekit::usage::kDynamic | devicekit::usage::kWriteOnly;
  for (int i = 0; i < 2; ++i) {
    if (Failed(device->CreateVertexBuffer(vertexSize, kDynamicUsage, 0, devicekit::Pool::Default,
                                          &vertexBuffers_[i])) ||
        Failed(device->CreateIndexBuffer(indexSize, kDynamicUsage, devicekit::Format::Index16,
                                         devicekit::Pool::Default, &indexBuffers_[i]))) {
      // A failure in the second round must give back the pair made in the first.
      ReleaseAll();
      return false;
    }
  }
  // The sizes stay 0 until both pairs exist, and ReleaseAll puts them back to 0 if the fixed
  // buffers then fail.
  vertexSize_.store(vertexSize, std::memory_order_release);
  indexSize_.store(indexSize, std::memory_order_release);
  vertexLimit_ = LimitAfterReservation(vertexSize, vertexReserved_);
  indexLimit_ = LimitAfterReservation(indexSize, indexReserved_);
  // Without its quad and shape buffers the manager could not draw what its callers rely on; a
  // half-made set is not reported as made.
  if (!CreateStaticBuffers(*device)) {
    ReleaseAll();
    return false;
  }
  return true;
}

// Makes and fills the buffers whose contents do not change afterwards. On failure, buffers already
// made stay in their members; Create then calls ReleaseAll, so nothing is released here.
bool CDynamicBufferManager::CreateStaticBuffers(devicekit::IDevice& device) {
  constexpr uint32_t kUsage = devicekit::usage::kWriteOnly;
  constexpr auto kManaged = devicekit::Pool::Managed;
  constexpr auto kIndex16 = devicekit::Format::Index16;
  if (Failed(device.CreateIndexBuffer(kQuadIndexBytes, kUsage, kIndex16, kManaged, &quadIndices_)) ||
      !FillWhole(quadIndices_, kQuadIndexBytes,
                 [](void* data) { WriteQuadIndices(static_cast<uint16_t*>(data), kQuadCount); })) {
    return false;
  }
  if (Failed(device.CreateIndexBuffer(kUnitShapeIndexBytes, kUsage, kIndex16, kManaged, &shapeIndices_)) ||
      !FillWhole(shapeIndices_, kUnitShapeIndexBytes,
                 [](void* data) { WriteUnitShapeIndices(static_cast<uint16_t*>(data)); })) {
    return false;
  }
  return !Failed(device.CreateVertexBuffer(kUnitShapeVertexBytes, kUsage, 0, kManaged, &shapeVertices_)) &&
         FillWhole(shapeVertices_, kUnitShapeVertexBytes,
                   [](void* data) { WriteUnitShapeVertices(static_cast<uint8_t*>(data)); });
}

void CDynamicBufferManager::ReleaseAll() {
  // The bindings hold references of their own to these buffers, so they go too; otherwise a buffer
  // would outlive its release below.
  UnbindStreams();
  for (int i = 0; i < 2; ++i) {
    // Closes locks whose callers have not unlocked yet. A count above 0 implies a buffer, since a
    // lock is counted only after the buffer granted it. A late UnlockVertices is then refused,
    // because its record no longer matches a held buffer.
    for (; vertexLocks_[i] > 0; --vertexLocks_[i]) vertexBuffers_[i]->Unlock();
    for (; indexLocks_[i] > 0; --indexLocks_[i]) indexBuffers_[i]->Unlock();
    SafeRelease(vertexBuffers_[i]);
    SafeRelease(indexBuffers_[i]);
  }
  SafeRelease(quadIndices_);
  SafeRelease(shapeIndices_);
  SafeRelease(shapeVertices_);
  vertexSize_.store(0, std::memory_order_release);
  indexSize_.store(0, std::memory_order_release);
  vertexLimit_ = vertexUsed_ = vertexReserved_ = 0;
  indexLimit_ = indexUsed_ = indexReserved_ = 0;
  vertexOverflow_ = indexOverflow_ = 0;
}

void CDynamicBufferManager::BeginFrame() {
  vertexOverflow_ = 0;
  indexOverflow_ = 0;
  // Reservations last one frame: they are cleared below, so the limit returns to the whole buffer.
  vertexLimit_ = GetVertexBufferSize();
  indexLimit_ = GetIndexBufferSize();
  // The GPU may still be reading what the last frame wrote, so this frame writes to the other
  // pair.
  current_ ^= 1;
  ++frames_;
  // A used count of 0 also makes the next lock of each kind discard the old contents.
  vertexUsed_ = indexUsed_ = 0;
  vertexReserved_ = indexReserved_ = 0;
}

// Drops the references kept here; nothing is changed on the device, where draws have already taken
// off their streams and indices.
void CDynamicBufferManager::UnbindStreams() {
  SafeRelease(streams_[0]);
  SafeRelease(streams_[1]);
  SafeRelease(indices_);
  SafeRelease(layout_);
}

// ---- Reservations ----------------------------------------------------------------------------

void CDynamicBufferManager::ReserveVertexBytes(uint32_t bytes) {
  // A sum past 32 bits still reserves everything.
  vertexReserved_ = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{vertexReserved_} + bytes, UINT32_MAX));
  // Reserving narrows what later locks may take but moves nothing. The limit may fall below the
  // bytes already used, and locks then fail until enough is released or a new frame begins.
  vertexLimit_ = LimitAfterReservation(GetVertexBufferSize(), vertexReserved_);
}

void CDynamicBufferManager::ReleaseVertexBytes(uint32_t bytes) {
  // Cut to what is reserved, so releasing more than that, such as a reservation BeginFrame has
  // already dropped, ends at 0 instead of wrapping.
  vertexReserved_ -= std::min(vertexReserved_, bytes);
  vertexLimit_ = LimitAfterReservation(GetVertexBufferSize(), vertexReserved_);
}

void CDynamicBufferManager::ReserveIndexBytes(uint32_t bytes) {
  indexReserved_ = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{indexReserved_} + bytes, UINT32_MAX));
  indexLimit_ = LimitAfterReservation(GetIndexBufferSize(), indexReserved_);
}

void CDynamicBufferManager::ReleaseIndexBytes(uint32_t bytes) {
  indexReserved_ -= std::min(indexReserved_, bytes);
  indexLimit_ = LimitAfterReservation(GetIndexBufferSize(), indexReserved_);
}

// ---- Bindings --------------------------------------------------------------------------------

uint8_t CDynamicBufferManager::GetEffectHeaderByte(uint32_t byteIndex, uint32_t entry) {
  // Entries are two bytes each: entry 3 with byte 1 reads offset 7, and the checks keep the offset
  // at 15 or below. Without a header the answer is 0.
  if (effectHeader_ == nullptr || byteIndex > 1 || entry > 7) return 0;
  return effectHeader_[entry * 2 + byteIndex];
}

int32_t CDynamicBufferManager::SetVertexLayout(CVertexLayout* layout) {
  // Setting the layout already held changes no counts. For another one, the new reference is taken
  // before the old is given back.
  if (layout != layout_) {
    if (layout != nullptr) layout->AddRef();
    if (layout_ != nullptr) layout_->Release();
    layout_ = layout;
  }
  return kDrawOk;
}

int32_t CDynamicBufferManager::SetIndexBuffer(devicekit::IIndexBuffer* buffer) {
  AssignCounted(indices_, buffer);
  return kDrawOk;
}

int32_t CDynamicBufferManager::UseQuadIndexBuffer() {
  // Missing until Create has succeeded, and again after ReleaseAll.
  if (quadIndices_ == nullptr) return kDrawMissing;
  return SetIndexBuffer(quadIndices_);
}

int32_t CDynamicBufferManager::SetStreamBuffer(devicekit::IVertexBuffer* buffer, uint32_t stream) {
  if (stream > 1) return kDrawInvalidArgument;
  AssignCounted(streams_[stream], buffer);
  return kDrawOk;
}

// ---- Locks -----------------------------------------------------------------------------------

int32_t CDynamicBufferManager::LockIndices(uint32_t minimum, uint32_t maximum, uint32_t granularity,
                                           uint32_t* count, uint32_t* startIndex, uint16_t** data) {
  uint32_t ignoredCount = 0;
  uint32_t ignoredStart = 0;
  uint16_t* ignoredData = nullptr;
  // Each output may be null; a local then takes its place, so the code below can write without
  // further tests. The outputs are zeroed before the first refusal, so a failed lock leaves no old
  // values in them.
  if (count == nullptr) count = &ignoredCount;
  if (startIndex == nullptr) startIndex = &ignoredStart;
  if (data == nullptr) data = &ignoredData;
  *count = 0;
  *startIndex = 0;
  *data = nullptr;
  devicekit::IIndexBuffer* buffer = indexBuffers_[current_];
  if (buffer == nullptr) return kDrawMissing;
  // Indices are 2 bytes each. Summing in 64 bits keeps a huge minimum from wrapping past the test,
  // and passing it also proves that the limit is not below the used bytes, which the subtraction
  // for the room relies on.
  if (uint64_t{indexLimit_} < uint64_t{indexUsed_} + 2 * uint64_t{minimum}) {
    indexOverflow_ += minimum;
    return kDrawFailed;
  }
  const uint32_t room = (indexLimit_ - indexUsed_) / 2;
  const uint32_t step = std::max(granularity, 1u);
  // The granularity applies only when the maximum does not fit. With 26 bytes left the room is 13
  // indices; a maximum of 30 in steps of 3 takes 12, while a maximum of 10 is taken whole.
  const uint32_t take = maximum <= room ? maximum : room - room % step;
  // A lock of 0 bytes would take the whole buffer, over data the GPU may still read; a cut to the
  // granularity below the minimum is refused too (the caller may write the whole minimum).
  if (take == 0 || take < minimum) return kDrawFailed;
  void* locked = nullptr;
  // The first lock of a frame lets the driver supply fresh memory. Later ones promise to leave
  // earlier pieces alone, which holds because they start at the used count, so the driver need not
  // wait.
  const uint32_t flags = indexUsed_ == 0 ? devicekit::lock::kDiscard : devicekit::lock::kNoOverwrite;
  if (Failed(buffer->Lock(indexUsed_, take * 2, &locked, flags)) || locked == nullptr) return kDrawFailed;
  *count = take;
  *startIndex = indexUsed_ / 2;
  *data = static_cast<uint16_t*>(locked);
  // Advanced by the whole lock, even if the caller writes fewer indices.
  indexUsed_ += take * 2;
  ++indexLocks_[current_];
  return kDrawOk;
}

int32_t CDynamicBufferManager::UnlockIndices() {
  // Looks at the current buffer, so indices must be unlocked before the next BeginFrame switches
  // buffers. Vertex locks carry their buffer in the record instead.
  devicekit::IIndexBuffer* buffer = indexBuffers_[current_];
  if (buffer == nullptr) return kDrawMissing;
  if (indexLocks_[current_] == 0) return kDrawFailed;
  --indexLocks_[current_];
  if (Failed(buffer->Unlock())) return kDrawFailed;
  // Binds the buffer, so an indexed draw can follow directly, using the start index the lock
  // returned.
  return SetIndexBuffer(buffer);
}

int32_t CDynamicBufferManager::LockVertices(uint32_t minimum, uint32_t maximum, uint32_t granularity,
                                            DynamicVertexLock* lock) {
  devicekit::IVertexBuffer* buffer = vertexBuffers_[current_];
  if (layout_ == nullptr || buffer == nullptr) return kDrawMissing;
  if (lock == nullptr) return kDrawInvalidArgument;
  // The stride of stream 0 in the current layout sizes the lock. The draw must use a layout of the
  // same stride, or its start vertex would point elsewhere.
  const uint64_t stride = layout_->GetDeclaration().GetStride(0);
  const uint64_t minimumBytes = minimum * stride;
  // Zero bytes means a minimum of 0 or a layout with nothing in stream 0; the second case must
  // stop here, before the divisions by the stride.
  if (minimumBytes == 0 || maximum < minimum) return kDrawInvalidArgument;
  // The minimum must fit in whole vertices into what is left of the limit.
  const uint64_t limit = vertexLimit_;
  // Example: with a stride of 24 and a limit of 1010, whole vertices end at 1008, so 100 used
  // bytes leave a minimum of up to 37 vertices (100 + 888 = 988).
  if (vertexUsed_ + minimumBytes > limit - limit % stride) {
    vertexOverflow_ += minimumBytes;
    return kDrawFailed;
  }
  // The start moves up to a whole vertex of this stride; the test above keeps it below the limit.
  const uint64_t start = (vertexUsed_ + stride - 1) / stride;
  // Draws bind the stream at offset 0 and count vertices from there, hence the rounded start. With
  // 100 bytes used and a stride of 24, start is 5 (byte 120); a limit of 1010 leaves room for 37,
  // and a larger maximum in steps of 4 takes 36.
  const uint64_t room = (limit - stride * start) / stride;
  uint64_t take = maximum;
  if (room < take) take = room - room % std::max(granularity, 1u);
  // A cut to the granularity below the minimum is refused (the caller may write the whole
  // minimum), as is a lock of 0 bytes (it would take the whole buffer, over data the GPU may
  // still read).
  if (take < minimum) return kDrawFailed;
  void* locked = nullptr;
  const uint32_t flags = vertexUsed_ == 0 ? devicekit::lock::kDiscard : devicekit::lock::kNoOverwrite;
  if (Failed(buffer->Lock(static_cast<uint32_t>(stride * start), static_cast<uint32_t>(stride * take),
                          &locked, flags)) ||
      locked == nullptr) {
    return kDrawFailed;
  }
  // Includes the bytes skipped to reach a whole vertex: in the example above 120 + 36 * 24 = 984.
  vertexUsed_ = static_cast<uint32_t>(stride * start + stride * take);
  lock->count = static_cast<uint32_t>(take);
  lock->startVertex = static_cast<uint32_t>(start);
  lock->data = locked;
  lock->stride = static_cast<uint32_t>(stride);
  lock->buffer = buffer;
  ++vertexLocks_[current_];
  return kDrawOk;
}

int32_t CDynamicBufferManager::UnlockVertices(DynamicVertexLock* lock) {
  // Only a lock this manager handed out: a record from elsewhere names no locked buffer of ours.
  if (lock == nullptr || lock->buffer == nullptr) return kDrawInvalidArgument;
  // The buffer is found from the record, not from the current index, so a lock may be closed after
  // BeginFrame has switched. The pointer is compared before it is used.
  const uint32_t which = lock->buffer == vertexBuffers_[0] ? 0 : 1;
  if (lock->buffer != vertexBuffers_[which] || vertexLocks_[which] == 0) return kDrawInvalidArgument;
  devicekit::IVertexBuffer* buffer = lock->buffer;
  --vertexLocks_[which];
  buffer->Unlock();
  SetStreamBuffer(buffer, 0);
  // Cleared so that a second unlock of the same record is refused. The count and start vertex
  // stay, since the draw still needs them.
  lock->buffer = nullptr;
  lock->data = nullptr;
  lock->stride = 0;
  return kDrawOk;
}

// ---- Draws -----------------------------------------------------------------------------------

int32_t CDynamicBufferManager::ApplyLayout(devicekit::IDevice** device) {
  // Success also guarantees a layout, which the stream binding after it reads without a test.
  if (layout_ == nullptr) return kDrawMissing;
  *device = GetRenderDevice().GetDevice();
  if (*device == nullptr) return kDrawFailed;
  devicekit::IVertexDeclaration* declaration = layout_->GetDeclaration().GetDeclaration();
  if (declaration == nullptr || Failed((*device)->SetVertexDeclaration(declaration))) return kDrawFailed;
  return kDrawOk;
}

// Returns one bit per stream bound, 1 for stream 0 and 2 for stream 1, so 3 for both. An empty
// stream is skipped and its device slot left as it was.
uint32_t CDynamicBufferManager::BindStreams(devicekit::IDevice& device) {
  uint32_t bound = 0;
  for (uint32_t stream = 0; stream < 2; ++stream) {
    if (streams_[stream] == nullptr) continue;
    device.SetStreamSource(stream, streams_[stream], 0, layout_->GetDeclaration().GetStride(stream));
    bound |= 1u << stream;
  }
  return bound;
}

// Takes off just the streams this draw put on, so a later draw does not read them by accident. The
// references kept in the manager remain, and the next draw binds them again.
void CDynamicBufferManager::UnbindDeviceStreams(devicekit::IDevice& device, uint32_t bound) {
  for (uint32_t stream = 0; stream < 2; ++stream) {
    if ((bound & (1u << stream)) != 0) device.SetStreamSource(stream, nullptr, 0, 0);
  }
}

// Takes a vertex count, not a primitive count: 6 vertices of a triangle list draw 2 triangles. The
// streams come off whether or not the device accepted the draw.
int32_t CDynamicBufferManager::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t vertexCount) {
  devicekit::IDevice* device = nullptr;
  if (const int32_t result = ApplyLayout(&device); result != kDrawOk) return result;
  const uint32_t bound = BindStreams(*device);
  const DevicePrimitive p = MapEnginePrimitive(type, vertexCount);
  const bool drawn = !Failed(device->DrawPrimitive(p.type, startVertex, p.count));
  UnbindDeviceStreams(*device, bound);
  return drawn ? kDrawOk : kDrawFailed;
}

int32_t CDynamicBufferManager::DrawIndexedPrimitive(uint32_t type, uint32_t startIndex, uint32_t indexCount,
                                                    int32_t baseVertex, uint32_t minimumIndex,
                                                    uint32_t vertexEnd) {
  if (layout_ == nullptr || indices_ == nullptr) return kDrawMissing;
  // The vertex count is vertexEnd - minimumIndex: an end below the minimum would wrap to billions.
  if (vertexEnd < minimumIndex) return kDrawInvalidArgument;
  devicekit::IDevice* device = nullptr;
  if (const int32_t result = ApplyLayout(&device); result != kDrawOk) return result;
  const uint32_t bound = BindStreams(*device);
  device->SetIndices(indices_);
  const DevicePrimitive p = MapEnginePrimitive(type, indexCount);
  const bool drawn = !Failed(device->DrawIndexedPrimitive(p.type, baseVertex, minimumIndex,
                                                          vertexEnd - minimumIndex, startIndex, p.count));
  UnbindDeviceStreams(*device, bound);
  device->SetIndices(nullptr);
  return drawn ? kDrawOk : kDrawFailed;
}

int32_t CDynamicBufferManager::DrawFullScreenQuad() {
  devicekit::IDevice* device = nullptr;
  if (const int32_t result = ApplyLayout(&device); result != kDrawOk) return result;
  if (shapeVertices_ == nullptr) return kDrawMissing;
  // Bypasses the kept stream bindings. The stride comes from the current layout, so the caller
  // must have set one that matches the quad's vertices in the shape buffer.
  device->SetStreamSource(0, shapeVertices_, kFullScreenQuadVertexOffset,
                          layout_->GetDeclaration().GetStride(0));
  // Four vertices as a strip make the two triangles.
  const bool drawn = !Failed(device->DrawPrimitive(devicekit::PrimitiveType::TriangleStrip, 0, 2));
  device->SetStreamSource(0, nullptr, 0, 0);
  return drawn ? kDrawOk : kDrawFailed;
}

// The shapes share one vertex and one index buffer. The vertex offset is in bytes and moves the
// stream to the shape's first vertex, so its indices count from 0 and the base vertex stays 0; the
// start index picks its part of the index buffer.
int32_t CDynamicBufferManager::DrawShape(uint32_t startIndex, uint32_t vertexOffset, uint32_t vertexCount,
                                         uint32_t triangleCount) {
  devicekit::IDevice* device = nullptr;
  if (const int32_t result = ApplyLayout(&device); result != kDrawOk) return result;
  if (shapeVertices_ == nullptr || shapeIndices_ == nullptr) return kDrawMissing;
  device->SetIndices(shapeIndices_);
  device->SetStreamSource(0, shapeVertices_, vertexOffset, layout_->GetDeclaration().GetStride(0));
  const bool drawn = !Failed(device->DrawIndexedPrimitive(devicekit::PrimitiveType::TriangleList, 0, 0,
                                                          vertexCount, startIndex, triangleCount));
  // The kept bindings were not touched, so an ordinary draw after this one binds its own streams
  // and indices again.
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  return drawn ? kDrawOk : kDrawFailed;
}

// The ranges must agree with what the unit-shape writers put into the buffers in Create. As with
// the other shapes, the caller sets a matching layout first.
int32_t CDynamicBufferManager::DrawSphereShape() {
  return DrawShape(kSphereShape.startIndex, kSphereShape.vertexOffset, kSphereShape.vertexCount,
                   kSphereShape.triangleCount);
}

int32_t CDynamicBufferManager::DrawBoxShape() {
  return DrawShape(kBoxShape.startIndex, kBoxShape.vertexOffset, kBoxShape.vertexCount,
                   kBoxShape.triangleCount);
}

int32_t CDynamicBufferManager::DrawCylinderShape() {
  return DrawShape(kCylinderShape.startIndex, kCylinderShape.vertexOffset, kCylinderShape.vertexCount,
                   kCylinderShape.triangleCount);
}

int32_t CDynamicBufferManager::DrawSplitBoxShape() {
  return DrawShape(kSplitBoxShape.startIndex, kSplitBoxShape.vertexOffset, kSplitBoxShape.vertexCount,
                   kSplitBoxShape.triangleCount);
}

// Built at the first call and destroyed at exit, when the destructor gives back whatever is still
// held.
CDynamicBufferManager& GetDynamicBufferManager() {
  static CDynamicBufferManager manager;
  return manager;
}

}  // namespace qv
