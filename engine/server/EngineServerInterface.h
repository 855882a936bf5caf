// What the game module's server shell asks of the engine server through the registry
// ("IEngineServer.Default"): the shared IEngineCommon table (slots 0-100, see
// app/gamemodule/EngineCommon.h) with server behaviour, then the server's own operations from
// slot 101 on. The order is part of the interface: the module calls by position. Every
// operation acts on the process's current server (GetCurrentEngineServer) and answers 73 (or
// null / false) while there is none.
//
// Server behaviour of the shared slots: rotations and moves go through the server's move
// context (flags 3 for position and transform sets, 1 for MoveObjectTo) so that replication
// learns of them; console values are the server's; CreateGameObject works only while a world is
// loaded; RemoveObject answers 1 for null; SetObjectFlags writes only when the masked bits
// change; GetWorldName gives the stored name with its "bndl" extension. Slots that place,
// attach, remove or replicate an object answer 60 for one this server did not make (the client's
// objects share the process, and their ids would name other objects here). A move places the
// moved object's attached children once each, depth first, whatever cycles the attachments form;
// a removed child's index leaves its parent's record, which the game may still detach (1).
//
// Results as in EngineCommon.h, and 21 for RunWorld with nothing loaded.
//
// Threads: main thread only (the server runs inside the client frame).
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/EngineCommon.h"

namespace qv {

inline constexpr char kEngineServerInterfaceName[] = "IEngineServer.Default";

class IEngineServer : public IEngineCommon {
 public:
  virtual bool IsInsideWorldBounds(const Vec3& point) = 0;  // 101
  // 102: through the move path without telling replication.
  virtual int32_t SetObjectRotationQuiet(CEngineObject* object, const Quaternion& rotation) = 0;
  // 103: the object's game instance gets (value, message); 60 for a null object.
  virtual int32_t SendToObject(CNetMessageWrite* message, uint32_t value, CEngineObject* object,
                               uint32_t unused) = 0;
  // 104: IServerShell::OnEngineMessage; 60 for a null client, 73 without a shell.
  virtual int32_t SendToServerShell(CNetMessageWrite* message, CClientLink* client, uint32_t unused) = 0;
  // 105: the message's bits become the object's replication data, sent with its creation.
  virtual int32_t SetObjectCreateMessage(CEngineObject* object, CNetMessageWrite* message) = 0;
  // 106, 107: server message 10 {payload} to the player's client / that client; null: every client.
  virtual int32_t SendToClientOf(CNetMessageWrite* message, PlayerEntry* player, uint32_t flags) = 0;
  virtual int32_t SendToClient(CNetMessageWrite* message, CClientLink* client, uint32_t flags) = 0;
  // 108: the object's state handle is live for that client, or without a client for every
  // connected one (false when none is connected); false for null and for objects without one.
  virtual bool IsObjectOnClient(CEngineObject* object, CClientLink* client) = 0;
  virtual uint32_t GetPlayerId(PlayerEntry* player) = 0;  // 109 255 for null
  virtual bool IsPlayerLocal(PlayerEntry* player) = 0;    // 110 false for null
  virtual bool IsClientLocal(CClientLink* client) = 0;    // 111 false for null
  // 112: in milliseconds; 60 for null, 73 without a connection.
  virtual int32_t GetClientRoundTripTime(CClientLink* client, float* milliseconds) = 0;
  // 113, 114: the connection's maximum rate; false without a connection.
  virtual bool GetClientMaxRate(CClientLink* client, uint32_t* bitsPerSecond) = 0;
  virtual bool SetClientMaxRate(CClientLink* client, uint32_t bitsPerSecond) = 0;
  // 115: the total shared among clients; a change schedules a reallocation.
  virtual int32_t SetTotalRate(uint32_t bitsPerSecond) = 0;
  // 116: a new player entry; null when the client already has one of that index.
  virtual PlayerEntry* AddPlayerOp(CClientLink* client, uint32_t index, uint32_t unused) = 0;
  virtual int32_t RemovePlayerOp(CClientLink* client, uint32_t index) = 0;  // 117 0
  // 118: starts the client's entry into the world (a local client enters on the next server
  // frame, a remote one once the world information reached it): 0, 1 when the client is not
  // outside the world, 60 for null.
  virtual int32_t AdmitClient(CClientLink* client) = 0;
  virtual int32_t DisconnectClient(CClientLink* client) = 0;  // 119 a remote client, reason 6
  // 120: the position that ranks the player's updates; 60 for null.
  virtual int32_t SetPlayerPosition(PlayerEntry* player, const Vec3& position) = 0;
  // 121: attaches `child` to `parent` at the node (null: the parent's placement) with `offset`;
  // 60 for null objects, 1 when the child is attached already or no record is left, the model
  // interface's answer when the node cannot be resolved. The child moves to the parent's node
  // transform combined with the offset.
  virtual int32_t AttachObject(CEngineObject* parent, CEngineObject* child, const char* nodeName,
                               const RigidTransform& offset, ObjectAttachment** attachment) = 0;
  // 122: 61 when missing, 1 when the child is gone; the parent is told 0x100, the child 6.
  virtual int32_t DetachObject(ObjectAttachment* attachment) = 0;
  // 123: 61 when the parent has none for that child.
  virtual int32_t FindAttachment(CEngineObject* parent, CEngineObject* child,
                                 ObjectAttachment** attachment) = 0;
  virtual int32_t IsObjectFlag0x10(CEngineObject* object, bool* attached) = 0;  // 124
  // 125, 126: bit 0 (animation) is kept only for model instances.
  virtual int32_t GetObjectReplicationFlags(CEngineObject* object, uint32_t* flags) = 0;
  virtual int32_t SetObjectReplicationFlags(CEngineObject* object, uint32_t flags) = 0;
  virtual int32_t SetObjectUserValue(CEngineObject* object, uint32_t value) = 0;  // 127
  // 128, 129: the world save and restore (WorldSave.h); 60 / 1 for a null stream, 73 without a
  // server. SaveWorld answers 0: a failed save shows only in the stream's sticky error.
  virtual int32_t SaveWorld(IStreamOut* stream, uint32_t flags) = 0;
  virtual int32_t RestoreWorld(IStreamIn* stream, uint32_t flags) = 0;
  // 130-132: LoadWorld 0 or 1 when not paused; UnloadWorld 0 (also when nothing is loaded);
  // RunWorld 0 or 21 when nothing is loaded.
  virtual int32_t LoadWorld(const char* name) = 0;
  virtual int32_t UnloadWorld() = 0;
  virtual int32_t RunWorld() = 0;
  virtual int32_t GetUdpSocket(int32_t* socket) = 0;  // 133 61 without one
  // 134: the server fails from its next frame on; the first text set is kept (UTF-16 format,
  // %s/%ls take UTF-16, %hs UTF-8; at most 300 units) and the client reports it.
  virtual int32_t SetErrorMessage(const char16_t* format, ...) = 0;
  virtual int32_t SetClientReady(CClientLink* client) = 0;  // 135 world-information state 2
  virtual IEngineModel* GetModelInterfaceAgain() = 0;       // 136 as slot 6
  // 137-140: as the client's 150-153, on the server's console state.
  virtual int32_t SetConsoleVarFromFloat(CConsoleValue* value, float number) = 0;
  virtual int32_t SetConsoleVarFromString(CConsoleValue* value, const char* text) = 0;
  virtual int32_t SetConsoleVarBool(const char* name, bool flag) = 0;
  virtual int32_t SetConsoleVarFromBool(CConsoleValue* value, bool flag) = 0;
};

}  // namespace qv
