// The engine server's side of its connections: one record per connected client (CClientLink)
// with its player entries and its phase of entering the world, the sharing of the server's
// sending rate among clients, the choice and writing of each client's updates within its bit
// budget, the server console state and the pool of server object indices.
//
// Contract
// - The engine server owns one CServerClients and hands it an IServerForClients: what this folder
//   needs of the server (game time, world name, per-client capacity, sending on a connection, the
//   server shell's client callbacks, the replication's per-client rows and pending bits, the
//   object update list, replication flags and trackers). Update records are written with the
//   movement writer (engine/net/replication/movement), which the client's reader matches bit for
//   bit. Tests use a fake of IServerForClients.
// - The server's INetConnectionListener forwards to AddClient (OnConnectionAdded: false refuses
//   the connection, which happens when the replication has no row left: at most 16 clients, so a
//   client bit always fits the 16-bit masks) and RemoveClient (OnConnectionRemoved, called by the
//   server inside a server-side scope). A removed record takes along any player entries the shell
//   left, so no player points at a freed record.
// - Phases: 0 outside the world, 1 admitted, 2 waiting for readiness, 3 in the world. AdmitClient
//   starts the entry; StepClientPhases runs once per server frame (paused or running); a local
//   client enters without SetClientReady; leaving sends the client the signal (message 5), on which
//   its shell leaves the world and empties its mirror, and asks the replication to send it
//   everything again (worlds, bundles, objects) once it is back.
// - Rates: the total (256000 bits per second unless SetTotalRate) is shared among remote clients
//   with players in ascending order of requested rate (AllocateClientRates); a local client takes
//   no share. Shares use 64-bit arithmetic.
// - Sending (SendClientUpdates, in the server's end-of-frame pass for every record): message A (id
//   7, guaranteed) carries the replication batch within half the budget; message B (id 8,
//   unguaranteed) carries object updates within the budget, highest priority first; an object is
//   offered again at the earliest 90 ms after it was last sent, B goes out at least every 500 ms,
//   and an object not sent completely for 500 ms is sent completely. A candidate whose update
//   would reach the budget is neither sent nor marked, and its pending bits are kept. Attached
//   children with update flags are written right behind their parent; a child so written is not
//   written again as a candidate of its own in the same pass.
// - Player ids are unique among the server's players, lowest free first, and never 255 (255 means
//   "no id" to the client): a 256th player is refused.
// - CHandlePool: the 16384 server object indices. Freeing an index that is not in use (a double
//   free, an index out of range) is ignored (and asserts in debug builds).
// - CServerConsoleState is registered as "IServerConsoleState.Default"; it holds the server's
//   console value table.
//
// Threads: main thread only, every operation (the server runs inside the client frame).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/console/ConsoleState.h"
#include "engine/core/math/Math.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/net/replication/movement/ObjectUpdates.h"

namespace qv {

class CEngineObject;
class CMessageReader;
class CMessageWriter;
class CNetDriverConnection;
class CClientLink;

// ---- Constants ----

inline constexpr uint32_t kClientReofferMs = 90;           // earliest re-offer of an object
inline constexpr uint32_t kObjectUpdateKeepAliveMs = 500;  // message B at least this often
inline constexpr uint32_t kForcedCompleteUpdateMs = 500;   // older complete update: send completely
inline constexpr uint32_t kDefaultTotalClientRate = 256000;
inline constexpr int32_t kMaxClientRows = 16;  // the replication's client masks hold 16 bits
inline constexpr uint8_t kNoPlayerId = 255;

// World-information states of a client.
inline constexpr uint8_t kWorldInfoNotSent = 0;
inline constexpr uint8_t kWorldInfoSent = 1;
inline constexpr uint8_t kWorldInfoReady = 2;

// Phases of a client.
inline constexpr uint8_t kPhaseOutside = 0;
inline constexpr uint8_t kPhaseAdmitted = 1;
inline constexpr uint8_t kPhaseWaiting = 2;
inline constexpr uint8_t kPhaseInWorld = 3;

// Replication flags that put an object on the server's update list (trackers, position,
// rotation).
inline constexpr uint32_t kUpdateListReplicationFlags = 0x7;
// Object states that make an update candidate: live, or forced.
inline constexpr uint16_t kCandidateObjectStates = 0x1 | 0x100;

// ---- Records ----

// One client's view of one server object index. 8 bytes.
struct ClientObjectEntry {
  uint32_t lastSent = 0;      // ms stamp when the object was last sent to this client
  uint32_t lastComplete = 0;  // ms stamp when it was last sent completely
};
static_assert(sizeof(ClientObjectEntry) == 8);

struct PlayerEntry {
  uint8_t id = kNoPlayerId;  // unique among the server's players
  uint8_t index = 0;         // within its client (only 0 is used)
  CClientLink* client = nullptr;
  Vec3 position{0.0f, 0.0f, 0.0f};  // set by the game module, ranks updates
};

class CClientLink {
 public:
  CClientLink(CNetDriverConnection* connection, bool local) : connection(connection), local(local) {}

