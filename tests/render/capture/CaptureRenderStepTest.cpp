/*
 * Checks that CloseCaptureBrackets takes a step from any of four starting states back to
 * kDeviceReady, and that it returns false when a closing call fails. The starting state is written
 * straight into a CRayFunctionStep without any begin calls, so the log holds the closing calls
 * alone.
 */
#include <gtest/gtest.h>

#include "engine/render/capture/CaptureRenderStep.h"
#include "tests/render/capture/RayFunctionStep.h"

namespace qv {
namespace {

using test::CRayFunctionStep;

TEST(CloseCaptureBrackets, EndsWhateverIsOpenInnermostFirst) {
  struct Case {
    RenderMachineState from;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {RenderMachineState::kDeviceReady, {}},
      {RenderMachineState::kInFrame, {"EndFrame"}},
      {RenderMachineState::kTargetBound, {"EndTarget", "EndFrame"}},
      {RenderMachineState::kViewSet, {"EndView", "EndTarget", "EndFrame"}},
  };
  for (const Case& c : cases) {
    CRayFunctionStep step([](const test::ViewRay&) { return 0u; });
    step.state = c.from;
    EXPECT_TRUE(CloseCaptureBrackets(step));
    EXPECT_EQ(step.GetLog(), c.calls);
    EXPECT_EQ(step.GetState(), RenderMachineState::kDeviceReady);
  }
}

TEST(CloseCaptureBrackets, AnEndThatFailsIsReported) {
  CRayFunctionStep step([](const test::ViewRay&) { return 0u; });
  step.state = RenderMachineState::kTargetBound;
  step.FailCall(1);
  EXPECT_FALSE(CloseCaptureBrackets(step));
  // A failed EndTarget leaves the target bound; the state moves on success.
  EXPECT_EQ(step.GetState(), RenderMachineState::kTargetBound);
}

}  // namespace
}  // namespace qv
