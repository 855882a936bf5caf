// Engine messages: the messages the engine client and the engine server exchange over the net
// manager's connections, their dispatch on each side, and the handing of embedded messages to game
// instances.
//
// What it is for
// - Every engine message is a bit stream that starts with a 4-bit id; the body follows. Values are
//   unsigned, least significant bit first. A "payload" is the bits of a game message appended
//   unchanged (no size); an "embedded message" is a 32-bit size in bits and then those bits (what
//   CNetMessageWrite::WriteMessage writes).
// - Client to server: 6 object message {object reference (client kind), embedded message},
//   7 rate code {u16 = bits per second / 8000}, 9 console line {8-bit characters and a 0},
//   10 player message {player index (0 bits: only index 0 exists), payload}, 11 message {payload},
//   12 bundle ready {u32 bundle name hash, 1 bit}.
// - Server to client: 4 net version {u32 version (7), u32 server rate in bits per second},
//   5 signal {4 zero bits}, 6 world info {64-bit game time (a double's bits), world name
//   (8-bit characters and a 0)}, 7 replication {u16 0xFFFF, u32 server time in ms, replication
//   records}, 8 object updates {u16 0xFFFF, u32 server time in ms, object update records},
//   9 client id {player index (0 bits), u8 client id, 1 bit local}, 10 message {payload},
//   11 object message {object reference (server kind), embedded message}.
// - Object references are the message objects' own (engine/net/netmessage/NetObjectRefs.h): the
//   client writes its kind, the server reads its kind (a tag-2 client-only reference reaches the
//   server as null; a stale serial reads as null).
//
// Who calls it
// - The Write* functions are the sender's code: the client (6, 7, 9, 10, 11, 12 to the server)
//   and the server (4 to 11 to the client). Each writes the id and the body into an empty writer.
// - The Read* functions read a body from a reader positioned just after the id. They are what the
//   handlers that Fill*MessageTable installs use; anyone may call them (tests, fuzzing).
// - The server owns a ServerMessageTable and runs DispatchClientMessages once per server frame;
//   the client owns a ClientMessageTable and runs DispatchServerMessages once per client frame.
//   Both tables are filled at construction, normally through FillServerMessageTable /
//   FillClientMessageTable with a sink that receives the decoded messages.
//
// Threads: main thread only, every function (the net manager's thread).
//
// Outside input (every message comes from a peer that may be hostile)
// - A body shorter than its fixed fields is dropped (the Read* function answers false); the
//   dispatch goes on with the next message.
// - Packed integers go through ReadPackedUInt: more than 32 bits of value is malformed and the
//   object reference reads as null; a message whose object reference is null is dropped.
// - The world name is read bounded by the message; at most kWorldNameSize - 1 characters are
//   kept, always terminated. The console line must be terminated and shorter than
//   kConsoleLineSize, else the message is dropped.
// - A console line is run only when the connection that delivered it is a loopback connection
//   (the transport's local flag; nothing the peer writes can claim it).
// - An embedded message's size is clamped to the bits that are left.
// - A malformed message never fails the receiving frame: only a handler's own non-zero answer
//   does.
#pragma once

#include <array>
#include <cstdint>

#include "engine/net/message/Message.h"

