// Phantoms in a stepping world: enter and leave events, their delivery after the step, the shared
// user value, polled shape overlaps, and phantoms or bodies released from callbacks or outliving
// their simulation (run under ASan).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/physics/contact/AabbPhantom.h"
#include "engine/physics/contact/ShapePhantom.h"
#include "engine/physics/shapes/PhysicsShape.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/physics/world/TestMember.h"

namespace qv {
namespace {

using test::Motion;
using test::TestMember;

// Layer 2, system group 0, without the keyframed-exclusive flag that the first argument sets. The
// phantoms below are created with the same layer and group, so body and phantom meet unless a test
// changes the filter.
const uint32_t kLayer2 = MakeFilterInfo(false, 2, 0);
// Given as both the frame and the fixed step with a limit of one substep, so one Step() is exactly
// one substep.
constexpr float kFrame = 1.0f / 60;

struct Heard {
  char kind;  // 'E' entity entered, 'e' entity left, 'P' phantom entered, 'p' phantom left
  // Recorded without a reference, so it may dangle by the time a test looks at it. Compare it by
  // address and do not dereference it.
  CPhysicsMember* object;
  uint32_t user;
};
// The callbacks are plain functions given no more than a 32-bit user value, so the list they write
// to has to be global. It must be set before any step that can deliver an event, because Hear does
// not check it for null.
std::vector<Heard>* gHeard = nullptr;

// Each Kind instantiates a separate function, so the address a setter is given already fixes which
// letter is recorded.
template <char Kind>
void Hear(CPhysicsMember* object, uint32_t user) {
  gHeard->push_back({Kind, object, user});
}

// A body floating where it is put (no gravity), moved by hand.
TestMember* Floating(CPhysicsSimulation& simulation, const btVector3& at) {
  // The caller receives the one reference and has to Release it. Positions here are in Bullet
  // units, while phantoms take engine units, 100 to one: x = 0.5 here is 50 for a phantom.
  auto* body = new TestMember(simulation, Motion::Dynamic, at, kLayer2);
  // Set after construction because Bullet gives a rigid body the world's gravity when it is added
  // to a world.
  body->Body().setGravity(btVector3(0, 0, 0));
  // Bullet would otherwise put a motionless body to sleep, and setWorldTransform in MoveTo does
  // not wake it again.
  body->Body().setActivationState(DISABLE_DEACTIVATION);
  return body;
}

void MoveTo(TestMember& body, const btVector3& at) {
  // Starting from the current transform keeps the rotation. The move is a teleport: velocity is
  // untouched, nothing between the two places is swept, and phantoms learn of it from a later step
  // or poll.
  btTransform t = body.Body().getWorldTransform();
  t.setOrigin(at);
  body.Body().setWorldTransform(t);
}

// The phantom keeps one user value for all four callbacks and the last setter wins, so the same
// nonzero number is passed each time.
void ListenToAll(CPhysicsPhantom& phantom, uint32_t user) {
  phantom.SetEntityEnteredCallback(&Hear<'E'>, user);
  phantom.SetEntityLeftCallback(&Hear<'e'>, user);
  phantom.SetPhantomEnteredCallback(&Hear<'P'>, user);
  phantom.SetPhantomLeftCallback(&Hear<'p'>, user);
}

class PhantomTest : public ::testing::Test {
 protected:
  void SetUp() override { gHeard = &heard; }
  // Runs before the members are destroyed, so an event delivered by the simulation's destructor
  // would hit a null list instead of passing unnoticed.
  void TearDown() override { gHeard = nullptr; }
  void Step() { simulation.Step(kFrame, kFrame, 1); }

