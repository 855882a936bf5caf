/*
 * Builds one batch of replication records for one client row. WriteClientUpdate makes a
 * BatchWriter, whose Run goes through eight sections in a fixed order, and each section closes
 * with an end marker. The sections compare what the row is noted to have with the server's shared
 * tables, write the difference and note it at once, so later sections and batches build on it. For
 * a remote row the object sections stop at a bit budget and go on in a later batch, while a local
 * row has no budget. Remote rows can copy each other's encoded updates within one pass.
 */
#include <algorithm>
#include <bit>

#include "engine/core/string/NameHash.h"
#include "engine/net/message/Message.h"
#include "engine/net/netmessage/NetReferenceTables.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/server/ReplicationServer.h"
#include "engine/world/object/ObjectAttachment.h"

namespace qv {
namespace {

// Indexes into the version counters of the server and of each row. A row whose counter equals the
// server's skips that section's scan.
constexpr uint32_t kVersionUpdates = 0;
constexpr uint32_t kVersionCreations = 1;
constexpr uint32_t kVersionRemovals = 2;
// Bits that make a handle worth an update record: sticky movement bits alone do not, except that
// a local client sends a position again once the batch has sent it (the filter adds it back).
constexpr uint32_t kUpdateWorthyFlags = 0x107F7F;
constexpr uint32_t kLocalUpdateWorthyFlags = kUpdateWorthyFlags | kReplPositionSent;
// Bits the movement stream still owes; a batch record never clears them.
constexpr uint32_t kMovementOwedFlags =
    kReplMovePosition | kReplMoveRotation | kReplMoveTrackers | kReplMoveUserValue;
// Children written right after their parent, at most this deep.
constexpr uint32_t kMaxChildDepth = 8;

bool IsZero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
// The comparison is exact, and the negated quaternion (0, 0, 0, -1), though the same rotation,
// does not count as identity and is sent.
bool IsIdentity(const Quaternion& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f; }

CMessageReader BitsOf(CMessageWriter& writer) { return CMessageReader(writer); }

}  // namespace

// Lets the hooks ask what this row's client already has. It refers to the server's tables
// directly, so answers change as the batch creates objects.
class CObjectReplServer::Presence final : public IReplObjectPresence {
 public:
  Presence(const CObjectReplServer& server, uint32_t row) : server_(server), row_(row) {}
  bool IsOnClient(const CEngineObject* object) const override {
    if (object == nullptr) return false;
    // An object without a handle is never replicated: nothing to wait for.
    if (object->stateHandle < 0) return true;
    const auto handle = static_cast<uint32_t>(object->stateHandle);
    // A handle that lies outside the table or belongs to another object means this server does not
    // replicate the object, so nobody should wait for it.
    if (handle >= server_.handles_.size() || server_.handles_[handle].object != object) return true;
    return server_.rows_[row_].entries[handle].lastSent != kReplNotOnClient;
  }

 private:
  const CObjectReplServer& server_;
  uint32_t row_;
};

// One batch for one row.
class CObjectReplServer::BatchWriter {
 public:
  // The row number must be below 16, because `bit_` is its bit in the 16-bit held and announced
  // masks: row 3 gives 0x0008. The clock is read once, so all records of the batch carry the same
  // send time.
  BatchWriter(CObjectReplServer& server, uint32_t row, CMessageWriter& writer, uint32_t budgetBits)
      : s_(server),
        rowIndex_(row),
        row_(server.rows_[row]),
        bit_(static_cast<uint16_t>(1u << row)),
        writer_(writer),
        budget_(budgetBits),
        now_(server.Now()),
        presence_(server, row) {}

  // Removals come before additions and creations before updates, so an object created here can
  // already be considered by the update section. The result tells whether any record was written;
  // the section ends are written either way.
  bool Run() {
    Removals();
    WorldRemovals();
    BundleRemovals();
    BundleAdditions();
    WorldAdditions();
    WorldUpdates();
    Creations();
    Updates();
    return any_;
  }

 private:
  // Tested between records, so the last one may run past the budget. The count covers everything
  // in the writer, including earlier sections.
  bool OverBudget() const { return !row_.local && writer_.GetBitCount() >= budget_; }

  void Record() {
    WriteRecordMarker(writer_);
    any_ = true;
  }

