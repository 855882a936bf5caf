// Point lights over the south room's floor, drawn through the whole scene frame on GL and probed
// on the floor (no ambient, no outdoor light, no specular colour). Each probe pixel is compared
// with the light the point light's pass documents: N.L times (1 - distance / range)^2 of the
// light's colour, on the floor's sRGB colour read as linear and written back as sRGB. So a light's
// centre is brighter than its rim and beyond its range is black; the same floor points read the
// same with the eye inside the light's volume and outside it; two overlapping lights add.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/render/pixels/ScenePixelsFixture.h"

namespace qv::test {
namespace {

// Where the lights stand: over the south room's west half, clear of the crates.
constexpr Vec3 kFoot{-500.0f, 0.0f, -600.0f};
constexpr float kLightHeight = 100.0f;
constexpr float kRange = 300.0f;
// Per channel, what a probe may differ from the oracle by (rounding and interpolation).
constexpr float kTolerance = 3.0f;

// Looking at the foot from `back` units south of it, `up` units above the floor.
ProbeView FootView(float back, float up) {
  ProbeView view;
  view.camera.position = Vec3{kFoot.x, up, kFoot.z - back};
  view.camera.rotation = YawPitch(0.0f, std::atan2(up, back));
  return view;
}

// A white point light's linear light on the floor point p.
float PointLightOnFloor(const Vec3& light, float range, const Vec3& p) {
  const float dx = light.x - p.x;
  const float dy = light.y - p.y;
  const float dz = light.z - p.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float falloff = std::clamp(1.0f - d / range, 0.0f, 1.0f);
  return falloff * falloff * std::max(dy / d, 0.0f);
}

class LightPixelsTest : public ScenePixelsTest {
 protected:
  // The pixel nearest where floor point (x, z) lands, and the floor point its centre sees.
  struct Probe {
    int x = 0;
    int y = 0;
    Vec3 floor;
  };
  static Probe ProbeAt(const ProbeView& view, float x, float z) {
    const Vec3 at = Project(view, Vec3{x, 0.0f, z});
    Probe probe;
    probe.x = static_cast<int>(std::lround(at.x));
    probe.y = static_cast<int>(std::lround(at.y));
    probe.floor = PointOnFloorAt(view, float(probe.x), float(probe.y));
    EXPECT_TRUE(probe.x >= 0 && probe.y >= 0 && probe.x < int(kImageWidth) && probe.y < int(kImageHeight))
        << "floor point (" << x << ", " << z << ") is out of view";
    return probe;
  }

