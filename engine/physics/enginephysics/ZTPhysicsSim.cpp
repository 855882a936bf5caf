/*
 * Turns each call of the physics interface into work on the simulation, shapes, bodies and world
 * objects behind it. Primitive shapes are written into a small byte record and loaded from it,
 * while composite shapes are built directly from counted child references; characters and rigid
 * bodies go through a filled-in description whose Create decides. Faces passed in are first
 * resolved to engine objects, with a foreign one becoming null. Operations that need the
 * simulation ask for it anew, so its absence is handled per call. Creating methods return at once
 * on a null out pointer, since nobody could then release the result, and write null when nothing
 * is made.
 */
#include "engine/physics/enginephysics/ZTPhysicsSim.h"
#include "engine/physics/enginephysics/EngineFaces.h"

#include <bit>
#include <utility>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/character/Character.h"
#include "engine/physics/contact/ContactListener.h"
#include "engine/physics/shapes/Shapes.h"
#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/vehicle/Vehicle.h"
#include "engine/physics/world/EngineCollisionFilter.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv {

namespace {

// Layers the game module may name in the filter operations.
bool IsGameLayer(uint32_t layer) { return layer >= 1 && layer < CEngineCollisionFilter::kLayerCount; }

template <typename T>
void SetNull(T** out) {
  if (out != nullptr) *out = nullptr;
}

// The fields of a primitive shape as its stream holds them (little-endian), so that a shape built
// from arguments passes exactly the checks of one read from content.
class PrimitiveRecord {
 public:
  // The type only picks the class that does the loading; it is not written into the bytes, which
  // hold the fields alone.
  explicit PrimitiveRecord(uint32_t type) : type_(type) {}
  PrimitiveRecord& U32(uint32_t value) {
    // Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  // Copies the bit pattern instead of converting the value, so 1.0f is stored as 0x3F800000 and
  // the loader gets back the exact float the caller passed.
  PrimitiveRecord& F32(float value) { return U32(std::bit_cast<uint32_t>(value)); }
  PrimitiveRecord& Vec(const Vec3& v) { return F32(v.x).F32(v.y).F32(v.z); }
  // Seven floats, 28 bytes: the position, then the quaternion with w last. The order has to match
  // what the shape's Load reads.
  PrimitiveRecord& Transform(const RigidTransform& t) {
    return Vec(t.position).F32(t.rotation.x).F32(t.rotation.y).F32(t.rotation.z).F32(t.rotation.w);
  }

  // One reference, or null when the fields are refused.
  CPhysicsShape* Build() const {
    // The local reference owns the new shape until the end of the method, so a refused load frees
    // it without any explicit release.
    ShapeRef shape(CreateShapeOfType(type_));
    StreamInPtr stream(CreateMemoryStreamIn(bytes_.data(), static_cast<uint32_t>(bytes_.size())));
    if (!shape || !stream || !shape->Load(*stream)) return nullptr;
    CPhysicsShape* built = shape.get();
    // The caller's reference, taken while the local one still holds the shape. Without it the
    // shape would be gone as soon as the local reference is dropped on return.
    built->AddRef();
    return built;
  }

 private:
  // The shape kind given to CreateShapeOfType.
  uint32_t type_;
  // Field bytes in the order the calls were chained. That order is the record's layout, so
  // swapping two calls in a Create method changes which field each value lands in.
  std::vector<uint8_t> bytes_;
};

// Hands a built composite's reference to the caller, or releases it.
template <typename Shape>
void HandOut(IPhysicsShape** out, Shape* shape, bool built) {
  // On success the reference held since construction passes to the caller, so no AddRef is needed.
  // On failure *out is left alone, which is why callers set it to null beforehand.
  if (built) {
    *out = shape;
  } else {
    // Drops the only reference to the half-built shape.
    shape->Release();
  }
}

// The kind check is what makes the static_cast valid; null and every other kind of object give
// null.
CModelInstance* AsModelInstance(CEngineObject* object) {
  return object != nullptr && object->GetKind() == kObjectKindModelInstance ? static_cast<CModelInstance*>(object)
                                                                           : nullptr;
}

// One more reference to a body for the caller, or null.
IPhysicsRigidBody* Referenced(CPhysicsRigidBody* body) {
  // Null passes straight through, so lookups that may find no body can be wrapped without a check
  // of their own.
  if (body != nullptr) body->AddRef();
  return body;
}

// Makes a counted reference for a composite to keep, leaving the caller's own untouched. The count
// is raised first because the ShapeRef takes over a reference and gives it back when destroyed. A
// null or foreign face yields an empty ShapeRef, which is left for the composite's Build to judge.
ShapeRef Referenced(IPhysicsShape* face) {
  CPhysicsShape* shape = EngineShape(face);
  if (shape != nullptr) shape->AddRef();
  return ShapeRef(shape);
}

// Keeps the closest of the points a closest-point test reports: the point on the second object
// and its distance, kit units.
struct ClosestPointCollector final : btCollisionWorld::ContactResultCallback {
  // Called by Bullet once per contact point. Overlap counts as negative distance, so the smallest
  // value wins: of 0.3, -0.02 and 0.1 the point at -0.02 is kept, and on a tie the earlier one
  // stays.
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* first, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    // Bullet may hand over the pair in either order, and the point's A and B sides follow that
    // order. Without this test a swapped pair would return the point on the wrong body.
    const bool firstIsA = first->getCollisionObject() == bodyA;
    const btScalar distance = point.getDistance();
    if (!found || distance < closestDistance) {
      found = true;
      closestDistance = distance;
      closestOnB = firstIsA ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
    }
    return 0;
  }

