// The four kinds as a test parameter, and objects and records the tests refer to.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/net/netmessage/NetMessage.h"
#include "engine/world/object/EngineObject.h"
#include "tests/net/netmessage/MessageRef.h"
#include "tests/net/netmessage/StubTables.h"

namespace qv::test {

enum class Kind { kPlain, kServer, kClient, kSave };

inline std::string KindName(Kind kind) {
  switch (kind) {
    case Kind::kPlain:
      return "Plain";
    case Kind::kServer:
      return "Server";
    case Kind::kClient:
      return "Client";
    case Kind::kSave:
      return "Save";
  }
  return "?";
}

inline CNetMessageWrite* MakeWriteMessage(Kind kind) {
  switch (kind) {
    case Kind::kPlain:
      return CreatePlainWriteMessage();
    case Kind::kServer:
      return CreateServerWriteMessage();
    case Kind::kClient:
      return CreateClientWriteMessage();
    case Kind::kSave:
      return CreateSaveWriteMessage();
  }
  return nullptr;
}

inline CNetMessageRead* MakeReadMessage(Kind kind, const CMessageReader& reader) {
  switch (kind) {
    case Kind::kPlain:
      return CreatePlainReadMessage(reader);
    case Kind::kServer:
      return CreateServerReadMessage(reader);
    case Kind::kClient:
      return CreateClientReadMessage(reader);
    case Kind::kSave:
      return CreateSaveReadMessage(reader);
  }
  return nullptr;
}

// A read message of `kind` over raw bits written by `fill`.
template <typename Fill>
MessageRef<CNetMessageRead> ReadOver(Kind kind, Fill fill) {
  CMessageWriter writer;
  fill(writer);
  CMessageReader reader(writer);
  return Hold(MakeReadMessage(kind, reader));
}

// 24-byte records: 20 bytes of payload, then the id.
struct TestRecord {
  std::array<uint8_t, 20> payload{};
  uint32_t id = 0;
};
static_assert(sizeof(TestRecord) == kNetRecordSize);

// A world of stub tables with:
// - `replicated`: state handle 300 (the client mirrors the server's handles), serial 0x1234 in the
//   server's table and 7 in the client's (so each kind shows which table it used), object id 42;
// - `clientOnly`: no handles, the second object of client slot 1, whose first is `serverTwin`;
// - client record 77 on both sides; three records with ids 10, 20, 30.
struct ReferenceWorld {
  StubTables tables;
  CEngineObject replicated;
  CEngineObject clientOnly;
  CEngineObject serverTwin;
  StubClient client{77};
  std::array<TestRecord, 3> records{};
  NetRecordTable recordTable;

  ReferenceWorld() {
    replicated.stateHandle = 300;
    replicated.objectId = 42;
    tables.serverHandles.entries[300] = {&replicated, 0x1234, true};
    tables.clientHandles.entries[300] = {&replicated, 7, true};
    tables.worldObjects.objects[42] = &replicated;
    tables.clientSlots.slots = {{nullptr, nullptr}, {&serverTwin, &clientOnly}};
    tables.serverClients.clients = {&client};
    tables.clientClients.clients = {&client};
    for (uint32_t i = 0; i < records.size(); ++i) {
      records[i].id = 10 * (i + 1);
      records[i].payload.fill(static_cast<uint8_t>(i));
    }
    recordTable.count = static_cast<uint32_t>(records.size());
    recordTable.records = records.data();
  }
};

}  // namespace qv::test
