/*
 * Hands out the built-in resources by enum or index and tears them down again; Init fills the
 * slots that these getters read. An index outside its array, or a slot that was not filled, gives
 * null instead of a fault, so the getters can be called before Init and after Release. Release and
 * a failed Init share ReleaseHeld, which copes with a partly filled object. The noise map is bound
 * by writing a texture pointer into a global shader constant.
 */
#include "engine/render/system/SystemResources.h"

#include <cstring>
#include <iterator>

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/texture/Texture.h"
#include "engine/render/vertex/VertexLayout.h"

namespace qv {

namespace {

// Indexed by EngineMaterial, so the order must match the enum: kGammaRamp is 22 and entry 22 is
// gamma_ramp.mat. The assertion below compares only the counts and would not notice two swapped
// names.
constexpr const char* kMaterialFileNames[] = {
    "fog_overlay.mat",
    "testfill20.mat",
    "bloom_decodeanddownsample.mat",
    "bloom_downsample.mat",
    "bloom_blurhorizontal.mat",
    "bloom_blurvertical.mat",
    "bloom_combine.mat",
    "bloom_blend.mat",
    "radialblur_filter.mat",
    "radialblur_blur.mat",
    "radialblur_blurhorizontal.mat",
    "radialblur_blurvertical.mat",
    "SSAO_Prototype_2.mat",
    "SSAO_blurhorizontal.mat",
    "SSAO_blurvertical.mat",
    "depth_downscale.mat",
    "SSAO_blend.mat",
    "minmax_downsample.mat",
    "dof_colordownsample.mat",
    "dof_nearcircleofconfusion.mat",
    "dof_gaussianblur.mat",
    "dof_applydepthoffield.mat",
    "gamma_ramp.mat",
    "deferred_slv.mat",
    "deferred_pointlight.mat",
    "deferred_cubeprojector.mat",
    "deferred_spotprojector.mat",
    "deferred_directionallight.mat",
    "deferred_outdoorlight.mat",
    "deferred_ambientlight.mat",
    "deferred_shadow_mask.mat",
    "deferred_fastdepthrestore.mat",
    "deferred_restorecolor.mat",
    "occlusionquery.mat",
};
static_assert(std::size(kMaterialFileNames) == static_cast<size_t>(EngineMaterial::kCount));

constexpr const char* kDrawPrimEffectFileNames[] = {
    "DrawPrimModulateNoBlend.fxo",
    "DrawPrimModulateAdditive.fxo",
    "DrawPrimModulateTranslucent.fxo",
    "DrawPrimVideo.fxo",
};
static_assert(std::size(kDrawPrimEffectFileNames) == static_cast<size_t>(DrawPrimEffect::kCount));

// The constant's value is the pointer itself, so its bytes are copied, not the texture. No
// reference is taken here, so the texture must outlive its time in the constant.
void SetTexture(CGlobalShaderConstant& constant, IDeviceTexture* texture) {
  std::memcpy(constant.GetValue(), &texture, sizeof texture);
  constant.Commit(sizeof texture);
}

}  // namespace

const char* GetEngineMaterialFileName(EngineMaterial material) {
  const auto index = static_cast<size_t>(material);
  return index < std::size(kMaterialFileNames) ? kMaterialFileNames[index] : nullptr;
}

const char* GetDrawPrimEffectFileName(DrawPrimEffect effect) {
  const auto index = static_cast<size_t>(effect);
  return index < std::size(kDrawPrimEffectFileNames) ? kDrawPrimEffectFileNames[index] : nullptr;
}

CSystemResources::~CSystemResources() { Release(); }

void CSystemResources::Release() {
  ReleaseHeld();
  initialised_ = false;
}

// Every slot is emptied as it is given back, so a second call finds nothing to release.
void CSystemResources::ReleaseHeld() {
  ReleaseParameterBlockRef(sharedBlock_);
  // The locks Init took so that they load with the rest.
  const auto giveBack = [](ResourceHandleRef& slot) {
    // Unlock has to come before Reset, because the slot is the way to the handle that holds the
    // lock.
    if (slot) slot->Unlock();
    slot.Reset();
  };
  for (ResourceHandleRef& material : materials_) giveBack(material);
  for (ResourceHandleRef& effect : drawPrimEffects_) giveBack(effect);
  for (CTexture*& texture : textures_) {
    DestroyTexture(texture);
    texture = nullptr;
  }
  for (CVertexLayout*& layout : layouts_) {
    if (layout != nullptr) layout->Release();
    layout = nullptr;
  }
}

// Still null when the default texture itself is missing, as before Init.
IDeviceTexture* CSystemResources::TextureOrDefault(IDeviceTexture* texture) const {
  return texture != nullptr ? texture : GetTexture(SystemTexture::kDefault);
}

IDeviceTexture* CSystemResources::GetTexture(SystemTexture texture) const {
  const auto index = static_cast<size_t>(texture);
  if (index >= std::size(textures_) || textures_[index] == nullptr) return nullptr;
  return textures_[index]->GetDeviceTexture();
}

// When the volume has no device texture, the default texture is bound in its place.
void CSystemResources::BindNoiseMap() {
  SetTexture(shader_constants::tNoiseMap3D, TextureOrDefault(GetTexture(SystemTexture::kNoiseVolume)));
}

void CSystemResources::UnbindNoiseMap() { SetTexture(shader_constants::tNoiseMap3D, nullptr); }

ResourceHandle* CSystemResources::GetMaterial(EngineMaterial material) const {
  const auto index = static_cast<size_t>(material);
  return index < std::size(materials_) ? materials_[index].Get() : nullptr;
}

ResourceHandle* CSystemResources::GetDrawPrimEffect(DrawPrimEffect effect) const {
  const auto index = static_cast<size_t>(effect);
  return index < std::size(drawPrimEffects_) ? drawPrimEffects_[index].Get() : nullptr;
}

CVertexLayout* CSystemResources::GetVertexLayout(uint32_t index) const {
  return index < std::size(layouts_) ? layouts_[index] : nullptr;
}

// Built on the first call and destroyed at program exit, where the destructor releases whatever is
// still held.
CSystemResources& GetSystemResources() {
  static CSystemResources resources;
  return resources;
}

}  // namespace qv
