// The null device's state (answered from its record) and draws (checked and logged).
#include "kits/device/core/VertexDeclarationRules.h"
#include "kits/device/null/NullDeviceObject.h"

namespace devicekit::null {

namespace {

// Vertices (or indices) a draw of `primitives` primitives reads; 0 for an unknown type.
uint64_t VerticesOf(PrimitiveType type, uint32_t primitives) {
  // Widened to 64 bits before the sums below, so 3 * n cannot wrap: 2,000,000,000 triangles give
  // 6,000,000,000, which is past what 32 bits hold.
  const uint64_t n = primitives;
  switch (type) {
    case PrimitiveType::PointList:
      return n;
    case PrimitiveType::LineList:
      return 2 * n;
    case PrimitiveType::LineStrip:
      return n + 1;
    case PrimitiveType::TriangleList:
      return 3 * n;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan:
      // Each primitive after the first shares two vertices with the one before it, so 5 triangles
      // read 7 vertices. With n = 0 the strips and fans still give 1 or 2, not 0.
      return n + 2;
  }
  return 0;
}

}  // namespace

// ---- State -----------------------------------------------------------------------------------

HResult NullDevice::SetViewport(const Viewport& viewport) {
  // The lock spans both the change and its log entry, so entries for this device's state appear in
  // the order the changes took effect. The setters and draws below keep the same rule.
  std::lock_guard<std::mutex> guard(mutex_);
  // The viewport is checked against the size of target 0. The pointer is used without a null test
  // because SetRenderTarget refuses to empty slot 0; keep that refusal if either method changes.
  auto* target = static_cast<NullSurface*>(state_.renderTargets[0].Get());
  const HResult result = state_.SetViewport(viewport, target->Width(), target->Height());
  if (Succeeded(result)) {
    // Only accepted calls are logged. The argument list holds 32-bit integers, so the depths go in
    // as their bit patterns and lose no precision.
    Control().Log(CallKind::SetViewport, Self(),
                  {viewport.x, viewport.y, viewport.width, viewport.height, FloatBits(viewport.minZ),
                   FloatBits(viewport.maxZ)});
  }
  return result;
}

HResult NullDevice::GetViewport(Viewport* viewport) {
  // Tested before the lock is taken, since it touches no device state.
  if (viewport == nullptr) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  *viewport = state_.GetViewport();
  return kOk;
}

HResult NullDevice::SetScissorRect(const Rect& rect) {
  // An inverted rectangle is refused, as the GL device refuses it.
  if (rect.left > rect.right || rect.top > rect.bottom) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  state_.SetScissorRect(rect);
  // A rectangle does not travel in the argument list used by the short form of Log, so a whole
  // Call is built, and only when logging is on.
  if (Control().IsLogging()) {
    Call call;
    call.kind = CallKind::SetScissorRect;
    call.object = Self();
    call.rect = rect;
    Control().Log(std::move(call));
  }
  return kOk;
}

HResult NullDevice::GetScissorRect(Rect* rect) {
  if (rect == nullptr) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  *rect = state_.GetScissorRect();
  return kOk;
}

HResult NullDevice::SetClipPlane(uint32_t index, const float plane[4]) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The limit comes from the current adapter's capabilities, so the same index can be accepted on
  // one scripted adapter and refused on another.
  if (index >= CurrentAdapter().caps.maxUserClipPlanes) return kErrInvalidCall;
  const HResult result = state_.SetClipPlane(index, plane);
  if (Succeeded(result)) {
    // The plane's values are read here only after state_ has accepted the call.
    Control().Log(
        CallKind::SetClipPlane, Self(),
        {index, FloatBits(plane[0]), FloatBits(plane[1]), FloatBits(plane[2]), FloatBits(plane[3])});
  }
  return result;
}

HResult NullDevice::GetClipPlane(uint32_t index, float plane[4]) {
  std::lock_guard<std::mutex> guard(mutex_);
  return state_.GetClipPlane(index, plane);
}