  std::vector<Heard> heard;
  CPhysicsSimulation simulation;
};

TEST(AabbPhantomCorners, NegativeHalfExtentsCoverTheSameBox) {
  const Vec3 centre{100, -50, 20};
  btVector3 low, high;
  AabbPhantomCorners(centre, {10, 20, 30}, low, high);
  // All three signs flipped together, then each axis alone, so an axis whose sign is not dropped
  // shows up by itself.
  const Vec3 flipped[] = {{-10, -20, -30}, {-10, 20, 30}, {10, -20, 30}, {10, 20, -30}};
  for (const Vec3& half : flipped) {
    btVector3 l, h;
    AabbPhantomCorners(centre, half, l, h);
    EXPECT_EQ(l, low);
    EXPECT_EQ(h, high);
  }
  // Corners come out in Bullet units: low x is (100 - 10) / 100 = 0.9 and high z is (20 + 30) /
  // 100 = 0.5.
  EXPECT_NEAR(low.x(), 0.9f, 1e-6f);
  EXPECT_NEAR(high.z(), 0.5f, 1e-6f);
}

TEST_F(PhantomTest, AabbEntersAfterTheStepAndLeavesAfterTheNext) {
  TestMember* body = Floating(simulation, btVector3(10, 0, 0));
  // Half extents of 100 engine units reach 1 Bullet unit each way, so the body at x = 10 starts
  // well outside and the one moved to 0.5 is inside.
  CPhysicsAabbPhantom* phantom = CPhysicsAabbPhantom::Create(simulation, {0, 0, 0}, {100, 100, 100}, 2, 0);
  ListenToAll(*phantom, 9);
  EXPECT_FALSE(phantom->IsInWorld());
  phantom->SetInWorld(true);
  EXPECT_TRUE(phantom->IsInWorld());
  Step();
  EXPECT_TRUE(heard.empty());

  MoveTo(*body, btVector3(0.5f, 0, 0));
  Step();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, 'E');
  EXPECT_EQ(heard[0].object, body);
  EXPECT_EQ(heard[0].user, 9u);
  // Delivery also removes the event, so nothing is left to be reported again by the following
  // step.
  EXPECT_EQ(phantom->QueuedEventCount(), 0u);

  Step();
  EXPECT_EQ(heard.size(), 1u) << "a lasting overlap reports nothing more";
  MoveTo(*body, btVector3(10, 0, 0));
  Step();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].kind, 'e');
  EXPECT_EQ(heard[1].object, body);

  // Leaving the world ends the overlap: heard after the next step, never from inside the call
  // that changed Bullet's pair cache.
  MoveTo(*body, btVector3(0.5f, 0, 0));
  Step();
  ASSERT_EQ(heard.size(), 3u);
  phantom->SetInWorld(false);
  EXPECT_EQ(heard.size(), 3u);
  Step();
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[3].kind, 'e');

  phantom->Release();
  body->Release();
}

TEST_F(PhantomTest, ZeroUserValueSilencesEveryCallbackAndStillFreesEvents) {
  TestMember* body = Floating(simulation, btVector3(0, 0, 0));
  CPhysicsAabbPhantom* phantom = CPhysicsAabbPhantom::Create(simulation, {0, 0, 0}, {100, 100, 100}, 2, 0);
  phantom->SetEntityEnteredCallback(&Hear<'E'>, 5);
  // A different callback is set here, yet its 0 replaces the 5 given above and silences the
  // entered callback too.
  phantom->SetPhantomLeftCallback(&Hear<'p'>, 0);
  phantom->SetInWorld(true);
  Step();
  MoveTo(*body, btVector3(10, 0, 0));
  Step();
  EXPECT_TRUE(heard.empty());
  // An enter and a leave were both raised. With the callbacks silenced they still have to be taken
  // off the queue, or it would grow with every step.
  EXPECT_EQ(phantom->QueuedEventCount(), 0u);
  phantom->Release();
  body->Release();
}