  void Removals() {
    if (row_.versions[kVersionRemovals] != s_.current_[kVersionRemovals]) {
      bool reachedEnd = true;
      for (uint32_t h = 0; h < s_.handles_.size(); ++h) {
        if (OverBudget()) {
          reachedEnd = false;
          break;
        }
        RowEntry& entry = row_.entries[h];
        // `removalSent` keeps a row from counting the same removal down twice when an interrupted
        // scan starts again at handle 0.
        if (s_.handles_[h].pendingRemovals == 0 || entry.removalSent) continue;
        // A client that never had the object gets no record, but its row is still counted down
        // below, since the removal waits for every row's turn.
        if (entry.lastSent != kReplNotOnClient) {
          Record();
          EncodeObjectRemoval(writer_, h);
        }
        entry = RowEntry{0, kReplNotOnClient, true};
        s_.CountDownRemoval(h);
      }
      // The row's version moves up only after a full scan; after a budget stop the next batch
      // scans again and passes over the entries already marked.
      if (reachedEnd) row_.versions[kVersionRemovals] = s_.current_[kVersionRemovals];
    }
    WriteSectionEnd(writer_);
  }

  void WorldRemovals() {
    for (uint32_t i = 0; i < s_.worlds_.size(); ++i) {
      WorldRecord& world = s_.worlds_[i];
      if (world.state != kReplRecordRemoved || (world.held & bit_) == 0) continue;
      if (!s_.BundleHeldByRow(rowIndex_, world.worldId)) continue;
      Record();
      EncodeWorldRemoval(writer_, i);
      // The last row to let go retires the record: with `held` 0b0110, row 1 leaves 0b0100 and the
      // world stays in the removed state, then row 2 leaves 0 and it becomes gone.
      world.held &= static_cast<uint16_t>(~bit_);
      if (world.held == 0) world.state = kReplRecordGone;
    }
    WriteSectionEnd(writer_);
  }

  void BundleRemovals() {
    for (BundleRecord& bundle : s_.bundles_) {
      // A bundle whose announced bit is still set for this row is passed over and looked at again
      // in the next batch.
      if (bundle.state != kReplRecordRemoved || (bundle.held & bit_) == 0 || (bundle.announced & bit_) != 0)
        continue;
      Record();
      EncodeBundleRemoval(writer_, bundle.key);
      bundle.held &= static_cast<uint16_t>(~bit_);
      bundle.announced &= static_cast<uint16_t>(~bit_);
      if (bundle.held == 0) bundle.state = kReplRecordGone;
    }
    WriteSectionEnd(writer_);
  }

  void BundleAdditions() {
    for (BundleRecord& bundle : s_.bundles_) {
      // Either bit is enough to keep the bundle from being announced to this row again.
      if (bundle.state != kReplRecordLive || ((bundle.held | bundle.announced) & bit_) != 0) continue;
      BundleAdditionRecord record;
      // No bit is set when the name is not available, so the next batch asks again.
      if (!s_.hooks_->GetBundleName(bundle.key, record.name, kReplBundleNameSize)) continue;
      record.name[kReplBundleNameSize - 1] = '\0';
      Record();
      EncodeBundleAddition(writer_, record);
      // Only the announced bit is set here, not the held bit. Worlds of the bundle wait until
      // BundleHeldByRow agrees.
      bundle.announced |= bit_;
    }
    WriteSectionEnd(writer_);
  }

  void WorldAdditions() {
    for (uint32_t i = 0; i < s_.worlds_.size(); ++i) {
      WorldRecord& world = s_.worlds_[i];
      if (world.state != kReplRecordLive || (world.held & bit_) != 0) continue;
      if (!s_.BundleHeldByRow(rowIndex_, world.worldId)) continue;
      WorldAdditionRecord record;
      record.worldIndex = i;
      record.worldId = world.worldId;
      record.versionId = s_.hooks_->GetWorldVersionId(world.world);
      record.placement = world.world->GetPlacement();
      Record();
      EncodeWorldAddition(writer_, record);
      world.held |= bit_;
      // Noting the current unbind count keeps WorldUpdates, which runs next, from sending an
      // update for a world that has just been added.
      world.versions[rowIndex_] = world.world->GetUnbindCount();
    }
    WriteSectionEnd(writer_);
  }