namespace qv {

class CClientLink;
class CEngineObject;
class CNetDriverConnection;
class NetMgr;

// ---- ids and constants ----

inline constexpr uint32_t kEngineMessageIdBits = 4;

// Client to server.
inline constexpr uint32_t kClientMsgObjectMessage = 6;
inline constexpr uint32_t kClientMsgRateCode = 7;
inline constexpr uint32_t kClientMsgConsoleLine = 9;
inline constexpr uint32_t kClientMsgPlayerMessage = 10;
inline constexpr uint32_t kClientMsgMessage = 11;
inline constexpr uint32_t kClientMsgBundleReady = 12;

// Server to client.
inline constexpr uint32_t kServerMsgNetVersion = 4;
inline constexpr uint32_t kServerMsgSignal = 5;
inline constexpr uint32_t kServerMsgWorldInfo = 6;
inline constexpr uint32_t kServerMsgReplication = 7;
inline constexpr uint32_t kServerMsgObjectUpdates = 8;
inline constexpr uint32_t kServerMsgClientId = 9;
inline constexpr uint32_t kServerMsgMessage = 10;
inline constexpr uint32_t kServerMsgObjectMessage = 11;

inline constexpr uint32_t kEngineNetVersion = 7;
inline constexpr uint16_t kServerTimeMarker = 0xFFFF;
inline constexpr uint32_t kRateCodeUnit = 8000;
// World name buffer: 259 characters and the terminator.
inline constexpr uint32_t kWorldNameSize = 260;
// Console line buffer (characters and the terminator); longer lines are dropped, not cut.
inline constexpr uint32_t kConsoleLineSize = 1024;
inline constexpr uint8_t kNoClientId = 255;

// bits per second / 8000, at most 65535.
uint16_t RateCodeFromBitsPerSecond(uint32_t bitsPerSecond);

// ---- bodies ----

// 6 (client to server) and 11 (server to client). `message` is the embedded message's bits.
struct ObjectMessageBody {
  CEngineObject* object = nullptr;
  CMessageReader message;
};

// 10 (client to server).
struct PlayerMessageBody {
  uint32_t playerIndex = 0;  // 0 bits wide: always 0
  CMessageReader payload;
};

// 12.
struct BundleReadyBody {
  uint32_t nameHash = 0;
  bool flag = false;
};

// 4.
struct NetVersionBody {
  uint32_t version = 0;
  uint32_t serverRate = 0;
};

// 6 (server to client).
struct WorldInfoBody {
  double gameTime = 0.0;
  char worldName[kWorldNameSize] = {};
};

// 7 and 8: the leading server time; hasTime is false when the body does not start with 0xFFFF
// (the reader is then left where it was).
struct ServerTimeBody {
  bool hasTime = false;
  uint32_t ms = 0;
};

// 9 (server to client).
struct ClientIdBody {
  uint32_t playerIndex = 0;  // 0 bits wide: always 0
  uint8_t clientId = kNoClientId;
  bool local = false;
};

// ---- writers: the id, then the body, into `writer` ----

// Client to server. The object reference is the client kind's (null writes tag 0).
void WriteClientObjectMessage(CMessageWriter& writer, const CEngineObject* object,
                              const CMessageReader& message);
void WriteRateCode(CMessageWriter& writer, uint16_t code);
// Null writes an empty line.
void WriteConsoleLine(CMessageWriter& writer, const char* line);
// Only player index 0 exists; the index takes no bits.
void WritePlayerMessage(CMessageWriter& writer, const CMessageReader& payload);
void WriteClientMessage(CMessageWriter& writer, const CMessageReader& payload);
void WriteBundleReady(CMessageWriter& writer, uint32_t nameHash, bool flag);

// Server to client. The object reference is the server kind's.
void WriteNetVersion(CMessageWriter& writer, uint32_t version, uint32_t serverRate);
void WriteServerSignal(CMessageWriter& writer);
// Null writes an empty name; names are written whole (the client keeps 259 characters).
void WriteWorldInfo(CMessageWriter& writer, double gameTime, const char* worldName);
// id is kServerMsgReplication or kServerMsgObjectUpdates; the caller appends the records.
void WriteServerTimeHeader(CMessageWriter& writer, uint32_t id, uint32_t serverMs);
void WriteClientId(CMessageWriter& writer, uint8_t clientId, bool local);
void WriteServerMessage(CMessageWriter& writer, const CMessageReader& payload);
void WriteServerObjectMessage(CMessageWriter& writer, const CEngineObject* object,
                              const CMessageReader& message);

// ---- readers: the body, from a reader just past the id; false drops the message ----

// Server side: the server kind's reference. False for a malformed reference or a null object.
bool ReadClientObjectMessage(CMessageReader& reader, ObjectMessageBody* body);
bool ReadRateCode(CMessageReader& reader, uint16_t* code);
// `line` holds kConsoleLineSize characters; false for a missing terminator or a longer line.
bool ReadConsoleLine(CMessageReader& reader, char* line);
bool ReadPlayerMessage(CMessageReader& reader, PlayerMessageBody* body);
// The rest of the message.
bool ReadClientMessage(CMessageReader& reader, CMessageReader* payload);
bool ReadBundleReady(CMessageReader& reader, BundleReadyBody* body);

// Client side.
bool ReadNetVersion(CMessageReader& reader, NetVersionBody* body);
// Nothing to read (the 4 zero bits may be missing).
bool ReadServerSignal(CMessageReader& reader);
bool ReadWorldInfo(CMessageReader& reader, WorldInfoBody* body);
// A leading 0xFFFF and the u32 ms when present; false for a marker without its 32 bits.
bool ReadServerTimeHeader(CMessageReader& reader, ServerTimeBody* body);
bool ReadClientId(CMessageReader& reader, ClientIdBody* body);
bool ReadServerMessage(CMessageReader& reader, CMessageReader* payload);
// The client kind's reference (its second object for a client slot). False for a malformed
// reference or a null object.
bool ReadServerObjectMessage(CMessageReader& reader, ObjectMessageBody* body);

// ---- sizes ----

// Whether an engine message of `bits` bits can go out on the connection whole: a guaranteed or
// local message up to the largest message a peer reassembles; an unguaranteed message on a
// remote connection only when it fits one datagram (it is never split). Senders of game messages
// refuse what does not fit rather than cut it.
bool FitsOnConnection(const CNetDriverConnection& connection, uint64_t bits, bool guaranteed);

// ---- embedded messages to game instances ----

// The object's game instance gets the message as a server-kind read message
// (IGameInstance::OnMessage); false (nothing done) for a null object or one without an instance.
bool DeliverToServerInstance(CEngineObject* object, const CMessageReader& message);
// The same with a client-kind read message (IGameInstance::OnClientMessage).
bool DeliverToClientInstance(CEngineObject* object, const CMessageReader& message);

// ---- handler tables and dispatch ----

inline constexpr size_t kMessageHandlerCount = 256;

// Client side. `owner` is the table's owner value.
using ClientMessageHandler = int32_t (*)(void* owner, CMessageReader& reader);

struct ClientMessageTable {
  std::array<ClientMessageHandler, kMessageHandlerCount> handlers{};
  void* owner = nullptr;
};

// Server side: the handler gets the client record whose connection delivered the message (null
// when none matches) and that connection.
struct ServerMessageSource {
  CClientLink* client = nullptr;
  CNetDriverConnection* connection = nullptr;
  // The delivering connection is a loopback connection.
  bool IsLocal() const;
};

using ServerMessageHandler = int32_t (*)(void* owner, const ServerMessageSource& source,
                                         CMessageReader& reader);
// The client record of a connection, or null.
using ClientRecordLookup = CClientLink* (*)(void* owner, CNetDriverConnection* connection);

struct ServerMessageTable {
  std::array<ServerMessageHandler, kMessageHandlerCount> handlers{};
  void* owner = nullptr;
  ClientRecordLookup findClient = nullptr;  // null: every record is null
  void* lookupOwner = nullptr;              // findClient's first argument
};

// While the net manager hands out a message: read the id; call its handler (when one is set)
// with the reader after the id; a non-zero answer stops the loop and is returned. Messages
// without a handler are dropped. 0 when every message was handled.
int32_t DispatchServerMessages(NetMgr& netMgr, const ClientMessageTable& table);
int32_t DispatchClientMessages(NetMgr& netMgr, const ServerMessageTable& table);

// What the server does with each decoded client message. Every answer goes back to the dispatch
// (non-zero fails the server frame).
class IServerMessageSink {
 public:
  virtual ~IServerMessageSink() = default;
  // 6: `object` is never null (unresolved references are dropped before).
  virtual int32_t OnObjectMessage(const ServerMessageSource& source, CEngineObject* object,
                                  const CMessageReader& message) = 0;
  // 7: rate = code x 8000.
  virtual int32_t OnRateCode(const ServerMessageSource& source, uint16_t code) = 0;
  // 9: only from a loopback connection; terminated, shorter than kConsoleLineSize.
  virtual int32_t OnConsoleLine(const ServerMessageSource& source, const char* line) = 0;
  // 10 (withPlayer: the record's player entry 0) and 11 (no player).
  virtual int32_t OnClientMessage(const ServerMessageSource& source, bool withPlayer,
                                  const CMessageReader& payload) = 0;
  // 12.
  virtual int32_t OnBundleReady(const ServerMessageSource& source, uint32_t nameHash, bool flag) = 0;
};

// What the client does with each decoded server message.
class IClientMessageSink {
 public:
  virtual ~IClientMessageSink() = default;
  virtual int32_t OnNetVersion(uint32_t version, uint32_t serverRate) = 0;  // 4
  virtual int32_t OnServerSignal() = 0;                                     // 5
  virtual int32_t OnWorldInfo(const char* worldName, double gameTime) = 0;  // 6
  // 7: after the leading server time (reported through OnServerTime first).
  virtual int32_t OnReplication(CMessageReader& records) = 0;
  // 8: the whole body, the leading 0xFFFF record included (the object-update reader knows it).
  virtual int32_t OnObjectUpdates(CMessageReader& records) = 0;
  virtual int32_t OnServerTime(uint32_t ms) = 0;                                       // from 7
  virtual int32_t OnClientId(uint32_t playerIndex, uint8_t clientId, bool local) = 0;  // 9
  virtual int32_t OnServerMessage(const CMessageReader& payload) = 0;                  // 10
  // 11: `object` is never null.
  virtual int32_t OnObjectMessage(CEngineObject* object, const CMessageReader& message) = 0;
};

// Clears the table and fills ids 6, 7, 9, 10, 11 and 12 with handlers that decode the body and
// call the sink (the sink becomes the owner); `findClient` and `lookupOwner` go into the table.
void FillServerMessageTable(ServerMessageTable& table, IServerMessageSink* sink,
                            ClientRecordLookup findClient, void* lookupOwner);
// Clears the table and fills ids 4 to 11.
void FillClientMessageTable(ClientMessageTable& table, IClientMessageSink* sink);

}  // namespace qv
