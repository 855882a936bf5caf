/*
 * Keeps the server's bookkeeping for replication: object handles, one row per client, and the
 * bundle and world records. A handle is allocated, marked dirty on the rows in use, then released;
 * it becomes reusable only after each row in use at release has been counted down and the reuse
 * delay has passed. Bundles and worlds track clients by bit, where bit r stands for row r, so
 * freeing a row must clear its bit everywhere. Three global version counters advance on updates,
 * creations and removals, and a row whose copies differ from them has something to send.
 */
#include <algorithm>
#include <bit>

#include "engine/core/platform/Platform.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/server/ReplicationServer.h"

namespace qv {
namespace {

// Indices into current_ and into each row's versions array; both sides must use the same order
// because ClientNeedsUpdate compares them slot by slot.
constexpr uint32_t kVersionUpdates = 0;
constexpr uint32_t kVersionCreations = 1;
constexpr uint32_t kVersionRemovals = 2;

}  // namespace

// Null arguments fall back to a shared default hooks object and the platform millisecond clock, so
// hooks_ and clock_ can be used without null checks. The table installed before this one is
// remembered for the destructor to put back.
CObjectReplServer::CObjectReplServer(IReplServerHooks* hooks, ClockFn clock)
    : hooks_(hooks), clock_(clock != nullptr ? clock : &GetMillisecondsSinceStart) {
  static IReplServerHooks defaultHooks;
  if (hooks_ == nullptr) hooks_ = &defaultHooks;
  previousTable_ = SetServerHandleTable(this);
}

CObjectReplServer::~CObjectReplServer() {
  // Restores the earlier table only while this one is still installed, so a table set later is not
  // displaced. If this table was installed when it was constructed, previousTable_ is itself, and
  // null is set to avoid leaving a pointer to a destroyed object.
  if (GetServerHandleTable() == this) SetServerHandleTable(previousTable_ == this ? nullptr : previousTable_);
}

// Negative delays become 0, which matters because AllocHandle casts the value to unsigned: -1
// would turn into a wait of about 49 days.
void CObjectReplServer::SetReuseDelay(int32_t milliseconds) { reuseDelayMs_ = std::max(milliseconds, 0); }

// Wraps from 0xFFFFFFFF to 1, skipping 0, because 0 in a row's versions means it has seen nothing
// yet. A counter that came back to 0 would make such a row look up to date.
void CObjectReplServer::Bump(uint32_t& version) { version = version == 0xFFFFFFFFu ? 1u : version + 1u; }

uint32_t CObjectReplServer::Now() const { return clock_(); }

void CObjectReplServer::BumpCreationVersion() { Bump(current_[kVersionCreations]); }
void CObjectReplServer::BumpRemovalVersion() { Bump(current_[kVersionRemovals]); }

// ---- state handles ---------------------------------------------------------------------------

uint32_t CObjectReplServer::AllocHandle(uint32_t kind, void* object) {
  // Takes the oldest released handle if it has rested long enough, otherwise grows the table.
  // Looking at the queue head is enough since ReleaseNow appends in time order. Unsigned
  // subtraction survives a clock wrap: released at 0xFFFFFFF0 and now 0x10 gives 32 ms.
  const uint32_t now = Now();
  uint32_t handle = 0;
  if (freeHead_ < freeQueue_.size() &&
      now - freeQueue_[freeHead_].releaseTime >= static_cast<uint32_t>(reuseDelayMs_)) {
    handle = freeQueue_[freeHead_++].handle;
    if (freeHead_ == freeQueue_.size()) {
      freeQueue_.clear();
      // freeHead_ walks forward instead of erasing at each reuse. Storage is trimmed once at least
      // 64 used entries make up half the queue: 64 used of 100 qualifies (128 >= 100) and leaves
      // 36, while 64 of 200 waits.
      freeHead_ = 0;
    } else if (freeHead_ >= 64 && freeHead_ * 2 >= freeQueue_.size()) {
      freeQueue_.erase(freeQueue_.begin(), freeQueue_.begin() + static_cast<std::ptrdiff_t>(freeHead_));
      freeHead_ = 0;
    }
  } else {
    // The new handle is the index of the slot appended next, so the size must be read before
    // emplace_back.
    handle = static_cast<uint32_t>(handles_.size());
    handles_.emplace_back();
  }
  HandleEntry& entry = handles_[handle];
  entry.kind = kind;
  entry.object = object;
  entry.pendingRemovals = 0;
  entry.released = false;
  // A fresh serial sets this use of the handle apart from the previous one; FindObject rejects a
  // caller that still carries the old number.
  entry.serial = ++serialCounter_;
  // Row entries are indexed by handle, so they grow along with handles_. The reset also wipes
  // flags and removal state left from the handle's former use.
  for (uint32_t r = 0; r < rowCount_; ++r) {
    Row& row = rows_[r];
    if (row.entries.size() < handles_.size()) row.entries.resize(handles_.size());
    row.entries[handle] = RowEntry{};
  }
  if (encoded_.size() < handles_.size()) encoded_.resize(handles_.size());
  InvalidateEncodings();
  Bump(current_[kVersionCreations]);
  return handle;
}

// Ends the handle's life and starts its reuse delay. The object pointer is dropped here, so until
// this point GetHandleObject still returns it during a pending removal.
void CObjectReplServer::ReleaseNow(uint32_t handle) {
  HandleEntry& entry = handles_[handle];
  entry.released = true;
  entry.pendingRemovals = 0;
  entry.object = nullptr;
  freeQueue_.push_back({handle, Now()});
  InvalidateEncodings();
}

// Starts a removal that finishes only when each row in use has accounted for it. Unknown handles
// and repeated calls are ignored, so a removal is never counted twice.
void CObjectReplServer::ReleaseHandle(uint32_t handle) {
  if (handle >= handles_.size()) return;
  HandleEntry& entry = handles_[handle];
  if (entry.released || entry.pendingRemovals > 0) return;
  // One removal is owed per client bit: rowMask_ 0b1011 gives 3. This relies on rowMask_ matching
  // the inUse flags, since the loop below arms exactly those rows. With no clients the handle is
  // freed at once.
  entry.pendingRemovals = static_cast<uint32_t>(std::popcount(rowMask_));
  if (entry.pendingRemovals == 0) {
    ReleaseNow(handle);
    return;
  }
  // Every row in use owes this handle one removal pass.
  for (uint32_t r = 0; r < rowCount_; ++r) {
    if (rows_[r].inUse) rows_[r].entries[handle].removalSent = false;
  }
  Bump(current_[kVersionRemovals]);
}

// Called once per row that settles its removal; the last one releases the handle. The zero check
// keeps a surplus call from wrapping the unsigned count.
void CObjectReplServer::CountDownRemoval(uint32_t handle) {
  HandleEntry& entry = handles_[handle];
  if (entry.pendingRemovals == 0) return;
  if (--entry.pendingRemovals == 0) ReleaseNow(handle);
}

// Flags are ORed in, so changes pile up per row until they are consumed; each client can therefore
// lag behind by a different amount.
void CObjectReplServer::MarkDirty(uint32_t handle, uint32_t flags) {
  if (handle >= handles_.size()) return;
  for (uint32_t r = 0; r < rowCount_; ++r) {
    Row& row = rows_[r];
    if (!row.inUse) continue;
    row.entries[handle].flags |= flags;
    MarkCandidate(row, handle);
  }
  InvalidateEncodings();
  Bump(current_[kVersionUpdates]);
}

void* CObjectReplServer::GetHandleObject(uint32_t handle) const {
  return handle < handles_.size() ? handles_[handle].object : nullptr;
}

uint32_t CObjectReplServer::GetHandleKind(uint32_t handle) const {
  // An out-of-range handle reports the object kind, so the kind alone does not prove that a handle
  // exists; GetHandleState does tell the two apart.
  return handle < handles_.size() ? handles_[handle].kind : kReplHandleObject;
}

uint32_t CObjectReplServer::GetHandleState(uint32_t handle) const {
  if (handle >= handles_.size()) return kReplHandleNone;
  return IsLive(handle) ? kReplHandleLive : kReplHandleRemoving;
}

uint16_t CObjectReplServer::GetHandleSerial(uint32_t handle) const {
  return handle < handles_.size() ? handles_[handle].serial : 0xFFFF;
}

uint32_t CObjectReplServer::GetPendingRemovals(uint32_t handle) const {
  return handle < handles_.size() ? handles_[handle].pendingRemovals : 0;
}

bool CObjectReplServer::IsHandleReleased(uint32_t handle) const {
  return handle < handles_.size() && handles_[handle].released;
}

uint32_t CObjectReplServer::GetClientHandleFlags(uint32_t row, uint32_t handle) const {
  if (!IsRowInUse(row) || handle >= handles_.size()) return 0;
  return rows_[row].entries[handle].flags;
}

// Replaces the row's flags rather than adding to them, and touches no version counter, unlike
// MarkDirty.
void CObjectReplServer::SetClientHandleFlags(uint32_t row, uint32_t handle, uint32_t flags) {
  if (!IsRowInUse(row) || handle >= handles_.size()) return;
  rows_[row].entries[handle].flags = flags;
  MarkCandidate(rows_[row], handle);
}

bool CObjectReplServer::IsHandleOnClient(uint32_t row, uint32_t handle) const {
  if (!IsRowInUse(row) || handle >= handles_.size() || handles_[handle].released) return false;
  return rows_[row].entries[handle].lastSent != kReplNotOnClient;
}

bool CObjectReplServer::IsRemovalSent(uint32_t row, uint32_t handle) const {
  if (!IsRowInUse(row) || handle >= handles_.size()) return false;
  return rows_[row].entries[handle].removalSent;
}

// Needs a live handle of object kind with a matching serial. The kind check guards the cast,
// because other kinds store a different type behind the same void pointer.
CEngineObject* CObjectReplServer::FindObject(uint32_t handle, uint16_t serial) const {
  if (!IsLive(handle) || handles_[handle].kind != kReplHandleObject || handles_[handle].serial != serial) {
    return nullptr;
  }
  return static_cast<CEngineObject*>(handles_[handle].object);
}

// Leaves serial untouched when it returns false.
bool CObjectReplServer::GetSerial(uint32_t handle, uint16_t& serial) const {
  if (!IsLive(handle)) return false;
  serial = handles_[handle].serial;
  return true;
}

// ---- client rows -----------------------------------------------------------------------------

int32_t CObjectReplServer::AddClient(bool local, const void* clientRecord) {
  uint32_t index = kMaxReplRows;
  for (uint32_t r = 0; r < rowCount_; ++r) {
    if (!rows_[r].inUse) {
      index = r;
      break;
    }
  }
  if (index == kMaxReplRows) {
    // The masks have 16 client bits: a 17th client is refused.
    if (rowCount_ >= kMaxReplRows) return -1;
    index = rowCount_++;
  }
  Row& row = rows_[index];
  row.entries.assign(handles_.size(), RowEntry{});
  // Sized in groups of 64 handles, rounded up: 64 handles need 1 element, 65 need 2.
  row.candidates.assign((handles_.size() + 63) / 64, 0);
  // A removal already under way was counted for the rows in use then; this row owes none.
  for (size_t h = 0; h < handles_.size(); ++h) {
    // Without this, RemoveClient would count the row down for a removal it was never part of, and
    // the handle could be released while another client still waited.
    if (handles_[h].pendingRemovals > 0 || handles_[h].released) row.entries[h].removalSent = true;
  }
  row.client = clientRecord;
  row.local = local;
  row.inUse = true;
  // Zero differs from any counter that has been bumped, so the new row is due for an update.
  row.versions[0] = row.versions[1] = row.versions[2] = 0;
  rowMask_ |= 1u << index;
  return static_cast<int32_t>(index);
}

// Settles what the client still owed before its row is emptied. Clearing its bits can complete the
// removal of a bundle or world for which it was the last holder, which frees that record.
void CObjectReplServer::RemoveClient(uint32_t row) {
  if (!IsRowInUse(row)) return;
  const auto bit = static_cast<uint16_t>(1u << row);
  for (BundleRecord& bundle : bundles_) {
    bundle.held &= static_cast<uint16_t>(~bit);
    bundle.announced &= static_cast<uint16_t>(~bit);
    if (bundle.state == kReplRecordRemoved && bundle.held == 0) bundle.state = kReplRecordGone;
  }
  for (WorldRecord& world : worlds_) {
    world.held &= static_cast<uint16_t>(~bit);
    if (world.state == kReplRecordRemoved && world.held == 0) world.state = kReplRecordGone;
  }
  Row& r = rows_[row];
  // Exactly the removals this row still owed are counted down, whether or not the object ever
  // reached the client; live handles only lose the row's entry.
  for (uint32_t h = 0; h < handles_.size(); ++h) {
    RowEntry& entry = r.entries[h];
    if (handles_[h].pendingRemovals > 0 && !entry.removalSent) {
      // Marked before counting down so that this row cannot be charged again. A release triggered
      // here only appends to the free queue and does not resize handles_, so the loop stays valid.
      entry.removalSent = true;
      CountDownRemoval(h);
    }
  }
  r.entries.clear();
  r.candidates.clear();
  r.inUse = false;
  r.local = false;
  r.client = nullptr;
  // The bit is cleared with the inUse flag, so later ReleaseHandle calls no longer count this row.
  rowMask_ &= ~(1u << row);
}

// Keeps the row but forgets what was sent to it. removalSent is left alone, so removals already
// counted down are not counted twice.
void CObjectReplServer::ResendAllToClient(uint32_t row) {
  if (!IsRowInUse(row)) return;
  Row& r = rows_[row];
  // The client empties its mirror when it leaves the world: nothing is on it any more. A removal
  // this row still owes is counted down by its next removal pass without a record (the client
  // no longer knows the handle); live handles are created again.
  for (uint32_t h = 0; h < handles_.size(); ++h) {
    r.entries[h].flags = 0;
    r.entries[h].lastSent = kReplNotOnClient;
  }
  // Its worlds and bundles went with the mirror: they are added again, and a removed record
  // that only waited for this client to hear of it is done with.
  const auto keep = static_cast<uint16_t>(~(1u << row));
  for (BundleRecord& bundle : bundles_) {
    bundle.held &= keep;
    bundle.announced &= keep;
    if (bundle.state == kReplRecordRemoved && bundle.held == 0) bundle.state = kReplRecordGone;
  }
  for (WorldRecord& world : worlds_) {
    world.held &= keep;
    if (world.state == kReplRecordRemoved && world.held == 0) world.state = kReplRecordGone;
  }
  r.versions[0] = r.versions[1] = r.versions[2] = 0;
}

bool CObjectReplServer::ClientNeedsUpdate(uint32_t row) const {
  if (!IsRowInUse(row)) return false;
  const Row& r = rows_[row];
  // Compares for inequality, not order, so a counter that has wrapped is still noticed.
  return r.versions[0] != current_[0] || r.versions[1] != current_[1] || r.versions[2] != current_[2];
}

const void* CObjectReplServer::GetClientRecord(uint32_t row) const {
  return IsRowInUse(row) ? rows_[row].client : nullptr;
}

uint32_t CObjectReplServer::GetRowVersion(uint32_t row, uint32_t which) const {
  return row < kMaxReplRows && which < 3 ? rows_[row].versions[which] : 0;
}

// ---- bundles ---------------------------------------------------------------------------------

CObjectReplServer::BundleRecord* CObjectReplServer::FindBundle(uint32_t key) {
  for (BundleRecord& bundle : bundles_) {
    if (bundle.key == key) return &bundle;
  }
  return nullptr;
}

const CObjectReplServer::BundleRecord* CObjectReplServer::FindBundle(uint32_t key) const {
  for (const BundleRecord& bundle : bundles_) {
    if (bundle.key == key) return &bundle;
  }
  return nullptr;
}

// Adding a known key revives its record. The held bits are kept, so a client that never dropped
// the bundle still counts as having it.
void CObjectReplServer::AddBundle(uint32_t key) {
  BundleRecord* bundle = FindBundle(key);
  if (bundle == nullptr) {
    bundles_.push_back({key, 0, 0, kReplRecordLive});
    return;
  }
  bundle->state = kReplRecordLive;
}

bool CObjectReplServer::RemoveBundle(uint32_t key) {
  BundleRecord* bundle = FindBundle(key);
  if (bundle == nullptr) return false;
  bundle->state = kReplRecordRemoved;
  return true;
}

// Erases only records in the gone state; removed ones stay while clients may still hold them.
void CObjectReplServer::PurgeBundles() {
  std::erase_if(bundles_, [](const BundleRecord& b) { return b.state == kReplRecordGone; });
}

// Records whether the client holds the bundle and, either way, ends its announced state. When the
// last holder drops a removed bundle, the record becomes gone and PurgeBundles can erase it.
void CObjectReplServer::SetClientBundleFlag(uint32_t row, uint32_t key, bool loaded) {
  if (row >= kMaxReplRows) return;
  BundleRecord* bundle = FindBundle(key);
  if (bundle == nullptr) return;
  const auto bit = static_cast<uint16_t>(1u << row);
  if (loaded) {
    bundle->held |= bit;
  } else {
    bundle->held &= static_cast<uint16_t>(~bit);
  }
  bundle->announced &= static_cast<uint16_t>(~bit);
  if (bundle->state == kReplRecordRemoved && bundle->held == 0) bundle->state = kReplRecordGone;
}

// Despite the name, this looks at one row: it is true while some bundle has that row's announced
// bit set, regardless of the held bits.
bool CObjectReplServer::AnyClientHasBundle(uint32_t row) const {
  if (row >= kMaxReplRows) return false;
  for (const BundleRecord& bundle : bundles_) {
    if ((bundle.announced & (1u << row)) != 0) return true;
  }
  return false;
}

int32_t CObjectReplServer::GetBundleState(uint32_t key) const {
  const BundleRecord* bundle = FindBundle(key);
  return bundle != nullptr ? bundle->state : -1;
}

bool CObjectReplServer::IsBundleHeld(uint32_t row, uint32_t key) const {
  const BundleRecord* bundle = FindBundle(key);
  return row < kMaxReplRows && bundle != nullptr && (bundle->held & (1u << row)) != 0;
}

bool CObjectReplServer::BundleHeldByRow(uint32_t row, uint32_t key) const {
  // Key 0 stands for no bundle, so there is nothing to wait for.
  if (key == 0) return true;
  const BundleRecord* bundle = FindBundle(key);
  // A world that does not come from a known bundle is never held back.
  return bundle == nullptr || (bundle->held & (1u << row)) != 0;
}

// ---- worlds ----------------------------------------------------------------------------------

uint16_t CObjectReplServer::RegisterResource(CWorld* world) {
  if (world == nullptr) return kNoWorldHandle;
  size_t index = worlds_.size();
  for (size_t i = 0; i < worlds_.size(); ++i) {
    if (worlds_[i].state == kReplRecordGone) {
      index = i;
      break;
    }
  }
  // Clients refuse world indices from 4096 on.
  if (index >= kMaxReplWorlds) return kNoWorldHandle;
  if (index == worlds_.size()) worlds_.emplace_back();
  WorldRecord& record = worlds_[index];
  record = WorldRecord{};
  record.world = world;
  record.worldId = world->GetWorldId();
  record.state = kReplRecordLive;
  Bump(current_[kVersionCreations]);
  return static_cast<uint16_t>(index);
}

// A world no client holds is gone immediately; otherwise the record lingers until the last held
// bit is cleared. Only live records pass the check, so a second call does nothing.
void CObjectReplServer::UnregisterResource(uint16_t handle) {
  if (handle >= worlds_.size() || worlds_[handle].state != kReplRecordLive) return;
  WorldRecord& record = worlds_[handle];
  record.world = nullptr;
  record.state = record.held == 0 ? kReplRecordGone : kReplRecordRemoved;
  std::fill(std::begin(record.versions), std::end(record.versions), static_cast<uint8_t>(0xFF));
  Bump(current_[kVersionRemovals]);
}

int32_t CObjectReplServer::GetWorldRecordState(uint32_t index) const {
  return index < worlds_.size() ? worlds_[index].state : -1;
}

bool CObjectReplServer::IsWorldOnClient(uint32_t row, uint32_t index) const {
  return row < kMaxReplRows && index < worlds_.size() && (worlds_[index].held & (1u << row)) != 0;
}

// The handle must be in range, as it is not checked here. A rigid body is resolved to its owning
// object through the hooks first.
int32_t CObjectReplServer::WorldIndexOf(uint32_t handle) const {
  const HandleEntry& entry = handles_[handle];
  const CEngineObject* object = entry.kind == kReplHandleObject
                                    ? static_cast<const CEngineObject*>(entry.object)
                                    : hooks_->GetRigidBodyOwner(entry.object);
  if (object == nullptr || object->GetWorld() == nullptr) return -1;
  const CWorld* world = object->GetWorld();
  const uint16_t index = world->GetWorldHandle();
  // The slot must point back to the same world, because the index stored in a world may be stale
  // and its slot reused by another. -1 means there is no usable record.
  if (index >= worlds_.size() || worlds_[index].world != world || worlds_[index].state != kReplRecordLive)
    return -1;
  return index;
}

bool CObjectReplServer::WorldReady(uint32_t row, uint32_t handle) const {
  const int32_t index = WorldIndexOf(handle);
  // The client builds the object inside its world: the world (and so its bundle) must be there.
  return index >= 0 && (worlds_[static_cast<size_t>(index)].held & (1u << row)) != 0;
}

}  // namespace qv
