// Server-side replication: which replicated things exist on which client, what each client has
// not yet been told, and the per-client replication batch (engine message 7) that tells it.
//
// What it is for
// - The engine server keeps one CObjectReplServer. Every replicated engine object and physics
//   rigid body gets a state handle (AllocHandle); changes are posted with MarkDirty; release
//   with ReleaseHandle. Once per server frame and client the server calls WriteClientUpdate,
//   which writes one batch in the format of engine/net/replication/format (ReplicationFormat.h):
//   removals, world removals, bundle removals and additions, world additions and updates,
//   creations and updates, within the given bit budget (half the client's frame budget; a local
//   client has no budget and no compression).
// - State handles: kind, object, pending removals (clients that still have to be told), released
//   flag, a 16-bit serial from a counter (the first handle gets 0, wrapping at 65536). A released
//   handle waits in the free queue and is reused only after the reuse delay
//   ("Net.ZTHandleReallocationDelay", set by the server with SetReuseDelay; negative = 0).
// - Client rows 0..15 (kMaxReplRows). AddClient fails (-1) past 16 rows in use, and the server
//   refuses that connection. Per row and handle: pending change flags, last-sent time (-1: not on
//   the client), removal-sent flag; per row: three version counters (updates, creations,
//   removals) that trail the current ones until a pass completes (ClientNeedsUpdate).
// - Removal accounting: ReleaseHandle sets pending removals to the rows in use; each row counts
//   down once, when its removal pass processes the handle or when the row is removed first. A
//   row added after the release starts with the removal already processed for that handle, so
//   the handle is not released while an older client may still hold the object. RemoveClient
//   counts down exactly the handles whose removal its row had not processed yet (whether or not
//   the object reached that client); live handles only lose the row's entry.
// - Bundles (AddBundle/RemoveBundle/SetClientBundleFlag/AnyClientHasBundle/PurgeBundles) and
//   worlds (IWorldReplicationRegistry: RegisterResource/UnregisterResource) with 16-bit client
//   masks. A world's bundle key is its world id; a key without a bundle record (or key 0) counts
//   as held by every client, so a world that does not come from a bundle is never held back.
// - Registers itself as the server's handle table of message objects (SetServerHandleTable) for
//   its lifetime: object references resolve to live engine-object handles with their serial.
// - Batch rules worth knowing: creations wait while the object's world is not on the client
//   (its bundle not held) or the game module's wait test says so (a rigid body waits for its
//   owner's creation on that client, through which the client finds it), and the creation version
//   catches up only when a pass ends with nothing held back; updates go oldest first (by
//   last-sent time) while the remote budget lasts, each filtered (FilterReplFlags) first; an
//   attached child's record follows its parent's. A batch record never clears the movement
//   stream's pending bits (0x8000-0x40000): that stream clears them when it sends.
// - After every client's batch of a frame the server calls EndPass (gone bundles are deleted).
// - Remote rows share encoded update records: the first remote row to write an object's update
//   encodes it, and rows with the same pending flags copy those bits until the next change the
//   replication hears of (MarkDirty, a handle allocated or released) or the next EndPass. So an
//   object must not change between two batches of one pass without MarkDirty.
// - What only the game module or other layers know (game data, the creation wait test,
//   replication class flags and class data, model files and trackers, bundle names, rigid-body
//   records, a world's version id) comes through IReplServerHooks, which the server fills; the
//   defaults send nothing extra. ReplicationNode.h has a pooled node type for servers that want
//   one.
//
// Who calls it, on which thread
// - The engine server, on the main thread only, for every function here (including the hooks
//   it calls back).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Math.h"
#include "engine/net/netmessage/NetReferenceTables.h"
#include "engine/world/manager/World.h"

namespace qv {

class CEngineObject;
class CMessageReader;
class CMessageWriter;

inline constexpr uint32_t kMaxReplRows = 16;
inline constexpr uint32_t kReplNotOnClient = 0xFFFFFFFFu;  // last-sent time of an absent object
inline constexpr int32_t kDefaultHandleReuseDelayMs = 120000;

// State handle kinds.
inline constexpr uint32_t kReplHandleObject = 0;
inline constexpr uint32_t kReplHandleRigidBody = 1;

// GetHandleState answers.
inline constexpr uint32_t kReplHandleLive = 0;
inline constexpr uint32_t kReplHandleRemoving = 1;  // pending removals or released
inline constexpr uint32_t kReplHandleNone = 2;      // beyond the table

// Bundle and world record states.
inline constexpr uint8_t kReplRecordLive = 0;
inline constexpr uint8_t kReplRecordRemoved = 1;
inline constexpr uint8_t kReplRecordGone = 2;  // bundles: gone (purged later); worlds: free

// Tells whether another object exists on the client whose creation is being decided.
class IReplObjectPresence {
 public:
  virtual bool IsOnClient(const CEngineObject* object) const = 0;

