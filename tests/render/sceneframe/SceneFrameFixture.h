// The scene view entry over the renderer's real device on the null back-end: the process's state
// machine brought to a view of a 64 x 48 target set (with the scene buffers and linear depth of a
// deferred layout, or without them), the null device's call log, and the machine unwound again
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv::test {

class SceneFrameTest : public NullRenderDeviceTest {
 protected:
  static constexpr uint32_t kWidth = 64;
  static constexpr uint32_t kHeight = 48;

  void SetUp() override {
    NullRenderDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    const uint32_t deferredFlags =
        target_flags::kDepth | target_flags::kSceneBuffers | target_flags::kLinearDepth;
    ASSERT_TRUE(
        CreateRenderTargetSet(kWidth, kHeight, deferredFlags, devicekit::Format::A8R8G8B8, deferred.Slot()));
    ASSERT_TRUE(CreateRenderTargetSet(kWidth, kHeight, target_flags::kDepth, devicekit::Format::A8R8G8B8,
                                      plain.Slot()));
  }

  void TearDown() override {
    Unwind();
    deferred.Reset();
    plain.Reset();
    NullRenderDeviceTest::TearDown();
  }

  CRenderStateMachine& Machine() { return GetRenderStateMachine(); }

  // Device, frame and target bound (state 3).
  void BindTarget(CRenderTargetSet* set) {
    ASSERT_TRUE(Machine().BeginDevice(1));
    ASSERT_TRUE(Machine().BeginFrame(1.0));
    ASSERT_TRUE(Machine().SetTarget(set, 0, 0, IntPair{}, 0));
  }

  // A perspective view from `camera` over the whole target.
  void SetPerspective(const RigidTransform& camera) {
    ASSERT_TRUE(Machine().SetPerspectiveView(camera, 1.5f, 1.2f, NormalisedRect{}, 0.5f, 1000.0f));
  }

  void Unwind() {
    CRenderStateMachine& machine = Machine();
    if (machine.GetState() == RenderMachineState::kViewSet) EXPECT_TRUE(machine.EndView());
    if (machine.GetState() == RenderMachineState::kTargetBound) EXPECT_TRUE(machine.EndTarget(0));
    if (machine.GetState() == RenderMachineState::kInFrame) EXPECT_TRUE(machine.EndFrame());
    if (machine.GetState() == RenderMachineState::kDeviceReady) EXPECT_TRUE(machine.EndDevice());
  }

  SetHolder deferred;
  SetHolder plain;
};

}  // namespace qv::test