  // Has to be set before the test runs, as it decides which side of each point belongs to the
  // second body.
  const btCollisionObject* bodyA = nullptr;
  // Tells whether the two fields below hold a result; a distance of 0 is a valid answer and cannot
  // serve as the marker.
  bool found = false;
  btScalar closestDistance = 0;
  btVector3 closestOnB{0, 0, 0};
};

// Reported pairs are at most this far apart, kit units: any distance in a world.
constexpr btScalar kClosestPointTolerance = 100000.0f;

}  // namespace

// Without a simulation the answer is false, not an error.
bool CZTPhysicsSim::IsStepping() {
  CPhysicsSimulation* simulation = GetSimulation();
  return simulation != nullptr && simulation->IsInStep();
}

// ---- shapes ----

void CZTPhysicsSim::CreateSphereShape(IPhysicsShape** out, float radius, float mass, float material) {
  // The sphere's record is 12 bytes and starts with the radius, whereas the box, capsule and
  // cylinder records start with mass and material.
  if (out == nullptr) return;
  *out = PrimitiveRecord(kShapeSphere).F32(radius).F32(mass).F32(material).Build();
}

// The record's order differs from the argument order: the half extents come last, after mass,
// material and convex radius, 24 bytes in all.
void CZTPhysicsSim::CreateBoxShape(IPhysicsShape** out, const Vec3& halfExtents, float mass, float material,
                                   float convexRadius) {
  if (out == nullptr) return;
  *out = PrimitiveRecord(kShapeBox).F32(mass).F32(material).F32(convexRadius).Vec(halfExtents).Build();
}

// Nine floats, 36 bytes, with the radius ahead of the two end points.
void CZTPhysicsSim::CreateCapsuleShape(IPhysicsShape** out, const Vec3& pointA, const Vec3& pointB, float radius,
                                       float mass, float material) {
  if (out == nullptr) return;
  *out = PrimitiveRecord(kShapeCapsule).F32(mass).F32(material).F32(radius).Vec(pointA).Vec(pointB).Build();
}

