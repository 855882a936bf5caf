// Property-track data made from a description's clips. The sample game's character is the fixture:
// its model (with the gear as child) loads, its clips made into property tracks import into the
// model's animation set, and evaluating them gives each bone the place the description's move and
// turn lines (or, without them, the bind) give it, with the key strings at their keys.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/engineanim/EngineAnimationImpl.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/NameHash.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelFileCache.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/tools/ToolProcess.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"
#include "tools/anix/AnixFromAnimation.h"
#include "tools/model/ModelDescription.h"
#include "tools/model/files/MemoryFileMgr.h"

namespace qv {
namespace {

// Checks property tracks by building them in memory from the sample character's description and
// evaluating them through the real engine. The fixture loads the model, which brings its gear, and
// Import then hands the tracks to the process-wide table and binds them to the model's animation
// set. From there a test asks Plan for a clip's binding, 0 for bone poses or 1 for key strings,
// and evaluates it at a time or over a range. The last two tests need no fixture: one covers
// refused descriptions, the other compares the command-line tool's output with Tracks().
constexpr char kCharacter[] = "models\\character.mdl";
constexpr char kGear[] = "models\\character_gear.mdl";
constexpr float kPi = 3.14159265f;

std::string ReadSample(const char* file) {
  std::ifstream in(std::string(QV_SAMPLE_MODELS) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << file;
  return text.str();
}

std::vector<uint8_t> Model(const char* file) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(tools::BuildModelFile(ReadSample(file), {}, bytes, error)) << file << ": " << error;
  return bytes;
}

// Only the animation part of the model description goes into the tracks. The data set name
// "character" has to stay the same as the one hashed into dataSet_, or the import would look for
// another set.
std::vector<uint8_t> Tracks() {
  tools::ModelFileDesc model;
  std::string error;
  EXPECT_TRUE(tools::BuildModelFileDesc(ReadSample("character.modeldesc"), model, error)) << error;
  tools::AnixFileDesc anix;
  EXPECT_TRUE(tools::BuildAnixFromAnimation(model.animation, "character", anix, error)) << error;
  std::string why;
  std::vector<uint8_t> bytes = tools::WriteAnixFile(anix, &why);
  EXPECT_FALSE(bytes.empty()) << why;
  return bytes;
}

Quaternion Turn(char axis, float degrees) {
  // A quaternion holds half the angle, so degrees become radians by pi / 360 instead of pi / 180.
  // Turn('z', 90) has a half angle of 45 degrees and gives z = w = 0.7071.
  const float half = degrees * kPi / 360.0f;
  const float s = std::sin(half);
  return {axis == 'x' ? s : 0.0f, axis == 'y' ? s : 0.0f, axis == 'z' ? s : 0.0f, std::cos(half)};
}

class SampleCharacter : public ::testing::Test {
 protected:
  // The loader and both files have to be in place before FindOrLoad, because loading the character
  // also opens its gear.
  void SetUp() override {
    engine_.SetLoader(&loader_);
    files_.Serve(kCharacter, Model("character.modeldesc"));
    files_.Serve(kGear, Model("character_gear.modeldesc"));
    cache_ = std::make_unique<CModelFileCache>(&files_, &engine_);
    file_ = cache_->FindOrLoad(kCharacter);
  }
  // Undoes the setup in reverse: the set drops the imported tracks before their table entry is
  // released, and the file goes before its cache. The null checks serve tests that never call
  // Import.
  void TearDown() override {
    if (set_ != nullptr) set_->RemoveEngineAnimation(dataSet_);
    // The table belongs to the process, so without this the entry would outlive the fixture and
    // still be there for the next test.
    if (entry_ != nullptr) GetEngineAnimationImpl().Table().ReleaseAccepted(entry_, entry_->Generation());
    if (file_ != nullptr) file_->Release();
    cache_.reset();
    // loader_ is declared after engine_ and so is destroyed first; detaching it keeps the engine
    // from holding a pointer to a dead loader.
    engine_.SetLoader(nullptr);
  }