 protected:
  ~IReplObjectPresence() = default;
};

// What the replication needs from the game module and the other layers. Every call is made on
// the main thread from inside CObjectReplServer's functions; `row` is the client row.
class IReplServerHooks {
 public:
  virtual ~IReplServerHooks() = default;
  // Creation: true when the object has a game instance; then the game module's creation bits
  // for this client are written to `writer` (no length).
  virtual bool WriteCreationGameData(CEngineObject* /*object*/, uint32_t /*row*/,
                                     CMessageWriter& /*writer*/) {
    return false;
  }
  // Update (pending flag 0x100000): the game module's update bits for this client.
  virtual void WriteUpdateGameData(CEngineObject* /*object*/, uint32_t /*row*/, CMessageWriter& /*writer*/) {}
  // True when the object's game instance wants other objects created on this client first.
  virtual bool ShouldWaitForCreation(CEngineObject* /*object*/, uint32_t /*row*/,
                                     const IReplObjectPresence& /*presence*/) {
    return false;
  }
  // The object's replication class flags (ReplicationNode.h, kReplClass*) and its pre-packed
  // class data for creations (false: none). The engine object's replicationNode belongs to the
  // server, so the replication asks here; servers that keep ReplicationNode records answer with
  // ReplicationNodeClassFlags / ReplicationNodeClassData.
  virtual uint16_t GetClassFlags(CEngineObject* /*object*/) { return 0; }
  virtual bool GetClassData(CEngineObject* /*object*/, CMessageReader& /*classData*/) { return false; }
  // Model instances: the model file (a relative resource name) and the animation-tracker list
  // in the movement stream's layout (default: an empty list).
  virtual const char* GetModelFile(CEngineObject* /*object*/) { return ""; }
  virtual void WriteTrackers(CEngineObject* object, CMessageWriter& writer);
  virtual uint8_t GetRenderVariant(CEngineObject* /*object*/) { return 0; }  // 2 bits
  virtual uint16_t GetPhysicsState(CEngineObject* /*object*/) { return 0; }  // 0xFFFF: -1
  virtual void GetAttachValues(CEngineObject* /*object*/, uint32_t values[2]) { values[0] = values[1] = 0; }
  // World models: the world-model index.
  virtual uint16_t GetWorldModelIndex(CEngineObject* /*object*/) { return 0; }
  // Bundle additions: the bundle's name for its key; false skips the record for now.
  virtual bool GetBundleName(uint32_t /*key*/, char* /*buffer*/, uint32_t /*size*/) { return false; }
  // World additions: the version id of the world's object resource.
  virtual uint32_t GetWorldVersionId(CWorld* /*world*/) { return 0; }
  // Rigid bodies (handle kind 1; `body` is what AllocHandle was given): the owner object (its
  // world decides bundle readiness), the creation record after the head (owner reference, body
  // index, full update) and an update record for the pending flags.
  virtual CEngineObject* GetRigidBodyOwner(void* /*body*/) { return nullptr; }
  virtual void WriteRigidBodyCreation(void* body, CMessageWriter& writer);
  virtual void WriteRigidBodyUpdate(void* body, uint32_t flags, CMessageWriter& writer);
};

// Result of the flag filter for one update record.
struct ReplFilteredFlags {
  uint32_t written = 0;  // the record's flag word (bits 0-14) and 0x100000 for game data
  uint32_t sticky = 0;   // what the entry keeps after the record is written
};

// The flag filter (pure): pending flags of a client entry and the object's state -> the fields
// to write and the sticky bits left behind.
struct ReplFilterInput {
  uint32_t pending = 0;
  uint16_t classFlags = 0;  // ReplicationNode::classFlags (0 without a node)
  uint8_t objectKind = 0;
  uint32_t engineFlags = 0;
  uint32_t userFlags = 0;
  uint32_t userValue = 0;
  uint16_t objectState = 0;
  bool local = false;
};
ReplFilteredFlags FilterReplFlags(const ReplFilterInput& input);

// The initial flag word of an object's creation record.
uint32_t InitialCreationFlags(const CEngineObject& object, IReplServerHooks& hooks);

class CObjectReplServer final : public INetHandleTable, public IWorldReplicationRegistry {
 public:
  // Current time in ms (GetMillisecondsSinceStart by default).
  using ClockFn = uint32_t (*)();

