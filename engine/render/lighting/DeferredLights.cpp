/*
 * Adds up the light of a view: ambient, outdoor light and a first list of lights under the
 * accumulation layout, then a second list once the earlier layout is back. Each list entry gets
 * its intensity and shadow permission, is dispatched by its type, and is drawn as a volume that
 * encloses its reach. Parameters travel to the effects through global shader constants, so
 * everything a draw reads must be written before it. Each light's textures are reset after its
 * draw so that the next light starts without them.
 */
#include "engine/render/lighting/DeferredLights.h"

#include <cmath>
#include <cstring>

#include "engine/render/drawprim/DrawPrimConstants.h"
#include "engine/render/lighting/LightSelection.h"
#include "engine/render/lighting/LightVolumes.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/targets/FrameMapConstants.h"
#include "engine/render/targets/RenderTargetSet.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {
namespace {

namespace constants = shader_constants;

// Bound for the ambient, outdoor and first-list passes; RenderDeferredLightLists then puts the
// previous layout back.
constexpr int32_t kLightAccumulationLayout = 1;

struct Float4 {
  float x, y, z, w;
};

// 1 / x, or 0 where that is not a finite number (a zero size gives no mapping rather than inf).
float SafeInverse(float x) {
  // A NaN or a denormal input whose inverse overflows also ends up as 0.
  const float inverse = 1.0f / x;
  return std::isfinite(inverse) ? inverse : 0.0f;
}

// Row times column, so with column vectors b is applied first and a second.
Matrix4 Multiply4(const Matrix4& a, const Matrix4& b) {
  Matrix4 out;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[row][k] * b.m[k][column];
      out.m[row][column] = sum;
    }
  }
  return out;
}

// The magnitude of the scale is used, so a mirrored light keeps a positive range: range 10 with
// scale -2 gives 20.
float WorldRange(const CSceneLight& light) {
  return light.GetRange() * std::fabs(light.GetTransform().scale);
}

// A marker around one light pass.
class ScopedLightMarker {
 public:
  // Tied to scope so that the marker is ended on each way out of a pass, and nested passes close
  // in reverse order.
  ScopedLightMarker(ILightPassDevice& device, const char* name) : device_(device) {
    device_.BeginMarker(name);
  }
  ~ScopedLightMarker() { device_.EndMarker(); }
  ScopedLightMarker(const ScopedLightMarker&) = delete;
  ScopedLightMarker& operator=(const ScopedLightMarker&) = delete;

 private:
  ILightPassDevice& device_;
};

const char* LightMarkerName(uint8_t type) {
  switch (type) {
    case kSceneLightPoint:
      return "Lighting.PointLight";
    case kSceneLightDirectional:
      return "Lighting.DirectionalLight";
    case kSceneLightSpotProjector:
      return "Lighting.SpotProjector";
    case kSceneLightCubeProjector:
      return "Lighting.CubeProjector";
    case kSceneLightStaticVolume:
      return "Lighting.StaticLightVolume";
    default:
      return "Lighting.Light";
  }
}

// Both shadow constants get the same texture, so an effect finds it through either one.
void BindShadowTexture(IDeviceTexture* texture) {
  SetTextureConstant(constants::tShadowMapPoint, texture);
  SetTextureConstant(constants::tShadowMapLinear, texture);
}

// After each light: its textures and the shadow textures to none.
void ResetLightTextures() {
  // These constants are global, so a light that does not set one of them would otherwise see the
  // texture of the light before it. The diffuse buffer is left out on purpose, since the following
  // lights still read it.
  CGlobalShaderConstant* textures[] = {
      &constants::tShadowMapPoint,         &constants::tShadowMapLinear,
      &constants::tSpotProjector_LightMap, &constants::tCubeProjector_LightMap,
      &constants::tDirectional_Projection, &constants::tDirectional_Attenuation,
      &constants::tStaticLightVolume_Neg,  &constants::tStaticLightVolume_Pos,
      &constants::tStaticLightVolume_Color};
  for (CGlobalShaderConstant* texture : textures) SetTextureConstant(*texture, nullptr);
}

