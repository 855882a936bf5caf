// Bundle opens and closes on the main thread racing the loader thread's reads of the same bundles:
// the generation checks, the close during completion, the collection's release list (the loader's
// QueueRelease against the main thread's FlushReleased) and cancellations of queued bundle
// requests while the loader moves the queue's head. Nested bundles and embedded resources ride
// along. Run under ThreadSanitizer as well as AddressSanitizer: at the end every bundle, handle
// and text object must have been given back, exactly once.

#include <random>

#include "tests/resource/bundles/BundleTestSupport.h"

namespace qv::test {
namespace {

constexpr int kBundles = 6;
constexpr int kSteps = 3000;

std::string BundleName(int index) { return "b" + std::to_string(index) + ".bndl"; }

TEST_F(BundleTest, OpensAndClosesRacingTheLoaderGiveEverythingBack) {
  for (int i = 0; i < kBundles; ++i) {
    BundleContents contents;
    contents.members = {"m" + std::to_string(i) + ".txt", BundleName((i + 1) % kBundles)};
    contents.embedded = {{"e" + std::to_string(i) + ".txt", "v1"}, {"shared.txt", "v1"}};
    WriteBundle(BundleName(i), contents);
    folder.WriteFile("m" + std::to_string(i) + ".txt", "v1");
  }
  IResourceMgr& resources = Resources();
  ASSERT_TRUE(GetResourceMgr().StartLoader());
  std::mt19937 random(1234);
  std::vector<IResourceBundle*> open;
  for (int step = 0; step < kSteps; ++step) {
    switch (random() % 5) {
      case 0:
      case 1:
        if (IResourceBundle* bundle = resources.OpenBundle(BundleName(static_cast<int>(random() % kBundles)).c_str()))
          open.push_back(bundle);
        break;
      case 2:
      case 3:
        if (!open.empty()) {
          const size_t index = random() % open.size();
          resources.CloseBundle(open[index]);
          open.erase(open.begin() + static_cast<std::ptrdiff_t>(index));
        }
        break;
      default:
        for (IResourceBundle* bundle : open) resources.GetBundleStatus(bundle);
        break;
    }
    GetBundleCollection().FlushReleased();
    Finalise(random() % 3 == 0 ? -1.0 : 0.0);
  }
  // Shut down with part of the queue unserved, then give back the opens.
  GetResourceMgr().Shutdown();
  for (IResourceBundle* bundle : open) resources.CloseBundle(bundle);
  GetBundleCollection().FlushReleased();
  Finalise();
  GetResourceMgr().Shutdown();
  GetBundleCollection().FlushReleased();
  EXPECT_EQ(GetBundleCollection().Count(), 0u);
  EXPECT_EQ(GetResourceMgr().GetPendingCount(), 0);
}

}  // namespace
}  // namespace qv::test
