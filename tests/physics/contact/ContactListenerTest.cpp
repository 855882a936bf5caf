// Contact reports from a stepping world: which pairs report, in which order the listeners hear a
// point, the disable byte, and bodies or listeners released from inside a report (run under ASan).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/contact/ContactListener.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/physics/world/TestMember.h"

namespace qv {
namespace {

using test::Motion;
using test::TestMember;

// Each test drops or places a box on a fixed floor box, registers callbacks and steps the world,
// then checks what the callbacks noted. The callbacks are plain functions, so they reach the
// running test's data through file-level pointers, which must be set before the first step that
// can report. Bodies and listeners are reference counted and released by hand. Before a body goes,
// its listeners are told through NotifyKitEntityDeleted or have already been released.
const uint32_t kLayer2 = MakeFilterInfo(false, 2, 0);
constexpr float kFrame = 1.0f / 60;

// One call of Record, kept so that the checks can run after the step. Point, normal and speed are
// in engine units, 100 to a Bullet unit.
struct Report {
  CPhysicsMember* a;
  CPhysicsMember* b;
  Vec3 point, normal;
  float speed;
  uint32_t user;
};

// Record writes through this without a null check, so it must point to a live vector whenever
// Record can be called.
std::vector<Report>* gReports = nullptr;
// While true, Record disables each point it hears. SetUp resets it so that one test's choice
// doesn't reach the next.
bool gDisableAll = false;

void Record(CPhysicsMember* const* a, CPhysicsMember* const* b, const Vec3* point, const Vec3* normal, float speed,
            uint8_t, uint8_t, uint8_t* disable, uint32_t user) {
  // The byte must arrive as 0, meaning enabled. Setting it to 1 below takes the point out of the
  // solve.
  EXPECT_EQ(*disable, 0);
  gReports->push_back({*a, *b, *point, *normal, speed, user});
  if (gDisableAll) *disable = 1;
}

class ContactListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReports = &reports;
    gDisableAll = false;
  }
  void TearDown() override { gReports = nullptr; }

  void StepFrames(int frames) {
    for (int i = 0; i < frames; ++i) simulation.Step(kFrame, kFrame, 1);
  }

  std::vector<Report> reports;
  CPhysicsSimulation simulation;
};

