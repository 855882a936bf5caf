// The client's set-up of model instances (object kind 1) on a client world of its own: the model
// a record names, the engine's fallback, the failure code, the model a server names later, and
// the object's physical size following the model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/client/ClientReplication.h"
#include "engine/client/ClientWorld.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/common/DefaultModelMount.h"

namespace qv::test {
namespace {

constexpr char kFallback[] = "internal\\engine\\default.mdl";

// A one-bone model whose "base" clip gives it the extent.
tools::ModelFileDesc BoxModel(const Vec3& extent) {
  tools::ModelFileDesc desc;
  desc.animation.skeleton.bones = {tools::Bone("root", -1)};
  tools::AnimationClipDesc base;
  base.name = "base";
  base.extent = extent;
  base.keys = {{0, ""}};
  base.channels.resize(1);
  desc.animation.clips = {base};
  return desc;
}

class ClientModelSetupTest : public ::testing::Test {
 protected:
  ClientModelSetupTest() {
    world_.ResetWorldLists();
    world_.BuildQuadTree(50000.0f, 6);
    world_.CreateMainWorld(2);
    defaultModel_.WriteModel("props/crate.mdl", BoxModel({1, 2, 3}));
    defaultModel_.WriteModel("props/barrel.mdl", BoxModel({4, 5, 6}));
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

}  // namespace
}  // namespace qv::test
