// Every engine message handler of both sides fed arbitrary bits, plus packed integers and object
// references on their own.
//
// Input: byte 0 chooses what runs (low 2 bits: 0 the server's table, 1 the client's table through
// the real client link, 2 packed integers, 3 object references; bit 2: the delivering
// connection is a loopback one, or server-kind references; bits 3-5: bits cut off the end of the
// body); byte 1 is the message id; the rest is the body.
//
// Properties: no handler fails the frame on a peer's bad input (the sinks answer 0, so every
// dispatch answers 0); console lines reach the sink only from a loopback connection, terminated
// and shorter than the line buffer; world names are terminated and bounded; a packed integer
// that reads well reads back the same after writing, and never consumes more than 44 bits; an
// object reference resolves to null or to the object the table holds for it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/app/gamemodule/ClientShell.h"
#include "engine/client/ServerLink.h"
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/mgr/NetMgr.h"
#include "engine/net/netmessage/NetObjectRefs.h"
#include "engine/net/netmessage/NetReferenceTables.h"
#include "engine/world/object/EngineObject.h"

namespace {

using namespace qv;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Handles 0..7 are live with serial = handle * 3; the object is kept per handle.
class FuzzHandles final : public INetHandleTable {
 public:
  CEngineObject* FindObject(uint32_t handle, uint16_t serial) const override {
    if (handle >= 8 || serial != handle * 3) return nullptr;
    return objects[handle];
  }
  bool GetSerial(uint32_t handle, uint16_t& serial) const override {
    if (handle >= 8) return false;
    serial = static_cast<uint16_t>(handle * 3);
    return true;
  }
  CEngineObject* objects[8] = {};
};

class FuzzSlots final : public IClientObjectSlots {
 public:
  uint32_t GetSlotCount() const override { return 4; }
  CEngineObject* GetSlotObject(uint16_t index, bool first) const override {
    Check(index < 4);
    return first ? nullptr : objects[index];
  }
  uint16_t GetObjectSlot(const CEngineObject*) const override { return 0xFFFF; }
  CEngineObject* objects[4] = {};
};

struct World {
  CEngineObject objects[12];
  FuzzHandles serverHandles;
  FuzzHandles clientHandles;
  FuzzSlots slots;
  World() {
    for (int i = 0; i < 8; ++i) {
      serverHandles.objects[i] = &objects[i];
      clientHandles.objects[i] = &objects[i];
    }
    for (int i = 0; i < 4; ++i) slots.objects[i] = &objects[8 + i];
    SetServerHandleTable(&serverHandles);
    SetClientHandleTable(&clientHandles);
    SetClientObjectSlots(&slots);
  }
  bool Owns(const CEngineObject* object) const { return object >= &objects[0] && object < &objects[12]; }
};

World& GetWorld() {
  static World world;
  return world;
}

class FuzzServerSink final : public IServerMessageSink {
 public:
  int32_t OnObjectMessage(const ServerMessageSource&, CEngineObject* object,
                          const CMessageReader& message) override {
    Check(GetWorld().Owns(object));
    Check(message.GetPosition() == 0);
    return 0;
  }
  int32_t OnRateCode(const ServerMessageSource&, uint16_t) override { return 0; }
  int32_t OnConsoleLine(const ServerMessageSource& source, const char* line) override {
    Check(source.IsLocal());
    Check(std::strlen(line) < kConsoleLineSize);
    return 0;
  }
  int32_t OnClientMessage(const ServerMessageSource&, bool, const CMessageReader&) override { return 0; }
  int32_t OnBundleReady(const ServerMessageSource&, uint32_t, bool) override { return 0; }
};

// The real client handlers behind a shell that checks what reaches it.
class FuzzShell final : public IClientShell {
 public:
  void Update() override {}
  int32_t OnEngineInitialized(DriverSettings*, const DeviceSettings*) override { return 0; }
  void OnEngineTerm() override {}
  void OnActivated() override {}
  void Reserved() override {}
  IClientInputHandler* GetInputHandler() override { return nullptr; }
  void OnDisconnected(uint32_t, const char16_t*) override {}
  void OnEnterWorld(const char*) override {}
  void OnExitWorld() override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnObjectRemoved(CEngineObject*) override {}
  void OnObjectMessage(CEngineObject*, CNetMessageRead*) override {}
  uint32_t QueryNetState() override { return 0; }
  void GetObjectClasses(const GameObjectClassDescriptor** classes, uint32_t* count) override {
    *classes = nullptr;
    *count = 0;
  }
  void OnWorldInfo(const char* name, double) override { Check(std::strlen(name) < kWorldNameSize); }
  void OnServerSignal() override {}
  void OnPreTerm() override {}
  void SetServerTime(double seconds) override { Check(seconds >= 0.0 && seconds <= 4294967.295); }
  bool CanQuit() override { return true; }
  void OnVideoReleased() override {}
};

class FuzzLinkClient final : public IServerLinkClient {
 public:
  IClientShell* GetShell() override { return &shell; }
  std::string GetErrorText() override { return {}; }
  void FormatError(int, std::initializer_list<ErrorInsert>) override {}
  uint32_t GetFrameStamp() override { return 0; }
  FuzzShell shell;
};

class FuzzStream final : public IServerStreamReader {
 public:
  bool ReadServerBatch(CMessageReader& reader) override {
    reader.Seek(reader.GetLength());
    return true;
  }
  bool ReadObjectUpdates(CMessageReader& reader) override {
    reader.Seek(reader.GetLength());
    return true;
  }
  void SetRemoteLink(bool) override {}
};

void RunServerTable(uint32_t id, CMessageReader& body, bool local) {
  static FuzzServerSink sink;
  static ServerMessageTable table;
  static bool filled = false;
  if (!filled) {
    FillServerMessageTable(table, &sink, nullptr, nullptr);
    filled = true;
  }
  if (table.handlers[id] == nullptr) return;
  CNetDriverConnection connection(nullptr);
  connection.SetLocal(local);
  ServerMessageSource source;
  source.connection = &connection;
  Check(table.handlers[id](table.owner, source, body) == 0);
  Check(body.GetPosition() <= body.GetLength());
}

void RunClientTable(uint32_t id, CMessageReader& body) {
  static NetMgr netMgr(NetMgrRole::kClient);
  static FuzzLinkClient client;
  static FuzzStream stream;
  static CClientServerLink link(netMgr, nullptr, &client);
  link.SetStreamReader(&stream);
  const ClientMessageTable& table = link.GetMessageTable();
  if (table.handlers[id] == nullptr) return;
  const int32_t result = table.handlers[id](table.owner, body);
  // Only a wrong net version fails the client's dispatch (the server chose to end the session).
  Check(result == 0 || (id == kServerMsgNetVersion && result == kInvalidNetVersionError));
  Check(body.GetPosition() <= body.GetLength());
}

void RunPackedUInt(CMessageReader& body) {
  while (body.GetBitsLeft() > 0) {
    const uint32_t before = body.GetPosition();
    uint32_t value = 0;
    const bool ok = ReadPackedUInt(body, &value);
    Check(body.GetPosition() - before <= 44);
    if (!ok) {
      Check(body.IsMalformed());
      return;
    }
    CMessageWriter writer;
    WritePackedUInt(value, writer);
    CMessageReader again(writer);
    uint32_t back = 0;
    Check(ReadPackedUInt(again, &back) && back == value && again.GetBitsLeft() == 0);
  }
}

void RunObjectRefs(CMessageReader& body, bool serverSide) {
  while (body.GetBitsLeft() > 0) {
    const uint32_t before = body.GetPosition();
    CEngineObject* object = serverSide ? ReadServerObjectRef(body) : ReadClientObjectRef(body, 2);
    Check(object == nullptr || GetWorld().Owns(object));
    Check(body.GetPosition() - before <= 2 + 44 + 16);
    if (body.IsMalformed()) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  GetWorld();
  const uint8_t mode = data[0];
  const uint32_t id = data[1];
  CMessageReader body;
  body.InitFromBytes(data + 2, static_cast<uint32_t>(size - 2));
  // A bit count that is not a multiple of 8 reaches more of the readers' end cases.
  const uint32_t trim = (mode >> 3) & 7;
  if (body.GetLength() >= trim) body.InitRange(body, 0, body.GetLength() - trim);
  switch (mode & 3) {
    case 0:
      RunServerTable(id & 0xFF, body, (mode & 4) != 0);
      break;
    case 1:
      RunClientTable(id & 0xFF, body);
      break;
    case 2:
      RunPackedUInt(body);
      break;
    default:
      RunObjectRefs(body, (mode & 4) != 0);
      break;
  }
  return 0;
}