// The side count is stored as an integer among the floats, and the placement closes the record: 24
// bytes of fields and 28 of transform make 52.
void CZTPhysicsSim::CreateCylinderShape(IPhysicsShape** out, const RigidTransform& placement, float coneLength,
                                        float shaftLength, float radius, uint32_t sideCount, float mass,
                                        float material) {
  if (out == nullptr) return;
  *out = PrimitiveRecord(kShapeCylinder)
             .F32(mass)
             .F32(material)
             .F32(coneLength)
             .F32(shaftLength)
             .F32(radius)
             .U32(sideCount)
             .Transform(placement)
             .Build();
}

void CZTPhysicsSim::CreateTransformShape(IPhysicsShape** out, const RigidTransform& placement, IPhysicsShape* child) {
  if (out == nullptr) return;
  *out = nullptr;
  // The construction reference is settled by HandOut on both paths, so nothing may return between
  // this line and that call.
  auto* shape = new CPhysicsTransformShape();
  HandOut(out, shape, shape->Build(placement, Referenced(child)));
}

void CZTPhysicsSim::CreateListShape(IPhysicsShape** out, uint32_t count, IPhysicsShape* const* shapes) {
  if (out == nullptr) return;
  *out = nullptr;
  // Checked before anything is allocated, so an empty list costs nothing.
  if (count == 0 || shapes == nullptr) return;
  std::vector<ShapeRef> children;
  children.reserve(count);
  // A null or foreign entry is pushed as an empty reference and not skipped, so Build sees the
  // full list and can refuse it; skipping would quietly produce a shape with fewer children.
  for (uint32_t i = 0; i < count; ++i) children.push_back(Referenced(shapes[i]));
  auto* shape = new CPhysicsListShape();
  // The references move into the shape, which leaves the counts as they are.
  HandOut(out, shape, shape->Build(std::move(children)));
}

void CZTPhysicsSim::CreateBvShape(IPhysicsShape** out, IPhysicsShape* child, IPhysicsShape* bounding) {
  if (out == nullptr) return;
  *out = nullptr;
  auto* shape = new CPhysicsBvShape();
  // Build takes the bounding shape first, the reverse of this method's parameters. Both have the
  // same type, so the compiler would not notice a swap.
  HandOut(out, shape, shape->Build(Referenced(bounding), Referenced(child)));
}

// The qv:: qualifier below is needed: inside this class the plain name finds this method, which
// hides the free function.
void CZTPhysicsSim::CreateShapeFromStream(IPhysicsShape** out, IStreamIn* stream) {
  if (out == nullptr) return;
  *out = stream != nullptr ? qv::CreateShapeFromStream(*stream) : nullptr;
}

// ---- bodies ----

void CZTPhysicsSim::CreateCharacter(IPhysicsCharacter** out, IPhysicsShape* shape, const RigidTransform& placement,
                                    bool keyframedExclusive, uint32_t layer, uint32_t systemGroup,
                                    float verticalAcceleration, float maximumSlope, float stepHeight,
                                    uintptr_t userValue) {
  if (out == nullptr) return;
  *out = nullptr;
  CharacterDesc desc;
  // Runs before the assignments so that nothing it sets can overwrite the caller's values.
  desc.Init();
  desc.userValue = userValue;
  desc.shape = EngineShape(shape);
  desc.position = placement.position;
  desc.rotation = placement.rotation;
  desc.keyframedExclusive = keyframedExclusive ? 1 : 0;
  desc.layer = layer;
  desc.systemGroup = systemGroup;
  // May be null, as may the shape above; neither is checked here, and Create's result decides
  // whether a character comes out.
  desc.simulation = GetSimulation();
  desc.verticalAcceleration = verticalAcceleration;
  desc.maximumSlope = maximumSlope;
  desc.stepHeight = stepHeight;
  CPhysicsCharacter* character = NewCharacter();
  if (character == nullptr) return;
  if (!character->Create(desc)) {
    // Gives back the new character's reference, and *out stays null.
    character->Release();
    return;
  }
  *out = character;
}

