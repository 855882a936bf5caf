// The per-view scene parameters: what a scene render, a capture or the light bake copies by value
// into its command, and what the scene pipeline reads on the render thread. A fresh record holds
// the defaults below; the blocks of the post effects (bloom, fog, depth of field, box blur) are
// carried as bytes, zero by default, for the pipeline that reads them.
//
// Threads: a plain value; filled on the game thread, read on the render thread from the command's
// copy.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

namespace qv {

struct RenderSceneParams {
  // The vignette settings (AssignBlock20).
  struct Block20 {
    uint32_t words[4] = {};
    uint8_t enable = 0;
  };
  // The outdoor light.
  struct OutdoorLight {
    uint8_t enable = 0;
    uint8_t cascadeCount = 0;
    float strength = 1.0f;
    uint8_t sectionShadowLevels[4] = {2, 2, 2, 2};
    uint8_t objectShadowLevels[4] = {2, 2, 2, 2};
    Vec3 direction;
    float parameter = 0.0f;
    float shadowDistance = 0.0f;
    float splitBlend = 0.95f;
    float depthBias = 0.001f;
    uint32_t colour = 0xFF000000u;
    uint32_t secondColour = 0xFF000000u;
  };
  // A planar sub-view (AssignEntry).
  struct Entry {
    RigidTransform transform;
    Vec3 referencePoint;
    float scale = 0.0f;
    uint8_t enable = 0;
    uint8_t extra[2] = {};
  };

  const void* clipPlanes = nullptr;  // null: none
  Vec3 ambientColour;
  Vec3 secondColour;
  float values[3] = {7.0f, 10000.0f, 1.0f};  // the last: level-of-detail distance scale
  uint32_t lightDetail = 2;
  uint32_t shadowDetail = 2;
  Vec3 translucentLightColour{1.0f, 1.0f, 1.0f};
  Vec3 translucentFaceScales[2] = {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
  uint8_t switches[4] = {1, 1, 1, 1};  // the third: object motion blur; the fourth: ambient occlusion
  uint32_t cameraMotionBlur = 0;
  float velocitySampleScale = 1.0f;
  uint8_t bloom[68] = {};
  uint8_t fog[52] = {};
  uint8_t depthOfField[28] = {};
  uint8_t boxBlur[20] = {};
  Block20 vignette;
  OutdoorLight outdoorLight;
  Entry subViews[3];
  RigidTransform previousCamera;
  float previousFieldOfView[2] = {0.0f, 0.0f};

  // Field by field.
  void Assign(const RenderSceneParams& other) { *this = other; }
  void AssignBlock20(const Block20& block) { vignette = block; }
  void AssignEntry(uint32_t index, const Entry& entry) {
    if (index < 3) subViews[index] = entry;
  }
};

}  // namespace qv
