// A model instance's part of the world save: its trackers (with their ids and whole state), root
// motion and render scalar come back from a restore, and records that no instance could hold are
// refused before the server changes. The instances bind their model through object set-up, at
// creation and at the restore, from model files mounted on the process's file manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/file/ModelFile.h"
#include "engine/model/interface/ZTModelClient.h"
#include "engine/server/save/WorldSaveParse.h"
#include "tests/common/DefaultModelMount.h"
#include "tests/model/instance/TrackerTestModel.h"
#include "tests/server/save/SaveScene.h"

namespace qv::test::save {
namespace {

constexpr char kWalkerName[] = "walker.mdl";

class ModelInstanceSaveTest : public ::testing::Test {
 protected:
  ModelInstanceSaveTest() { models_.WriteModel(kWalkerName, TrackerModel()); }

  static uint32_t Hash(const char* name) { return GetAnimationEngine()->HashName(name); }

  // A model instance with three trackers a few frames in, root motion and a render scalar.
  CModelInstance* MakeWalker(SaveServer& server) {
    CEngineObject* object =
        server.Create("Thing", kObjectKindModelInstance, Vec3{7, 8, 9}, nullptr, nullptr, kWalkerName);
    if (object == nullptr) return nullptr;
    auto* walker = static_cast<CModelInstance*>(object);
    EXPECT_NE(walker->GetModelFile(), nullptr);
    if (walker->GetModelFile() == nullptr) return nullptr;
    EXPECT_STREQ(walker->GetModelFile()->Name(), kWalkerName);
    CServerSideScope scope;
    IEngineModel& model = GetServerModelInterface();
    EXPECT_EQ(model.SetTrackerAnimation(walker, 255, Hash("walk"), false), kModelOk);
    EXPECT_EQ(model.AddTracker(walker, 3, true), kModelOk);
    EXPECT_EQ(model.SetTrackerAnimation(walker, 3, Hash("wave"), false), kModelOk);
    EXPECT_EQ(model.SetTrackerPlaying(walker, 3, true), kModelOk);
    EXPECT_EQ(model.SetTrackerMask(walker, 3, Hash("upper")), kModelOk);
    EXPECT_EQ(model.SetTrackerWeight(walker, 3, 0.5f), kModelOk);
    EXPECT_EQ(model.AddTracker(walker, 7, false), kModelOk);  // local-only
    EXPECT_EQ(model.SetTrackerAnimation(walker, 7, Hash("lean"), true), kModelOk);
    EXPECT_EQ(model.SetTrackerPlaying(walker, 7, true), kModelOk);
    EXPECT_EQ(model.SetTrackerRate(walker, 7, 0.7f), kModelOk);
    for (int frame = 0; frame < 9; ++frame) walker->PreUpdate(33, nullptr);
    walker->SetRootMotion(RigidTransform(Vec3{1, 2, 3}, Quaternion{0, 0.6f, 0, 0.8f}));
    walker->SetRenderScalar(0.25f);
    return walker;
  }

  // The server's main-world objects go before it does (its pool would otherwise take their trackers
  // without letting go of the clips they name).
  struct RemovedAtEnd {
    explicit RemovedAtEnd(SaveServer& server) : server(server) {}
    ~RemovedAtEnd() {
      CServerSideScope scope;
      for (CEngineObject* o : SaveServer::ObjectsOf(server.MainWorld())) server.Server().RemoveObject(o);
      server.Server().GetObjectMgr()->Update();
    }
    SaveServer& server;
  };

  static CModelInstance* OnlyInstance(SaveServer& server) {
    CModelInstance* found = nullptr;
    for (CEngineObject* o : SaveServer::ObjectsOf(server.MainWorld())) {
      if (o->GetKind() == kObjectKindModelInstance) found = static_cast<CModelInstance*>(o);
    }
    return found;
  }

