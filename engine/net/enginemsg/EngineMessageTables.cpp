// The handlers the tables are filled with: each decodes its body and hands it to the side's sink.
// A body that does not decode is dropped (0: a peer's bad message never fails the frame).
#include "engine/net/enginemsg/EngineMessages.h"

namespace qv {
namespace {

// The cast from void* is valid only if the stored pointer was an IServerMessageSink* when it was
// converted. FillServerMessageTable ensures this through its parameter type; code that sets owner
// by hand must do the same.
IServerMessageSink* ServerSink(void* owner) { return static_cast<IServerMessageSink*>(owner); }
IClientMessageSink* ClientSink(void* owner) { return static_cast<IClientMessageSink*>(owner); }

// ---- server side (messages from clients) ----

int32_t OnClientObjectMessage(void* owner, const ServerMessageSource& source, CMessageReader& reader) {
  ObjectMessageBody body;
  if (!ReadClientObjectMessage(reader, &body)) return 0;
  // The sink's answer is returned unchanged here and in the other handlers, so a non-zero value
  // stops the dispatch loop.
  return ServerSink(owner)->OnObjectMessage(source, body.object, body.message);
}

int32_t OnClientRateCode(void* owner, const ServerMessageSource& source, CMessageReader& reader) {
  uint16_t code = 0;
  if (!ReadRateCode(reader, &code)) return 0;
  // The sink gets the code, not the rate: 125 stands for 1000000 bits per second.
  return ServerSink(owner)->OnRateCode(source, code);
}

int32_t OnClientConsoleLine(void* owner, const ServerMessageSource& source, CMessageReader& reader) {
  // Only the transport knows a connection is a loopback one; a remote peer cannot claim it.
  if (!source.IsLocal()) return 0;
  // ReadConsoleLine takes no size and relies on kConsoleLineSize, so this array must not be
  // smaller. It lives only for this call, so a sink that keeps the line has to copy it.
  char line[kConsoleLineSize];
  if (!ReadConsoleLine(reader, line)) return 0;
  return ServerSink(owner)->OnConsoleLine(source, line);
}

int32_t OnClientPlayerMessage(void* owner, const ServerMessageSource& source, CMessageReader& reader) {
  PlayerMessageBody body;
  if (!ReadPlayerMessage(reader, &body)) return 0;
  // The flag is all that sets this apart from a plain message for the sink; the player index,
  // always 0, is not passed on.
  return ServerSink(owner)->OnClientMessage(source, true, body.payload);
}

int32_t OnClientPlainMessage(void* owner, const ServerMessageSource& source, CMessageReader& reader) {
  CMessageReader payload;
  if (!ReadClientMessage(reader, &payload)) return 0;
  return ServerSink(owner)->OnClientMessage(source, false, payload);
}

int32_t OnClientBundleReady(void* owner, const ServerMessageSource& source, CMessageReader& reader) {
  BundleReadyBody body;
  if (!ReadBundleReady(reader, &body)) return 0;
  return ServerSink(owner)->OnBundleReady(source, body.nameHash, body.flag);
}

// ---- client side (messages from the server) ----

int32_t OnServerNetVersion(void* owner, CMessageReader& reader) {
  NetVersionBody body;
  if (!ReadNetVersion(reader, &body)) return 0;
  return ClientSink(owner)->OnNetVersion(body.version, body.serverRate);
}

int32_t OnServerSignalMessage(void* owner, CMessageReader& reader) {
  // ReadServerSignal answers true for any body, so a signal reaches the sink even when its padding
  // bits are absent.
  if (!ReadServerSignal(reader)) return 0;
  return ClientSink(owner)->OnServerSignal();
}

int32_t OnServerWorldInfo(void* owner, CMessageReader& reader) {
  WorldInfoBody body;
  if (!ReadWorldInfo(reader, &body)) return 0;
  // The name comes first here although the time comes first on the wire. The name points into the
  // local body and is gone after the call.
  return ClientSink(owner)->OnWorldInfo(body.worldName, body.gameTime);
}

int32_t OnServerReplication(void* owner, CMessageReader& reader) {
  ServerTimeBody time;
  if (!ReadServerTimeHeader(reader, &time)) return 0;
  // The time is reported before the records, so the sink knows it when it applies them. If
  // OnServerTime fails, the records are not delivered.
  if (time.hasTime) {
    if (const int32_t result = ClientSink(owner)->OnServerTime(time.ms); result != 0) return result;
  }
  // The reader stands 48 bits into the body after a time header, or at its start when there was
  // none.
  return ClientSink(owner)->OnReplication(reader);
}

int32_t OnServerObjectUpdates(void* owner, CMessageReader& reader) {
  // Nothing is decoded or checked here, so even an empty body reaches the sink.
  return ClientSink(owner)->OnObjectUpdates(reader);
}

int32_t OnServerClientId(void* owner, CMessageReader& reader) {
  ClientIdBody body;
  if (!ReadClientId(reader, &body)) return 0;
  return ClientSink(owner)->OnClientId(body.playerIndex, body.clientId, body.local);
}

int32_t OnServerPlainMessage(void* owner, CMessageReader& reader) {
  CMessageReader payload;
  if (!ReadServerMessage(reader, &payload)) return 0;
  return ClientSink(owner)->OnServerMessage(payload);
}

int32_t OnServerObjectMessageHandler(void* owner, CMessageReader& reader) {
  ObjectMessageBody body;
  // A reference that resolves to no object drops the message here, so the sink needs no null
  // check.
  if (!ReadServerObjectMessage(reader, &body)) return 0;
  return ClientSink(owner)->OnObjectMessage(body.object, body.message);
}

}  // namespace

// Only the pointers are stored, so the sink and the lookup owner must outlive every dispatch that
// uses the table.
void FillServerMessageTable(ServerMessageTable& table, IServerMessageSink* sink,
                            ClientRecordLookup findClient, void* lookupOwner) {
  // Resets every entry to null first, so ids 0 to 5, 8 and 13 to 15 have no handler and are
  // dropped by the dispatch.
  table = ServerMessageTable{};
  table.owner = sink;
  table.findClient = findClient;
  table.lookupOwner = lookupOwner;
  // The two directions reuse ids: 6 is an object message here but world info in the client's
  // table.
  table.handlers[kClientMsgObjectMessage] = &OnClientObjectMessage;
  table.handlers[kClientMsgRateCode] = &OnClientRateCode;
  table.handlers[kClientMsgConsoleLine] = &OnClientConsoleLine;
  table.handlers[kClientMsgPlayerMessage] = &OnClientPlayerMessage;
  table.handlers[kClientMsgMessage] = &OnClientPlainMessage;
  table.handlers[kClientMsgBundleReady] = &OnClientBundleReady;
}

void FillClientMessageTable(ClientMessageTable& table, IClientMessageSink* sink) {
  // Ids 0 to 3 and 12 to 15 stay null.
  table = ClientMessageTable{};
  table.owner = sink;
  table.handlers[kServerMsgNetVersion] = &OnServerNetVersion;
  table.handlers[kServerMsgSignal] = &OnServerSignalMessage;
  table.handlers[kServerMsgWorldInfo] = &OnServerWorldInfo;
  table.handlers[kServerMsgReplication] = &OnServerReplication;
  table.handlers[kServerMsgObjectUpdates] = &OnServerObjectUpdates;
  table.handlers[kServerMsgClientId] = &OnServerClientId;
  table.handlers[kServerMsgMessage] = &OnServerPlainMessage;
  table.handlers[kServerMsgObjectMessage] = &OnServerObjectMessageHandler;
}

}  // namespace qv
