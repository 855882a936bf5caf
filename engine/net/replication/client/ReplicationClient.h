// Client-side replication: the engine client's mirror of a server's worlds, bundles and
// replicated engine objects.
//
// What it is for
// - CObjectReplClient reads the server's replication batches (engine message 7) and movement
//   stream (engine message 8) and creates, updates and removes the matching client objects and
//   worlds through the client's world service (IReplClientWorld, below). When the server runs in
//   this process, nothing is streamed: ApplyPendingObjects copies the server's objects through
//   the client object slots (ClientObjectSlots.h) once per client frame.
// - Tables: a handle table {kind, object, serial} indexed by the server's state handles, grown
//   in steps of 64 when a creation names a handle beyond it; a world table indexed by the
//   server's world record indices, grown in steps of 8; the keys of the bundles acquired for the
//   server. Table sizes from the wire are capped (kReplClientMaxHandles, kReplClientMaxWorlds):
//   a record naming an index at or beyond the cap fails.
// - The stream is hostile (any player can host): every record is checked as it is read. Names
//   that become resource paths must be relative (no drive, no leading separator, no ".."
//   segment, no control characters); strings are always stored terminated; a non-finite float
//   fails its record; finite placement values are bounded (ReplClientBounds.h: positions and
//   offsets clamped into the world box, scales and extents clamped, rotations renormalised, a
//   zero rotation fails); an attachment list naming one child twice fails; a record that fails
//   ends the batch with false (the records before it stay applied) and the caller treats the
//   message as broken.
// - A client that leaves its world calls Clear: the server forgets what the client holds and
//   sends its bundles, worlds and objects again when it comes back. A creation naming a handle
//   that is still live replaces the old object anyway (removed as a removal record would remove
//   it, then the new one built), so no object is ever left without its handle.
// - Rigid bodies (handle kind 1): a creation names its owner object; the world service gives the
//   owner's body (IReplClientWorld::GetObjectBody), which reads its whole state from the record
//   and is held by the handle entry with a counted reference until its removal or Clear. A body
//   whose owner is unknown or has none is still a valid entry: its records are read and dropped.
//   Body records are read by the body itself (CPhysicsRigidBody::ReadUpdate / ReadFullUpdate,
//   ReadPhysicsBodyUpdate to skip one); a cut record or a refused value fails the batch.
// - Models are stand-ins until their layer exists: their fields are read in full and handed to
//   the world service's hooks (which may ignore them), so the stream stays in step.
// - Registers itself as the client's handle table and its slots as the client object slots of
//   message objects (NetReferenceTables.h) for its lifetime.
//
// Who calls it, on which thread
// - The engine client owns one; every function is called on the main thread only, between
//   frames or from the server link's message dispatch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/math/Math.h"
#include "engine/net/netmessage/NetReferenceTables.h"
#include "engine/net/replication/client/ClientObjectSlots.h"
#include "engine/net/replication/client/ReplClientWorld.h"

namespace qv {

class CMessageReader;
class CMessageWriter;
class CEngineObject;
class CPhysicsRigidBody;
class CWorld;

// Caps on tables whose sizes come from the wire.
inline constexpr uint32_t kReplClientMaxHandles = 1u << 20;
inline constexpr uint32_t kReplClientMaxWorlds = 4096;
inline constexpr uint32_t kReplClientHandleStep = 64;
inline constexpr uint32_t kReplClientWorldStep = 8;

// Handle entry kinds.
inline constexpr uint8_t kReplEntryObject = 0;
inline constexpr uint8_t kReplEntryBody = 1;
inline constexpr uint8_t kReplEntryFree = 2;
inline constexpr uint16_t kReplFreeSerial = 0xFFFF;

// What the movement stream brought since the mirror was made: whether a server's unreliable
// object updates reach the mirror at all shows here (a game's log, the engine's diagnostics).
struct MovementStreamCounts {
  uint32_t messages = 0;        // movement messages read
  uint32_t updates = 0;         // object update records applied to a mirrored object
  uint32_t unknownObjects = 0;  // records for object ids the mirror does not hold (consumed)
};

class CObjectReplClient final : public INetHandleTable {
 public:
  struct HandleEntry {
    uint8_t kind = kReplEntryFree;
    CEngineObject* object = nullptr;  // engine objects
    CPhysicsRigidBody* body = nullptr;  // bodies: counted, null when the owner has none here
    uint16_t serial = kReplFreeSerial;
  };

