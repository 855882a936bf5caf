#include "engine/server/WorldSave.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/app/gamemodule/ServerShell.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/timer/EngineTimer.h"
#include "engine/core/timer/TimerList.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/net/message/Message.h"
#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/physics/world/EngineCollisionFilter.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/resource/objres/managers/ObjList.h"
#include "engine/server/EngineServer.h"
#include "engine/server/ServerSideServices.h"
#include "engine/server/WorldSaveBytes.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv {

using world_save::FieldReader;
using world_save::FieldWriter;

namespace {

constexpr uint16_t kNoSaveIndex = 0xFFFF;
constexpr uint16_t kLinkEnd = 0xFFFF;
constexpr uint32_t kTrackerStateBytes = 43;
constexpr uint32_t kFilterStateBytes = 132;
constexpr uint32_t kServerMoveFlags = 3;
constexpr uint32_t kSaveReadOwner = 2;
// An attachment in a link record: offset (28 bytes), child index, value.
constexpr uint32_t kLinkAttachmentBytes = 28 + 2 + 4;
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

// A u32 bit count and its bytes, bounded by the stream; false when the stream cannot hold them.
bool ReadBits(FieldReader& in, uint32_t bits, CMessageReader& out) {
  const uint64_t bytes = (static_cast<uint64_t>(bits) + 7) / 8;
  if (bytes > in.Remaining()) {
    in.Fail();
    return false;
  }
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  in.Bytes(data.data(), data.size());
  if (!in.Ok()) return false;
  CMessageReader whole;
  whole.InitFromBytes(data.data(), static_cast<uint32_t>(bytes));
  out.InitRange(whole, 0, bits);
  return true;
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
    // Model instances hold no model file, root offset, trackers or instance values yet: the
    // record carries their neutral values so the layout stays whole.
    out.String("");
    out.Vector(Vec3{0.0f, 0.0f, 0.0f});
    out.Rotation(Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
    out.U8(0);
    out.U32(0);
    out.U32(0);
    out.F32(1.0f);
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

void SaveObjectLinks(FieldWriter& out, CZTServer& server, const CEngineObject& parent) {
  std::vector<std::pair<const ObjectAttachment*, uint16_t>> kept;
  for (const ObjectAttachment* a = parent.attachments; a != nullptr; a = a->next) {
    const CEngineObject* child = server.FindObjectByIndex(a->childId);
    if (child != nullptr && child->saveIndex != kNoSaveIndex) kept.emplace_back(a, child->saveIndex);
  }
  if (kept.empty()) return;
  out.U16(parent.saveIndex);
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
// named like the object.
GameObjectClass* FindRestoreClass(CZTServer& server, CWorld& world, const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  const CObjListEntry* entry = GetObjListMgr().FindEntry(world.GetWorldId(), ComputeNameHash(name));
  if (entry != nullptr) return server.GetClassTable().FindByName(entry->className);
  return server.GetClassTable().FindByName(name);
}

CWorld* FindWorld(CObjectMgr& objects, uint32_t worldId) {
  for (CWorld* world = objects.FirstWorld(); world != nullptr; world = objects.NextWorld(*world)) {
    if (world->GetWorldId() == worldId && !objects.IsReleaseQueued(*world)) return world;
  }
  return nullptr;
}

struct HeaderFields {
  uint32_t endOffset = 0;
  uint32_t worldId = 0;
  uint8_t flags = 0;
  uint16_t listIndex = kNoKeyIndex;
  uint16_t elementIndex = 0;
  uint8_t renderSetting = 0;
  uint8_t renderVariant = 0;
  uint8_t colour[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // red, green, blue, alpha
  Vec3 halfExtents{0.0f, 0.0f, 0.0f};
  Vec3 velocity{0.0f, 0.0f, 0.0f};
  float updateCountdown = 0.0f;
  uint32_t userFlags = 0;
  uint32_t state = 0;
  uint32_t timerId = 0xFFFFFFFFu;
};

// Reads the header up to the kind's own state. False when the stream cannot hold it.
bool ReadHeaderFields(FieldReader& in, HeaderFields& h, ObjectCreateParams& params) {
  const uint64_t start = in.Tell();
  h.endOffset = in.U32();
  if (!in.Ok() || h.endOffset < start + 4 || h.endOffset > start + 4 + in.Remaining()) return false;
  h.worldId = in.U32();
  h.flags = in.U8();
  params.kind = in.U8();
  params.engineFlags = in.U32();
  params.position = in.Vector();
  params.rotation = in.Rotation();
  h.listIndex = in.U16();
  if ((h.flags & kSaveHeaderScale) != 0) params.scale = in.F32();
  if ((h.flags & kSaveHeaderCountdown) != 0) h.updateCountdown = in.F32();
  params.updateCountdown = h.updateCountdown;
  in.String(params.name, sizeof(params.name));
  if (params.kind == kObjectKindWorldModel) {
    h.elementIndex = in.U16();
    h.renderSetting = in.U8();
    params.collisionElement = h.elementIndex;
  } else if (params.kind == kObjectKindModelInstance) {
    in.String(params.modelFile, sizeof(params.modelFile));
    in.Vector();  // root offset: instances keep none yet
    in.Rotation();
    const uint8_t trackers = in.U8();
    if (static_cast<uint64_t>(trackers) * (1 + kTrackerStateBytes) > in.Remaining()) return false;
    std::vector<uint8_t> skipped(kTrackerStateBytes);
    // Instances have no trackers to give a saved state to yet: each record (its id, then its
    // state) is passed over.
    for (uint8_t t = 0; t < trackers; ++t) {
      in.U8();
      in.Bytes(skipped.data(), skipped.size());
    }
    params.listEntryValues[0] = in.U32();
    params.listEntryValues[1] = in.U32();
    in.F32();  // render scalar
    h.renderVariant = in.U8();
  } else if (params.kind != kObjectKindPlain) {
    return false;
  }
  if ((h.flags & kSaveHeaderColour) != 0) {
    for (uint8_t& c : h.colour) c = in.U8();
  }
  if (params.kind != kObjectKindWorldModel) h.halfExtents = in.Vector();
  if ((h.flags & kSaveHeaderVelocity) != 0) h.velocity = in.Vector();
  h.userFlags = in.U32();
  h.state = in.U32();
  if ((h.flags & kSaveHeaderTimer) != 0) h.timerId = in.U32();
  return in.Ok() && in.Tell() <= h.endOffset;
}

// The parts of a made object the creation does not set, then its place, activity and state.
void ApplyHeader(CZTServer& server, CEngineObject& object, const HeaderFields& h, FieldReader& in) {
  if (object.GetKind() == kObjectKindModelInstance) {
    static_cast<CModelInstance&>(object).SetRenderVariant(h.renderVariant);
  } else if (object.GetKind() == kObjectKindWorldModel) {
    static_cast<CWorldModel&>(object).SetRenderSetting(h.renderSetting);
  }
  if ((h.flags & kSaveHeaderColour) != 0) object.SetColorRGBA(h.colour[0], h.colour[1], h.colour[2], h.colour[3]);
  if (object.GetKind() != kObjectKindWorldModel) object.SetExtents(h.halfExtents);
  object.velocity = h.velocity;
  object.updateCountdown = h.updateCountdown;
  object.SetUserFlags(h.userFlags);
  if ((h.flags & kSaveHeaderTimer) != 0 && h.timerId != 0xFFFFFFFFu) {
    object.timer.Assign(server.GetTimerList().FindById(static_cast<int32_t>(h.timerId)));
  }
  if (!object.LoadState(&in.Stream())) in.Fail();
  SetObjectActive(&object, (h.state & kObjectStateInactive) == 0);
  if ((h.state & kObjectStateQueued) != 0) server.GetObjectMgr()->QueueObjectDelete(&object);
  if ((h.state & kStateFromFile) != 0) {
    object.AddState(kStateFromFile);
  } else {
    object.ClearState(kStateFromFile);
  }
  server.MoveObject(&object, object.GetPosition(), kServerMoveFlags);
}

// One header: 0 with the object in `made` (null when it was passed over), else the result that
// ends the restore.
int32_t RestoreObjectHeader(CZTServer& server, FieldReader& in, CEngineObject** made) {
  *made = nullptr;
  HeaderFields h;
  ObjectCreateParams params;
  if (!ReadHeaderFields(in, h, params)) return kRestoreMalformed;

  CWorld* world = FindWorld(*server.GetObjectMgr(), h.worldId);
  GameObjectClass* objectClass = world != nullptr ? FindRestoreClass(server, *world, params.name) : nullptr;
  ISideServices& services = GetServerSideServices();
  IGameInstance* instance = objectClass != nullptr ? services.CreateInstance(objectClass) : nullptr;
  if (instance == nullptr) return in.SeekTo(h.endOffset) ? kRestoreOk : kRestoreMalformed;

  params.world = world;
  params.objectClass = objectClass;
  params.createdByEngine = true;
  params.resourceKey = world->GetResourceKey(h.listIndex);
  if (!instance->ReadCreateRecord(&params, 0)) {
    services.DestroyInstance(instance, objectClass);
    return in.SeekTo(h.endOffset) ? kRestoreOk : kRestoreMalformed;
  }
  // The record's own place and kind: the game may not move a restored object elsewhere.
  CEngineObject* object = nullptr;
  if (!server.CreateObject(instance, objectClass, params, 0, &object)) return kRestoreCreateFailed;
  ApplyHeader(server, *object, h, in);
  *made = object;
  if (!in.Ok() || in.Tell() > h.endOffset) return kRestoreMalformed;
  return in.SeekTo(h.endOffset) ? kRestoreOk : kRestoreMalformed;
}

bool RestoreObjectData(FieldReader& in, CEngineObject* object, uint32_t flags) {
  if (in.U8() != 0) {
    const uint16_t bits = in.U16();
    const uint32_t bytes = (bits + 7u) / 8u;
    if (bytes > in.Remaining()) return false;
    uint8_t data[kReplNodeClassDataBytes] = {};
    if (bytes <= sizeof(data)) {
      in.Bytes(data, bytes);
      ReplicationNode* node = GetReplicationNode(object);
      if (node != nullptr) {
        std::copy(data, data + bytes, node->classData);
        node->classDataBits = bits;
      }
    } else {
      // More than a node holds: passed over.
      std::vector<uint8_t> skipped(bytes);
      in.Bytes(skipped.data(), bytes);
    }
  }
  const uint32_t bits = in.U32();
  CMessageReader reader;
  if (!in.Ok() || !ReadBits(in, bits, reader)) return false;
  if (bits == 0 || object == nullptr || object->gameInstance == nullptr) return true;
  CNetMessageRead* message = MakeSaveRead(reader);
  if (message == nullptr) return true;
  object->gameInstance->OnRestoreWorld(message, static_cast<float>(flags));
  message->Release();
  return true;
}

struct RestoredLink {
  CEngineObject* parent;
  CEngineObject* child;
  RigidTransform offset;
  uint32_t value;
};

bool RestoreObjectLinks(FieldReader& in, const std::vector<CEngineObject*>& objects) {
  std::vector<RestoredLink> links;
  for (;;) {
    const uint16_t parentIndex = in.U16();
    if (!in.Ok()) return false;
    if (parentIndex == kLinkEnd) break;
    const uint16_t count = in.U16();
    if (static_cast<uint64_t>(count) * kLinkAttachmentBytes > in.Remaining()) return false;
    CEngineObject* parent = parentIndex < objects.size() ? objects[parentIndex] : nullptr;
    const size_t first = links.size();
    for (uint16_t i = 0; i < count; ++i) {
      RestoredLink link{};
      link.offset.position = in.Vector();
      link.offset.rotation = in.Rotation();
      const uint16_t childIndex = in.U16();
      link.value = in.U32();
      link.parent = parent;
      link.child = childIndex < objects.size() ? objects[childIndex] : nullptr;
      if (link.parent != nullptr && link.child != nullptr && link.parent != link.child) links.push_back(link);
    }
    // A parent's list is newest first: adding its records back to front rebuilds it as saved.
    std::reverse(links.begin() + static_cast<std::ptrdiff_t>(first), links.end());
  }
  for (const RestoredLink& link : links) {
    if (AddObjectAttachment(link.parent, link.child->objectId, link.value, link.offset) != nullptr) {
      link.child->AddState(kObjectStateAttached);
    }
  }
  return in.Ok();
}

}  // namespace

// ---- timers ----

bool CZTServer::SaveTimers(IStreamOut& stream) {
  return timerList_.Save(stream) && WriteTimerId(stream, gameTimerHandle_);
}

bool CZTServer::LoadTimers(IStreamIn& stream) {
  if (!timerList_.Load(stream)) return false;
  FieldReader in(stream);
  const uint32_t id = in.U32();
  CEngineTimer* game = in.Ok() ? timerList_.FindById(static_cast<int32_t>(id)) : nullptr;
  // The list let go of the old timers, so the old game timer may be gone already; a section that
  // names no game timer still leaves the server one, so its frames go on.
  gameTimerHandle_ = game != nullptr ? game : timerList_.CreateTimer();
  for (CEngineTimer* timer = timerList_.First(); timer != nullptr; timer = timerList_.Next(*timer)) {
    if (!timer->IsAttached()) CTimerList::Link(gameTimer_.TopLevel(), *timer);
  }
  return game != nullptr;
}

// ---- the whole world ----

void SaveWorld(CZTServer& server, IStreamOut& stream, uint32_t flags) {
  if (!stream.CanSeek()) {
    stream.SetError();
    return;
  }
  CObjectMgr& objects = *server.GetObjectMgr();
  objects.ClearSaveIndices();
  const std::vector<CEngineObject*> saved = CollectSavedObjects(objects);
  const size_t count = std::min<size_t>(saved.size(), kNoSaveIndex);
  for (size_t i = 0; i < count; ++i) saved[i]->saveIndex = static_cast<uint16_t>(i);

  FieldWriter out(stream);
  out.U32(kWorldSaveTag);
  if (!server.SaveTimers(stream)) stream.SetError();
  SaveShellData(out, server);
  SavePhysicsState(out, server);
  out.U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) SaveObjectHeader(out, *saved[i]);
  for (size_t i = 0; i < count; ++i) SaveObjectData(out, *saved[i], flags);
  for (size_t i = 0; i < count; ++i) SaveObjectLinks(out, server, *saved[i]);
  out.U16(kLinkEnd);
}

int32_t RestoreWorld(CZTServer& server, IStreamIn& stream, uint32_t flags) {
  FieldReader in(stream);
  if (in.U32() != kWorldSaveTag || !in.Ok()) return kRestoreWrongTag;
  if (!server.LoadTimers(stream)) return kRestoreTimersUnreadable;

  const uint32_t shellBits = in.U32();
  CMessageReader shellReader;
  if (!in.Ok() || !ReadBits(in, shellBits, shellReader)) return kRestoreMalformed;
  if (server.GetServerShell() != nullptr) {
    if (CNetMessageRead* message = MakeSaveRead(shellReader)) {
      server.GetServerShell()->OnRestoreWorld(message);
      message->Release();
    }
  }

  if (server.GetPhysicsSimulation() != nullptr) {
    if (!server.GetPhysicsSimulation()->LoadState(stream)) return kRestoreMalformed;
  } else {
    uint8_t skipped[kFilterStateBytes];
    in.Bytes(skipped, sizeof(skipped));
  }

  const uint32_t count = in.U32();
  // A header takes at least 4 + 4 + 1 + 1 + 4 + 28 + 2 + 2 + 8 bytes.
  constexpr uint32_t kSmallestHeader = 54;
  if (!in.Ok() || count >= kNoSaveIndex || static_cast<uint64_t>(count) * kSmallestHeader > in.Remaining()) {
    return kRestoreMalformed;
  }

  // Index i names the object made from header i; null where a header was passed over.
  std::vector<CEngineObject*> objects(count, nullptr);
  server.GetObjectMgr()->ClearSaveIndices();
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t result = RestoreObjectHeader(server, in, &objects[i]);
    if (result != kRestoreOk) return result;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (objects[i] == nullptr) continue;
    objects[i]->saveIndex = static_cast<uint16_t>(i);
    // Each world's list back in saved order (the restore made them at the active end).
    if (objects[i]->GetWorld() != nullptr) objects[i]->GetWorld()->MoveInList(objects[i], false);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!RestoreObjectData(in, objects[i], flags)) return kRestoreMalformed;
  }
  if (!RestoreObjectLinks(in, objects)) return kRestoreMalformed;

  CObjectMgr& manager = *server.GetObjectMgr();
  for (CWorld* world = manager.FirstWorld(); world != nullptr; world = manager.NextWorld(*world)) {
    GetServerSideServices().NotifyNewObjects(world, 0);
  }
  return kRestoreOk;
}

}  // namespace qv