void SetLightTexture(const DeferredLightPass& pass, const CSceneLight& light, const CParameterValue& value,
                     CGlobalShaderConstant& constant) {
  SetGlobalTextureConstant(value.GetTexture(pass.device->GetDrawContext(), &light), constant);
}

// Binds the light's own strip when it has one and shadows are allowed (answers true), else the
// screen-space mask when the light is shadowed and the mask was drawn this view (it is drawn only
// from the outdoor light's cascades; without them it holds nothing of this view), else white.
// `shadowed` tells whether a shadow texture was bound.
bool BindLightShadow(const DeferredLightPass& pass, const CSceneLight& light, bool stripAllowed, float bias,
                     bool* shadowed) {
  // The answer and `shadowed` differ: with the mask bound the answer is false but `shadowed` is
  // true. Callers change their selector only for a strip of the light's own.
  uint32_t index = 0;
  Matrix4 shadowMatrix;
  if (stripAllowed && pass.shadows != nullptr && pass.shadows->FindStrip(light, &index, &shadowMatrix)) {
    // If the strip exists but the shadow map texture does not, control falls through to the mask
    // or to white.
    if (IDeviceTexture* map = pass.device->GetTargetTexture(target_kind::kShadowMap); map != nullptr) {
      const float width = static_cast<float>(pass.shadows->GetMapWidth());
      const float height = static_cast<float>(pass.shadows->GetMapHeight());
      const float strips = static_cast<float>(pass.shadows->GetStripCount());
      // The strips lie side by side across the map: strip 1 of 4 has its left edge at 0.25 and its
      // centre at 0.375.
      const float left = static_cast<float>(index) * SafeInverse(strips);
      const float centre = (static_cast<float>(index) + 0.5f) * SafeInverse(strips);
      // The right-hand matrix applies first, so the constant takes view-space positions through
      // the world into the shadow map.
      WriteGlobalConstant(constants::k_mShadowMapMatrix, MultiplyAffine(shadowMatrix, pass.viewToWorld));
      WriteGlobalConstant(constants::k_vShadowMapParams,
                          Float4{width, static_cast<float>(index), bias, height});
      WriteGlobalConstant(constants::k_vShadowMapParams2,
                          Float4{SafeInverse(width), 0.0f, 0.0f, SafeInverse(height)});
      // These constants have four lanes, but a single strip has only one offset, so the same value
      // is repeated in each.
      WriteGlobalConstant(constants::k_vShadowCascadeOffsetX, Float4{left, left, left, left});
      WriteGlobalConstant(constants::k_vShadowCascadeOffsetZ, Float4{centre, centre, centre, centre});
      BindShadowTexture(map);
      *shadowed = true;
      return true;
    }
  }
  if (light.GetShadowReceiver() != 0 && pass.shadows != nullptr && pass.shadows->HasCascades()) {
    if (IDeviceTexture* mask = pass.device->GetTargetTexture(target_kind::kSceneBufferL8); mask != nullptr) {
      BindShadowTexture(mask);
      *shadowed = true;
      return false;
    }
  }
  // A texture is bound even without a shadow; otherwise the constants would still hold the null
  // left by ResetLightTextures.
  BindShadowTexture(pass.device->GetUnshadowedTexture());
  *shadowed = false;
  return false;
}

// The constants the point, cube and spot lights share.
void SetPointConstants(const DeferredLightPass& pass, const CSceneLight& light,
                       const LightVolumeShape& shape) {
  // Also writes the light's position, which is in view space whatever the constant's name says,
  // while k_mObjectToWorld places the volume in the world.
  WriteGlobalConstant(constants::k_vHalfDims, shape.halfDims);
  WriteGlobalConstant(constants::k_vObjectSpaceLightPos,
                      pass.worldToView.TransformPoint(light.GetTransform().position));
  // A light with range 10 and scale 2 gives 0.05; one with zero range gives 0.
  const float invRadius = SafeInverse(WorldRange(light));
  WriteGlobalConstant(constants::k_fInvLightRadius, invRadius);
  WriteGlobalConstant(constants::k_mObjectToWorld, LightObjectToWorld(light));
}

