// Members released while the world steps, and members that outlive their world. Run under ASan:
// a member freed too early, or a world touched after it is gone, fails the run.
#include <gtest/gtest.h>

#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/physics/world/TestMember.h"

namespace qv {
namespace {

using test::Motion;
using test::TestMember;

const uint32_t kLayer2 = MakeFilterInfo(false, 2, 0);

// The tick callback, the post-step check and the test body share this record. The callback
// receives it as the world's user info.
struct Probe {
  TestMember* body = nullptr;
  bool destroyed = false;
  bool released = false;
  bool inStepSeen = false;
  bool aliveAfterRelease = false;
};

// Bullet calls this inside each substep, as it would a contact report.
void ReleaseInsideSubstep(btDynamicsWorld* world, btScalar) {
  auto* probe = static_cast<Probe*>(world->getWorldUserInfo());
  // The callback runs in each substep, but the test holds one reference, so a second Release would
  // take the count past zero.
  if (probe->released) return;
  probe->released = true;
  probe->inStepSeen = probe->body->Simulation()->IsInStep();
  probe->body->Release();
}

TEST(SimulationLifetime, LastReleaseInsideAStepWaitsForTheStepEnd) {
  CPhysicsSimulation simulation;
  Probe probe;
  probe.body = new TestMember(simulation, Motion::Dynamic, btVector3(0, 5, 0), kLayer2, &probe.destroyed);
  simulation.GetKitWorld().setInternalTickCallback(ReleaseInsideSubstep, &probe);

  struct Check : IPhysicsPostStep {
    Probe* probe;
    // The body is still alive here only if post-step work runs before the deferred releases are
    // carried out.
    void PhysicsPostStep() override { probe->aliveAfterRelease = !probe->destroyed; }
  } check;
  check.probe = &probe;
  PhysicsPostStepNode node;
  node.object = &check;
  simulation.QueuePostStep(node);

  // 0.05 s at 1/60 gives three substeps. The release falls in the first, so two more run with a
  // body whose count is already zero.
  simulation.Step(0.05f, 1.0f / 60, 3);  // the later substeps still walk the released body
  EXPECT_TRUE(probe.released);
  EXPECT_TRUE(probe.inStepSeen);
  EXPECT_TRUE(probe.aliveAfterRelease);
  EXPECT_TRUE(probe.destroyed);
  EXPECT_EQ(simulation.GetKitWorld().getNumCollisionObjects(), 0);
}

TEST(SimulationLifetime, MembersHeldPastTheWorldLeaveItFirst) {
  bool destroyedA = false, destroyedB = false;
  auto simulation = std::make_unique<CPhysicsSimulation>();
  auto* a = new TestMember(*simulation, Motion::Dynamic, btVector3(0, 5, 0), kLayer2, &destroyedA);
  auto* b = new TestMember(*simulation, Motion::Keyframed, btVector3(3, 5, 0), kLayer2, &destroyedB);
  // Creation gives b one reference, this adds a second and the world body slot takes a third, so
  // two remain once the simulation is gone.
  b->AddRef();
  simulation->SetWorldBody(b);
  simulation->Step(0.05f, 1.0f / 60, 3);
  // Destroying the simulation reaches OnSimulationDestroyed, which takes the body out of the kit
  // world and nulls the member's pointer. The Release calls below then delete directly.
  simulation.reset();
  EXPECT_EQ(a->Simulation(), nullptr);
  EXPECT_EQ(b->Simulation(), nullptr);
  EXPECT_EQ(a->Body().getBroadphaseHandle(), nullptr);
  EXPECT_FALSE(destroyedA);
  EXPECT_FALSE(destroyedB);
  a->Release();
  b->Release();
  EXPECT_FALSE(destroyedB) << "the world body slot gave back its own reference only";
  b->Release();
  EXPECT_TRUE(destroyedA);
  EXPECT_TRUE(destroyedB);
}

TEST(SimulationLifetime, WorldBodySlotHoldsOneReference) {
  CPhysicsSimulation simulation;
  bool destroyed = false;
  auto* body = new TestMember(simulation, Motion::Fixed, btVector3(0, 0, 0), kLayer2, &destroyed);
  simulation.SetWorldBody(body);
  body->Release();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(simulation.GetWorldBody(), body);
  // No step is running, so giving up the slot's reference, the last one, deletes the body at once.
  simulation.SetWorldBody(nullptr);
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace qv
