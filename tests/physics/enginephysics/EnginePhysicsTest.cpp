// The engine physics interface over one side's simulation: the answers without a simulation and
// for bad arguments, the shapes it builds, and bodies, steps and post-step work reaching the
// simulation it names. The side is a stand-in that names a simulation the test owns; bodies watch
// their owners through the engine interfaces linked into the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/constraint/Constraints.h"
#include "engine/physics/contact/ShapePhantom.h"
#include "engine/physics/enginephysics/ZTPhysicsSim.h"
#include "engine/physics/shapes/Shapes.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "tests/physics/body/BodyTestSupport.h"
#include "tests/physics/enginephysics/EnginePhysicsTestSupport.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv::test {
namespace {

using faces::Body;
using faces::HandedOut;
using faces::BodyPtr;
using faces::ShapePtr;
using faces::Sphere;
using faces::TestSidePhysics;

// Lets a lambda serve as post-step work. The function must be set before the step that runs it,
// since calling an empty std::function throws, and the object must stay alive until then because a
// node points to it.
struct RunOnPostStep : IPhysicsPostStep {
  void PhysicsPostStep() override { then(); }
  std::function<void()> then;
};

// A flat square mesh of the given half size at height 0, as content would hold it.
ShapePtr Floor(IEnginePhysics& physics, float half) {
  tools::MeshShapeDesc mesh;
  // Mesh content is in Bullet units while the argument is in engine units: a half size of 500
  // becomes 5.
  const float h = half * 0.01f;
  mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {-h, 0, h}, {h, 0, h}};
  // Two triangles sharing the edge between vertices 1 and 2. Both are wound so that their normal
  // points up: for the first, (v2 - v0) x (v1 - v0) gives +y.
  mesh.indices = {0, 2, 1, 1, 2, 3};
  tools::ShapeStreamWriter writer;
  writer.Mesh(mesh);
  // A reference into the writer, which therefore has to outlive the stream reading from it.
  const std::vector<uint8_t>& bytes = writer.Data();
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  IPhysicsShape* shape = nullptr;
  physics.CreateShapeFromStream(&shape, stream.get());
  // The handle takes over the reference the interface handed out, or holds null if the stream was
  // refused.
  return ShapePtr(shape);
}

