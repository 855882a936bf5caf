// Views set through the state machine on the null device: normalised rectangles in pixels of the
// bound target, the perspective, orthographic and screen views it records and the viewport it
// sets, "Render.Ortho", and views refused in state 3.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/console/ConsoleRepository.h"
#include "tests/render/view/StateMachineFixture.h"

namespace qv {
namespace {

using devicekit::null::CallKind;
using S = RenderMachineState;

// Drives the state machine on the null device and checks both the view it records and the viewport
// call that reaches the device log. Tests bring the machine to a state with Reach, set a view,
// then read GetView and LastViewport; EndView or Unwind makes room for the next one.
// "Render.Ortho" is state shared by the whole process, so the fixture sets it back to 0 after each
// test.
class ViewSetTest : public test::StateMachineTest {
 protected:
  void TearDown() override {
    // Left above 0, the variable would turn the perspective views of later tests into orthographic
    // ones.
    GetRenderOrthoConsoleVar().Set(0.0f);
    test::StateMachineTest::TearDown();
  }

  // The last viewport the device took: x, y, width, height.
  std::vector<uint32_t> LastViewport() {
    const std::vector<devicekit::null::Call> calls = CallsOf(TakeLog(), CallKind::SetViewport);
    // With no viewport call in the log the result is empty, which fails a comparison with four
    // numbers instead of reading past the end.
    if (calls.empty()) return {};
    const devicekit::null::Call& call = calls.back();
    return {call.args[0], call.args[1], call.args[2], call.args[3]};
  }
};

TEST_F(ViewSetTest, NormalisedRectanglesBecomePixelsOfTheBoundTarget) {
  struct Case {
    const char* name;
    uint32_t width, height, flags;
    IntPair origin;
    NormalisedRect rect;
    PixelRect expected;
  };
  // Each edge is fraction x size + 0.5, cut to an integer. For the half row 0.15 x 10 + 0.5 = 2,
  // 0.349 x 10 + 0.5 = 3.99 gives 3, and 0.651 x 10 + 0.5 = 7.01 gives 7. The back-buffer row adds
  // its origin: 0.5 x 320 + 7 = 167 and 320 + 7 = 327.
  const Case cases[] = {
      {"0.25 of 1023 is 255.75, + 0.5, truncated",
       1023,
       511,
       0,
       {},
       {0.25f, 0.25f, 1.0f, 1.0f},
       {256, 128, 1023, 511}},
      {"fractions clamped to 0..1", 100, 50, 0, {}, {-0.5f, -1.0f, 1.5f, 2.0f}, {0, 0, 100, 50}},
      {"NaN counts as 0", 100, 50, 0, {}, {std::nanf(""), 0.0f, 0.5f, 0.5f}, {0, 0, 50, 25}},
      {"rounding at a half", 10, 10, 0, {}, {0.15f, 0.349f, 0.85f, 0.651f}, {2, 3, 9, 7}},
      {"a set's origin is not added", 100, 50, 0, {7, 9}, {0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 100, 50}},
      {"a back-buffer set's origin is",
       320,
       240,
       target_flags::kBackBuffer,
       {7, 9},
       {0.5f, 0.5f, 1.0f, 1.0f},
       {167, 129, 327, 249}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::SetHolder target;
    ASSERT_TRUE(
        CreateRenderTargetSet(c.width, c.height, c.flags, devicekit::Format::A8R8G8B8, target.Slot()));
    Reach(S::kInFrame);
    ASSERT_TRUE(machine.SetTarget(target.Get(), 0, 0, c.origin, 0));
    const PixelRect pixels = machine.ToPixels(c.rect);
    EXPECT_EQ(pixels.left, c.expected.left);
    EXPECT_EQ(pixels.top, c.expected.top);
    EXPECT_EQ(pixels.right, c.expected.right);
    EXPECT_EQ(pixels.bottom, c.expected.bottom);
    // The target lives for one pass of the loop, so the machine has to let go of it before the
    // holder goes out of scope. The fresh machine then lets Reach start from the beginning.
    Unwind();
    machine = CRenderStateMachine();
  }
}

TEST_F(ViewSetTest, EachViewKindRecordsItsModeSizeAndDepthAndSetsTheViewport) {
  const RigidTransform camera(Vec3{1.0f, 2.0f, 3.0f}, Quaternion{});
  Reach(S::kTargetBound);
  // Drops the calls made on the way to this state, so that the viewports found below come from the
  // views.
  TakeLog();

  // On the 64 x 48 target the rectangle covers x 32 to 64 and y 0 to 24, hence the viewport (32,
  // 0, 32, 24). The near value -1 is stored as 0.
  ASSERT_TRUE(machine.SetPerspectiveView(camera, 2.0f * std::atan(0.5f), 1.0f,
                                         NormalisedRect{0.5f, 0.0f, 1.0f, 0.5f}, -1.0f, 50.0f));
  EXPECT_EQ(machine.GetView().mode, ViewMode::kPerspective);
  EXPECT_FLOAT_EQ(machine.GetView().size.x, 0.5f);
  EXPECT_FLOAT_EQ(machine.GetView().size.y, std::tan(0.5f));
  EXPECT_EQ(machine.GetView().nearZ, 0.0f);
  EXPECT_EQ(machine.GetView().farZ, 50.0f);
  EXPECT_EQ(LastViewport(), (std::vector<uint32_t>{32, 0, 32, 24}));
  // Ending the view returns the machine to the bound target, from which the next kind of view is
  // set.
  ASSERT_TRUE(machine.EndView());

  ASSERT_TRUE(machine.SetOrthoView(camera, ViewPair{3.0f, 4.0f}, NormalisedRect{}, 1.0f, 5.0f));
  EXPECT_EQ(machine.GetView().mode, ViewMode::kOrthographic);
  EXPECT_EQ(machine.GetView().size.x, 3.0f);
  EXPECT_EQ(machine.GetView().offset.x, 0.0f);
  EXPECT_EQ(LastViewport(), (std::vector<uint32_t>{0, 0, 64, 48}));
  ASSERT_TRUE(machine.EndView());

  // The lower-left quarter is 32 x 24 pixels, and a screen view's size is half of that, (16, 12).
  ASSERT_TRUE(machine.SetScreenView(NormalisedRect{0.0f, 0.5f, 0.5f, 1.0f}));
  const CViewState& screen = machine.GetView();
  EXPECT_EQ(screen.mode, ViewMode::kScreen);
  EXPECT_EQ(screen.size.x, 16.0f);
  EXPECT_EQ(screen.size.y, 12.0f);
  EXPECT_EQ(screen.nearZ, 0.0f);
  EXPECT_EQ(screen.farZ, 1.0f);
  EXPECT_EQ(screen.camera.position.x, 0.0f) << "the identity camera";
  EXPECT_EQ(screen.camera.rotation.w, 1.0f);
  EXPECT_EQ(LastViewport(), (std::vector<uint32_t>{0, 24, 32, 24}));
}

TEST_F(ViewSetTest, RenderOrthoTurnsPerspectiveViewsIntoOrthographicOnesOfThatHalfSize) {
  struct Case {
    float ortho;
    ViewMode mode;
    float sizeX, sizeY;
  };
  // Zero and negative values leave the perspective view alone. A positive value replaces both
  // half-angle tangents, so the view becomes square whatever its field of view was.
  const Case cases[] = {
      {0.0f, ViewMode::kPerspective, 0.5f, 0.25f},
      {-3.0f, ViewMode::kPerspective, 0.5f, 0.25f},
      {10.0f, ViewMode::kOrthographic, 10.0f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Render.Ortho " << c.ortho);
    // As a console line sets it (no render thread here: the render copy follows at once).
    const std::string text = std::to_string(c.ortho);
    // argv points into text, which therefore has to outlive the Execute call.
    const char* const argv[] = {text.c_str()};
    ASSERT_TRUE(GetConsoleRepository().Execute("Render.Ortho", 1, argv));
    ASSERT_EQ(GetRenderOrthoConsoleVar().GetRender(), c.ortho);
    Reach(S::kTargetBound);
    ASSERT_TRUE(machine.SetPerspectiveView(RigidTransform(), 2.0f * std::atan(0.5f), 2.0f * std::atan(0.25f),
                                           NormalisedRect{}, 1.0f, 30.0f));
    const CViewState& view = machine.GetView();
    EXPECT_EQ(view.mode, c.mode);
    EXPECT_FLOAT_EQ(view.size.x, c.sizeX);
    EXPECT_FLOAT_EQ(view.size.y, c.sizeY);
    if (c.mode == ViewMode::kOrthographic) {
      // 20 units wide and high: the view's edges at x, y = -10 and 10.
      const Vec4 edge = Matrix4::TransformVector4(view.worldToClip, Vec4{10.0f, -10.0f, 5.0f, 1.0f});
      // With a half size of 10, x = 10 lands on clip 1 and y = -10 on clip -1.
      EXPECT_FLOAT_EQ(edge.x / edge.w, 1.0f);
      EXPECT_FLOAT_EQ(edge.y / edge.w, -1.0f);
    }
    // The next case calls Reach again and needs the machine back at its start.
    Unwind();
  }
}

// The value 0 checked at the end holds in a shared test process because ViewSetTest resets the
// variable in its TearDown.
TEST(RenderOrthoTest, IsARenderThreadFloatForTesting) {
  const CRenderConsoleVarFloat& ortho = GetRenderOrthoConsoleVar();
  EXPECT_STREQ(ortho.GetName(), "Render.Ortho");
  EXPECT_STREQ(ortho.GetTypeName(), "Float");
  EXPECT_STREQ(ortho.GetHelp(), "Testing");
  EXPECT_EQ(ortho.GetRender(), 0.0f);
}

// A bound record can say any 32-bit size (BindViewTargetRecord copies it as given): fractions of a
// width past the signed 32-bit range stay in range, and a view that wide is refused.
TEST_F(ViewSetTest, FractionsOfAWidthPastTheSignedRangeSaturate) {
  // The record is bound while a view is set. Ending that view then leaves the machine at the bound
  // target with the oversized record in place.
  Reach(S::kViewSet);
  BoundTargetRecord wide;
  wide.set = TRenderRef<CRenderTargetSet>(set.Get());
  // 0xF0000000 is 4026531840, above INT32_MAX. The full width therefore saturates, while a quarter
  // of it, 1006632960, still fits and must come out exact.
  wide.width = 0xF0000000u;
  wide.height = test::kSetHeight;
  ASSERT_TRUE(machine.BindViewTargetRecord(wide, 0, 0, 0));
  ASSERT_TRUE(machine.EndView());
  const PixelRect whole = machine.ToPixels(NormalisedRect{});
  EXPECT_EQ(whole.left, 0);
  EXPECT_EQ(whole.right, INT32_MAX);
  EXPECT_EQ(whole.bottom, static_cast<int32_t>(test::kSetHeight));
  EXPECT_EQ(machine.ToPixels(NormalisedRect{0.0f, 0.0f, 0.25f, 1.0f}).right, 1006632960);
  EXPECT_FALSE(machine.SetScreenView(NormalisedRect{})) << "no viewport of the target holds it";
  // The refused view must not move the machine on.
  EXPECT_EQ(machine.GetState(), S::kTargetBound);
}

TEST_F(ViewSetTest, AViewWithoutExtentIsRefusedInStateThree) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; the machine is
    // handed in as the argument.
    bool (*set)(CRenderStateMachine&);
  };
  const Case cases[] = {
      {"empty normalised rectangle",
       [](CRenderStateMachine& m) {
         return m.SetScreenView(NormalisedRect{0.5f, 0.0f, 0.5f, 1.0f});
       }},
      {"right equal to left",
       [](CRenderStateMachine& m) {
         return m.SetView(RigidTransform(), ViewPair{1, 1}, ViewPair{}, PixelRect{8, 0, 8, 10},
                          ViewMode::kPerspective, 0.1f, 1.0f);
       }},
      {"bottom equal to top",
       [](CRenderStateMachine& m) {
         return m.SetView(RigidTransform(), ViewPair{1, 1}, ViewPair{}, PixelRect{0, 4, 10, 4},
                          ViewMode::kPerspective, 0.1f, 1.0f);
       }},
      {"field of view 0",
       [](CRenderStateMachine& m) {
         return m.SetPerspectiveView(RigidTransform(), 0.0f, 1.0f, NormalisedRect{}, 0.1f, 1.0f);
       }},
      {"negative field of view",
       [](CRenderStateMachine& m) {
         return m.SetPerspectiveView(RigidTransform(), 1.0f, -2.0f, NormalisedRect{}, 0.1f, 1.0f);
       }},
      {"orthographic half size 0",
       [](CRenderStateMachine& m) {
         return m.SetOrthoView(RigidTransform(), ViewPair{0, 2}, NormalisedRect{}, 0.0f, 1.0f);
       }},
      {"orthographic NaN half size",
       [](CRenderStateMachine& m) {
         return m.SetOrthoView(RigidTransform(), ViewPair{2, std::nanf("")}, NormalisedRect{}, 0.0f, 1.0f);
       }},
  };
  // Reaching the state once serves every case, since a refusal has to leave the machine where it
  // was.
  Reach(S::kTargetBound);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the log, so that a viewport found afterwards can only come from this case.
    TakeLog();
    EXPECT_FALSE(c.set(machine));
    EXPECT_EQ(machine.GetState(), S::kTargetBound);
    EXPECT_TRUE(CallsOf(TakeLog(), CallKind::SetViewport).empty()) << "nothing reaches the device";
  }
}

}  // namespace
}  // namespace qv
