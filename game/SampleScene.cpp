/*
 * Builds a small set of scene objects through a renderer and keeps their handles until they are
 * given back. Start clears any earlier set, fills the scene parameters, then makes the materials,
 * the lights that use them, the glass pane and the overlay. Creation may leave a pointer null, so
 * later steps test each one, and the counts and the report read those same pointers. Stop undoes
 * the work and can be repeated.
 */
#include "game/SampleScene.h"

#include <cmath>

#include "engine/model/render/ModelRenderObject.h"
#include "engine/render/handles/OverlayHandle.h"
#include "engine/render/handles/SceneLightHandles.h"
#include "engine/render/material/MaterialReference.h"
#include "engine/render/renderer/Renderer.h"
#include "game/SampleSceneParams.h"

namespace game {

namespace {

// The order must match MaterialSlot in the class, because Start loads entry i into materials_[i]
// and then picks materials by slot name.
const char* const kLightMaterials[] = {kPointLightMaterial, kSpotLightMaterial, kDirectionalLightMaterial};

// The light handle classes are final: their operations are called through the classes that
// declare them, so the calls go through the virtual table rather than to the engine's symbols.
template <typename Handle>
void ReleaseHandle(Handle*& handle) {
  // Taking the pointer by reference lets the helper clear the caller's member, so a second release
  // finds null and does nothing.
  if (handle != nullptr) static_cast<qv::CSceneObjectHandle*>(handle)->Release();
  handle = nullptr;
}

void SetLightMaterial(qv::CSceneLightHandle* light, qv::CMaterialReference* material) {
  if (light != nullptr) light->SetMaterial(material != nullptr ? material->GetResource() : nullptr);
}

void ReleaseOverlay(qv::COverlayHandle*& overlay) {
  if (overlay != nullptr) overlay->Release();
  overlay = nullptr;
}

void ReleaseMaterial(qv::CMaterialReference*& material) {
  if (material != nullptr) material->Release();
  material = nullptr;
}

}  // namespace

void CSampleScene::Start(qv::IRenderer* renderer, qv::ICountedTextureObject* overlayTexture) {
  Stop();
  renderer_ = renderer;
  // Set before the null check, so GetParams returns the sample's values even when there is no
  // renderer to make objects.
  params_ = SampleSceneParams();
  if (renderer_ == nullptr) return;

  // Materials come before the lights, since SetLightMaterial reads the material's resource at the
  // moment it is called.
  for (uint32_t i = 0; i < kMaterialCount; ++i) materials_[i] = renderer_->LoadMaterial(kLightMaterials[i]);
  const SampleSceneLights lights = PlaceSampleSceneLights();
  for (uint32_t i = 0; i < kSamplePointLights; ++i) {
    renderer_->CreatePointLight(lights.points[i], points_[i]);
    SetLightMaterial(points_[i], materials_[kPointMaterial]);
  }
  renderer_->CreateSpotProjector(lights.spot, spot_);
  SetLightMaterial(spot_, materials_[kSpotMaterial]);
  // A spot light projects an image; without one it would take the default texture and add no light.
  if (spot_ != nullptr) spot_->SetTexture(kSpotTexture);
  renderer_->CreateDirectionalLight(lights.sunShaft, shaft_);
  SetLightMaterial(shaft_, materials_[kShaftMaterial]);

  qv::SceneModelInstanceDescription pane;
  pane.transform.position = kGlassPaneCentre;
  pane.placed = true;
  pane.drawList = 2;     // the first translucent list, the whole pane
  pane.shadowLevel = 3;  // glass casts no shadow
  // Half the box's diagonal, so a sphere about the pane's centre reaches its corners: the square
  // root of 2025 + 1600 + 2.25 is about 60.2.
  pane.localSphere.radius =
      std::sqrt(kGlassPaneHalfSize.x * kGlassPaneHalfSize.x + kGlassPaneHalfSize.y * kGlassPaneHalfSize.y +
                kGlassPaneHalfSize.z * kGlassPaneHalfSize.z);
  renderer_->CreateModelRenderObject(pane, glass_);
  // The type is checked before the downcast below; a handle of another type is released in the
  // else branch, which is harmless for null.
  if (glass_ != nullptr && glass_->GetType() == qv::kRenderableTypeModelInstance) {
    // The renderer makes its model instances' render objects of this one class.
    auto* model = static_cast<qv::CModelRenderObject*>(glass_);
    model->LoadMesh(kGlassPaneMesh);
    model->RequestMesh(kGlassPaneMesh);
    model->SetRenderString(0, kGlassPaneMaterial);
  } else {
    ReleaseHandle(glass_);
  }

  if (overlayTexture != nullptr) {
    renderer_->CreateOverlay(&overlay_, overlayTexture, nullptr, kSampleOverlayLayer, 0);
    if (overlay_ != nullptr) {
      overlay_->SetDestRect(kSampleOverlayRect[0], kSampleOverlayRect[1], kSampleOverlayRect[2],
                            kSampleOverlayRect[3]);
      overlay_->SetSourceRect(0.0f, 0.0f, 1.0f, 1.0f);
      overlay_->SetColor(0xFFFFFFFFu);
    }
  }
}

// Materials go last, after the lights that were given their resources. params_ keeps its values,
// and the renderer is only forgotten, not released, because this class does not own it.
void CSampleScene::Stop() {
  ReleaseOverlay(overlay_);
  ReleaseHandle(glass_);
  ReleaseHandle(shaft_);
  ReleaseHandle(spot_);
  for (qv::CScenePointLightHandle*& point : points_) ReleaseHandle(point);
  for (qv::CMaterialReference*& material : materials_) ReleaseMaterial(material);
  renderer_ = nullptr;
}

uint32_t CSampleScene::GetLightCount() const {
  uint32_t count = 0;
  for (const qv::CScenePointLightHandle* point : points_) count += point != nullptr ? 1u : 0u;
  count += spot_ != nullptr ? 1u : 0u;
  count += shaft_ != nullptr ? 1u : 0u;
  return count;
}

std::string CSampleScene::ReportLine() const {
  uint32_t points = 0;
  for (const qv::CScenePointLightHandle* point : points_) points += point != nullptr ? 1u : 0u;
  uint32_t subViews = 0;
  // Counted from the parameters rather than from made objects, so an enabled window is reported
  // even when the renderer made nothing.
  for (const qv::RenderSceneParams::Entry& entry : params_.subViews) subViews += entry.enable != 0 ? 1u : 0u;
  const auto yesNo = [](bool on) { return on ? "yes" : "no"; };
  return "Game: scene: " + std::to_string(GetLightCount()) + " lights (" + std::to_string(points) +
         " point, " + std::to_string(spot_ != nullptr ? 1 : 0) + " spot, " +
         std::to_string(shaft_ != nullptr ? 1 : 0) + " directional through the door), the sun with " +
         std::to_string(params_.outdoorLight.cascadeCount) + " shadow cascades, glass pane " +
         yesNo(HasGlassPane()) + ", overlay in layer " + std::to_string(kSampleOverlayLayer) + " " +
         yesNo(HasOverlay()) + ", sub-view windows " + std::to_string(subViews) + ", fog " +
         yesNo(params_.fog.mode == 1) + ", bloom " + yesNo(params_.bloom.enable != 0);
}

}  // namespace game
