// The movement stream (message 8) against a stub world holding a plain object (id 1) and a model
// instance (id 2): every input ends with true or false, and every object is left inside the world
// box with a unit rotation, whatever finite values the records carry. The first input byte picks
// the link kind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/net/message/Message.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "tests/net/replication/client/StubReplWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  if (size < 1) return 0;
  test::StubReplWorld world;
  CObjectReplClient client(world, nullptr);
  CMessageWriter setup;
  // World 5 and objects 1 and 2, which the seed corpus's records name.
  test::WriteWorldAndTwoObjects(setup, 5, 1);
  CMessageReader setupReader(setup);
  if (!client.ReadServerBatch(setupReader) || world.objects.size() != 2) std::abort();
  client.SetRemoteLink((data[0] & 1) != 0);
  CMessageReader reader;
  reader.InitFromBytes(data + 1, static_cast<uint32_t>(size - 1));
  client.ReadObjectUpdates(reader);
  for (CEngineObject* object : world.objects) {
    if (IsOutsideWorldBounds(object->GetPosition())) std::abort();
    const Quaternion& r = object->GetRotation();
    const double squared = double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z + double(r.w) * r.w;
    if (!(std::fabs(squared - 1.0) <= 0.01)) std::abort();
  }
  return 0;
}
