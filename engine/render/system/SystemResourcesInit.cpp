// CSystemResources::Init: the textures first (a missing one fails the start-up of the resources
// before anything loads), then the engine materials and the draw-primitive effects, the wait for
// their loads, and the shared vertex layouts.
#include <iterator>

#include "engine/render/dynamic/RenderCustomDraw.h"
#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/system/RenderLoadWait.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/vertex/VertexElement.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/files/EngineResourcePath.h"

namespace qv {

namespace {

// The solid textures in SystemTexture order, as A8R8G8B8 values.
constexpr uint32_t kSolidTextureValues[] = {
    0xFF000000u,  // default: opaque black
    0xFFFFFFFFu,  // white
    0x00000000u,  // clear
    0xFF7F7F7Fu,  // grey
    0xFFCFCFCFu,  // light grey
    0x7F7F7FFFu,  // flat normal: red and green 0x7F, blue 0xFF, alpha 0x7F
};
static_assert(std::size(kSolidTextureValues) == static_cast<size_t>(SystemTexture::kNoiseVolume));
constexpr uint32_t kSolidTextureEdge = 4;

constexpr EngineVertexElement Element(uint8_t type, uint8_t usage, uint8_t index) {
  return EngineVertexElement{0, type, usage, index};
}
constexpr EngineVertexElement kPositionOnly[] = {Element(vertextype::kFloat3, vertexusage::kPosition, 0)};
constexpr EngineVertexElement kFiveElements[] = {Element(vertextype::kFloat3, vertexusage::kPosition, 0),
                                                 Element(vertextype::kFloat3, vertexusage::kTexCoord, 0),
                                                 Element(vertextype::kFloat3, vertexusage::kTexCoord, 1),
                                                 Element(vertextype::kFloat3, vertexusage::kTexCoord, 2),
                                                 Element(vertextype::kFloat1, vertexusage::kTexCoord, 3)};
constexpr EngineVertexElement kThreeElements[] = {Element(vertextype::kFloat3, vertexusage::kPosition, 0),
                                                  Element(vertextype::kFloat3, vertexusage::kTexCoord, 0),
                                                  Element(vertextype::kFloat3, vertexusage::kTexCoord, 1)};

}  // namespace

bool CSystemResources::Init() {
  if (initialised_) return true;
  sharedBlock_ = new CParameterBlock();

  for (size_t i = 0; i < std::size(kSolidTextureValues); ++i) {
    textures_[i] = CreateSolidTexture(kSolidTextureEdge, kSolidTextureEdge, kSolidTextureValues[i]);
  }
  textures_[static_cast<size_t>(SystemTexture::kNoiseVolume)] = CreateNoiseVolume();
  for (const CTexture* texture : textures_) {
    if (texture == nullptr) {
      // Nothing stays half made: a later Init starts from scratch.
      ReleaseHeld();
      return false;
    }
  }

  // Materials and effects are locked until Release, so they load during the wait below and stay.
  for (uint32_t i = 0; i < static_cast<uint32_t>(EngineMaterial::kCount); ++i) {
    if (LoadEngineMaterial(GetEngineMaterialFileName(static_cast<EngineMaterial>(i)), materials_[i]) &&
        materials_[i]) {
      materials_[i]->LockAndQueue();
    }
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(DrawPrimEffect::kCount); ++i) {
    char path[260];
    if (FormatEngineResourcePath(kEngineResourceShaders,
                                 GetDrawPrimEffectFileName(static_cast<DrawPrimEffect>(i)), path,
                                 sizeof path) < 0 ||
        !GetResourceHandle(path, drawPrimEffects_[i])) {
      continue;
    }
    drawPrimEffects_[i]->LockAndQueue();
  }
  WaitForRenderLoads(loadWaitLimitMs_);

  CWin32CustomRender& custom = GetWin32CustomRender();
  layouts_[0] = custom.GetVertexLayout(static_cast<uint32_t>(std::size(kPositionOnly)), kPositionOnly);
  layouts_[1] = custom.GetVertexLayout(static_cast<uint32_t>(std::size(kFiveElements)), kFiveElements);
  layouts_[2] = custom.GetVertexLayout(static_cast<uint32_t>(std::size(kThreeElements)), kThreeElements);
  initialised_ = true;
  return true;
}

}  // namespace qv