  // Vectors and rotations are compressed for a remote client unless bit 1 of flags is set.
  bool UseCompression(uint32_t flags) const { return !local && (flags & 0x2) == 0; }
  bool IsInWorld() const { return phase == kPhaseInWorld; }

  CNetDriverConnection* connection;
  bool local;
  int32_t replicationRow = -1;             // -1 until the replication gives one
  uint32_t clientBit = 0;                  // 1 << row
  std::vector<ClientObjectEntry> entries;  // one per server object index (per-client capacity)
  uint32_t lastPassStamp = 0;              // ms, last SendClientUpdates pass
  uint32_t lastUpdateMessageStamp = 0;     // ms, last message B sent
  uint32_t requestedRate = 0;              // bits per second; 0 until the client's rate message
  uint8_t worldInfoState = kWorldInfoNotSent;
  uint8_t phase = kPhaseOutside;
  bool pendingExit = false;
  uint32_t playerCount = 0;
};

// ---- What the clients need of the server ----

class IServerForClients {
 public:
  virtual ~IServerForClients() = default;

  // Time: milliseconds since start (the clock) and the game timer's total.
  virtual uint32_t GetNowMs() = 0;
  virtual double GetGameTimeSeconds() = 0;
  virtual uint32_t GetGameTimeMs() = 0;
  virtual bool IsPaused() = 0;
  // The world name sent in message 6 (the stored name, "...bndl").
  virtual const char* GetWorldName() = 0;
  // Entries every client record holds (200 at start, grown by 40).
  virtual uint32_t GetClientCapacity() = 0;

  // Sends through the server's net manager; false when the connection is gone.
  virtual bool SendToClient(CNetDriverConnection* connection, const CMessageReader& message,
                            bool guaranteed) = 0;

  // The server shell's callbacks (none without a shell).
  virtual void OnClientAdded(CClientLink& client) = 0;
  virtual void OnClientRemoved(CClientLink& client) = 0;
  virtual void OnClientEnterWorld(PlayerEntry& player) = 0;
  virtual void OnClientExitWorld(PlayerEntry& player) = 0;

  // The replication's per-client rows. ReplAddClient answers the new row, or -1 when every row
  // (kMaxClientRows) is taken.
  virtual int32_t ReplAddClient(CClientLink& client) = 0;
  virtual void ReplRemoveClient(int32_t row) = 0;
  virtual void ReplResendAllToClient(int32_t row) = 0;
  virtual bool ReplClientNeedsUpdate(int32_t row) = 0;
  // Writes one replication batch for the row within budgetBits; true when a record was written.
  virtual bool ReplWriteClientUpdate(int32_t row, CMessageWriter& writer, uint32_t budgetBits) = 0;
  // Masks every object's per-client change bits with the rows in use (after a row came or went).
  virtual void MaskObjectClientBits() = 0;