// Asked before a light opens its marker or writes a constant, so a light whose material is not
// loaded yet leaves no trace and is not counted.
bool Drawable(const DeferredLightPass& pass, const CSceneLight& light) {
  return pass.device != nullptr && pass.device->IsMaterialLoaded(light.GetMaterial());
}

void CountDrawn(const DeferredLightPass& pass) {
  // The counter is optional; a pass without one simply is not counted.
  if (pass.drawnLights != nullptr) ++*pass.drawnLights;
}

// Draws one list: the stencil cleared after each entry that says so, and at its end.
void RenderLightList(const DeferredLightPass& pass, const LightList& list, uint32_t selector) {
  bool clearBefore = false;
  // A clear requested by one entry is carried out just before the next. The request of the last
  // entry is therefore met by the clear after the loop, and the stencil is not cleared twice.
  for (const LightEntry& entry : list) {
    if (clearBefore) pass.device->ClearStencil();
    // Taken from the entry before the skips below, so an entry without a light, or with an
    // unusable intensity, still has its clear carried out.
    clearBefore = entry.stencilClear != 0;
    if (entry.light == nullptr) continue;
    const float intensity = LightIntensity(*pass.params, *entry.light, pass.eye);
    // A NaN or infinite intensity would go straight into the colour constants.
    if (!std::isfinite(intensity)) continue;
    const bool shadow = LightCastsShadow(pass.params->shadowDetail, *entry.light);
    // Only lights that were really drawn are counted; a disabled type or a material that is not
    // loaded answers false.
    if (RenderLight(pass, *entry.light, intensity, selector, shadow)) CountDrawn(pass);
  }
  pass.device->ClearStencil();
}

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Black, or not a colour at all: no ambient pass.
bool AmbientIsBlack(const RenderSceneParams& params) {
  const Vec3& c = params.ambientColour;
  return (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f) || !IsFinite(c);
}

// Off, or with a direction or strength that is not a number (its constants would be NaNs).
bool OutdoorOn(const DeferredLightPass& pass) {
  const RenderSceneParams::OutdoorLight& outdoor = pass.params->outdoorLight;
  return pass.switches.lights && pass.switches.outdoor && outdoor.enable != 0 &&
         IsFinite(outdoor.direction) && std::isfinite(outdoor.strength);
}

void RenderAmbient(const DeferredLightPass& pass) {
  if (!pass.device->IsMaterialLoaded(pass.ambientMaterial)) return;
  ScopedLightMarker marker(*pass.device, "Lighting.Ambient");
  pass.device->BeginScreenPasses();
  WriteGlobalConstant(constants::k_vAmbientColor, pass.params->ambientColour);
  // The lights after this pass read the diffuse buffer too (the frame pipeline bound it before
  // the lighting): what the constant held is put back afterwards rather than cleared.
  IDeviceTexture* bound = nullptr;
  // The constant's value is raw storage that holds the texture pointer, so the pointer is copied
  // out byte by byte.
  std::memcpy(&bound, constants::tDeferredDiffuse.GetValue(), sizeof bound);
  SetGlobalTextureConstant(pass.device->GetTargetTexture(target_kind::kSecondSceneBuffer7),
                           constants::tDeferredDiffuse);
  pass.device->Draw(LightDrawShape::kScreen, pass.ambientMaterial, 0, 0);
  // Must follow the draw, which reads the buffer bound above.
  SetTextureConstant(constants::tDeferredDiffuse, bound);
  pass.device->EndScreenPasses();
}

}  // namespace

