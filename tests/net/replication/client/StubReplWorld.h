// A client world for replication tests and fuzz targets: plain engine objects and worlds made
// with new, no owner, no resources. Records every call the tests look at.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/message/Message.h"
#include "engine/net/replication/client/ReplClientWorld.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"

namespace qv::test {

// Keeps a client world in plain vectors so a test can drive the replication client and then
// inspect the result. The client's calls arrive through the overridden methods, which create,
// change or delete real engine objects and worlds and note counts and last arguments in public
// fields. Tests read those fields back, or set some of them beforehand to steer the answers, such
// as refusing new objects. The bundle stub below works the same way with one refusal switch. The
// batch helpers produce input for the client: sections go out in ascending order, each closed by
// an end marker even when it holds no records.
class StubReplWorld final : public IReplClientWorld {
 public:
  ~StubReplWorld() override {
    for (CEngineObject* object : objects) {
      // Objects go before worlds because each may still hold the world pointer given to it in
      // CreateObject. Attachments are cleared first, as in RemoveObject.
      ClearObjectAttachments(object);
      delete object;
    }
    for (CWorld* world : worlds) delete world;
  }

  CWorld* CreateWorld(uint32_t worldId) override {
    auto* world = new CWorld(worldId, nullptr, 3);
    worlds.push_back(world);
    return world;
  }
  void FreeWorld(CWorld* world) override {
    // Taken off the list before deletion, so FindWorldById cannot return it and the destructor
    // does not delete it a second time.
    std::erase(worlds, world);
    ++freedWorlds;
    delete world;
  }
  bool GetLoadedResourceVersion(CWorld* /*world*/, uint32_t* versionId) override {
    // On false, versionId is left unwritten, so a caller may read it only after true.
    if (!resourceLoaded) return false;
    *versionId = loadedVersion;
    return true;
  }
  CWorld* FindWorldById(uint32_t worldId) override {
    for (CWorld* world : worlds) {
      if (world->GetWorldId() == worldId) return world;
    }
    return nullptr;
  }

  // Position and rotation are applied from params whatever the two unnamed flags say. A refused
  // creation returns null and leaves the lists as they were.
  CEngineObject* CreateObject(ObjectCreateParams& params, IGameInstance* instance, uint16_t objectId,
                              bool /*noPosition*/, bool /*noRotation*/) override {
    if (refuseObjects) return nullptr;
    auto* object = new CEngineObject(params.kind);
    object->objectId = objectId;
    object->gameInstance = instance;
    object->SetWorld(params.world);
    object->SetPosition(params.position);
    object->SetRotation(params.rotation);
    // The object keeps only a raw pointer to its name, so the text must outlive it at a fixed
    // address. Appending to a deque does not move existing elements, whereas a growing vector
    // would move short strings and leave earlier names dangling.
    names.emplace_back(params.objectName != nullptr ? params.objectName : params.name);
    object->name = names.back().c_str();
    objects.push_back(object);
    return object;
  }
  void RemoveObject(CEngineObject* object) override {
    // The name string stays in names; only the object leaves the list, so FindByName stops finding
    // it.
    std::erase(objects, object);
    ++removedObjects;
    ClearObjectAttachments(object);
    delete object;
  }
  void SetObjectPosition(CEngineObject* object, const Vec3& position, bool placement) override {
    object->SetPosition(position);
    lastPositionPlacement = placement;
  }
  void SetObjectRotation(CEngineObject* object, const Quaternion& rotation, bool placement) override {
    object->SetRotation(rotation);
    lastRotationPlacement = placement;
  }
  void SetObjectScale(CEngineObject* object, float scale) override { object->SetScale(scale); }
  bool SetModelFile(CEngineObject* /*object*/, const char* fileName) override {
    modelFiles.emplace_back(fileName);
    return true;
  }
  const char* ApplyTrackers(CEngineObject* /*object*/, const ReplTrackerState* trackers, uint32_t count,
                            bool /*initial*/) override {
    // Replaces the previous list instead of adding to it, so a count of zero leaves it empty while
    // trackerUpdates still rises.
    lastTrackers.assign(trackers, trackers + count);
    ++trackerUpdates;
    return nullptr;
  }
  void OnServerTime(uint32_t milliseconds) override { serverTime = milliseconds; }
  // Every object owns `body` (none by default) as its body 0.
  CPhysicsRigidBody* GetObjectBody(CEngineObject* owner, uint16_t bodyIndex) override {
    return owner != nullptr && bodyIndex == 0 ? body : nullptr;
  }

