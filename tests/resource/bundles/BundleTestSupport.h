// The resource core's single-thread harness with the bundle hooks installed, the "bndl" loader
// and a generic loader for the fake "txt" kind, and bundle files made with the bundle writer.
#pragma once

#include <string>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "engine/resource/bundles/ResourceBundles.h"
#include "tests/resource/core/ResourceTestSupport.h"
#include "tools/archive/ArchiveWriter.h"
#include "tools/bundle/BundleWriter.h"

namespace qv::test {

// Describes a bundle in plain strings, has the bundle writer turn it into bytes and puts the
// result in the test folder, where the resource manager can open it. The fixture registers loaders
// for "bndl" and "txt" before a test and removes them after it. A test writes its files first,
// opens through Resources, and then calls Settle, which runs the loader's part and the main
// thread's part by turns.
struct BundleContents {
  std::vector<std::string> members{};
  std::vector<std::pair<std::string, std::string>> embedded{};
  std::vector<std::string> folders{};
  std::string label{};
};

inline std::vector<uint8_t> BuildBundle(const BundleContents& contents) {
  tools::BundleWriter writer;
  if (!contents.label.empty()) {
    EXPECT_TRUE(writer.SetLabel(contents.label));
  }
  for (const std::string& folder : contents.folders) EXPECT_TRUE(writer.AddFolder(folder)) << writer.Error();
  for (const std::string& member : contents.members) EXPECT_TRUE(writer.AddMember(member)) << writer.Error();
  for (const auto& [name, bytes] : contents.embedded) EXPECT_TRUE(writer.AddEmbedded(name, bytes)) << writer.Error();
  std::vector<uint8_t> out;
  EXPECT_TRUE(writer.Build(out)) << writer.Error();
  return out;
}

class BundleTest : public ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    InstallBundleHooks();
    GetResourceLoaderRegistry().Add("bndl", GetBundleLoader());
    GetResourceLoaderRegistry().Add("txt", GetDefaultResourceLoader());
  }
  void TearDown() override {
    // Once the manager is shut down no loader can queue another release, so the flush empties the
    // list for good before the count is checked.
    GetResourceMgr().Shutdown();
    GetBundleCollection().FlushReleased();
    EXPECT_EQ(GetBundleCollection().Count(), 0u) << "a bundle was not given back";
    GetResourceLoaderRegistry().Remove("bndl");
    GetResourceLoaderRegistry().Remove("txt");
    ResourceCoreTest::TearDown();
  }

  void WriteBundle(const std::string& relative, const BundleContents& contents) {
    const std::vector<uint8_t> bytes = BuildBundle(contents);
    folder.WriteFile(relative, std::string(bytes.begin(), bytes.end()));
    InvalidatePathCache();
  }

  // The loader's and the main thread's work until nothing moves any more (bounded).
  static void Settle() {
    // A bundle with one plain member takes two rounds: the first reads and completes the bundle,
    // which queues the member, and the second loads and finalises that member.
    for (int i = 0; i < 16; ++i) {
      Serve();
      GetBundleCollection().FlushReleased();
      Finalise();
    }
  }

  IResourceMgr& Resources() {
    static TInterfaceHolder<IResourceMgr> holder(kResourceMgrInterfaceName);
    return *holder.GetInterface();
  }
};

}  // namespace qv::test