HResult NullDevice::SetRenderState(RenderState state, uint32_t value) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Which states and values are valid is decided by state_; this method adds the lock and the log
  // entry, and passes a refusal through unchanged.
  const HResult result = state_.SetRenderState(state, value);
  if (Succeeded(result))
    Control().Log(CallKind::SetRenderState, Self(), {static_cast<uint32_t>(state), value});
  return result;
}

HResult NullDevice::GetRenderState(RenderState state, uint32_t* value) {
  std::lock_guard<std::mutex> guard(mutex_);
  return state_.GetRenderState(state, value);
}

HResult NullDevice::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  std::lock_guard<std::mutex> guard(mutex_);
  const HResult result = state_.SetSamplerState(sampler, state, value);
  if (Succeeded(result)) {
    Control().Log(CallKind::SetSamplerState, Self(), {sampler, static_cast<uint32_t>(state), value});
  }
  return result;
}

HResult NullDevice::GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* value) {
  std::lock_guard<std::mutex> guard(mutex_);
  return state_.GetSamplerState(sampler, state, value);
}

HResult NullDevice::SetTexture(uint32_t sampler, IBaseTexture* texture) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Must come before the slot is indexed below. The valid samplers are 0 to kSamplerCount - 1.
  if (sampler >= kSamplerCount) return kErrInvalidCall;
  // A null result for a non-null texture means it is not one this device can use, and the check
  // below refuses it. A null texture is let through, to empty the slot.
  NullTextureParts* parts = OwnTexture(texture);
  // Samplers read device memory: SystemMem and Scratch textures cannot be bound.
  if (texture != nullptr && (parts == nullptr || parts->TexturePool() == Pool::SystemMem ||
                             parts->TexturePool() == Pool::Scratch)) {
    return kErrInvalidCall;
  }
  // The interface pointer does not convert to its counted base by itself, so dynamic_cast finds
  // that base within the object; for a null texture it yields null. The other setters already hold
  // the concrete type and pass it twice.
  state_.textures[sampler].Assign(texture, dynamic_cast<CountedBase*>(texture));
  state_.MarkChanged(statechange::kTextures);
  Control().Log(CallKind::SetTexture, texture, {sampler});
  return kOk;
}

HResult NullDevice::GetTexture(uint32_t sampler, IBaseTexture** texture) {
  // Both tests rest on the arguments and a constant, so they need no lock.
  if (texture == nullptr || sampler >= kSamplerCount) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  *texture = state_.textures[sampler].Share();
  return kOk;
}

// ---- Geometry --------------------------------------------------------------------------------

HResult NullDevice::SetVertexDeclaration(IVertexDeclaration* declaration) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto* own = Own<NullVertexDeclaration>(declaration);
  // Null is a valid argument and unbinds the declaration, after which CheckDrawSetup refuses draws
  // until another is set. Only a non-null declaration that Own does not recognise is an error.
  if (declaration != nullptr && own == nullptr) return kErrInvalidCall;
  state_.declaration.Assign(own, own);
  state_.MarkChanged(statechange::kDeclaration);
  Control().Log(CallKind::SetVertexDeclaration, declaration, {});
  return kOk;
}

HResult NullDevice::GetVertexDeclaration(IVertexDeclaration** declaration) {
  if (declaration == nullptr) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  *declaration = state_.declaration.Share();
  return kOk;
}

HResult NullDevice::SetStreamSource(uint32_t stream, IVertexBuffer* buffer, uint32_t offset,
                                    uint32_t stride) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto* own = Own<NullVertexBuffer>(buffer);
  // All checks precede the first write, so a refused call leaves the slot as it was. Offset and
  // stride are not compared with the buffer's size here; that waits for CheckVertexReach at draw
  // time, when the declaration is known.
  if (stream >= kStreamCount || (buffer != nullptr && own == nullptr) ||
      stride > CurrentAdapter().caps.maxStreamStride) {
    return kErrInvalidCall;
  }
  StreamSlot& slot = state_.streams[stream];
  slot.buffer.Assign(own, own);
  slot.offset = offset;
  // A stride of 0 is stored without complaint, but a draw whose declaration reads this stream is
  // then refused.
  slot.stride = stride;
  state_.MarkChanged(statechange::kStreams);
  Control().Log(CallKind::SetStreamSource, buffer, {stream, offset, stride});
  return kOk;
}

