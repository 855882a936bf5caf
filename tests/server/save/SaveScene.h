// A real engine server with a game module fake, a world bound to an object resource with
// collision data, and helpers to save its world into bytes and restore bytes into it. Shared by
// the world-save tests and the seed writer of the restore fuzz target.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/physics/shapes/Shapes.h"
#include "engine/physics/system/PhysicsSystem.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/server/EngineServer.h"
#include "engine/server/ServerRuntime.h"
#include "engine/server/WorldSave.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/server/StubServerShell.h"
#include "tests/world/manager/WorldFakes.h"
#include "tests/world/support/WorldPhysicsFixture.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv::test::save {

// A game instance that saves one word and the save flags it was given, then, when it has one, a
// reference to another object.
class SavingInstance final : public FakeInstance {
 public:
  void OnSaveWorld(CNetMessageWrite* message, float flags) override {
    if (onSave) std::exchange(onSave, nullptr)();
    if (word == 0) return;
    message->WriteBits(word, 32);
    message->WriteBits(static_cast<uint32_t>(flags), 8);
    if (link != nullptr) message->WriteObject(link);
  }
  void OnRestoreWorld(CNetMessageRead* message, float flags) override {
    word = message->ReadBits(32);
    savedFlags = message->ReadBits(8);
    restoredWithFlags = flags;
    if (message->BitsLeft() >= 16) link = message->ReadObject();
  }

  CEngineObject* link = nullptr;
  // Game code run once from inside the next save of this object.
  std::function<void()> onSave;
  uint32_t word = 0;
  uint32_t savedFlags = 0;
  float restoredWithFlags = -1.0f;
};

inline GameObjectClassDescriptor Describe(const char* name, uint32_t flags) {
  GameObjectClassDescriptor d = DescriptorFor<SavingInstance>(name);
  d.flags = flags;
  return d;
}

// "Thing" is saved; "Ghost" carries the class flag that keeps its objects out of saves.
inline const GameObjectClassDescriptor kClasses[] = {Describe("Thing", 0), Describe("Ghost", kClassFlagNotSaved)};

class SavingShell final : public StubServerShell {
 public:
  void GetObjectClasses(const GameObjectClassDescriptor** classes, uint32_t* count) override {
    *classes = kClasses;
    *count = 2;
  }
  void OnSaveWorld(CNetMessageWrite* message) override {
    message->WriteBits(shellWord, 32);
    if (link != nullptr) message->WriteObject(link);
  }
  void OnRestoreWorld(CNetMessageRead* message) override {
    restoredWord = message->ReadBits(32);
    shellWord = restoredWord;
    if (message->BitsLeft() >= 16) link = message->ReadObject();
    ++restores;
  }
  CEngineObject* link = nullptr;
  uint32_t shellWord = 0;
  uint32_t restoredWord = 0;
  int restores = 0;
};

class SavingShellSource final : public IServerShellSource {
 public:
  IServerShell* CreateServerShell(void*) override { return &shell; }
  void DestroyServerShell() override {}
  SavingShell shell;
};

inline constexpr const char* kResourceName = "Worlds\\Saved.objres";
inline constexpr float kCrateHalf = 50.0f;

// The collision data of the saved world: one dynamic crate element.
class SaveWorldContent {
 public:
  SaveWorldContent() : resource_(kResourceName, MakeObjRes({}, {})) {
    tools::WorldPhysicsDesc desc;
    const Vec3 half{kCrateHalf, kCrateHalf, kCrateHalf};
    desc.models.push_back(WorldModel(tools::BoxPolygons({-kCrateHalf, -kCrateHalf, -kCrateHalf}, half), 0, half, 1.0f));
    data_ = LoadWorldPhysics(desc, resource_.Hash());
  }
  uint32_t WorldId() const { return resource_.Hash(); }

 private:
  TestObjRes resource_;
  WorldPhysicsPtr data_;
};

// One started server with a loaded world and, when asked, the resource's world.
class SaveServer {
 public:
  explicit SaveServer(const SaveWorldContent* content) {
    server_ = std::make_unique<CZTServer>(&source_);
    EXPECT_TRUE(server_->Start(nullptr));
    EXPECT_EQ(server_->LoadWorld("saved.wld", 0), 0);
    if (content != nullptr) {
      CServerSideScope scope;
      world_ = server_->GetObjectMgr()->CreateWorld(content->WorldId(), 2);
      if (world_ != nullptr) server_->GetRuntime().AttachWorld(world_);
    }
  }
  ~SaveServer() {
    {
      CServerSideScope scope;
      CObjectMgr& objects = *server_->GetObjectMgr();
      if (world_ != nullptr) {
        objects.DeleteWorldObjects(world_);
        objects.ReleaseWorld(world_);
      }
      objects.Update();
    }
    server_.reset();
  }

  // Named like its class unless `name` is given; a model instance shows `model` (object set-up's
  // fallback when null or not to be had).
  CEngineObject* Create(const char* className, uint8_t kind = kObjectKindPlain, const Vec3& position = {},
                        CWorld* world = nullptr, const char* name = nullptr, const char* model = nullptr) {
    CServerSideScope scope;
    ObjectCreateParams params;
    params.objectClass = server_->GetClassTable().FindByName(className);
    std::snprintf(params.name, sizeof(params.name), "%s", name != nullptr ? name : className);
    if (model != nullptr) std::snprintf(params.modelFile, sizeof(params.modelFile), "%s", model);
    params.kind = kind;
    params.position = position;
    params.world = world;
    if (kind == kObjectKindWorldModel) params.collisionElement = 0;
    return server_->CreateGameObject(&params);
  }

  std::vector<uint8_t> Save(uint32_t flags = 0) {
    std::vector<uint8_t> buffer(1 << 20);
    CServerSideScope scope;
    CMemoryStreamOut out(buffer.data(), buffer.size());
    SaveWorld(*server_, out, flags);
    EXPECT_FALSE(out.HasError());
    buffer.resize(out.Tell());
    return buffer;
  }

  int32_t Restore(const std::vector<uint8_t>& bytes, uint32_t flags = 0) {
    StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    CServerSideScope scope;
    return RestoreWorld(*server_, *in, flags);
  }

  // Objects of a world from its active end.
  static std::vector<CEngineObject*> ObjectsOf(CWorld* world) {
    std::vector<CEngineObject*> objects;
    for (CEngineObject* o = world->NextObject(nullptr); o != nullptr; o = world->NextObject(o)) objects.push_back(o);
    return objects;
  }

  CZTServer& Server() { return *server_; }
  CWorld* World() const { return world_; }
  CWorld* MainWorld() const { return server_->GetMainWorld(); }
  SavingShell& Shell() { return source_.shell; }

 private:
  SavingShellSource source_;
  std::unique_ptr<CZTServer> server_;
  CWorld* world_ = nullptr;
};

// When QV_WRITE_FUZZ_SEEDS names a folder, the save is written there as a seed of the restore
// fuzz target (fuzz/server/corpus/restore_world).
inline void WriteFuzzSeed(const char* name, const std::vector<uint8_t>& bytes) {
  const char* folder = std::getenv("QV_WRITE_FUZZ_SEEDS");
  if (folder == nullptr || bytes.empty()) return;
  const std::string path = std::string(folder) + "/" + name;
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

inline SavingInstance* InstanceOf(CEngineObject* object) {
  return object != nullptr ? static_cast<SavingInstance*>(object->gameInstance) : nullptr;
}

}  // namespace qv::test::save
