// The collision filter as Bullet applies it: broad-phase pairs reaching the narrow phase, and rays.
#include <gtest/gtest.h>

#include "engine/physics/world/KitFilterCallbacks.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/physics/world/TestMember.h"

namespace qv {
namespace {

using test::Motion;
using test::TestMember;

// Adds up the contact points over the manifolds the two objects share, taking them in either order
// because Bullet decides which becomes body 0. Points are counted, not manifolds, since a manifold
// can exist while empty. The result is 0 when the pair has no manifold, so a refused pair and a
// distant one look alike; callers must place the boxes so that the difference shows.
int ContactPointsBetween(CPhysicsSimulation& simulation, const btCollisionObject* a, const btCollisionObject* b) {
  btDispatcher* dispatcher = simulation.GetKitWorld().getDispatcher();
  int points = 0;
  for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
    const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
    if ((manifold->getBody0() == a && manifold->getBody1() == b) ||
        (manifold->getBody0() == b && manifold->getBody1() == a))
      points += manifold->getNumContacts();
  }
  return points;
}

// A keyframed box moved into a fixed (or keyframed) box: the pair must reach the narrow phase and make contact
// points (Bullet's default filtering would drop every kinematic-versus-fixed pair), unless the
// engine filter refuses it.
TEST(KitFilter, KeyframedBoxMovedIntoFixedBox) {
  // In the same-group row the infos leave both sub-system ids at 0, which exclude each other, so
  // the pair is refused although layer 2 meets itself. The dynamic row shows that the flag on both
  // sides also stops a pair Bullet would accept by default.
  const struct {
    const char* name;
    Motion mover, partner;
    uint32_t moverInfo, partnerInfo;
    bool contacts;
  } cases[] = {
      {"keyframed against fixed", Motion::Keyframed, Motion::Fixed, MakeFilterInfo(true, 2, 0), MakeFilterInfo(false, 2, 0), true},
      {"keyframed against keyframed", Motion::Keyframed, Motion::Keyframed, MakeFilterInfo(false, 2, 0), MakeFilterInfo(false, 2, 0),
       true},
      {"layers 3 and 2 never meet", Motion::Keyframed, Motion::Fixed, MakeFilterInfo(false, 3, 0), MakeFilterInfo(false, 2, 0),
       false},
      {"no-collision layer", Motion::Keyframed, Motion::Fixed, MakeFilterInfo(false, 1, 0), MakeFilterInfo(false, 2, 0), false},
      {"no-collision layer meets layer 7", Motion::Keyframed, Motion::Fixed, MakeFilterInfo(false, 1, 0),
       MakeFilterInfo(false, 7, 0), true},
      {"both keyframed-exclusive", Motion::Keyframed, Motion::Fixed, MakeFilterInfo(true, 2, 0), MakeFilterInfo(true, 2, 0), false},
      {"same system group", Motion::Keyframed, Motion::Fixed, MakeFilterInfo(false, 2, 5), MakeFilterInfo(false, 2, 5), false},
      {"dynamic body, both keyframed-exclusive", Motion::Dynamic, Motion::Fixed, MakeFilterInfo(true, 2, 0),
       MakeFilterInfo(true, 2, 0), false},
  };
  for (const auto& c : cases) {
    // A new world for each row keeps pairs and manifolds of the previous row out of the count.
    CPhysicsSimulation simulation;
    // Without this the dynamic mover would start to fall during the steps.
    simulation.GetKitWorld().setGravity(btVector3(0, 0, 0));
    auto* fixed = new TestMember(simulation, c.partner, btVector3(0, 0, 0), c.partnerInfo);
    auto* mover = new TestMember(simulation, c.mover, btVector3(3, 0, 0), c.moverInfo);
    simulation.Step(1.0f / 60, 1.0f / 60, 1);
    // Apart at first: contacts found after the move can then only come from the move, and the pair
    // has to pass the filter as it forms.
    EXPECT_EQ(ContactPointsBetween(simulation, &fixed->Body(), &mover->Body()), 0) << c.name;
    btTransform moved = mover->Body().getWorldTransform();
    // The ray test below finds the box's top at 0.5; with the same half extent sideways, centres
    // 0.9 apart overlap by 0.1, while the starting distance of 3 left a gap of 2.
    moved.setOrigin(btVector3(0.9f, 0, 0));
    mover->Body().setWorldTransform(moved);
    simulation.Step(1.0f / 60, 1.0f / 60, 1);
    EXPECT_EQ(ContactPointsBetween(simulation, &fixed->Body(), &mover->Body()) > 0, c.contacts) << c.name;
    // The members are released by hand while their simulation still exists. The checks above are
    // EXPECTs, so a failing row still gets here.
    mover->Release();
    fixed->Release();
  }
}

// The ray carries a filter info of its own and is judged like a body. Group 9 against 9 is refused
// because both sub-system ids are 0; 9 against 8 falls back to the layer table, where layer 2
// meets itself.
TEST(KitFilter, RaysTakeTheRayFaceOfTheFilter) {
  const struct {
    const char* name;
    uint32_t rayInfo, bodyInfo;
    bool hits;
  } cases[] = {
      {"same layer", MakeFilterInfo(false, 2, 0), MakeFilterInfo(false, 2, 0), true},
      {"layers 3 and 2", MakeFilterInfo(false, 3, 0), MakeFilterInfo(false, 2, 0), false},
      {"ray on the no-collision layer", MakeFilterInfo(false, 1, 0), MakeFilterInfo(false, 2, 0), false},
      {"both keyframed-exclusive", MakeFilterInfo(true, 2, 0), MakeFilterInfo(true, 2, 0), false},
      {"only the ray keyframed-exclusive", MakeFilterInfo(true, 2, 0), MakeFilterInfo(false, 2, 0), true},
      {"only the body keyframed-exclusive", MakeFilterInfo(false, 2, 0), MakeFilterInfo(true, 2, 0), true},
      {"same system group", MakeFilterInfo(false, 2, 9), MakeFilterInfo(false, 2, 9), false},
      {"other system groups", MakeFilterInfo(false, 2, 9), MakeFilterInfo(false, 2, 8), true},
  };
  for (const auto& c : cases) {
    CPhysicsSimulation simulation;
    auto* body = new TestMember(simulation, Motion::Fixed, btVector3(0, 0, 0), c.bodyInfo);
    // Runs straight down through the centre of the box, so a miss can only be the filter's doing.
    const btVector3 from(0, 10, 0), to(0, -10, 0);
    CFilteredClosestRayCallback closest(simulation.GetFilter(), c.rayInfo, from, to);
    simulation.GetKitWorld().rayTest(from, to, closest);
    EXPECT_EQ(closest.hasHit(), c.hits) << c.name;
    // The closest-hit and all-hits callbacks are separate classes, and both must consult the
    // filter with the same outcome.
    CFilteredAllHitsRayCallback all(simulation.GetFilter(), c.rayInfo, from, to);
    simulation.GetKitWorld().rayTest(from, to, all);
    EXPECT_EQ(all.hasHit(), c.hits) << c.name << " (all hits)";
    // Bullet's closest-hit callback writes the hit point only on a hit, so after a miss there is
    // no position to compare.
    if (c.hits) {
      EXPECT_NEAR(closest.m_hitPointWorld.y(), 0.5f, 1e-3f) << c.name;
    }
    body->Release();
  }
}

// Bullet's pair cache asks the filter when a pair is added, so two boxes that already overlap keep
// the earlier answer until the pair is looked at again. The test starts with an accepted pair,
// changes the infos and expects the contacts to be gone after one more step.
TEST(KitFilter, RefilterAppliesANewFilterInfoToExistingPairs) {
  CPhysicsSimulation simulation;
  simulation.GetKitWorld().setGravity(btVector3(0, 0, 0));
  auto* fixed = new TestMember(simulation, Motion::Fixed, btVector3(0, 0, 0), MakeFilterInfo(false, 2, 0));
  auto* mover = new TestMember(simulation, Motion::Keyframed, btVector3(0.9f, 0, 0), MakeFilterInfo(false, 2, 0));
  simulation.Step(1.0f / 60, 1.0f / 60, 1);
  // The final count of 0 means something only if contacts existed before the change.
  ASSERT_GT(ContactPointsBetween(simulation, &fixed->Body(), &mover->Body()), 0);
  // Layer 3 does not meet itself, so the new infos refuse the pair. Both are set before the single
  // Refilter call, which names the mover alone: the pair belongs to both bodies, so refiltering
  // one side is enough.
  SetKitFilterInfo(mover->Body(), MakeFilterInfo(false, 3, 0));
  SetKitFilterInfo(fixed->Body(), MakeFilterInfo(false, 3, 0));
  simulation.Refilter(mover->Body());
  simulation.Step(1.0f / 60, 1.0f / 60, 1);
  EXPECT_EQ(ContactPointsBetween(simulation, &fixed->Body(), &mover->Body()), 0);
  mover->Release();
  fixed->Release();
}

}  // namespace
}  // namespace qv
