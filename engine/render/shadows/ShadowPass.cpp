// The scene renderer's shadow stage: fills the shadow pass frame from the view's settings and runs
// the cascades, the per-light maps and the mask (ShadowPasses.h) through the engine's device.
#include <vector>

#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/shadows/EngineShadowPassDevice.h"
#include "engine/render/shadows/ShadowPasses.h"
#include "engine/render/targets/RenderTargetSet.h"

// The deferred lights' selection rules decide which lights get maps; a build without the lighting
// library (a tool that draws shadows alone) gives no light a map of its own.
#if __has_include("engine/render/lighting/LightSelection.h")
#include "engine/render/lighting/LightSelection.h"
#define QV_SHADOWS_HAVE_LIGHT_RULES 1
#endif

namespace qv {

namespace {

// The deferred lights' own rules, so that a light gets a map exactly when the lighting would draw
// it with one.
ShadowLightRules DeferredLightRules() {
  ShadowLightRules rules;
#ifdef QV_SHADOWS_HAVE_LIGHT_RULES
  rules.intensity = [](const RenderSceneParams& params, const CSceneLight& light, const Vec3& eye) {
    return LightIntensity(params, light, eye);
  };
  rules.shouldDraw = [](uint32_t lightDetail, const CSceneLight& light, float intensity) {
    return ShouldDrawLight(lightDetail, light, intensity);
  };
  rules.castsShadow = [](uint32_t shadowDetail, const CSceneLight& light) {
    return LightCastsShadow(shadowDetail, light);
  };
  rules.distanceFade = [](float first, float second, float distance) {
    return LightDistanceFade(first, second, distance);
  };
#endif
  return rules;
}

// The shadow map's slots: none for a set that has no shadow map.
uint32_t SlotCount(CRenderTargetSet* set) {
  if (set == nullptr || set->GetTexture9() == nullptr) return 0;
  return set->GetCascadeCount();
}

ShadowPassFrame MakeShadowPassFrame(CRenderScene& scene, const SceneViewSettings& settings,
                                    const GatherViewSettings& gatherView, IShadowPassDevice& device) {
  ShadowPassFrame frame;
  frame.scene = &settings.scene;
  frame.view.eye = settings.Eye().position;
  frame.view.right = settings.axisX;
  frame.view.up = settings.axisY;
  frame.view.forward = settings.axisZ;
  frame.view.sizeX = settings.view.size.x;
  frame.view.sizeY = settings.view.size.y;
  frame.view.orthographic = settings.orthographic != 0;
  frame.viewNear = settings.view.nearZ;
  frame.viewToWorld = settings.view.viewToWorld;
  frame.worldToClip = settings.view.worldToClip;
  frame.gatherView = &gatherView;
  frame.walker = &scene.Walker();
  frame.lists = &scene.SecondLists();
  frame.table = &scene.ShadowLights();
  CRenderTargetSet* set = settings.target.set.Get();
  frame.slotCount = SlotCount(set);
  frame.slotSize = set != nullptr ? set->GetShadowMapSize() : 0;
  const SceneFrameSwitches& switches = scene.Switches();
  frame.switches.lights = switches.lights;
  frame.switches.shadowMaps = switches.shadowMapDrawing;
  frame.switches.outdoor = switches.outdoorLight;
  frame.switches.directional = switches.lightTypes[kSceneLightDirectional];
  frame.switches.spot = switches.lightTypes[kSceneLightSpotProjector];
  frame.rules = DeferredLightRules();
  frame.device = &device;
  frame.records = &GetCascadeRecords();
  return frame;
}

}  // namespace

void CRenderScene::RenderShadowCascades(const SceneViewSettings& settings, float /*depthMin*/,
                                        float /*depthMax*/, LightList& firstList) {
  const GatherViewSettings gatherView = MakeGatherView(settings, Switches().gather);
  CEngineShadowPassDevice device(settings.target, Queue(), settings.view, settings.view.rect, &Backend());
  CQueueBatchSink sink(Queue());
  ShadowPassFrame frame = MakeShadowPassFrame(*this, settings, gatherView, device);
  frame.sink = &sink;
  std::vector<const CSceneLight*> lights;
  lights.reserve(firstList.size());
  for (const LightEntry& entry : firstList) {
    const CSceneObject* object = entry.light;
    if (object != nullptr && object->GetKind() == kSceneObjectKindLight) {
      lights.push_back(static_cast<const CSceneLight*>(object));
    }
  }
  RenderShadowCascadePasses(frame, lights);
}

void CRenderScene::RenderShadowMask(const SceneViewSettings& settings) {
  const GatherViewSettings gatherView = MakeGatherView(settings, Switches().gather);
  CEngineShadowPassDevice device(settings.target, Queue(), settings.view, settings.view.rect, &Backend());
  ShadowPassFrame frame = MakeShadowPassFrame(*this, settings, gatherView, device);
  RenderShadowMaskPass(frame);
}

}  // namespace qv