  void WorldUpdates() {
    for (uint32_t i = 0; i < s_.worlds_.size(); ++i) {
      WorldRecord& world = s_.worlds_[i];
      if (world.state != kReplRecordLive || (world.held & bit_) == 0) continue;
      const uint8_t current = world.world->GetUnbindCount();
      // Testing for inequality, not for a larger value, still notices a change when the 8-bit
      // count wraps from 255 to 0. Several changes between two batches give one record.
      if (world.versions[rowIndex_] == current || !s_.BundleHeldByRow(rowIndex_, world.worldId)) continue;
      Record();
      EncodeWorldUpdate(writer_, i);
      world.versions[rowIndex_] = current;
    }
    WriteSectionEnd(writer_);
  }

  // ---- creations ----

  bool CreationEligible(uint32_t h) const {
    return s_.IsLive(h) && row_.entries[h].lastSent == kReplNotOnClient;
  }

  // The two failures differ in what can cure them: kWaiting may be settled by another creation in
  // this same batch, kUnready depends on the world and cannot be.
  enum class CreateResult { kWritten, kUnready, kWaiting };

  CreateResult TryCreate(uint32_t h) {
    if (!s_.WorldReady(rowIndex_, h)) return CreateResult::kUnready;
    const HandleEntry& handle = s_.handles_[h];
    if (handle.kind == kReplHandleObject) {
      auto* object = static_cast<CEngineObject*>(handle.object);
      if (s_.hooks_->ShouldWaitForCreation(object, rowIndex_, presence_)) return CreateResult::kWaiting;
      Record();
      EncodeCreationHead(writer_, {h, static_cast<uint8_t>(kReplHandleKindObject), handle.serial});
      WriteObjectCreation(h, *object);
    } else {
      // The client finds a body through its owner: the owner's creation goes first.
      const CEngineObject* owner = s_.hooks_->GetRigidBodyOwner(handle.object);
      if (owner != nullptr && !presence_.IsOnClient(owner)) return CreateResult::kWaiting;
      Record();
      EncodeCreationHead(writer_, {h, static_cast<uint8_t>(kReplHandleKindRigidBody), handle.serial});
      s_.hooks_->WriteRigidBodyCreation(handle.object, writer_);
      // A body starts with no pending flags, and the send time marks it as present on the client.
      row_.entries[h] = RowEntry{0, now_, false};
    }
    return CreateResult::kWritten;
  }

  // Writes the creation record and, straight after it, an update record with the object's initial
  // state. The row entry is changed last, because the flags already pending in it go into that
  // update.
  void WriteObjectCreation(uint32_t h, CEngineObject& object) {
    IReplServerHooks& hooks = *s_.hooks_;
    ObjectCreationRecord record;
    record.objectKind = object.GetKind();
    record.objectId = object.objectId;
    record.worldIndex = static_cast<uint32_t>(s_.WorldIndexOf(h));
    const bool named = object.name != nullptr && object.name[0] != '\0';
    record.nameHash = named ? ComputeNameHash(object.name) : 0;
    record.worldId = object.GetWorld()->GetWorldId();
    // The name text and the two resource fields are filled in only for an explicit name; otherwise
    // the record carries just the name hash, which is 0 for an unnamed object.
    record.explicitName = object.HasState(kObjectStateOwnsName) || object.resourceKeyIndex == kNoKeyIndex;
    if (record.explicitName) {
      if (named) {
        size_t i = 0;
        // Stopping one short of the size leaves room for the terminator, so a longer name is cut,
        // not overrun.
        for (; i + 1 < kReplObjectNameSize && object.name[i] != '\0'; ++i) record.name[i] = object.name[i];
        record.name[i] = '\0';
      }
      record.listEntry = object.resourceKeyIndex;
      record.secondValue = object.resourceStringOffset;
    }
    record.hasClassData = hooks.GetClassData(&object, record.classData);
    if (!record.hasClassData) record.classData.InitEmpty();
    if (record.objectKind == kReplKindModelInstance) {
      const char* model = hooks.GetModelFile(&object);
      size_t i = 0;
      for (; model != nullptr && i + 1 < kReplModelFileSize && model[i] != '\0'; ++i)
        record.modelFile[i] = model[i];
      record.modelFile[i] = '\0';
    } else if (record.objectKind == kReplKindWorldModel) {
      record.worldModelIndex = hooks.GetWorldModelIndex(&object);
    }
    // Game data go to a writer of their own because the record needs to know whether there are any
    // before it is encoded.
    CMessageWriter gameData;
    record.hasGameData = hooks.WriteCreationGameData(&object, rowIndex_, gameData);
    if (record.hasGameData) record.gameData = BitsOf(gameData);
    EncodeObjectCreation(writer_, record);

    RowEntry& entry = row_.entries[h];
    const uint32_t pending = InitialCreationFlags(object, hooks) | entry.flags;
    const ReplFilteredFlags filtered = FilterReplFlags(s_.MakeFilterInput(object, pending, row_.local));
    WriteUpdateRecord(writer_, object, filtered.written);
    // The movement bits are put back even though the state was just written, because the movement
    // stream clears them on its own account.
    entry.flags = filtered.sticky | (pending & kMovementOwedFlags);
    // From here on IsOnClient answers true for this object, so a body or child waiting for it can
    // be created later in the same section.
    entry.lastSent = now_;
    entry.removalSent = false;
    // Updates visits only marked handles, so flags left over without a mark would not be looked
    // at.
    if (entry.flags != 0) MarkCandidate(row_, h);
  }

