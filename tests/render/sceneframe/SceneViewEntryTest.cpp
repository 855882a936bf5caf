// The scene view entry: refusal outside a perspective or orthographic view (statistics untouched),
// the statistics record and its redirection, the gamma update's tolerance and refusals, and the
// defaults of a fresh scene-parameter record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/render/sceneframe/SceneView.h"
#include "engine/render/sceneframe/SceneViewSettings.h"
#include "tests/render/sceneframe/SceneFrameFixture.h"

namespace qv::test {
namespace {

// Drives the scene view entry through the state machine that the base fixture sets up, with frame
// statistics redirected into a record the fixture owns. The record is prefilled, so a test can
// tell a field that was left alone from one that was cleared or counted. The view tests first put
// the machine into a state, then call RenderSceneView or BuildSceneViewSettings and read the
// outcome from the record or the settings. The parameter and gamma tests need no fixture, but the
// gamma test works on state that outlives it and so resets that state at both ends.
class SceneViewEntryTest : public SceneFrameTest {
 protected:
  void SetUp() override {
    SceneFrameTest::SetUp();
    // Fills every byte, so an untouched 32-bit count reads 0xABABABAB. This has to come before the
    // view count is set, or it would overwrite it.
    std::memset(&stats, 0xAB, sizeof(stats));
    stats.views = 7;
    SetFrameStatsTarget(&stats);
  }
  void TearDown() override {
    // The record is a member of the fixture and goes away with it, so the redirection must end
    // here or later frames would write through a dangling pointer.
    SetFrameStatsTarget(nullptr);
    SceneFrameTest::TearDown();
  }

