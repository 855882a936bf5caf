// Collectors over a small scene: a row of boxes on a ray's path, on layers the ray face of the
// filter lets through or not, some with owners.
#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/contact/Collectors.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/physics/world/TestMember.h"

namespace qv {
namespace {

using test::Motion;
using test::MovedOwner;
using test::TestMember;

// These tests send rays, a sphere overlap and a ball sweep through the physics world and check
// what each collector kept. The fixture places four boxes along x before each test, and Ray passes
// every hit that clears the filter to the sink it is given. Scene positions are in Bullet units
// and results in engine units, 100 to one, so a face at x = 1.5 is expected at 150.
const uint32_t kRay = MakeFilterInfo(false, 2, 0);

class CollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Boxes of half size 0.5 at x = 2, 4 (filtered out: layers 3 and 2 never meet), 6 and 8 (no owner).
    near = new TestMember(simulation, Motion::Fixed, btVector3(2, 0, 0), MakeFilterInfo(false, 2, 0));
    hidden = new TestMember(simulation, Motion::Fixed, btVector3(4, 0, 0), MakeFilterInfo(false, 3, 0));
    middle = new TestMember(simulation, Motion::Fixed, btVector3(6, 0, 0), MakeFilterInfo(false, 2, 0));
    far = new TestMember(simulation, Motion::Fixed, btVector3(8, 0, 0), MakeFilterInfo(false, 2, 0));
    near->owner = &nearOwner;
    hidden->owner = &hiddenOwner;
    middle->owner = &middleOwner;
    simulation.Step(1.0f / 60, 1.0f / 60, 1);
  }
  void TearDown() override {
    // The boxes are released here, while the simulation and the owners they point to still exist
    // as fixture members.
    for (TestMember* m : {near, hidden, middle, far}) m->Release();
  }
  void Ray(IHitSink& sink) {
    // The collector and the world test must get the same end points, because a hit fraction only
    // has meaning along that segment.
    CRayCollector ray(simulation.GetFilter(), kRay, from, to, sink);
    simulation.GetKitWorld().rayTest(from, to, ray);
  }

  const btVector3 from{0, 0, 0}, to{10, 0, 0};
  CPhysicsSimulation simulation;
  MovedOwner nearOwner, hiddenOwner, middleOwner;
  TestMember *near, *hidden, *middle, *far;
};

TEST_F(CollectorTest, ArraysKeepFilteredHitsUpToTheirCapacity) {
  PhysicsHitRecord hits[8];
  CHitCollector all(hits, 8, from, to);
  Ray(all);
  ASSERT_EQ(all.Count(), 3u);
  std::vector<float> xs;
  // Bullet reports ray hits in the order it visits objects, not by distance, so the x values are
  // gathered and sorted before comparison.
  for (uint32_t i = 0; i < all.Count(); ++i) {
    xs.push_back(hits[i].contactPoint.x);
    EXPECT_NEAR(hits[i].position.x, hits[i].contactPoint.x, 1e-3f) << "a ray's position is its hit";
    // The ray is 10 Bullet units long, 1000 engine units, so the near box is hit at fraction 0.15,
    // which gives 150.
    EXPECT_NEAR(hits[i].fraction * 1000.0f, hits[i].contactPoint.x, 1e-2f);
    EXPECT_NEAR(hits[i].contactNormal.x, -1.0f, 1e-3f);
  }
  std::sort(xs.begin(), xs.end());
  // Each hit is the box centre less its half size: 2, 6 and 8 give 1.5, 5.5 and 7.5. The hidden
  // box would have added 350.
  EXPECT_NEAR(xs[0], 150.0f, 0.1f);
  EXPECT_NEAR(xs[1], 550.0f, 0.1f);
  EXPECT_NEAR(xs[2], 750.0f, 0.1f);

  // Three hits reach a collector with room for one, and the count stops at its capacity.
  PhysicsHitRecord one[1];
  CHitCollector first(one, 1, from, to);
  Ray(first);
  EXPECT_EQ(first.Count(), 1u);
  // A null array keeps nothing, even with a stated capacity of 4.
  CHitCollector none(nullptr, 4, from, to);
  Ray(none);
  EXPECT_EQ(none.Count(), 0u);

  CEngineObject* owners[8] = {};
  COwnerCollector ownerCollector(owners, 8);
  Ray(ownerCollector);
  ASSERT_EQ(ownerCollector.Count(), 2u) << "the box without an owner is skipped; the hidden one filtered";
  EXPECT_TRUE((owners[0] == &nearOwner && owners[1] == &middleOwner) ||
              (owners[0] == &middleOwner && owners[1] == &nearOwner));

  Vec3 points[2];
  CPointCollector pointCollector(points, 2);
  Ray(pointCollector);
  EXPECT_EQ(pointCollector.Count(), 2u);
  PhysicsPoint4 points4[4];
  // The third element starts with a non-zero value, so the check below proves that the collector
  // writes the field for each stored hit.
  points4[2].zero = 7;
  CPoint4Collector point4Collector(points4, 4);
  Ray(point4Collector);
  ASSERT_EQ(point4Collector.Count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(points4[i].zero, 0u);
    EXPECT_NEAR(points4[i].y, 0.0f, 1e-3f);
  }
}

TEST_F(CollectorTest, FarthestAndRootCollidables) {
  CFarthestPointCollector farthest;
  Ray(farthest);
  ASSERT_TRUE(farthest.HasHit());
  EXPECT_NEAR(farthest.Point().x, 750.0f, 0.1f);

  // A sphere overlapping the near and middle boxes (touching each with several points) and the
  // hidden one between them: each object once; contact tests carry no ray filter.
  btSphereShape sphere(2.2f);
  // The sphere spans x from 1.8 to 6.2, which reaches the middle box's face at 5.5 but not the far
  // box's at 7.5.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.getWorldTransform().setOrigin(btVector3(4, 0, 0));
  CRootCollidableCollector roots;
  CPenetrationCollector penetrations(probe, roots);
  simulation.GetKitWorld().contactTest(&probe, penetrations);
  std::vector<const btCollisionObject*> found = roots.Objects();
  // Both lists are sorted by address, since the order in which objects are found doesn't matter.
  std::sort(found.begin(), found.end());
  std::vector<const btCollisionObject*> expected = {&near->Body(), &hidden->Body(), &middle->Body()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

TEST_F(CollectorTest, CastsSkipTheCasterAndHonourTheFilter) {
  btSphereShape ball(0.25f);
  btTransform start = btTransform::getIdentity(), end = btTransform::getIdentity();
  start.setOrigin(btVector3(2, 0, 0));  // starts inside the near box, its own body
  end.setOrigin(btVector3(10, 0, 0));
  PhysicsHitRecord hits[8];
  CHitCollector collector(hits, 8, start.getOrigin(), end.getOrigin());
  CCastCollector cast(simulation.GetFilter(), kRay, collector, &near->Body());
  simulation.GetKitWorld().convexSweepTest(&ball, start, end, cast);
  // Only the middle and far boxes remain: the near one is the caster and the hidden one is
  // filtered out.
  ASSERT_EQ(collector.Count(), 2u);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_NE(hits[i].owner, &hiddenOwner);
  // For a sweep, position is the ball's centre at the hit, one radius (25 engine units) short of
  // the contact point: about 525 against 550 for the middle box.
  for (uint32_t i = 0; i < 2; ++i) EXPECT_NEAR(hits[i].position.x + 25.0f, hits[i].contactPoint.x, 0.5f);
}

}  // namespace
}  // namespace qv
