/*
 * Builds the server's read and write messages in two fixed-size pools and ties their reference
 * operations to the server's tables. Make constructs a message in a pool block, and the matching
 * Destroy returns the block to the same pool. Object references go through the server functions of
 * NetObjectRefs; client references use the server client table, fetched anew on each call.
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
  static CFixedPool* pool = new CFixedPool(sizeof(CNetMessageReadServer), kMessagesPerPoolChunk);
  return *pool;
}

CFixedPool& WritePool() {
  static CFixedPool* pool = new CFixedPool(sizeof(CNetMessageWriteServer), kMessagesPerPoolChunk);
  return *pool;
}

}  // namespace

CNetMessageReadServer* CNetMessageReadServer::Make(const CMessageReader& reader, uint32_t owner) {
  void* storage = ReadPool().Alloc();
  // When the pool gives no block, the constructor is skipped and the caller gets null.
  return storage != nullptr ? new (storage) CNetMessageReadServer(reader, owner) : nullptr;
}

void CNetMessageReadServer::Destroy(CNetMessageReadServer* message) {
  // The block came from the pool, not from operator new, so the destructor is called by hand, and
  // before Free takes the storage back.
  message->~CNetMessageReadServer();
  ReadPool().Free(message);
}

CNetMessageRead* CNetMessageReadServer::MakeFromReader(const CMessageReader& reader, uint32_t owner) {
  return Make(reader, owner);
}

CNetMessageWriteServer* CNetMessageWriteServer::Make() {
  void* storage = WritePool().Alloc();
  return storage != nullptr ? new (storage) CNetMessageWriteServer() : nullptr;
}

void CNetMessageWriteServer::Destroy(CNetMessageWriteServer* message) {
  message->~CNetMessageWriteServer();
  WritePool().Free(message);
}

CNetMessageWrite* CreateServerWriteMessage() { return CNetMessageWriteServer::Make(); }

CNetMessageRead* CreateServerReadMessage(const CMessageReader& reader) {
  return CNetMessageReadServer::Make(reader);
}

// The owner value only matters for client slots, which server references do not resolve, so it is
// dropped.
CEngineObject* CNetMessageReadServer::ReadObjectRef(CMessageReader& reader, uint32_t /*owner*/) {
  return ReadServerObjectRef(reader);
}

NetClientRecord* CNetMessageReadServer::ReadClientRef(CMessageReader& reader) {
  return ReadNetClientRef(reader, GetServerClientTable());
}

void CNetMessageWriteServer::WriteObjectRef(CMessageWriter& writer, const CEngineObject* object) {
  WriteServerObjectRef(writer, object);
}

void CNetMessageWriteServer::WriteClientRef(CMessageWriter& writer, const NetClientRecord* client) {
  WriteNetClientRef(writer, client, GetServerClientTable());
}

}  // namespace qv
