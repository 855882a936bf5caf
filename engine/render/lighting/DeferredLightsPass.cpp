#include "engine/render/lighting/DeferredLightsPass.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/render/lighting/DeferredLights.h"
#include "engine/render/lighting/LightPassDevice.h"
#include "engine/render/lighting/LightVolumes.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/system/SystemResources.h"

namespace qv {
namespace {

// The scene's shadow-light table as the light passes read it: a light's strip is its index there;
// a null entry stands for the outdoor light's cascades.
class CTableShadowSource final : public ILightShadowSource {
 public:
  CTableShadowSource(const ShadowLightTable& table, const CRenderTargetSet* set) : table_(table), set_(set) {}

  bool FindStrip(const CSceneLight& light, uint32_t* index, Matrix4* shadowMatrix) const override {
    const uint32_t count = std::min<uint32_t>(table_.count, static_cast<uint32_t>(std::size(table_.lights)));
    for (uint32_t i = 0; i < count; ++i) {
      if (table_.lights[i] != &light) continue;
      if (!LightShadowMatrix(light, *shadowMatrix)) return false;
      *index = i;
      return true;
    }
    return false;
  }
  bool HasCascades() const override {
    const uint32_t count = std::min<uint32_t>(table_.count, static_cast<uint32_t>(std::size(table_.lights)));
    for (uint32_t i = 0; i < count; ++i) {
      if (table_.lights[i] == nullptr) return true;
    }
    return false;
  }
  // The map is the slot size high and slot size x slots wide.
  uint32_t GetStripCount() const override { return set_ != nullptr ? set_->GetCascadeCount() : 0; }
  uint32_t GetMapWidth() const override {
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
  for (uint32_t i = 0; i < kSceneLightTypeCount && i < 5; ++i) switches.types[i] = frame.lightTypes[i];
  return switches;
}

// Runs `draw` with the light pass of this view on the device.
template <typename Draw>
void WithLightPass(const CRenderScene& scene, const SceneViewSettings& settings, Draw draw) {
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
  draw(pass);
}

const CSceneLight* AsLight(const CSceneObject& object) {
  return object.GetKind() == kSceneObjectKindLight ? static_cast<const CSceneLight*>(&object) : nullptr;
}

// The light's inverse placement as a 4 x 4.
Matrix4 InverseLightMatrix(const CSceneLight& light) {
  const Matrix3x4 inverse = InverseTransformMatrix(light.GetTransform());
  Matrix4 out;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) out.m[row][column] = inverse.m[row][column];
  }
  return out;
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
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

bool AllFinite(const Matrix4& m) {
  for (const auto& row : m.m) {
    for (float value : row) {
      if (!std::isfinite(value)) return false;
    }
  }
  return true;
}

}  // namespace

void BuildLightLists(const SceneViewSettings& settings, const std::vector<CSceneObject*>& objects,
                     LightList& firstList, LightList& secondList) {
  const LightListView view{&settings.scene, settings.Eye().position, settings.view.worldToPixel};
  BuildLightLists(view, std::span<CSceneObject* const>(objects.data(), objects.size()), firstList,
                  secondList);
}

bool LightShadowMatrix(const CSceneLight& light, Matrix4& out) {
  Matrix4 projection;
  if (light.GetLightType() == kSceneLightSpotProjector) {
    const auto& spot = static_cast<const CSceneSpotProjector&>(light);
    const float f = spot.GetRange();
    const float n = std::max(spot.GetNearDistance(), f / 2000.0f);
    const float tanX = std::tan(spot.GetConeAngles()[0]);
    const float tanY = std::tan(spot.GetConeAngles()[1]);
    if (!(f > n) || !(tanX > 0.0f) || !(tanY > 0.0f)) return false;
    projection.m[0][0] = 1.0f / tanX;
    projection.m[1][1] = 1.0f / tanY;
    projection.m[2][2] = f / (f - n);
    projection.m[2][3] = -n * f / (f - n);
    projection.m[3][2] = 1.0f;
    projection.m[3][3] = 0.0f;
  } else if (light.GetLightType() == kSceneLightDirectional) {
    const Vec3& size = static_cast<const CSceneDirectionalLight&>(light).GetBoxSize();
    if (!(size.x > 0.0f) || !(size.y > 0.0f) || !(size.z > 0.0f)) return false;
    projection.m[0][0] = 1.0f / size.x;
    projection.m[1][1] = 1.0f / size.y;
    projection.m[2][2] = 1.0f / size.z;
  } else {
    return false;
  }
  out = Multiply(projection, InverseLightMatrix(light));
  return AllFinite(out);
}

void CRenderScene::RenderDeferredLights(const SceneViewSettings& settings, LightList& firstList,
                                        LightList& secondList, uint32_t selector) {
  WithLightPass(*this, settings, [&](const DeferredLightPass& pass) {
    RenderDeferredLightLists(pass, firstList, secondList, selector);
  });
}

void CRenderScene::RenderPointLight(const SceneViewSettings& settings, const CSceneObject& light,
                                    float intensity, uint32_t selector) {
  if (const CSceneLight* l = AsLight(light); l != nullptr && l->GetLightType() == kSceneLightPoint) {
    WithLightPass(*this, settings, [&](const DeferredLightPass& pass) {
      qv::RenderPointLight(pass, *l, intensity, selector);
    });
  }
}

void CRenderScene::RenderDirectionalLight(const SceneViewSettings& settings, const CSceneObject& light,
                                          float intensity, uint32_t selector, bool shadowAllowed) {
  if (const CSceneLight* l = AsLight(light); l != nullptr && l->GetLightType() == kSceneLightDirectional) {
    WithLightPass(*this, settings, [&](const DeferredLightPass& pass) {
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
  WithLightPass(*this, settings, [&](const DeferredLightPass& pass) { qv::RenderOutdoorLight(pass); });
}

}  // namespace qv