  // Calls `visit` with the handle of every replicated child attached to `parent` (children whose
  // handle is not this table's object are skipped); `visit` recurses for grandchildren.
  template <typename Visit>
  void ForEachChild(const CEngineObject& parent, uint32_t depth, Visit&& visit) {
    const IServerWorldObjects* objects = GetServerWorldObjects();
    // The depth starts at 0 and 8 is refused, so up to eight levels below the first object are
    // followed. This also ends the recursion if attachments form a loop.
    if (objects == nullptr || depth >= kMaxChildDepth) return;
    // Attachments name children by object id, so each is looked up, and its handle is checked
    // against the table before use.
    for (const ObjectAttachment* a = parent.attachments; a != nullptr; a = a->next) {
      const CEngineObject* child = objects->FindObjectById(a->childId);
      if (child == nullptr || child->stateHandle < 0) continue;
      const auto h = static_cast<uint32_t>(child->stateHandle);
      if (h < s_.handles_.size() && s_.handles_[h].object == child) visit(h, *child);
    }
  }

  // Children left behind (waiting or unready) are counted when the pass reaches them.
  void CreateChildren(const CEngineObject& parent, uint32_t depth, uint32_t& created) {
    ForEachChild(parent, depth, [&](uint32_t h, const CEngineObject& child) {
      // Only a child that was written is descended into, so no grandchild goes out beneath a
      // parent still waiting. The budget is not asked here: a parent and its ready children stay
      // together even when they run past it.
      if (CreationEligible(h) && TryCreate(h) == CreateResult::kWritten) {
        ++created;
        CreateChildren(child, depth + 1, created);
      }
    });
  }

  void Creations() {
    if (row_.versions[kVersionCreations] != s_.current_[kVersionCreations]) {
      bool reachedEnd = true;
      uint32_t waiting = 0;
      uint32_t unready = 0;
      // Handles are scanned in number order, but an object may wait for one with a higher number.
      // If body 2 belongs to object 5, the first pass leaves 2 waiting and creates 5, and the
      // second creates 2.
      for (;;) {
        uint32_t created = 0;
        waiting = 0;
        unready = 0;
        reachedEnd = true;
        for (uint32_t h = 0; h < s_.handles_.size(); ++h) {
          if (OverBudget()) {
            reachedEnd = false;
            break;
          }
          if (!CreationEligible(h)) continue;
          switch (TryCreate(h)) {
            case CreateResult::kWritten:
              ++created;
              if (s_.handles_[h].kind == kReplHandleObject) {
                CreateChildren(*static_cast<CEngineObject*>(s_.handles_[h].object), 0, created);
              }
              break;
            case CreateResult::kUnready:
              ++unready;
              break;
            case CreateResult::kWaiting:
              ++waiting;
              break;
          }
        }
        // Another pass pays only if something was created that a waiting object might need. The
        // loop must end, because every repeat has used up at least one eligible handle.
        if (created == 0 || waiting == 0 || !reachedEnd) break;
      }
      // Waiting or unready objects hold the version back, so the next batch scans for them again.
      if (reachedEnd && waiting == 0 && unready == 0) {
        row_.versions[kVersionCreations] = s_.current_[kVersionCreations];
      }
    }
    WriteSectionEnd(writer_);
  }

