// Deferred lighting: after the G-buffer is filled, every listed light adds its light to the light
// accumulation layout (1) of the view's target set, drawn as its volume (LightVolumes.h) or as a
// full-screen pass, reading the G-buffer through tDeferredNormals, tDeferredDiffuse and
// tDeferredSpecular (bound by the frame pipeline before it calls this).
//
// RenderDeferredLightLists draws, in this order, only when there is something to draw (an ambient
// colour that is not black, the outdoor light, or a listed light):
//   1. the set bound in layout 1 without a clear, the deferred-lighting states begun;
//   2. the ambient colour, when not black: one full-screen pass of the ambient material with
//      k_vAmbientColor and tDeferredDiffuse = target 7 (what tDeferredDiffuse held is put back
//      after it: the lights read it too);
//   3. the outdoor light (when on in the scene parameters), then the first list, the stencil
//      cleared after each light whose entry says so and once after the list;
//   4. the states ended, the set bound again in the layout it had before step 1;
//   5. the second list the same way in its own deferred-lighting states (no outdoor light), then
//      a stencil clear.
// Each light first needs its material loaded (else it is skipped), then sets its type's constants
// and shadow textures and draws its volume: once between the stencil-marking states (technique 0),
// then between the inside states when the eye is in the volume, else the outside states, with its
// selector as technique and its shadow flag. Textures of the light types and the shadow textures
// are reset to none after each light.
//
// Shadows (the shadow-map pass fills them before): a light with its own strip in the shadow map
// (target 9) binds that map with k_mShadowMapMatrix (its shadow matrix x view-to-world),
// k_vShadowMapParams (map width, strip index, the type's depth bias, map height),
// k_vShadowMapParams2 (1 / width, 0, 0, 1 / height), k_vShadowCascadeOffsetX (the strip's left
// edge in texture units, four times) and k_vShadowCascadeOffsetZ (its centre, four times); a
// shadowed light without a strip binds the screen-space mask (target 10); an unshadowed one binds
// white, so its effect may always multiply by the sample. Either goes to tShadowMapPoint and
// tShadowMapLinear.
//
// Constants common to all lights: SetLightColorConstants (k_vObjectColor = (colour, i),
// k_vObjectLightColor = (colour x i, the light's unit value), k_vSpecularColor = (second colour x
// colour x i, w), colours / 255); DrawLightVolume sets k_mObjectToClip (world to clip) and
// k_vObjectSpaceEyePos (the eye). Positions given to the light effects are in view space
// (k_vObjectSpaceLightPos), directions in world space (k_vDirectional_Dir); the x view-to-world
// matrices take a view-space position into the light's texture spaces. The spot's
// k_mSpotProjector_LightTransform gives texture x, y and w (x / w, y / w sample the projected
// texture) and in z the linear depth (z - n) / (range - n), not divided by w.
//
// The outdoor light (the scene parameters' block) is one full-screen pass: k_vDirectional_Dir =
// its direction normalised, k_vObjectLightColor = (colour / 255 x strength x alpha / 255, its
// parameter clamped to 0..1), k_vSpecularColor = (second colour / 255, its alpha / 255) x that,
// component by component; technique 1 with the cascaded shadow mask, else 3 (white bound).
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Vec.h"
#include "engine/render/lighting/LightLists.h"
#include "engine/render/lighting/LightPassDevice.h"