TEST_F(ContactListenerTest, PairsWithAMovingOrKeyframedBodyReportAgainstAFixedOne) {
  struct Case {
    const char* name;
    Motion motion;
    btVector3 start;
  };
  // The dynamic box falls onto the floor; the keyframed one sits slightly sunk into it.
  const Case cases[] = {{"dynamic", Motion::Dynamic, btVector3(0, 1.3f, 0)},
                        {"keyframed", Motion::Keyframed, btVector3(0, 0.95f, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases write to the same vector, so the first case's reports must not count for the
    // second.
    reports.clear();
    CPhysicsSimulation world;
    auto* floor = new TestMember(world, Motion::Fixed, btVector3(0, 0, 0), kLayer2);
    auto* box = new TestMember(world, c.motion, c.start, kLayer2);
    SetWorldContactCallback(world, &Record, 7);
    for (int i = 0; i < 60; ++i) world.Step(kFrame, kFrame, 1);
    ASSERT_FALSE(reports.empty());
    for (const Report& r : reports) {
      // Which of the two members comes first is left open, so both orders pass.
      EXPECT_TRUE((r.a == floor && r.b == box) || (r.a == box && r.b == floor));
      EXPECT_EQ(r.user, 7u);
      // The keyframed box's lower face is at 0.95 - 0.5 = 0.45, or 45 engine units, so the
      // tolerance of 6 has to cover a point taken on either surface.
      EXPECT_NEAR(r.point.y, 50.0f, 6.0f) << "the floor's top, in engine units";
      // The sign depends on which body is A, so only the size is checked.
      EXPECT_NEAR(std::abs(r.normal.y), 1.0f, 1e-3f);
    }
    box->Release();
    floor->Release();
  }
}

TEST_F(ContactListenerTest, AFallingBodyReportsApproachingSpeed) {
  auto* floor = new TestMember(simulation, Motion::Fixed, btVector3(0, 0, 0), kLayer2);
  // The gap to the floor is only 0.005, while one frame at 2 units per second covers about 0.033,
  // so contact comes almost at once.
  auto* box = new TestMember(simulation, Motion::Dynamic, btVector3(0, 1.005f, 0), kLayer2);
  box->Body().setLinearVelocity(btVector3(0, -2.0f, 0));
  SetWorldContactCallback(simulation, &Record, 1);
  for (int i = 0; i < 5 && reports.empty(); ++i) {
    // The velocity is set again before every step, so that the body still approaches at full speed
    // when the first report comes.
    box->Body().setLinearVelocity(btVector3(0, -2.0f, 0));
    StepFrames(1);
  }
  ASSERT_FALSE(reports.empty());
  // Approach is negative. The set speed of 2 is -200 in engine units, and the check asks for more
  // than half of that.
  EXPECT_LT(reports.front().speed, -100.0f) << "2 Bullet units per second towards the floor, at least";
  box->Release();
  floor->Release();
}

TEST_F(ContactListenerTest, NoReportsOnceTheWorldCallbackIsCleared) {
  auto* floor = new TestMember(simulation, Motion::Fixed, btVector3(0, 0, 0), kLayer2);
  auto* box = new TestMember(simulation, Motion::Dynamic, btVector3(0, 1.3f, 0), kLayer2);
  SetWorldContactCallback(simulation, &Record, 1);
  // A null callback takes the world's listener away. The same drop over 60 frames does report in
  // the dynamic case above.
  SetWorldContactCallback(simulation, nullptr, 1);
  StepFrames(60);
  EXPECT_TRUE(reports.empty());
  box->Release();
  floor->Release();
}

// Order: the world's listener, then body A's listeners, then body B's, each in attach order.
std::vector<std::pair<uint32_t, CPhysicsMember*>>* gOrder = nullptr;
// The user number tells which listener was called, and body A decides which order is expected.
void RecordOrder(CPhysicsMember* const* a, CPhysicsMember* const*, const Vec3*, const Vec3*, float, uint8_t, uint8_t,
                 uint8_t*, uint32_t user) {
  gOrder->push_back({user, *a});
}

TEST_F(ContactListenerTest, WorldListenerFirstThenBodyAThenBodyB) {
  std::vector<std::pair<uint32_t, CPhysicsMember*>> order;
  gOrder = &order;
  auto* floor = new TestMember(simulation, Motion::Fixed, btVector3(0, 0, 0), kLayer2);
  auto* box = new TestMember(simulation, Motion::Dynamic, btVector3(0, 1.3f, 0), kLayer2);
  // Listeners are attached in the order floor, box, floor, so calling them simply by creation
  // order would give 10, 20, 11 and fail. The world's callback is set last for the same reason,
  // yet must be heard first.
  CPhysicsContactListener* floorFirst = CreateBodyContactListener(simulation, floor->Body(), &RecordOrder, 10);
  CPhysicsContactListener* boxOnly = CreateBodyContactListener(simulation, box->Body(), &RecordOrder, 20);
  CPhysicsContactListener* floorSecond = CreateBodyContactListener(simulation, floor->Body(), &RecordOrder, 11);
  // Without a callback no listener is made, so there is nothing to release.
  EXPECT_EQ(CreateBodyContactListener(simulation, box->Body(), nullptr, 30), nullptr);
  SetWorldContactCallback(simulation, &RecordOrder, 1);
  StepFrames(60);
  ASSERT_FALSE(order.empty());
  // Every point is heard by the world's listener, two on the floor and one on the box, so the
  // calls come in groups of four.
  ASSERT_EQ(order.size() % 4, 0u);
  for (size_t i = 0; i < order.size(); i += 4) {
    const bool floorIsA = order[i].second == floor;
    std::vector<uint32_t> expected = floorIsA ? std::vector<uint32_t>{1, 10, 11, 20} : std::vector<uint32_t>{1, 20, 10, 11};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(order[i + k].first, expected[k]) << "report " << i / 4;
  }
  // The listeners outlive this notice, and it clears their link to the body, as the null entity
  // below shows for the box.
  NotifyKitEntityDeleted(box->Body());
  NotifyKitEntityDeleted(floor->Body());
  EXPECT_EQ(boxOnly->GetEntity(), nullptr);
  floorFirst->Release();
  boxOnly->Release();
  floorSecond->Release();
  box->Release();
  floor->Release();
  gOrder = nullptr;
}

TEST_F(ContactListenerTest, DisabledPointsTakeNoPartInTheSolve) {
  auto* floor = new TestMember(simulation, Motion::Fixed, btVector3(0, 0, 0), kLayer2);
  auto* box = new TestMember(simulation, Motion::Dynamic, btVector3(0, 1.3f, 0), kLayer2);
  gDisableAll = true;
  SetWorldContactCallback(simulation, &Record, 1);
  StepFrames(90);
  EXPECT_FALSE(reports.empty());
  // A box held up by the floor would rest at y = 1, so a centre below -1 has passed right through.
  EXPECT_LT(box->Body().getWorldTransform().getOrigin().y(), -1.0f) << "the box fell through the floor";

  // The same drop with the points left enabled comes to rest on the floor.
  CPhysicsSimulation other;
  auto* floor2 = new TestMember(other, Motion::Fixed, btVector3(0, 0, 0), kLayer2);
  auto* box2 = new TestMember(other, Motion::Dynamic, btVector3(0, 1.3f, 0), kLayer2);
  // The flag must be cleared before the second world steps, as Record serves both worlds.
  gDisableAll = false;
  SetWorldContactCallback(other, &Record, 1);
  for (int i = 0; i < 90; ++i) other.Step(kFrame, kFrame, 1);
  // At rest the centre is the two half sizes above the floor's centre: 0.5 + 0.5 = 1.
  EXPECT_NEAR(box2->Body().getWorldTransform().getOrigin().y(), 1.0f, 0.1f);
  box2->Release();
  floor2->Release();
  box->Release();
  floor->Release();
}

// A report that gives back the last game references of the body and of the listener.
struct ReleaseProbe {
  // Also marks whether the release is still to come: ReleaseInside sets it to null once it has let
  // go of both objects.
  TestMember* body = nullptr;
  CPhysicsContactListener* listener = nullptr;
  bool* destroyed = nullptr;
  // The destroyed flag as it stood inside the report, right after the releases.
  bool destroyedInside = false;
  int calls = 0;
};
ReleaseProbe* gProbe = nullptr;

void ReleaseInside(CPhysicsMember* const* a, CPhysicsMember* const* b, const Vec3*, const Vec3*, float, uint8_t,
                   uint8_t, uint8_t*, uint32_t) {
  // Counted before the early return, so that calls after the release are seen too.
  ++gProbe->calls;
  if (gProbe->body == nullptr) return;
  EXPECT_TRUE(*a == gProbe->body || *b == gProbe->body);
  // The listener's link to the body is cut first, then the listener is released and the body last.
  NotifyKitEntityDeleted(gProbe->body->Body());
  gProbe->listener->Release();
  gProbe->body->Release();
  gProbe->destroyedInside = *gProbe->destroyed;
  gProbe->body = nullptr;
}

TEST_F(ContactListenerTest, ReleasingTheBodyAndListenerInsideAReportIsSafe) {
  bool destroyed = false;
  ReleaseProbe probe;
  gProbe = &probe;
  auto* floor = new TestMember(simulation, Motion::Fixed, btVector3(0, 0, 0), kLayer2);
  probe.body = new TestMember(simulation, Motion::Dynamic, btVector3(0, 1.3f, 0), kLayer2, &destroyed);
  probe.destroyed = &destroyed;
  probe.listener = CreateBodyContactListener(simulation, probe.body->Body(), &ReleaseInside, 3);
  // A second listener on the same body still hears the point after the first released both.
  CPhysicsContactListener* after = CreateBodyContactListener(simulation, floor->Body(), &ReleaseInside, 4);
  StepFrames(60);
  EXPECT_GE(probe.calls, 2);
  // The last game reference went inside the report, yet the body must live until the callback has
  // returned. The next check shows that it is destroyed by the end of the stepping.
  EXPECT_FALSE(probe.destroyedInside);
  EXPECT_TRUE(destroyed);
  NotifyKitEntityDeleted(floor->Body());
  after->Release();
  floor->Release();
  gProbe = nullptr;
}

// The simulation is held by pointer here so that it can be destroyed before the listener and the
// bodies. This test doesn't use the fixture, so it sets and clears gReports itself.
TEST(ContactListenerLifetime, ListenersHeldPastTheSimulation) {
  std::vector<Report> reports;
  gReports = &reports;
  auto simulation = std::make_unique<CPhysicsSimulation>();
  auto* floor = new TestMember(*simulation, Motion::Fixed, btVector3(0, 0, 0), kLayer2);
  auto* box = new TestMember(*simulation, Motion::Dynamic, btVector3(0, 1.3f, 0), kLayer2);
  SetWorldContactCallback(*simulation, &Record, 1);
  CPhysicsContactListener* listener = CreateBodyContactListener(*simulation, box->Body(), &Record, 2);
  for (int i = 0; i < 30; ++i) simulation->Step(kFrame, kFrame, 1);
  simulation.reset();
  // Destroying the simulation leaves the listener's link to its body in place; the body is still
  // alive, held by the test's reference.
  EXPECT_EQ(listener->GetEntity(), &box->Body());
  listener->Release();
  NotifyKitEntityDeleted(box->Body());
  box->Release();
  floor->Release();
  gReports = nullptr;
}

}  // namespace
}  // namespace qv
