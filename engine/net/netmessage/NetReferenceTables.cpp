/*
 * Holds one process-wide pointer for each reference table of the server and the client. Setters
 * swap a pointer and return the old one; getters load it and give null until something is
 * registered. The tables are only borrowed: nothing here deletes one, so whoever registers a table
 * must keep it alive while messages can use it.
 */
#include "engine/net/netmessage/NetReferenceTables.h"

#include <atomic>

namespace qv {
namespace {

// Set on the main thread; read wherever a message is read or written.
std::atomic<INetHandleTable*> g_serverHandles{nullptr};
std::atomic<INetHandleTable*> g_clientHandles{nullptr};
std::atomic<IClientObjectSlots*> g_clientSlots{nullptr};
std::atomic<INetClientTable*> g_serverClients{nullptr};
std::atomic<INetClientTable*> g_clientClients{nullptr};
std::atomic<IServerWorldObjects*> g_serverWorldObjects{nullptr};

template <typename T>
T* Swap(std::atomic<T*>& slot, T* value) {
  // The release half publishes the table's contents to threads that load the pointer; the acquire
  // half lets the caller use the returned previous table.
  return slot.exchange(value, std::memory_order_acq_rel);
}

template <typename T>
T* Load(const std::atomic<T*>& slot) {
  // Pairs with the exchange in Swap, so a reader that sees the pointer also sees the table as it
  // was set up before registration.
  return slot.load(std::memory_order_acquire);
}

}  // namespace

INetHandleTable* SetServerHandleTable(INetHandleTable* table) { return Swap(g_serverHandles, table); }
INetHandleTable* SetClientHandleTable(INetHandleTable* table) { return Swap(g_clientHandles, table); }
IClientObjectSlots* SetClientObjectSlots(IClientObjectSlots* slots) { return Swap(g_clientSlots, slots); }
INetClientTable* SetServerClientTable(INetClientTable* table) { return Swap(g_serverClients, table); }
INetClientTable* SetClientClientTable(INetClientTable* table) { return Swap(g_clientClients, table); }
IServerWorldObjects* SetServerWorldObjects(IServerWorldObjects* objects) {
  return Swap(g_serverWorldObjects, objects);
}

INetHandleTable* GetServerHandleTable() { return Load(g_serverHandles); }
INetHandleTable* GetClientHandleTable() { return Load(g_clientHandles); }
IClientObjectSlots* GetClientObjectSlots() { return Load(g_clientSlots); }
INetClientTable* GetServerClientTable() { return Load(g_serverClients); }
INetClientTable* GetClientClientTable() { return Load(g_clientClients); }
IServerWorldObjects* GetServerWorldObjects() { return Load(g_serverWorldObjects); }

}  // namespace qv
