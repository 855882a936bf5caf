// The render state machine over the renderer's real device on the null back-end (640 x 480 back
// buffer): a 64 x 48 target set with depth and a last-frame texture, a machine of the test's
// own (the process's one stays idle), and the steps that bring it to each state and back.
#pragma once

#include <gtest/gtest.h>

#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv::test {

inline constexpr uint32_t kSetWidth = 64;
inline constexpr uint32_t kSetHeight = 48;

class StateMachineTest : public NullRenderDeviceTest {
 protected:
  void SetUp() override {
    NullRenderDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CreateRenderTargetSet(kSetWidth, kSetHeight, target_flags::kDepth | target_flags::kLastFrame,
                                      devicekit::Format::A8R8G8B8, set.Slot()));
    ASSERT_TRUE(CreateEmptyRenderTargetSet(empty.Slot()));
  }

  void TearDown() override {
    Unwind();
    machine = CRenderStateMachine();  // its target reference goes before the device does
    set.Reset();
    empty.Reset();
    NullRenderDeviceTest::TearDown();
  }

  // Brings the machine from idle up to `state` with valid steps.
  void Reach(RenderMachineState state) {
    const auto target = static_cast<uint32_t>(state);
    if (target >= 1) {
      ASSERT_TRUE(machine.BeginDevice(1));
    }
    if (target >= 2) {
      ASSERT_TRUE(machine.BeginFrame(1.5));
    }
    if (target >= 3) {
      ASSERT_TRUE(machine.SetTarget(set.Get(), 0, 0, IntPair{}, 0));
    }
    if (target >= 4) {
      ASSERT_TRUE(machine.SetScreenView(NormalisedRect{}));
    }
    ASSERT_EQ(machine.GetState(), state);
  }

  // Back to idle, whatever the state.
  void Unwind() {
    if (machine.GetState() == RenderMachineState::kViewSet) {
      EXPECT_TRUE(machine.EndView());
    }
    if (machine.GetState() == RenderMachineState::kTargetBound) {
      EXPECT_TRUE(machine.EndTarget(0));
    }
    if (machine.GetState() == RenderMachineState::kInFrame) {
      EXPECT_TRUE(machine.EndFrame());
    }
    if (machine.GetState() == RenderMachineState::kDeviceReady) {
      EXPECT_TRUE(machine.EndDevice());
    }
    EXPECT_EQ(machine.GetState(), RenderMachineState::kIdle);
  }

  // Public: table cases reach them through a fixture reference.
 public:
  using NullRenderDeviceTest::device;
  SetHolder set;
  SetHolder empty;  // a set without targets: every bind of it fails
  CRenderStateMachine machine;
};

}  // namespace qv::test
