/*
 * Connects the scene to the deferred light renderers: it turns a view's settings and the scene's
 * own state into the one pass description those renderers read. The public scene methods all go
 * through the same helper, which builds a device, a shadow lookup and the pass on the stack, then
 * runs the given draw call. The methods for a single light first check the object's kind and light
 * type, and do nothing on a mismatch. The shadow lookup reads the scene's shadow-light table
 * directly, so that table has to be filled before lights are drawn.
 */
#include "engine/render/lighting/DeferredLightsPass.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/render/lighting/DeferredLights.h"
#include "engine/render/lighting/LightPassDevice.h"
#include "engine/render/lighting/LightVolumes.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/sceneframe/SceneView.h"
#include "engine/render/shadows/ShadowMatrices.h"
#include "engine/render/system/SystemResources.h"

namespace qv {
namespace {

// The scene's shadow-light table as the light passes read it: a light's strip is its index there;
// a null entry stands for the outdoor light's cascades.
class CTableShadowSource final : public ILightShadowSource {
 public:
  // Keeps a reference to the table and a plain pointer to the target set, so both must outlive
  // this object. The set may be null; the strip count and map sizes are then 0.
  CTableShadowSource(const ShadowLightTable& table, const CRenderTargetSet* set) : table_(table), set_(set) {}

  bool FindStrip(const CSceneLight& light, uint32_t* index, Matrix4* shadowMatrix) const override {
    // The count is clamped to the array's size, so a larger count cannot lead the loop past the
    // end.
    const uint32_t count = std::min<uint32_t>(table_.count, static_cast<uint32_t>(std::size(table_.lights)));
    for (uint32_t i = 0; i < count; ++i) {
      // Lights are matched by address. With a table of null, A, B, looking up B gives index 2: the
      // cascade entry takes up a place too, and a null entry never matches a light.
      if (table_.lights[i] != &light) continue;
      // A listed light whose type has no shadow projection counts as having no strip, and the
      // index is left unwritten.
      if (!LightShadowMatrix(light, *shadowMatrix)) return false;
      *index = i;
      return true;
    }
    return false;
  }
  bool HasCascades() const override {
    // Only the first count entries are looked at, because a null beyond them is an unused place
    // and not the cascades.
    const uint32_t count = std::min<uint32_t>(table_.count, static_cast<uint32_t>(std::size(table_.lights)));
    for (uint32_t i = 0; i < count; ++i) {
      if (table_.lights[i] == nullptr) return true;
    }
    return false;
  }
  // The map is the slot size high and slot size x slots wide.
  uint32_t GetStripCount() const override { return set_ != nullptr ? set_->GetCascadeCount() : 0; }
  uint32_t GetMapWidth() const override {
    // With a slot size of 1024 and 4 slots the map is 4096 wide and 1024 high.
    return set_ != nullptr ? set_->GetShadowMapSize() * set_->GetCascadeCount() : 0;
  }
  uint32_t GetMapHeight() const override { return set_ != nullptr ? set_->GetShadowMapSize() : 0; }

