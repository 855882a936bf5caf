// The client mirror's face of the bundle manager (CReplBundles) over the real manager and the real
// resource core: what a server's bundle additions and removals may take and give back. The mirror
// keeps each key once however often the server adds it (a resend repeats every addition), and asks
// for a key's release whether or not it ever added it.
#include <string>
#include <vector>

#include "engine/client/ClientReplication.h"
#include "engine/resource/bundles/ResourceBundles.h"
#include "tests/resource/core/ResourceTestSupport.h"

namespace qv::test {
namespace {

class ClientReplBundles : public ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    InstallBundleHooks();
    GetResourceLoaderRegistry().Add("bndl", GetBundleLoader());
  }
  void TearDown() override {
    GetResourceMgr().Shutdown();
    GetBundleCollection().FlushReleased();
    EXPECT_EQ(GetBundleCollection().Count(), 0u) << "a bundle was not given back";
    GetResourceLoaderRegistry().Remove("bndl");
    GetResourceMgr().SetBundleEvents(nullptr);
    ResourceCoreTest::TearDown();
  }
  static void Settle() {
    for (int i = 0; i < 4; ++i) {
      Serve();
      GetBundleCollection().FlushReleased();
      Finalise();
      GetResourceBundleMgr().Update();
    }
  }
  static bool Held(const char* name) { return *GetResourceBundleMgr().GetBundleName(ComputeBundleKey(name)) != '\0'; }

  CReplBundles mirror;
  IResourceBundleMgr& manager = GetResourceBundleMgr();
};

// Each row: the mirror's calls in order ("+name" an addition, "-name" a removal by the name's key,
// "game name" the game's own request), the answer of each, and which names stay held.
struct ReplBundleRow {
  const char* label;
  std::vector<std::string> calls;
  std::vector<bool> answers;
  std::vector<std::string> held;
};

class ReplBundleRows : public ClientReplBundles, public testing::WithParamInterface<ReplBundleRow> {};

TEST_P(ReplBundleRows, TakeAndGiveBackOnlyWhatTheServerAdded) {
  const ReplBundleRow& row = GetParam();
  std::vector<bool> answers;
  std::vector<std::string> gameHeld;
  for (const std::string& call : row.calls) {
    const std::string name = call.substr(1);
    if (call[0] == '+') {
      answers.push_back(mirror.AcquireBundle(name.c_str()));
    } else if (call[0] == '-') {
      answers.push_back(mirror.ReleaseBundle(ComputeBundleKey(name.c_str())));
    } else {
      answers.push_back(manager.RequestBundle(name.c_str()));
      gameHeld.push_back(name);
    }
    Settle();
  }
  EXPECT_EQ(answers, row.answers);
  for (const char* name : {"a.bndl", "b.bndl"}) {
    const bool expected = std::find(row.held.begin(), row.held.end(), name) != row.held.end();
    EXPECT_EQ(Held(name), expected) << name;
  }
  for (const std::string& name : gameHeld) manager.ReleaseByHash(ComputeBundleKey(name.c_str()));
  mirror.ReleaseBundle(ComputeBundleKey("a.bndl"));
  mirror.ReleaseBundle(ComputeBundleKey("b.bndl"));
  Settle();
  EXPECT_FALSE(Held("a.bndl"));
  EXPECT_FALSE(Held("b.bndl"));
}

const ReplBundleRow kReplBundleRows[] = {
    {"RepeatedAdditionsGoWithOneRemoval", {"+a.bndl", "+a.bndl", "+A.BNDL", "-a.bndl"}, {true, true, true, true}, {}},
    {"RemovalOfAKeyNeverAddedIsRefused", {"-a.bndl"}, {false}, {}},
    {"RemovalDoesNotTakeTheGamesOwnRequest", {"ga.bndl", "-a.bndl"}, {true, false}, {"a.bndl"}},
    {"GameKeepsItsRequestAfterTheServersGoes", {"ga.bndl", "+a.bndl", "-a.bndl"}, {true, true, true}, {"a.bndl"}},
    {"SecondRemovalIsRefused", {"+a.bndl", "+b.bndl", "-a.bndl", "-a.bndl"}, {true, true, true, false}, {"b.bndl"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, ReplBundleRows, testing::ValuesIn(kReplBundleRows),
                         [](const testing::TestParamInfo<ReplBundleRow>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qv::test
