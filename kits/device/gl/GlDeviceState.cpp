// State: every Set goes to the core's record (which answers every Get); GL sees it at the next
// draw, clear or copy.
#include "kits/device/gl/GlDeclarationAndQuery.h"
#include "kits/device/gl/GlDeviceImpl.h"
#include "kits/device/gl/GlResources.h"

namespace devicekit::gl {

// The record gets the viewport together with the size of render target 0, or 0 by 0 when that slot
// is empty, and its verdict goes back unchanged. The lock is recursive, so a thread already inside
// the device can call in again without blocking itself.
HResult CGlDevice::SetViewport(const Viewport& viewport) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CGlSurface* target = RenderTarget(0);
  return record_.SetViewport(viewport, target != nullptr ? target->Width() : 0, target != nullptr ? target->Height() : 0);
}

HResult CGlDevice::GetViewport(Viewport* viewport) {
  // The pointer is the caller's own, so it is tested before the lock; a null one fails without
  // waiting for another thread.
  if (viewport == nullptr) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *viewport = record_.GetViewport();
  return kOk;
}

HResult CGlDevice::SetScissorRect(const Rect& rect) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Only an inverted rectangle is refused. Left 50 with right 50 passes as an empty area, while
  // left 100 with right 50 fails and leaves the recorded rectangle as it was.
  if (rect.left > rect.right || rect.top > rect.bottom) return kErrInvalidCall;
  record_.SetScissorRect(rect);
  return kOk;
}

HResult CGlDevice::GetScissorRect(Rect* rect) {
  if (rect == nullptr) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *rect = record_.GetScissorRect();
  return kOk;
}

HResult CGlDevice::SetClipPlane(uint32_t index, const float plane[4]) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Index and plane are passed on untested, so the record's result is the only answer the caller
  // gets about them.
  return record_.SetClipPlane(index, plane);
}

HResult CGlDevice::GetClipPlane(uint32_t index, float plane[4]) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return record_.GetClipPlane(index, plane);
}

HResult CGlDevice::SetRenderState(RenderState state, uint32_t value) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // No GL call is made here, so no context has to be acquired first, unlike in Clear and the GPU
  // copies, which go through AcquireForGl.
  return record_.SetRenderState(state, value);
}

HResult CGlDevice::GetRenderState(RenderState state, uint32_t* value) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return record_.GetRenderState(state, value);
}

HResult CGlDevice::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return record_.SetSamplerState(sampler, state, value);
}

HResult CGlDevice::GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* value) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return record_.GetSamplerState(sampler, state, value);
}

// Null unbinds; otherwise the texture must belong to this device and sit in a pool the GPU can
// use. Both paths end in the change marks, but a refused texture returns before them, so the slot
// keeps what it held.
HResult CGlDevice::SetTexture(uint32_t sampler, IBaseTexture* texture) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (sampler >= kSamplerCount) return kErrInvalidCall;
  Binding<IBaseTexture>& slot = record_.textures[sampler];
  if (texture == nullptr) {
    slot.Clear();
  } else {
    // SystemMem textures never reach the GPU.
    CGlImage* image = TextureImage(texture, this);
    if (image == nullptr || image->GetPool() == Pool::SystemMem || image->GetPool() == Pool::Scratch) {
      return kErrInvalidCall;
    }
    // The slot is given the concrete class, found by trying each in turn. The last branch casts
    // without a test and relies on TextureImage accepting no fourth kind, so a new texture class
    // needs its own branch above it.
    if (auto* t = dynamic_cast<CGlTexture*>(texture)) {
      slot.Set(t);
    } else if (auto* c = dynamic_cast<CGlCubeTexture*>(texture)) {
      slot.Set(c);
    } else {
      slot.Set(static_cast<CGlVolumeTexture*>(texture));
    }
  }
  record_.MarkChanged(statechange::kTextures);
  // One bit per sampler, collected until consumed: sampler 3 sets 0x8. kSamplerCount must
  // therefore not exceed the number of bits in the mask.
  dirtyTextures_ |= 1u << sampler;
  return kOk;
}