 private:
  const ShadowLightTable& table_;
  const CRenderTargetSet* set_;
};

LightingSwitches SwitchesOf(const SceneFrameSwitches& frame) {
  LightingSwitches switches;
  switches.lights = frame.lights;
  switches.firstList = frame.firstLightList;
  switches.secondList = frame.secondLightList;
  switches.outdoor = frame.outdoorLight;
  // The second bound is the size of the types array in LightingSwitches; a sixth light type would
  // need that array to grow as well. The stencil switch is not copied here and keeps its default,
  // on.
  for (uint32_t i = 0; i < kSceneLightTypeCount && i < 5; ++i) switches.types[i] = frame.lightTypes[i];
  return switches;
}

// Runs `draw` with the light pass of this view on the device.
template <typename Draw>
void WithLightPass(const CRenderScene& scene, const SceneViewSettings& settings, Draw draw) {
  // The pass points to this device and to the shadow source below, both locals, so the draw
  // callback must not keep the pass or its pointers after it returns.
  CDeviceLightPassDevice device(settings.target, settings.PixelRectangle());
  CTableShadowSource shadows(scene.ShadowLights(), settings.target.set.Get());
  DeferredLightPass pass;
  pass.params = &settings.scene;
  pass.eye = settings.Eye().position;
  pass.nearCornerRadius = settings.nearCornerRadius;
  pass.worldToView = settings.view.worldToView;
  pass.viewToWorld = settings.view.viewToWorld;
  pass.worldToClip = settings.view.worldToClip;
  pass.device = &device;
  pass.shadows = &shadows;
  const CSystemResources& resources = GetSystemResources();
  pass.ambientMaterial = resources.GetMaterial(EngineMaterial::kDeferredAmbientLight);
  pass.outdoorMaterial = resources.GetMaterial(EngineMaterial::kDeferredOutdoorLight);
  pass.switches = SwitchesOf(scene.Switches());
  // Points at the frame's own counter, so lights drawn through separate calls add to the same
  // total.
  pass.drawnLights = &GetFrameStatsTarget().counts.lightsDrawn;
  draw(pass);
}

// The kind is checked before the downcast, which has no runtime check of its own. Null means the
// object is not a light, so callers test for null before they ask for the light type.
const CSceneLight* AsLight(const CSceneObject& object) {
  return object.GetKind() == kSceneObjectKindLight ? static_cast<const CSceneLight*>(&object) : nullptr;
}

}  // namespace

void BuildLightLists(const SceneViewSettings& settings, const std::vector<CSceneObject*>& objects,
                     LightList& firstList, LightList& secondList) {
  // The view argument selects the overload that takes a LightListView, so this does not call
  // itself.
  const LightListView view{&settings.scene, settings.Eye().position, settings.view.worldToPixel};
  BuildLightLists(view, std::span<CSceneObject* const>(objects.data(), objects.size()), firstList,
                  secondList);
}

// Only spot projectors and directional lights have a matrix here. For other types the result is
// false and out is not touched, which makes FindStrip report no strip for them.
bool LightShadowMatrix(const CSceneLight& light, Matrix4& out) {
  // One projection per light type, shared with the shadow pass that draws the map, so the map and
  // the lookup can never disagree.
  if (light.GetLightType() == kSceneLightSpotProjector) {
    return SpotShadowMatrix(static_cast<const CSceneSpotProjector&>(light), out);
  }
  if (light.GetLightType() == kSceneLightDirectional) {
    return DirectionalShadowMatrix(static_cast<const CSceneDirectionalLight&>(light), out);
  }
  return false;
}

void CRenderScene::RenderDeferredLights(const SceneViewSettings& settings, LightList& firstList,
                                        LightList& secondList, uint32_t selector) {
  // Capturing by reference is fine because the callback runs before WithLightPass returns.
  WithLightPass(*this, settings, [&](const DeferredLightPass& pass) {
    RenderDeferredLightLists(pass, firstList, secondList, selector);
  });
}

void CRenderScene::RenderPointLight(const SceneViewSettings& settings, const CSceneObject& light,
                                    float intensity, uint32_t selector) {
  if (const CSceneLight* l = AsLight(light); l != nullptr && l->GetLightType() == kSceneLightPoint) {
    WithLightPass(*this, settings, [&](const DeferredLightPass& pass) {
      // The qv:: prefix is needed: inside this class the plain name finds the member function,
      // which hides the free renderer. The renderer's result, whether the light was drawn, is
      // dropped here.
      qv::RenderPointLight(pass, *l, intensity, selector);
    });
  }
}

void CRenderScene::RenderDirectionalLight(const SceneViewSettings& settings, const CSceneObject& light,
                                          float intensity, uint32_t selector, bool shadowAllowed) {
  // The type test also protects the renderer, which takes a plain CSceneLight and has its own
  // function for each type.
  if (const CSceneLight* l = AsLight(light); l != nullptr && l->GetLightType() == kSceneLightDirectional) {
    WithLightPass(*this, settings, [&](const DeferredLightPass& pass) {
      // The shadow permission is passed on as the caller gave it; nothing here works it out from
      // the light.
      qv::RenderDirectionalLight(pass, *l, intensity, selector, shadowAllowed);
    });
  }
}

void CRenderScene::RenderSpotProjector(const SceneViewSettings& settings, const CSceneObject& light,
                                       float intensity, uint32_t selector, bool shadowAllowed) {
  if (const CSceneLight* l = AsLight(light); l != nullptr && l->GetLightType() == kSceneLightSpotProjector) {
    WithLightPass(*this, settings, [&](const DeferredLightPass& pass) {
      qv::RenderSpotProjector(pass, *l, intensity, selector, shadowAllowed);
    });
  }
}

void CRenderScene::RenderCubeProjector(const SceneViewSettings& settings, const CSceneObject& light,
                                       float intensity, uint32_t selector) {
  if (const CSceneLight* l = AsLight(light); l != nullptr && l->GetLightType() == kSceneLightCubeProjector) {
    WithLightPass(*this, settings, [&](const DeferredLightPass& pass) {
      qv::RenderCubeProjector(pass, *l, intensity, selector);
    });
  }
}

void CRenderScene::RenderStaticLightVolume(const SceneViewSettings& settings, const CSceneObject& light,
                                           float intensity, uint32_t selector) {
  if (const CSceneLight* l = AsLight(light); l != nullptr && l->GetLightType() == kSceneLightStaticVolume) {
    WithLightPass(*this, settings, [&](const DeferredLightPass& pass) {
      qv::RenderStaticLightVolume(pass, *l, intensity, selector);
    });
  }
}

void CRenderScene::RenderOutdoorLight(const SceneViewSettings& settings) {
  // Takes no light object, since the outdoor light is described by the scene parameters that the
  // pass points to.
  WithLightPass(*this, settings, [&](const DeferredLightPass& pass) { qv::RenderOutdoorLight(pass); });
}

}  // namespace qv
