// What the scene-object tests share: a fresh scene context per test, the process ring claimed in
// its single-thread mode (each posted command runs at once on the test's thread, which thus plays
// both the game and the render thread), and the placements the bounds tables use.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneObject.h"

namespace qv::test {

class SceneTest : public testing::Test {
 protected:
  SceneTest() { GetRenderCommandQueue().ClaimProducer(); }
  ~SceneTest() override { GetRenderCommandQueue().ReleaseProducer(); }

  CScopedSceneContext scene;
};

// A quarter turn about +y: local x goes to world -z, local z to world +x, y stays.
inline Quaternion QuarterTurnAboutY() {
  const float h = std::sqrt(0.5f);
  return Quaternion{0.0f, h, 0.0f, h};
}

// Position (10, 20, 30), a quarter turn about y, scale 2.
inline ScaledTransform TurnedAndDoubled() { return ScaledTransform(Vec3{10, 20, 30}, QuarterTurnAboutY(), 2.0f); }

}  // namespace qv::test
