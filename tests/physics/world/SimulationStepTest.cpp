/*
 * Steps small simulations by hand and checks what one Step call does with time, bodies and queued
 * work. The frame time goes to the pre-step listeners, the substeps move the bodies, the queued
 * post-step work runs after them, and the owners of moved bodies are told last. The test that
 * destroys a chained owner depends on post-step work coming before that last part. Each test
 * builds its own simulation and releases the members it creates. The pause variable is shared by
 * all simulations, so whoever sets it must clear it again.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/console/ConsoleVars.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/physics/world/TestMember.h"

namespace qv {
namespace {

using test::Motion;
using test::MovedOwner;
using test::TestMember;

const uint32_t kLayer2 = MakeFilterInfo(false, 2, 0);

struct CountingPostStep : IPhysicsPostStep {
  // The counter rises before the hook runs, so a hook that reads runs sees the number of the
  // current call.
  void PhysicsPostStep() override {
    ++runs;
    if (then) then();
  }
  int runs = 0;
  std::function<void()> then;
};

struct CountingPreStep : IPhysicsPreStep {
  void PhysicsPreStep(float frameSeconds) override { seen.push_back(frameSeconds); }
  // One entry per call, so the size shows how often the listener ran and the values show what it
  // was given.
  std::vector<float> seen;
};

TEST(SimulationStep, GravityIsMinus980EngineUnits) {
  CPhysicsSimulation simulation;
  const Vec3 gravity = simulation.GetGravity();
  EXPECT_FLOAT_EQ(gravity.x, 0.0f);
  EXPECT_FLOAT_EQ(gravity.y, -980.0f);
  EXPECT_FLOAT_EQ(gravity.z, 0.0f);
}

// A paused world, a frame time too small to step, and one that is not a number at all: nothing
// runs, nothing moves, queued post-step work stays queued for a later real step.
TEST(SimulationStep, StepsThatDoNothing) {
  // NaN compares false with every number, so a check such as t < 1e-5 would let it through. It
  // needs a row of its own, as does infinity, which passes a lower limit.
  const struct {
    const char* name;
    bool paused;
    float t;
  } cases[] = {
      {"paused", true, 1.0f / 30},
      {"frame time below 1e-5", false, 0.000009f},
      {"zero frame time", false, 0.0f},
      {"negative frame time", false, -0.5f},
      {"NaN frame time", false, std::numeric_limits<float>::quiet_NaN()},
      {"infinite frame time", false, std::numeric_limits<float>::infinity()},
  };
  for (const auto& c : cases) {
    CPhysicsSimulation simulation;
    auto* body = new TestMember(simulation, Motion::Dynamic, btVector3(0, 5, 0), kLayer2);
    CountingPreStep pre;
    PhysicsPreStepNode preNode;
    preNode.object = &pre;
    simulation.AddPreStep(preNode);
    CountingPostStep post;
    PhysicsPostStepNode postNode;
    postNode.object = &post;
    simulation.QueuePostStep(postNode);

    PhysicsPauseVar().Set(c.paused);
    simulation.Step(c.t, 1.0f / 60, 4);
    // Cleared before the checks, because the real step below and the tests that run later need an
    // unpaused world.
    PhysicsPauseVar().Set(false);

    EXPECT_TRUE(pre.seen.empty()) << c.name;
    EXPECT_EQ(post.runs, 0) << c.name;
    EXPECT_TRUE(postNode.IsLinked()) << c.name;
    EXPECT_EQ(body->moveReports, 0) << c.name;
    EXPECT_EQ(body->Body().getWorldTransform().getOrigin().y(), 5.0f) << c.name;

    // The node is not queued again, so a run here shows that the skipped step left it in the
    // queue.
    simulation.Step(1.0f / 30, 1.0f / 60, 4);
    EXPECT_EQ(post.runs, 1) << c.name;
    EXPECT_LT(body->Body().getWorldTransform().getOrigin().y(), 5.0f) << c.name;
    body->Release();
  }
}

TEST(SimulationStep, PreStepSeesTheFrameTimeAndBodiesReportEachSubstep) {
  CPhysicsSimulation simulation;
  auto* body = new TestMember(simulation, Motion::Dynamic, btVector3(0, 5, 0), kLayer2);
  CountingPreStep pre;
  PhysicsPreStepNode preNode;
  preNode.object = &pre;
  simulation.AddPreStep(preNode);
  // 0.2 s at 1/60 would take twelve substeps, but the maximum is five. The listener still hears
  // the whole frame time once, while the body reports in each of the five substeps.
  simulation.Step(0.2f, 1.0f / 60, 5);
  EXPECT_EQ(pre.seen, std::vector<float>{0.2f});
  EXPECT_EQ(body->moveReports, 5);
  // Five substeps of 0.04 s under -9.8 m/s² (Bullet integrates velocity first).
  const float v = body->Body().getLinearVelocity().y();
  EXPECT_NEAR(v, -9.8f * 0.2f, 1e-3f);
  body->Release();
}

TEST(SimulationStep, PostStepNodeQueuedTwiceRunsOnce) {
  CPhysicsSimulation simulation;
  CountingPostStep post;
  PhysicsPostStepNode node;
  node.object = &post;
  simulation.QueuePostStep(node);
  // The node is already linked, so this call must leave the queue as it is. Linking it a second
  // time would corrupt the list or run the work twice.
  simulation.QueuePostStep(node);
  simulation.Step(1.0f / 60, 1.0f / 60, 1);
  EXPECT_EQ(post.runs, 1);
  EXPECT_FALSE(node.IsLinked());
  simulation.Step(1.0f / 60, 1.0f / 60, 1);
  EXPECT_EQ(post.runs, 1);
}

TEST(SimulationStep, PostStepNodeQueuedFromItsOwnCallRunsAfterTheNextStep) {
  CPhysicsSimulation simulation;
  CountingPostStep post;
  PhysicsPostStepNode node;
  node.object = &post;
  post.then = [&] {
    // The first and second calls see 1 and 2 and queue the node again. The third sees 3 and stops.
    if (post.runs < 3) simulation.QueuePostStep(node);
  };
  simulation.QueuePostStep(node);
  simulation.Step(1.0f / 60, 1.0f / 60, 1);
  EXPECT_EQ(post.runs, 1);
  // Still linked with one run counted: work queued while the queue is being run waits for the next
  // step, so a node that requeues itself cannot loop forever inside one step.
  EXPECT_TRUE(node.IsLinked());
  simulation.Step(1.0f / 60, 1.0f / 60, 1);
  EXPECT_EQ(post.runs, 2);
  simulation.Step(1.0f / 60, 1.0f / 60, 1);
  // The fourth step finds nothing queued, so the count stays at three.
  simulation.Step(1.0f / 60, 1.0f / 60, 1);
  EXPECT_EQ(post.runs, 3);
}

// After each substep: keyframed members that reached a pending target stop; other members chain
// their owner, which hears OnPhysicsMoved once per step however many substeps moved it.
TEST(SimulationStep, KeyframeArrivalAndMovedOwners) {
  const struct {
    const char* name;
    Motion motion;
    bool pending, atTarget;
    int stops, ownerMoves;
  } cases[] = {
      {"dynamic body tells its owner once", Motion::Dynamic, false, false, 0, 1},
      {"dynamic body ignores keyframe state", Motion::Dynamic, true, true, 0, 1},
      {"keyframed body at its pending target stops", Motion::Keyframed, true, true, 1, 0},
      {"keyframed body short of its target goes on", Motion::Keyframed, true, false, 0, 0},
      {"keyframed body without a target", Motion::Keyframed, false, true, 0, 0},
  };
  for (const auto& c : cases) {
    CPhysicsSimulation simulation;
    MovedOwner owner;
    auto* body = new TestMember(simulation, c.motion, btVector3(0, 5, 0), kLayer2);
    body->owner = &owner;
    body->pendingTarget = c.pending;
    body->atTarget = c.atTarget;
    // Three substeps run. A keyframed body at its pending target is stopped in the first, and
    // StopKeyframe clears pendingTarget, so the other two do not stop it again.
    simulation.Step(0.05f, 1.0f / 60, 3);
    EXPECT_EQ(body->keyframeStops, c.stops) << c.name;
    EXPECT_EQ(owner.moves, c.ownerMoves) << c.name;
    EXPECT_EQ(owner.physicsMovedNext, nullptr) << c.name;
    body->Release();
  }
}

TEST(SimulationStep, EveryMovedOwnerIsToldOnceAndUnchained) {
  CPhysicsSimulation simulation;
  MovedOwner first, second;
  std::vector<TestMember*> bodies;
  // Two bodies share the first owner, so each substep meets it twice. It must still enter the
  // chain once and hear one call per step, which makes two after two steps.
  for (MovedOwner* owner : {&first, &second, &first}) {
    // The boxes are 1 wide and stand at x 0, 3 and 6, so they fall without touching each other.
    auto* body = new TestMember(simulation, Motion::Dynamic, btVector3(3.0f * bodies.size(), 5, 0), kLayer2);
    body->owner = owner;
    bodies.push_back(body);
  }
  simulation.Step(0.05f, 1.0f / 60, 3);
  simulation.Step(0.05f, 1.0f / 60, 3);
  EXPECT_EQ(first.moves, 2);
  EXPECT_EQ(second.moves, 2);
  EXPECT_EQ(first.physicsMovedNext, nullptr);
  EXPECT_EQ(second.physicsMovedNext, nullptr);
  for (TestMember* body : bodies) body->Release();
}

// An owner destroyed after its body moved and before the owners are told (a trigger's event after
// the step removes it) leaves the chain: the others are told, the destroyed one never is.
TEST(SimulationStep, OwnerDestroyedWhileChainedLeavesTheChain) {
  // Dooming each position in turn covers both ends and the middle of a chain of three.
  for (size_t doomed = 0; doomed < 3; ++doomed) {
    SCOPED_TRACE(doomed);
    CPhysicsSimulation simulation;
    std::vector<std::unique_ptr<MovedOwner>> owners;
    std::vector<TestMember*> bodies;
    for (size_t i = 0; i < 3; ++i) {
      owners.push_back(std::make_unique<MovedOwner>());
      auto* body = new TestMember(simulation, Motion::Dynamic, btVector3(3.0f * i, 5, 0), kLayer2);
      body->owner = owners.back().get();
      bodies.push_back(body);
    }
    CountingPostStep trigger;
    trigger.then = [&] {
      // The body's raw pointer must go before the owner does, because the second step below asks
      // the body for its owner again.
      bodies[doomed]->owner = nullptr;
      owners[doomed].reset();
    };
    PhysicsPostStepNode node;
    node.object = &trigger;
    simulation.QueuePostStep(node);
    simulation.Step(0.05f, 1.0f / 60, 3);
    for (size_t i = 0; i < 3; ++i) {
      if (i == doomed) continue;
      EXPECT_EQ(owners[i]->moves, 1);
      EXPECT_EQ(owners[i]->physicsMovedNext, nullptr);
    }
    simulation.Step(0.05f, 1.0f / 60, 3);
    for (TestMember* body : bodies) body->Release();
  }
}

// Keyframed bodies never sleep, so they would report every substep: they report only a change.
TEST(SimulationStep, KeyframedBodiesReportOnlyWhenTheyMoved) {
  CPhysicsSimulation simulation;
  auto* body = new TestMember(simulation, Motion::Keyframed, btVector3(0, 5, 0), kLayer2);
  simulation.Step(0.05f, 1.0f / 60, 3);
  EXPECT_EQ(body->moveReports, 0);
  btTransform moved = body->Body().getWorldTransform();
  moved.setOrigin(btVector3(1, 5, 0));
  body->Body().setWorldTransform(moved);
  // Three substeps but one report: the first sees the new transform, and the other two find it
  // unchanged.
  simulation.Step(0.05f, 1.0f / 60, 3);
  EXPECT_EQ(body->moveReports, 1);
  // The origin stays at (1, 5, 0), so only the rotation can cause the next report. Comparing
  // positions alone would miss it.
  moved.setRotation(btQuaternion(btVector3(0, 1, 0), 0.5f));
  body->Body().setWorldTransform(moved);
  simulation.Step(0.05f, 1.0f / 60, 3);
  EXPECT_EQ(body->moveReports, 2);
  body->Release();
}

}  // namespace
}  // namespace qv
