/*
 * Builds model files from text descriptions and checks them at three levels. The first test loads
 * the built bytes through the engine's file cache, with an in-memory file manager and animation
 * loader, and compares the loaded model with the text. The second feeds in faulty descriptions and
 * checks that the message carries the right line. The third runs the command-line tool and expects
 * the same bytes as the library call. The first and third share one description, so a change to it
 * affects both.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/core/string/NameHash.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/physics/constraint/ConstraintData.h"
#include "engine/physics/shapes/PhysicsShape.h"
#include "tests/tools/ToolProcess.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"
#include "tools/model/ModelDescription.h"
#include "tools/model/files/MemoryFileMgr.h"

namespace qv {
namespace {

// Bones are numbered in the order given: root 0, spine 1, head 2. Bodies are numbered the same
// way, root's 0 and head's 1, and the checks below use these indices. A dash stands where the
// other bones name their parent.
constexpr char kCharacter[] = R"(# a small character
bone root - 0 0 0
bone spine root 0 10 0
bone head spine 0 20 0
clip idle
key 0
key 500 blink
turn head y 0 30
scalar 60
child arms.mdl
renderstrings 2
physics spine 80
body root box=10,5,10 mass=30 group=3
body head sphere=8 at=0,4,0 rot=0,0,0,2 friction=0.9
constraint ragdoll root head 0,10,0 0,-5,0 0,1,0 0,1,0 1,0,0 1,0,0 0.5 0.5 0.3 0.3 0.2 0.2 0.1
constraint hinge root head 0,0,0 0,0,0 1,0,0 1,0,0
state Limp 1,0,0 1,0.5,0.25
state Stiff
piece Hat
pair skin pale 12
extra note
remap head spine
)";

TEST(ModelDescriptionTest, EveryDirectiveReachesTheLoadedFile) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(tools::BuildModelFile(kCharacter, {}, bytes, error)) << error;
  AnimationEngineImpl engine;
  tools::MemoryAnimationLoader loader;
  engine.SetLoader(&loader);
  tools::MemoryFileMgr files;
  files.Serve("character.mdl", bytes);
  {
    // The cache gets its own block so that it is gone before the loader is detached from the
    // engine.
    CModelFileCache cache(&files, &engine);
    CModelFile* file = cache.FindOrLoad("character.mdl");
    ASSERT_NE(file, nullptr);
    // Nothing serves arms.mdl here, yet the load asks for it once and still returns the parent
    // model.
    EXPECT_EQ(files.OpenCount("arms.mdl"), 1u);
    // This comes from the "scalar 60" line.
    EXPECT_EQ(file->BoundingRadius(), 60.0f);
    EXPECT_EQ(file->RenderStringCount(), 2);
    EXPECT_EQ(file->PhysicsRootBone(), 1);
    EXPECT_EQ(file->PhysicsRadius(), 80.0f);
    ASSERT_EQ(file->BodyCount(), 2u);
    EXPECT_EQ(file->Bodies()[0].shape->GetType(), uint32_t{kShapeBox});
    EXPECT_EQ(file->Bodies()[0].mass, 30.0f);
    EXPECT_EQ(file->Bodies()[0].groupSlot, 3);
    EXPECT_EQ(file->Bodies()[1].bone, 2);
    EXPECT_EQ(file->Bodies()[1].shape->GetType(), uint32_t{kShapeSphere});
    EXPECT_EQ(file->Bodies()[1].friction, 0.9f);
    EXPECT_EQ(file->Bodies()[1].offset.position.y, 4.0f);
    // The written rotation 0,0,0,2 has length 2, and dividing by it gives w = 1.
    EXPECT_EQ(file->Bodies()[1].offset.rotation.w, 1.0f) << "the rotation is normalised";
    // The spine between head and root has no body, so the head's body hangs from the root's, index
    // 0.
    EXPECT_EQ(file->Bodies()[1].parentBody, 0);
    ASSERT_EQ(file->ConstraintCount(), 2u);
    EXPECT_EQ(file->Constraints()[0].data->Params().kind, ConstraintKind::kRagdoll);
    EXPECT_EQ(file->Constraints()[1].data->Params().kind, ConstraintKind::kHinge);
    ASSERT_EQ(file->PhysicsStateCount(), 2u);
    // The state was written as "Limp", so the lookup must ignore case; the piece "hat" below tests
    // the same and returns the original spelling.
    const ModelPhysicsState* limp = file->FindPhysicsState("limp", nullptr);
    ASSERT_NE(limp, nullptr);
    EXPECT_TRUE(limp->entries[0].enabled);
    // The second triple of the state line, 1,0.5,0.25, lands in entries[1] as enabled, follow and
    // blend.
    EXPECT_EQ(limp->entries[1].followStrength, 0.5f);
    EXPECT_EQ(limp->entries[1].parentBlend, 0.25f);
    const ModelPhysicsState* stiff = file->FindPhysicsState("Stiff", nullptr);
    ASSERT_NE(stiff, nullptr);
    EXPECT_EQ(stiff->entries[1].followStrength, 1.0f) << "left-out entries take the defaults";
    EXPECT_STREQ(file->FindPiece("hat", nullptr), "Hat");
    ASSERT_EQ(file->PairCount(), 1u);
    EXPECT_EQ(file->PairRecords()[0].value, 12u);
    EXPECT_STREQ(file->ExtraString(), "note");
    EXPECT_EQ(file->GetBoneRemap(2), 1);
    // A bone without a remap line maps to itself.
    EXPECT_EQ(file->GetBoneRemap(0), 0);
    file->Release();
  }
  // The loader was declared after the engine and is destroyed before it, so without this call the
  // engine would outlive a loader it still points to.
  engine.SetLoader(nullptr);
}

TEST(ModelDescriptionTest, RefusalsNameTheirLine) {
  const std::string skeleton = "bone root - 0 0 0\nclip idle\nkey 0\n";
  const struct {
    std::string tail;
    const char* expected;
  } rows[] = {
      {"body root\n", "line 4: body takes a bone and a shape"},
      {"body hand box=1,1,1\n", "line 4: no bone \"hand\""},
      {"body root box=1,1\n", "line 4: box takes HX,HY,HZ"},
      {"body root sphere=1 cone=2\n", "line 4: unknown body field \"cone\""},
      {"body root box=1,1,1 sphere=2\n", "line 4: a body has one shape"},
      {"constraint twist root root 0,0,0 0,0,0\n", "line 4: unknown constraint kind \"twist\""},
      {"constraint spring root root 0,0,0 0,0,0\n", "line 4: a spring constraint takes 1 fields"},
      {"state S 2,1,1\n", "line 4: a state entry is ENABLED,FOLLOW,BLEND"},
      {"pair a b\n", "line 4: pair takes two names and a value"},
      {"\nsplat\n", "line 5: unknown directive \"splat\""},
  };
  for (const auto& row : rows) {
    tools::ModelFileDesc desc;
    std::string error;
    EXPECT_FALSE(tools::BuildModelFileDesc(skeleton + row.tail, desc, error)) << row.tail;
    EXPECT_EQ(error, row.expected);
  }
  // Skeleton errors keep the description's own line numbers.
  tools::ModelFileDesc desc;
  std::string error;
  EXPECT_FALSE(tools::BuildModelFileDesc("piece Hat\nbone root - 0 0 0\nbone root root 0 0 0\nclip a\nkey 0\n", desc, error));
  EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
}

TEST(ModelDescriptionTest, ToolWritesTheFileOrSaysWhy) {
  test::TempTestFolder folder;
  const std::string good = folder.Native("good.modeldesc");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // tool starts.
  std::ofstream(good) << kCharacter;
  const std::string out = folder.Native("good.mdl");
  test::ToolRun run = test::RunTool(QV_MODEL_TOOL, {good, out}, folder);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<uint8_t> expected;
  std::string error;
  ASSERT_TRUE(tools::BuildModelFile(kCharacter, {}, expected, error));
  // Binary mode keeps the bytes as written; text mode would translate line endings on Windows.
  std::ifstream written(out, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(written), {}), expected);

  const std::string bad = folder.Native("bad.modeldesc");
  std::ofstream(bad) << "bone root - 0 0 0\nclip a\nkey 0\npiece\n";
  run = test::RunTool(QV_MODEL_TOOL, {bad, folder.Native("bad.mdl")}, folder);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("line 4: piece takes a name"), std::string::npos) << run.err;
  // Opening for reading does not create the file, so the check itself leaves nothing behind.
  EXPECT_EQ(run.exitCode == 1 && std::ifstream(folder.Native("bad.mdl")).good(), false);
}

}  // namespace
}  // namespace qv
