// The device state a back-end keeps and answers Get operations from (Get never asks the GPU):
// render and sampler states, viewport, scissor rectangle, clip planes, and what is bound (render
// targets, depth surface, textures, streams, indices, declaration, program) with the device's
// references on it. A change mask tells a back-end that applies state lazily which groups
// changed since it last looked.
#pragma once

#include <cstdint>

#include "kits/device/Device.h"
#include "kits/device/core/CountedObject.h"
#include "kits/device/core/CpuClear.h"

namespace devicekit {

inline constexpr uint32_t kClipPlaneCount = 6;

struct StreamSlot {
  Binding<IVertexBuffer> buffer;
  uint32_t offset = 0;
  uint32_t stride = 0;
};

// Groups of state, for DeviceStateRecord::TakeChanges.
namespace statechange {
inline constexpr uint32_t kRenderStates = 1u << 0;
inline constexpr uint32_t kSamplerStates = 1u << 1;
inline constexpr uint32_t kViewport = 1u << 2;
inline constexpr uint32_t kScissor = 1u << 3;
inline constexpr uint32_t kClipPlanes = 1u << 4;
inline constexpr uint32_t kRenderTargets = 1u << 5;
inline constexpr uint32_t kDepthStencil = 1u << 6;
inline constexpr uint32_t kTextures = 1u << 7;
inline constexpr uint32_t kStreams = 1u << 8;
inline constexpr uint32_t kIndices = 1u << 9;
inline constexpr uint32_t kDeclaration = 1u << 10;
inline constexpr uint32_t kProgram = 1u << 11;
inline constexpr uint32_t kAll = (1u << 12) - 1;
}  // namespace statechange

// What changed since a back-end last looked.
struct StateChanges {
  uint32_t groups = 0;                                        // statechange bits
  uint64_t renderStates[(kRenderStateLimit + 63) / 64] = {};  // bit per render-state id
  uint32_t samplers = 0;                                      // bit per sampler

  bool HasRenderState(RenderState state) const {
    const uint32_t id = static_cast<uint32_t>(state);
    return id < kRenderStateLimit && ((renderStates[id / 64] >> (id % 64)) & 1) != 0;
  }
};

class DeviceStateRecord {
 public:
  DeviceStateRecord() { PowerOn(true, 0, 0); }
  DeviceStateRecord(const DeviceStateRecord&) = delete;
  DeviceStateRecord& operator=(const DeviceStateRecord&) = delete;

  // The state of a new (or reset) device: every state at its power-on value, nothing bound
  // (the back-end binds its back buffer and depth surface afterwards), viewport and scissor
  // rectangle over a width x height back buffer, clip planes 0. Marks everything changed.
  void PowerOn(bool autoDepthStencil, uint32_t width, uint32_t height);
  // Drops every binding (the device's references go).
  void ClearBindings();

  // kErrInvalidCall for an unknown state id (or a sampler past kSamplerCount) or a null out.
  HResult SetRenderState(RenderState state, uint32_t value);
  HResult GetRenderState(RenderState state, uint32_t* value) const;
  HResult SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value);
  HResult GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* value) const;
  // Unchecked reads for a back-end (known ids only).
  uint32_t RenderStateValue(RenderState state) const { return renderStates_[static_cast<uint32_t>(state)]; }
  uint32_t SamplerStateValue(uint32_t sampler, SamplerState state) const {
    return samplerStates_[sampler][static_cast<uint32_t>(state)];
  }

  // kErrInvalidCall for a viewport leaving a targetWidth x targetHeight render target or depths
  // outside 0..1 (NaN included).
  HResult SetViewport(const Viewport& viewport, uint32_t targetWidth, uint32_t targetHeight);
  const Viewport& GetViewport() const { return viewport_; }
  // Sets the viewport without checks (a new render target 0 resets it to its size).
  void ResetViewport(uint32_t width, uint32_t height);
  void SetScissorRect(const Rect& rect);
  const Rect& GetScissorRect() const { return scissor_; }
  // The scissor rectangle while the scissor test is on, else null (for Clear).
  const Rect* ActiveScissor() const;
  // kErrInvalidCall for an index past kClipPlaneCount or a null plane.
  HResult SetClipPlane(uint32_t index, const float plane[4]);
  HResult GetClipPlane(uint32_t index, float plane[4]) const;

  // Adds groups to the change mask (back-ends call it when they change a binding).
  void MarkChanged(uint32_t groups) { changes_.groups |= groups; }
  // What changed since the last take.
  StateChanges TakeChanges();

  Binding<ISurface> renderTargets[kMaxRenderTargets];
  Binding<ISurface> depthStencil;
  Binding<IBaseTexture> textures[kSamplerCount];
  StreamSlot streams[kStreamCount];
  Binding<IIndexBuffer> indices;
  Binding<IVertexDeclaration> declaration;
  Binding<IShaderProgram> program;

 private:
  uint32_t renderStates_[kRenderStateLimit] = {};
  uint32_t samplerStates_[kSamplerCount][kSamplerStateLimit] = {};
  Viewport viewport_;
  Rect scissor_;
  float clipPlanes_[kClipPlaneCount][4] = {};
  StateChanges changes_;
};

}  // namespace devicekit