  // Empty tables, versions 0, serial counter at 0xFFFF. `hooks` may be null (defaults) and must
  // outlive this object. Registers the server handle table.
  explicit CObjectReplServer(IReplServerHooks* hooks = nullptr, ClockFn clock = nullptr);
  // Unregisters the handle table when it is still this one.
  ~CObjectReplServer() override;
  CObjectReplServer(const CObjectReplServer&) = delete;
  CObjectReplServer& operator=(const CObjectReplServer&) = delete;

  // Clamped to >= 0.
  void SetReuseDelay(int32_t milliseconds);
  int32_t GetReuseDelay() const { return reuseDelayMs_; }

  // ---- state handles ----
  // Kind 0: `object` is a CEngineObject*; kind 1: the rigid body. Returns the handle.
  uint32_t AllocHandle(uint32_t kind, void* object);
  void ReleaseHandle(uint32_t handle);
  void MarkDirty(uint32_t handle, uint32_t flags);
  void* GetHandleObject(uint32_t handle) const;
  uint32_t GetHandleKind(uint32_t handle) const;
  uint32_t GetHandleState(uint32_t handle) const;
  uint16_t GetHandleSerial(uint32_t handle) const;
  uint32_t GetPendingRemovals(uint32_t handle) const;
  bool IsHandleReleased(uint32_t handle) const;
  uint32_t GetHandleCount() const { return static_cast<uint32_t>(handles_.size()); }
  uint32_t GetFreeQueueLength() const { return static_cast<uint32_t>(freeQueue_.size() - freeHead_); }
  uint32_t GetClientHandleFlags(uint32_t row, uint32_t handle) const;
  void SetClientHandleFlags(uint32_t row, uint32_t handle, uint32_t flags);
  bool IsHandleOnClient(uint32_t row, uint32_t handle) const;
  bool IsRemovalSent(uint32_t row, uint32_t handle) const;

  // INetHandleTable: live engine-object handles only.
  CEngineObject* FindObject(uint32_t handle, uint16_t serial) const override;
  bool GetSerial(uint32_t handle, uint16_t& serial) const override;

  // ---- client rows ----
  // -1 when 16 rows are in use.
  int32_t AddClient(bool local, const void* clientRecord = nullptr);
  void RemoveClient(uint32_t row);
  // The client left its world and emptied its mirror (worlds, bundles, objects): the row starts
  // over as a fresh one would. Live handles, live worlds and bundles are sent again; removals
  // the row still owes are counted down without a record; removed worlds and bundles no longer
  // wait for this client.
  void ResendAllToClient(uint32_t row);
  bool ClientNeedsUpdate(uint32_t row) const;
  bool IsRowInUse(uint32_t row) const { return row < kMaxReplRows && (rowMask_ & (1u << row)) != 0; }
  uint32_t GetRowMask() const { return rowMask_; }
  const void* GetClientRecord(uint32_t row) const;

  // Versions (tests and diagnostics): current and per row, index 0 updates, 1 creations,
  // 2 removals.
  uint32_t GetCurrentVersion(uint32_t which) const { return current_[which]; }
  uint32_t GetRowVersion(uint32_t row, uint32_t which) const;

  // ---- bundles ----
  void AddBundle(uint32_t key);
  bool RemoveBundle(uint32_t key);
  void PurgeBundles();
  void SetClientBundleFlag(uint32_t row, uint32_t key, bool loaded);
  bool AnyClientHasBundle(uint32_t row) const;
  // -1 when the key has no record.
  int32_t GetBundleState(uint32_t key) const;
  bool IsBundleHeld(uint32_t row, uint32_t key) const;
  // The server increments a version along with AddBundle / RemoveBundle.
  void BumpCreationVersion();
  void BumpRemovalVersion();

  // ---- worlds (IWorldReplicationRegistry) ----
  uint16_t RegisterResource(CWorld* world) override;
  void UnregisterResource(uint16_t handle) override;
  // -1 beyond the table.
  int32_t GetWorldRecordState(uint32_t index) const;
  bool IsWorldOnClient(uint32_t row, uint32_t index) const;

  // The end-of-pass step, after every client's batch of a server frame: bundle records that
  // are gone are deleted.
  void EndPass() {
    PurgeBundles();
    InvalidateEncodings();
  }

  // ---- the batch ----
  // Writes one batch for the row (nothing for a free row); `budgetBits` limits a remote client
  // (over budget = writer size >= budget). True when any record was written.
  bool WriteClientUpdate(uint32_t row, CMessageWriter& writer, uint32_t budgetBits);

