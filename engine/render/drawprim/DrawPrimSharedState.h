// The draw primitives' shared state: their five vertex layouts (from the shared layout cache) and
// the four draw-primitive effects (references copied from the system resources). Built by the
// render-service step InitDrawPrimitives at renderer start, after the system resources, and
// released by ReleaseDrawPrimitives at stop.
//
//   layout     elements (stream, type, usage)                          vertex
//   material   float3 position, colour, float2 texcoord, float3        60 bytes
//              normal, tangent and binormal
//   textured   float3 position, colour, float2 texcoord                24 bytes
//   plain      the textured elements (a second reference)              24 bytes
//   shape      float3 position                                         12 bytes
//   quad       float2 position                                          8 bytes
//
// Contract
// - Init: a second Init releases the first's references first. False when a layout cannot be
//   had (the others are kept; draws with a missing layout do nothing). Effects the system
//   resources do not hold stay null (their draws do nothing).
// - Release drops every reference; Init may follow.
// Threads: render thread (Init), main thread at stop (Release); readers on the render thread.
#pragma once

#include <cstdint>

#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class CVertexLayout;

enum class DrawPrimLayout : uint32_t { kMaterial, kTextured, kPlain, kShape, kQuad, kCount };

class CDrawPrimSharedState {
 public:
  static constexpr uint32_t kEffectCount = 4;

  bool Init();
  void Release();

  // Null when missing.
  CVertexLayout* GetLayout(DrawPrimLayout layout) const;
  // The effect of an effect byte; null for a byte above 3 or an effect not held.
  ResourceHandle* GetEffect(uint32_t effectByte) const;

 private:
  CVertexLayout* layouts_[static_cast<uint32_t>(DrawPrimLayout::kCount)] = {};
  ResourceHandleRef effects_[kEffectCount];
};

CDrawPrimSharedState& GetDrawPrimSharedState();

}  // namespace qv