  // Takes the character's tracks into the process's table and imports them into the model's set.
  void Import() {
    const std::vector<uint8_t> bytes = Tracks();
    // The table is given a block from the engine's allocator, not the vector's memory, which ends
    // with this function. The test does not free the block itself; it only releases the entry.
    auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    entry_ = GetEngineAnimationImpl().Table().Accept(block, static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(entry_, nullptr);
    set_ = engine_.GetAnimationSet(engine_.HashName(kCharacter));
    ASSERT_NE(set_, nullptr);
    ASSERT_TRUE(set_->ImportEngineAnimation(dataSet_));
  }
  // Null when the model has no such clip, so callers check the plan before evaluating it.
  const TrackEvaluationPlan* Plan(const char* clip, int which) {
    const QualifiedAnimation* record = engine_.FindQualifiedAnimation(QualifiedAnimationId(kCharacter, clip));
    return record != nullptr ? record->Binding(which) : nullptr;
  }

  AnimationEngineImpl engine_;
  tools::MemoryAnimationLoader loader_;
  tools::MemoryFileMgr files_;
  std::unique_ptr<CModelFileCache> cache_;
  CModelFile* file_ = nullptr;
  AnimationSet* set_ = nullptr;
  CAnimationData* entry_ = nullptr;
  const uint32_t dataSet_ = ComputeNameHash("character");
};

TEST_F(SampleCharacter, LoadsWithItsGearAndARagdoll) {
  ASSERT_NE(file_, nullptr);
  EXPECT_EQ(files_.OpenCount(kGear), 1u);
  const AnimationSet* set = engine_.GetAnimationSet(engine_.HashName(kCharacter));
  ASSERT_NE(set, nullptr);
  for (const char* clip : {"walk", "idle", "wave"}) EXPECT_NE(set->GetAnimationId(ComputeNameHash(clip)), 0u) << clip;
  EXPECT_EQ(file_->PhysicsRootBone(), 0) << "the pelvis, bone 0, carries the instance";
  EXPECT_EQ(file_->BodyCount(), 11u);
  // Ten constraints are just enough to join eleven bodies into one tree.
  EXPECT_EQ(file_->ConstraintCount(), 10u);
  const ModelPhysicsState* ragdoll = file_->FindPhysicsState("Ragdoll", nullptr);
  ASSERT_NE(ragdoll, nullptr);
  // In the "Ragdoll" state the bodies are all simulated and none is pulled towards the animation.
  for (uint32_t b = 0; b < file_->BodyCount(); ++b) {
    EXPECT_TRUE(ragdoll->entries[b].enabled) << b;
    EXPECT_EQ(ragdoll->entries[b].followStrength, 0.0f) << b;
  }
}

// Bones at 32 bytes each in the import's pose: "Pos" at 0, "Rotation" at 16.
struct BonePose {
  Vec3 position;
  // Fills the 12 bytes of position up to 16, where the import puts the rotation. The evaluation
  // writes into an array of these as plain memory, so the layout has to match exactly.
  float pad;
  Quaternion rotation;
};

TEST_F(SampleCharacter, ItsTracksGiveTheDescribedPoses) {
  ASSERT_NE(file_, nullptr);
  Import();
  const Skeleton* skeleton = engine_.GetSkeleton(engine_.HashName(kCharacter));
  ASSERT_NE(skeleton, nullptr);
  // The description's values, bone place relative to its parent; bones a clip leaves alone keep
  // their bind offset and no turn.
  const struct {
    const char* clip;
    uint32_t time;
    const char* bone;
    Vec3 position;
    Quaternion rotation;
  } rows[] = {
      {"walk", 0, "pelvis", {0, -2, 0}, {}},
      {"walk", 0, "thigh_l", {-10, -4, 0}, Turn('x', -25)},
      {"walk", 500, "shin_l", {0, -44, 0}, Turn('x', 20)},
      {"walk", 625, "shin_l", {0, -44, 0}, Turn('x', 45)},
      {"walk", 250, "upperarm_r", {18, 14, 0}, Turn('x', 0)},
      {"walk", 875, "forearm_r", {0, -28, 0}, Turn('x', -15)},
      {"walk", 375, "chest", {0, 20, 0}, {}},
      {"idle", 1000, "head", {0, 28, 0}, Turn('y', 10)},
      {"idle", 1000, "pelvis", {0, -1, 0}, {}},
      {"idle", 500, "upperarm_l", {-18, 14, 0}, Turn('z', -7)},
      // Half way between two keys: the position half way.
      {"walk", 125 + 62, "pelvis", {0, 1, 0}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.clip) + " " + row.bone + " at " + std::to_string(row.time));
    const TrackEvaluationPlan* plan = Plan(row.clip, 0);
    ASSERT_NE(plan, nullptr);
    std::vector<BonePose> pose(skeleton->BoneCount());
    // The same time for both ends samples the pose at a single instant.
    ASSERT_EQ(GetEngineAnimation()->EvaluateRange(plan, row.time, row.time, nullptr, pose.data()), 0);
    // The bone count stands for "not found"; the check after the loop then stops the test before
    // pose is read past its end.
    uint32_t bone = skeleton->BoneCount();
    for (uint32_t b = 0; b < skeleton->BoneCount(); ++b) {
      if (std::string(skeleton->BoneName(b)) == row.bone) bone = b;
    }
    ASSERT_LT(bone, skeleton->BoneCount());
    const BonePose& got = pose[bone];
    // Positions are stored in steps of 0.05, rotations in 15-bit parts.
    EXPECT_NEAR(got.position.x, row.position.x, 0.06f);
    // The tolerance lies just above one storage step. It also takes up the small gap in the row at
    // 187 ms, which is 62 / 125 = 0.496 of the way between its keys, not exactly half.
    EXPECT_NEAR(got.position.y, row.position.y, 0.06f);
    EXPECT_NEAR(got.position.z, row.position.z, 0.06f);
    const float dot = got.rotation.x * row.rotation.x + got.rotation.y * row.rotation.y +
                      got.rotation.z * row.rotation.z + got.rotation.w * row.rotation.w;
    // A quaternion and its negative are the same rotation, hence the absolute value. The dot
    // product is the cosine of half the angle between the two, so 0.9999 allows about 1.6 degrees;
    // even the smallest nonzero turn in the table, 7 degrees, would fail if it were missing (cos
    // 3.5 degrees = 0.998).
    EXPECT_GT(std::fabs(dot), 0.9999f);
  }
}

TEST_F(SampleCharacter, ItsKeyStringsFireAtTheirKeys) {
  ASSERT_NE(file_, nullptr);
  Import();
  const struct {
    const char* clip;
    uint32_t from;
    uint32_t to;
    const char* fired;  // null: nothing
  } rows[] = {
      {"walk", 400, 600, "FootRight"},
      {"walk", 600, 900, nullptr},
      {"idle", 900, 1100, "Breath"},
      {"idle", 100, 400, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.clip) + " " + std::to_string(row.from) + " to " + std::to_string(row.to));
    // Binding 1 writes a KeyStringResult where binding 0 writes bone poses, so the output passed
    // below must be of that type.
    const TrackEvaluationPlan* plan = Plan(row.clip, 1);
    ASSERT_NE(plan, nullptr);
    KeyStringResult result;
    GetEngineAnimation()->EvaluateRange(plan, row.from, row.to, nullptr, &result);
    if (row.fired == nullptr) {
      EXPECT_EQ(result.fireCount, 0u);
      continue;
    }
    ASSERT_EQ(result.fireCount, 1u);
    const char* string = result.strings;
    // The strings lie one after another, each ended by a zero byte, and firstString is an index,
    // not an offset. With "FootLeft" stored first, index 1 skips 8 + 1 bytes. A null block ends
    // the walk and fails the comparison below.
    for (uint32_t i = 0; i < result.firstString && string != nullptr; ++i) string += std::strlen(string) + 1;
    EXPECT_STREQ(string, row.fired);
  }
}

TEST(AnixFromAnimation, RefusesWhatPropertyTracksCannotCarry) {
  tools::ModelFileDesc model;
  std::string error;
  // "still" could be converted, but the delta clip "nod" beside it makes the whole build fail.
  ASSERT_TRUE(tools::BuildModelFileDesc("bone root - 0 0 0\nclip still\nkey 0\nclip nod delta\nkey 0\n", model, error))
      << error;
  tools::AnixFileDesc out;
  // The same model still holds the delta clip, so this also shows that the name is checked first.
  EXPECT_FALSE(tools::BuildAnixFromAnimation(model.animation, "", out, error));
  EXPECT_EQ(error, "the data set needs a name");
  EXPECT_FALSE(tools::BuildAnixFromAnimation(model.animation, "set", out, error));
  EXPECT_EQ(error, "clip \"nod\" is a delta clip, which property tracks do not carry");
  tools::AnimationFileDesc empty = model.animation;
  empty.clips.clear();
  EXPECT_FALSE(tools::BuildAnixFromAnimation(empty, "set", out, error));
  EXPECT_EQ(error, "the description has no clips");
}

TEST(AnixTool, BuildsTheSampleCharactersTracks) {
  test::TempTestFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string out = folder.Native("character.anix");
  const std::string description = std::string(QV_SAMPLE_MODELS) + "/character.modeldesc";
  test::ToolRun run = test::RunTool(QV_ANIX_TOOL, {"build", "character", description, out}, folder);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::ifstream written(out, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, Tracks()) << "the tool writes what the library makes";

  // Leaving out NAME is a usage mistake and exits with 2; a description that cannot be read,
  // below, exits with 1.
  run = test::RunTool(QV_ANIX_TOOL, {"build", description, out}, folder);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "usage: qv-anix build NAME DESCRIPTION OUT\n");
  run = test::RunTool(QV_ANIX_TOOL, {"build", "character", folder.Native("missing.modeldesc"), out}, folder);
  EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
}  // namespace qv
