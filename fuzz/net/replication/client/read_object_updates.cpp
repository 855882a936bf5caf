// The movement stream (message 8) against a stub world holding a plain object (id 1) and a model
// instance (id 2): every input ends with true or false, and no object is left with a non-finite
// position. The first input byte picks the link kind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/net/message/Message.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "tests/net/replication/client/StubReplWorld.h"

namespace {

// A batch that adds world 0 and the two objects.
void WriteSetupBatch(qv::CMessageWriter& writer) {
  using namespace qv;
  for (uint32_t section = 0; section < kReplSectionCount; ++section) {
    if (section == static_cast<uint32_t>(ReplSection::kWorldAdditions)) {
      WriteRecordMarker(writer);
      EncodeWorldAddition(writer, WorldAdditionRecord{0, 5, 1, {}});
    }
    if (section == static_cast<uint32_t>(ReplSection::kCreations)) {
      for (uint8_t kind : {kObjectKindPlain, kObjectKindModelInstance}) {
        WriteRecordMarker(writer);
        EncodeCreationHead(writer, CreationHead{kind, kReplHandleKindObject, 0});
        ObjectCreationRecord record;
        record.objectKind = kind;
        record.objectId = static_cast<uint16_t>(kind + 1);
        record.worldId = 5;
        record.explicitName = true;
        record.name[0] = static_cast<char>('a' + kind);
        record.modelFile[0] = 'm';
        EncodeObjectCreation(writer, record);
        ReplObjectUpdate update;
        update.flags = kReplInitial | kReplInitialPosition;
        if (kind == kObjectKindModelInstance) {
          update.flags |= kReplTrackersComplete;
          CMessageWriter trackers;
          trackers.WriteBits(0, 1);
          update.trackerBits = CMessageReader(trackers);
        }
        EncodeObjectUpdate(writer, ObjectUpdateEncodeContext{kind, 0, false}, update);
      }
    }
    WriteSectionEnd(writer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  if (size < 1) return 0;
  test::StubReplWorld world;
  CObjectReplClient client(world, nullptr);
  CMessageWriter setup;
  WriteSetupBatch(setup);
  CMessageReader setupReader(setup);
  if (!client.ReadServerBatch(setupReader) || world.objects.size() != 2) std::abort();
  client.SetRemoteLink((data[0] & 1) != 0);
  CMessageReader reader;
  reader.InitFromBytes(data + 1, static_cast<uint32_t>(size - 1));
  client.ReadObjectUpdates(reader);
  for (CEngineObject* object : world.objects) {
    const Vec3& p = object->GetPosition();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
  }
  return 0;
}
