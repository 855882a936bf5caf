// The client's set-up of model instances (object kind 1) on a client world of its own: the model
// a record names, the engine's fallback, the failure code, the model a server names later (also
// through the replication stream, with hostile names), and the object's physical size following
// the model.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/client/ClientReplication.h"
#include "engine/client/ClientWorld.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/net/replication/movement/ObjectUpdates.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/common/DefaultModelMount.h"
#include "tests/net/replication/client/StubReplWorld.h"

namespace qv::test {
namespace {

constexpr char kFallback[] = "internal\\engine\\default.mdl";

// A one-bone model whose "base" clip gives it the extent, and a clip of its own when named.
tools::ModelFileDesc BoxModel(const Vec3& extent, const char* ownClip = nullptr) {
  tools::ModelFileDesc desc;
  desc.animation.skeleton.bones = {tools::Bone("root", -1)};
  tools::AnimationClipDesc base;
  base.name = "base";
  base.extent = extent;
  base.keys = {{0, ""}, {500, ""}};
  base.channels.resize(1);
  desc.animation.clips = {base};
  if (ownClip != nullptr) {
    base.name = ownClip;
    desc.animation.clips.push_back(base);
  }
  return desc;
}

class ClientModelSetupTest : public ::testing::Test {
 protected:
  ClientModelSetupTest() {
    world_.ResetWorldLists();
    world_.BuildQuadTree(50000.0f, 6);
    world_.CreateMainWorld(2);
    defaultModel_.WriteModel("props/crate.mdl", BoxModel({1, 2, 3}, "open"));
    defaultModel_.WriteModel("props/barrel.mdl", BoxModel({4, 5, 6}, "roll"));
  }
  ~ClientModelSetupTest() override {
    while (CEngineObject* object = world_.GetMainWorld()->FirstObject()) world_.RemoveObjectNow(object);
    world_.ReleaseMainWorld();
    world_.UpdateObjectManager();
  }

  static ObjectCreateParams Record(const char* model) {
    ObjectCreateParams record;
    record.kind = kObjectKindModelInstance;
    std::strncpy(record.modelFile, model, sizeof(record.modelFile) - 1);
    return record;
  }
  CModelInstance* Create(const char* model, int32_t* result = nullptr) {
    ObjectCreateParams record = Record(model);
    record.world = world_.GetMainWorld();
    CEngineObject* object = nullptr;
    const int32_t answer = world_.CreateObject(nullptr, nullptr, record, &object);
    if (result != nullptr) *result = answer;
    return answer == 0 ? static_cast<CModelInstance*>(object) : nullptr;
  }
  static std::string Shown(const CModelInstance* instance) {
    return instance->GetModelFile() != nullptr ? instance->GetModelFile()->Name() : "(none)";
  }

