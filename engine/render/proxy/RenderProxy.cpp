/*
 * Turns each call on the proxy into one command for its parameter block, so values reach the block
 * in the order they were posted. The setters all go through Post, which writes the command, kicks
 * the ring and reports whether it was taken. Setters ignore that answer, so a caller is not told
 * of a dropped value; Release uses it, because the block's reference must be given back either
 * way.
 */
#include "engine/render/proxy/RenderProxy.h"

#include <cstring>

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/RenderRef.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/texture/TextureRef.h"

namespace qv {
namespace {

// Writes one command on the process ring and kicks it; false when the ring refused it. A thread
// that does not own the ring borrows it for this one post.
template <typename Write>
bool Post(Write write) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  // Asked before claiming, so that a thread which already owned the ring does not give it up at
  // the end of a post.
  const bool borrowed = !ring.IsProducer();
  if (borrowed) ring.ClaimProducer();
  write(ring);
  const bool posted = ring.Kick();
  if (borrowed) ring.ReleaseProducer();
  return posted;
}

}  // namespace

CRenderProxy::CRenderProxy() : block_(new CParameterBlock) {}

// Does not release the block: Release has already passed that reference on before it deletes the
// proxy.
CRenderProxy::~CRenderProxy() = default;

void CRenderProxy::AddRef() { ++refs_; }

void CRenderProxy::Release() {
  if (--refs_ != 0) return;
  CParameterBlock* block = block_;
  block_ = nullptr;
  // The command takes over the proxy's reference on the block.
  if (!Post([&](CRenderCommandQueue& ring) { ring.PostCall(&RenderSharedRef::Release, block); })) {
    // A refused command took nothing over, so the reference is given back here on the calling
    // thread; otherwise the block would leak.
    RenderSharedRef::Release(block);
  }
  delete this;
}

void CRenderProxy::SetFloat(uint32_t id, float value) {
  Post([&](CRenderCommandQueue& ring) { ring.PostCall(block_, &CParameterBlock::SetFloat, id, value); });
}

void CRenderProxy::SetBool(uint32_t id, uint8_t value) {
  Post([&](CRenderCommandQueue& ring) {
    ring.PostCall(block_, &CParameterBlock::SetBool, id, static_cast<uint32_t>(value));
  });
}

void CRenderProxy::SetFloat3(uint32_t id, const Vec3& value) {
  Post([&](CRenderCommandQueue& ring) { ring.PostCall(block_, &CParameterBlock::SetFloat3, id, value); });
}

void CRenderProxy::SetFloat4(uint32_t id, float x, float y, float z, float w) {
  Post([&](CRenderCommandQueue& ring) { ring.PostCall(block_, &CParameterBlock::SetFloat4, id, x, y, z, w); });
}

void CRenderProxy::SetFloat4x3(uint32_t id, const float* values) {
  if (values == nullptr) return;
  ParameterFloat4x3 matrix;
  // The floats are read before this returns, so the caller's array need not outlive the call. It
  // must hold as many floats as matrix.values.
  std::memcpy(matrix.values, values, sizeof(matrix.values));
  Post([&](CRenderCommandQueue& ring) { ring.PostCall(block_, &CParameterBlock::SetFloat4x3, id, matrix); });
}

void CRenderProxy::SetFloat4x4(uint32_t id, const float* values) {
  if (values == nullptr) return;
  ParameterFloat4x4 matrix;
  std::memcpy(matrix.values, values, sizeof(matrix.values));
  Post([&](CRenderCommandQueue& ring) { ring.PostCall(block_, &CParameterBlock::SetFloat4x4, id, matrix); });
}

void CRenderProxy::SetTexture(uint32_t id, CTextureRef* texture) {
  Post([&](CRenderCommandQueue& ring) {
    // The wrapper gives the command a reference of its own, so the caller may drop its own right
    // after the call.
    ring.PostCall(block_, &CParameterBlock::PostedSetTextureResource, id, TRenderRef<CTextureRef>(texture));
  });
}

void CRenderProxy::SetTextureObject(uint32_t id, IDynamicTexture* texture) {
  Post([&](CRenderCommandQueue& ring) {
    ring.PostCall(block_, &CParameterBlock::PostedSetDynamicTexture, id, TRenderRef<IDynamicTexture>(texture));
  });
}

void CRenderProxy::SetTextureName(uint32_t id, const char* name) {
  Post([&](CRenderCommandQueue& ring) {
    ring.PostCall(block_, &CParameterBlock::SetTextureName, id, RingText{name});
  });
}

void CRenderProxy::SetTargetSet(uint32_t id, IRenderTargetSet* set) {
  Post([&](CRenderCommandQueue& ring) {
    ring.PostCall(block_, &CParameterBlock::PostedSetTexture, id, TRenderRef<IRenderTargetSet>(set), 0u);
  });
}

void CRenderProxy::SetTextureSource(uint32_t id, IRenderTextureHandle* handle) {
  Post([&](CRenderCommandQueue& ring) {
    ring.PostCall(block_, &CParameterBlock::PostedSetRenderTexture, id, TRenderRef<IRenderTextureHandle>(handle));
  });
}

void CRenderProxy::SetInt(uint32_t id, uint32_t value) {
  Post([&](CRenderCommandQueue& ring) { ring.PostCall(block_, &CParameterBlock::SetInt, id, value); });
}

void CRenderProxy::Remove(const char* name) {
  if (name == nullptr) return;
  // The name becomes an id on the calling thread, so the command carries a number and no text, and
  // the name's length cannot get the post refused.
  const uint32_t id = GetParameterNameId(name);
  Post([&](CRenderCommandQueue& ring) { ring.PostCall(block_, &CParameterBlock::RemoveParameter, id); });
}

void CRenderProxy::Clear() {
  // Only the entries go: block_ stays the same block, and setters posted afterwards fill it again.
  Post([&](CRenderCommandQueue& ring) { ring.PostCall(block_, &CParameterBlock::Destroy); });
}

}  // namespace qv
