// A model's key data reaches its instances the way content does: the model "NAME.mdl" is read
// through the file manager, its animation set asks the installed animation loader for
// "NAME.anim", the resource manager loads it, and a playing tracker then poses the model from the
// file's keys. The engine's fallback model is checked as the build packed it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/resource/AnimResource.h"
#include "engine/core/string/NameHash.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/files/FileMgr.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tools/anim/AnimationDescription.h"
#include "tools/model/ModelDescription.h"

namespace qv::test {
namespace {

// The head moves along +z from its bind (0, 10, 0): 0 at 0 ms, 10 at 100 ms, 30 at 200 ms, so
// every pose but the first key's differs from the bind pose.
constexpr char kWalker[] =
    "bone root - 0 0 0\n"
    "bone head root 0 10 0\n"
    "clip walk\n"
    "key 0\n"
    "key 100\n"
    "key 200\n"
    "move head 0,10,0 0,10,10 0,10,30\n";

std::string Build(bool model, const char* text) {
  const auto noFiles = [](const std::string&, std::vector<uint8_t>&, std::string& error) {
    error = "no files";
    return false;
  };
  std::vector<uint8_t> bytes;
  std::string error;
  const bool built = model ? tools::BuildModelFile(text, noFiles, bytes, error)
                           : tools::BuildAnimationFile(text, noFiles, bytes, error);
  EXPECT_TRUE(built) << error;
  return std::string(bytes.begin(), bytes.end());
}

class ModelKeyDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = GetAnimationEngine();
    ASSERT_NE(engine_, nullptr);
    typeRegistered_ = RegisterAnimResourceType(engine_);
    ASSERT_NE(engine_->GetLoader(), nullptr);
    GetResourceMgr().SetAcceptRequests(true);
  }
  void TearDown() override {
    cache_.reset();
    GetResourceMgr().SetAcceptRequests(false);
    GetResourceMgr().Shutdown();
    GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
    if (typeRegistered_) GetResourceTypeRegistry().Remove(kAnimResourceTypeName);
    for (FileMount* mount : mounts_) GetFileMgr().Unmount(mount);
    EXPECT_EQ(CountResourceHandles(), 0u) << "a key-data handle was not given back";
  }

  void Mount(const std::string& path) {
    FileMount* mount = GetFileMgr().Mount(path.c_str());
    ASSERT_NE(mount, nullptr) << path;
    mounts_.push_back(mount);
  }
  static void ServeAndFinalise() {
    while (GetResourceMgr().ServeNextRequest()) {
    }
    GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0);
  }

  IAnimationEngine* engine_ = nullptr;
  bool typeRegistered_ = false;
  std::vector<FileMount*> mounts_;
  std::unique_ptr<CModelFileCache> cache_ = std::make_unique<CModelFileCache>();
};

TEST_F(ModelKeyDataTest, AModelsKeyDataIsItsAnimFileThroughTheResourceLoader) {
  TempTestFolder folder;
  folder.WriteFile("models/walker.mdl", Build(true, kWalker));
  folder.WriteFile("models/walker.anim", Build(false, kWalker));
  Mount(folder.Engine());

  CModelFile* file = cache_->FindOrLoad("models\\walker.mdl");
  ASSERT_NE(file, nullptr);
  {
    CModelInstance instance;
    instance.SetModelFile(file, nullptr);
    ReleaseModelRef(file);
    ASSERT_EQ(instance.SetTrackerAnimation(AnimationTracker::kBaseTrackerId, ComputeNameHash("walk"), false), 0);
    // The set holds a handle on its key data: the model's name with the extension replaced. The
    // first pose asks for the load (and shows the bind pose meanwhile); the loader serves it.
    ResourceHandleRef keys;
    ASSERT_TRUE(FindResourceHandleByName("models\\walker.anim", keys));
    ASSERT_TRUE(instance.SeekTracker(100, AnimationTracker::kBaseTrackerId, nullptr));
    ScaledTransform early;
    instance.GetBoneTransform(0, early, false);
    EXPECT_FALSE(keys.Get()->IsLoaded());
    ServeAndFinalise();
    EXPECT_TRUE(keys.Get()->IsLoaded());
    keys.Reset();

    const struct {
      uint32_t ms;
      float z;
    } cases[] = {{100, 10.0f}, {150, 20.0f}, {200, 30.0f}};
    for (const auto& c : cases) {
      ASSERT_TRUE(instance.SeekTracker(c.ms, AnimationTracker::kBaseTrackerId, nullptr)) << c.ms;
      instance.Invalidate();
      ScaledTransform head;
      ASSERT_TRUE(instance.GetBoneTransform(1, head, false)) << c.ms;
      EXPECT_NEAR(head.position.y, 10.0f, 1e-3f) << c.ms;
      EXPECT_NEAR(head.position.z, c.z, 1e-3f) << c.ms;
    }
  }
  cache_->PurgeUnused();
}

// The fallback model the build packs into the sample archive loads and poses, with its key data
// beside it.
TEST_F(ModelKeyDataTest, TheSampleArchivesFallbackModelLoadsWithItsKeyData) {
  Mount(QV_SAMPLE_ARCHIVE);
  CModelFile* file = cache_->FindOrLoad("internal\\engine\\default.mdl");
  ASSERT_NE(file, nullptr);
  {
    CModelInstance instance;
    instance.SetModelFile(file, nullptr);
    ReleaseModelRef(file);
    ScaledTransform early;
    instance.GetBoneTransform(1, early, false);  // asks for the key data
    ServeAndFinalise();
    instance.Invalidate();
    ResourceHandleRef keys;
    ASSERT_TRUE(FindResourceHandleByName("internal\\engine\\default.anim", keys));
    EXPECT_TRUE(keys.Get()->IsLoaded()) << "the key data was not found in the archive";
    keys.Reset();
    ScaledTransform top;
    ASSERT_TRUE(instance.GetBoneTransform(1, top, false));
    EXPECT_NEAR(top.position.y, 10.0f, 1e-3f);  // the description's bind
  }
  cache_->PurgeUnused();
}

}  // namespace
}  // namespace qv::test
