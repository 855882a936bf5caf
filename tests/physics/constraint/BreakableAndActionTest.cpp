/*
 * Runs breakable joints and per-substep actions in a real simulation and checks when their
 * callbacks fire and what is left once they are released. A breakable wraps inner joint data and
 * is then handed to AddConstraint in place of that data, so the joint made from it becomes its
 * instance. Callbacks are plain functions with an integer user value, which the tests fill with
 * the address of a local struct. That struct has to stay alive for as long as a step or a
 * SetBroken call can reach it.
 */
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/physics/constraint/ConstraintTestSupport.h"

namespace qv {
namespace {

using test::ConstraintPtr;
using test::DataPtr;
using test::PositionOf;
using test::WorldWithBody;

// Counts breaks and keeps the last object reported, so a test can check both how often the
// callback ran and for which breakable.
struct BreakLog {
  int calls = 0;
  IPhysicsBreakableConstraint* seen = nullptr;
  static void OnBreak(IPhysicsBreakableConstraint* const* breakable, uintptr_t user) {
    // The user value is the log's own address passed as an integer. The cast must name the same
    // type that was given to SetCallback.
    auto* log = reinterpret_cast<BreakLog*>(user);
    ++log->calls;
    log->seen = *breakable;
  }
};

// Ends the test's hold with Release rather than delete, since the breakable is released like the
// joints and actions.
struct BreakableDeleter {
  void operator()(CPhysicsBreakableConstraint* b) const {
    if (b != nullptr) b->Release();
  }
};
using BreakablePtr = std::unique_ptr<CPhysicsBreakableConstraint, BreakableDeleter>;

// The ball's pivot is 100 above its centre at y -100, so both pivots start at y 0 and the joint
// has only the ball's weight to carry.
TEST(BreakableConstraint, AHeavyLoadBreaksItOnceAndItCanBeRepaired) {
  WorldWithBody w;
  test::BodyPtr ball = w.Ball({0, -100, 0});
  DataPtr inner(MakeBallAndSocketConstraint({}, {0, 100, 0}));
  EXPECT_EQ(CreateBreakableConstraint(nullptr, inner.get(), 1), nullptr);
  // The limit of 0.01 is so low that the hanging ball alone exceeds it. The light-load test below
  // differs only in its limit of 1000.
  BreakablePtr breakable(CreateBreakableConstraint(&w.simulation, inner.get(), 0.01f));
  ASSERT_TRUE(breakable);
  EXPECT_FALSE(breakable->IsBroken());
  breakable->SetBroken(true);  // no instance yet: nothing
  EXPECT_FALSE(breakable->IsBroken());

  BreakLog log;
  // Set before the joint exists, so even a break in the first substep is logged.
  breakable->SetCallback(&BreakLog::OnBreak, reinterpret_cast<uintptr_t>(&log));
  ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, ball.get(), breakable.get()));
  ASSERT_TRUE(joint);
  EXPECT_EQ(breakable->GetInstance(), joint.get());
  w.StepFor(1.0f);
  EXPECT_TRUE(breakable->IsBroken());
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.seen, breakable.get());
  // A held ball stays near -100, so passing -300 takes more than 200 units of fall.
  EXPECT_LT(PositionOf(*ball).y, -300);  // it let go and fell
  EXPECT_EQ(w.simulation.GetKitWorld().getNumConstraints(), 1);  // but stays in the world

  // From here the count goes 1 for the break by load, still 1 after the repair, 2 after the first
  // SetBroken(true), and still 2 after the second, which finds the joint already broken.
  breakable->SetBroken(false);
  EXPECT_FALSE(breakable->IsBroken());
  breakable->SetBroken(true);
  breakable->SetBroken(true);
  EXPECT_EQ(log.calls, 2);  // a break by hand calls once too
  EXPECT_TRUE(breakable->IsBroken());
  // Stepping a joint that is already broken reports nothing more.
  w.StepFor(0.1f);
  EXPECT_EQ(log.calls, 2);

  // The broken state goes with the instance: once the joint is released the breakable reads as
  // unbroken, just as it did before a joint was made.
  joint.reset();
  EXPECT_EQ(breakable->GetInstance(), nullptr);
  EXPECT_FALSE(breakable->IsBroken());
}

TEST(BreakableConstraint, ALightLoadNeverBreaksIt) {
  WorldWithBody w;
  test::BodyPtr ball = w.Ball({0, -100, 0});
  DataPtr inner(MakeBallAndSocketConstraint({}, {0, 100, 0}));
  BreakablePtr breakable(CreateBreakableConstraint(&w.simulation, inner.get(), 1000));
  BreakLog log;
  breakable->SetCallback(&BreakLog::OnBreak, reinterpret_cast<uintptr_t>(&log));
  ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, ball.get(), breakable.get()));
  w.StepFor(1.0f);
  EXPECT_FALSE(breakable->IsBroken());
  EXPECT_EQ(log.calls, 0);
  // The 2 units leave room for the solver to give a little under load.
  EXPECT_NEAR(PositionOf(*ball).y, -100, 2);
}

