/*
 * Copies a target set's textures and resolution into global shader constants, and takes the
 * textures out again. Binding a set leads to PublishFrameMapConstants; unbinding, releasing or a
 * device reset leads to ClearFrameMapConstants. The constants hold bare pointers, so they have to
 * be cleared before the textures go away.
 */
#include "engine/render/targets/FrameMapConstants.h"

#include <cstring>

#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/targets/RenderTargetSet.h"

namespace qv {

namespace sc = shader_constants;

// The type is checked first because the value is written as raw pointer bytes, which would be
// nonsense in a float constant.
bool SetTextureConstant(CGlobalShaderConstant& constant, devicekit::IBaseTexture* texture) {
  if (constant.GetType() != GlobalConstantType::kTexture) return false;
  std::memcpy(constant.GetValue(), &texture, sizeof texture);
  constant.Commit(sizeof texture);
  return true;
}

void PublishFrameMapConstants(CRenderTargetSet& set, float resolutionX, float resolutionY) {
  // One colour texture serves three constants, so it is fetched once.
  devicekit::ITexture* color = set.GetTexture(target_kind::kColor);
  SetTextureConstant(sc::tLastFrameMap, set.GetTexture(target_kind::kLastFrame));
  SetTextureConstant(sc::tCurFrameMap, color);
  SetTextureConstant(sc::tForcedCurFrameMap, color);
  SetTextureConstant(sc::tCurFrameMapDiscard, color);
  SetTextureConstant(sc::tDepthMap, set.GetTexture(target_kind::kLinearDepth));
  SetTextureConstant(sc::tSceneNormalMap, set.GetTexture(target_kind::kSceneBuffer4));
  sc::k_vScene_ScreenRes.SetFloat2(resolutionX, resolutionY);
}

void BindFrameMapConstantsForSet(CRenderTargetSet& set) {
  PublishFrameMapConstants(set, static_cast<float>(set.GetWidth()), static_cast<float>(set.GetHeight()));
}

// k_vScene_ScreenRes is not touched and keeps the last published size. The casts give the list a
// single element type.
void ClearFrameMapConstants() {
  for (CGlobalShaderConstant* constant : {static_cast<CGlobalShaderConstant*>(&sc::tLastFrameMap),
                                          static_cast<CGlobalShaderConstant*>(&sc::tCurFrameMap),
                                          static_cast<CGlobalShaderConstant*>(&sc::tForcedCurFrameMap),
                                          static_cast<CGlobalShaderConstant*>(&sc::tCurFrameMapDiscard),
                                          static_cast<CGlobalShaderConstant*>(&sc::tDepthMap),
                                          static_cast<CGlobalShaderConstant*>(&sc::tSceneNormalMap)}) {
    SetTextureConstant(*constant, nullptr);
  }
}

}  // namespace qv