  // Object updates. The update list: objects whose replication flags hold 1, 2 or 4.
  virtual void CollectUpdateObjects(std::vector<CEngineObject*>& out) = 0;
  virtual uint32_t GetReplicationFlags(CEngineObject& object) = 0;
  // An attached child by its object id, or null.
  virtual CEngineObject* FindObjectById(uint16_t objectId) = 0;
  // The client's pending change bits for the object (the replication's per-client flags of the
  // object's state handle; 0 without one). Set is ignored without a handle.
  virtual uint32_t GetClientPendingFlags(CClientLink& client, CEngineObject& object) = 0;
  virtual void SetClientPendingFlags(CClientLink& client, CEngineObject& object, uint32_t flags) = 0;
  // A model instance's trackers in list order (nothing for other kinds).
  virtual void GetObjectTrackers(CEngineObject& object, std::vector<TrackerState>& out) = 0;
};

// ---- Rate allocation ----

// One record's part of the allocation.
struct RateRequest {
  uint32_t requestedRate = 0;
  uint32_t playerCount = 0;
  bool local = false;
};

// The rate each request gets (0 for local records and records without players), in the order
// given. Records are walked in ascending order of requested rate (ties in the given order); each
// remote record with n players gets share = budget × n / P (P: players of all remote records not
// yet served), or its requested rate when that is smaller and not 0.
std::vector<uint32_t> AllocateClientRates(const std::vector<RateRequest>& requests, uint32_t totalRate);

// ---- Update candidates in rank order ----

// Hands out update candidates one at a time in the order SortUpdateCandidates gives (highest
// priority first, ties by ascending index, NaN last) without sorting them all: only a growing
// front slice is put in order, so a pass that stops at the budget after a few objects pays
// little more than one look at every candidate.
class CUpdateCandidateQueue {
 public:
  // Takes the candidates (the vector is kept and reused).
  void Assign(std::vector<UpdateCandidate>&& candidates);
  // False when none is left.
  bool Pop(UpdateCandidate* out);
  size_t Size() const { return entries_.size() - next_; }
  // The vector back for reuse (emptied).
  std::vector<UpdateCandidate> Release();

 private:
  struct Entry {
    uint64_t key;  // ascending order is rank order
    UpdateCandidate candidate;
  };
  std::vector<Entry> entries_;
  std::vector<UpdateCandidate> spare_;
  size_t next_ = 0;    // the next entry to hand out
  size_t sorted_ = 0;  // entries before this are in rank order
  size_t slice_ = 0;   // how many the next sort puts in order
};

// ---- The client records ----

class CServerClients {
 public:
  explicit CServerClients(IServerForClients& server);
  // Drops every record without calling the server (the server removes them first).
  ~CServerClients();
  CServerClients(const CServerClients&) = delete;
  CServerClients& operator=(const CServerClients&) = delete;

  // OnConnectionAdded: a record with zeroed entries; message 4 {7, total rate} (guaranteed); a
  // replication row and its bit; the objects' client bits masked; rates to be reallocated; the
  // shell told. False (nothing kept, nothing sent) when the replication has no row left.
  bool AddClient(CNetDriverConnection* connection, bool local);
  // OnConnectionRemoved: the shell told, the row removed, the bits masked, the record (and its
  // players) dropped, rates to be reallocated. Nothing for an unknown connection.
  void RemoveClient(CNetDriverConnection* connection);
  void RemoveAllClients();
  CClientLink* FindClient(const CNetDriverConnection* connection) const;
  const std::vector<std::unique_ptr<CClientLink>>& GetClients() const { return clients_; }
  // Whether the pointer names one of the live records (or players): the game module's pointers
  // are checked before use, since a record goes with its connection.
  bool IsClient(const CClientLink* client) const;
  bool IsPlayer(const PlayerEntry* player) const;

  // Null when the client already has a player of that index or when ids 0..254 are all taken;
  // otherwise message 9 {index (0 bits), id, local bit} goes to the client (guaranteed).
  PlayerEntry* AddPlayer(CClientLink* client, uint8_t index);
  void RemovePlayer(CClientLink* client, uint8_t index);
  PlayerEntry* FindPlayer(const CClientLink* client, uint8_t index) const;
  const std::vector<std::unique_ptr<PlayerEntry>>& GetPlayers() const { return players_; }

