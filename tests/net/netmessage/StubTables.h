// Stand-ins for the reference tables the server and the client register, and a scope that
// registers them for one test.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/net/netmessage/NetReferenceTables.h"

namespace qv::test {

// Implements the lookup interfaces behind object and client references over plain containers,
// which tests fill and change directly through public members. StubTables groups six such tables,
// registers their addresses in its constructor and restores the earlier registrations in its
// destructor. The registrations are shared by the whole program, so scopes must end in the reverse
// order of their creation. The tables hold borrowed pointers, and the objects and clients must
// stay alive for as long as lookups can return or read them.
class StubHandleTable final : public INetHandleTable {
 public:
  struct Entry {
    CEngineObject* object = nullptr;
    uint16_t serial = 0;
    // Clearing this makes both lookups fail while the entry and its serial stay in the map, as for
    // a released handle.
    bool live = true;
  };
  // The serial tells apart successive objects on one handle: with 0x1234 stored, asking for 0x1235
  // gives null.
  CEngineObject* FindObject(uint32_t handle, uint16_t serial) const override {
    auto it = entries.find(handle);
    if (it == entries.end() || !it->second.live || it->second.serial != serial) return nullptr;
    return it->second.object;
  }
  // On failure `serial` is left untouched, so callers must check the result before using it.
  bool GetSerial(uint32_t handle, uint16_t& serial) const override {
    auto it = entries.find(handle);
    if (it == entries.end() || !it->second.live) return false;
    serial = it->second.serial;
    return true;
  }
  std::map<uint32_t, Entry> entries;
};

class StubClientSlots final : public IClientObjectSlots {
 public:
  struct Slot {
    CEngineObject* first = nullptr;
    CEngineObject* second = nullptr;
  };
  uint32_t GetSlotCount() const override { return static_cast<uint32_t>(slots.size()); }
  // at() throws for an index past the end, so a caller has to check against GetSlotCount first.
  CEngineObject* GetSlotObject(uint16_t index, bool first) const override {
    return first ? slots.at(index).first : slots.at(index).second;
  }
  uint16_t GetObjectSlot(const CEngineObject* object) const override {
    for (size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].first == object || slots[i].second == object) return static_cast<uint16_t>(i);
    }
    // Marks an object that is in no slot.
    return 0xFFFF;
  }
  std::vector<Slot> slots;
};

// Client records are whatever the side makes them; here a record is just its id.
struct StubClient {
  uint32_t id = 0;
};

// The result is an opaque token. Nothing here reads it as a NetClientRecord; it is cast back to
// StubClient before use.
inline NetClientRecord* AsRecord(StubClient* client) { return reinterpret_cast<NetClientRecord*>(client); }

class StubClientTable final : public INetClientTable {
 public:
  NetClientRecord* FindClient(uint32_t id) const override {
    for (StubClient* client : clients) {
      if (client->id == id) return AsRecord(client);
    }
    return nullptr;
  }
  uint32_t GetClientId(const NetClientRecord* client) const override {
    // Valid only for pointers that AsRecord made.
    return reinterpret_cast<const StubClient*>(client)->id;
  }
  std::vector<StubClient*> clients;
};

class StubWorldObjects final : public IServerWorldObjects {
 public:
  CEngineObject* FindObjectById(uint16_t id) const override {
    // find, unlike operator[], adds no entry for an unknown id and works in a const method.
    auto it = objects.find(id);
    return it != objects.end() ? it->second : nullptr;
  }
  std::map<uint16_t, CEngineObject*> objects;
};

// Registers the stubs for its lifetime and puts the previous tables back afterwards.
struct StubTables {
  StubHandleTable serverHandles;
  StubHandleTable clientHandles;
  StubClientSlots clientSlots;
  StubClientTable serverClients;
  StubClientTable clientClients;
  StubWorldObjects worldObjects;

  // Each setter returns the table it replaces. The braces are evaluated left to right and fill
  // Previous by position, so this order must match its fields.
  StubTables()
      : previous_{SetServerHandleTable(&serverHandles), SetClientHandleTable(&clientHandles),
                  SetClientObjectSlots(&clientSlots),   SetServerClientTable(&serverClients),
                  SetClientClientTable(&clientClients), SetServerWorldObjects(&worldObjects)} {}
  ~StubTables() {
    // Without this the registrations would point at destroyed members once the scope ends.
    SetServerHandleTable(previous_.serverHandles);
    SetClientHandleTable(previous_.clientHandles);
    SetClientObjectSlots(previous_.clientSlots);
    SetServerClientTable(previous_.serverClients);
    SetClientClientTable(previous_.clientClients);
    SetServerWorldObjects(previous_.worldObjects);
  }
  // A copy would hold tables that were never registered, and its destructor would restore the
  // earlier ones a second time.
  StubTables(const StubTables&) = delete;
  StubTables& operator=(const StubTables&) = delete;

 private:
  struct Previous {
    INetHandleTable* serverHandles;
    INetHandleTable* clientHandles;
    IClientObjectSlots* clientSlots;
    INetClientTable* serverClients;
    INetClientTable* clientClients;
    IServerWorldObjects* worldObjects;
  } previous_;
};

}  // namespace qv::test