 private:
  struct HandleEntry {
    uint32_t kind = 0;
    void* object = nullptr;
    uint32_t pendingRemovals = 0;
    uint16_t serial = 0;
    bool released = false;
  };
  struct RowEntry {
    uint32_t flags = 0;
    uint32_t lastSent = kReplNotOnClient;
    bool removalSent = false;
  };
  struct Row {
    std::vector<RowEntry> entries;
    // One bit per handle whose entry may hold flags worth an update record (a superset: the
    // update section clears the bits of entries it finds without such flags). The section scans
    // these words instead of every handle.
    std::vector<uint64_t> candidates;
    const void* client = nullptr;
    bool local = false;
    bool inUse = false;
    uint32_t versions[3] = {0, 0, 0};
  };
  struct FreeEntry {
    uint32_t handle = 0;
    uint32_t releaseTime = 0;
  };
  struct BundleRecord {
    uint32_t key = 0;
    uint16_t announced = 0;
    uint16_t held = 0;
    uint8_t state = kReplRecordLive;
  };
  struct WorldRecord {
    CWorld* world = nullptr;
    uint32_t worldId = 0;
    uint16_t held = 0;
    uint8_t versions[kMaxReplRows] = {};
    uint8_t state = kReplRecordGone;
  };

  // An object's update record as remote rows get it (record marker, handle, record), encoded
  // by the first remote row that writes it and copied by every other remote row whose entry
  // holds the same pending flags. Valid while `epoch` is the current cache epoch.
  static constexpr uint32_t kEncodedUpdateWords = 8;
  struct EncodedUpdate {
    uint32_t epoch = 0;
    uint32_t pending = 0;
    uint32_t written = 0;
    uint32_t sticky = 0;
    uint32_t bitCount = 0;
    uint32_t words[kEncodedUpdateWords] = {};
  };

  class Presence;
  class BatchWriter;
  friend class BatchWriter;

  static void Bump(uint32_t& version);
  uint32_t Now() const;
  void ReleaseNow(uint32_t handle);
  void CountDownRemoval(uint32_t handle);
  bool IsLive(uint32_t handle) const {
    return handle < handles_.size() && !handles_[handle].released && handles_[handle].pendingRemovals == 0;
  }
  BundleRecord* FindBundle(uint32_t key);
  const BundleRecord* FindBundle(uint32_t key) const;
  bool BundleHeldByRow(uint32_t row, uint32_t key) const;
  // The world record index of the object's world (or its owner's), -1 when it has none.
  int32_t WorldIndexOf(uint32_t handle) const;
  bool WorldReady(uint32_t row, uint32_t handle) const;
  ReplFilterInput MakeFilterInput(CEngineObject& object, uint32_t pending, bool local) const;
  static void MarkCandidate(Row& row, uint32_t handle) {
    const uint32_t word = handle >> 6;
    if (word >= row.candidates.size()) row.candidates.resize(word + 1, 0);
    row.candidates[word] |= uint64_t{1} << (handle & 63);
  }
  // Encoded records describe the objects as they were when a batch wrote them: any change the
  // replication hears of (and the end of every pass) moves the epoch on.
  void InvalidateEncodings() {
    if (!encodingsInUse_) return;
    encodingsInUse_ = false;
    if (++cacheEpoch_ == 0) {
      for (EncodedUpdate& encoded : encoded_) encoded.epoch = 0;
      cacheEpoch_ = 1;
    }
  }

  IReplServerHooks* hooks_;
  ClockFn clock_;
  INetHandleTable* previousTable_ = nullptr;
  int32_t reuseDelayMs_ = kDefaultHandleReuseDelayMs;
  std::vector<HandleEntry> handles_;
  std::vector<FreeEntry> freeQueue_;
  size_t freeHead_ = 0;
  uint16_t serialCounter_ = 0xFFFF;
  Row rows_[kMaxReplRows];
  uint32_t rowCount_ = 0;  // rows ever used (free rows below it are reused)
  uint32_t rowMask_ = 0;
  uint32_t current_[3] = {0, 0, 0};
  std::vector<BundleRecord> bundles_;
  std::vector<WorldRecord> worlds_;
  std::vector<uint64_t> candidates_;  // reused by the update section: age and handle keys
  std::vector<EncodedUpdate> encoded_;  // by handle
  uint32_t cacheEpoch_ = 1;
  bool encodingsInUse_ = false;  // a batch used the cache since the epoch last moved
};

}  // namespace qv
