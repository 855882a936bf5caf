/*
 * Builds client-side read and write messages in two fixed-size pools and routes their object and
 * client references to the client's coders. Each factory goes through Make, which constructs the
 * message in a pool element, and Destroy undoes that in reverse. The reference functions hold no
 * format of their own, so the read and write sides must keep naming matching coders and the same
 * client table.
 */
#include <new>

#include "engine/core/memory/FixedPool.h"
#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/net/netmessage/NetObjectRefs.h"

namespace qv {
namespace {

constexpr size_t kMessagesPerPoolChunk = 32;

// Made on first use and never destroyed, so messages may outlive static destruction.
CFixedPool& ReadPool() {
  static CFixedPool* pool = new CFixedPool(sizeof(CNetMessageReadClient), kMessagesPerPoolChunk);
  return *pool;
}

CFixedPool& WritePool() {
  // Kept apart from the read pool because a pool serves one element size, here that of the write
  // class.
  static CFixedPool* pool = new CFixedPool(sizeof(CNetMessageWriteClient), kMessagesPerPoolChunk);
  return *pool;
}

}  // namespace

CNetMessageReadClient* CNetMessageReadClient::Make(const CMessageReader& reader, uint32_t owner) {
  void* storage = ReadPool().Alloc();
  // An exhausted pool is passed on as null instead of constructing on a null address.
  return storage != nullptr ? new (storage) CNetMessageReadClient(reader, owner) : nullptr;
}

void CNetMessageReadClient::Destroy(CNetMessageReadClient* message) {
  // Placement new has no matching delete here, so the destructor is run by hand. It must come
  // before Free, which takes the storage back.
  message->~CNetMessageReadClient();
  ReadPool().Free(message);
}

CNetMessageRead* CNetMessageReadClient::MakeFromReader(const CMessageReader& reader, uint32_t owner) {
  return Make(reader, owner);
}

CNetMessageWriteClient* CNetMessageWriteClient::Make() {
  void* storage = WritePool().Alloc();
  return storage != nullptr ? new (storage) CNetMessageWriteClient() : nullptr;
}

void CNetMessageWriteClient::Destroy(CNetMessageWriteClient* message) {
  message->~CNetMessageWriteClient();
  WritePool().Free(message);
}

CNetMessageWrite* CreateClientWriteMessage() { return CNetMessageWriteClient::Make(); }

CNetMessageRead* CreateClientReadMessage(const CMessageReader& reader) {
  return CNetMessageReadClient::Make(reader);
}

CEngineObject* CNetMessageReadClient::ReadObjectRef(CMessageReader& reader, uint32_t owner) {
  return ReadClientObjectRef(reader, owner);
}

NetClientRecord* CNetMessageReadClient::ReadClientRef(CMessageReader& reader) {
  return ReadNetClientRef(reader, GetClientClientTable());
}

void CNetMessageWriteClient::WriteObjectRef(CMessageWriter& writer, const CEngineObject* object) {
  WriteClientObjectRef(writer, object);
}

void CNetMessageWriteClient::WriteClientRef(CMessageWriter& writer, const NetClientRecord* client) {
  WriteNetClientRef(writer, client, GetClientClientTable());
}

}  // namespace qv