TEST_F(PhantomTest, KeyframedExclusiveBodiesNeverMeetAnAabbPhantom) {
  // Layer and group match the phantom's, so the body's keyframed-exclusive nature is the sole
  // reason they do not meet.
  auto* keyframed = new TestMember(simulation, Motion::Keyframed, btVector3(0, 0, 0), MakeFilterInfo(true, 2, 0));
  CPhysicsAabbPhantom* phantom = CPhysicsAabbPhantom::Create(simulation, {0, 0, 0}, {100, 100, 100}, 2, 0);
  ListenToAll(*phantom, 1);
  phantom->SetInWorld(true);
  Step();
  EXPECT_TRUE(heard.empty());
  phantom->Release();
  keyframed->Release();
}

// A left callback that releases the body that left, and the phantom itself, the last references.
struct ReleaseProbe {
  CPhysicsPhantom* phantom = nullptr;
  bool bodyGone = false;
  int calls = 0;
};
ReleaseProbe* gProbe = nullptr;
// The callback is told just the member that left, so the phantom comes from the probe. Both
// releases happen while the phantom is still delivering, which means the delivery needs its own
// hold on both objects until this returns.
void ReleaseBoth(CPhysicsMember* object, uint32_t) {
  ++gProbe->calls;
  object->Release();
  gProbe->phantom->Release();
}

TEST_F(PhantomTest, CallbacksMayReleaseTheObjectAndThePhantom) {
  bool bodyGone = false;
  ReleaseProbe probe;
  gProbe = &probe;
  auto* body = new TestMember(simulation, Motion::Dynamic, btVector3(0, 0, 0), kLayer2, &bodyGone);
  body->Body().setGravity(btVector3(0, 0, 0));
  CPhysicsAabbPhantom* phantom = CPhysicsAabbPhantom::Create(simulation, {0, 0, 0}, {100, 100, 100}, 2, 0);
  probe.phantom = phantom;
  phantom->SetEntityLeftCallback(&ReleaseBoth, 1);
  phantom->SetInWorld(true);
  Step();
  // 1000 engine units are 10 Bullet units. The box now spans x from 900 to 1100 and the body stays
  // at 0, so moving the phantom ends the overlap just as moving the body would.
  phantom->SetPlacement({1000, 0, 0});
  Step();
  EXPECT_EQ(probe.calls, 1);
  EXPECT_TRUE(bodyGone);
  // The test makes no Release of its own: the callback gave back both references, and both objects
  // must have left the Bullet world.
  EXPECT_EQ(simulation.GetKitWorld().getNumCollisionObjects(), 0);
  gProbe = nullptr;
}

class TestSphereShape final : public CPhysicsShape {
 public:
  // The radius is in Bullet units and goes straight to btSphereShape, unlike the engine-unit sizes
  // the phantoms take.
  explicit TestSphereShape(float kitRadius) : sphere_(kitRadius) {}
  uint32_t GetType() const override { return kShapeSphere; }
  // The sphere is a member, so the pointer lasts as long as this shape does; whoever uses it must
  // hold a reference to the shape.
  btCollisionShape* GetKitShape() const override { return const_cast<btSphereShape*>(&sphere_); }
  bool LoadNested(IStreamIn&, int) override { return false; }

 private:
  btSphereShape sphere_;
};