HResult CGlDevice::GetTexture(uint32_t sampler, IBaseTexture** texture) {
  if (texture == nullptr) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *texture = nullptr;
  // The output was nulled first, so a sampler out of range leaves the caller with null and not a
  // stale pointer.
  if (sampler >= kSamplerCount) return kErrInvalidCall;
  *texture = record_.textures[sampler].Share();
  return kOk;
}

HResult CGlDevice::SetVertexDeclaration(IVertexDeclaration* declaration) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (declaration == nullptr) {
    record_.declaration.Clear();
  } else {
    auto* concrete = dynamic_cast<CGlVertexDeclaration*>(declaration);
    // The cast turns another back-end's object into null, and the Device test refuses one from a
    // second device. Returning here skips the change mark as well.
    if (concrete == nullptr || concrete->Device() != this) return kErrInvalidCall;
    record_.declaration.Set(concrete);
  }
  record_.MarkChanged(statechange::kDeclaration);
  return kOk;
}

HResult CGlDevice::GetVertexDeclaration(IVertexDeclaration** declaration) {
  if (declaration == nullptr) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *declaration = record_.declaration.Share();
  // An empty slot still gives kOk, whereas GetRenderTarget and GetDepthStencilSurface answer
  // kErrNotFound.
  return kOk;
}

HResult CGlDevice::SetStreamSource(uint32_t stream, IVertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (stream >= kStreamCount) return kErrInvalidCall;
  StreamSlot& slot = record_.streams[stream];
  if (buffer == nullptr) {
    // Unbinding ignores the offset and stride passed in and stores zeros, which GetStreamSource
    // then reports.
    slot.buffer.Clear();
    slot.offset = 0;
    slot.stride = 0;
  } else {
    // The offset must fall inside the buffer: with 1024 bytes, 1023 passes and 1024 fails. A
    // stride of 0 or exactly the cap is accepted.
    auto* concrete = dynamic_cast<CGlVertexBuffer*>(buffer);
    // The stride is capped as the capabilities say (and as the null device caps it): a larger one
    // would overflow the draws' check that each stream holds the vertices they reach.
    if (concrete == nullptr || concrete->Device() != this || offset >= concrete->Store().Size() ||
        stride > caps_.maxStreamStride) {
      return kErrInvalidCall;
    }
    slot.buffer.Set(concrete);
    slot.offset = offset;
    slot.stride = stride;
  }
  record_.MarkChanged(statechange::kStreams);
  return kOk;
}

HResult CGlDevice::GetStreamSource(uint32_t stream, IVertexBuffer** buffer, uint32_t* offset, uint32_t* stride) {
  if (buffer == nullptr || offset == nullptr || stride == nullptr) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Tested before any of the three outputs is written, so on failure they keep the caller's
  // values.
  if (stream >= kStreamCount) return kErrInvalidCall;
  const StreamSlot& slot = record_.streams[stream];
  *buffer = slot.buffer.Share();
  *offset = slot.offset;
  *stride = slot.stride;
  return kOk;
}

HResult CGlDevice::SetIndices(IIndexBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (buffer == nullptr) {
    record_.indices.Clear();
  } else {
    auto* concrete = dynamic_cast<CGlIndexBuffer*>(buffer);
    if (concrete == nullptr || concrete->Device() != this) return kErrInvalidCall;
    record_.indices.Set(concrete);
  }
  record_.MarkChanged(statechange::kIndices);
  return kOk;
}

HResult CGlDevice::GetIndices(IIndexBuffer** buffer) {
  if (buffer == nullptr) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *buffer = record_.indices.Share();
  return kOk;
}

HResult CGlDevice::SetShaderProgram(IShaderProgram* program) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (program == nullptr) {
    record_.program.Clear();
  } else {
    auto* concrete = dynamic_cast<CGlShaderProgram*>(program);
    if (concrete == nullptr || concrete->Device() != this) return kErrInvalidCall;
    record_.program.Set(concrete);
  }
  // Reached after a bind and after an unbind, and also when the same program is set again, since
  // nothing compares old with new.
  record_.MarkChanged(statechange::kProgram);
  return kOk;
}

HResult CGlDevice::GetShaderProgram(IShaderProgram** program) {
  if (program == nullptr) return kErrInvalidCall;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  *program = record_.program.Share();
  return kOk;
}

}  // namespace devicekit::gl
