// The light-bake tool's slots through an injected render step: sizes refused by Create, a polygon
// sampled and its lightmap written as DDS to the caller's name (read back through the texture
// images), names leaving the user folder refused with the grid kept, and render failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/stream/Stream.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/lightbake/LightBake.h"
#include "tests/render/capture/RayFunctionStep.h"
#include "tests/render/lightbake/LightBakeTestSupport.h"

namespace qv::test {
namespace {

// Red where the ray starts at x < 0, blue elsewhere, opaque.
uint32_t RedWestBlueEast(const ViewRay& ray) { return ray.origin.x < 0.0f ? 0xFFFF0000u : 0xFF0000FFu; }

// A 2 x 2 floor at y = 0, its texture coordinates running with x and z.
const LightBakeVertex kFloor[4] = {
    {{-1, 0, -1}, 0, 0}, {{-1, 0, 1}, 0, 1}, {{1, 0, 1}, 1, 1}, {{1, 0, -1}, 1, 0}};

class LightBakeToolTest : public LightBakeFolderTest {
 protected:
  LightBakeToolTest()
      : tool([this] {
          auto made = std::make_unique<CRayFunctionStep>(colour);
          step = made.get();
          if (failAt != 0) made->FailCall(failAt);
          return made;
        }) {}

  // The written DDS's level 0 pixel (x, y) as 0xAARRGGBB, and its level count.
  bool ReadLightMap(const std::string& relative, CTextureImage& image) {
    const std::vector<uint8_t> bytes = UserBytes(relative);
    if (bytes.empty()) return false;
    StreamInPtr in(CreateMemoryStreamIn(bytes.data(), bytes.size()));
    return in != nullptr && LoadTextureImageDds(*in, image);
  }
  static uint32_t Pixel(const CTextureImage& image, uint32_t x, uint32_t y) {
    uint32_t w = 0, h = 0, rowBytes = 0;
    void* data = nullptr;
    if (!image.GetLevel(0, 0, &w, &h, &rowBytes, &data)) return 0xDEADBEEF;
    const uint8_t* p = static_cast<const uint8_t*>(data) + y * rowBytes + x * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  }

