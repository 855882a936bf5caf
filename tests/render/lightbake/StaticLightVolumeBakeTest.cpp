// The static-light-volume bake through an injected render step whose colour is a function of the
// view ray: the file's layout and record order read back by the independent reader, each
// direction's record against what the ray function sends from that direction, the scale rule
// through the bloom block, the refusals, and a failure at every step of the render.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/render/lightbake/LightBake.h"
#include "tests/render/capture/RayFunctionStep.h"
#include "tests/render/lightbake/LightBakeTestSupport.h"

namespace qv::test {
namespace {

constexpr uint32_t kFaceSize = 8;
const Vec3 kHalf{100.0f, 50.0f, 25.0f};
const RigidTransform kVolume(Vec3{1000.0f, 20.0f, -300.0f}, Quaternion{});

// Each channel tells one axis's sign: red x < 0, green y < 0, blue z < 0; alpha 0 (scale 1).
uint32_t AxisSignColour(const ViewRay& ray) {
  return (ray.direction.x < 0 ? 0xFF0000u : 0u) | (ray.direction.y < 0 ? 0x00FF00u : 0u) |
         (ray.direction.z < 0 ? 0x0000FFu : 0u);
}

class StaticLightVolumeBakeTest : public LightBakeFolderTest {
 protected:
  bool Bake(ICaptureRenderStep& step, const RenderSceneParams& params, const char* name,
            BakeGridSize grid = {2, 2, 2}, uint32_t faceSize = kFaceSize) {
    return CStaticLightVolumeBaker::Bake(step, kVolume, kHalf, grid, faceSize, 1.0f, 5000.0f, params, name);
  }
};

// Light from a negative direction has its own axis's channel full and the others half (the faces
// that feed it see both signs of the other axes equally); from a positive one, its own channel 0.
TEST_F(StaticLightVolumeBakeTest, EachDirectionRecordsTheLightArrivingFromIt) {
  CRayFunctionStep step(&AxisSignColour);
  ASSERT_TRUE(Bake(step, RenderSceneParams{}, "bakes\\rooms.slv"));
  EXPECT_EQ(step.GetState(), RenderMachineState::kDeviceReady);
  EXPECT_EQ(step.GetTargetsHeld(), 0);
  EXPECT_EQ(step.GetFlags(), 223u);

  EXPECT_EQ(UserBytes("bakes/rooms.sldv").size(), 596u);
  tools::slvd::File file;
  ASSERT_TRUE(ReadSlvd("bakes/rooms.sldv", file));
  ASSERT_EQ(file.x, 2u);
  ASSERT_EQ(file.y, 2u);
  ASSERT_EQ(file.z, 2u);
  for (const tools::slvd::Record& record : file.records) {
    for (uint32_t d = 0; d < 6; ++d) {
      SCOPED_TRACE(tools::slvd::DirectionName(d));
      const float own = d < 3 ? 1.0f : 0.0f;
      const float channels[3] = {record.light[d].r, record.light[d].g, record.light[d].b};
      for (uint32_t axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(channels[axis], axis == d % 3 ? own : 0.5f, 1e-4) << "channel " << axis;
      }
    }
  }

  // One frame per grid point, x fastest, with six 90-degree views from the point, the faces in
  // record order.
  ASSERT_EQ(step.views.size(), 48u);
  const Vec3 forward[6] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (uint32_t point = 0; point < 8; ++point) {
    const Vec3 corner{point & 1 ? kHalf.x : -kHalf.x, point & 2 ? kHalf.y : -kHalf.y,
                      point & 4 ? kHalf.z : -kHalf.z};
    const Vec3 expected = kVolume.position + corner;
    for (uint32_t f = 0; f < 6; ++f) {
      const CaptureView& view = step.views[point * 6 + f];
      EXPECT_NEAR(view.camera.position.Distance(expected), 0.0f, 1e-3) << point << "/" << f;
      EXPECT_NEAR(view.camera.rotation.GetForward().Distance(forward[f]), 0.0f, 1e-5) << f;
      EXPECT_EQ(view.size.x, 1.0f);
      EXPECT_EQ(view.rect.right, static_cast<int32_t>(kFaceSize));
      EXPECT_EQ(view.mode, ViewMode::kPerspective);
    }
  }
}

// A grey scene at full alpha is brighter than its stored colour: the scale lifts every pixel to
// alpha x q, so every record holds q = exposure / luminance weight.
TEST_F(StaticLightVolumeBakeTest, FullAlphaLiftsTheColourToTheLuminanceDivisor) {
  const struct { float exposure, weight, expected; } cases[] = {{4.0f, 1.0f, 4.0f}, {3.0f, 1.5f, 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    CRayFunctionStep step([](const ViewRay&) { return 0xFF808080u; });
    RenderSceneParams params;
    params.bloom.exposure = c.exposure;
    params.bloom.luminanceWeight = c.weight;
    ASSERT_TRUE(Bake(step, params, "grey"));
    tools::slvd::File file;
    ASSERT_TRUE(ReadSlvd("grey.sldv", file));
    for (const tools::slvd::Record& record : file.records) {
      for (const tools::slvd::Colour& colour : record.light) {
        EXPECT_NEAR(colour.r, c.expected, 1e-4);
        EXPECT_NEAR(colour.g, c.expected, 1e-4);
        EXPECT_NEAR(colour.b, c.expected, 1e-4);
      }
    }
  }
}

TEST_F(StaticLightVolumeBakeTest, RefusalsMakeNothing) {
  RenderSceneParams noExposure;
  noExposure.bloom.exposure = 0.0f;
  RenderSceneParams noWeight;
  noWeight.bloom.luminanceWeight = -1.0f;
  const struct {
    const char* what;
    BakeGridSize grid;
    uint32_t faceSize;
    RenderSceneParams params;
    const char* name;
    RenderMachineState state;
  } cases[] = {
      {"grid x of 1", {1, 2, 2}, kFaceSize, {}, "refused", RenderMachineState::kDeviceReady},
      {"grid y of 0", {2, 0, 2}, kFaceSize, {}, "refused", RenderMachineState::kDeviceReady},
      {"grid z of 1", {2, 2, 1}, kFaceSize, {}, "refused", RenderMachineState::kDeviceReady},
      {"face size 1", {2, 2, 2}, 1, {}, "refused", RenderMachineState::kDeviceReady},
      {"face size beyond any texture", {2, 2, 2}, 1u << 20, {}, "refused", RenderMachineState::kDeviceReady},
      {"exposure 0", {2, 2, 2}, kFaceSize, noExposure, "refused", RenderMachineState::kDeviceReady},
      {"luminance weight below 0",
       {2, 2, 2},
       kFaceSize,
       noWeight,
       "refused",
       RenderMachineState::kDeviceReady},
      {"name above the user folder",
       {2, 2, 2},
       kFaceSize,
       {},
       "..\\refused",
       RenderMachineState::kDeviceReady},
      {"drive name", {2, 2, 2}, kFaceSize, {}, "C:\\refused", RenderMachineState::kDeviceReady},
      {"no name", {2, 2, 2}, kFaceSize, {}, nullptr, RenderMachineState::kDeviceReady},
      {"inside a frame", {2, 2, 2}, kFaceSize, {}, "refused", RenderMachineState::kInFrame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CRayFunctionStep step(&AxisSignColour);
    step.state = c.state;
    EXPECT_FALSE(Bake(step, c.params, c.name, c.grid, c.faceSize));
    EXPECT_EQ(step.GetCallCount(), 0u);
    EXPECT_EQ(step.state, c.state);
    EXPECT_FALSE(folder.Exists("user/refused.sldv"));
    EXPECT_FALSE(folder.Exists("refused.sldv"));
  }
}

// A failure at any call of the render leaves the step device-ready without a target, and no file
// (an earlier bake of the name is kept as it was).
TEST_F(StaticLightVolumeBakeTest, AFailureAtAnyStepClosesWhatItOpenedAndKeepsTheEarlierFile) {
  CRayFunctionStep first(&AxisSignColour);
  ASSERT_TRUE(Bake(first, RenderSceneParams{}, "rooms"));
  const std::vector<uint8_t> before = UserBytes("rooms.sldv");
  const uint32_t calls = first.GetCallCount();
  ASSERT_GT(calls, 48u * 4);
  for (uint32_t n = 1; n <= calls; ++n) {
    CRayFunctionStep step([](const ViewRay&) { return 0xFF204060u; });
    step.FailCall(n);
    EXPECT_FALSE(Bake(step, RenderSceneParams{}, "rooms")) << "call " << n;
    EXPECT_EQ(step.state, RenderMachineState::kDeviceReady) << "call " << n;
    EXPECT_EQ(step.GetTargetsHeld(), 0) << "call " << n;
    ASSERT_EQ(UserBytes("rooms.sldv"), before) << "call " << n;
  }
}

}  // namespace
}  // namespace qv::test
