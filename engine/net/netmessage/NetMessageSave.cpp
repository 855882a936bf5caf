/*
 * Creates save messages on the general heap and codes their references: objects through the save
 * coders, clients through the server's client table. Reading and writing must use the same pair of
 * coders and table, or ids resolve to the wrong thing.
 */
#include <new>

#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/net/netmessage/NetObjectRefs.h"

namespace qv {

CNetMessageReadSave* CNetMessageReadSave::Make(const CMessageReader& reader, uint32_t owner) {
  return new (std::nothrow) CNetMessageReadSave(reader, owner);
}

void CNetMessageReadSave::Destroy(CNetMessageReadSave* message) { delete message; }

CNetMessageRead* CNetMessageReadSave::MakeFromReader(const CMessageReader& reader, uint32_t owner) {
  // Gives a server message, not a save one, so object references in it are read by the server's
  // coder. Bits holding save references need CreateSaveReadMessage instead.
  return CNetMessageReadServer::Make(reader, owner);
}

// The owner is accepted to match the other kinds but plays no part in resolving a save reference.
CEngineObject* CNetMessageReadSave::ReadObjectRef(CMessageReader& reader, uint32_t /*owner*/) {
  return ReadSaveObjectRef(reader);
}

NetClientRecord* CNetMessageReadSave::ReadClientRef(CMessageReader& reader) {
  return ReadNetClientRef(reader, GetServerClientTable());
}

CNetMessageWriteSave* CNetMessageWriteSave::Make() { return new (std::nothrow) CNetMessageWriteSave(); }

void CNetMessageWriteSave::Destroy(CNetMessageWriteSave* message) { delete message; }

void CNetMessageWriteSave::WriteObjectRef(CMessageWriter& writer, const CEngineObject* object) {
  WriteSaveObjectRef(writer, object);
}

void CNetMessageWriteSave::WriteClientRef(CMessageWriter& writer, const NetClientRecord* client) {
  WriteNetClientRef(writer, client, GetServerClientTable());
}

CNetMessageWrite* CreateSaveWriteMessage() { return CNetMessageWriteSave::Make(); }

CNetMessageRead* CreateSaveReadMessage(const CMessageReader& reader) {
  return CNetMessageReadSave::Make(reader);
}

}  // namespace qv