  DefaultModelMount defaultModel_;
  CClientWorld world_;
};

TEST_F(ClientModelSetupTest, CreationBindsTheNamedModelOrTheFallbackAndTheSizeFollows) {
  const struct {
    const char* record;
    const char* shown;
    Vec3 halfExtents;
  } cases[] = {
      {"props\\crate.mdl", "props\\crate.mdl", {1, 2, 3}},
      {"props\\missing.mdl", kFallback, {0, 0, 0}},
      {"", kFallback, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    CModelInstance* instance = Create(c.record);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(Shown(instance), c.shown);
    EXPECT_EQ(instance->GetHalfExtents(), c.halfExtents);
    const CModelFile* file = instance->GetModelFile();
    EXPECT_EQ(file->RefCount(), 1u);
    world_.RemoveObjectNow(instance);
    EXPECT_EQ(file->RefCount(), 0u) << "removal detaches the model";
  }
}

// Slot 90 and a server's model change: the model shown already is kept as it plays; another
// replaces it, and the size follows.
TEST_F(ClientModelSetupTest, ALaterRecordKeepsTheShownModelOrReplacesIt) {
  CModelInstance* instance = Create("props\\crate.mdl");
  ASSERT_NE(instance, nullptr);
  const CModelFile* crate = instance->GetModelFile();
  ASSERT_NE(instance->AddTracker(3), nullptr);

  EXPECT_EQ(world_.InitObjectFromCreateRecord(instance, Record("PROPS\\CRATE.MDL")), 0);
  EXPECT_EQ(instance->GetModelFile(), crate);
  EXPECT_NE(instance->FindTracker(3), nullptr) << "the shown model was bound again";

  EXPECT_EQ(world_.InitObjectFromCreateRecord(instance, Record("props\\barrel.mdl")), 0);
  EXPECT_EQ(Shown(instance), "props\\barrel.mdl");
  EXPECT_EQ(instance->GetHalfExtents(), (Vec3{4, 5, 6}));

  CClientReplWorld replicated(world_);
  EXPECT_TRUE(replicated.SetModelFile(instance, "props\\crate.mdl"));
  EXPECT_EQ(instance->GetModelFile(), crate);
  EXPECT_EQ(instance->GetHalfExtents(), (Vec3{1, 2, 3}));
  EXPECT_EQ(crate->RefCount(), 1u);
}

// A server's render variant and physics state for a mirrored model instance: the variant is taken
// as sent; a physics state the client's copy of the model does not have is left alone (the model's
// physics would index its state table with it).
TEST_F(ClientModelSetupTest, AServersRenderVariantIsTakenAndAnUnknownPhysicsStateIgnored) {
  CModelInstance* instance = Create("props\\crate.mdl");
  ASSERT_NE(instance, nullptr);
  CClientReplWorld replicated(world_);
  replicated.SetRenderVariant(instance, 3);
  EXPECT_EQ(instance->GetRenderVariant(), 3u);
  for (const int32_t state : {0, 1, 7, -2, INT32_MIN}) {
    replicated.SetPhysicsState(instance, state);
    EXPECT_EQ(instance->GetPhysicsState(), -1) << state;
  }
}

// With no fallback to be had the client's set-up answers 1: creation leaves nothing, and an
// instance without a model stays without one.
TEST_F(ClientModelSetupTest, WithoutTheFallbackSetUpAnswers1) {
  CModelInstance* bare = Create("");
  ASSERT_NE(bare, nullptr);
  bare->DetachModelFile();
  defaultModel_.Withdraw();

  int32_t result = 0;
  EXPECT_EQ(Create("props\\missing.mdl", &result), nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(world_.GetMainWorld()->FirstObject(), bare);
  EXPECT_EQ(world_.GetMainWorld()->NextObject(bare), nullptr);

  EXPECT_EQ(world_.InitObjectFromCreateRecord(bare, Record("props\\missing.mdl")), 1);
  EXPECT_EQ(bare->GetModelFile(), nullptr);
  CClientReplWorld replicated(world_);
  EXPECT_FALSE(replicated.SetModelFile(bare, "props\\missing.mdl"));
}

// The physical size follows the scale: at creation, on a later change above 0.01, through a
// server's scale and an attachment; engine flag 0x2 or 0x400 keeps the size the game gave.
TEST_F(ClientModelSetupTest, ThePhysicalSizeFollowsTheScale) {
  ObjectCreateParams record = Record("props\\crate.mdl");
  record.world = world_.GetMainWorld();
  record.scale = 2.0f;
  CEngineObject* object = nullptr;
  ASSERT_EQ(world_.CreateObject(nullptr, nullptr, record, &object), 0);
  EXPECT_EQ(object->GetHalfExtents(), (Vec3{2, 4, 6}));

  world_.SetObjectScale(object, 2.005f);  // within 0.01: nothing changes
  EXPECT_EQ(object->GetScale(), 2.0f);
  EXPECT_EQ(object->GetHalfExtents(), (Vec3{2, 4, 6}));
  world_.SetObjectScale(object, 0.5f);
  EXPECT_EQ(object->GetHalfExtents(), (Vec3{0.5f, 1, 1.5f}));
  CClientReplWorld replicated(world_);
  replicated.SetObjectScale(object, 3.0f);
  EXPECT_EQ(object->GetHalfExtents(), (Vec3{3, 6, 9}));

  for (const uint32_t keep : {0x2u, 0x400u}) {
    object->SetFlags(keep);
    const Vec3 given{7, 7, 7};
    object->SetExtents(given);
    world_.SetObjectScale(object, object->GetScale() + 1.0f);
    EXPECT_EQ(object->GetHalfExtents(), given) << keep;
  }
}

// A mirrored model instance fed by batches a server could send, through the client's real
// replication service.
class ClientModelChangeTest : public ClientModelSetupTest {
 protected:
  static constexpr uint32_t kWorldId = 0x77;
  static constexpr uint16_t kObjectId = 9;

  ~ClientModelChangeTest() override { replication_.Delete(); }

  static uint32_t Hash(const char* clip) { return GetAnimationEngine()->HashName(clip); }
  static TrackerState Playing(uint8_t id, const char* clip) {
    TrackerState t;
    t.id = id;
    t.animation = Hash(clip);
    t.animationResolved = true;
    t.flags = kTrackerFlagPlaying | kTrackerFlagLooping;
    t.timeMs = 100;
    t.blendSlot = 255;
    return t;
  }
  static CMessageReader TrackerBits(std::span<const TrackerState> trackers) {
    CMessageWriter writer;
    WriteTrackerList(trackers, writer);
    return CMessageReader(writer);
  }

  bool Read(BatchWriter& batch) {
    CMessageReader reader = batch.Finish();
    return replication_.GetMirror().ReadServerBatch(reader);
  }

  // When QV_WRITE_FUZZ_SEEDS names a folder, the batch is written there as a seed of the client
  // world's batch fuzz target (fuzz/net/replication/client/corpus/read_server_batch_world): its
  // first byte 0 (a local link, one batch), then the batch's bits.
  static void WriteBatchSeed(const char* name, CMessageReader batch) {
    const char* folder = std::getenv("QV_WRITE_FUZZ_SEEDS");
    if (folder == nullptr) return;
    std::vector<uint8_t> bytes = {0};
    while (batch.GetBitsLeft() >= 8) bytes.push_back(static_cast<uint8_t>(batch.ReadBits(8)));
    if (batch.GetBitsLeft() != 0) bytes.push_back(static_cast<uint8_t>(batch.ReadBits(batch.GetBitsLeft())));
    if (FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
  }

  // The world and, on handle 0, a model instance showing `model` with the trackers listed.
  CModelInstance* Mirror(const char* model, std::span<const TrackerState> trackers,
                         const char* seed = nullptr) {
    BatchWriter batch;
    batch.Begin(ReplSection::kWorldAdditions);
    EncodeWorldAddition(batch.Raw(), WorldAdditionRecord{0, kWorldId, 1, {}});
    batch.Begin(ReplSection::kCreations);
    EncodeCreationHead(batch.Raw(), CreationHead{0, kReplHandleKindObject, 1});
    ObjectCreationRecord record;
    record.objectKind = kObjectKindModelInstance;
    record.objectId = kObjectId;
    record.worldId = kWorldId;
    std::snprintf(record.modelFile, sizeof(record.modelFile), "%s", model);
    EncodeObjectCreation(batch.Raw(), record);
    ReplObjectUpdate update;
    update.flags = kReplInitial | kReplInitialPosition | kReplTrackersComplete;
    update.trackerBits = TrackerBits(trackers);
    EncodeObjectUpdate(batch.Raw(), ObjectUpdateEncodeContext{kObjectKindModelInstance, 0, false}, update);
    CMessageReader reader = batch.Finish();
    if (seed != nullptr) WriteBatchSeed(seed, reader);
    EXPECT_TRUE(replication_.GetMirror().ReadServerBatch(reader)) << replication_.GetMirror().GetLastError();
    return static_cast<CModelInstance*>(world_.FindObjectById(kObjectId));
  }

  // An update of handle 0 naming the model, with the tracker list when one is given.
  bool ChangeModel(const char* model, std::span<const TrackerState> trackers = {}) {
    BatchWriter batch;
    batch.Begin(ReplSection::kUpdates);
    EncodeUpdateHead(batch.Raw(), 0);
    ReplObjectUpdate update;
    update.flags = kReplModelFile;
    std::snprintf(update.modelFile, sizeof(update.modelFile), "%s", model);
    if (!trackers.empty()) {
      update.flags |= kReplTrackersUpdate;
      update.trackerBits = TrackerBits(trackers);
    }
    EncodeObjectUpdate(batch.Raw(), ObjectUpdateEncodeContext{kObjectKindModelInstance, 0, false}, update);
    return Read(batch);
  }

  static std::string TrackerClips(const CModelInstance& instance) {
    std::string out;
    for (const AnimationTracker& t : instance.Trackers()) {
      out += std::to_string(t.TrackerId()) + (t.AnimationHandle() == Hash("base")   ? ":base "
                                              : t.AnimationHandle() == Hash("open") ? ":open "
                                              : t.AnimationHandle() == Hash("roll") ? ":roll "
                                                                                    : ":other ");
    }
    return out;
  }

  CClientReplication replication_{world_};
};

// The model comes first in a record, its trackers after it: the list that comes with a new model
// plays on that model, and a tracker whose clip only the old model had is left out. A new model
// without a list keeps only the main tracker, as the server's own instance does; a model the
// client cannot load shows the fallback.
TEST_F(ClientModelChangeTest, ANewModelIsBoundBeforeItsTrackersAndTheSizeFollows) {
  const TrackerState onCrate[] = {Playing(255, "base"), Playing(3, "open")};
  CModelInstance* instance = Mirror("props\\crate.mdl", onCrate, "model_instance_trackers");
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(Shown(instance), "props\\crate.mdl");
  EXPECT_EQ(TrackerClips(*instance), "255:base 3:open ");

  const TrackerState onBarrel[] = {Playing(255, "roll"), Playing(3, "open"), Playing(4, "roll")};
  ASSERT_TRUE(ChangeModel("props\\barrel.mdl", onBarrel)) << replication_.GetMirror().GetLastError();
  EXPECT_EQ(Shown(instance), "props\\barrel.mdl");
  EXPECT_EQ(instance->GetHalfExtents(), (Vec3{4, 5, 6}));
  EXPECT_EQ(TrackerClips(*instance), "255:roll 4:roll ") << "the barrel cannot play \"open\"";

  ASSERT_TRUE(ChangeModel("props\\crate.mdl")) << replication_.GetMirror().GetLastError();
  EXPECT_EQ(Shown(instance), "props\\crate.mdl");
  EXPECT_EQ(instance->GetHalfExtents(), (Vec3{1, 2, 3}));
  ASSERT_EQ(instance->GetTrackerCount(), 1u);
  EXPECT_EQ(instance->Trackers().First()->TrackerId(), 255);

  ASSERT_TRUE(ChangeModel("props\\missing.mdl")) << replication_.GetMirror().GetLastError();
  EXPECT_EQ(Shown(instance), kFallback);
}

// A server's model name is outside input. Names that would reach past the game's mounts (a ".."
// part, an absolute path, a drive) and names longer than a create record holds are refused, through
// the stream and at the world service alike, even where a file of that name exists; the instance
// keeps its model and trackers.
TEST_F(ClientModelChangeTest, HostileModelNamesAreRefusedAndChangeNothing) {
  // A model beside a mounted folder, one ".." above it.
  TempTestFolder outside;
  outside.MakeFolder("game");
  {
    std::string why;
    const tools::ModelFileBytes secret = tools::WriteModelFile(BoxModel({9, 9, 9}), &why);
    ASSERT_FALSE(secret.file.empty()) << why;
    outside.WriteFile("secret.mdl", std::string(secret.file.begin(), secret.file.end()));
  }
  struct Mounted {
    explicit Mounted(const std::string& folder) : mount(GetFileMgr().Mount(folder.c_str())) {}
    ~Mounted() {
      if (mount != nullptr) GetFileMgr().Unmount(mount);
    }
    FileMount* mount;
  } game(outside.Engine("game"));
  ASSERT_NE(game.mount, nullptr);
  const TrackerState onCrate[] = {Playing(255, "base"), Playing(3, "open")};
  CModelInstance* instance = Mirror("props\\crate.mdl", onCrate);
  ASSERT_NE(instance, nullptr);
  const std::string trackers = TrackerClips(*instance);

  struct Case {
    std::string name;
    bool fitsTheWire;  // the stream can carry it (at most 254 characters)
  };
  const Case cases[] = {
      {"..\\secret.mdl", true},
      {"props\\..\\..\\secret.mdl", true},
      {outside.Engine("secret.mdl"), true},
      {outside.Native("secret.mdl"), true},
      {"C:\\secret.mdl", true},
      // Longer than the record holds: cut, it could name another model than the server's.
      {"props\\" + std::string(250, 'x') + ".mdl", false},
      {std::string(400, 'a') + ".mdl", false},
  };
  CClientReplWorld service(world_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(service.SetModelFile(instance, c.name.c_str()));
    if (c.fitsTheWire) {
      EXPECT_FALSE(ChangeModel(c.name.c_str()));
    }
    EXPECT_EQ(Shown(instance), "props\\crate.mdl");
    EXPECT_EQ(TrackerClips(*instance), trackers);
  }

  EXPECT_TRUE(service.SetModelFile(instance, "props\\barrel.mdl"));
  EXPECT_EQ(Shown(instance), "props\\barrel.mdl");
}

}  // namespace
}  // namespace qv::test