void CZTPhysicsSim::CreateRigidBody(IPhysicsRigidBody** out, IPhysicsShape* shape, const RigidTransform& placement,
                                    bool keyframed, uint32_t layer, uint32_t systemGroup, float friction,
                                    float restitution, CEngineObject* owner) {
  if (out == nullptr) return;
  *out = nullptr;
  CPhysicsSimulation* simulation = GetSimulation();
  // Tests the face only. A shape that is not the engine's own gets past this line and enters the
  // description as null, leaving the decision to Create.
  if (simulation == nullptr || shape == nullptr) return;
  RigidBodyDesc desc;
  desc.owner = owner;
  desc.index = -1;
  desc.shape = EngineShape(shape);
  desc.position = placement.position;
  desc.rotation = placement.rotation;
  desc.collides = 1;
  desc.keyframed = keyframed ? 1 : 0;
  desc.fixed = 0;
  desc.layer = layer;
  desc.systemGroup = systemGroup;
  desc.simulation = simulation;
  desc.friction = friction;
  desc.restitution = restitution;
  CPhysicsRigidBody* body = NewRigidBody();
  if (!body->Create(desc, true)) {
    // The failed body is released here because the caller receives no pointer to release it
    // through.
    body->Release();
    return;
  }
  *out = body;
}

int32_t CZTPhysicsSim::GetClosestPoint(IPhysicsRigidBody* faceA, IPhysicsRigidBody* faceB, Vec3* point,
                                       float* distance) {
  CPhysicsRigidBody* bodyA = EngineBody(faceA);
  CPhysicsRigidBody* bodyB = EngineBody(faceB);
  CPhysicsSimulation* simulation = GetSimulation();
  // A missing simulation shares the invalid-argument result here, unlike the operations below. On
  // this and the next failure path, point and distance are left unwritten.
  if (simulation == nullptr || bodyA == nullptr || bodyB == nullptr || bodyA->GetKitBody() == nullptr ||
      bodyB->GetKitBody() == nullptr) {
    return kPhysicsInvalid;
  }
  // The world's closest-point test for the pair's shape types, with a tolerance that lets any
  // distance through; pairs without such a test (two meshes) report nothing.
  ClosestPointCollector collector;
  collector.bodyA = bodyA->GetKitBody();
  // Bullet's default threshold of 0 would report only touching or overlapping pairs.
  collector.m_closestDistanceThreshold = kClosestPointTolerance;
  simulation->GetKitWorld().contactPairTest(bodyA->GetKitBody(), bodyB->GetKitBody(), collector);
  if (!collector.found) return kPhysicsFailed;
  // Both outputs are optional, and both leave in engine units.
  if (point != nullptr) *point = FromKitUnits(collector.closestOnB);
  // One kit unit is 100 engine units: a gap of 0.25 becomes 25, and an overlap of -0.02 becomes
  // -2.
  if (distance != nullptr) *distance = collector.closestDistance * 100.0f;
  return kPhysicsOk;
}

// ---- the collision filter ----

int32_t CZTPhysicsSim::SetLayerCollision(uint32_t layerA, uint32_t layerB, bool enable) {
  CPhysicsSimulation* simulation = GetSimulation();
  // The simulation is checked before the layers, so a bad layer still gives the no-simulation
  // result while there is none.
  if (simulation == nullptr) return kPhysicsNoSimulation;
  // Layer 0 is refused along with those from kLayerCount up.
  if (!IsGameLayer(layerA) || !IsGameLayer(layerB)) return kPhysicsInvalid;
  simulation->GetFilter().SetLayerCollision(layerA, layerB, enable);
  return kPhysicsOk;
}

int32_t CZTPhysicsSim::SetLayerCollisionWithAll(uint32_t layer, bool enable) {
  CPhysicsSimulation* simulation = GetSimulation();
  if (simulation == nullptr) return kPhysicsNoSimulation;
  if (!IsGameLayer(layer)) return kPhysicsInvalid;
  simulation->GetFilter().SetLayerCollisionWithAll(layer, enable);
  return kPhysicsOk;
}

