#include "engine/server/WorldSave.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/app/gamemodule/ServerShell.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/timer/EngineTimer.h"
#include "engine/core/timer/TimerInterface.h"
#include "engine/core/timer/TimerList.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/interface/ZTModelClient.h"
#include "engine/model/physics/ModelPhysics.h"
#include "engine/net/message/Message.h"
#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/net/netmessage/SaveObjectIndex.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/physics/world/EngineCollisionFilter.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/resource/objres/managers/ObjList.h"
#include "engine/server/EngineServer.h"
#include "engine/server/ServerSideServices.h"
#include "engine/server/save/WorldSaveBytes.h"
#include "engine/server/save/WorldSaveParse.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

using world_save::FieldReader;
using world_save::FieldWriter;
using world_save::ParsedWorldSave;
using world_save::SavedLinkRecord;
using world_save::SavedObjectData;
using world_save::SavedObjectHeader;

namespace {

constexpr uint16_t kNoSaveIndex = 0xFFFF;
constexpr uint16_t kLinkEnd = 0xFFFF;
constexpr uint32_t kServerMoveFlags = 3;
constexpr uint32_t kSaveReadOwner = 2;
// Bits a restore takes from the file; the others are the engine's bookkeeping.
constexpr uint16_t kStateFromFile = kObjectStateMoving;

bool IsSaved(const CEngineObject& object) {
  return object.objectClass == nullptr || !object.objectClass->HasFlags(kClassFlagNotSaved);
}

// The server's objects to save, in world and list order.
std::vector<CEngineObject*> CollectSavedObjects(CObjectMgr& objects) {
  std::vector<CEngineObject*> saved;
  for (CWorld* world = objects.FirstWorld(); world != nullptr; world = objects.NextWorld(*world)) {
    for (CEngineObject* object = world->NextObject(nullptr); object != nullptr; object = world->NextObject(object)) {
      if (IsSaved(*object)) saved.push_back(object);
    }
  }
  return saved;
}

// The save indices of one save or restore: index i names objects[i]. Save-kind messages name
// objects through it while the call runs, so game data read back names the objects the restore
// made, whatever ids the server gave them. The map keeps its own numbering: game code run by the
// call may start another save or restore, which renumbers the objects' saveIndex fields.
class SaveIndexMap final : public ISaveObjectIndex {
 public:
  explicit SaveIndexMap(const std::vector<CEngineObject*>& objects) : objects_(objects) { Renumber(); }
  // Takes the numbering from the objects as they stand.
  void Renumber() {
    indices_.clear();
    for (size_t i = 0; i < objects_.size() && i < kNoSaveIndex; ++i) {
      if (objects_[i] != nullptr) indices_.emplace(objects_[i], static_cast<uint16_t>(i));
    }
  }
  uint16_t IndexOf(const CEngineObject* object) const override {
    const auto found = object != nullptr ? indices_.find(object) : indices_.end();
    return found != indices_.end() ? found->second : kNoSaveIndex;
  }
  CEngineObject* ObjectAt(uint16_t index) const override {
    return index < objects_.size() ? objects_[index] : nullptr;
  }

 private:
  const std::vector<CEngineObject*>& objects_;
  std::unordered_map<const CEngineObject*, uint16_t> indices_;
};

// The caller's output as every writer of the save sees it: a write or seek that fails marks the
// output failed, whether or not the output does so itself, so a failure anywhere (the timers,
// a body's record, a header) shows in the one error a save reports.
class StickyErrorOut final : public IStreamOut {
 public:
  explicit StickyErrorOut(IStreamOut& out) : out_(out) {}
  void Release() override {}
  int Write(const void* data, size_t length) override { return Check(out_.Write(data, length)); }
  bool HasError() const override { return out_.HasError(); }
  bool CanSeek() const override { return out_.CanSeek(); }
  int Seek(uint64_t position) override { return Check(out_.Seek(position)); }
  uint64_t Tell() override { return out_.Tell(); }
  void SetError() override { out_.SetError(); }

