// Reading a replication batch: every record is decoded and applied at once; the first record
// that fails ends the batch.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/replication/client/ReplClientBounds.h"
#include "engine/net/replication/client/ReplClientInternal.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"

namespace qv {

// The client's caps and the format's are separate constants. The checks here use the client's, so
// the build stops if the two drift apart.
static_assert(kReplClientMaxHandles == kMaxReplHandles);
static_assert(kReplClientMaxWorlds == kMaxReplWorlds);

// Returns false in every case, so a reader can record its reason and give up in one return
// statement.
bool ReplClientAccess::Fail(CObjectReplClient& client, const char* why) {
  client.lastError_ = why;
  return false;
}

// Null for an unknown id. BuildObject files no object under id 0xFFFF, so such objects are reached
// by handle instead.
CEngineObject* ReplClientAccess::FindById(const CObjectReplClient& client, uint16_t objectId) {
  auto found = client.objectsById_.find(objectId);
  return found == client.objectsById_.end() ? nullptr : found->second;
}

IReplClientWorld& ReplClientAccess::World(CObjectReplClient& client) { return client.world_; }

namespace {

// A client read message over the reader's remaining bits (owner value 1), with one reference.
CNetMessageRead* MessageOverRest(const CMessageReader& reader) {
  // The tail starts at the reader's current position and the reader itself does not move.
  // Positions in the message therefore count from 0, which is what lets ConsumeAndRelease use Tell
  // as the distance to skip.
  CMessageReader tail;
  tail.InitTail(reader, reader.GetPosition());
  tail.Seek(0);
  CNetMessageRead* message = CreateClientReadMessage(tail);
  if (message == nullptr) return nullptr;
  message->SetOwner(1);
  message->AddRef();
  return message;
}

// Moves the reader past what the game module consumed of the message and releases it.
void ConsumeAndRelease(CMessageReader& reader, CNetMessageRead* message) {
  if (message == nullptr) return;
  // The length of game data is not known beforehand: what the game read is the length. With the
  // reader at 100 and a Tell of 37, the next field starts at 137, so a game module that reads too
  // much or too little shifts everything after it.
  reader.Skip(message->Tell());
  message->Release();
}

// A message over a range that the decoder has already cut out of the batch. It is read from its
// start and the batch reader needs no skip afterwards; the caller releases the reference added
// here.
CNetMessageRead* MessageOver(const CMessageReader& bits) {
  CMessageReader copy(bits);
  copy.Seek(0);
  CNetMessageRead* message = CreateClientReadMessage(copy);
  if (message == nullptr) return nullptr;
  message->SetOwner(1);
  message->AddRef();
  return message;
}

// The bundle's key: the name hash of its name with the extension replaced by "objres".
uint32_t BundleKeyOf(const char* name) {
  // The 8 extra bytes hold the seven characters of the suffix and the terminator.
  char keyName[kReplBundleNameSize + 8] = {};
  StrCopy(keyName, name, sizeof(keyName));
  const int extension = FindExtension(keyName);  // just after the dot
  // For "level.pak" the extension starts at 6, so the dot at 5 becomes the terminator and the key
  // is the hash of "level.objres". A name without an extension gets the suffix appended whole.
  if (extension > 0) {
    keyName[extension - 1] = '\0';
  }
  StrAppend(keyName, ".objres", sizeof(keyName));
  return ComputeNameHash(keyName);
}

// Used before a value is bounded, so a NaN or infinite component ends the batch instead of
// reaching the world.
bool FiniteVec(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// The section number is not in the stream: it follows from the loop, so both ends must agree on
// the order and the count. Nothing is rolled back on failure; records applied before the failing
// one stay applied, and the caller learns of it from the false result and the recorded reason.
bool CObjectReplClient::ReadServerBatch(CMessageReader& reader) {
  for (uint32_t section = 0; section < kReplSectionCount; ++section) {
    // A marker precedes each record and a clear one ends the section, so even an empty section
    // takes one marker.
    for (;;) {
      bool more = false;
      if (!ReadRecordMarker(reader, more))
        return ReplClientAccess::Fail(*this, "batch ends inside a section");
      if (!more) break;
      // Starts false so that a section value without a case below ends the batch.
      bool ok = false;
      switch (static_cast<ReplSection>(section)) {
        case ReplSection::kObjectRemovals: {
          uint32_t handle = 0;
          if (!DecodeObjectRemoval(reader, handle))
            return ReplClientAccess::Fail(*this, "bad object removal");
          // ReleaseHandleEntry indexes the table unchecked, so the range and the free state are
          // tested here.
          if (handle >= handles_.size() || handles_[handle].kind == kReplEntryFree) {
            return ReplClientAccess::Fail(*this, "removal of a handle the client does not hold");
          }
          ReleaseHandleEntry(handle);
          ok = true;
          break;
        }
        case ReplSection::kWorldRemovals: {
          uint32_t index = 0;
          if (!DecodeWorldRemoval(reader, index)) return ReplClientAccess::Fail(*this, "bad world removal");
          if (index >= worlds_.size() || worlds_[index] == nullptr) {
            return ReplClientAccess::Fail(*this, "removal of a world the client does not hold");
          }
          CWorld* world = worlds_[index];
          // The slot is emptied first, so the table does not hold the world while it is being
          // freed.
          worlds_[index] = nullptr;
          world_.FreeWorld(world);
          ok = true;
          break;
        }
        case ReplSection::kBundleRemovals: {
          uint32_t key = 0;
          if (!DecodeBundleRemoval(reader, key)) return ReplClientAccess::Fail(*this, "bad bundle removal");
          // A client without a bundle manager fails here in the same way as a manager that
          // refuses.
          if (bundles_ == nullptr || !bundles_->ReleaseBundle(key)) {
            return ReplClientAccess::Fail(*this, "bundle manager refused a release");
          }
          std::erase(bundleKeys_, key);
          ok = true;
          break;
        }
        case ReplSection::kBundleAdditions: {
          BundleAdditionRecord record;
          if (!DecodeBundleAddition(reader, record))
            return ReplClientAccess::Fail(*this, "bad bundle addition");
          if (!IsSafeResourceName(record.name)) return ReplClientAccess::Fail(*this, "unsafe bundle name");
          if (bundles_ == nullptr || !bundles_->AcquireBundle(record.name)) {
            return ReplClientAccess::Fail(*this, "bundle manager refused a bundle");
          }
          // A removal record carries only a key, so the key derived from the name must equal it
          // for the later erase to find this entry.
          const uint32_t key = BundleKeyOf(record.name);
          // A bundle that is added again while held stays listed once.
          if (std::find(bundleKeys_.begin(), bundleKeys_.end(), key) == bundleKeys_.end())
            bundleKeys_.push_back(key);
          ok = true;
          break;
        }
        case ReplSection::kWorldAdditions:
          ok = ReadWorldAddition(reader);
          break;
        case ReplSection::kWorldUpdates:
          ok = ReadWorldUpdate(reader);
          break;
        case ReplSection::kCreations:
          ok = ReadCreation(reader);
          break;
        case ReplSection::kUpdates:
          ok = ReadUpdate(reader);
          break;
      }
      // The record readers have already recorded their reason, so none is set here.
      if (!ok) return false;
    }
  }
  return true;
}

// Frees a handle and whatever it holds. The handle must be inside the table. It serves removals,
// creations over a live handle and failed body creations.
void CObjectReplClient::ReleaseHandleEntry(uint32_t handle) {
  // Works from a copy and frees the slot first, so the handle already reads as free while the body
  // and the object are let go.
  const HandleEntry entry = handles_[handle];
  handles_[handle] = HandleEntry{};
  if (entry.body != nullptr) entry.body->Release();
  // A body entry holds just its reference, which is given back above; the object that owns the
  // body stays.
  if (entry.kind != kReplEntryObject || entry.object == nullptr) return;
  auto found = objectsById_.find(entry.object->objectId);
  // A newer object may have taken over the same id, so the mapping goes only when it still points
  // at this object. This must come before RemoveObject, because the id is read from the object.
  if (found != objectsById_.end() && found->second == entry.object) objectsById_.erase(found);
  world_.RemoveObject(entry.object);
}

// The values are checked before the world is made, so those failures need no cleanup. The table is
// written last, once the world is complete.
bool CObjectReplClient::ReadWorldAddition(CMessageReader& reader) {
  WorldAdditionRecord record;
  if (!DecodeWorldAddition(reader, record)) return ReplClientAccess::Fail(*this, "bad world addition");
  // The cap also limits how far the table can grow below.
  if (record.worldIndex >= kReplClientMaxWorlds)
    return ReplClientAccess::Fail(*this, "world index over the cap");
  if (!FiniteVec(record.placement.position) || !std::isfinite(record.placement.rotation.x) ||
      !std::isfinite(record.placement.rotation.y) || !std::isfinite(record.placement.rotation.z) ||
      !std::isfinite(record.placement.rotation.w)) {
    return ReplClientAccess::Fail(*this, "non-finite world placement");
  }
  RigidTransform placement;
  placement.position = BoundReplPosition(record.placement.position);
  if (!NormaliseReplRotation(record.placement.rotation, placement.rotation)) {
    return ReplClientAccess::Fail(*this, "zero world rotation");
  }
  // A server only re-adds an index after this client was told of its removal.
  if (record.worldIndex < worlds_.size() && worlds_[record.worldIndex] != nullptr) {
    return ReplClientAccess::Fail(*this, "world addition over a held world");
  }
  CWorld* world = world_.CreateWorld(record.worldId);
  if (world == nullptr) return ReplClientAccess::Fail(*this, "no world could be made");
  world->GetPlacement() = placement;
  uint32_t loadedVersion = 0;
  // Versions are compared only when one is reported for the loaded resource. On a mismatch the
  // world is freed before its object list is spawned.
  if (world_.GetLoadedResourceVersion(world, &loadedVersion) && loadedVersion != record.versionId) {
    world_.FreeWorld(world);
    return ReplClientAccess::Fail(*this, "world resource version differs from the server's");
  }
  world_.SpawnObjectList(world);
  if (record.worldIndex >= worlds_.size()) {
    // Grows to the next multiple of the step above the index, with null in the new slots. With a
    // step of 16, index 20 gives (20 / 16 + 1) * 16 = 32, and index 16 also gives 32.
    worlds_.resize((record.worldIndex / kReplClientWorldStep + 1) * kReplClientWorldStep, nullptr);
  }
  worlds_[record.worldIndex] = world;
  return true;
}

// Replaces a held world with a newly made one of the same id, at the same index and placement.
bool CObjectReplClient::ReadWorldUpdate(CMessageReader& reader) {
  uint32_t index = 0;
  if (!DecodeWorldUpdate(reader, index)) return ReplClientAccess::Fail(*this, "bad world update");
  if (index >= worlds_.size() || worlds_[index] == nullptr) {
    return ReplClientAccess::Fail(*this, "update of a world the client does not hold");
  }
  CWorld* old = worlds_[index];
  // The new world is made while the old one still exists, so if this fails the table keeps the old
  // world.
  CWorld* fresh = world_.CreateWorld(old->GetWorldId());
  if (fresh == nullptr) return ReplClientAccess::Fail(*this, "no world could be made");
  world_.SpawnObjectList(fresh);
  fresh->GetPlacement() = old->GetPlacement();
  // The placement has been copied and the table switched before the old world is freed; after that
  // its pointer must not be used.
  worlds_[index] = fresh;
  world_.FreeWorld(old);
  return true;
}

// Claims the handle, then builds either a body or an object behind it. A failed build leaves the
// handle free again.
bool CObjectReplClient::ReadCreation(CMessageReader& reader) {
  CreationHead head;
  if (!DecodeCreationHead(reader, head)) return ReplClientAccess::Fail(*this, "bad creation head");
  if (head.handle >= kReplClientMaxHandles) return ReplClientAccess::Fail(*this, "handle over the cap");
  // A server only names a live handle again after this client emptied its mirror on leaving the
  // world; should one arrive anyway, the old object goes exactly as a removal would take it, so
  // no object is left behind without a handle.
  if (head.handle < handles_.size() && handles_[head.handle].kind != kReplEntryFree) {
    ReleaseHandleEntry(head.handle);
  }
  if (head.handle >= handles_.size()) {
    handles_.resize((head.handle / kReplClientHandleStep + 1) * kReplClientHandleStep);
  }
  // Taken after the resize, which can move the entries and would leave an earlier reference
  // dangling.
  HandleEntry& entry = handles_[head.handle];
  entry.serial = head.serial;
  if (head.kind == kReplHandleKindRigidBody) return ReadBodyCreation(head.handle, reader);
  // Marked as an object before there is one; BuildObject fills in the pointer, and the reset below
  // undoes both the kind and the serial when it fails.
  entry.kind = kReplEntryObject;
  if (!BuildObject(head.handle, reader)) {
    handles_[head.handle] = HandleEntry{};
    return false;
  }
  return true;
}

// Ties the handle to a body that an existing object owns; no body is created here. A missing owner
// or body is not an error: the entry is then kept without a body, so later updates for the handle
// are still accepted.
bool CObjectReplClient::ReadBodyCreation(uint32_t handle, CMessageReader& reader) {
  RigidBodyCreationRecord record;
  if (!DecodeRigidBodyCreation(reader, record)) {
    handles_[handle] = HandleEntry{};
    return ReplClientAccess::Fail(*this, "bad rigid-body creation");
  }
  CEngineObject* owner = nullptr;
  if (record.owner.kind == kReplObjectRefHandle) owner = FindObject(record.owner.handle, record.owner.serial);
  CPhysicsRigidBody* body =
      owner != nullptr ? world_.GetObjectBody(owner, record.hasBodyIndex ? record.bodyIndex : 0) : nullptr;
  HandleEntry& entry = handles_[handle];
  entry.kind = kReplEntryBody;
  entry.object = nullptr;
  if (body == nullptr) {
    // Without a body the state must still be read, or the next record would start in the middle of
    // it.
    if (ReadPhysicsBodyUpdate(reader)) return true;
    handles_[handle] = HandleEntry{};
    return ReplClientAccess::Fail(*this, "bad rigid-body state");
  }
  // The entry keeps its own reference, which ReleaseHandleEntry gives back.
  body->AddRef();
  entry.body = body;
  if (!body->ReadFullUpdate(reader)) {
    // A plain reset would lose the reference taken above, so this failure goes through the full
    // release.
    ReleaseHandleEntry(handle);
    return ReplClientAccess::Fail(*this, "bad or refused rigid-body state");
  }
  return true;
}

// Finds the world, the list entry and its class, makes the game instance, then the object, and
// applies the initial update before the id is filed and the game or shell is told. The caller
// frees the handle when this fails.
bool CObjectReplClient::BuildObject(uint32_t handle, CMessageReader& reader) {
  ObjectCreationRecord record;
  if (!DecodeObjectCreation(reader, record)) return ReplClientAccess::Fail(*this, "bad creation record");

  // The world: the one of the record's index when its id matches, else any held world with the id.
  CWorld* world = nullptr;
  if (record.worldIndex < worlds_.size() && worlds_[record.worldIndex] != nullptr &&
      worlds_[record.worldIndex]->GetWorldId() == record.worldId) {
    world = worlds_[record.worldIndex];
  }
  for (size_t i = 0; world == nullptr && i < worlds_.size(); ++i) {
    if (worlds_[i] != nullptr && worlds_[i]->GetWorldId() == record.worldId) world = worlds_[i];
  }
  if (world == nullptr) return ReplClientAccess::Fail(*this, "creation in a world the client does not hold");

  ObjectCreateParams params;
  params.kind = record.objectKind;
  params.world = world;
  ReplListEntry listEntry;
  bool haveEntry = false;
  // With an explicit name, the name and both list values come from the record, even when no entry
  // is found. With a hash they come from the entry, and an unknown hash leaves them at their
  // defaults.
  if (record.explicitName) {
    StrCopy(params.name, record.name, sizeof(params.name));
    haveEntry = world_.GetListEntry(world, record.listEntry, &listEntry);
    params.listEntryValues[0] = record.listEntry;
    params.listEntryValues[1] = record.secondValue;
  } else if (record.nameHash != 0) {
    haveEntry = world_.FindListEntry(world, record.nameHash, &listEntry);
    if (haveEntry) {
      if (listEntry.name != nullptr) StrCopy(params.name, listEntry.name, sizeof(params.name));
      params.listEntryValues[0] = listEntry.entryIndex;
      params.listEntryValues[1] = listEntry.secondValue;
    }
  }
  // Without a list entry there is no class, and so no game instance is created below.
  GameObjectClass* objectClass = haveEntry ? listEntry.objectClass : nullptr;
  params.objectClass = objectClass;
  if (record.objectKind == kObjectKindModelInstance) {
    if (!IsSafeResourceName(record.modelFile))
      return ReplClientAccess::Fail(*this, "unsafe or empty model file");
    StrCopy(params.modelFile, record.modelFile, sizeof(params.modelFile));
  } else if (record.objectKind == kObjectKindWorldModel) {
    params.collisionElement = record.worldModelIndex;
  }

  IGameInstance* instance = nullptr;
  if (record.hasGameData) {
    // Only the class's own code can tell how long the data is, so without a class the reader could
    // not get past it.
    if (objectClass == nullptr)
      return ReplClientAccess::Fail(*this, "game data for an object without a class");
    CNetMessageRead* gameData = MessageOverRest(reader);
    if (gameData == nullptr) return ReplClientAccess::Fail(*this, "out of message memory");
    instance = world_.CreateGameInstance(objectClass, gameData);
    // Runs before the result is tested, so the message is released on both paths.
    ConsumeAndRelease(reader, gameData);
    if (instance == nullptr) return ReplClientAccess::Fail(*this, "the game refused the creation data");
  } else if (objectClass != nullptr) {
    instance = world_.CreateGameInstance(objectClass, nullptr);
  }

  // The first byte of the initial record tells the object whether position and rotation follow.
  CMessageReader peek(reader);
  // Read from a copy, so ApplyObjectUpdate still starts at this byte. The two flags passed to
  // CreateObject are true when the field is absent.
  const uint32_t firstByte = peek.ReadBits(8);
  CEngineObject* object = world_.CreateObject(
      params, instance, record.objectId, (firstByte & kReplPosition) == 0, (firstByte & kReplRotation) == 0);
  if (object == nullptr) return ReplClientAccess::Fail(*this, "the client could not make the object");
  // The object and its handle entry point at each other before the initial update is applied.
  object->stateHandle = static_cast<int32_t>(handle);
  handles_[handle].object = object;
  if (!ApplyObjectUpdate(object, reader, false)) {
    // The id is not filed yet, so clearing the entry and removing the object undoes everything the
    // tables know of it.
    handles_[handle] = HandleEntry{};
    world_.RemoveObject(object);
    return false;
  }
  // A repeated id moves to the newest object, which is why ReleaseHandleEntry compares pointers
  // before it erases.
  if (record.objectId != 0xFFFF) objectsById_[record.objectId] = object;

  // The decoder has already taken the class data out of the stream. It is handed over only now,
  // when the object has its initial state.
  CNetMessageRead* classData = record.hasClassData ? MessageOver(record.classData) : nullptr;
  if (object->gameInstance != nullptr || instance != nullptr) {
    world_.CompleteGameInstance(object, classData, record.hasGameData);
    object->AddState(kObjectStateTold);
  } else {
    world_.TellShellNewObject(object, classData);
  }
  if (classData != nullptr) classData->Release();
  return true;
}

// The head names a handle without a serial, so the update goes to whatever holds the handle now.
bool CObjectReplClient::ReadUpdate(CMessageReader& reader) {
  uint32_t handle = 0;
  if (!DecodeUpdateHead(reader, handle)) return ReplClientAccess::Fail(*this, "bad update head");
  if (handle >= handles_.size() || handles_[handle].kind == kReplEntryFree) {
    return ReplClientAccess::Fail(*this, "update of a free handle");
  }
  const HandleEntry& entry = handles_[handle];
  if (entry.kind == kReplEntryBody) {
    // A body entry may have no body; its bits are then read all the same to keep the stream
    // aligned.
    const bool read = entry.body != nullptr ? entry.body->ReadUpdate(reader) : ReadPhysicsBodyUpdate(reader);
    return read || ReplClientAccess::Fail(*this, "bad or refused rigid-body update");
  }
  return ApplyObjectUpdate(entry.object, reader, true);
}

// Applies one record, for a creation's initial state as well as for later updates. Decoding is
// finished before anything is applied, but values are checked field by field, so a late failure
// leaves the earlier fields changed.
bool CObjectReplClient::ApplyObjectUpdate(CEngineObject* object, CMessageReader& reader, bool isUpdate) {
  if (object == nullptr) return ReplClientAccess::Fail(*this, "update without an object");
  ObjectUpdateDecodeContext context;
  context.objectKind = object->GetKind();
  // The record's layout depends on the object's kind and current engine flags, so these are taken
  // before SetFlags below can change them.
  context.engineFlags = object->GetEngineFlags();
  context.remote = remoteLink_;
  ReplObjectUpdate record;
  if (!DecodeObjectUpdate(reader, context, record)) return ReplClientAccess::Fail(*this, "bad update record");

  const uint32_t flags = record.flags;
  const uint8_t kind = object->GetKind();
  if (UpdateHasModelFile(flags, kind)) {
    if (!IsSafeResourceName(record.modelFile))
      return ReplClientAccess::Fail(*this, "unsafe or empty model file");
    if (!world_.SetModelFile(object, record.modelFile))
      return ReplClientAccess::Fail(*this, "model file refused");
  }
  if (UpdateHasTrackers(flags, kind)) {
    std::vector<ReplTrackerState> trackers;
    CMessageReader bits(record.trackerBits);
    bits.Seek(0);
    if (!ReadReplTrackerStates(bits, trackers)) return ReplClientAccess::Fail(*this, "bad tracker list");
    // A null result means success; otherwise it is the reason, which becomes the recorded error.
    if (const char* refused = world_.ApplyTrackers(
            object, trackers.data(), static_cast<uint32_t>(trackers.size()), (flags & kReplInitial) != 0)) {
      return ReplClientAccess::Fail(*this, refused);
    }
  }
  if ((flags & kReplFlagWords) != 0) {
    // The server decides the bits inside the mask and the client keeps its own outside it. With a
    // mask of 0x0F, a received 0x35 over a local 0xA2 gives 0x05 | 0xA0 = 0xA5.
    object->SetFlags((record.engineFlags & kReplEngineFlagMask) |
                     (object->GetEngineFlags() & ~kReplEngineFlagMask));
    object->SetUserFlags(record.userFlags);
  }
  if ((flags & kReplAppearance) != 0) {
    if (record.hasColour) {
      object->SetColorRGBA(record.red, record.green, record.blue, record.alpha);
    } else {
      // A missing colour means opaque white, not that the old colour stays.
      object->SetColorRGBA(0xFF, 0xFF, 0xFF, 0xFF);
    }
    world_.NotifyChanged(object, kReplAppearance);
    if (kind == kObjectKindModelInstance || kind == kObjectKindWorldModel) {
      world_.SetRenderVariant(object, record.renderVariant);
      // The first notice went out before the render variant was set, so a second one follows it.
      world_.NotifyChanged(object, kReplAppearance);
    }
  }
  if ((flags & kReplScale) != 0) {
    if (!std::isfinite(record.scale)) return ReplClientAccess::Fail(*this, "non-finite scale");
    world_.SetObjectScale(object, BoundReplScale(record.scale));
    if (kind == kObjectKindModelInstance) {
      // The physics state travels with the scale. 0xFFFF stands for none and becomes -1, while 3
      // stays 3.
      const int32_t state = record.physicsState == 0xFFFF ? -1 : static_cast<int32_t>(record.physicsState);
      world_.SetPhysicsState(object, state);
    }
  }
  if (UpdateHasPosition(flags)) {
    if (!FiniteVec(record.position)) return ReplClientAccess::Fail(*this, "non-finite position");
    world_.SetObjectPosition(object, BoundReplPosition(record.position),
                             (flags & (kReplInitial | kReplInitialPosition)) != 0);
  }
  if (UpdateHasRotation(flags)) {
    Quaternion rotation;
    if (!NormaliseReplRotation(ReplRotationValue(record.rotation), rotation)) {
      return ReplClientAccess::Fail(*this, "zero or non-finite rotation");
    }
    // The initial-position flag counts for the rotation too, but the initial-rotation flag does
    // not count for the position above.
    world_.SetObjectRotation(object, rotation,
                             (flags & (kReplInitial | kReplInitialPosition | kReplInitialRotation)) != 0);
  }
  if ((flags & kReplAttachments) != 0) {
    // The whole list is checked before the old one is dropped: a failing list changes nothing.
    std::vector<std::pair<const ReplAttachment*, RigidTransform>> list;
    // The list points into record.attachments, which must not change until the loop below is done.
    list.reserve(record.attachments.size());
    for (const ReplAttachment& attachment : record.attachments) {
      // One child twice would make every placement of the parent place it twice, and so on down
      // the chain: refused.
      for (const auto& earlier : list) {
        if (earlier.first->childId == attachment.childId)
          return ReplClientAccess::Fail(*this, "attachment list names a child twice");
      }
      RigidTransform offset;
      // An offset part that was not sent keeps its default value.
      if (attachment.hasOffsetPosition) {
        const Vec3 position = ReplVectorValue(attachment.offsetPosition);
        if (!FiniteVec(position)) return ReplClientAccess::Fail(*this, "non-finite attachment offset");
        offset.position = BoundReplPosition(position);
      }
      if (attachment.hasOffsetRotation &&
          !NormaliseReplRotation(ReplRotationValue(attachment.offsetRotation), offset.rotation)) {
        return ReplClientAccess::Fail(*this, "zero or non-finite attachment rotation");
      }
      list.emplace_back(&attachment, offset);
    }
    // No check can fail from here to the end of this block. An empty list gets here too and simply
    // drops the old attachments.
    ClearObjectAttachments(object);
    for (const auto& [attachment, offset] : list) {
      AddObjectAttachment(object, attachment->childId, attachment->value, offset);
    }
    // Sent once after the whole list is in place, so no half-built list is announced.
    world_.NotifyChanged(object, kReplAttachments);
    if (kind == kObjectKindModelInstance) {
      world_.SetModelExtraValues(object, record.attachValues[0], record.attachValues[1]);
    }
  }
  if ((flags & kReplHalfExtents) != 0) {
    if (!FiniteVec(record.halfExtents)) return ReplClientAccess::Fail(*this, "non-finite half extents");
    object->SetExtents(BoundReplHalfExtents(record.halfExtents));
  }
  if ((flags & kReplUserValue) != 0) object->SetUserFlag(record.userValue);
  // Comes last because the game decides where its data ends. By then the engine fields of this
  // record are already applied, so the game sees the updated object.
  if (record.hasGameData) {
    CNetMessageRead* gameData = MessageOverRest(reader);
    if (gameData == nullptr) return ReplClientAccess::Fail(*this, "out of message memory");
    world_.DeliverGameData(object, gameData, isUpdate);
    ConsumeAndRelease(reader, gameData);
  }
  return true;
}

}  // namespace qv
