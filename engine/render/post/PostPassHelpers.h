// Small helpers the post passes share (internal to the post effects).
#pragma once

#include <cstdint>

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/post/PostBlocks.h"
#include "engine/render/post/PostPassBackend.h"
#include "engine/render/targets/RenderTargetSet.h"

namespace qv::post_detail {

inline void SetSize(CParameterBlock& block, const char* name, uint32_t width, uint32_t height) {
  block.SetFloat4(PostParam(name), static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f);
}

inline void SetSizeOf(CParameterBlock& block, const char* name, const CRenderTargetSet& set) {
  SetSize(block, name, set.GetWidth(), set.GetHeight());
}

// The colour texture of a set as a texture parameter.
inline void SetColourTexture(CParameterBlock& block, const char* name, CRenderTargetSet* set) {
  block.SetTexture(PostParam(name), set, target_kind::kColor);
}

// Bind the target (layout 0, no clear), draw, resolve; false, with nothing drawn, when the bind
// was refused.
inline bool FullScreenPass(const char* marker, PostMaterial material, CRenderTargetSet* target,
                           const CParameterBlock* block, uint32_t technique) {
  IPostPassBackend& backend = GetPostPassBackend();
  ScopedPostMarker scope(marker);
  if (target == nullptr || !backend.BindTarget(target, 0, 0)) return false;
  backend.DrawPass(material, block, technique);
  backend.ResolveTarget(0);
  return true;
}

}  // namespace qv::post_detail