// Maps a point in the light's frame to texture coordinates after the divide by w. A point with x =
// tanX * z lands at 1 and one with x = -tanX * z at 0; y = tanY * z lands at 0, the top row.
Matrix4 SpotProjectionMatrix(float tanX, float tanY, float nearZ, float range) {
  Matrix4 projection;
  projection.m[0][0] = SafeInverse(tanX);
  projection.m[1][1] = SafeInverse(tanY);
  // Before the divide, depth runs from 0 at nearZ to 1 at range. With nearZ 1 and range 5 the
  // scale is 0.25 and the offset -0.25, so z = 1 gives 0 and z = 5 gives 1.
  projection.m[2][2] = SafeInverse(range - nearZ);
  projection.m[2][3] = -nearZ * SafeInverse(range - nearZ);
  // w becomes the depth alone, which is what makes the later divide a perspective one.
  projection.m[3][2] = 1.0f;
  projection.m[3][3] = 0.0f;
  // x: 0.5 x + 0.5 w; y: -0.5 y + 0.5 w (texture rows run down).
  Matrix4 mapping;
  mapping.m[0][0] = 0.5f;
  mapping.m[0][3] = 0.5f;
  mapping.m[1][1] = -0.5f;
  mapping.m[1][3] = 0.5f;
  // The projection applies first, then the shift into texture space. The 0.5 offsets multiply w,
  // so they come out as a plain 0.5 after the divide.
  return Multiply4(mapping, projection);
}

// x and y of the box count as half sizes and z as the full depth. With boxSize.x = 4, x = -4 maps
// to 0 and x = 4 to 1, while z runs from 0 at the light to 1 at boxSize.z. A zero side gives a
// scale of 0, so x or y then stays at 0.5.
Matrix3x4 BoxLightTextureMapping(const Vec3& boxSize) {
  Matrix3x4 mapping;
  mapping.m[0][0] = 0.5f * SafeInverse(boxSize.x);
  mapping.m[0][3] = 0.5f;
  mapping.m[1][1] = -0.5f * SafeInverse(boxSize.y);
  mapping.m[1][3] = 0.5f;
  mapping.m[2][2] = SafeInverse(boxSize.z);
  return mapping;
}

