// The sample's frame on the null device through the process's renderer, as the game draws it: the
// sample archive's arena loaded, the sample scene made through the renderer interface, and the
// game's frame from the player's first camera with the scene's parameters. The run report's
// scene frame line then counts every light (the sun too) and a shadow slot for each cascade, the
// spot light and the sun's shaft through the door.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/render/scenereport/SceneFrameReport.h"
#include "game/GameCamera.h"
#include "game/GameFrame.h"
#include "game/GameHud.h"
#include "game/SampleScene.h"
#include "tests/render/renderer/ArenaSceneFixture.h"

namespace game {
namespace {

struct SceneFrameLine {
  uint32_t views = 0;
  uint32_t passes = 0;
  uint32_t draws = 0;
  uint32_t lights = 0;
  uint32_t shadowSlots = 0;
};

// "[render] scene frame N: V view(s), P passes, D draws, L lights, S shadow slots".
bool ParseSceneFrameLine(const std::string& line, SceneFrameLine* out) {
  unsigned frame = 0;
  return std::sscanf(line.c_str(),
                     "[render] scene frame %u: %u view(s), %u passes, %u draws, %u lights, %u shadow slots",
                     &frame, &out->views, &out->passes, &out->draws, &out->lights, &out->shadowSlots) == 6;
}

class SampleSceneFrameTest : public qv::test::ArenaSceneTest {
 protected:
  void SetUp() override {
    qv::ClearSceneFrameReport();
    ASSERT_TRUE(StartRenderer(qv::DeviceBackendKind::kNull));
    LoadArena();
    scene.Start(&renderer, nullptr);
    frame.SetSceneParams(scene.GetParams());
  }
  void TearDown() override {
    scene.Stop();
    ArenaSceneTest::TearDown();
    qv::ClearSceneFrameReport();
  }

  // One frame of the game's, presented and drawn; the scene frame line it left.
  SceneFrameLine DrawGameFrame() {
    EXPECT_TRUE(frame.Draw(renderer, nullptr, FollowCamera(qv::Vec3{}, qv::Vec3{0.0f, 0.0f, 1.0f}), {}, hud,
                           0.0f, 0xff204060u));
    renderer.Present(0);
    renderer.Sync();
    SceneFrameLine line;
    EXPECT_TRUE(ParseSceneFrameLine(qv::FormatSceneFrameReport(), &line)) << qv::FormatSceneFrameReport();
    return line;
  }

  CSampleScene scene;
  CGameHud hud;  // not started: the frame draws no HUD without draw primitives
  CGameFrame frame;
};

TEST_F(SampleSceneFrameTest, TheGamesFrameCountsEveryLightAndAShadowSlotForEachCascadeAndShadowedLight) {
  ASSERT_EQ(scene.GetLightCount(), 4u);
  ASSERT_TRUE(scene.HasGlassPane());
  // The lights' materials and the arena's meshes (the casters) load as the first frames ask for
  // them.
  constexpr uint32_t kLights = 5;  // the sun, two point lights, the spot light, the sun's shaft
  constexpr uint32_t kSlots = 5;   // three cascades, the spot light's map and the shaft's
  SceneFrameLine line;
  for (int i = 0; i < kMostLoadFrames && (line.lights < kLights || line.shadowSlots < kSlots); ++i) {
    line = DrawGameFrame();
  }
  EXPECT_EQ(line.views, 1u);
  EXPECT_EQ(line.lights, kLights);
  EXPECT_EQ(line.shadowSlots, kSlots);
  EXPECT_GT(line.passes, 0u);
  EXPECT_GT(line.draws, 0u);
}

}  // namespace
}  // namespace game
