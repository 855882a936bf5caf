// The main view saved before the sub-views and set again after them: the same record, bit for
// bit, in state 4.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/subview/SavedViewRecord.h"
#include "engine/render/subview/SubViewGeometry.h"
#include "tests/render/view/StateMachineFixture.h"

namespace qv::test {
namespace {

class SavedView : public StateMachineTest {};

TEST_F(SavedView, TheMainViewComesBackExactly) {
  Reach(RenderMachineState::kTargetBound);
  Quaternion turn;
  turn.FromEuler(0.37f, 2.1f, -0.9f);
  turn.w *= 1.00001f;  // a rotation off unit length: the view stores its normalised form
  ASSERT_TRUE(machine.SetView(RigidTransform({1, 2, 3}, turn), {0.7f, 0.45f}, {0.1f, 0}, {2, 3, 60, 44},
                              ViewMode::kPerspective, 0.25f, 900));
  const CViewState before = machine.GetView();
  SavedViewRecord saved;
  ASSERT_TRUE(saved.Capture(machine));

  // A sub-view replaces it.
  ViewPair size, offset;
  FitSubViewProjection(before.rect, before.size, before.offset, {10, 10, 30, 30}, &size, &offset);
  ASSERT_TRUE(machine.EndView());
  ASSERT_TRUE(machine.SetView(SubViewCamera(RigidTransform({50, 0, 0}, {}), {0, 0, 0}, 0, before.camera),
                              size, offset, {10, 10, 30, 30}, before.mode, before.nearZ, before.farZ));

  ASSERT_TRUE(saved.Restore(machine));
  EXPECT_EQ(machine.GetState(), RenderMachineState::kViewSet);
  EXPECT_EQ(std::memcmp(&machine.GetView(), &before, sizeof(CViewState)), 0)
      << "the same record, bit for bit";
}

TEST_F(SavedView, RefusedOutsideAView) {
  SavedViewRecord saved;
  Reach(RenderMachineState::kTargetBound);
  EXPECT_FALSE(saved.Capture(machine)) << "no view to take";
  EXPECT_FALSE(saved.Restore(machine)) << "nothing taken";
  EXPECT_EQ(machine.GetState(), RenderMachineState::kTargetBound);
}

}  // namespace
}  // namespace qv::test