// The game module may let go of a joint from its break callback, inside the step.
TEST(BreakableConstraint, TheJointCanBeReleasedFromTheBreakCallback) {
  // Holds the joint as a raw pointer because the callback, not a scope, ends its life.
  struct Owner {
    CPhysicsConstraint* joint = nullptr;
    int calls = 0;
    static void OnBreak(IPhysicsBreakableConstraint* const*, uintptr_t user) {
      auto* owner = reinterpret_cast<Owner*>(user);
      ++owner->calls;
      // The exchange clears the field before Release runs, so the owner never keeps a stale
      // pointer. A second call would go through null, so this relies on the break being reported
      // once.
      std::exchange(owner->joint, nullptr)->Release();
    }
  };
  WorldWithBody w;
  test::BodyPtr ball = w.Ball({0, -100, 0});
  DataPtr inner(MakeBallAndSocketConstraint({}, {0, 100, 0}));
  BreakablePtr breakable(CreateBreakableConstraint(&w.simulation, inner.get(), 0.01f));
  Owner owner;
  breakable->SetCallback(&Owner::OnBreak, reinterpret_cast<uintptr_t>(&owner));
  owner.joint = AddConstraint(&w.simulation, nullptr, ball.get(), breakable.get());
  ASSERT_NE(owner.joint, nullptr);
  w.StepFor(0.5f);
  EXPECT_EQ(owner.calls, 1);
  EXPECT_EQ(breakable->GetInstance(), nullptr);
  // A break alone leaves the constraint counted in the world, as the first test shows; the release
  // brings the count to 0 by the end of the step.
  EXPECT_EQ(w.simulation.GetKitWorld().getNumConstraints(), 0);
}

// A break by hand calls the callback once, whatever the callback does meanwhile: let go of the
// joint (outside any step, so it goes at once) or break the joint again.
TEST(BreakableConstraint, ABreakByHandSurvivesWhatItsCallbackDoes) {
  struct Owner {
    CPhysicsConstraint* joint = nullptr;
    int calls = 0;
    bool releaseJoint = false;
    static void OnBreak(IPhysicsBreakableConstraint* const* breakable, uintptr_t user) {
      auto* owner = reinterpret_cast<Owner*>(user);
      ++owner->calls;
      if (owner->releaseJoint) {
        std::exchange(owner->joint, nullptr)->Release();
      } else {
        (*breakable)->SetBroken(true);
      }
    }
  };
  for (const bool releaseJoint : {true, false}) {
    SCOPED_TRACE(releaseJoint ? "releases the joint" : "breaks it again");
    WorldWithBody w;
    test::BodyPtr ball = w.Ball({0, -100, 0});
    DataPtr inner(MakeBallAndSocketConstraint({}, {0, 100, 0}));
    // No step runs in this test, so SetBroken below is the only thing that can break the joint.
    BreakablePtr breakable(CreateBreakableConstraint(&w.simulation, inner.get(), 1000));
    Owner owner;
    owner.releaseJoint = releaseJoint;
    breakable->SetCallback(&Owner::OnBreak, reinterpret_cast<uintptr_t>(&owner));
    owner.joint = AddConstraint(&w.simulation, nullptr, ball.get(), breakable.get());
    ASSERT_NE(owner.joint, nullptr);
    breakable->SetBroken(true);
    EXPECT_EQ(owner.calls, 1);
    if (releaseJoint) {
      EXPECT_EQ(breakable->GetInstance(), nullptr);
      EXPECT_EQ(w.simulation.GetKitWorld().getNumConstraints(), 0);
    } else {
      EXPECT_TRUE(breakable->IsBroken());
      // In this case the callback left the joint alone, so the test still owns it and gives it
      // back here.
      owner.joint->Release();
    }
  }
}

// Keeps one entry per call in each vector. The body pointers are only compared, and no reference
// is taken for them.
struct ActionLog {
  std::vector<float> deltas;
  std::vector<IPhysicsRigidBody*> bodies;
  static void OnStep(IPhysicsRigidBody* const* body, float dt, uintptr_t user) {
    auto* log = reinterpret_cast<ActionLog*>(user);
    log->deltas.push_back(dt);
    log->bodies.push_back(*body);
  }
};