int32_t CZTPhysicsSim::IsLayerCollisionEnabled(uint32_t layerA, uint32_t layerB, bool* enabled) {
  CPhysicsSimulation* simulation = GetSimulation();
  if (simulation == nullptr) {
    // Written even on this failure, so a caller that ignores the result reads a defined value.
    if (enabled != nullptr) *enabled = false;
    return kPhysicsNoSimulation;
  }
  if (enabled != nullptr) *enabled = simulation->GetFilter().IsLayerCollisionEnabled(layerA, layerB);
  return kPhysicsOk;
}

int32_t CZTPhysicsSim::UpdateCollisionFilter() {
  CPhysicsSimulation* simulation = GetSimulation();
  if (simulation == nullptr) return kPhysicsNoSimulation;
  // A new broad-phase proxy drops every pair of the object and meets the others again under the
  // filter as it stands; Bullet filters whole objects, so a body's shape collection goes with it.
  btDiscreteDynamicsWorld& world = simulation->GetKitWorld();
  btCollisionObjectArray& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    // Bullet takes the filter group and mask from the old proxy when it makes the new one, so an
    // object without a proxy has to be passed over.
    if (objects[i]->getBroadphaseHandle() != nullptr) world.refreshBroadphaseProxy(objects[i]);
  }
  return kPhysicsOk;
}

int32_t CZTPhysicsSim::GetNewSystemGroup(uint32_t* group) {
  CPhysicsSimulation* simulation = GetSimulation();
  if (simulation == nullptr) {
    if (group != nullptr) *group = 0;
    return kPhysicsNoSimulation;
  }
  // The filter is asked for a group even when the caller gave nowhere to store it.
  const int32_t next = simulation->GetFilter().GetNewSystemGroup();
  if (group != nullptr) *group = static_cast<uint32_t>(next);
  return kPhysicsOk;
}

// ---- the world ----

int32_t CZTPhysicsSim::SetContactCallback(EnginePhysicsContactCallback callback, uint32_t userValue) {
  CPhysicsSimulation* simulation = GetSimulation();
  if (simulation == nullptr) return kPhysicsNoSimulation;
  // The callback belongs to this simulation, so it has to be set again once the side has a new
  // one.
  SetWorldContactCallback(*simulation, callback, userValue);
  return kPhysicsOk;
}

int32_t CZTPhysicsSim::Step(float frameSeconds, float fixedStep, int32_t maximumSubsteps) {
  CPhysicsSimulation* simulation = GetSimulation();
  if (simulation == nullptr) return kPhysicsNoSimulation;
  // Refuses a nested step, for instance from a contact callback, since Bullet's world cannot be
  // stepped again while it is stepping.
  if (simulation->IsInStep()) return kPhysicsFailed;
  simulation->Step(frameSeconds, fixedStep, maximumSubsteps);
  return kPhysicsOk;
}

int32_t CZTPhysicsSim::QueuePostStep(PhysicsPostStepNode* node) {
  CPhysicsSimulation* simulation = GetSimulation();
  if (simulation == nullptr) return kPhysicsNoSimulation;
  if (node == nullptr) return kPhysicsInvalid;
  simulation->QueuePostStep(*node);
  return kPhysicsOk;
}

// ---- bodies of engine objects ----

void CZTPhysicsSim::GetWorldModelBody(IPhysicsRigidBody** out, CEngineObject* object) {
  if (out == nullptr) return;
  *out = nullptr;
  // Only after this check is the cast to CWorldModel valid.
  if (object == nullptr || object->GetKind() != kObjectKindWorldModel) return;
  if (CPhysicsRigidBody* body = static_cast<CWorldModel*>(object)->GetBody()) {
    // The world model keeps its own reference; this one is the caller's to release.
    body->AddRef();
    *out = body;
  }
}

