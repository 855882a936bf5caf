// Render-state helpers on the GL device, read back pixel by pixel: a clip plane given in world
// space removes half of a quad, and a depth bias lets the second of two coplanar quads through.

#include <gtest/gtest.h>

#include "engine/render/states/ClipPlanes.h"
#include "engine/render/states/DepthAndFillStates.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "tests/render/targets/GlRenderDevice.h"
#include "tests/render/targets/SetHolder.h"

namespace qv {
namespace {

using devicekit::Format;
using devicekit::RenderState;
using test::kGlBackBufferSize;
using test::SetHolder;

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kSize = kGlBackBufferSize;

class StateGlPixelTest : public test::GlRenderDeviceTest {};

TEST_F(StateGlPixelTest, AClipPlaneRemovesHalfAQuad) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(kSize, kSize, 0x0, Format::A8R8G8B8, set.Slot()));
  // The view-projection doubles x and moves it by -0.5, so the world plane x = 0.25 (kept where
  // x >= 0.25) lies on the screen's centre line; a plane not taken through the inverse transpose
  // would cut elsewhere.
  Matrix4 viewProjection;
  viewProjection.m[0][0] = 2.0f;
  viewProjection.m[0][3] = -0.5f;
  WorldPlane plane;
  plane.normal = Vec3{1.0f, 0.0f, 0.0f};
  plane.distance = 0.25f;
  ASSERT_TRUE(set->Bind(kBlack, IntPair{}, true, 0));
  ASSERT_TRUE(EnableClipPlane(viewProjection, 0, plane));
  UseSolid(1.0f, 0.0f, 0.0f, 1.0f);
  DrawFullScreen();
  ASSERT_TRUE(DisableClipPlane(0));
  ASSERT_TRUE(set->Unbind(IntPair{}, 0));
  std::vector<uint32_t> pixels = ReadPixels(set->GetColorTexture());
  // The columns either side of the plane are left out: the edge belongs to the rasteriser.
  EXPECT_EQ(CountDifferent(pixels, kSize, 0, 0, kSize / 2 - 1, kSize, kBlack), 0u);
  EXPECT_EQ(CountDifferent(pixels, kSize, kSize / 2 + 1, 0, kSize, kSize, kRed), 0u);

  ASSERT_TRUE(set->Bind(kBlack, IntPair{}, true, 0));
  DrawFullScreen();
  ASSERT_TRUE(set->Unbind(IntPair{}, 0));
  pixels = ReadPixels(set->GetColorTexture());
  EXPECT_EQ(CountDifferent(pixels, kSize, 0, 0, kSize, kSize, kRed), 0u)
      << "the disabled plane clips nothing";
}

TEST_F(StateGlPixelTest, ADepthBiasLetsACoplanarQuadThrough) {
  struct Row {
    const char* label;
    float bias;
    uint32_t seen;
  };
  // Without a bias the second quad has the first one's depth and fails LESS everywhere.
  const Row rows[] = {{"NoBias", 0.0f, kRed}, {"TowardsTheEye", -0.0001f, kGreen}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SetHolder set;
    ASSERT_TRUE(CreateRenderTargetSet(kSize, kSize, 0x1, Format::A8R8G8B8, set.Slot()));
    ASSERT_TRUE(set->Bind(kBlack, IntPair{}, true, 0));
    device->SetRenderState(RenderState::ZFunc, devicekit::cmp::kLess);
    ASSERT_TRUE(SetDepthMode(3));
    ASSERT_TRUE(SetDepthBias(0.0f, 0.0f));
    UseSolid(1.0f, 0.0f, 0.0f, 1.0f);
    DrawFullScreen(0.5f);
    ASSERT_TRUE(SetDepthBias(row.bias, 0.0f));
    UseSolid(0.0f, 1.0f, 0.0f, 1.0f);
    DrawFullScreen(0.5f);
    ASSERT_TRUE(SetDepthBias(0.0f, 0.0f));
    ASSERT_TRUE(SetDepthMode(0));
    ASSERT_TRUE(set->Unbind(IntPair{}, 0));
    EXPECT_EQ(CountDifferent(ReadPixels(set->GetColorTexture()), kSize, 0, 0, kSize, kSize, row.seen), 0u);
  }
}

}  // namespace
}  // namespace qv
