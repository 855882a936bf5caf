// The renderer's built-in resources: an empty shared parameter block; six 4 x 4 solid textures
// (default opaque black 0xFF000000, white, clear, grey 0xFF7F7F7F, light grey 0xFFCFCFCF, flat
// normal 0x7F7F7FFF) and a 16 x 16 x 16 noise volume; the 34 engine materials from
// "materials\0dev\engine" (pinned to their own effects); the 4 draw-primitive effects from
// "shaders\internal"; three shared vertex layouts. Built on the render thread at renderer start,
// before the first frame, loading everything synchronously; released at renderer stop.
//
// Contract
// - Init: true at once when already initialised. A solid texture or the volume that cannot be
//   made answers false before any material loads (the flag stays clear). Otherwise it loads the
//   materials and looks the effects up, each locked (queued for loading) until Release, waits for the resource manager's pending loads (queue 1
//   finalised between 1 ms sleeps; the wait gives up with a log line after kLoadWaitLimitMs, or
//   at once when no loader thread runs to serve the requests; what is not loaded then stays
//   unloaded), obtains the layouts, sets the flag, true. A failed Init keeps nothing it made.
// - The noise volume: per slice, row and texel four draws of a private generator (state = state x
//   214013 + 2531011 mod 2^32, result = bits 16-30, seeded 42), each scaled to a byte as
//   value x 255 / 32767 rounded to nearest: red, green, blue, alpha. Bit-identical on every run;
//   no process-wide generator is touched.
// - A material or effect that never loads leaves its slot holding an unloaded resource; users
//   draw nothing with it.
//
// Threads: render thread (Init, Release, the binds); the texture getters on the render thread.
#pragma once

#include <cstdint>

#include "engine/render/params/TextureSources.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class CGlobalShaderConstant;
class CParameterBlock;
class CTexture;
class CVertexLayout;

// The engine materials, in load order.
enum class EngineMaterial : uint32_t {
  kFogOverlay, kTestFill20, kBloomDecodeAndDownsample, kBloomDownsample, kBloomBlurHorizontal,
  kBloomBlurVertical, kBloomCombine, kBloomBlend, kRadialBlurFilter, kRadialBlurBlur,
  kRadialBlurBlurHorizontal, kRadialBlurBlurVertical, kSsaoPrototype2, kSsaoBlurHorizontal,
  kSsaoBlurVertical, kDepthDownscale, kSsaoBlend, kMinMaxDownsample, kDofColorDownsample,
  kDofNearCircleOfConfusion, kDofGaussianBlur, kDofApplyDepthOfField, kGammaRamp, kDeferredSlv,
  kDeferredPointLight, kDeferredCubeProjector, kDeferredSpotProjector, kDeferredDirectionalLight,
  kDeferredOutdoorLight, kDeferredAmbientLight, kDeferredShadowMask, kDeferredFastDepthRestore,
  kDeferredRestoreColor, kOcclusionQuery,
  kCount
};
// Its file name ("fog_overlay.mat", ...).
const char* GetEngineMaterialFileName(EngineMaterial material);

// The draw-primitive effects, by the draw primitives' effect byte.
enum class DrawPrimEffect : uint32_t { kModulateNoBlend, kModulateAdditive, kModulateTranslucent, kVideo, kCount };
const char* GetDrawPrimEffectFileName(DrawPrimEffect effect);

enum class SystemTexture : uint32_t { kDefault, kWhite, kClear, kGrey, kLightGrey, kFlatNormal, kNoiseVolume, kCount };

class CSystemResources {
 public:
  static constexpr uint32_t kLoadWaitLimitMs = 60000;

  CSystemResources() = default;
  // The exit handler: releases what is still held.
  ~CSystemResources();
  CSystemResources(const CSystemResources&) = delete;
  CSystemResources& operator=(const CSystemResources&) = delete;

  bool Init();
  void Release();
  // How long Init waits for pending loads (kLoadWaitLimitMs unless a test shortens it).
  void SetLoadWaitLimitMs(uint32_t limitMs) { loadWaitLimitMs_ = limitMs; }
  uint32_t GetLoadWaitLimitMs() const { return loadWaitLimitMs_; }
  bool IsInitialised() const { return initialised_; }

  // The texture, or the default texture when null.
  IDeviceTexture* TextureOrDefault(IDeviceTexture* texture) const;
  IDeviceTexture* GetTexture(SystemTexture texture) const;
  void BindNoiseMap();
  void UnbindNoiseMap();

  CParameterBlock* GetSharedBlock() const { return sharedBlock_; }
  ResourceHandle* GetMaterial(EngineMaterial material) const;
  ResourceHandle* GetDrawPrimEffect(DrawPrimEffect effect) const;
  // 0 positions only; 1 the five-element layout; 2 the three-element layout.
  CVertexLayout* GetVertexLayout(uint32_t index) const;

  // A one-level image in the default pixel format filled with the value, uploaded; null when it
  // cannot be made.
  static CTexture* CreateSolidTexture(uint32_t width, uint32_t height, uint32_t argb);
  static CTexture* CreateNoiseVolume();

 private:
  // Gives back everything held (also what a failed Init made before it stopped).
  void ReleaseHeld();

  CParameterBlock* sharedBlock_ = nullptr;
  ResourceHandleRef materials_[static_cast<uint32_t>(EngineMaterial::kCount)];
  ResourceHandleRef drawPrimEffects_[static_cast<uint32_t>(DrawPrimEffect::kCount)];
  CTexture* textures_[static_cast<uint32_t>(SystemTexture::kCount)] = {};
  CVertexLayout* layouts_[3] = {};
  bool initialised_ = false;
  uint32_t loadWaitLimitMs_ = kLoadWaitLimitMs;
};

CSystemResources& GetSystemResources();

}  // namespace qv