int32_t CZTPhysicsSim::GetModelBodyCount(CEngineObject* object, uint32_t* count) {
  // Zeroed first, so a caller that overlooks the failure loops over no bodies.
  if (count != nullptr) *count = 0;
  CModelInstance* instance = AsModelInstance(object);
  if (instance == nullptr) return kPhysicsInvalid;
  if (count != nullptr) *count = instance->GetPhysicsBodyCount();
  return kPhysicsOk;
}

void CZTPhysicsSim::GetModelBody(IPhysicsRigidBody** out, CEngineObject* object, uint32_t index) {
  if (out == nullptr) return;
  CModelInstance* instance = AsModelInstance(object);
  *out = instance != nullptr ? Referenced(instance->GetPhysicsBody(index)) : nullptr;
}

// Goes from name hash to bone, from bone to body index, and from index to body. An unknown name
// and a bone that drives no body both end with *out null.
void CZTPhysicsSim::GetModelBodyForNode(IPhysicsRigidBody** out, CEngineObject* object, uint32_t nodeNameHash) {
  if (out == nullptr) return;
  *out = nullptr;
  CModelInstance* instance = AsModelInstance(object);
  if (instance == nullptr) return;
  const int32_t bone = instance->FindBone(nodeNameHash);
  if (bone < 0) return;
  const uint8_t index = instance->GetPhysicsBodyIndex(bone);
  // The marker for a bone without a body has to be caught before it is used as an index.
  if (index == kNoPhysicsBody) return;
  *out = Referenced(instance->GetPhysicsBody(index));
}

// Needs no simulation, and unlike the filter operations accepts layer 0. The wrap mentioned below
// would turn 259 into 3, as 259 - 256 = 3.
int32_t CZTPhysicsSim::SetObjectCollisionLayer(CEngineObject* object, uint32_t layer) {
  // The collision filter knows 32 layers; a body stores its layer in a byte, so a larger one
  // would wrap to some other layer.
  if (object == nullptr || layer >= CEngineCollisionFilter::kLayerCount) return kPhysicsInvalid;
  if (CModelInstance* instance = AsModelInstance(object)) {
    for (uint32_t i = 0; i < instance->GetPhysicsBodyCount(); ++i) {
      CPhysicsRigidBody* body = instance->GetPhysicsBody(i);
      // Bodies without a kit body are skipped and keep their layer, and the loop goes on to the
      // rest.
      if (body != nullptr && body->GetKitBody() != nullptr) body->SetLayer(layer);
    }
    // Also the result for an instance with no bodies, where the loop does nothing.
    return kPhysicsOk;
  }
  if (object->GetKind() != kObjectKindWorldModel) return kPhysicsInvalid;
  // A world model without a body has no layer to set.
  CPhysicsRigidBody* body = static_cast<CWorldModel*>(object)->GetBody();
  if (body != nullptr && body->GetKitBody() != nullptr) body->SetLayer(layer);
  return kPhysicsOk;
}

void CZTPhysicsSim::GetGravity(Vec3* out) {
  if (out == nullptr) return;
  CPhysicsSimulation* simulation = GetSimulation();
  // Without a simulation there is no gravity to report; a zero vector never reads as a world's.
  *out = simulation != nullptr ? simulation->GetGravity() : Vec3{0.0f, 0.0f, 0.0f};
}

void CZTPhysicsSim::CreateVehicle(IPhysicsVehicleHandle** out, const VehicleDesc* desc) {
  if (out == nullptr) return;
  *out = nullptr;
  CPhysicsSimulation* simulation = GetSimulation();
  // The null test has to come before the description is dereferenced. An empty result from
  // ValidateVehicleDesc means it has no objection; anything else leaves *out null.
  if (simulation == nullptr || desc == nullptr || !ValidateVehicleDesc(*desc).empty()) return;
  *out = CPhysicsVehicleHandle::Create(*simulation, *desc);
}

}  // namespace qv
