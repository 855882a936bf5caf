#include "game/SampleSceneParams.h"

#include "game/GameCamera.h"
#include "game/SampleSceneLights.h"

namespace game {

qv::RenderSceneParams SampleSceneParams() {
  qv::RenderSceneParams params;
  params.ambientColour = qv::Vec3{0.12f, 0.13f, 0.17f};

  qv::RenderSceneParams::OutdoorLight& sun = params.outdoorLight;
  sun.enable = 1;
  sun.cascadeCount = kSampleCascades;
  sun.strength = 1.0f;
  sun.direction = SampleSunDirection();
  sun.shadowDistance = kSampleShadowDistance;
  sun.splitBlend = 0.9f;
  sun.colour = kSampleSunColour;
  sun.secondColour = 0xFF606060u;

  // Fog from 8 m out, thickening over 40 m to at most a half; its light towards the sun.
  qv::RenderSceneParams::Fog& fog = params.fog;
  fog.mode = 1;
  const uint8_t fogColour[3] = {70, 90, 120};
  const uint8_t fogLight[3] = {255, 220, 180};
  for (int i = 0; i < 3; ++i) {
    fog.colour[i] = fogColour[i];
    fog.lightColour[i] = fogLight[i];
  }
  fog.fogA = 800.0f;
  fog.fogB = 4000.0f;
  fog.fogC = 0.0f;
  fog.fogD = 0.5f;
  fog.lightA = 800.0f;
  fog.lightB = 4000.0f;
  fog.lightC = 0.0f;
  fog.lightD = 0.3f;
  fog.lightDirection = SampleSunDirection();

  // Bloom at its default exposure; a luminance weight of 1 leaves the lights' intensities alone.
  params.bloom.enable = 1;
  params.bloom.luminanceWeight = 1.0f;

  qv::RenderSceneParams::Entry& window = params.subViews[0];
  window.transform.position = kSampleSubViewCamera;
  window.transform.rotation = AimAlong(kSampleSubViewTurn);
  window.referencePoint = qv::Vec3{};
  window.scale = 0.0f;
  window.enable = 1;
  return params;
}

}  // namespace game
