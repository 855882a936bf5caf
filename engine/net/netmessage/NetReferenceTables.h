// The tables through which message objects turn object and client references into bits and back.
// The server and the client own the real tables (replication handles, client object slots, client
// records, the server's worlds) and register them here; until they do, every reference of that
// side is written as "none" and read as null. See NetMessage.h for the contract.
#pragma once

#include <cstdint>

namespace qv {

class CEngineObject;

// A client record of the server or of the client, seen only by pointer; each side's client table
// knows what it really is.
struct NetClientRecord;

// Replication state handles of one side: the server's (handles it gives its replicated objects)
// or the client's (the server's handles as the client mirrors them).
class INetHandleTable {
 public:
  virtual ~INetHandleTable() = default;
  // The object of a live handle whose serial equals `serial`; null otherwise (a released or
  // reused handle, a handle beyond the table).
  virtual CEngineObject* FindObject(uint32_t handle, uint16_t serial) const = 0;
  // The serial of a live handle; false when the handle is not live.
  virtual bool GetSerial(uint32_t handle, uint16_t& serial) const = 0;
};

// The client's object slots: entry 0xFFFF is never used.
class IClientObjectSlots {
 public:
  virtual ~IClientObjectSlots() = default;
  // Number of slots; indices at or beyond it name nothing.
  virtual uint32_t GetSlotCount() const = 0;
  // The slot's first object (the server's object when the server runs in this process) or its
  // second (the client's object); null when empty. `index` is below GetSlotCount().
  virtual CEngineObject* GetSlotObject(uint16_t index, bool first) const = 0;
  // The slot of a client object, 0xFFFF when it has none.
  virtual uint16_t GetObjectSlot(const CEngineObject* object) const = 0;
};

// Client records by their 32-bit id (−1 is never an id).
class INetClientTable {
 public:
  virtual ~INetClientTable() = default;
  virtual NetClientRecord* FindClient(uint32_t id) const = 0;
  virtual uint32_t GetClientId(const NetClientRecord* client) const = 0;
};

// The objects of the server's worlds by their 16-bit object id (what world saves refer to).
class IServerWorldObjects {
 public:
  virtual ~IServerWorldObjects() = default;
  // Null when no object of any server world has that id.
  virtual CEngineObject* FindObjectById(uint16_t id) const = 0;
};

// Process-wide registration (main thread, while no message is being read or written). Each
// setter returns the previous table; null unregisters.
INetHandleTable* SetServerHandleTable(INetHandleTable* table);
INetHandleTable* SetClientHandleTable(INetHandleTable* table);
IClientObjectSlots* SetClientObjectSlots(IClientObjectSlots* slots);
INetClientTable* SetServerClientTable(INetClientTable* table);
INetClientTable* SetClientClientTable(INetClientTable* table);
IServerWorldObjects* SetServerWorldObjects(IServerWorldObjects* objects);

INetHandleTable* GetServerHandleTable();
INetHandleTable* GetClientHandleTable();
IClientObjectSlots* GetClientObjectSlots();
INetClientTable* GetServerClientTable();
INetClientTable* GetClientClientTable();
IServerWorldObjects* GetServerWorldObjects();

// A caller's table of 24-byte records for record references: two words this code ignores, the
// record count, and the records sorted by id ascending (unsigned). Each record is 20 bytes of the
// caller's own data followed by its 32-bit id.
struct NetRecordTable {
  uint32_t reserved0 = 0;
  uint32_t reserved1 = 0;
  uint32_t count = 0;
  const void* records = nullptr;
};

inline constexpr uint32_t kNetRecordSize = 24;
inline constexpr uint32_t kNetRecordIdOffset = 20;

// The id of a record (its last 4 bytes).
uint32_t GetNetRecordId(const void* record);
// Binary search by id; null when the table is null or holds no record with that id.
const void* FindNetRecord(const NetRecordTable* table, uint32_t id);

}  // namespace qv