 private:
  int Check(int result) {
    if (result != 0) out_.SetError();
    return result;
  }
  IStreamOut& out_;
};

// ---- bits of save messages ----

void WriteMessageBits(FieldWriter& out, CNetMessageWrite* message) {
  CNetMessageRead* read = message != nullptr ? message->CreateReadMessage() : nullptr;
  CMessageReader reader;
  if (read != nullptr) reader = read->GetReader();
  const uint32_t bits = reader.GetLength();
  std::vector<uint8_t> bytes((bits + 7) / 8, 0);
  reader.Seek(0);
  reader.ReadData(bytes.data(), bits);
  out.U32(bits);
  out.Bytes(bytes.data(), bytes.size());
  if (read != nullptr) read->Release();
}

// A save read message over the bits (one reference), or null.
CNetMessageRead* MakeSaveRead(const CMessageReader& bits) {
  CNetMessageRead* message = CNetMessageReadSave::Make(bits, kSaveReadOwner);
  if (message != nullptr) message->AddRef();
  return message;
}

// ---- save ----

uint8_t HeaderFlags(const CEngineObject& object) {
  uint8_t flags = 0;
  const Vec3& v = object.velocity;
  if (std::fabs(v.x) > 0.001f || std::fabs(v.y) > 0.001f || std::fabs(v.z) > 0.001f) flags |= kSaveHeaderVelocity;
  if (object.GetColor32() != 0xFFFFFFFFu) flags |= kSaveHeaderColour;
  if (std::fabs(object.GetScale() - 1.0f) > 0.01f) flags |= kSaveHeaderScale;
  if (object.updateCountdown > 0.0f) flags |= kSaveHeaderCountdown;
  if (object.timer.Get() != nullptr) flags |= kSaveHeaderTimer;
  return flags;
}

// The tracker count, then each tracker's id and saved state, in list order (the built-in one
// first). An instance holds at most 32, so the count fits its byte.
void SaveTrackers(FieldWriter& out, const CModelInstance& instance) {
  out.U8(static_cast<uint8_t>(std::min<uint32_t>(instance.GetTrackerCount(), world_save::kMaxSavedTrackers)));
  uint32_t written = 0;
  for (const AnimationTracker& tracker : instance.Trackers()) {
    if (written++ == world_save::kMaxSavedTrackers) break;
    out.U8(tracker.TrackerId());
    if (!tracker.Save(out.Stream())) out.Stream().SetError();
  }
}

void SaveObjectHeader(FieldWriter& out, CEngineObject& object) {
  IStreamOut& stream = out.Stream();
  const uint64_t start = stream.Tell();
  out.U32(0);  // the end offset, patched below
  uint32_t worldId = 0;
  if (object.GetWorld() != nullptr) object.GetWorld()->GetId(&worldId);
  out.U32(worldId);
  const uint8_t flags = HeaderFlags(object);
  out.U8(flags);
  out.U8(object.GetKind());
  out.U32(object.GetEngineFlags());
  out.Vector(object.GetPosition());
  out.Rotation(object.GetRotation());
  out.U16(object.resourceKeyIndex);
  if ((flags & kSaveHeaderScale) != 0) out.F32(object.GetScale());
  if ((flags & kSaveHeaderCountdown) != 0) out.F32(object.updateCountdown);
  out.String(object.name);
  if (object.GetKind() == kObjectKindWorldModel) {
    const auto& model = static_cast<const CWorldModel&>(object);
    out.U16(model.GetElementIndex());
    out.U8(static_cast<uint8_t>(model.GetRenderSetting()));
  } else if (object.GetKind() == kObjectKindModelInstance) {
    const auto& instance = static_cast<const CModelInstance&>(object);
    const CModelFile* file = instance.GetModelFile();
    out.String(file != nullptr && file->Name() != nullptr ? file->Name() : "");
    out.Vector(instance.GetRootMotion().position);
    out.Rotation(instance.GetRootMotion().rotation);
    SaveTrackers(out, instance);
    // The instance keeps no values of its own: the two words stay 0.
    out.U32(0);
    out.U32(0);
    out.F32(instance.GetRenderScalar());
    out.U8(static_cast<uint8_t>(instance.GetRenderVariant()));
  }
  if ((flags & kSaveHeaderColour) != 0) {
    const uint32_t argb = object.GetColor32();
    out.U8(static_cast<uint8_t>(argb >> 16));
    out.U8(static_cast<uint8_t>(argb >> 8));
    out.U8(static_cast<uint8_t>(argb));
    out.U8(static_cast<uint8_t>(argb >> 24));
  }
  if (object.GetKind() != kObjectKindWorldModel) out.Vector(object.GetHalfExtents());
  if ((flags & kSaveHeaderVelocity) != 0) out.Vector(object.velocity);
  out.U32(object.GetUserFlags());
  out.U32(object.GetState());
  if ((flags & kSaveHeaderTimer) != 0) WriteTimerId(stream, object.timer.Get());
  object.SaveState(&stream);

  const uint64_t end = stream.Tell();
  if (stream.Seek(start) != 0) return;
  out.U32(static_cast<uint32_t>(end));
  stream.Seek(end);
}

void SaveObjectData(FieldWriter& out, CEngineObject& object, uint32_t flags) {
  const ReplicationNode* node = GetReplicationNode(&object);
  if (node != nullptr && node->classDataBits > 0) {
    const uint16_t bits = std::min<uint16_t>(node->classDataBits, kReplNodeClassDataBytes * 8);
    out.U8(1);
    out.U16(bits);
    out.Bytes(node->classData, (bits + 7u) / 8u);
  } else {
    out.U8(0);
  }
  CNetMessageWrite* message = CreateSaveWriteMessage();
  if (message != nullptr) message->AddRef();
  if (message != nullptr && object.gameInstance != nullptr) {
    object.gameInstance->OnSaveWorld(message, static_cast<float>(flags));
  }
  WriteMessageBits(out, message);
  if (message != nullptr) message->Release();
}

void SaveObjectLinks(FieldWriter& out, CZTServer& server, const SaveIndexMap& indices,
                     const CEngineObject& parent) {
  std::vector<std::pair<const ObjectAttachment*, uint16_t>> kept;
  for (const ObjectAttachment* a = parent.attachments; a != nullptr; a = a->next) {
    const uint16_t child = indices.IndexOf(server.FindObjectByIndex(a->childId));
    if (child != kNoSaveIndex) kept.emplace_back(a, child);
  }
  if (kept.empty()) return;
  out.U16(indices.IndexOf(&parent));
  out.U16(static_cast<uint16_t>(std::min<size_t>(kept.size(), 0xFFFF)));
  for (size_t i = 0; i < kept.size() && i < 0xFFFF; ++i) {
    out.Vector(kept[i].first->offset.position);
    out.Rotation(kept[i].first->offset.rotation);
    out.U16(kept[i].second);
    out.U32(kept[i].first->value);
  }
}

void SaveShellData(FieldWriter& out, CZTServer& server) {
  CNetMessageWrite* message = CreateSaveWriteMessage();
  if (message != nullptr) message->AddRef();
  if (message != nullptr && server.GetServerShell() != nullptr) server.GetServerShell()->OnSaveWorld(message);
  WriteMessageBits(out, message);
  if (message != nullptr) message->Release();
}

void SavePhysicsState(FieldWriter& out, CZTServer& server) {
  if (server.GetPhysicsSimulation() != nullptr) {
    server.GetPhysicsSimulation()->SaveState(out.Stream());
  } else {
    const CEngineCollisionFilter fresh;
    fresh.SaveState(out.Stream());
  }
}

// ---- restore ----

// The game class of a restored object: its world's object-list entry of its name, else a class
// named like the object, else a class named like the object without a numbered suffix: games
// that make objects at run time name them "<class>_<number>" to keep the names apart.
GameObjectClass* FindRestoreClass(CZTServer& server, CWorld& world, const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  const CObjListEntry* entry = GetObjListMgr().FindEntry(world.GetWorldId(), ComputeNameHash(name));
  if (entry != nullptr) return server.GetClassTable().FindByName(entry->className);
  if (GameObjectClass* named = server.GetClassTable().FindByName(name)) return named;
  const std::string_view whole(name);
  const size_t cut = whole.find_last_of('_');
  if (cut == std::string_view::npos || cut == 0 || cut + 1 == whole.size()) return nullptr;
  for (const char c : whole.substr(cut + 1)) {
    if (c < '0' || c > '9') return nullptr;
  }
  return server.GetClassTable().FindByName(std::string(whole.substr(0, cut)).c_str());
}

CWorld* FindWorld(CObjectMgr& objects, uint32_t worldId) {
  for (CWorld* world = objects.FirstWorld(); world != nullptr; world = objects.NextWorld(*world)) {
    if (world->GetWorldId() == worldId && !objects.IsReleaseQueued(*world)) return world;
  }
  return nullptr;
}

// A reader over `bits` bits of `bytes`.
CMessageReader BitsReader(const std::vector<uint8_t>& bytes, uint32_t bits) {
  CMessageReader whole;
  whole.InitFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  CMessageReader out;
  out.InitRange(whole, 0, bits);
  return out;
}

ObjectCreateParams CreateParamsOf(const SavedObjectHeader& h) {
  ObjectCreateParams params;
  params.kind = h.kind;
  params.engineFlags = h.engineFlags;
  params.position = h.position;
  params.rotation = h.rotation;
  params.scale = h.scale;
  params.updateCountdown = h.updateCountdown;
  static_assert(sizeof(params.name) == sizeof(h.name) && sizeof(params.modelFile) == sizeof(h.modelFile));
  std::memcpy(params.name, h.name, sizeof(params.name));
  if (h.kind == kObjectKindWorldModel) params.collisionElement = h.elementIndex;
  if (h.kind == kObjectKindModelInstance) {
    std::memcpy(params.modelFile, h.modelFile, sizeof(params.modelFile));
    params.listEntryValues[0] = h.values[0];
    params.listEntryValues[1] = h.values[1];
  }
  return params;
}

bool LoadState(AnimationTracker& tracker, const world_save::SavedTracker& saved) {
  StreamInPtr state(CreateMemoryStreamIn(saved.state, sizeof(saved.state)));
  return state && tracker.Load(*state);
}

// The saved state names the clip by its animation id only: the tracker is named by the clip's
// handle in the instance's set again (the game module and the replication know clips by handle),
// then the state is loaded over what naming it started.
void LoadTrackerState(CModelInstance& instance, AnimationTracker& tracker,
                      const world_save::SavedTracker& saved) {
  if (!LoadState(tracker, saved)) return;
  const uint32_t id = tracker.Cursor().animationId;
  for (uint32_t i = 0; id != 0 && i < instance.GetAnimationCount(); ++i) {
    const uint32_t handle = instance.GetAnimationHandle(i);
    if (instance.GetAnimationId(handle) != id) continue;
    if (tracker.SetAnimation(handle, false)) LoadState(tracker, saved);
    return;
  }
}

// The root motion, the trackers (each id but the built-in one added through the server's model
// interface first, whose answer does not matter: the saved state is then loaded into whatever
// tracker has the id), render scalar and variant. The parse checked the record.
void RestoreModelInstance(CModelInstance& instance, const SavedObjectHeader& h) {
  // The parse refused a rotation of (near) zero length; a saved one is made unit again.
  RigidTransform root = h.rootOffset;
  Quaternion& q = root.rotation;
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  q = Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
  instance.SetRootMotion(root);
  for (const world_save::SavedTracker& saved : h.trackers) {
    if (saved.id != AnimationTracker::kBaseTrackerId)
      GetServerModelInterface().AddTracker(&instance, saved.id, true);
    AnimationTracker* tracker = instance.FindTracker(saved.id);
    if (tracker == nullptr) continue;
    LoadTrackerState(instance, *tracker, saved);
  }
  instance.Invalidate();
  instance.SetRenderScalar(h.renderScalar);
  instance.SetRenderVariant(h.renderVariant);
}

// The parts of a made object the creation does not set, its kind's own state (read from the
// stream where the header kept it), then its place, activity and state. False when that state
// does not fit its header.
bool ApplyHeader(CZTServer& server, CEngineObject& object, const SavedObjectHeader& h, IStreamIn& stream) {
  if (object.GetKind() == kObjectKindModelInstance) {
    RestoreModelInstance(static_cast<CModelInstance&>(object), h);
  } else if (object.GetKind() == kObjectKindWorldModel) {
    static_cast<CWorldModel&>(object).SetRenderSetting(h.renderSetting);
  }
  if ((h.flags & kSaveHeaderColour) != 0) object.SetColorRGBA(h.colour[0], h.colour[1], h.colour[2], h.colour[3]);
  if (object.GetKind() != kObjectKindWorldModel) object.SetExtents(h.halfExtents);
  object.velocity = h.velocity;
  object.updateCountdown = h.updateCountdown;
  object.SetUserFlags(h.userFlags);
  if ((h.flags & kSaveHeaderTimer) != 0 && h.timerId != world_save::kNoTimerId) {
    object.timer.Assign(server.GetTimerList().FindById(static_cast<int32_t>(h.timerId)));
  }
  // A record that saved no state of its kind leaves the state as creation made it.
  bool stateFits = h.kindStateOffset == h.endOffset;
  if (!stateFits && object.GetKind() == kObjectKindModelInstance) {
    // The pre-check found the record sound; whether it fits the model bound now (its bodies and
    // states: the file may have changed since the save) shows only here. A state that does not fit
    // is left out as if none had been saved, so the rest of the save still comes back.
    auto& instance = static_cast<CModelInstance&>(object);
    if (h.endOffset - h.kindStateOffset != instance.Physics().SavedStateBytes() ||
        stream.Seek(h.kindStateOffset) != 0 || !object.LoadState(&stream) || stream.HasError()) {
      GetConsoleRepository().Print(
          kConsoleColourWarning, 0,
          "world restore: the saved physics state of model instance \"%s\" does not fit "
          "its model; it keeps the state its creation gave it\n",
          object.name);
    }
    stateFits = true;
  } else if (!stateFits) {
    stateFits = stream.Seek(h.kindStateOffset) == 0 && object.LoadState(&stream) && !stream.HasError() &&
                stream.Tell() <= h.endOffset;
  }
  SetObjectActive(&object, (h.state & kObjectStateInactive) == 0);
  if ((h.state & kObjectStateQueued) != 0) server.GetObjectMgr()->QueueObjectDelete(&object);
  if ((h.state & kStateFromFile) != 0) {
    object.AddState(kStateFromFile);
  } else {
    object.ClearState(kStateFromFile);
  }
  server.MoveObject(&object, object.GetPosition(), kServerMoveFlags);
  return stateFits;
}

// Whether every saved kind state would load: checked before the restore changes anything, so a
// refused save leaves the server as it was.
bool KindStatesLoad(IStreamIn& stream, const ParsedWorldSave& save) {
  for (const SavedObjectHeader& h : save.headers) {
    if (h.kindStateOffset == h.endOffset) continue;
    if (h.kind == kObjectKindWorldModel) {
      if (stream.Seek(h.kindStateOffset) != 0 || !CWorldModel::CheckSavedState(stream) || stream.HasError() ||
          stream.Tell() > h.endOffset) {
        return false;
      }
    } else if (h.kind == kObjectKindModelInstance) {
      if (stream.Seek(h.kindStateOffset) != 0 ||
          !CModelPhysics::CheckSavedState(stream, h.endOffset - h.kindStateOffset)) {
        return false;
      }
    }
  }
  return true;
}

// One header: 0 with the object in `made` (null when it was passed over), else the result that
// ends the restore.
int32_t RestoreObjectHeader(CZTServer& server, IStreamIn& stream, const SavedObjectHeader& h, CEngineObject** made) {
  *made = nullptr;
  ObjectCreateParams params = CreateParamsOf(h);
  CWorld* world = FindWorld(*server.GetObjectMgr(), h.worldId);
  GameObjectClass* objectClass = world != nullptr ? FindRestoreClass(server, *world, params.name) : nullptr;
  ISideServices& services = GetServerSideServices();
  IGameInstance* instance = objectClass != nullptr ? services.CreateInstance(objectClass) : nullptr;
  if (instance == nullptr) return kRestoreOk;

  params.world = world;
  params.objectClass = objectClass;
  params.createdByEngine = true;
  params.resourceKey = world->GetResourceKey(h.listIndex);
  if (!instance->ReadCreateRecord(&params, 0)) {
    services.DestroyInstance(instance, objectClass);
    return kRestoreOk;
  }
  // The record's own place and kind: the game may not move a restored object elsewhere.
  CEngineObject* object = nullptr;
  if (!server.CreateObject(instance, objectClass, params, 0, &object)) return kRestoreCreateFailed;
  *made = object;
  return ApplyHeader(server, *object, h, stream) ? kRestoreOk : kRestoreMalformed;
}

void RestoreObjectData(const SavedObjectData& d, CEngineObject* object, uint32_t flags) {
  if (object == nullptr) return;
  // Class data beyond what a node holds are passed over.
  ReplicationNode* node = GetReplicationNode(object);
  if (d.hasClassData && node != nullptr && d.classData.size() <= kReplNodeClassDataBytes) {
    std::copy(d.classData.begin(), d.classData.end(), node->classData);
    node->classDataBits = d.classDataBits;
  }
  if (d.gameBits == 0 || object->gameInstance == nullptr) return;
  CNetMessageRead* message = MakeSaveRead(BitsReader(d.gameData, d.gameBits));
  if (message == nullptr) return;
  object->gameInstance->OnRestoreWorld(message, static_cast<float>(flags));
  message->Release();
}

struct RestoredLink {
  CEngineObject* parent;
  CEngineObject* child;
  RigidTransform offset;
  uint32_t value;
};

void RestoreObjectLinks(const std::vector<SavedLinkRecord>& records, const std::vector<CEngineObject*>& objects) {
  std::vector<RestoredLink> links;
  for (const SavedLinkRecord& record : records) {
    CEngineObject* parent = record.parent < objects.size() ? objects[record.parent] : nullptr;
    // A parent's list is newest first: adding its records back to front rebuilds it as saved.
    for (auto a = record.attachments.rbegin(); a != record.attachments.rend(); ++a) {
      CEngineObject* child = a->child < objects.size() ? objects[a->child] : nullptr;
      if (parent != nullptr && child != nullptr && parent != child) {
        links.push_back(RestoredLink{parent, child, a->offset, a->value});
      }
    }
  }
  for (const RestoredLink& link : links) {
    // A child has one parent (removing it clears the one record naming it): a file that names a
    // child again, under any parent, gets its first link only.
    if (link.child->HasState(kObjectStateAttached)) continue;
    if (AddObjectAttachment(link.parent, link.child->objectId, link.value, link.offset) != nullptr) {
      link.child->AddState(kObjectStateAttached);
    }
  }
}

}  // namespace