TEST_F(PhantomTest, ShapePhantomReportsChangesOfPolledOverlapsOnly) {
  auto* shape = new TestSphereShape(1.0f);
  CPhysicsShapePhantom* phantom = CPhysicsShapePhantom::Create(simulation, *shape, 2, 0);
  // The phantom holds its own reference to the shape, so the creating one can go at once.
  shape->Release();
  TestMember* inside = Floating(simulation, btVector3(0, 0.8f, 0));
  // The body reaches 0.5 from its centre and the sphere 1, so contact needs a distance of at most
  // 1.5. At 1.52 the gap of 0.02 is still covered by the margin Bullet adds to bounding boxes.
  TestMember* near = Floating(simulation, btVector3(1.52f, 0, 0));  // the broad phase meets it; shapes do not touch
  ListenToAll(*phantom, 4);
  phantom->UpdateOverlaps();
  EXPECT_TRUE(heard.empty()) << "outside the world";
  phantom->SetInWorld(true);
  Step();
  EXPECT_TRUE(heard.empty()) << "a broad-phase overlap by itself reports nothing";

  // Polled changes are delivered from inside this call, without waiting for a step.
  phantom->UpdateOverlaps();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, 'E');
  EXPECT_EQ(heard[0].object, inside);
  phantom->UpdateOverlaps();
  EXPECT_EQ(heard.size(), 1u) << "nothing moved";

  Vec3 points[8];
  EXPECT_GT(phantom->GetPenetrationPoints(points, 8), 0u);
  // Capacity bounds the result: with no room the answer is 0 although the body still overlaps.
  EXPECT_EQ(phantom->GetPenetrationPoints(points, 0), 0u);

  MoveTo(*near, btVector3(0.9f, 0, 0));
  MoveTo(*inside, btVector3(0, 1.51f, 0));  // still in the broad phase, no longer touching
  // The poll works on broad-phase pairs, so a step has to refresh them after the bodies were moved
  // by hand.
  Step();
  phantom->UpdateOverlaps();
  ASSERT_EQ(heard.size(), 3u);
  // One poll reports those that left before those that entered, even though near was moved first.
  EXPECT_EQ(heard[1].kind, 'e');
  EXPECT_EQ(heard[1].object, inside);
  EXPECT_EQ(heard[2].kind, 'E');
  EXPECT_EQ(heard[2].object, near);

  // The broad phase losing the pair reports the stored object left, after the step.
  MoveTo(*near, btVector3(20, 0, 0));
  Step();
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[3].kind, 'e');
  EXPECT_EQ(heard[3].object, near);
  EXPECT_TRUE(phantom->Overlapping().empty());

  phantom->SetInWorld(false);
  EXPECT_EQ(phantom->GetPenetrationPoints(points, 8), 0u);
  phantom->Release();
  inside->Release();
  near->Release();
}

TEST_F(PhantomTest, ShapePhantomQueriesAnswerInEngineUnits) {
  auto* shape = new TestSphereShape(1.0f);
  CPhysicsShapePhantom* phantom = CPhysicsShapePhantom::Create(simulation, *shape, 2, 0);
  shape->Release();
  // 100 engine units up puts the centre at Bullet y = 1 and the top of the sphere at y = 2, the
  // frame for the two bodies below.
  phantom->SetPlacement(RigidTransform({0, 100, 0}, Quaternion()));
  TestMember* sunk = Floating(simulation, btVector3(0, 2.3f, 0));   // 0.2 into the sphere's top
  TestMember* apart = Floating(simulation, btVector3(1.8f, 1, 0));  // 0.3 beyond its side
  sunk->owner = new test::MovedOwner;

  Vec3 point;
  float distance = 0;
  EXPECT_FALSE(phantom->GetClosestPointToBody(&apart->Body(), &point, &distance, 100)) << "outside the world";
  phantom->SetInWorld(true);
  Step();
  ASSERT_TRUE(phantom->GetClosestPointToBody(&apart->Body(), &point, &distance, 100));
  EXPECT_NEAR(distance, 30.0f, 0.5f);
  // The last argument is the greatest distance accepted, in engine units: the gap of 30 passes
  // with 100 and fails with 10.
  EXPECT_FALSE(phantom->GetClosestPointToBody(&apart->Body(), &point, &distance, 10)) << "beyond the tolerance";

  PhysicsHitRecord hits[4];
  const uint32_t count = phantom->GetPenetrationHits(hits, 4);
  // Bullet may give several contacts for one pair, so the count is left open, but each hit must
  // belong to the sunk body.
  ASSERT_GE(count, 1u);
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(hits[i].owner, sunk->owner);
    // This is the phantom's own height of 100; the place of the contact is in contactPoint.
    EXPECT_NEAR(hits[i].position.y, 100.0f, 1e-3f);
    // Penetration is negative: the body's lowest point is 2.3 - 0.5 = 1.8, which is 0.2 under the
    // top at 2.0.
    EXPECT_NEAR(hits[i].fraction, -0.2f, 0.01f) << "the depth, in Bullet units";
  }
  PhysicsPoint4 points[4];
  ASSERT_EQ(phantom->GetPenetrationPoints4(points, 4), count);
  EXPECT_NEAR(points[0].y, hits[0].contactPoint.y, 1e-3f);
  EXPECT_EQ(points[0].zero, 0u);

  delete sunk->owner;
  phantom->Release();
  sunk->Release();
  apart->Release();
}

