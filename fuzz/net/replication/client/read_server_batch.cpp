// Replication batch reading against a stub world: every input ends with true or false, and the
// client's tables stay consistent with the world (every object entry holds a live object, the
// tables stay under their caps). Whatever finite values a batch carries, every object sits inside
// the world box with a unit rotation, a scale in [0, kReplMaxScale] and bounded half extents, and
// names no child twice in its attachments. The first input byte picks the link kind and whether
// world resources count as loaded, and whether the objects own a rigid body (a real one in a
// simulation); the rest is split into two batches read one after the other, so later records meet
// the state earlier ones made. Every reference the mirror takes of the body is given back, and the
// body's placement stays finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/net/message/Message.h"
#include "engine/net/replication/client/ReplClientBounds.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/shapes/Shapes.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/ObjectAttachment.h"
#include "tests/net/replication/client/StubReplWorld.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Within(float value, float bound) { return value >= -bound && value <= bound; }

void CheckPlacement(const qv::CEngineObject& object) {
  using namespace qv;
  Check(!IsOutsideWorldBounds(object.GetPosition()));
  const Quaternion& r = object.GetRotation();
  const double squared = double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z + double(r.w) * r.w;
  Check(std::fabs(squared - 1.0) <= 0.01);
  Check(object.GetScale() >= 0.0f && object.GetScale() <= kReplMaxScale);
  const Vec3& e = object.GetHalfExtents();
  Check(Within(e.x, kReplMaxHalfExtent) && Within(e.y, kReplMaxHalfExtent) &&
        Within(e.z, kReplMaxHalfExtent));
  std::set<uint16_t> children;
  for (const ObjectAttachment* a = object.attachments; a != nullptr; a = a->next) {
    Check(children.insert(a->childId).second);
    Check(!IsOutsideWorldBounds(a->offset.position));
  }
}

// A 100-unit box: the shape-stream type id 2, mass, material, radius, half extents.
qv::ShapeRef BoxShape() {
  const float fields[] = {1.0f, 0.0f, 0.0f, 50.0f, 50.0f, 50.0f};
  uint8_t bytes[4 + sizeof fields] = {2, 0, 0, 0};
  std::memcpy(bytes + 4, fields, sizeof fields);
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(bytes, sizeof bytes));
  return qv::ShapeRef(qv::CreateShapeFromStream(*stream));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  if (size < 1) return 0;
  // One world for every input (making a Bullet world costs more than reading a batch); each input
  // gets its own body and takes it out again.
  static CPhysicsSimulation simulation;
  static const ShapeRef box = BoxShape();
  CPhysicsRigidBody* body = nullptr;
  test::StubReplWorld world;
  test::StubBundles bundles;
  if ((data[0] & 16) != 0) {
    body = NewRigidBody();
    RigidBodyDesc desc;
    desc.shape = box.get();
    desc.simulation = &simulation;
    Check(body->Create(desc, true));
    world.body = body;
  }
  world.resourceLoaded = (data[0] & 2) != 0;
  world.loadedVersion = 7;
  bundles.refuse = (data[0] & 4) != 0;
  {
    CObjectReplClient client(world, &bundles);
    client.SetRemoteLink((data[0] & 1) != 0);
    const size_t rest = size - 1;
    const size_t split = (data[0] & 8) != 0 ? rest / 2 : rest;
    CMessageReader first;
    first.InitFromBytes(data + 1, static_cast<uint32_t>(split));
    if (client.ReadServerBatch(first)) {
      CMessageReader second;
      second.InitFromBytes(data + 1 + split, static_cast<uint32_t>(rest - split));
      client.ReadServerBatch(second);
    }
    Check(client.GetHandleTableSize() <= kReplClientMaxHandles);
    Check(client.GetWorldTableSize() <= kReplClientMaxWorlds);
    size_t objectEntries = 0;
    for (uint32_t handle = 0; handle < client.GetHandleTableSize(); ++handle) {
      const CObjectReplClient::HandleEntry* entry = client.GetHandleEntry(handle);
      if (entry->kind == kReplEntryObject) {
        Check(entry->object != nullptr);
        ++objectEntries;
      }
    }
    Check(objectEntries == world.objects.size());
    for (const CEngineObject* object : world.objects) CheckPlacement(*object);
    for (CWorld* held : world.worlds) Check(!IsOutsideWorldBounds(held->GetPlacement().position));
    client.Clear();
    Check(world.objects.empty() && world.worlds.empty());
  }
  if (body != nullptr) {
    Check(body->RefCount() == 1);
    RigidTransform placed;
    body->GetTransform(placed);
    Check(std::isfinite(placed.position.x) && std::isfinite(placed.position.y) && std::isfinite(placed.position.z));
    body->Release();
  }
  return 0;
}