// ---- timers ----

bool CZTServer::SaveTimers(IStreamOut& stream) {
  return timerList_.Save(stream) && WriteTimerId(stream, gameTimerHandle_) &&
         timerList_.SaveTopLevelIds(stream, gameTimer_.TopLevel());
}

bool CZTServer::LoadTimers(IStreamIn& stream) {
  if (!timerList_.Load(stream)) return false;
  FieldReader in(stream);
  const uint32_t id = in.U32();
  CEngineTimer* game = in.Ok() ? timerList_.FindById(static_cast<int32_t>(id)) : nullptr;
  // The timers named at top level join the real clock's ring; the others hang where the list put
  // them, under their parents or nowhere.
  const bool topLevel = game != nullptr && timerList_.LoadTopLevelIds(stream, gameTimer_.TopLevel());
  // The list let go of the old timers, so the old game timer may be gone already; a section that
  // names no game timer, or no sound top level, still leaves the server one on the real clock, so
  // its frames go on.
  gameTimerHandle_ = game != nullptr ? game : timerList_.CreateTimer();
  GetServerTimerInterface().SetMainTimer(gameTimerHandle_);
  if (!topLevel && gameTimerHandle_ != nullptr && !gameTimerHandle_->IsAttached()) {
    CTimerList::Link(gameTimer_.TopLevel(), *gameTimerHandle_);
  }
  return topLevel;
}

