// Replication batch reading against a stub world: every input ends with true or false, and the
// client's tables stay consistent with the world (every object entry holds a live object, the
// tables stay under their caps). Whatever finite values a batch carries, every object sits inside
// the world box with a unit rotation, a scale in [0, kReplMaxScale] and bounded half extents, and
// names no child twice in its attachments. The first input byte picks the link kind and whether
// world resources count as loaded; the rest is split into two batches read one after the other,
// so later records meet the state earlier ones made.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "engine/net/message/Message.h"
#include "engine/net/replication/client/ReplClientBounds.h"
#include "engine/net/replication/client/ReplicationClient.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  if (size < 1) return 0;
  test::StubReplWorld world;
  test::StubBundles bundles;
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
  return 0;
}