namespace qv {

class CSceneLight;
class ResourceHandle;
struct RenderSceneParams;

// Technique selectors of the light materials.
inline constexpr uint32_t kLightSelectorStencil = 0;
inline constexpr uint32_t kLightSelectorCascadeMask = 1;
inline constexpr uint32_t kLightSelectorOwnStrip = 2;
inline constexpr uint32_t kLightSelectorDefault = 3;

// Built-in constants of the light renderers.
inline constexpr float kDirectionalShadowBias = 0.001f;     // k_vShadowMapParams.z of a box light
inline constexpr float kSpotShadowBias = 0.00001f;          // ... of a spot projector
inline constexpr float kStaticVolumeSpecularPower = 16.0f;  // k_vSpecularColor.w of a static volume
inline constexpr float kStaticVolumeSpecularLeast = 0.001f;

// The shadow maps the lights may sample (the shadow-map pass's table of shadowed lights).
class ILightShadowSource {
 public:
  virtual ~ILightShadowSource() = default;
  // The light's strip in the shadow map and its shadow matrix (world to shadow-map texture);
  // false when it has none.
  virtual bool FindStrip(const CSceneLight& light, uint32_t* index, Matrix4* shadowMatrix) const = 0;
  // The table holds the outdoor light's cascades (the screen-space mask holds its shadow).
  virtual bool HasCascades() const = 0;
  // Strips across the shadow map, and the map's size in pixels.
  virtual uint32_t GetStripCount() const = 0;
  virtual uint32_t GetMapWidth() const = 0;
  virtual uint32_t GetMapHeight() const = 0;
};

// The built-in switches of the light passes: all on; tests turn them off.
struct LightingSwitches {
  bool lights = true;
  bool firstList = true;
  bool secondList = true;
  bool outdoor = true;
  bool stencil = true;
  bool types[5] = {true, true, true, true, true};
};

// What one view's light passes read.
struct DeferredLightPass {
  const RenderSceneParams* params = nullptr;
  Vec3 eye;
  float nearCornerRadius = 0.0f;
  Matrix3x4 worldToView;
  Matrix3x4 viewToWorld;
  Matrix4 worldToClip;
  ILightPassDevice* device = nullptr;
  const ILightShadowSource* shadows = nullptr;  // null: no shadow maps this frame
  ResourceHandle* ambientMaterial = nullptr;    // "deferred_ambientlight.mat"
  ResourceHandle* outdoorMaterial = nullptr;    // "deferred_outdoorlight.mat"
  LightingSwitches switches;
  uint32_t* drawnLights = nullptr;  // when set, counts each light drawn (the outdoor light too)
};

// The whole lighting stage; `selector` is the technique of every light that has no shadow strip.
void RenderDeferredLightLists(const DeferredLightPass& pass, const LightList& first, const LightList& second,
                              uint32_t selector);

// The renderers: true when the light was drawn. `shadowAllowed` is LightCastsShadow's answer.
bool RenderPointLight(const DeferredLightPass& pass, const CSceneLight& light, float intensity,
                      uint32_t selector);
bool RenderCubeProjector(const DeferredLightPass& pass, const CSceneLight& light, float intensity,
                         uint32_t selector);
bool RenderSpotProjector(const DeferredLightPass& pass, const CSceneLight& light, float intensity,
                         uint32_t selector, bool shadowAllowed);
bool RenderDirectionalLight(const DeferredLightPass& pass, const CSceneLight& light, float intensity,
                            uint32_t selector, bool shadowAllowed);
bool RenderStaticLightVolume(const DeferredLightPass& pass, const CSceneLight& light, float intensity,
                             uint32_t selector);
bool RenderOutdoorLight(const DeferredLightPass& pass);
// The renderer of the light's type.
bool RenderLight(const DeferredLightPass& pass, const CSceneLight& light, float intensity, uint32_t selector,
                 bool shadowAllowed);

void SetLightColorConstants(const CSceneLight& light, float intensity, float specularW);
void DrawLightVolume(const DeferredLightPass& pass, LightDrawShape shape, ResourceHandle* material,
                     bool eyeInside, bool stencil, uint32_t selector, uint32_t shadowFlag);

// The spot's texture projection (light space to texture) as the header above describes it.
Matrix4 SpotProjectionMatrix(float tanX, float tanY, float nearZ, float range);
// The box light's light-space texture mapping (x, y to 0..1 across the box, z 0..1 along it).
Matrix3x4 BoxLightTextureMapping(const Vec3& boxSize);

}  // namespace qv