// ---- the whole world ----

void SaveWorld(CZTServer& server, IStreamOut& output, uint32_t flags) {
  if (!output.CanSeek()) {
    output.SetError();
    return;
  }
  StickyErrorOut stream(output);
  CObjectMgr& objects = *server.GetObjectMgr();
  objects.ClearSaveIndices();
  std::vector<CEngineObject*> saved = CollectSavedObjects(objects);
  saved.resize(std::min<size_t>(saved.size(), kNoSaveIndex));
  const size_t count = saved.size();
  for (size_t i = 0; i < count; ++i) saved[i]->saveIndex = static_cast<uint16_t>(i);
  SaveIndexMap indices(saved);
  const CSaveObjectIndexScope scope(&indices);

  FieldWriter out(stream);
  out.U32(kWorldSaveTag);
  if (!server.SaveTimers(stream)) stream.SetError();
  SaveShellData(out, server);
  SavePhysicsState(out, server);
  out.U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) SaveObjectHeader(out, *saved[i]);
  for (size_t i = 0; i < count; ++i) SaveObjectData(out, *saved[i], flags);
  for (size_t i = 0; i < count; ++i) SaveObjectLinks(out, server, indices, *saved[i]);
  out.U16(kLinkEnd);
}

int32_t RestoreWorld(CZTServer& server, IStreamIn& stream, uint32_t flags) {
  // Index i names the object made from header i; null where a header was passed over.
  std::vector<CEngineObject*> objects;
  SaveIndexMap indices(objects);
  const CSaveObjectIndexScope scope(&indices);

  // The whole save is read and checked before anything changes.
  ParsedWorldSave save;
  const int32_t parsed = ParseWorldSave(stream, save);
  if (parsed != kRestoreOk) return parsed;
  if (!KindStatesLoad(stream, save)) return kRestoreMalformed;
  if (stream.Seek(save.timersOffset) != 0 || !server.LoadTimers(stream)) return kRestoreTimersUnreadable;
  if (server.GetPhysicsSimulation() != nullptr) {
    if (stream.Seek(save.filterStateOffset) != 0 || !server.GetPhysicsSimulation()->LoadState(stream)) {
      return kRestoreMalformed;
    }
  }

  const size_t count = save.headers.size();
  objects.assign(count, nullptr);
  server.GetObjectMgr()->ClearSaveIndices();
  // An object the server cannot make is passed over like one whose world is missing; the rest of
  // the save still comes back, and the answer is the first such failure.
  int32_t firstFailure = kRestoreOk;
  for (size_t i = 0; i < count; ++i) {
    const int32_t result = RestoreObjectHeader(server, stream, save.headers[i], &objects[i]);
    if (result != kRestoreOk && firstFailure == kRestoreOk) firstFailure = result;
  }
  for (size_t i = 0; i < count; ++i) {
    if (objects[i] == nullptr) continue;
    objects[i]->saveIndex = static_cast<uint16_t>(i);
    // Each world's list back in saved order (the restore made them at the active end).
    if (objects[i]->GetWorld() != nullptr) objects[i]->GetWorld()->MoveInList(objects[i], false);
  }
  indices.Renumber();
  // The shell's data go to the shell once the objects they may name exist.
  if (server.GetServerShell() != nullptr) {
    if (CNetMessageRead* message = MakeSaveRead(BitsReader(save.shellData, save.shellBits))) {
      server.GetServerShell()->OnRestoreWorld(message);
      message->Release();
    }
  }
  for (size_t i = 0; i < count; ++i) RestoreObjectData(save.data[i], objects[i], flags);
  RestoreObjectLinks(save.links, objects);
  stream.Seek(save.end);

  CObjectMgr& manager = *server.GetObjectMgr();
  for (CWorld* world = manager.FirstWorld(); world != nullptr; world = manager.NextWorld(*world)) {
    GetServerSideServices().NotifyNewObjects(world, 0);
  }
  return firstFailure;
}

}  // namespace qv