TEST_F(PhantomTest, PhantomsMeetingEachOtherUseThePhantomCallbacks) {
  auto* shape = new TestSphereShape(1.0f);
  CPhysicsShapePhantom* sphere = CPhysicsShapePhantom::Create(simulation, *shape, 2, 0);
  shape->Release();
  CPhysicsAabbPhantom* box = CPhysicsAabbPhantom::Create(simulation, {0, 0, 0}, {50, 50, 50}, 2, 0);
  // The sphere gets no callbacks, so the box alone can add to the list and one meeting gives one
  // event.
  ListenToAll(*box, 6);
  box->SetInWorld(true);
  sphere->SetInWorld(true);
  Step();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, 'P');
  EXPECT_EQ(heard[0].object, static_cast<CPhysicsMember*>(sphere));
  sphere->SetInWorld(false);  // the box hears it left, after the next step
  EXPECT_EQ(heard.size(), 1u);
  Step();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].kind, 'p');
  EXPECT_EQ(heard[1].object, static_cast<CPhysicsMember*>(sphere));

  // Objects destroyed while overlapping (their last references gone) are not reported.
  sphere->SetInWorld(true);
  TestMember* body = Floating(simulation, btVector3(0, 0, 0));
  Step();
  // Two more events: the sphere entering again and the body entering. Their order is not checked.
  ASSERT_EQ(heard.size(), 4u);
  sphere->Release();
  body->Release();
  Step();
  EXPECT_EQ(heard.size(), 4u);
  EXPECT_EQ(box->QueuedEventCount(), 0u);
  box->Release();
}

TEST(PhantomLifetime, PhantomsHeldPastTheSimulation) {
  std::vector<Heard> heard;
  gHeard = &heard;
  // Held by pointer rather than through the fixture because it has to be destroyed halfway through
  // the test.
  auto simulation = std::make_unique<CPhysicsSimulation>();
  TestMember* body = Floating(*simulation, btVector3(0, 0, 0));
  CPhysicsAabbPhantom* aabb = CPhysicsAabbPhantom::Create(*simulation, {0, 0, 0}, {100, 100, 100}, 2, 0);
  auto* shape = new TestSphereShape(1.0f);
  CPhysicsShapePhantom* sphere = CPhysicsShapePhantom::Create(*simulation, *shape, 2, 0);
  shape->Release();
  ListenToAll(*aabb, 1);
  ListenToAll(*sphere, 1);
  aabb->SetInWorld(true);
  sphere->SetInWorld(true);
  simulation->Step(kFrame, kFrame, 1);
  // Polling here leaves the sphere with a stored overlap, so both phantoms still hold overlaps
  // when the simulation goes.
  sphere->UpdateOverlaps();
  MoveTo(*body, btVector3(30, 0, 0));  // events queued by the next broad-phase pass are never delivered
  simulation.reset();
  EXPECT_FALSE(aabb->IsInWorld());
  EXPECT_EQ(aabb->QueuedEventCount(), 0u);
  // Without a simulation this leaves the phantom outside any world, and the poll after it finds
  // nothing to do.
  sphere->SetInWorld(true);
  sphere->UpdateOverlaps();
  EXPECT_FALSE(sphere->IsInWorld());
  aabb->Release();
  body->Release();
  sphere->Release();
  gHeard = nullptr;
}

}  // namespace
}  // namespace qv
