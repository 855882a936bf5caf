// Device failures inside the state machine's operations: scene begin and end, target bind and
// resolve, and the viewport. Each answers false and leaves the state as it was; SetTarget keeps
// the reference it took before binding.

#include <gtest/gtest.h>

#include <functional>

#include "engine/render/shader/StaticShaderConstants.h"
#include "tests/render/view/StateMachineFixture.h"

namespace qv {
namespace {

using S = RenderMachineState;

// Adds nothing to the shared fixture but a suite name. The table lambdas are not members, so they
// reach the machine, the device and the two target sets through a reference to this class, which
// works because the fixture makes those public.
class StateMachineFailureTest : public test::StateMachineTest {};

TEST_F(StateMachineFailureTest, AFailedDeviceStepAnswersFalseAndKeepsTheState) {
  // One failure to provoke. The steps run in the order inject, operation, cleanup, and the cleanup
  // defaults to doing nothing, so a row gives one only when its injection leaves the device
  // changed.
  struct Case {
    const char* name;
    S from;  // the injection may move on from it
    // Makes the device step fail (on the real null device).
    std::function<void(StateMachineFailureTest&)> inject;
    std::function<bool(StateMachineFailureTest&)> operation;
    // Puts right what the injection left on the device.
    std::function<void(StateMachineFailureTest&)> cleanup = [](StateMachineFailureTest&) {};
  };
  // The scene rows act on the device directly, so the machine's state no longer matches the
  // device's scene. The bind rows need no injection, because a set without targets fails by
  // itself. The viewport row asks for 128 x 96 on a 64 x 48 target.
  const Case cases[] = {
      {"scene begin: a scene is already open on the device", S::kDeviceReady,
       [](StateMachineFailureTest& t) { ASSERT_EQ(t.device->BeginScene(), devicekit::kOk); },
       [](StateMachineFailureTest& t) { return t.machine.BeginFrame(3.0); },
       [](StateMachineFailureTest& t) { t.device->EndScene(); }},
      {"scene end: the device's scene was ended behind the renderer's back", S::kInFrame,
       [](StateMachineFailureTest& t) { ASSERT_EQ(t.device->EndScene(), devicekit::kOk); },
       [](StateMachineFailureTest& t) { return t.machine.EndFrame(); }},
      {"bind: a set without targets", S::kInFrame, [](StateMachineFailureTest&) {},
       [](StateMachineFailureTest& t) { return t.machine.SetTarget(t.empty.Get(), 0, 0, IntPair{}, 0); }},
      {"viewport: a rectangle larger than the bound target", S::kTargetBound, [](StateMachineFailureTest&) {},
       [](StateMachineFailureTest& t) {
         return t.machine.SetView(RigidTransform(), ViewPair{1.0f, 1.0f}, ViewPair{},
                                  PixelRect{0, 0, 128, 96}, ViewMode::kPerspective, 0.1f, 10.0f);
       }},
      {"view bind: a set without targets", S::kViewSet, [](StateMachineFailureTest&) {},
       [](StateMachineFailureTest& t) {
         return t.machine.BindViewTarget(t.empty.Get(), 0, 0, IntPair{}, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reach(c.from);
    c.inject(*this);
    // A failed ASSERT inside Reach or an injection only returns from that function, so the loop
    // has to look for it and stop.
    if (HasFatalFailure()) return;
    // Read after the injection, so that the comparison covers the operation alone.
    const S before = machine.GetState();
    EXPECT_FALSE(c.operation(*this));
    EXPECT_EQ(machine.GetState(), before);
    // Comes before Unwind because the first row leaves a scene open on the device, and the next
    // row's BeginFrame would fail on it. The scene end row needs no cleanup: the EndFrame inside
    // Unwind is a second try, which succeeds.
    c.cleanup(*this);
    Unwind();
  }
}

// A refused view bind keeps the record that was bound. Resolving (inside the view, and EndTarget
// after it) then finishes the set the frame bound, and the next frame runs: a bind that dropped
// the record would leave EndTarget nothing to resolve, and every later frame refused.
TEST_F(StateMachineFailureTest, ARefusedViewBindKeepsTheBoundRecord) {
  struct Case {
    const char* name;
    std::function<bool(StateMachineFailureTest&)> bind;
  };
  // The arguments differ on purpose from the bound record, whose origin is 0, 0 and whose width is
  // 64. An origin of 5, 6 or a width of 9 showing up afterwards would reveal a record that was
  // partly overwritten.
  const Case cases[] = {
      {"a set without targets", [](StateMachineFailureTest& t) {
         return t.machine.BindViewTarget(t.empty.Get(), 0, 0, IntPair{5, 6}, 0);
       }},
      {"no set", [](StateMachineFailureTest& t) {
         return t.machine.BindViewTarget(nullptr, 0, 0, IntPair{5, 6}, 0);
       }},
      {"a rectangle bind of a set without targets", [](StateMachineFailureTest& t) {
         return t.machine.BindViewTargetRect(t.empty.Get(), PixelRect{0, 0, 8, 8}, IntPair{5, 6});
       }},
      {"a record without a set", [](StateMachineFailureTest& t) {
         return t.machine.BindViewTargetRecord(BoundTargetRecord(), 0, 0, 0);
       }},
      {"a record of a set without targets", [](StateMachineFailureTest& t) {
         BoundTargetRecord record;
         record.set = TRenderRef<CRenderTargetSet>(t.empty.Get());
         record.width = 9;
         return t.machine.BindViewTargetRecord(record, 0, 0, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reach(S::kViewSet);
    if (HasFatalFailure()) return;
    // Taken before the bind. The last row's record holds a reference of its own, but it is local
    // to the lambda and gone by the time the counts are compared.
    const int32_t emptyRefs = empty->GetRefCount();
    EXPECT_FALSE(c.bind(*this));
    EXPECT_EQ(machine.GetState(), S::kViewSet);
    EXPECT_EQ(machine.GetTarget().set.Get(), set.Get());
    EXPECT_EQ(machine.GetTarget().width, test::kSetWidth);
    EXPECT_EQ(machine.GetTarget().height, test::kSetHeight);
    EXPECT_EQ(machine.GetTarget().origin.x, 0);
    EXPECT_EQ(empty->GetRefCount(), emptyRefs) << "the refused set is not held";
    // From here the frame is closed in the usual order: resolve, view, target, frame. Each step
    // needs the state left by the one before, so a lost record would show at the first step that
    // uses it.
    EXPECT_TRUE(machine.ResolveViewTarget(0));
    EXPECT_TRUE(machine.EndView());
    EXPECT_TRUE(machine.EndTarget(0));
    EXPECT_TRUE(machine.EndFrame());
    // The next frame runs.
    EXPECT_TRUE(machine.BeginFrame(2.0));
    EXPECT_TRUE(machine.SetTarget(set.Get(), 0, 0, IntPair{}, 0));
    Unwind();
  }
}

TEST_F(StateMachineFailureTest, AFailedSceneBeginKeepsTheFrameTime) {
  // The machine is new in each test and has begun no frame, so its frame time is still 0. Had the
  // refused call stored its argument, 99.0 seconds would read as 99000.
  Reach(S::kDeviceReady);
  ASSERT_EQ(device->BeginScene(), devicekit::kOk);
  EXPECT_FALSE(machine.BeginFrame(99.0));
  EXPECT_EQ(machine.GetFrameTimeMs(), 0u);
  // The scene was opened directly on the device and the machine does not know of it, so the test
  // has to end it.
  device->EndScene();
}

// The first EndFrame fails because the device has no open scene, and the machine stays in the
// frame. The second answers true and moves on, so a caller can leave the frame by calling again.
TEST_F(StateMachineFailureTest, AFailedSceneEndCanBeRetried) {
  Reach(S::kInFrame);
  ASSERT_EQ(device->EndScene(), devicekit::kOk);
  ASSERT_FALSE(machine.EndFrame());
  EXPECT_TRUE(machine.EndFrame()) << "the renderer's scene counts as ended now";
  EXPECT_EQ(machine.GetState(), S::kDeviceReady);
}

TEST_F(StateMachineFailureTest, AFailedSetTargetKeepsTheReferenceItTook) {
  Reach(S::kInFrame);
  const int32_t before = empty->GetRefCount();
  // Unlike a refused view bind, this one leaves its set and origin in the target record although
  // the state stays in the frame. The reference is therefore still held, and the count is one
  // higher until a later SetTarget replaces the record.
  ASSERT_FALSE(machine.SetTarget(empty.Get(), 0, 0, IntPair{3, 4}, 0));
  EXPECT_EQ(machine.GetTarget().set.Get(), empty.Get());
  EXPECT_EQ(empty->GetRefCount(), before + 1);
  EXPECT_EQ(machine.GetTarget().origin.x, 3);
  EXPECT_EQ(machine.GetTarget().origin.y, 4);
  // The next SetTarget replaces it.
  ASSERT_TRUE(machine.SetTarget(set.Get(), 0, 0, IntPair{}, 0));
  EXPECT_EQ(empty->GetRefCount(), before);
}

TEST_F(StateMachineFailureTest, ARefusedViewportLeavesTheViewRecordAndItsConstants) {
  Reach(S::kViewSet);
  const CViewState before = machine.GetView();
  // SetView is accepted only with a target bound and no view set. Without this step the call below
  // would be refused for its state and the viewport would never be tried.
  ASSERT_TRUE(machine.EndView());
  // Copies the two floats, since GetValue points at the constant's own storage and a kept pointer
  // would show any change on both sides of the comparison.
  const float zRange[2] = {static_cast<const float*>(shader_constants::k_vScene_ZRange.GetValue())[0],
                           static_cast<const float*>(shader_constants::k_vScene_ZRange.GetValue())[1]};
  // One pixel wider than the 64 pixel target, with a depth range of 7 to 9 that would be noticed
  // if it were published before the viewport was accepted.
  EXPECT_FALSE(machine.SetView(RigidTransform(), ViewPair{1.0f, 1.0f}, ViewPair{}, PixelRect{0, 0, 65, 48},
                               ViewMode::kOrthographic, 7.0f, 9.0f));
  EXPECT_EQ(machine.GetView().rect.right, before.rect.right);
  EXPECT_EQ(machine.GetView().mode, before.mode);
  const float* after = static_cast<const float*>(shader_constants::k_vScene_ZRange.GetValue());
  EXPECT_EQ(after[0], zRange[0]);
  EXPECT_EQ(after[1], zRange[1]);
}

}  // namespace
}  // namespace qv