  // Phases (see the contract). SetClientPhase answers false only when entering while paused.
  bool SetClientPhase(CClientLink* client, uint8_t phase);
  void StepClientPhases();
  // 1 when the client is not in phase 0 (60 for null), else phase 1 and 0.
  int32_t AdmitClient(CClientLink* client);
  // The game module declares the client ready (world-information state 2).
  void SetClientReady(CClientLink* client);
  // Every client back to phase 0 (the world was unloaded).
  void ResetAllPhases();

  // Rates. SetTotalRate schedules a reallocation when the value differs; SetRequestedRate (the
  // client's rate message) when the rate changed. ReallocateRates acts only when scheduled.
  void SetTotalRate(uint32_t bitsPerSecond);
  uint32_t GetTotalRate() const { return totalRate_; }
  void SetRequestedRate(CClientLink* client, uint32_t bitsPerSecond);
  void ScheduleRateReallocation() { reallocate_ = true; }
  bool IsRateReallocationScheduled() const { return reallocate_; }
  void ReallocateRates();

  // Every record's entry array grows to the server's current capacity (new entries zeroed).
  void GrowEntries();

  // The per-client send pass, for one record or every record.
  void SendClientUpdates(CClientLink& client);
  void SendAllClientUpdates();
  // Writes the chosen object updates for the client into writer (which already holds the
  // message header) within budgetBits; true when anything was written.
  bool WriteObjectUpdates(CClientLink& client, CMessageWriter& writer, uint32_t budgetBits, uint32_t nowMs);
  // One object's record through the movement writer, with the client's pending bits: 0 nothing,
  // 1 partial, 2 complete.
  int WriteObjectUpdate(CClientLink& client, CEngineObject& object, bool force, CMessageWriter& writer);

 private:
  void TryEnterWorld(CClientLink& client);
  void ForEachPlayerOf(CClientLink& client, void (IServerForClients::*callback)(PlayerEntry&));
  bool Send(CClientLink& client, CMessageWriter& writer, bool guaranteed);

  IServerForClients& server_;
  std::vector<std::unique_ptr<CClientLink>> clients_;
  std::vector<std::unique_ptr<PlayerEntry>> players_;
  uint32_t totalRate_ = kDefaultTotalClientRate;
  bool reallocate_ = true;
  // Scratch of the update choice, kept between passes.
  std::vector<CEngineObject*> updateList_;
  CUpdateCandidateQueue candidates_;
  std::vector<Vec3> playerPositions_;
  std::vector<TrackerState> trackers_;
};

// ---- Object index pool ----

class CHandlePool {
 public:
  static constexpr uint32_t kIndexCount = 16384;
  static constexpr uint32_t kWordCount = kIndexCount / 64;

  CHandlePool();
  // False when every index is in use.
  bool Alloc(uint32_t* outIndex);
  // Ignores (asserting in debug builds) an index out of range or not in use.
  void Free(uint32_t index);
  // Free without the assertion: false (nothing changed) for an index out of range or not in use.
  bool TryFree(uint32_t index);
  bool IsInUse(uint32_t index) const;
  uint32_t GetCount() const { return count_; }
  uint32_t GetFirstWord() const { return firstWord_; }

 private:
  uint64_t freeBits_[kWordCount];
  uint32_t count_ = 0;
  uint32_t firstWord_ = 0;
};

// ---- Server console state ----

class IServerConsoleState : public IBaseInterface {
 public:
  virtual CConsoleState* GetConsoleState() = 0;
};

// Registered as "IServerConsoleState.Default".
class CServerConsoleState final : public IServerConsoleState {
 public:
  CServerConsoleState() = default;
  ~CServerConsoleState() override { state_.Clear(); }
  const char* GetClassName() const override { return "CServerConsoleState"; }
  CConsoleState* GetConsoleState() override { return &state_; }

 private:
  CConsoleState state_;
};

inline constexpr char kServerConsoleStateName[] = "IServerConsoleState.Default";

}  // namespace qv