  // ---- updates ----

  // An entry worth a record for an object on the client; whether its world is there too is
  // asked only when the record is about to be written (that needs the object itself).
  bool UpdateCandidate(uint32_t h) const {
    const RowEntry& entry = row_.entries[h];
    const uint32_t worthy = row_.local ? kLocalUpdateWorthyFlags : kUpdateWorthyFlags;
    return (entry.flags & worthy) != 0 && entry.lastSent != kReplNotOnClient && s_.IsLive(h);
  }

  bool UpdateEligible(uint32_t h) { return UpdateCandidate(h) && WorldReadyCached(h); }

  // Writes the key's update unless it went out already as an attached child or its world is not
  // on the client; false when the budget is spent first.
  bool WriteKey(uint64_t key) {
    // The low half of a key is the handle; the age in the upper half matters only for sorting.
    const auto h = static_cast<uint32_t>(key);
    if (!StillPending(h) || !WorldReadyCached(h)) return true;
    if (OverBudget()) return false;
    WriteUpdateWithChildren(h);
    return true;
  }

  // Objects of one world mostly follow each other: remember the last world's answer.
  bool WorldReadyCached(uint32_t h) {
    const HandleEntry& handle = s_.handles_[h];
    if (handle.kind == kReplHandleObject) {
      const CWorld* world = static_cast<const CEngineObject*>(handle.object)->GetWorld();
      // This cache is used only by the update section, after the world sections have finished.
      // Bodies have no world pointer here and bypass it, and a null world is asked about each
      // time.
      if (world != nullptr && world == cachedWorld_) return cachedReady_;
      cachedWorld_ = world;
      cachedReady_ = s_.WorldReady(rowIndex_, h);
      return cachedReady_;
    }
    return s_.WorldReady(rowIndex_, h);
  }

  // A queued handle may have been written already as an attached child.
  bool StillPending(uint32_t h) const {
    const uint32_t worthy = row_.local ? kLocalUpdateWorthyFlags : kUpdateWorthyFlags;
    return (row_.entries[h].flags & worthy) != 0;
  }

  void WriteUpdate(uint32_t h) {
    const HandleEntry& handle = s_.handles_[h];
    RowEntry& entry = row_.entries[h];
    if (handle.kind != kReplHandleObject) {
      Record();
      EncodeUpdateHead(writer_, h);
      // The hook needs the pending flags, so they are cleared only after the call.
      s_.hooks_->WriteRigidBodyUpdate(handle.object, entry.flags, writer_);
      entry.flags = 0;
      entry.lastSent = now_;
      return;
    }
    auto& object = *static_cast<CEngineObject*>(handle.object);
    // Local rows are encoded on their own because several forms in the record depend on whether
    // the client is remote.
    if (!row_.local) {
      WriteSharedUpdate(h, object, entry);
      return;
    }
    const ReplFilteredFlags filtered = FilterReplFlags(s_.MakeFilterInput(object, entry.flags, row_.local));
    // When the filter leaves nothing to write, the entry keeps its flags and its send time.
    if (filtered.written != 0) WriteOwnUpdate(h, object, entry, filtered);
  }

  // The record encoded straight into this batch.
  void WriteOwnUpdate(uint32_t h, CEngineObject& object, RowEntry& entry, const ReplFilteredFlags& filtered) {
    Record();
    EncodeUpdateHead(writer_, h);
    WriteUpdateRecord(writer_, object, filtered.written);
    entry.flags = filtered.sticky | (entry.flags & kMovementOwedFlags);
    entry.lastSent = now_;
  }

