/*
 * Keeps the device state on the CPU: setters check their arguments, store the value and set bits
 * in changes_, while getters answer from the stored arrays. A refused call returns before it
 * touches either the state or the mask. PowerOn rebuilds everything by way of ClearBindings and
 * ResetViewport and then marks every group changed. TakeChanges hands the accumulated mask over
 * and empties it, so each change is reported once.
 */
#include "kits/device/core/DeviceStateRecord.h"

#include <cstring>

#include "kits/device/core/StateDefaults.h"

namespace devicekit {

void DeviceStateRecord::PowerOn(bool autoDepthStencil, uint32_t width, uint32_t height) {
  ClearBindings();
  // Ids without an entry in the defaults table stay 0, because the loop below writes only the
  // listed ones.
  std::memset(renderStates_, 0, sizeof renderStates_);
  uint32_t count = 0;
  const RenderStateDefault* defaults = RenderStateDefaults(&count);
  for (uint32_t i = 0; i < count; ++i) {
    renderStates_[static_cast<uint32_t>(defaults[i].state)] =
        DefaultRenderState(defaults[i].state, autoDepthStencil);
  }
  for (auto& sampler : samplerStates_) {
    for (uint32_t id = 0; id < kSamplerStateLimit; ++id) {
      // Unknown ids are written too, so no value from before a reset survives in the array.
      sampler[id] = IsKnownSamplerState(id) ? DefaultSamplerState(static_cast<SamplerState>(id)) : 0;
    }
  }
  ResetViewport(width, height);
  std::memset(clipPlanes_, 0, sizeof clipPlanes_);
  // This comes last and assigns the full mask, so a back-end reapplies even states whose value did
  // not change.
  changes_.groups = statechange::kAll;
  // May also set bits past the last state id; HasRenderState checks the id against the limit, so
  // they do no harm.
  std::memset(changes_.renderStates, 0xFF, sizeof changes_.renderStates);
  // One bit per sampler. The shift is defined only while kSamplerCount stays below 32.
  changes_.samplers = (1u << kSamplerCount) - 1;
}

void DeviceStateRecord::ClearBindings() {
  for (auto& target : renderTargets) target.Clear();
  depthStencil.Clear();
  for (auto& texture : textures) texture.Clear();
  for (auto& stream : streams) {
    stream.buffer.Clear();
    stream.offset = 0;
    stream.stride = 0;
  }
  indices.Clear();
  declaration.Clear();
  program.Clear();
  changes_.groups |= statechange::kRenderTargets | statechange::kDepthStencil | statechange::kTextures |
                     statechange::kStreams | statechange::kIndices | statechange::kDeclaration |
                     statechange::kProgram;
}

HResult DeviceStateRecord::SetRenderState(RenderState state, uint32_t value) {
  const uint32_t id = static_cast<uint32_t>(state);
  if (!IsKnownRenderState(id)) return kErrInvalidCall;
  renderStates_[id] = value;
  changes_.groups |= statechange::kRenderStates;
  // Id 70 lands in word 1, bit 6. The 64-bit one is needed because id % 64 can exceed 31.
  changes_.renderStates[id / 64] |= uint64_t{1} << (id % 64);
  return kOk;
}

HResult DeviceStateRecord::GetRenderState(RenderState state, uint32_t* value) const {
  const uint32_t id = static_cast<uint32_t>(state);
  if (value == nullptr || !IsKnownRenderState(id)) return kErrInvalidCall;
  *value = renderStates_[id];
  return kOk;
}

HResult DeviceStateRecord::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  const uint32_t id = static_cast<uint32_t>(state);
  if (sampler >= kSamplerCount || !IsKnownSamplerState(id)) return kErrInvalidCall;
  samplerStates_[sampler][id] = value;
  changes_.groups |= statechange::kSamplerStates;
  changes_.samplers |= 1u << sampler;
  return kOk;
}

HResult DeviceStateRecord::GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* value) const {
  const uint32_t id = static_cast<uint32_t>(state);
  if (value == nullptr || sampler >= kSamplerCount || !IsKnownSamplerState(id)) return kErrInvalidCall;
  *value = samplerStates_[sampler][id];
  return kOk;
}

HResult DeviceStateRecord::SetViewport(const Viewport& viewport, uint32_t targetWidth,
                                       uint32_t targetHeight) {
  // The sums are 64-bit so they cannot wrap: x = 0xFFFFFFFF with width 2 would give 1 in 32 bits
  // and pass.
  if (uint64_t{viewport.x} + viewport.width > targetWidth ||
      uint64_t{viewport.y} + viewport.height > targetHeight) {
    return kErrInvalidCall;
  }
  // Written as a negated conjunction because comparisons with NaN are false, which makes the whole
  // test refuse it.
  if (!(viewport.minZ >= 0.0f && viewport.minZ <= 1.0f && viewport.maxZ >= 0.0f && viewport.maxZ <= 1.0f)) {
    return kErrInvalidCall;
  }
  viewport_ = viewport;
  changes_.groups |= statechange::kViewport;
  return kOk;
}

void DeviceStateRecord::ResetViewport(uint32_t width, uint32_t height) {
  viewport_ = Viewport{0, 0, width, height, 0.0f, 1.0f};
  // The scissor rectangle is replaced as well, so one set earlier is lost.
  scissor_ = FullRect(width, height);
  changes_.groups |= statechange::kViewport | statechange::kScissor;
}

void DeviceStateRecord::SetScissorRect(const Rect& rect) {
  scissor_ = rect;
  changes_.groups |= statechange::kScissor;
}

const Rect* DeviceStateRecord::ActiveScissor() const {
  return RenderStateValue(RenderState::ScissorTestEnable) != 0 ? &scissor_ : nullptr;
}

HResult DeviceStateRecord::SetClipPlane(uint32_t index, const float plane[4]) {
  if (index >= kClipPlaneCount || plane == nullptr) return kErrInvalidCall;
  // The size comes from the member, since the parameter `plane` is really a pointer and its sizeof
  // would be wrong.
  std::memcpy(clipPlanes_[index], plane, sizeof clipPlanes_[index]);
  changes_.groups |= statechange::kClipPlanes;
  return kOk;
}

HResult DeviceStateRecord::GetClipPlane(uint32_t index, float plane[4]) const {
  if (index >= kClipPlaneCount || plane == nullptr) return kErrInvalidCall;
  std::memcpy(plane, clipPlanes_[index], sizeof clipPlanes_[index]);
  return kOk;
}

StateChanges DeviceStateRecord::TakeChanges() {
  const StateChanges changes = changes_;
  changes_ = StateChanges{};
  return changes;
}

}  // namespace devicekit
