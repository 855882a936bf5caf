// CRendererHandle: depth-bias presets and gamma (RendererHandle.h).
#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/render/renderer/DepthBiasTable.h"
#include "engine/render/renderer/RendererEngineObjects.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/renderer/RendererPost.h"
#include "engine/render/renderer/RendererRenderSide.h"

namespace qv {

namespace {

void RunSetDepthBias(uint32_t index, float depthBias, float slopeScaledBias) {
  GetDepthBiasTable()[index] = DepthBiasEntry{depthBias, slopeScaledBias};
}

void RunUpdateGamma(float gamma, float scale, float offset) {
  GetRendererRenderSide().UpdateGammaRamp(gamma, scale, offset);
}

}  // namespace

bool CRendererHandle::SetDepthBiasPreset(uint32_t index, float depthBias, float slopeScaledBias) {
  // Entry 0 is the objects' default (no bias): it stays as it is.
  if (index >= 1 && index < kDepthBiasPresetCount) PostToRenderer(&RunSetDepthBias, index, depthBias, slopeScaledBias);
  return true;
}

bool CRendererHandle::SetObjectDepthBiasPreset(CEngineObject* object, uint32_t index) {
  if (object == nullptr || index >= kDepthBiasPresetCount) return true;
  if (CSceneRenderableHandle* handle = GetEngineObjectRenderHandle(*object)) {
    handle->SetDepthBiasPreset(static_cast<uint8_t>(index));
  }
  return true;
}

void CRendererHandle::SetGamma(float gamma, float offset, float scale) {
  // The ramp takes the scale before the offset.
  PostToRenderer(&RunUpdateGamma, gamma, scale, offset);
}

}  // namespace qv