// Writes the colour in three forms: plain with the intensity in w, multiplied by the intensity,
// and the specular colour. RenderStaticLightVolume reads the last one back, so it must call this
// first.
void SetLightColorConstants(const CSceneLight& light, float intensity, float specularW) {
  const LightColourBytes c = LightColourOf(light.GetColour());
  const Vec3 colour{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
  const uint8_t* second = light.GetSpecularColour();
  WriteGlobalConstant(constants::k_vObjectColor, Float4{colour.x, colour.y, colour.z, intensity});
  WriteGlobalConstant(constants::k_vObjectLightColor, Float4{colour.x * intensity, colour.y * intensity,
                                                             colour.z * intensity, light.GetUnitValue()});
  // The second colour tints the first instead of replacing it. A full red of 255 at intensity 2
  // with a second red of 128 gives 128 / 255 * 1 * 2, about 1.0.
  WriteGlobalConstant(
      constants::k_vSpecularColor,
      Float4{second[0] / 255.0f * colour.x * intensity, second[1] / 255.0f * colour.y * intensity,
             second[2] / 255.0f * colour.z * intensity, specularW});
}

// Draws the volume up to twice: first with the stencil selector to mark pixels, then with the
// light's own selector to shade them. The caller must already have written the light's constants
// and bound its textures.
void DrawLightVolume(const DeferredLightPass& pass, LightDrawShape shape, ResourceHandle* material,
                     bool eyeInside, bool stencil, uint32_t selector, uint32_t shadowFlag) {
  WriteGlobalConstant(constants::k_mObjectToClip, pass.worldToClip);
  WriteGlobalConstant(constants::k_vObjectSpaceEyePos, pass.eye);
  // EndStates is called only where BeginStates answered true. If the stencil states cannot begin,
  // only the marking draw is dropped and the light is still shaded.
  if (pass.switches.stencil && stencil && pass.device->BeginStates(LightStateBlock::kVolumeStencil)) {
    pass.device->Draw(shape, material, kLightSelectorStencil, 0);
    pass.device->EndStates(LightStateBlock::kVolumeStencil);
  }
  // With the eye inside, the near side of the volume lies behind the viewer and would cover no
  // pixels, so that case has its own state block.
  const LightStateBlock block = eyeInside ? LightStateBlock::kVolumeInside : LightStateBlock::kVolumeOutside;
  const bool begun = pass.device->BeginStates(block);
  // Not conditional on begun: the light is drawn even when the state block could not begin.
  pass.device->Draw(shape, material, selector, shadowFlag);
  if (begun) pass.device->EndStates(block);
}

// The pattern the other volume lights follow: refuse, open the marker, write constants, bind the
// shadow, draw, reset the textures. The answer tells the caller whether to count the light.
bool RenderPointLight(const DeferredLightPass& pass, const CSceneLight& light, float intensity,
                      uint32_t selector) {
  if (!Drawable(pass, light)) return false;
  ScopedLightMarker marker(*pass.device, LightMarkerName(light.GetLightType()));
  const LightVolumeShape shape = LightVolumeShapeOf(light);
  SetPointConstants(pass, light, shape);
  SetLightColorConstants(light, intensity, 1.0f);
  bool shadowed = false;
  // Strips are not allowed here, so the result is the mask or white; the return value is then
  // always false and can be ignored.
  BindLightShadow(pass, light, false, 0.0f, &shadowed);
  const bool inside = EyeInsideLightVolume(pass.eye, pass.nearCornerRadius, light);
  DrawLightVolume(pass, LightDrawShape::kSphere, light.GetMaterial(), inside, true, selector,
                  shadowed ? 1 : 0);
  ResetLightTextures();
  return true;
}

bool RenderCubeProjector(const DeferredLightPass& pass, const CSceneLight& light, float intensity,
                         uint32_t selector) {
  if (!Drawable(pass, light)) return false;
  ScopedLightMarker marker(*pass.device, LightMarkerName(light.GetLightType()));
  const LightVolumeShape shape = LightVolumeShapeOf(light);
  SetPointConstants(pass, light, shape);
  SetLightColorConstants(light, intensity, 1.0f);
  // Read from the right: view space to world, then world to the light's own frame, in which the
  // cube texture is looked up.
  WriteGlobalConstant(constants::k_mCubeProjector_LightTransform,
                      MultiplyAffine3x4(InverseTransformMatrix(light.GetTransform()), pass.viewToWorld));
  // The cast relies on the light's type value. RenderLight guarantees the match; a direct caller
  // must pass a cube projector.
  SetLightTexture(pass, light, static_cast<const CSceneCubeProjector&>(light).GetTexture(),
                  constants::tCubeProjector_LightMap);
  bool shadowed = false;
  BindLightShadow(pass, light, false, 0.0f, &shadowed);
  const bool inside = EyeInsideLightVolume(pass.eye, pass.nearCornerRadius, light);
  DrawLightVolume(pass, LightDrawShape::kSphere, light.GetMaterial(), inside, true, selector,
                  shadowed ? 1 : 0);
  ResetLightTextures();
  return true;
}

// Like the point light, but drawn as a cone, with a projected texture and possibly a shadow strip
// of its own.
bool RenderSpotProjector(const DeferredLightPass& pass, const CSceneLight& light, float intensity,
                         uint32_t selector, bool shadowAllowed) {
  if (!Drawable(pass, light)) return false;
  ScopedLightMarker marker(*pass.device, LightMarkerName(light.GetLightType()));
  const auto& spot = static_cast<const CSceneSpotProjector&>(light);
  const LightVolumeShape shape = LightVolumeShapeOf(light);
  SetPointConstants(pass, light, shape);
  SetLightColorConstants(light, intensity, 1.0f);
  const Matrix4 projection = SpotProjectionMatrix(shape.tanX, shape.tanY, shape.nearZ, shape.range);
  // View space to world, to the light's frame, and last through the projection to texture
  // coordinates.
  WriteGlobalConstant(
      constants::k_mSpotProjector_LightTransform,
      MultiplyAffine(projection,
                     MultiplyAffine3x4(InverseTransformMatrix(light.GetTransform()), pass.viewToWorld)));
  // The volume's far depth in the light's own frame (k_mObjectToWorld applies the scale).
  const float range = shape.range;
  WriteGlobalConstant(constants::k_vSpotProjector_TanXYRadiusZW,
                      Float4{shape.tanX, shape.tanY, range, SafeInverse(range)});
  SetLightTexture(pass, light, spot.GetTexture(), constants::tSpotProjector_LightMap);
  bool shadowed = false;
  // Only a strip of the light's own replaces the caller's selector. With the mask or white bound
  // the selector stays, and the shadow flag passed to the draw tells those two apart.
  if (BindLightShadow(pass, light, shadowAllowed, kSpotShadowBias, &shadowed))
    selector = kLightSelectorOwnStrip;
  const bool inside = EyeInsideLightVolume(pass.eye, pass.nearCornerRadius, light);
  DrawLightVolume(pass, LightDrawShape::kCone, light.GetMaterial(), inside, true, selector, shadowed ? 1 : 0);
  ResetLightTextures();
  return true;
}

// Drawn as a box. The light travels along the forward axis of its transform, and the box mapping
// turns positions inside it into coordinates for the projection and attenuation textures.
bool RenderDirectionalLight(const DeferredLightPass& pass, const CSceneLight& light, float intensity,
                            uint32_t selector, bool shadowAllowed) {
  if (!Drawable(pass, light)) return false;
  ScopedLightMarker marker(*pass.device, LightMarkerName(light.GetLightType()));
  const auto& box = static_cast<const CSceneDirectionalLight&>(light);
  const LightVolumeShape shape = LightVolumeShapeOf(light);
  const Matrix3x4 toLight = InverseTransformMatrix(light.GetTransform());
  // Read from the right: view space to world, world to the light's frame, and then to 0..1 across
  // the box.
  WriteGlobalConstant(constants::k_mDirectional_ObjectToTex,
                      MultiplyAffine3x4(MultiplyAffine3x4(BoxLightTextureMapping(box.GetBoxSize()), toLight),
                                        pass.viewToWorld));
  // The direction is in world space, unlike the texture matrix above, which starts from view
  // space.
  WriteGlobalConstant(constants::k_vDirectional_Dir, light.GetTransform().rotation.GetForward());
  WriteGlobalConstant(constants::k_vHalfDims, shape.halfDims);
  WriteGlobalConstant(constants::k_mObjectToWorld, LightObjectToWorld(light));
  SetLightColorConstants(light, intensity, 1.0f);
  SetLightTexture(pass, light, box.GetTexture(0), constants::tDirectional_Projection);
  SetLightTexture(pass, light, box.GetTexture(1), constants::tDirectional_Attenuation);
  bool shadowed = false;
  if (BindLightShadow(pass, light, shadowAllowed, kDirectionalShadowBias, &shadowed)) {
    selector = kLightSelectorOwnStrip;
  }
  const bool inside = EyeInsideLightVolume(pass.eye, pass.nearCornerRadius, light);
  DrawLightVolume(pass, LightDrawShape::kBox, light.GetMaterial(), inside, true, selector, shadowed ? 1 : 0);
  ResetLightTextures();
  return true;
}

// Draws a box lit from three volume textures. It takes no strip of its own, and the draw's last
// argument carries a specular choice instead of the shadow state.
bool RenderStaticLightVolume(const DeferredLightPass& pass, const CSceneLight& light, float intensity,
                             uint32_t selector) {
  if (!Drawable(pass, light)) return false;
  ScopedLightMarker marker(*pass.device, LightMarkerName(light.GetLightType()));
  const auto& volume = static_cast<const CSceneStaticLightVolume&>(light);
  const LightVolumeShape shape = LightVolumeShapeOf(light);
  const Matrix3x4 toVolume = InverseTransformMatrix(light.GetTransform());
  const Vec3& h = volume.GetHalfSize();
  // The volume's textures span its box: -half size to 0, +half size to 1.
  Matrix3x4 mapping;
  // x is scaled by half the inverse half size and shifted by 0.5: with h.x = 4 the factor is
  // 0.125, so x = 2 maps to 0.75. Unlike the directional box, y is not flipped and z is centred.
  mapping.m[0][0] = 0.5f * SafeInverse(h.x);
  mapping.m[1][1] = 0.5f * SafeInverse(h.y);
  mapping.m[2][2] = 0.5f * SafeInverse(h.z);
  mapping.m[0][3] = mapping.m[1][3] = mapping.m[2][3] = 0.5f;
  WriteGlobalConstant(constants::k_vHalfDims, shape.halfDims);
  WriteGlobalConstant(constants::k_mObjectToWorld, LightObjectToWorld(light));
  // This matrix starts from world space, while the texture mapping written next starts from view
  // space.
  WriteGlobalConstant(constants::k_mWorldToVolume, toVolume);
  WriteGlobalConstant(constants::k_mDirectional_ObjectToTex,
                      MultiplyAffine3x4(MultiplyAffine3x4(mapping, toVolume), pass.viewToWorld));
  SetLightTexture(pass, light, volume.GetTexture(0), constants::tStaticLightVolume_Neg);
  SetLightTexture(pass, light, volume.GetTexture(1), constants::tStaticLightVolume_Pos);
  SetLightTexture(pass, light, volume.GetTexture(2), constants::tStaticLightVolume_Color);
  SetLightColorConstants(light, intensity, kStaticVolumeSpecularPower);
  // Reads back what SetLightColorConstants has just written, so the order matters. All three
  // channels must exceed the threshold: a purely red specular colour counts as unlit.
  const auto* specular = static_cast<const float*>(constants::k_vSpecularColor.GetValue());
  const bool lit = specular[0] > kStaticVolumeSpecularLeast && specular[1] > kStaticVolumeSpecularLeast &&
                   specular[2] > kStaticVolumeSpecularLeast;
  bool shadowed = false;
  // Called for the texture binding alone; `shadowed` is not used afterwards, because the draw
  // passes 3 or 2 for the specular choice.
  BindLightShadow(pass, light, false, 0.0f, &shadowed);
  const bool inside = EyeInsideLightVolume(pass.eye, pass.nearCornerRadius, light);
  // The volume's flag tells its effect whether the specular term is worth computing.
  DrawLightVolume(pass, LightDrawShape::kBox, light.GetMaterial(), inside, true, selector, lit ? 3 : 2);
  ResetLightTextures();
  return true;
}

// Covers the whole screen instead of a volume, so it needs no stencil and no inside test. The
// direction and strength are checked here too, because the function can be called without going
// through OutdoorOn.
bool RenderOutdoorLight(const DeferredLightPass& pass) {
  if (pass.device == nullptr || !pass.device->IsMaterialLoaded(pass.outdoorMaterial)) return false;
  const RenderSceneParams::OutdoorLight& outdoor = pass.params->outdoorLight;
  if (!IsFinite(outdoor.direction) || !std::isfinite(outdoor.strength)) return false;
  ScopedLightMarker marker(*pass.device, "Lighting.Outdoor");
  pass.device->BeginScreenPasses();
  // Normalize works in place, so a copy is taken and the scene parameters stay as they were.
  Vec3 direction = outdoor.direction;
  direction.Normalize();
  WriteGlobalConstant(constants::k_vDirectional_Dir, direction);
  const LightColourBytes c = LightColourOf(outdoor.colour);
  // The block's strength is the light's intensity (the shadow pass also drops its cascades when it
  // is near 0); the colour's alpha scales it further.
  const float scale = outdoor.strength * c.alpha / 255.0f;
  // Limited to 0..1, with NaN turned into 0 so that it cannot reach the constants.
  const float unit =
      std::isnan(outdoor.parameter) ? 0.0f : std::fmin(std::fmax(outdoor.parameter, 0.0f), 1.0f);
  const Float4 light{c.red / 255.0f * scale, c.green / 255.0f * scale, c.blue / 255.0f * scale, unit};
  WriteGlobalConstant(constants::k_vObjectLightColor, light);
  const LightColourBytes s = LightColourOf(outdoor.secondColour);
  // Multiplies by the colour that is already scaled, so strength and alpha enter the specular term
  // exactly once.
  WriteGlobalConstant(constants::k_vSpecularColor,
                      Float4{s.red / 255.0f * light.x, s.green / 255.0f * light.y, s.blue / 255.0f * light.z,
                             s.alpha / 255.0f * light.w});
  uint32_t selector = kLightSelectorDefault;
  IDeviceTexture* mask = pass.device->GetTargetTexture(target_kind::kSceneBufferL8);
  // The mask counts only when cascades were drawn for this view. Otherwise white is bound and the
  // default selector stays, so the selector tells the effect which case it has and the shadow flag
  // can remain 0.
  if (pass.shadows != nullptr && pass.shadows->HasCascades() && mask != nullptr) {
    BindShadowTexture(mask);
    selector = kLightSelectorCascadeMask;
  } else {
    BindShadowTexture(pass.device->GetUnshadowedTexture());
  }
  WriteGlobalConstant(constants::k_mObjectToClip, pass.worldToClip);
  WriteGlobalConstant(constants::k_vObjectSpaceEyePos, pass.eye);
  pass.device->Draw(LightDrawShape::kScreen, pass.outdoorMaterial, selector, 0);
  ResetLightTextures();
  pass.device->EndScreenPasses();
  return true;
}

bool RenderLight(const DeferredLightPass& pass, const CSceneLight& light, float intensity, uint32_t selector,
                 bool shadowAllowed) {
  const uint8_t type = light.GetLightType();
  // The range test comes first because the type indexes the switch table.
  if (type > kSceneLightStaticVolume || !pass.switches.types[type]) return false;
  switch (type) {
    case kSceneLightPoint:
      // Point lights, cube projectors and static volumes do not take shadowAllowed, as they never
      // use a strip of their own.
      return RenderPointLight(pass, light, intensity, selector);
    case kSceneLightDirectional:
      return RenderDirectionalLight(pass, light, intensity, selector, shadowAllowed);
    case kSceneLightSpotProjector:
      return RenderSpotProjector(pass, light, intensity, selector, shadowAllowed);
    case kSceneLightCubeProjector:
      return RenderCubeProjector(pass, light, intensity, selector);
    case kSceneLightStaticVolume:
      return RenderStaticLightVolume(pass, light, intensity, selector);
    default:
      return false;
  }
}

// The entry point for a view. Device and params are checked here once; the list and ambient
// helpers below use them unchecked.
void RenderDeferredLightLists(const DeferredLightPass& pass, const LightList& first, const LightList& second,
                              uint32_t selector) {
  if (pass.device == nullptr || pass.params == nullptr) return;
  const bool ambient = !AmbientIsBlack(*pass.params);
  const bool firstList = pass.switches.lights && pass.switches.firstList && !first.empty();
  const bool secondList = pass.switches.lights && pass.switches.secondList && !second.empty();
  // A view without ambient colour and without lights draws no light pass at all.
  if (!ambient && !OutdoorOn(pass) && !firstList && !secondList) return;
  ILightPassDevice& device = *pass.device;
  ScopedLightMarker marker(device, "Lighting");
  // Remembered so that the layout can be put back before the second list, which draws into
  // whatever was bound on entry.
  const int32_t before = device.GetBoundLayout();
  device.BindLayout(kLightAccumulationLayout);
  bool begun = device.BeginStates(LightStateBlock::kDeferredLighting);
  // Ambient does not depend on the lights switch, so turning the lights off still leaves the
  // ambient colour.
  if (ambient) RenderAmbient(pass);
  if (pass.switches.lights) {
    // The outdoor light is counted only when it was really drawn, for example not while its
    // material is still loading.
    if (OutdoorOn(pass) && RenderOutdoorLight(pass)) CountDrawn(pass);
    if (firstList) {
      ScopedLightMarker listMarker(device, "Lighting.FirstList");
      RenderLightList(pass, first, selector);
    }
  }
  // The state block is ended before the layout changes back, in the reverse order of the setup.
  if (begun) device.EndStates(LightStateBlock::kDeferredLighting);
  device.BindLayout(before);
  if (secondList) {
    ScopedLightMarker listMarker(device, "Lighting.SecondList");
    // The second list opens a state block of its own, since the first one was closed together with
    // the accumulation layout.
    begun = device.BeginStates(LightStateBlock::kDeferredLighting);
    RenderLightList(pass, second, selector);
    if (begun) device.EndStates(LightStateBlock::kDeferredLighting);
  }
}

}  // namespace qv