HResult NullDevice::GetStreamSource(uint32_t stream, IVertexBuffer** buffer, uint32_t* offset,
                                    uint32_t* stride) {
  if (stream >= kStreamCount || buffer == nullptr || offset == nullptr || stride == nullptr)
    return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  const StreamSlot& slot = state_.streams[stream];
  *buffer = slot.buffer.Share();
  *offset = slot.offset;
  *stride = slot.stride;
  return kOk;
}

HResult NullDevice::SetIndices(IIndexBuffer* buffer) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto* own = Own<NullIndexBuffer>(buffer);
  // Null unbinds the index buffer. DrawPrimitive is unaffected, while DrawIndexedPrimitive refuses
  // to run without one.
  if (buffer != nullptr && own == nullptr) return kErrInvalidCall;
  state_.indices.Assign(own, own);
  state_.MarkChanged(statechange::kIndices);
  Control().Log(CallKind::SetIndices, buffer, {});
  return kOk;
}

HResult NullDevice::GetIndices(IIndexBuffer** buffer) {
  if (buffer == nullptr) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  *buffer = state_.indices.Share();
  return kOk;
}

HResult NullDevice::SetShaderProgram(IShaderProgram* program) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto* own = Own<NullShaderProgram>(program);
  // As with the declaration, null unbinds and makes later draws fail in CheckDrawSetup.
  if (program != nullptr && own == nullptr) return kErrInvalidCall;
  state_.program.Assign(own, own);
  state_.MarkChanged(statechange::kProgram);
  Control().Log(CallKind::SetShaderProgram, program, {});
  return kOk;
}

HResult NullDevice::GetShaderProgram(IShaderProgram** program) {
  if (program == nullptr) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  *program = state_.program.Share();
  return kOk;
}

// ---- Draws -----------------------------------------------------------------------------------

HResult NullDevice::CheckDrawSetup() {
  // Callers must already hold mutex_, which is a plain std::mutex and cannot be locked twice by
  // one thread. CheckVertexReach relies on this test having passed, as it uses the declaration
  // without a null check.
  if (state_.declaration.Get() == nullptr || state_.program.Get() == nullptr) return kErrInvalidCall;
  return kOk;
}

// Walks the declaration's elements and proves, for each one that reads data, that its stream is
// bound and long enough for the last vertex of the range. Call it with mutex_ held and after
// CheckDrawSetup.
HResult NullDevice::CheckVertexReach(uint64_t firstVertex, uint64_t vertexCount) {
  auto* declaration = static_cast<NullVertexDeclaration*>(state_.declaration.Get());
  for (uint32_t i = 0; i < declaration->ElementCount(); ++i) {
    const VertexElement& element = declaration->Elements()[i];
    const uint32_t size = VertexElementSize(element.type);
    // Such an element reads no bytes, so its stream may stay unbound.
    if (size == 0) continue;  // fed nothing
    const StreamSlot& slot = state_.streams[element.stream];
    auto* buffer = static_cast<NullVertexBuffer*>(slot.buffer.Get());
    // The element must fit within one stride: 8 bytes at offset 12 need a stride of at least 20.
    if (buffer == nullptr || slot.stride == 0 || element.offset + size > slot.stride) return kErrInvalidCall;
    // The last vertex the draw may read lies within the buffer.
    const uint64_t last = vertexCount > 0 ? firstVertex + vertexCount - 1 : firstVertex;
    // Only the element's own bytes of the last vertex must exist, not its full stride. With slot
    // offset 16, stride 20, first vertex 10 and 3 vertices, last is 12, and 8 bytes at offset 12
    // end at 16 + 240 + 12 + 8 = 276. The sum is 64-bit so that large inputs do not wrap at 32
    // bits and pass.
    const uint64_t end = uint64_t{slot.offset} + last * slot.stride + element.offset + size;
    if (end > buffer->Memory().Size()) return kErrInvalidCall;
  }
  return kOk;
}