TEST(PhysicsAction, RunsAfterEverySubstepWithItsLength) {
  WorldWithBody w;
  test::BodyPtr ball = w.Ball({0, 0, 0});
  EXPECT_EQ(CreateAction(nullptr, ball.get()), nullptr);
  EXPECT_EQ(CreateAction(&w.simulation, nullptr), nullptr);
  {
    // A body of another simulation (the other side's) never gets this side's callbacks.
    CPhysicsSimulation other;
    // Locals die in reverse order, so the stranger and its shape go before the simulation they
    // were made for.
    ShapeRef shape = test::SphereShape(10);
    test::BodyPtr stranger = test::MakeBody(test::DescOf(other, shape.get()));
    EXPECT_EQ(CreateAction(&w.simulation, stranger.get()), nullptr);
  }
  CPhysicsAction* action = CreateAction(&w.simulation, ball.get());
  ASSERT_NE(action, nullptr);
  ActionLog log;
  w.simulation.Step(1.0f / 60, 1.0f / 60, 4);  // no callback yet: nothing
  action->SetCallback(&ActionLog::OnStep, reinterpret_cast<uintptr_t>(&log));
  // Read after the action was made, so any reference the action itself holds is already in the
  // count.
  const uint32_t count = ball->RefCount();
  // 1/20 s is exactly 3 times 1/60 s and the cap is 4 substeps, so no time is dropped. Each call
  // must report 1/60, not the whole 1/20.
  w.simulation.Step(1.0f / 20, 1.0f / 60, 4);  // three substeps of 1/60 s
  ASSERT_EQ(log.deltas.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(log.deltas[i], 1.0f / 60);
    EXPECT_EQ(log.bodies[i], static_cast<IPhysicsRigidBody*>(ball.get()));
  }
  EXPECT_EQ(ball->RefCount(), count);  // the reference taken for the call is given back

  action->SetCallback(nullptr, 0);
  w.simulation.Step(1.0f / 60, 1.0f / 60, 4);
  EXPECT_EQ(log.deltas.size(), 3u);
  // The callback is put back first, so the silence after Release can only come from the release.
  action->SetCallback(&ActionLog::OnStep, reinterpret_cast<uintptr_t>(&log));
  action->Release();
  w.simulation.Step(1.0f / 60, 1.0f / 60, 4);
  EXPECT_EQ(log.deltas.size(), 3u);  // released: gone from the world
}

// The game module may free what its user value points at as soon as it lets go of the action,
// even from inside a callback: no later substep of the same step calls it again.
TEST(PhysicsAction, ReleasedFromACallbackItIsNotCalledAgain) {
  struct Owner {
    CPhysicsAction* action = nullptr;
    int calls = 0;
    static void OnStep(IPhysicsRigidBody* const*, float, uintptr_t user) {
      auto* owner = reinterpret_cast<Owner*>(user);
      ++owner->calls;
      // The null check lets an unwanted second call be counted and fail the test instead of
      // crashing it.
      if (owner->action != nullptr) std::exchange(owner->action, nullptr)->Release();
    }
  };
  WorldWithBody w;
  test::BodyPtr ball = w.Ball({0, 0, 0});
  Owner owner;
  owner.action = CreateAction(&w.simulation, ball.get());
  ASSERT_NE(owner.action, nullptr);
  owner.action->SetCallback(&Owner::OnStep, reinterpret_cast<uintptr_t>(&owner));
  // The first substep's callback releases the action, so the other two must stay silent and the
  // count stays at 1.
  w.simulation.Step(1.0f / 20, 1.0f / 60, 4);  // three substeps
  EXPECT_EQ(owner.calls, 1);
  w.simulation.Step(1.0f / 60, 1.0f / 60, 4);
  EXPECT_EQ(owner.calls, 1);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(ConstraintLifetime, JointsAndActionsOutliveTheirSimulationSafely) {
  // Held by pointer so the simulation can be destroyed while the ball, the joint and the action
  // still exist.
  auto w = std::make_unique<WorldWithBody>();
  test::BodyPtr ball = w->Ball({0, -100, 0});
  DataPtr data(MakeBallAndSocketConstraint({}, {0, 100, 0}));
  ConstraintPtr joint(AddConstraint(&w->simulation, nullptr, ball.get(), data.get()));
  CPhysicsAction* action = CreateAction(&w->simulation, ball.get());
  ASSERT_TRUE(joint);
  ASSERT_NE(action, nullptr);
  w->simulation.SetWorldBody(nullptr);
  w.reset();  // the simulation goes first: both leave its world
  EXPECT_EQ(joint->GetSimulation(), nullptr);
  // The calls from here on have no expectations: the test is that they run without reaching into
  // the destroyed simulation.
  joint->WakeUp();
  action->Release();
  joint.reset();
}

}  // namespace
}  // namespace qv