  // A remote row's update: the encoding another remote row made this pass for the same pending
  // flags, or a new one that later rows can copy. Game data are written for each client, so
  // records that carry them are never shared.
  void WriteSharedUpdate(uint32_t h, CEngineObject& object, RowEntry& entry) {
    EncodedUpdate& encoded = s_.encoded_[h];
    // The slot holds one encoding per handle, valid for this epoch and these exact pending flags.
    // A second row with the same flags copies it; a row with other flags encodes anew and replaces
    // it.
    if (encoded.epoch != s_.cacheEpoch_ || encoded.pending != entry.flags) {
      const ReplFilteredFlags filtered = FilterReplFlags(s_.MakeFilterInput(object, entry.flags, false));
      if (filtered.written == 0) return;
      if ((filtered.written & kReplGameData) != 0) return WriteOwnUpdate(h, object, entry, filtered);
      EncodeShared(h, object, entry.flags, filtered, encoded);
    }
    if (encoded.bitCount > kEncodedUpdateWords * 32) {
      // Too long to keep (attachments, long model names): encoded again for each row.
      return WriteOwnUpdate(h, object, entry, {encoded.written, encoded.sticky});
    }
    // The cached words already begin with the record marker, so Record() is not called and only
    // its flag is set here.
    any_ = true;
    writer_.WriteWords(encoded.words, encoded.bitCount);
    entry.flags = encoded.sticky | (entry.flags & kMovementOwedFlags);
    entry.lastSent = now_;
  }

  void EncodeShared(uint32_t h, CEngineObject& object, uint32_t pending, const ReplFilteredFlags& filtered,
                    EncodedUpdate& encoded) {
    s_.encodingsInUse_ = true;
    // The key and the filter result are stored even when the record proves too long. Later rows
    // then see the large bit count and go straight to their own encoding without filtering again.
    encoded.epoch = s_.cacheEpoch_;
    encoded.pending = pending;
    encoded.written = filtered.written;
    encoded.sticky = filtered.sticky;
    CMessageWriter scratch;
    WriteRecordMarker(scratch);
    EncodeUpdateHead(scratch, h);
    WriteUpdateRecord(scratch, object, filtered.written);
    encoded.bitCount = scratch.GetBitCount();
    if (encoded.bitCount > kEncodedUpdateWords * 32) return;
    CMessageReader bits(scratch);
    // Runs once per started word: 70 bits take three reads, at offsets 0, 32 and 64.
    for (uint32_t i = 0; i * 32 < encoded.bitCount; ++i) encoded.words[i] = bits.ReadBits(32);
  }

  void UpdateChildren(const CEngineObject& parent, uint32_t depth) {
    ForEachChild(parent, depth, [&](uint32_t h, const CEngineObject& child) {
      // Stopping at an ineligible child also leaves out its own children at this point; those that
      // are pending have keys of their own in the queue.
      if (!UpdateEligible(h)) return;
      WriteUpdate(h);
      UpdateChildren(child, depth + 1);
    });
  }

  // Children follow their parent without a budget check, and writing them clears their flags, so
  // their queued keys are passed over later.
  void WriteUpdateWithChildren(uint32_t h) {
    WriteUpdate(h);
    const HandleEntry& handle = s_.handles_[h];
    if (handle.kind == kReplHandleObject) {
      const auto& object = *static_cast<const CEngineObject*>(handle.object);
      if (object.attachments != nullptr) UpdateChildren(object, 0);
    }
  }