  RayColourFunction colour = &RedWestBlueEast;
  uint32_t failAt = 0;
  CRayFunctionStep* step = nullptr;
  CStaticLightVolumeBaker tool;
};

TEST_F(LightBakeToolTest, CreateRefusesSizesUnderTwoOrBeyondAnyTexture) {
  const uint32_t refused[][3] = {{1, 4, 16}, {4, 1, 16},        {4, 4, 1},
                                 {0, 0, 0},  {1u << 20, 4, 16}, {4, 4, 1u << 20}};
  for (const auto& size : refused) EXPECT_EQ(tool.Create(size[0], size[1], size[2]), nullptr) << size[0];
  LightBakeState* state = tool.Create(2, 2, 2);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(step->GetWidth(), 2u);
  EXPECT_EQ(step->GetFlags(), 223u);
  tool.Destroy(state);
  tool.Destroy(nullptr);
}

// The floor's west half is red, its east half blue: the lightmap's columns follow its texture
// coordinates (u with x), whichever way the view onto the floor turned out.
TEST_F(LightBakeToolTest, SampledPolygonLandsInTheLightMapWrittenToTheCallersName) {
  LightBakeState* state = tool.Create(4, 4, 16);
  ASSERT_NE(state, nullptr);
  RenderSceneParams params;
  params.cameraMotionBlur = 1;
  tool.Sample(state, params, 10.0f, 0.0f, 100.0f, 4, kFloor);
  ASSERT_EQ(step->views.size(), 1u);
  const CaptureView& view = step->views[0];
  EXPECT_EQ(view.mode, ViewMode::kOrthographic);
  EXPECT_FLOAT_EQ(view.size.x, 1.0f);
  EXPECT_FLOAT_EQ(view.size.y, 1.0f);
  EXPECT_FLOAT_EQ(view.nearZ, -10.0f);
  EXPECT_FLOAT_EQ(view.farZ, 90.0f);
  // The floor winds about +y: the camera sits 10 below its centre and looks down, away from it.
  EXPECT_NEAR(view.camera.position.Distance(Vec3{0, -10, 0}), 0.0f, 1e-5);
  EXPECT_NEAR(view.camera.rotation.GetForward().Distance(Vec3{0, -1, 0}), 0.0f, 1e-5);
  EXPECT_EQ(step->state, RenderMachineState::kDeviceReady);

  // A name that leaves the user folder is refused and the grid kept for the next Write.
  EXPECT_FALSE(tool.Write(state, 1, false, "..\\maps\\floor.dds"));
  ASSERT_TRUE(tool.Write(state, 1, false, "maps\\floor.dds"));
  CTextureImage image;
  ASSERT_TRUE(ReadLightMap("maps/floor.dds", image));
  EXPECT_EQ(image.GetLevelCount(), 1u);
  for (uint32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(Pixel(image, 0, y), 0xFFFF0000u) << y;
    EXPECT_EQ(Pixel(image, 1, y), 0xFFFF0000u) << y;
    EXPECT_EQ(Pixel(image, 3, y), 0xFF0000FFu) << y;
  }

  // The grid was cleared by the write: the next lightmap is black unless sampled again.
  ASSERT_TRUE(tool.Write(state, 0, true, "maps\\empty.dds"));
  CTextureImage empty;
  ASSERT_TRUE(ReadLightMap("maps/empty.dds", empty));
  EXPECT_EQ(empty.GetLevelCount(), 3u);  // 4 x 4, 2 x 2, 1 x 1
  EXPECT_EQ(Pixel(empty, 2, 2), 0u);
  tool.Destroy(state);
}

// Grid cells no triangle reached are filled from their neighbours, one ring per pass.
TEST_F(LightBakeToolTest, DilationFillsCellsBeyondThePolygon) {
  colour = [](const ViewRay&) { return 0xFF00FF00u; };
  LightBakeState* state = tool.Create(8, 2, 16);
  ASSERT_NE(state, nullptr);
  // The floor's texture coordinates cover the left quarter of the lightmap: cells 0-2 of 8.
  LightBakeVertex quarter[4];
  for (int i = 0; i < 4; ++i) quarter[i] = {kFloor[i].position, kFloor[i].u * 0.25f, kFloor[i].v};
  tool.Sample(state, RenderSceneParams{}, 1.0f, 0.0f, 10.0f, 4, quarter);
  ASSERT_TRUE(tool.Write(state, 2, false, "strip.dds"));
  CTextureImage image;
  ASSERT_TRUE(ReadLightMap("strip.dds", image));
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel(image, x, 0), x < 5 ? 0xFF00FF00u : 0u) << x;
  tool.Destroy(state);
}

// The pass count comes from the caller: any count beyond what can still fill a cell gives the same
// lightmap as that many passes, and returns rather than walking the grid billions of times.
TEST_F(LightBakeToolTest, DilationStopsOnceAPassFillsNothing) {
  colour = [](const ViewRay&) { return 0xFF00FF00u; };
  LightBakeState* state = tool.Create(64, 64, 16);
  ASSERT_NE(state, nullptr);
  LightBakeVertex corner[4];
  for (int i = 0; i < 4; ++i) corner[i] = {kFloor[i].position, kFloor[i].u / 32.0f, kFloor[i].v / 32.0f};
  tool.Sample(state, RenderSceneParams{}, 1.0f, 0.0f, 10.0f, 4, corner);
  ASSERT_TRUE(tool.Write(state, 0xFFFFFFFFu, false, "filled.dds"));
  CTextureImage image;
  ASSERT_TRUE(ReadLightMap("filled.dds", image));
  EXPECT_EQ(Pixel(image, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(Pixel(image, 63, 63), 0xFF00FF00u);
  // An empty grid has nothing to spread: as many passes leave it black.
  ASSERT_TRUE(tool.Write(state, 0xFFFFFFFFu, false, "black.dds"));
  ASSERT_TRUE(ReadLightMap("black.dds", image));
  EXPECT_EQ(Pixel(image, 63, 63), 0u);
  tool.Destroy(state);
}

// Called while a frame of someone else's is open (state 2 to 4), Sample draws nothing and leaves
// that frame's brackets as they were: closing them would end the caller's view, target or frame.
TEST_F(LightBakeToolTest, InsideAFrameSampleLeavesTheFramesBracketsOpen) {
  LightBakeState* state = tool.Create(4, 4, 8);
  ASSERT_NE(state, nullptr);
  for (RenderMachineState open :
       {RenderMachineState::kInFrame, RenderMachineState::kTargetBound, RenderMachineState::kViewSet}) {
    step->state = open;
    tool.Sample(state, RenderSceneParams{}, 1.0f, 0.0f, 10.0f, 4, kFloor);
    EXPECT_EQ(step->state, open) << static_cast<int>(open);
    EXPECT_EQ(step->GetDrawnViewCount(), 0u) << static_cast<int>(open);
  }
  step->state = RenderMachineState::kDeviceReady;
  tool.Destroy(state);
}

TEST_F(LightBakeToolTest, NothingIsSampledFromFewVerticesOrAFailingRender) {
  LightBakeState* state = tool.Create(4, 4, 8);
  ASSERT_NE(state, nullptr);
  tool.Sample(state, RenderSceneParams{}, 1.0f, 0.0f, 10.0f, 2, kFloor);
  tool.Sample(state, RenderSceneParams{}, 1.0f, 0.0f, 10.0f, 4, nullptr);
  tool.Sample(nullptr, RenderSceneParams{}, 1.0f, 0.0f, 10.0f, 4, kFloor);
  EXPECT_EQ(step->GetCallCount(), 1u);  // CreateTarget only
  for (uint32_t n = 1; n <= 8; ++n) {
    step->FailCall(n);
    tool.Sample(state, RenderSceneParams{}, 1.0f, 0.0f, 10.0f, 4, kFloor);
    EXPECT_EQ(step->state, RenderMachineState::kDeviceReady) << n;
  }
  ASSERT_TRUE(tool.Write(state, 0, false, "failed.dds"));
  CTextureImage image;
  ASSERT_TRUE(ReadLightMap("failed.dds", image));
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(Pixel(image, x, y), 0u);
  }
  tool.Destroy(state);
}

}  // namespace
}  // namespace qv::test
