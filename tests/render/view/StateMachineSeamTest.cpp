// The renderer's start-up and stop reach the process's state machine through the default render
// services: the device state begins with the threaded flag and ends again.

#include <gtest/gtest.h>

#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {
namespace {

TEST(StateMachineSeamTest, TheDefaultStepsBeginAndEndTheDeviceStateWithTheThreadedFlag) {
  CRenderStateMachine& machine = GetRenderStateMachine();
  ASSERT_EQ(machine.GetState(), RenderMachineState::kIdle);
  IRenderServiceSteps& steps = GetStandInRenderServiceSteps();
  for (const bool threaded : {true, false}) {
    EXPECT_TRUE(steps.BeginStateMachineDevice(threaded));
    EXPECT_EQ(machine.GetState(), RenderMachineState::kDeviceReady);
    EXPECT_EQ(machine.GetDeviceFlags(), threaded ? 1 : 0);
    EXPECT_FALSE(steps.BeginStateMachineDevice(threaded)) << "begun already";
    steps.EndStateMachineDevice();
    EXPECT_EQ(machine.GetState(), RenderMachineState::kIdle);
  }
}

}  // namespace
}  // namespace qv