  // Registers the handle table and the slots (NetReferenceTables.h); `world` and `bundles` must
  // outlive this object. `bundles` may be null: every bundle addition then fails.
  CObjectReplClient(IReplClientWorld& world, IReplBundleManager* bundles);
  // Clear, then unregisters what it registered.
  ~CObjectReplClient() override;
  CObjectReplClient(const CObjectReplClient&) = delete;
  CObjectReplClient& operator=(const CObjectReplClient&) = delete;

  // Removes every object of the handle table (as a removal does), frees every world of the
  // world table, releases every acquired bundle and empties the tables.
  void Clear();

  // Compression applies to rotations and attachment offsets when the link to the server is
  // remote and the object's engine flag 0x2 is clear. Set by the server link on connection.
  void SetRemoteLink(bool remote) { remoteLink_ = remote; }
  bool IsRemoteLink() const { return remoteLink_; }

  // One replication batch (the eight sections, each record applied as it is read). False at the
  // first record that fails; true when all eight sections were read.
  bool ReadServerBatch(CMessageReader& reader);
  // The movement stream (message 8), records until the reader ends. False when a record cannot
  // be applied (non-finite values, a zero rotation, a malformed record). Records for unknown
  // object ids are consumed and dropped, and so are records with trackers for an object that is
  // not a model instance: the stream is unreliable and names objects by server object id, which
  // the server reuses at once, so such a record is for the id's next owner, whose creation has not
  // arrived yet.
  bool ReadObjectUpdates(CMessageReader& reader);

  // Reads an update record onto `object` in the designed order; false when it fails (the fields
  // before the failing one stay applied). `isUpdate` is false for a creation's initial record.
  bool ApplyObjectUpdate(CEngineObject* object, CMessageReader& reader, bool isUpdate);

  // The kind-1 part of client object references: packed handle and 16-bit serial. Reading yields
  // the object only when both are valid and the serial matches. Writing needs the object's state
  // handle; an object this table does not hold writes handle 0xFFFF with serial 0xFFFF, which
  // reads back as null.
  CEngineObject* ReadObjectRef(CMessageReader& reader) const;
  void WriteObjectRef(CMessageWriter& writer, const CEngineObject* object) const;

  // The local-server mirror step, once per client frame.
  void ApplyPendingObjects();

  // INetHandleTable (what client message objects resolve references through).
  CEngineObject* FindObject(uint32_t handle, uint16_t serial) const override;
  bool GetSerial(uint32_t handle, uint16_t& serial) const override;

  // Inspection (tests, diagnostics).
  size_t GetHandleTableSize() const { return handles_.size(); }
  const HandleEntry* GetHandleEntry(uint32_t handle) const;
  size_t GetWorldTableSize() const { return worlds_.size(); }
  CWorld* GetWorld(uint32_t index) const { return index < worlds_.size() ? worlds_[index] : nullptr; }
  const std::vector<uint32_t>& GetAcquiredBundles() const { return bundleKeys_; }
  ClientObjectSlots& GetObjectSlots() { return slots_; }
  const MovementStreamCounts& GetMovementCounts() const { return movementCounts_; }
  // Why the last failing record failed (static text; "" when nothing failed yet).
  const char* GetLastError() const { return lastError_; }

 private:
  friend struct ReplClientAccess;

  bool ReadWorldAddition(CMessageReader& reader);
  bool ReadWorldUpdate(CMessageReader& reader);
  bool ReadCreation(CMessageReader& reader);
  bool ReadBodyCreation(uint32_t handle, CMessageReader& reader);
  bool BuildObject(uint32_t handle, CMessageReader& reader);
  bool ReadUpdate(CMessageReader& reader);
  // A removal's whole clean-up: the entry becomes free, the object leaves the id map and is
  // removed. The handle must be within the table.
  void ReleaseHandleEntry(uint32_t handle);

  IReplClientWorld& world_;
  IReplBundleManager* bundles_;
  std::vector<HandleEntry> handles_;
  std::vector<CWorld*> worlds_;
  std::vector<uint32_t> bundleKeys_;
  // Replicated client objects by the server's 16-bit object id (the movement stream's key).
  std::unordered_map<uint16_t, CEngineObject*> objectsById_;
  ClientObjectSlots slots_;
  INetHandleTable* previousHandles_ = nullptr;
  IClientObjectSlots* previousSlots_ = nullptr;
  bool remoteLink_ = false;
  MovementStreamCounts movementCounts_;
  const char* lastError_ = "";
};

}  // namespace qv