  void Updates() {
    if (row_.versions[kVersionUpdates] != s_.current_[kVersionUpdates]) {
      // Keys sort oldest first, ties by handle: the complement of the age above the handle.
      auto& keys = s_.candidates_;
      // The key list belongs to the server and is reused for every row, so it must be emptied
      // first.
      keys.clear();
      const uint32_t worthy = row_.local ? kLocalUpdateWorthyFlags : kUpdateWorthyFlags;
      const auto handleCount = static_cast<uint32_t>(s_.handles_.size());
      std::vector<uint64_t>& words = row_.candidates;
      for (uint32_t w = 0; w < words.size(); ++w) {
        uint64_t bits = words[w];
        while (bits != 0) {
          // Bit b of word w stands for handle w * 64 + b: bit 5 of word 2 is handle 133. The loop
          // works on a copy of the word, so marks can be dropped from the original meanwhile.
          const uint32_t h = w * 64 + static_cast<uint32_t>(std::countr_zero(bits));
          bits &= bits - 1;
          // Marks are cleaned up lazily here, when the handle is past the table or has no flags
          // worth a record. A handle that has such flags but is not on the client yet keeps its
          // mark.
          if (h >= handleCount || (row_.entries[h].flags & worthy) == 0) {
            words[w] &= ~(uint64_t{1} << (h & 63));
            continue;
          }
          // An age of 100 gives the upper half 0xFFFFFF9B and an age of 10 gives 0xFFFFFFF5, so
          // the older entry has the smaller key and sorts first.
          if (UpdateCandidate(h)) keys.push_back(uint64_t{~(now_ - row_.entries[h].lastSent)} << 32 | h);
        }
      }
      if (row_.local) {
        // Counts entries whose world is ready, including children already written with their
        // parent. With the server at 40 and three eligible, the row stores 37 and will not match
        // next time; with none it stores 40 and rests.
        uint32_t eligible = 0;
        for (uint64_t key : keys) {
          const auto h = static_cast<uint32_t>(key);
          if (!WorldReadyCached(h)) continue;
          ++eligible;
          if (StillPending(h)) WriteUpdateWithChildren(h);
        }
        // Runs again next frame while anything had pending flags.
        row_.versions[kVersionUpdates] = s_.current_[kVersionUpdates] - eligible;
      } else {
        bool all = true;
        if (std::is_sorted(keys.begin(), keys.end())) {
          // Changes of one age come out of the scan already in order.
          for (uint64_t key : keys) {
            // Stopping leaves the row's version behind, so the next batch builds the queue again
            // from what is still pending.
            if (!WriteKey(key)) {
              all = false;
              break;
            }
          }
        } else {
          // The oldest few first: the budget usually ends the section long before the queue
          // does, so only as many keys as it may take are put in order, a growing slice at a time.
          size_t done = 0;
          // A budget of 12800 bits starts with 200 keys, then takes 800 and 3200; small budgets
          // start with 32.
          size_t slice = std::max<size_t>(32, budget_ / 64);
          while (all && done < keys.size()) {
            const size_t end = done + std::min(slice, keys.size() - done);
            // Sorting covers the whole remainder, not just the slice, so each slice holds the
            // smallest keys left and the overall order continues across slices.
            std::partial_sort(keys.begin() + static_cast<std::ptrdiff_t>(done),
                              keys.begin() + static_cast<std::ptrdiff_t>(end), keys.end());
            for (; done < end; ++done) {
              if (!WriteKey(keys[done])) {
                all = false;
                break;
              }
            }
            slice *= 4;
          }
        }
        if (all) row_.versions[kVersionUpdates] = s_.current_[kVersionUpdates];
      }
    }
    WriteSectionEnd(writer_);
  }