  SceneFrameStats stats;
};

TEST_F(SceneViewEntryTest, RefusedOutsideAPerspectiveOrOrthographicView) {
  const RenderSceneParams params;
  EXPECT_FALSE(RenderSceneView(nullptr, 0, nullptr, params));  // idle
  BindTarget(deferred.Get());
  EXPECT_FALSE(RenderSceneView(nullptr, 0, nullptr, params));  // target bound, no view
  // Asserted rather than expected, because without a screen view the next call would only repeat
  // the case above.
  ASSERT_TRUE(Machine().SetScreenView(NormalisedRect{}));
  EXPECT_FALSE(RenderSceneView(nullptr, 0, nullptr, params));  // screen view
  EXPECT_EQ(stats.views, 7u);
  EXPECT_EQ(stats.counts.sections, 0xABABABABu);
}

TEST_F(SceneViewEntryTest, EachViewCountsIntoTheRedirectedRecord) {
  BindTarget(deferred.Get());
  SetPerspective(RigidTransform());
  const RenderSceneParams params;
  EXPECT_TRUE(RenderSceneView(nullptr, 0, nullptr, params));
  // The view count accumulates across calls, 7 to 8 and then 9, while the counts beside it start
  // afresh with each view.
  EXPECT_EQ(stats.views, 8u);
  // The counts were cleared (0xAB before) and hold what this view did.
  const SceneFrameCounts zero;
  // The reserved bytes held 0xAB, so they match a fresh record only if the clearing covers them
  // too.
  EXPECT_EQ(std::memcmp(stats.counts.reserved, zero.reserved, sizeof(zero.reserved)), 0);
  EXPECT_EQ(stats.counts.sections, 0u);
  EXPECT_EQ(stats.counts.opaqueStages, 1u);
  EXPECT_TRUE(RenderSceneView(nullptr, 0, nullptr, params));
  EXPECT_EQ(stats.views, 9u);
  // With no target given, rendering still succeeds but counts elsewhere, so this record stays at
  // 9.
  SetFrameStatsTarget(nullptr);
  EXPECT_TRUE(RenderSceneView(nullptr, 0, nullptr, params));
  EXPECT_EQ(stats.views, 9u);
  EXPECT_NE(&GetFrameStatsTarget(), &stats);
}

TEST_F(SceneViewEntryTest, ViewPointAndObjectListReachTheSettings) {
  BindTarget(deferred.Get());
  const RigidTransform camera({4.0f, 2.0f, -3.0f}, Quaternion());
  SetPerspective(camera);
  const RenderSceneParams params;
  // One settings object serves all three builds, so the last one also shows that the list flag
  // goes back from 1 to 0 instead of keeping its earlier value.
  SceneViewSettings settings;
  ASSERT_TRUE(BuildSceneViewSettings(nullptr, 0, nullptr, params, settings));
  EXPECT_EQ(settings.viewParams.viewPoint, camera.position);  // no view point: the camera's
  EXPECT_EQ(settings.viewParams.explicitList, 0);
  EXPECT_EQ(settings.subView, 0);
  EXPECT_EQ(settings.target.set.Get(), deferred.Get());

  const Vec3 point{1.0f, 1.0f, 1.0f};
  CSceneObject* objects[2] = {};
  ASSERT_TRUE(BuildSceneViewSettings(objects, 2, &point, params, settings));
  EXPECT_EQ(settings.viewParams.viewPoint, point);
  EXPECT_EQ(settings.viewParams.explicitList, 1);
  EXPECT_EQ(settings.viewParams.objectCount, 2u);
  // Compares addresses: the settings point at the caller's array, which must therefore live as
  // long as they are used.
  EXPECT_EQ(settings.viewParams.objects, objects);

  // One NaN component is enough to discard the whole point; the build still succeeds and takes the
  // camera's position.
  const Vec3 broken{NAN, 0.0f, 0.0f};
  ASSERT_TRUE(BuildSceneViewSettings(nullptr, 5, &broken, params, settings));
  EXPECT_EQ(settings.viewParams.viewPoint, camera.position);
  EXPECT_EQ(settings.viewParams.explicitList, 0);  // a count without a list names nothing
}

TEST(SceneViewParamsTest, NonFiniteValuesFallBackToTheirDefaults) {
  RenderSceneParams p;
  // The plane goes in enabled and must come out disabled, since one of its components is infinite.
  p.clipPlane = {{0.0f, INFINITY, 0.0f, 1.0f}, 1};
  p.values[2] = NAN;
  p.bloom.luminanceWeight = INFINITY;
  p.fog.fogB = NAN;
  // Set beside the broken fogB to show that a bad value is replaced alone, without resetting the
  // record around it.
  p.fog.mode = 1;
  p.depthOfField.nearEnd = -INFINITY;
  p.outdoorLight.direction.y = NAN;
  p.subViews[1].transform.rotation.w = NAN;
  p.subViews[1].scale = 2.0f;
  p.previousFieldOfView[1] = NAN;
  const RenderSceneParams fixed = SanitizeSceneParams(p);
  const RenderSceneParams d;
  EXPECT_EQ(fixed.clipPlane.enable, 0);
  EXPECT_EQ(fixed.values[2], d.values[2]);
  EXPECT_EQ(fixed.bloom.luminanceWeight, d.bloom.luminanceWeight);
  EXPECT_EQ(fixed.fog.fogB, d.fog.fogB);
  EXPECT_EQ(fixed.fog.mode, 1);  // the rest stays as given
  EXPECT_EQ(fixed.depthOfField.nearEnd, d.depthOfField.nearEnd);
  EXPECT_EQ(fixed.outdoorLight.direction, d.outdoorLight.direction);
  EXPECT_EQ(fixed.subViews[1].transform.rotation.w, 1.0f);
  EXPECT_EQ(fixed.subViews[1].scale, 2.0f);
  EXPECT_EQ(fixed.previousFieldOfView[1], 0.0f);
}

// The applier the gamma update calls, recording what it was given.
struct GammaCalls {
  // Apply is passed as a static function with no object behind it, so what it records must be
  // static too, and the test has to zero the count itself.
  static inline int count = 0;
  static inline bool succeed = true;
  static bool Apply(float, float, float) {
    ++count;
    return succeed;
  }
};

TEST(SceneViewGammaTest, AppliesOnlyOutsideTheToleranceAndRetriesAfterAFailure) {
  struct Step {
    float gamma, scale, offset;
    bool succeed;
    bool answer;
    int applied;  // calls so far
  };
  // The rows form one sequence, each starting from the values the earlier rows left stored, so
  // their order matters. From a stored 2.2, a gamma of 2.2005 differs by 0.0005 and makes no call,
  // while an offset of 0.002 against 0 exceeds the tolerance and does. The first row passes
  // despite its gamma of 0 because it equals the stored values.
  static constexpr Step kSteps[] = {
      {0.0f, 0.0f, 0.0f, true, true, 0},  // the start values: nothing to apply
      {2.2f, 1.0f, 0.0f, true, true, 1},     {2.2005f, 1.0f, 0.0f, true, true, 1},  // within 0.001
      {2.2f, 1.0f, 0.002f, false, false, 2},  // the device refuses: nothing stored
      {2.2f, 1.0f, 0.002f, true, true, 3},    // so the same values are tried again
      {-1.0f, 1.0f, 0.0f, true, false, 3},    // a gamma of 0 or less is refused
      {0.0f, 1.0f, 0.0f, true, false, 3},
  };
  // The stored values are shared by the whole process; the first row expects no call only because
  // they start at zero.
  ResetGammaState();
  SetGammaRampApplier(&GammaCalls::Apply);
  GammaCalls::count = 0;
  for (const Step& step : kSteps) {
    // Must be set before the update, which calls Apply and reads this answer on the way.
    GammaCalls::succeed = step.succeed;
    EXPECT_EQ(UpdateGammaRamp(step.gamma, step.scale, step.offset), step.answer)
        << step.gamma << " " << step.offset;
    EXPECT_EQ(GammaCalls::count, step.applied) << step.gamma << " " << step.offset;
  }
  // Detaches the recorder and drops the stored values, so that later tests neither call it nor
  // inherit this gamma.
  SetGammaRampApplier(nullptr);
  ResetGammaState();
}

// Pins the default numbers themselves. The sanitising test compares mostly against a fresh record,
// so it would not notice a changed default.
TEST(RenderSceneParamsTest, FreshRecordHoldsTheDefaults) {
  const RenderSceneParams p;
  EXPECT_EQ(p.clipPlane.enable, 0);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(p.ambientColour, (Vec3{0, 0, 0}));
  EXPECT_EQ(p.values[0], 7.0f);
  EXPECT_EQ(p.values[1], 10000.0f);
  EXPECT_EQ(p.values[2], 1.0f);
  EXPECT_EQ(p.lightDetail, 2u);
  EXPECT_EQ(p.shadowDetail, 2u);
  EXPECT_EQ(p.translucentLightColour, (Vec3{1, 1, 1}));
  EXPECT_EQ(p.translucentFaceScales[1], (Vec3{1, 1, 1}));
  // The switches start on, whereas the enable fields checked in this test start at 0.
  for (uint8_t s : p.switches) EXPECT_EQ(s, 1);
  EXPECT_EQ(p.cameraMotionBlur, 0u);
  EXPECT_EQ(p.velocitySampleScale, 1.0f);
  // Bloom and radial blur.
  EXPECT_EQ(p.bloom.enable, 0);
  EXPECT_EQ(p.bloom.exposure, 4.0f);
  EXPECT_EQ(p.bloom.luminanceWeight, 1.0f);
  EXPECT_EQ(p.bloom.imageBlend, 0.0f);
  EXPECT_EQ(p.bloom.imageWeight, 1.0f);
  EXPECT_EQ(p.bloom.values[1], 2.2f);
  EXPECT_EQ(p.bloom.radialBlurEnable, 0u);
  EXPECT_EQ(p.bloom.filterScale, 0.2f);
  EXPECT_EQ(p.bloom.radialBlurValues[2], 0.95f);
  // Fog.
  EXPECT_EQ(p.fog.mode, 0);
  EXPECT_EQ(p.fog.fogA, 100.0f);
  EXPECT_EQ(p.fog.lightB, 1000.0f);
  EXPECT_EQ(p.fog.fogC, 0.0f);
  EXPECT_EQ(p.fog.lightD, 1.0f);
  EXPECT_EQ(p.fog.lightDirection, (Vec3{0, -1, 0}));
  // Depth of field, box blur, vignette.
  EXPECT_EQ(p.depthOfField.enable, 0);
  EXPECT_EQ(p.depthOfField.farStart, 4000.0f);
  EXPECT_EQ(p.depthOfField.farEnd, 8000.0f);
  EXPECT_EQ(p.depthOfField.farValue, 1.5f);
  EXPECT_EQ(p.depthOfField.nearStart, 160.0f);
  EXPECT_EQ(p.depthOfField.nearEnd, 200.0f);
  EXPECT_EQ(p.depthOfField.nearValue, 14.0f);
  EXPECT_EQ(p.boxBlur.start, 0.8f);
  EXPECT_EQ(p.boxBlur.values[0], 1.5f);
  EXPECT_EQ(p.vignette.end, 1.0f);
  EXPECT_EQ(p.vignette.value, 1.0f);
  EXPECT_EQ(p.vignette.colour, 0u);
  // The outdoor light.
  EXPECT_EQ(p.outdoorLight.enable, 0);
  EXPECT_EQ(p.outdoorLight.cascadeCount, 0);
  EXPECT_EQ(p.outdoorLight.strength, 1.0f);
  EXPECT_EQ(p.outdoorLight.sectionShadowLevels[3], 2);
  EXPECT_EQ(p.outdoorLight.objectShadowLevels[0], 2);
  EXPECT_EQ(p.outdoorLight.splitBlend, 0.95f);
  EXPECT_EQ(p.outdoorLight.depthBias, 0.001f);
  EXPECT_EQ(p.outdoorLight.colour, 0xFF000000u);
  EXPECT_EQ(p.outdoorLight.secondColour, 0xFF000000u);
  for (const RenderSceneParams::Entry& entry : p.subViews) EXPECT_EQ(entry.enable, 0);
  // An identity rotation needs a w of 1; a zeroed quaternion would not be a rotation.
  EXPECT_EQ(p.previousCamera.rotation.w, 1.0f);
  EXPECT_EQ(p.previousFieldOfView[0], 0.0f);
}

}  // namespace
}  // namespace qv::test