  // Returns the first match in creation order, skipping objects without a name, or null if none
  // matches.
  CEngineObject* FindByName(const std::string& name) const {
    for (CEngineObject* object : objects) {
      if (object->name != nullptr && name == object->name) return object;
    }
    return nullptr;
  }

  std::vector<CWorld*> worlds;
  std::vector<CEngineObject*> objects;
  CPhysicsRigidBody* body = nullptr;
  std::deque<std::string> names;  // stable storage for object names
  std::vector<std::string> modelFiles;
  std::vector<ReplTrackerState> lastTrackers;
  uint32_t trackerUpdates = 0;
  uint32_t freedWorlds = 0;
  uint32_t removedObjects = 0;
  uint32_t serverTime = 0;
  bool resourceLoaded = false;
  uint32_t loadedVersion = 0;
  bool refuseObjects = false;
  bool lastPositionPlacement = false;
  bool lastRotationPlacement = false;
};

class StubBundles final : public IReplBundleManager {
 public:
  bool AcquireBundle(const char* name) override {
    // Recorded before the answer is chosen, so refused requests show up too.
    acquired.emplace_back(name);
    return !refuse;
  }
  bool ReleaseBundle(uint32_t key) override {
    released.push_back(key);
    return !refuse;
  }
  std::vector<std::string> acquired;
  std::vector<uint32_t> released;
  bool refuse = false;
};

// Writes a batch section by section: Begin starts a record in the given section (closing the ones
// before it), Finish closes the rest.
class BatchWriter {
 public:
  void Begin(ReplSection section) {
    // Sections must come in ascending order, since section_ only grows. From a fresh writer, a
    // section of value 2 gets two end markers and then the record marker; a second record there
    // gets just its marker.
    while (section_ < static_cast<uint32_t>(section)) {
      WriteSectionEnd(writer_);
      ++section_;
    }
    WriteRecordMarker(writer_);
  }
  CMessageWriter& Raw() { return writer_; }
  CMessageReader Finish() {
    // Leaves section_ at kReplSectionCount, so a repeated call writes no further end markers.
    while (section_ < kReplSectionCount) {
      WriteSectionEnd(writer_);
      ++section_;
    }
    return CMessageReader(writer_);
  }

 private:
  CMessageWriter writer_;
  uint32_t section_ = 0;
};

// A batch that adds world record 0 (id `worldId`) and two objects in it on handles 0 and 1: a
// plain object (id `firstObjectId`, named "o0") and a model instance (the next id, "o1").
inline void WriteWorldAndTwoObjects(CMessageWriter& writer, uint32_t worldId, uint16_t firstObjectId) {
  for (uint32_t section = 0; section < kReplSectionCount; ++section) {
    if (section == static_cast<uint32_t>(ReplSection::kWorldAdditions)) {
      WriteRecordMarker(writer);
      EncodeWorldAddition(writer, WorldAdditionRecord{0, worldId, 1, {}});
    }
    if (section == static_cast<uint32_t>(ReplSection::kCreations)) {
      for (uint8_t kind : {kObjectKindPlain, kObjectKindModelInstance}) {
        WriteRecordMarker(writer);
        EncodeCreationHead(writer, CreationHead{kind, kReplHandleKindObject, 1});
        ObjectCreationRecord record;
        record.objectKind = kind;
        // The kind doubles as offset and name digit: with a first id of 10, kind 0 gives id 10 and
        // "o0", kind 1 gives id 11 and "o1".
        record.objectId = static_cast<uint16_t>(firstObjectId + kind);
        record.worldId = worldId;
        record.explicitName = true;
        record.name[0] = 'o';
        record.name[1] = static_cast<char>('0' + kind);
        record.modelFile[0] = 'm';
        EncodeObjectCreation(writer, record);
        ReplObjectUpdate update;
        update.flags = kReplInitial | kReplInitialPosition;
        if (kind == kObjectKindModelInstance) {
          // Only the model instance carries tracker bits, so the flag and the bits are set
          // together.
          update.flags |= kReplTrackersComplete;
          CMessageWriter trackers;
          trackers.WriteBits(0, 1);  // an empty tracker list
          update.trackerBits = CMessageReader(trackers);
        }
        EncodeObjectUpdate(writer, ObjectUpdateEncodeContext{kind, 0, false}, update);
      }
    }
    WriteSectionEnd(writer);
  }
}

}  // namespace qv::test