HResult NullDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  std::lock_guard<std::mutex> guard(mutex_);
  const uint64_t vertices = VerticesOf(type, primitiveCount);
  // VerticesOf also returns 0 for a list of no primitives, so the count is tested too, to tell
  // that case from an unknown type.
  if (vertices == 0 && primitiveCount != 0) return kErrInvalidCall;  // an unknown type
  // Past the capabilities' count a draw is refused, as the GL device refuses it.
  if (primitiveCount > CurrentAdapter().caps.maxPrimitiveCount) return kErrInvalidCall;
  // Runs even for a draw of no primitives, which therefore still needs a declaration and a
  // program.
  HResult result = CheckDrawSetup();
  // A draw of no primitives does nothing, successfully.
  if (Succeeded(result) && primitiveCount != 0) result = CheckVertexReach(startVertex, vertices);
  if (Failed(result)) return result;
  Control().Log(CallKind::DrawPrimitive, Self(), {static_cast<uint32_t>(type), startVertex, primitiveCount});
  // Empty draws are logged but not counted. Relaxed order is enough because the counter publishes
  // no other data.
  if (primitiveCount != 0) drawCalls_.fetch_add(1, std::memory_order_relaxed);
  return kOk;
}

HResult NullDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                                         uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
  std::lock_guard<std::mutex> guard(mutex_);
  // For an indexed draw this is the number of indices read, not of vertices; the vertex range
  // comes from the caller's minVertexIndex and numVertices.
  const uint64_t indexCount = VerticesOf(type, primitiveCount);
  auto* indices = static_cast<NullIndexBuffer*>(state_.indices.Get());
  if ((indexCount == 0 && primitiveCount != 0) || indices == nullptr ||
      primitiveCount > CurrentAdapter().caps.maxPrimitiveCount) {
    return kErrInvalidCall;
  }
  const uint32_t indexSize = indices->GetFormat() == Format::Index32 ? 4 : 2;
  // Two listed triangles from index 6 read up to index 12, so 16-bit indices need 24 bytes. The
  // sum is widened first, so a large startIndex cannot wrap round to a small one.
  if ((uint64_t{startIndex} + indexCount) * indexSize > indices->Memory().Size()) return kErrInvalidCall;
  // The vertices the indices may reach, as the caller announces them: from base + minimum on.
  const int64_t first = int64_t{baseVertexIndex} + minVertexIndex;
  // A negative base is fine as long as the minimum makes up for it: -4 with minimum 4 starts at
  // vertex 0, while -4 with minimum 3 gives -1 and is refused. The unsigned cast below depends on
  // this test.
  if (first < 0) return kErrInvalidCall;
  HResult result = CheckDrawSetup();
  if (Succeeded(result) && primitiveCount != 0)
    result = CheckVertexReach(static_cast<uint64_t>(first), numVertices);
  if (Failed(result)) return result;
  // The signed base is logged as its 32-bit pattern, so -1 appears as 0xFFFFFFFF and a reader of
  // the log must cast it back.
  Control().Log(CallKind::DrawIndexedPrimitive, Self(),
                {static_cast<uint32_t>(type), static_cast<uint32_t>(baseVertexIndex), minVertexIndex,
                 numVertices, startIndex, primitiveCount});
  if (primitiveCount != 0) drawCalls_.fetch_add(1, std::memory_order_relaxed);
  return kOk;
}

}  // namespace devicekit::null