  // The update record of an engine object for the filtered flags.
  void WriteUpdateRecord(CMessageWriter& out, CEngineObject& object, uint32_t written) {
    IReplServerHooks& hooks = *s_.hooks_;
    const uint8_t kind = object.GetKind();
    const bool remote = !row_.local;
    // The record is shared by all writes of this batch, so parts that an earlier object may have
    // filled are emptied here before the flags decide what is filled again.
    ReplObjectUpdate& record = record_;
    record.flags = static_cast<uint16_t>(written & kReplRecordFlags & ~kReplExtensionMarker);
    record.wideFlags = false;
    record.attachments.clear();
    record.trackerBits.InitEmpty();
    record.gameData.InitEmpty();
    const uint32_t engineFlags = object.GetEngineFlags();
    if (UpdateHasModelFile(record.flags, kind)) {
      const char* model = hooks.GetModelFile(&object);
      size_t i = 0;
      for (; model != nullptr && i + 1 < kReplModelFileSize && model[i] != '\0'; ++i)
        record.modelFile[i] = model[i];
      record.modelFile[i] = '\0';
    }
    // Declared outside the branch so that the writer behind `trackerBits` is still alive when the
    // record is encoded at the end.
    CMessageWriter trackers;
    if (UpdateHasTrackers(record.flags, kind)) {
      hooks.WriteTrackers(&object, trackers);
      record.trackerBits = BitsOf(trackers);
    }
    record.engineFlags = engineFlags & kReplEngineFlagMask;
    record.userFlags = object.GetUserFlags();
    const uint32_t argb = object.GetColor32();
    // Opaque white counts as no colour. Otherwise the value is split from the top byte down:
    // 0x80FF4020 gives alpha 128, red 255, green 64 and blue 32.
    record.hasColour = argb != 0xFFFFFFFFu;
    record.alpha = static_cast<uint8_t>(argb >> 24);
    record.red = static_cast<uint8_t>(argb >> 16);
    record.green = static_cast<uint8_t>(argb >> 8);
    record.blue = static_cast<uint8_t>(argb);
    if ((record.flags & kReplAppearance) != 0 &&
        (kind == kReplKindModelInstance || kind == kReplKindWorldModel)) {
      record.renderVariant = hooks.GetRenderVariant(&object) & 3;
    }
    record.scale = object.GetScale();
    if ((record.flags & kReplScale) != 0 && kind == kReplKindModelInstance) {
      record.physicsState = hooks.GetPhysicsState(&object);
      // States 0 to 7 fit in three bits and take the short form.
      record.physicsStateShort = record.physicsState <= 7;
    }
    record.position = object.GetPosition();
    if (UpdateHasRotation(record.flags)) {
      record.rotation = MakeReplRotation(object.GetRotation(), RotationFormFor(engineFlags, remote));
    }
    if ((record.flags & kReplAttachments) != 0) {
      // Offsets are compressed only for a remote client, and only if the object does not opt out
      // by its engine flag; one choice covers all its attachments.
      const bool compressed = remote && (engineFlags & kReplEngineFlagNoCompression) == 0;
      for (const ObjectAttachment* a = object.attachments; a != nullptr; a = a->next) {
        // Attachments beyond the limit are left out of the record, in list order.
        if (record.attachments.size() >= kMaxReplAttachments) break;
        ReplAttachment& out = record.attachments.emplace_back();
        out.childId = a->childId;
        out.value = a->value;
        out.hasOffsetPosition = !IsZero(a->offset.position);
        if (out.hasOffsetPosition) out.offsetPosition = MakeReplVector(a->offset.position, compressed);
        out.hasOffsetRotation = !IsIdentity(a->offset.rotation);
        if (out.hasOffsetRotation) {
          out.offsetRotation = MakeReplRotation(
              a->offset.rotation, compressed ? ReplRotationForm::kCompressed : ReplRotationForm::kFull);
        }
      }
      if (kind == kReplKindModelInstance) hooks.GetAttachValues(&object, record.attachValues);
    }
    record.halfExtents = object.GetHalfExtents();
    record.userValue = object.GetUserValue();
    CMessageWriter gameData;
    // Taken from `written` and not from `record.flags`, which was narrowed to the record's own 16
    // bits above.
    record.hasGameData = (written & kReplGameData) != 0;
    if (record.hasGameData) {
      hooks.WriteUpdateGameData(&object, rowIndex_, gameData);
      record.gameData = BitsOf(gameData);
    }
    EncodeObjectUpdate(out, {kind, engineFlags, remote}, record);
  }

  CObjectReplServer& s_;
  uint32_t rowIndex_;
  Row& row_;
  uint16_t bit_;
  CMessageWriter& writer_;
  uint32_t budget_;
  uint32_t now_;
  Presence presence_;
  bool any_ = false;
  const CWorld* cachedWorld_ = nullptr;
  bool cachedReady_ = false;
  ReplObjectUpdate record_;  // reused: the record is large and mostly unused per write
};

// Gathers what the filter needs to know of an object. `local` is passed in because the table
// itself serves both kinds of row.
ReplFilterInput CObjectReplServer::MakeFilterInput(CEngineObject& object, uint32_t pending,
                                                   bool local) const {
  ReplFilterInput in;
  in.pending = pending;
  in.classFlags = hooks_->GetClassFlags(&object);
  in.objectKind = object.GetKind();
  in.engineFlags = object.GetEngineFlags();
  in.userFlags = object.GetUserFlags();
  in.userValue = object.GetUserValue();
  in.objectState = object.GetState();
  in.local = local;
  return in;
}

bool CObjectReplServer::WriteClientUpdate(uint32_t row, CMessageWriter& writer, uint32_t budgetBits) {
  // An unused row gets nothing at all, not even section ends, so false here differs from a batch
  // that merely had no records.
  if (!IsRowInUse(row)) return false;
  BatchWriter batch(*this, row, writer, budgetBits);
  return batch.Run();
}

}  // namespace qv