// Both a side that names no simulation and the registered server side with no world loaded.
TEST(EnginePhysics, WithoutASimulationEveryWorldOperationAnswersNoSimulation) {
  TestSidePhysics standIn;
  TInterfaceHolder<IEnginePhysics> server{kEnginePhysicsServerName};
  ASSERT_TRUE(server);
  // The rows below would mean something else with a world loaded, so its absence is checked first.
  ASSERT_EQ(server->GetSimulation(), nullptr) << "no engine server runs in this test";
  const struct {
    const char* name;
    IEnginePhysics* physics;
  } sides[] = {{"a side without a simulation", &standIn}, {"the server without a world", server.GetInterface()}};

  for (const auto& side : sides) {
    SCOPED_TRACE(side.name);
    IEnginePhysics& physics = *side.physics;
    ShapePtr sphere = Sphere(physics, 10.0f);
    ASSERT_NE(sphere, nullptr);
    PhysicsPostStepNode node;

    // Both start at values a refused call must not leave behind, so the false and 0 checked later
    // can come only from the calls.
    bool enabled = true;
    uint32_t group = 9;
    // The calls run while the table is being filled, top to bottom; the loop after it compares
    // results already collected. GetClosestPoint is the exception among them: it answers for its
    // null bodies rather than for the missing simulation.
    const struct {
      const char* name;
      int32_t result;
      int32_t expected;
    } cases[] = {
        {"SetLayerCollision", physics.SetLayerCollision(2, 3, true), kPhysicsNoSimulation},
        {"SetLayerCollisionWithAll", physics.SetLayerCollisionWithAll(2, true), kPhysicsNoSimulation},
        {"IsLayerCollisionEnabled", physics.IsLayerCollisionEnabled(2, 2, &enabled), kPhysicsNoSimulation},
        {"UpdateCollisionFilter", physics.UpdateCollisionFilter(), kPhysicsNoSimulation},
        {"GetNewSystemGroup", physics.GetNewSystemGroup(&group), kPhysicsNoSimulation},
        {"SetContactCallback", physics.SetContactCallback(nullptr, 0), kPhysicsNoSimulation},
        {"Step", physics.Step(1.0f / 30, 1.0f / 60, 2), kPhysicsNoSimulation},
        {"QueuePostStep", physics.QueuePostStep(&node), kPhysicsNoSimulation},
        {"GetClosestPoint", physics.GetClosestPoint(nullptr, nullptr, nullptr, nullptr), kPhysicsInvalid},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
    EXPECT_FALSE(enabled);
    EXPECT_EQ(group, 0u);
    // A refused node stays unlinked, so it can go out of scope without a queue still pointing to
    // it.
    EXPECT_FALSE(node.IsLinked());
    EXPECT_FALSE(physics.IsStepping());
    Vec3 gravity{1.0f, 2.0f, 3.0f};
    physics.GetGravity(&gravity);
    EXPECT_EQ(gravity, (Vec3{0.0f, 0.0f, 0.0f}));
    physics.GetGravity(nullptr);  // nothing to write to, nothing read

    // Constraint data is plain data and is made all the same; nothing that lives in a world is.
    IPhysicsConstraintData* made = nullptr;
    physics.CreateBallAndSocketConstraint(&made, Vec3{}, Vec3{0, 100, 0});
    HandedOut<IPhysicsConstraintData> data(made);
    ASSERT_NE(data, nullptr);
    // Whatever the interface hands out is a counted object; a stand-in for "not written".
    auto* const unwritten = reinterpret_cast<void*>(1);
    // Each function starts from the marker pointer and returns what the slot left there. Null
    // therefore means the slot wrote its refusal, not that it ignored the argument.
    const struct {
      const char* name;
      std::function<void*()> create;
    } creations[] = {
        {"CreateRigidBody",
         [&]() -> void* {
           IPhysicsRigidBody* o = static_cast<IPhysicsRigidBody*>(unwritten);
           physics.CreateRigidBody(&o, sphere.get(), RigidTransform{}, false, 2, 0, 0.5f, 0.4f, nullptr);
           return o;
         }},
        {"CreateAabbPhantom",
         [&]() -> void* {
           CPhysicsPhantom* o = static_cast<CPhysicsPhantom*>(unwritten);
           physics.CreateAabbPhantom(&o, Vec3{}, Vec3{10, 10, 10}, 2, 0);
           return o;
         }},
        {"CreateShapePhantom",
         [&]() -> void* {
           CPhysicsPhantom* o = static_cast<CPhysicsPhantom*>(unwritten);
           physics.CreateShapePhantom(&o, sphere.get(), 2, 0);
           return o;
         }},
        {"AddConstraint",
         [&]() -> void* {
           IPhysicsConstraint* o = static_cast<IPhysicsConstraint*>(unwritten);
           physics.AddConstraint(&o, nullptr, nullptr, data.get());
           return o;
         }},
        {"CreateBreakableConstraint",
         [&]() -> void* {
           IPhysicsBreakableConstraint* o = static_cast<IPhysicsBreakableConstraint*>(unwritten);
           // Takes nothing but data, yet is refused, unlike the plain constraint data made above:
           // the breakable wrapper counts among the things that need a simulation.
           physics.CreateBreakableConstraint(&o, data.get(), 10.0f);
           return o;
         }},
        {"AddBreakableConstraint",
         [&]() -> void* {
           IPhysicsConstraint* o = static_cast<IPhysicsConstraint*>(unwritten);
           physics.AddBreakableConstraint(&o, nullptr, nullptr, nullptr);
           return o;
         }},
        {"CreateAction",
         [&]() -> void* {
           CPhysicsAction* o = static_cast<CPhysicsAction*>(unwritten);
           physics.CreateAction(&o, nullptr);
           return o;
         }},
    };
    for (const auto& c : creations) EXPECT_EQ(c.create(), nullptr) << c.name;
    // The one reference left is the handle's; a slot that took one before refusing would show here
    // as 2.
    EXPECT_EQ(static_cast<CPhysicsConstraintData*>(data.get())->RefCount(), 1u) << "nothing kept the data";
  }
}

TEST(EnginePhysics, BadLayersAndWrongKindsOfObjectAreInvalid) {
  CPhysicsSimulation simulation;
  TestSidePhysics physics;
  physics.simulation = &simulation;
  CEngineObject plain;
  CWorldModel worldModel;  // bound to no element: no body
  // Starts at 5 so that the zero expected later shows the count is cleared even when the object is
  // refused.
  uint32_t count = 5;
  const struct {
    const char* name;
    int32_t result;
    int32_t expected;
  } cases[] = {
      {"layers 0 and 5", physics.SetLayerCollision(0, 5, true), kPhysicsInvalid},
      {"layers 5 and 32", physics.SetLayerCollision(5, 32, true), kPhysicsInvalid},
      {"layers 5 and 31", physics.SetLayerCollision(5, 31, true), kPhysicsOk},
      {"layer 0 with all", physics.SetLayerCollisionWithAll(0, true), kPhysicsInvalid},
      {"layer 32 with all", physics.SetLayerCollisionWithAll(32, false), kPhysicsInvalid},
      {"layer 31 with all", physics.SetLayerCollisionWithAll(31, false), kPhysicsOk},
      {"null object's layer", physics.SetObjectCollisionLayer(nullptr, 2), kPhysicsInvalid},
      {"plain object's layer", physics.SetObjectCollisionLayer(&plain, 2), kPhysicsInvalid},
      {"world model's layer", physics.SetObjectCollisionLayer(&worldModel, 2), kPhysicsOk},
      {"plain object's model bodies", physics.GetModelBodyCount(&plain, &count), kPhysicsInvalid},
      {"null post-step node", physics.QueuePostStep(nullptr), kPhysicsInvalid},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  EXPECT_EQ(count, 0u);

  // The filter took the valid change: 5 and 31 collide, 31 with nothing else.
  bool enabled = false;
  EXPECT_EQ(physics.IsLayerCollisionEnabled(5, 31, &enabled), kPhysicsOk);
  EXPECT_FALSE(enabled);  // 31 was cleared against every layer afterwards
  EXPECT_EQ(physics.SetLayerCollision(5, 31, true), kPhysicsOk);
  EXPECT_EQ(physics.IsLayerCollisionEnabled(5, 31, &enabled), kPhysicsOk);
  EXPECT_TRUE(enabled);

  // A non-null marker that must not be dereferenced; the slot has to replace it with null for an
  // object that has no body.
  IPhysicsRigidBody* body = reinterpret_cast<IPhysicsRigidBody*>(1);
  physics.GetWorldModelBody(&body, &plain);
  EXPECT_EQ(body, nullptr);
}

// Objects without model bodies (plain objects, and model instances without a model): every body
// query answers none, and only model instances and world models take a collision layer. Models with
// bodies are checked with model physics (tests/model/physics).
TEST(EnginePhysics, ModelBodySlotsAnswerNoneWithoutModelPhysics) {
  CPhysicsSimulation simulation;
  TestSidePhysics physics;
  physics.simulation = &simulation;
  CEngineObject plain;
  CModelInstance instance;
  CWorldModel worldModel;
  // Two results are kept apart for each object. A world model takes a layer but has no model
  // bodies to count, while a model instance without a model answers both, with a count of 0.
  const struct {
    const char* name;
    CEngineObject* object;
    int32_t countResult;
    int32_t layerResult;
  } cases[] = {
      {"no object", nullptr, kPhysicsInvalid, kPhysicsInvalid},
      {"a plain object", &plain, kPhysicsInvalid, kPhysicsInvalid},
      {"a world model", &worldModel, kPhysicsInvalid, kPhysicsOk},
      {"a model instance", &instance, kPhysicsOk, kPhysicsOk},
  };
  auto* const unwritten = reinterpret_cast<IPhysicsRigidBody*>(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set to 7 anew for each object, so a zero left by the one before cannot pass for an answer.
    uint32_t count = 7;
    EXPECT_EQ(physics.GetModelBodyCount(c.object, &count), c.countResult);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(physics.SetObjectCollisionLayer(c.object, 3), c.layerResult);
    // With no bodies even index 0 is out of range; 254 checks that a large index gets the same
    // answer instead of a read beyond the list.
    for (uint32_t index : {0u, 254u}) {
      IPhysicsRigidBody* body = unwritten;
      physics.GetModelBody(&body, c.object, index);
      EXPECT_EQ(body, nullptr) << "body " << index;
    }
    // No node of a model without physics is driven by a body.
    for (uint32_t hash : {0u, 0x9E3779B9u}) {
      IPhysicsRigidBody* body = unwritten;
      physics.GetModelBodyForNode(&body, c.object, hash);
      EXPECT_EQ(body, nullptr) << "node " << hash;
    }
  }
}

TEST(EnginePhysics, ShapeSlotsBuildTheirTypesAndMasses) {
  TestSidePhysics physics;  // shapes need no simulation
  ShapePtr box, sphere, capsule, cylinder, placed, list, bounded;
  // Reused for each shape. The handle must take the pointer over before the next call writes here,
  // or that shape's reference would be lost.
  IPhysicsShape* out = nullptr;
  // Box half sizes are followed by the mass of 3, which the list adds to its other part below.
  physics.CreateBoxShape(&out, Vec3{10, 20, 30}, 3.0f, 0.0f, 0.0f);
  box.reset(out);
  physics.CreateSphereShape(&out, 15.0f, 2.0f, 0.0f);
  sphere.reset(out);
  physics.CreateCapsuleShape(&out, Vec3{0, -20, 0}, Vec3{0, 20, 0}, 10.0f, 4.0f, 0.0f);
  capsule.reset(out);
  physics.CreateCylinderShape(&out, RigidTransform{}, 0.0f, 40.0f, 10.0f, 8, 5.0f, 0.0f);
  cylinder.reset(out);
  // Adds no mass of its own: the transform reports the 2 of the sphere it places. The shift of 50
  // engine units is the 0.5 checked further down, in Bullet units.
  physics.CreateTransformShape(&out, RigidTransform(Vec3{50, 0, 0}, Quaternion{}), sphere.get());
  placed.reset(out);
  IPhysicsShape* parts[] = {box.get(), placed.get()};
  // The list's mass is the sum of its parts, 3 for the box and 2 for the placed sphere, hence 5.
  physics.CreateListShape(&out, 2, parts);
  list.reset(out);
  // Mass comes from the first shape, the list with 5; the box with its 3 serves just as the bound.
  physics.CreateBvShape(&out, list.get(), box.get());
  bounded.reset(out);

  const struct {
    const char* name;
    IPhysicsShape* shape;
    uint32_t type;
    float mass;
  } cases[] = {
      {"box", box.get(), kShapeBox, 3.0f},
      {"sphere", sphere.get(), kShapeSphere, 2.0f},
      {"capsule", capsule.get(), kShapeCapsule, 4.0f},
      {"cylinder", cylinder.get(), kShapeCylinder, 5.0f},
      {"transform", placed.get(), kShapeTransform, 2.0f},
      {"list", list.get(), kShapeList, 5.0f},
      {"bounding volume", bounded.get(), kShapeBoundingVolume, 5.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.shape, nullptr);
    EXPECT_EQ(c.shape->GetType(), c.type);
    EXPECT_FLOAT_EQ(c.shape->GetMass(), c.mass);
  }
  // The placed sphere's centre of mass moved with it.
  EXPECT_NEAR(static_cast<CPhysicsShape*>(placed.get())->MassProperties().Center().x(), 0.5f, 1e-6f);
  // Composites hold their own references to their parts.
  EXPECT_EQ(static_cast<CPhysicsShape*>(sphere.get())->RefCount(), 2u);  // the transform's
  // The handle, the list and the bounding volume hold one each. The bounding volume's reference to
  // the list does not count a second time for the list's parts.
  EXPECT_EQ(static_cast<CPhysicsShape*>(box.get())->RefCount(), 3u);     // the list's, the bounding's

  // What cannot be built leaves the out pointer null.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    std::function<void(IPhysicsShape**)> create;
  } refused[] = {
      {"sphere of no finite radius", [&](IPhysicsShape** o) { physics.CreateSphereShape(o, nan, 1, 0); }},
      {"box of no finite size", [&](IPhysicsShape** o) { physics.CreateBoxShape(o, Vec3{1, nan, 1}, 1, 0, 0); }},
      {"list of none", [&](IPhysicsShape** o) { physics.CreateListShape(o, 0, parts); }},
      {"list without an array", [&](IPhysicsShape** o) { physics.CreateListShape(o, 2, nullptr); }},
      {"transform of no child", [&](IPhysicsShape** o) { physics.CreateTransformShape(o, RigidTransform{}, nullptr); }},
      {"transform far outside any world",
       [&](IPhysicsShape** o) { physics.CreateTransformShape(o, RigidTransform(Vec3{1e12f, 0, 0}, Quaternion{}), sphere.get()); }},
      {"bounding volume without a bound", [&](IPhysicsShape** o) { physics.CreateBvShape(o, sphere.get(), nullptr); }},
      {"stream of nothing", [&](IPhysicsShape** o) { physics.CreateShapeFromStream(o, nullptr); }},
  };
  for (const auto& r : refused) {
    // The marker makes a slot that returns early without writing fail the check, because it would
    // leave 1 behind.
    IPhysicsShape* shape = reinterpret_cast<IPhysicsShape*>(1);
    r.create(&shape);
    EXPECT_EQ(shape, nullptr) << r.name;
  }
  // The refused composites gave back the references they had taken.
  EXPECT_EQ(static_cast<CPhysicsShape*>(sphere.get())->RefCount(), 2u);
}

TEST(EnginePhysics, BodiesStepsAndPostStepWorkReachTheSidesSimulation) {
  // Declared before the simulation and the body, so it is destroyed after them, when no body has
  // an owner left to watch.
  OwnerLinks links;
  CPhysicsSimulation simulation;
  TestSidePhysics physics;
  physics.simulation = &simulation;
  CEngineObject owner;
  ShapePtr ball = Sphere(physics, 20.0f);
  // Declared after its owner and so released before it; the body does not outlive the object it
  // names.
  BodyPtr body = Body(physics, ball.get(), Vec3{0, 500, 0}, false, &owner);
  ASSERT_NE(body, nullptr);
  auto* engineBody = static_cast<CPhysicsRigidBody*>(body.get());
  EXPECT_EQ(engineBody->GetSimulation(), &simulation);
  EXPECT_EQ(body->GetOwner(), &owner);
  EXPECT_TRUE(body->IsInWorld());
  EXPECT_TRUE(body->IsCollisionEnabled());
  EXPECT_FALSE(body->IsKeyframed());
  // The group starts at 9 because the body is expected in group 0, and a value left unwritten must
  // not look like the right answer.
  uint32_t layer = 0, group = 9;
  body->GetFilter(layer, group);
  EXPECT_EQ(layer, 2u);
  EXPECT_EQ(group, 0u);
  EXPECT_EQ(simulation.GetKitWorld().getNumCollisionObjects(), 1);

  bool steppingInPostStep = false;
  RunOnPostStep work;
  work.then = [&] { steppingInPostStep = physics.IsStepping(); };
  PhysicsPostStepNode node;
  // The node carries a plain pointer, so both it and the work have to live until the step below
  // has run them.
  node.object = &work;
  EXPECT_EQ(physics.QueuePostStep(&node), kPhysicsOk);
  // A quarter second at 1/60 makes 15 substeps, within the limit of 16, so the whole frame is
  // simulated and the fall below can be worked out from it.
  EXPECT_EQ(physics.Step(0.25f, 1.0f / 60, 16), kPhysicsOk);
  // Post-step work still counts as being inside the step, which is why Step called from such work
  // has to expect a refusal.
  EXPECT_TRUE(steppingInPostStep);
  EXPECT_FALSE(physics.IsStepping());
  RigidTransform placement;
  body->GetTransform(placement);
  // Free fall over 0.25 s is 0.5 x 980 x 0.0625 = 30.6 units. Half of that is demanded, so the
  // ball must be below about 484.7, with room for the integrator's error.
  EXPECT_LT(placement.position.y, 500.0f - 0.5f * 980.0f * 0.25f * 0.25f * 0.5f);

  // A keyframed body is made keyframed.
  BodyPtr still = Body(physics, ball.get(), Vec3{300, 0, 0}, true);
  ASSERT_NE(still, nullptr);
  EXPECT_TRUE(still->IsKeyframed());
}

TEST(EnginePhysics, ClosestPointIsOnBodyBAtTheGapBetweenTheShapes) {
  CPhysicsSimulation simulation;
  TestSidePhysics physics;
  physics.simulation = &simulation;
  ShapePtr ball = Sphere(physics, 50.0f);
  ShapePtr floor = Floor(physics, 500.0f);
  ASSERT_TRUE(ball && floor);
  // Keyframed bodies stay where they are put, and no step is taken, so the distances follow
  // directly from these positions.
  BodyPtr a = Body(physics, ball.get(), Vec3{0, 0, 0}, true);
  BodyPtr b = Body(physics, ball.get(), Vec3{300, 0, 0}, true);
  BodyPtr meshA = Body(physics, floor.get(), Vec3{0, -1000, 0}, true);
  BodyPtr meshB = Body(physics, floor.get(), Vec3{0, -2000, 0}, true);
  ASSERT_TRUE(a && b && meshA && meshB);

  Vec3 point;
  float distance = 0;
  ASSERT_EQ(physics.GetClosestPoint(a.get(), b.get(), &point, &distance), kPhysicsOk);
  // Centres 300 apart less two radii of 50 leave a gap of 200.
  EXPECT_NEAR(distance, 200.0f, 1.0f);
  // The point lies on the second body, on the side facing the first: 300 - 50 = 250. With the
  // arguments swapped it lies on the ball at the origin, at 50.
  EXPECT_NEAR(point.x, 250.0f, 1.0f);
  EXPECT_NEAR(point.y, 0.0f, 1.0f);
  ASSERT_EQ(physics.GetClosestPoint(b.get(), a.get(), &point, &distance), kPhysicsOk);
  EXPECT_NEAR(point.x, 50.0f, 1.0f);

  // A sphere far above a mesh still finds it; two meshes have no closest-point test.
  ASSERT_EQ(physics.GetClosestPoint(a.get(), meshA.get(), &point, &distance), kPhysicsOk);
  // The ball's lowest point is at -50 and the mesh at -1000, so the gap is 950 and the point is on
  // the mesh plane.
  EXPECT_NEAR(distance, 950.0f, 1.0f);
  EXPECT_NEAR(point.y, -1000.0f, 1.0f);
  // Both bodies are valid here, so the answer is a failure of the query rather than the invalid
  // argument given for the null body below.
  EXPECT_EQ(physics.GetClosestPoint(meshA.get(), meshB.get(), &point, &distance), kPhysicsFailed);
  EXPECT_EQ(physics.GetClosestPoint(a.get(), nullptr, &point, &distance), kPhysicsInvalid);
}

// Whatever a game module hands Step, the bodies of the world stay where a position can be read:
// falling, resting on a mesh, and castable afterwards.
TEST(EnginePhysics, HostileStepValuesLeaveEveryBodyFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each row upsets one or more of the three numbers Step derives its substep count from: a
  // quotient beyond the range of an int, a count far too large or negative, or a step length that
  // is zero, negative, infinite or NaN.
  const struct {
    const char* name;
    float frameSeconds;
    float fixedStep;
    int32_t maximumSubsteps;
  } cases[] = {
      {"a frame of 1e30 s", 1e30f, 1.0f / 60, 2},
      {"the largest frame with the finest step", std::numeric_limits<float>::max(), 1e-30f, 1 << 30},
      {"a frame of 1e20 s in 64 substeps", 1e20f, 1e-20f, 64},
      {"a NaN fixed step", 1.0f / 30, nan, 8},
      {"an infinite fixed step", 1.0f / 30, inf, 8},
      {"a negative step and count", 1.0f / 30, -1.0f, -5},
      {"a zero step and a huge count", 1.0f / 30, 0.0f, 1 << 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPhysicsSimulation simulation;
    TestSidePhysics physics;
    physics.simulation = &simulation;
    ShapePtr ball = Sphere(physics, 50.0f);
    ShapePtr floor = Floor(physics, 500.0f);
    ASSERT_TRUE(ball && floor);
    BodyPtr ground = Body(physics, floor.get(), Vec3{0, 0, 0}, true);
    // Centre at 52 with a radius of 50: the ball starts 2 units above the mesh and comes to rest
    // on it, so a step too long would carry it through.
    BodyPtr resting = Body(physics, ball.get(), Vec3{0, 52, 0});
    // The floor reaches 500 units from its centre, so at x = 2000 nothing is beneath this ball and
    // it falls freely the whole time.
    BodyPtr falling = Body(physics, ball.get(), Vec3{2000, 300, 0});
    ASSERT_TRUE(ground && resting && falling);
    // Bad numbers are not an error for the caller: the step still answers Ok, so its inputs have
    // to be bounded inside.
    EXPECT_EQ(physics.Step(c.frameSeconds, c.fixedStep, c.maximumSubsteps), kPhysicsOk);
    // Ordinary frames afterwards show that the odd one left nothing behind, such as stored time or
    // a velocity, that spoils later steps.
    for (int i = 0; i < 4; ++i) physics.Step(1.0f / 60, 1.0f / 60, 2);
    for (IPhysicsRigidBody* body : {resting.get(), falling.get()}) {
      RigidTransform placement;
      body->GetTransform(placement);
      EXPECT_TRUE(std::isfinite(placement.position.x) && std::isfinite(placement.position.y) &&
                  std::isfinite(placement.position.z))
          << placement.position.x << " " << placement.position.y << " " << placement.position.z;
    }
    RigidTransform placement;
    resting->GetTransform(placement);
    // At rest the centre is near 50. The limit of 40 allows 10 units of sinking but not a ball
    // that went through.
    EXPECT_GT(placement.position.y, 40.0f) << "the resting ball stays above the ground";
    Vec3 hit;
    // The target is under the floor at height 0, so a cast from the resting ball has to cross the
    // mesh.
    EXPECT_TRUE(resting->LinearCastPoint(Vec3{0, -100, 0}, hit)) << "the ground is still there to hit";
  }
}

// Masses a game module hands the shape slots, far beyond any world, reach bodies it makes through
// the interface held to what the kit steps: spinning among other bodies, nothing turns NaN.
TEST(EnginePhysics, ExtremeMassesFromTheModuleLeaveEveryBodyFinite) {
  const struct {
    const char* name;
    // A function instead of a finished shape, because each case runs in a fresh simulation with
    // its own side.
    std::function<ShapePtr(IEnginePhysics&)> shape;
  } cases[] = {
      {"box of 1e15 kg",
       [](IEnginePhysics& physics) {
         IPhysicsShape* shape = nullptr;
         physics.CreateBoxShape(&shape, Vec3{50, 50, 50}, 1e15f, 0, 0);
         return ShapePtr(shape);
       }},
      {"box of the least mass a float holds",
       [](IEnginePhysics& physics) {
         IPhysicsShape* shape = nullptr;
         physics.CreateBoxShape(&shape, Vec3{50, 20, 10}, std::numeric_limits<float>::denorm_min(), 0, 0);
         return ShapePtr(shape);
       }},
      {"list of two placed spheres whose masses nearly cancel",
       [](IEnginePhysics& physics) {
         // The sum of the masses is 0.0001. A plain weighted mean of the two places would be (1 x
         // 1e8 + 0.9999 x 1e8) / 0.0001, about 2e12 units from the origin, far outside either
         // sphere.
         ShapePtr heavy = Sphere(physics, 50, 1.0f), light = Sphere(physics, 50, -0.9999f);
         IPhysicsShape* placed[2] = {};
         physics.CreateTransformShape(&placed[0], RigidTransform(Vec3{1e8f, 0, 0}, Quaternion{}), heavy.get());
         physics.CreateTransformShape(&placed[1], RigidTransform(Vec3{-1e8f, 0, 0}, Quaternion{}), light.get());
         // These handles give their references back when the function returns; the list keeps its
         // parts alive with its own.
         ShapePtr first(placed[0]), second(placed[1]);
         IPhysicsShape* list = nullptr;
         physics.CreateListShape(&list, 2, placed);
         return ShapePtr(list);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPhysicsSimulation simulation;
    TestSidePhysics physics;
    physics.simulation = &simulation;
    ShapePtr floor = Floor(physics, 500.0f);
    ShapePtr ball = Sphere(physics, 50.0f);
    ShapePtr extreme = c.shape(physics);
    ASSERT_TRUE(floor && ball && extreme);
    BodyPtr ground = Body(physics, floor.get(), Vec3{0, 0, 0}, true);
    // Hangs above the extreme body so that it falls onto it: any bad number in that body's mass or
    // inertia can then spread through the contact.
    BodyPtr neighbour = Body(physics, ball.get(), Vec3{0, 160, 0});
    BodyPtr body = Body(physics, extreme.get(), Vec3{30, 60, 0});
    ASSERT_TRUE(ground && neighbour && body);
    // Spin about all three axes at once, so no axis of the inertia is left out of the calculation.
    body->SetAngularVelocity(Vec3{300, 500, 700});
    // Two seconds of frames, long enough for the bodies to fall, meet and settle, so an error that
    // builds up slowly has time to show.
    for (int frame = 0; frame < 120; ++frame) physics.Step(1.0f / 60, 1.0f / 60, 2);
    for (IPhysicsRigidBody* each : {neighbour.get(), body.get()}) {
      RigidTransform placement;
      Vec3 linear, angular;
      each->GetTransform(placement);
      each->GetLinearVelocity(linear);
      each->GetAngularVelocity(angular);
      for (float value : {placement.position.x, placement.position.y, placement.position.z, placement.rotation.w,
                          linear.x, linear.y, linear.z, angular.x, angular.y, angular.z})
        EXPECT_TRUE(std::isfinite(value));
    }
  }
}

// A layer or group beyond its field is cut to the field for a phantom as for a body: its high
// bits never turn into the keyframed-exclusive bit or a system group the caller did not ask for.
TEST(EnginePhysics, PhantomLayersAndGroupsOutOfRangeStayInTheirFields) {
  CPhysicsSimulation simulation;
  TestSidePhysics physics;
  physics.simulation = &simulation;
  ShapePtr ball = Sphere(physics, 50.0f);
  ASSERT_NE(ball, nullptr);
  // A keyframed body (keyframed-exclusive) and a dynamic body in system group 1, both on layer 2.
  BodyPtr keyframed = Body(physics, ball.get(), Vec3{0, 0, 0}, true);
  // Made through the slot directly because this body needs system group 1, while those from the
  // Body helper are in group 0.
  IPhysicsRigidBody* grouped = nullptr;
  physics.CreateRigidBody(&grouped, ball.get(), RigidTransform(Vec3{60, 0, 0}, Quaternion{}), false, 2, 1, 0.5f,
                          0.4f, nullptr);
  BodyPtr groupedBody(grouped);
  ASSERT_TRUE(keyframed && groupedBody);
  // The phantom's overlap list holds Bullet objects, so the search needs the Bullet bodies and not
  // the interface pointers.
  auto* kitKeyframed = static_cast<CPhysicsRigidBody*>(keyframed.get())->GetKitBody();
  auto* kitGrouped = static_cast<CPhysicsRigidBody*>(groupedBody.get())->GetKitBody();

  // If the high bits reached the filter word, 0x8000 would set the keyframed-exclusive bit and
  // 0x10000 would put the phantom in group 1, the grouped body's own. Cut to its field, each row
  // must behave like the first.
  const struct {
    const char* name;
    uint32_t layer;
    uint32_t group;
  } cases[] = {
      {"layer 2", 2, 0},
      {"layer 2 with the keyframed bit above it", 2 | 0x8000u, 0},
      {"layer 2 with a group above it", 2 | 0x10000u, 0},
      {"group beyond 16 bits", 2, 0x10000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPhysicsPhantom* made = nullptr;
    // A shape phantom serves here because it does meet keyframed-exclusive bodies, so losing one
    // of them points to the filter.
    physics.CreateShapePhantom(&made, ball.get(), c.layer, c.group);
    ASSERT_NE(made, nullptr);
    auto* phantom = static_cast<CPhysicsShapePhantom*>(made);
    // Halfway between the bodies at 0 and 60: with radii of 50 each is 30 away and deep inside, so
    // no overlap depends on margins.
    phantom->SetPlacement(RigidTransform(Vec3{30, 0, 0}, Quaternion{}));
    phantom->SetInWorld(true);
    // The phantom has to be in the world for a step before polling, since that step finds the
    // broad-phase pairs the poll tests.
    physics.Step(1.0f / 60, 1.0f / 60, 1);
    phantom->UpdateOverlaps();
    const auto& overlapping = phantom->Overlapping();
    EXPECT_NE(std::find(overlapping.begin(), overlapping.end(), kitKeyframed), overlapping.end())
        << "the keyframed body";
    EXPECT_NE(std::find(overlapping.begin(), overlapping.end(), kitGrouped), overlapping.end())
        << "the grouped body";
    // Released in each round, so that the next phantom does not share the world with this one.
    phantom->Release();
  }
}

// A contact callback that steps the world again and then lets go of a body: the inner step is
// refused (it would end the step while the outer one is still solving), so the body is still kept
// until the outer step ends.
struct SteppingCallback {
  IEnginePhysics* physics = nullptr;
  CPhysicsSimulation* simulation = nullptr;
  IPhysicsRigidBody* dropped = nullptr;  // the last reference, given back from the callback
  int32_t innerStep = -1;
  int objectsAfterTheSubsteps = -1;
  // Work and node live in this struct rather than in the callback, because they are queued there
  // and run after it has returned.
  RunOnPostStep count;
  PhysicsPostStepNode node;
};
// The contact callback's user value has 32 bits, too few for a pointer on a 64-bit platform, so
// the state is reached through a global.
SteppingCallback* g_stepping = nullptr;

void StepFromContact(CPhysicsMember* const*, CPhysicsMember* const*, const Vec3*, const Vec3*, float, uint8_t, uint8_t,
                     uint8_t*, uint32_t) {
  SteppingCallback& s = *g_stepping;
  // Contacts keep coming while the ball touches the ground. After the first one the reference is
  // gone, so the rest must not release or queue again.
  if (s.dropped == nullptr) return;
  // Tried before the release, so the ball is still held by its own reference while the refusal is
  // being decided.
  s.innerStep = s.physics->Step(1.0f / 60, 1.0f / 60, 1);
  s.dropped->Release();
  s.dropped = nullptr;
  // Counts once the substeps are over but before the outer step ends, the one moment when the
  // released ball must still be in the world.
  s.count.then = [&s] { s.objectsAfterTheSubsteps = s.simulation->GetKitWorld().getNumCollisionObjects(); };
  s.node.object = &s.count;
  s.physics->QueuePostStep(&s.node);
}

TEST(EnginePhysics, StepFromInsideAStepIsRefused) {
  CPhysicsSimulation simulation;
  TestSidePhysics physics;
  physics.simulation = &simulation;
  ShapePtr ball = Sphere(physics, 50.0f);
  ShapePtr floor = Floor(physics, 500.0f);
  ASSERT_TRUE(ball && floor);
  BodyPtr ground = Body(physics, floor.get(), Vec3{0, 0, 0}, true);
  BodyPtr ballBody = Body(physics, ball.get(), Vec3{0, 52, 0});
  SteppingCallback stepping;
  stepping.physics = &physics;
  stepping.simulation = &simulation;
  // The handle gives up its pointer without releasing it; from here the reference belongs to the
  // callback.
  stepping.dropped = ballBody.release();
  g_stepping = &stepping;
  ASSERT_EQ(physics.SetContactCallback(&StepFromContact, 1), kPhysicsOk);
  // Falling 2 units at 980 units per second squared takes about four frames, so ten leave room.
  // The loop stops at the first contact, because the callback then clears the pointer.
  for (int i = 0; i < 10 && stepping.dropped != nullptr; ++i) physics.Step(1.0f / 60, 1.0f / 60, 1);
  g_stepping = nullptr;
  EXPECT_EQ(stepping.dropped, nullptr) << "the ball touched the ground";
  // The inner call answers with a failure instead of running or waiting, so the caller can tell
  // that no time was simulated.
  EXPECT_EQ(stepping.innerStep, kPhysicsFailed);
  EXPECT_EQ(stepping.objectsAfterTheSubsteps, 2) << "a body let go of inside the step is kept until it ends";
  // The refusal must not leave the simulation marked as stepping: a step from outside works again.
  EXPECT_EQ(physics.Step(1.0f / 60, 1.0f / 60, 1), kPhysicsOk);
  EXPECT_EQ(simulation.GetKitWorld().getNumCollisionObjects(), 1) << "the ball went after the step";
}

}  // namespace
}  // namespace qv::test