  static std::string Trackers(const CModelInstance& instance) {
    std::ostringstream out;
    for (const AnimationTracker& t : instance.Trackers()) {
      out << int(t.TrackerId()) << ": clip id " << t.Cursor().animationId << " keys "
          << t.Cursor().previousKey << "/" << t.Cursor().nextKey << " at " << t.Time() << " ms + "
          << t.Remainder() << ", flags " << int(t.Flags()) << ", fade " << t.TransitionTime() << ", rate "
          << t.Rate() << ", weight " << t.Weight() << ", mask " << t.BoneMask() << "\n";
    }
    return out.str();
  }

  static world_save::ParsedWorldSave Parse(const std::vector<uint8_t>& bytes) {
    world_save::ParsedWorldSave parsed;
    StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(world_save::ParseWorldSave(*in, parsed), 0);
    return parsed;
  }

  struct PhysicsStarted {
    PhysicsStarted() { EXPECT_TRUE(CPhysicsSystem::Get().Init()); }
  } physics_;
  ObjResTypesRegistered types_;
  SaveWorldContent content_;
  // The walker's model and the engine's fallback, on the process's file manager (made before the
  // servers, which the tests make, and gone after them).
  DefaultModelMount models_;
};

TEST_F(ModelInstanceSaveTest, TrackersRootMotionAndRenderScalarComeBack) {
  SaveServer a(&content_);
  RemovedAtEnd cleanA(a);
  CModelInstance* walker = MakeWalker(a);
  ASSERT_NE(walker, nullptr);
  ASSERT_EQ(walker->GetTrackerCount(), 3u);
  const std::string trackers = Trackers(*walker);
  const std::vector<uint8_t> bytes = a.Save();
  WriteFuzzSeed("model_instance_trackers", bytes);

  const world_save::ParsedWorldSave parsed = Parse(bytes);
  ASSERT_EQ(parsed.headers.size(), 1u);
  const world_save::SavedObjectHeader& h = parsed.headers[0];
  EXPECT_STREQ(h.modelFile, "walker.mdl");
  ASSERT_EQ(h.trackers.size(), 3u);
  EXPECT_EQ(h.trackers[0].id, 255);
  EXPECT_EQ(h.trackers[1].id, 3);
  EXPECT_EQ(h.trackers[2].id, 7);
  EXPECT_EQ(h.renderScalar, 0.25f);

  SaveServer b(&content_);
  RemovedAtEnd cleanB(b);
  ASSERT_EQ(b.Restore(bytes), 0);
  CModelInstance* restored = OnlyInstance(b);
  ASSERT_NE(restored, nullptr);
  ASSERT_NE(restored->GetModelFile(), nullptr);
  EXPECT_EQ(restored->GetModelFile(), walker->GetModelFile()) << "the restore binds the saved model";
  EXPECT_EQ(Trackers(*restored), trackers);
  EXPECT_EQ(restored->GetRootMotion().position, (Vec3{1, 2, 3}));
  EXPECT_NEAR(restored->GetRootMotion().rotation.y, 0.6f, 1e-6f);
  EXPECT_EQ(restored->GetRenderScalar(), 0.25f);
  for (uint32_t bone = 0; bone < walker->GetBoneCount(); ++bone) {
    SCOPED_TRACE(bone);
    ScaledTransform x, y;
    ASSERT_TRUE(walker->GetBoneTransform(bone, x, false));
    ASSERT_TRUE(restored->GetBoneTransform(bone, y, false));
    ExpectNear(y.position, x.position, 1e-5f);
    ExpectSameTurn(y.rotation, x.rotation, 1e-5f);
  }
  // Both go on alike.
  walker->PreUpdate(50, nullptr);
  restored->PreUpdate(50, nullptr);
  EXPECT_EQ(Trackers(*restored), Trackers(*walker));
  EXPECT_EQ(b.Save(), a.Save());
}

// Each fault is written into a good save at the place the parse found; the restore refuses the
// save with the parse's reason and leaves the server as it was.
TEST_F(ModelInstanceSaveTest, ModelInstanceRecordsNoInstanceCanHoldAreRefusedBeforeAnythingChanges) {
  SaveServer a(&content_);
  RemovedAtEnd cleanA(a);
  ASSERT_NE(MakeWalker(a), nullptr);
  const std::vector<uint8_t> good = a.Save();
  const world_save::ParsedWorldSave parsed = Parse(good);
  ASSERT_EQ(parsed.headers.size(), 1u);
  // The model part: name (u16 length + text), root offset, tracker count, trackers.
  const size_t name = 4 + 4 + 1 + 1 + 4 + 12 + 16 + 2 + 2 + std::strlen("Thing");
  const size_t root = name + 2 + std::strlen("walker.mdl");
  const size_t count = root + 12 + 16;
  const size_t firstTracker = count + 1;
  const size_t trackerRecord = 1 + world_save::kTrackerStateBytes;
  const size_t scalar = firstTracker + 3 * trackerRecord + 8;
  const size_t start = parsed.headers[0].start;
  ASSERT_EQ(good[start + count], 3);

  struct Case {
    const char* what;
    void (*alter)(std::vector<uint8_t>&, size_t start);
    const char* reason;
  };
  static size_t s_count, s_first, s_record, s_root, s_scalar;
  s_count = count, s_first = firstTracker, s_record = trackerRecord, s_root = root, s_scalar = scalar;
  const Case cases[] = {
      {"33 trackers", [](std::vector<uint8_t>& b, size_t at) { b[at + s_count] = 33; },
       "more than 32 trackers"},
      {"a tracker id twice", [](std::vector<uint8_t>& b, size_t at) { b[at + s_first + 2 * s_record] = 3; },
       "twice"},
      {"a root offset at infinity",
       [](std::vector<uint8_t>& b, size_t at) {
         const float inf = std::numeric_limits<float>::infinity();
         std::memcpy(&b[at + s_root], &inf, sizeof inf);
       },
       "root offset"},
      {"a root rotation of zero length",
       [](std::vector<uint8_t>& b, size_t at) { std::memset(&b[at + s_root + 12], 0, 16); }, "root offset"},
      {"a render scalar that is not a number",
       [](std::vector<uint8_t>& b, size_t at) {
         const float nan = std::numeric_limits<float>::quiet_NaN();
         std::memcpy(&b[at + s_scalar], &nan, sizeof nan);
       },
       "render scalar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.alter(bytes, start);
    world_save::ParsedWorldSave refused;
    {
      StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
      ASSERT_EQ(world_save::ParseWorldSave(*in, refused), kRestoreMalformed);
    }
    ASSERT_NE(refused.error, nullptr);
    EXPECT_NE(std::string(refused.error).find(c.reason), std::string::npos) << refused.error;

    SaveServer b(&content_);
    RemovedAtEnd cleanB(b);
    CEngineObject* resident = b.Create("Thing", kObjectKindPlain, Vec3{5, 5, 5});
    ASSERT_NE(resident, nullptr);
    EXPECT_EQ(b.Restore(bytes), kRestoreMalformed);
    EXPECT_EQ(SaveServer::ObjectsOf(b.MainWorld()), std::vector<CEngineObject*>{resident});
    EXPECT_EQ(b.Server().GetObjectCount(), 1u);
  }
}

// A model instance's own state (its bodies' records, follow scale and physics state index) sits at
// the end of its header. What the record alone shows is checked before the server changes: a follow
// scale that is not a number refuses the save and leaves the server as it was. What only the model
// bound at the restore can tell (a state index it lacks) leaves the instance as creation made it
// while the rest of the save comes back.
TEST_F(ModelInstanceSaveTest, AModelInstancesOwnStateIsCheckedBeforeAnythingChanges) {
  SaveServer a(&content_);
  RemovedAtEnd cleanA(a);
  ASSERT_NE(MakeWalker(a), nullptr);
  const std::vector<uint8_t> good = a.Save();
  const world_save::ParsedWorldSave parsed = Parse(good);
  ASSERT_EQ(parsed.headers.size(), 1u);
  const world_save::SavedObjectHeader& h = parsed.headers[0];
  // The walker has no bodies: its state is the follow scale and the state index.
  ASSERT_EQ(h.endOffset - h.kindStateOffset, 8u);
  const size_t scale = h.kindStateOffset;
  const size_t state = h.kindStateOffset + 4;

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int32_t answer;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  uint32_t nanBits;
  std::memcpy(&nanBits, &nan, sizeof nanBits);
  const Case cases[] = {
      {"a follow scale that is not a number", scale, nanBits, kRestoreMalformed},
      {"a state index below none", state, 0xFFFFFFF0u, kRestoreMalformed},
      {"a state index the model lacks", state, 7, kRestoreOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    std::memcpy(&bytes[c.at], &c.value, sizeof c.value);
    SaveServer b(&content_);
    RemovedAtEnd cleanB(b);
    CEngineObject* resident = b.Create("Thing", kObjectKindPlain, Vec3{5, 5, 5});
    ASSERT_NE(resident, nullptr);
    ASSERT_EQ(b.Restore(bytes), c.answer);
    if (c.answer != kRestoreOk) {
      EXPECT_EQ(SaveServer::ObjectsOf(b.MainWorld()), std::vector<CEngineObject*>{resident});
      continue;
    }
    CModelInstance* restored = OnlyInstance(b);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetTrackerCount(), 3u);
    EXPECT_EQ(restored->GetPhysicsState(), kNoPhysicsState);
  }
}

// An instance holds its built-in tracker (255) whatever a save lists, and 31 others at most: a
// record of 32 trackers that does not name the built-in one lists one more than any instance can
// take back, and is refused before the server changes instead of losing a tracker at the restore.
TEST_F(ModelInstanceSaveTest, ThirtyTwoTrackersBesidesTheBuiltInOneAreRefused) {
  SaveServer a(&content_);
  RemovedAtEnd cleanA(a);
  CModelInstance* walker = MakeWalker(a);
  ASSERT_NE(walker, nullptr);
  {
    CServerSideScope scope;
    for (uint8_t id = 10; walker->GetTrackerCount() < kMaxModelTrackers; ++id) {
      ASSERT_EQ(GetServerModelInterface().AddTracker(walker, id, true), kModelOk);
    }
  }
  const std::vector<uint8_t> full = a.Save();
  const world_save::ParsedWorldSave parsed = Parse(full);
  ASSERT_EQ(parsed.headers.size(), 1u);
  ASSERT_EQ(parsed.headers[0].trackers.size(), 32u);
  ASSERT_EQ(parsed.headers[0].trackers[0].id, 255);

  // The built-in tracker's record renamed to an id nothing else has.
  const size_t firstTracker = parsed.headers[0].start + 4 + 4 + 1 + 1 + 4 + 12 + 16 + 2 + 2 +
                              std::strlen("Thing") + 2 + std::strlen("walker.mdl") + 12 + 16 + 1;
  ASSERT_EQ(full[firstTracker], 255);
  std::vector<uint8_t> bytes = full;
  bytes[firstTracker] = 200;
  world_save::ParsedWorldSave refused;
  {
    StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_EQ(world_save::ParseWorldSave(*in, refused), kRestoreMalformed);
  }
  ASSERT_NE(refused.error, nullptr);
  EXPECT_NE(std::string(refused.error).find("trackers"), std::string::npos) << refused.error;
  SaveServer b(&content_);
  RemovedAtEnd cleanB(b);
  EXPECT_EQ(b.Restore(bytes), kRestoreMalformed);
  EXPECT_TRUE(SaveServer::ObjectsOf(b.MainWorld()).empty());

  // The save as written comes back whole.
  SaveServer c(&content_);
  RemovedAtEnd cleanC(c);
  ASSERT_EQ(c.Restore(full), kRestoreOk);
  ASSERT_NE(OnlyInstance(c), nullptr);
  EXPECT_EQ(OnlyInstance(c)->GetTrackerCount(), 32u);
}

}  // namespace
}  // namespace qv::test::save