  // Each channel of the probe's pixel within the tolerance of the floor under `light`.
  static void ExpectLit(const PixelImage& image, const Probe& probe, float light, const char* what) {
    const Vec3 expected = LitBytes(kFloorColour, light);
    const Vec3 got = image.Mean(float(probe.x), float(probe.y), 0);
    EXPECT_NEAR(got.x, expected.x, kTolerance) << what << " red at (" << probe.x << ", " << probe.y << ")";
    EXPECT_NEAR(got.y, expected.y, kTolerance) << what << " green at (" << probe.x << ", " << probe.y << ")";
    EXPECT_NEAR(got.z, expected.z, kTolerance) << what << " blue at (" << probe.x << ", " << probe.y << ")";
  }
};

TEST_F(LightPixelsTest, APointLightIsBrightestAtItsCentreFadingToBlackAtItsRange) {
  const Vec3 light{kFoot.x, kLightHeight, kFoot.z};
  AddPointLight(light, kRange);
  const ProbeView view = FootView(500.0f, 220.0f);
  DrawViewUntilLoaded(view, DarkSceneParams(), 1);
  ASSERT_FALSE(HasFatalFailure());
  const PixelImage image = Draw(view, DarkSceneParams());
  ASSERT_FALSE(HasFatalFailure());

  // From the foot westwards and northwards, past the range.
  float previous = 1e9f;
  for (float out : {0.0f, 60.0f, 120.0f, 180.0f, 240.0f, 330.0f}) {
    for (const Probe& probe :
         {ProbeAt(view, kFoot.x - out, kFoot.z), ProbeAt(view, kFoot.x, kFoot.z + out)}) {
      SCOPED_TRACE(testing::Message() << out << " units from the foot");
      ExpectLit(image, probe, PointLightOnFloor(light, kRange, probe.floor), "lit floor");
    }
    const Probe west = ProbeAt(view, kFoot.x - out, kFoot.z);
    const float luma = image.Luma(float(west.x), float(west.y), 0);
    if (out > 0.0f && out < 300.0f) EXPECT_LT(luma, previous) << out << " units out is not darker";
    previous = luma;
  }
  EXPECT_EQ(image.Luma(float(ProbeAt(view, kFoot.x - 330.0f, kFoot.z).x),
                       float(ProbeAt(view, kFoot.x - 330.0f, kFoot.z).y), 0),
            0.0f)
      << "beyond the range";
}

// Inside the volume the light draws with the inside states (back faces, no near-plane clipping);
// outside with the outside states. The floor must not care which.
TEST_F(LightPixelsTest, TheSameFloorPointsReadTheSameWithTheEyeInsideAndOutsideTheVolume) {
  const Vec3 light{kFoot.x, kLightHeight, kFoot.z};
  AddPointLight(light, kRange);
  struct Eye {
    const char* what;
    ProbeView view;
  };
  const Eye eyes[] = {{"eye inside", FootView(150.0f, 220.0f)}, {"eye outside", FootView(540.0f, 220.0f)}};
  // Inside: 192 units from the light, well within its range; outside: 553 units away (the south
  // wall's inside is 560 units behind the foot).
  DrawViewUntilLoaded(eyes[0].view, DarkSceneParams(), 1);
  ASSERT_FALSE(HasFatalFailure());
  const float offsets[][2] = {{0, 0}, {-80, 0}, {80, 0}, {0, -80}, {0, 100}, {-120, 60}, {100, -60}};
  for (int e = 0; e < 2; ++e) {
    SCOPED_TRACE(eyes[e].what);
    const PixelImage image = Draw(eyes[e].view, DarkSceneParams());
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& offset : offsets) {
      const Probe probe = ProbeAt(eyes[e].view, kFoot.x + offset[0], kFoot.z + offset[1]);
      ExpectLit(image, probe, PointLightOnFloor(light, kRange, probe.floor), eyes[e].what);
    }
  }
}

// A light that receives shadows but has no map of its own reads the outdoor light's screen-space
// mask. Where no mask was drawn this view (shadows off, or no outdoor cascades) it is lit in full.
TEST_F(LightPixelsTest, AShadowReceivingLightIsLitInFullWhereNoShadowMaskWasDrawn) {
  const Vec3 light{kFoot.x, kLightHeight, kFoot.z};
  AddPointLight(light, kRange, 1);
  const ProbeView view = FootView(500.0f, 220.0f);
  DrawViewUntilLoaded(view, DarkSceneParams(), 1);
  ASSERT_FALSE(HasFatalFailure());
  for (const char* drawShadows : {"1", "0"}) {
    SCOPED_TRACE(testing::Message() << "DrawShadows " << drawShadows << ", no outdoor light");
    // Between frames: the render thread reads the value only while it draws one.
    values.values["DrawShadows"] = drawShadows;
    const PixelImage image = Draw(view, DarkSceneParams());
    ASSERT_FALSE(HasFatalFailure());
    for (float out : {0.0f, 100.0f, 200.0f}) {
      const Probe probe = ProbeAt(view, kFoot.x - out, kFoot.z);
      ExpectLit(image, probe, PointLightOnFloor(light, kRange, probe.floor), "shadow receiver");
    }
  }
}

TEST_F(LightPixelsTest, TwoOverlappingLightsAdd) {
  const Vec3 west{kFoot.x - 120.0f, kLightHeight, kFoot.z};
  const Vec3 east{kFoot.x + 120.0f, kLightHeight, kFoot.z};
  AddPointLight(west, kRange);
  AddPointLight(east, kRange);
  const ProbeView view = FootView(500.0f, 220.0f);
  DrawViewUntilLoaded(view, DarkSceneParams(), 2);
  ASSERT_FALSE(HasFatalFailure());
  const PixelImage image = Draw(view, DarkSceneParams());
  ASSERT_FALSE(HasFatalFailure());

  // Across both discs: where only one reaches, where both do, and the middle where each gives the
  // same and the sum is twice either.
  for (float x : {-400.0f, -200.0f, -120.0f, -60.0f, 0.0f, 60.0f, 120.0f, 200.0f, 400.0f}) {
    const Probe probe = ProbeAt(view, kFoot.x + x, kFoot.z + 40.0f);
    const float a = PointLightOnFloor(west, kRange, probe.floor);
    const float b = PointLightOnFloor(east, kRange, probe.floor);
    SCOPED_TRACE(testing::Message() << "x " << x << ": west " << a << ", east " << b);
    ExpectLit(image, probe, a + b, "both lights");
    if (a > 0.1f && b > 0.1f) {
      // Where both reach, the pixel is clearly brighter than either light alone would make it.
      const Vec3 got = image.Mean(float(probe.x), float(probe.y), 0);
      EXPECT_GT(got.x, LitBytes(kFloorColour, std::max(a, b)).x + kTolerance);
    }
  }
}

}  // namespace
}  // namespace qv::test
