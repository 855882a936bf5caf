// The per-view scene parameters: what a scene render, a capture or the light bake copies by value
// into its command, and what the scene pipeline reads on the render thread. A fresh record holds
// the defaults below. Everything is carried by value (the clip plane too: a pointer would outlive
// what it points at once the record sits in a command), so a copy is complete on its own.
//
// Threads: a plain value; filled on the game thread, read on the render thread from the command's
// copy.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

namespace qv {

struct RenderSceneParams {
  // User clip plane 0 for the whole view: world-space points p with
  // normal·p = distance lie on it; drawn is the side normal·p - distance >= 0.
  struct ClipPlane {
    float plane[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // normal x, y, z and distance
    uint8_t enable = 0;
  };
  // Bloom, with the radial blur it carries (68 bytes).
  struct Bloom {
    uint8_t enable = 0;
    uint8_t pad[3] = {};
    float exposure = 4.0f;
    float luminanceWeight = 1.0f;  // while enabled, also scales every light's intensity
    float imageBlend = 0.0f;
    float imageWeight = 1.0f;
    float values[3] = {1.0f, 2.2f, 1.0f};  // z, y, x
    uint32_t radialBlurEnable = 0;
    Vec3 radialBlurLight;
    float filterScale = 0.2f;
    float radialBlurValues[4] = {0.5f, 1.0f, 0.95f, 0.0f};
  };
  // Fog (52 bytes): values a to d per channel, fog and fog light interleaved.
  struct Fog {
    uint8_t mode = 0;  // 1: fog on
    uint8_t extra = 0;
    uint8_t colour[3] = {};       // red, green, blue
    uint8_t lightColour[3] = {};  // red, green, blue
    float fogA = 100.0f;
    float lightA = 100.0f;
    float fogB = 1000.0f;
    float lightB = 1000.0f;
    float fogC = 0.0f;
    float lightC = 0.0f;
    float fogD = 1.0f;
    float lightD = 1.0f;
    Vec3 lightDirection{0.0f, -1.0f, 0.0f};
  };
  // Depth of field (28 bytes).
  struct DepthOfField {
    uint8_t enable = 0;
    uint8_t pad[3] = {};
    float farStart = 4000.0f;
    float farEnd = 8000.0f;
    float farValue = 1.5f;
    float nearStart = 160.0f;
    float nearEnd = 200.0f;
    float nearValue = 14.0f;
  };
  // Box blur (20 bytes).
  struct BoxBlur {
    uint8_t enable = 0;
    uint8_t pad[3] = {};
    float start = 0.8f;
    float end = 1.0f;
    float values[2] = {1.5f, 1.0f};
  };
  // Vignette (20 bytes).
  struct Vignette {
    uint8_t enable = 0;
    uint8_t pad[3] = {};
    float start = 0.8f;
    float end = 1.0f;
    float value = 1.0f;
    uint32_t colour = 0;  // bytes blue, green, red, alpha from low to high
  };
  // The outdoor light (52 bytes).
  struct OutdoorLight {
    uint8_t enable = 0;
    uint8_t cascadeCount = 0;
    float strength = 1.0f;
    uint8_t sectionShadowLevels[4] = {2, 2, 2, 2};
    uint8_t objectShadowLevels[4] = {2, 2, 2, 2};
    Vec3 direction;
    float parameter = 0.0f;  // clamped to 0..1 where it is used
    float shadowDistance = 0.0f;
    float splitBlend = 0.95f;
    float depthBias = 0.001f;
    uint32_t colour = 0xFF000000u;
    uint32_t secondColour = 0xFF000000u;
  };
  // A planar sub-view (48 bytes).
  struct Entry {
    RigidTransform transform;
    Vec3 referencePoint;
    float scale = 0.0f;
    uint8_t enable = 0;
    uint8_t extra[2] = {};
  };

  ClipPlane clipPlane;
  Vec3 ambientColour;
  Vec3 secondColour;
  float values[3] = {7.0f, 10000.0f, 1.0f};  // the last: level-of-detail distance scale
  uint32_t lightDetail = 2;                  // 3: no lights
  uint32_t shadowDetail = 2;                 // 3: no shadow casters
  Vec3 translucentLightColour{1.0f, 1.0f, 1.0f};
  Vec3 translucentFaceScales[2] = {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
  uint8_t switches[4] = {1, 1, 1, 1};  // the third: object motion blur; the fourth: ambient occlusion
  uint32_t cameraMotionBlur = 0;       // low byte used
  float velocitySampleScale = 1.0f;
  Bloom bloom;
  Fog fog;
  DepthOfField depthOfField;
  BoxBlur boxBlur;
  Vignette vignette;
  OutdoorLight outdoorLight;
  Entry subViews[3];
  RigidTransform previousCamera;
  float previousFieldOfView[2] = {0.0f, 0.0f};

  // Field by field.
  void Assign(const RenderSceneParams& other) { *this = other; }
  void AssignEntry(uint32_t index, const Entry& entry) {
    if (index < 3) subViews[index] = entry;
  }
};

static_assert(sizeof(RenderSceneParams::Bloom) == 68);
static_assert(sizeof(RenderSceneParams::Fog) == 52);
static_assert(sizeof(RenderSceneParams::DepthOfField) == 28);
static_assert(sizeof(RenderSceneParams::BoxBlur) == 20);
static_assert(sizeof(RenderSceneParams::Vignette) == 20);
static_assert(sizeof(RenderSceneParams::OutdoorLight) == 52);

}  // namespace qv
