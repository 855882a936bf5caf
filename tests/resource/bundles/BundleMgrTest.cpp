// "IResourceBundleMgr.Default" over real bundles on the single-thread harness: records by
// normalised name, record states, listeners, the ready report to the server link and to the
// server's replication.

#include <algorithm>

#include "engine/core/string/NameHash.h"
#include "tests/resource/bundles/BundleTestSupport.h"

namespace qv::test {
namespace {

struct RecordingListener final : IBundleListener {
  void OnLoadRequested(IResourceBundle* b) override { events.push_back(std::string("requested ") + b->GetName()); }
  void OnClosed(IResourceBundle* b) override { events.push_back(std::string("closed ") + b->GetName()); }
  void OnFileRead(IResourceBundle* b) override { events.push_back(std::string("read ") + b->GetName()); }
  void OnReady(IResourceBundle* b) override { events.push_back(std::string("ready ") + b->GetName()); }
  std::vector<std::string> events;
};

struct RecordingSink final : IBundleReadySink {
  void SendBundleReady(uint32_t hash, bool loaded) override { sent.emplace_back(hash, loaded); }
  std::vector<std::pair<uint32_t, bool>> sent;
};

struct RecordingReplication final : IBundleReplication {
  bool AddBundleToReplication(uint32_t key) override {
    added.push_back(key);
    return true;
  }
  bool RemoveBundleFromReplication(uint32_t key) override {
    removed.push_back(key);
    return true;
  }
  void SetClientBundleFlag(CClientLink*, uint32_t, bool) override {}
  bool AnyClientHasBundle(CClientLink*) override { return false; }
  std::vector<uint32_t> added, removed;
};

class BundleMgrTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    manager.AddListener(&listener);
    manager.AddListener(&listener);  // once only
    AttachBundleReadySink(&sink);
    AttachBundleReplication(&replication);
  }
  void TearDown() override {
    manager.RemoveListener(&listener);
    DetachBundleReadySink(&sink);
    DetachBundleReplication(&replication);
    BundleTest::TearDown();
  }
  IResourceBundleMgr& manager = GetResourceBundleMgr();
  RecordingListener listener;
  RecordingSink sink;
  RecordingReplication replication;
};

TEST_F(BundleMgrTest, NamesThatDifferOnlyInTheirExtensionShareOneRecord) {
  IBundleRecord* declared = manager.DeclareBundle("worlds\\arena.bndl");
  ASSERT_NE(declared, nullptr);
  EXPECT_EQ(declared->GetState(), kBundleRecordClosed);
  EXPECT_EQ(manager.DeclareBundle("worlds\\ARENA.objres"), declared);
  EXPECT_EQ(manager.DeclareBundle("worlds\\arena"), declared);
  EXPECT_EQ(declared->GetRefCount(), 3);
  const uint32_t key = ComputeNameHash("worlds\\arena.objres");
  EXPECT_EQ(declared->GetNameHash(), key);
  EXPECT_EQ(replication.added, std::vector<uint32_t>{key}) << "added once, when the record was made";
  EXPECT_STREQ(manager.GetBundleName(key), "worlds\\arena.bndl");

  EXPECT_TRUE(manager.RequestBundle("worlds\\arena.xyz"));
  EXPECT_TRUE(manager.RequestBundle("worlds\\arena.bndl"));
  EXPECT_EQ(declared->GetRefCount(), 5);
  EXPECT_EQ(declared->GetState(), kBundleRecordRequested);

  EXPECT_TRUE(manager.ReleaseByHash(key));
  EXPECT_TRUE(manager.ReleaseByHash(key));
  EXPECT_EQ(manager.ReleaseBundleState(declared), kBundleRecordRequested);
  EXPECT_TRUE(manager.ReleaseBundle(declared));
  EXPECT_EQ(replication.removed, std::vector<uint32_t>{key});
  EXPECT_TRUE(manager.ReleaseBundle(declared));  // the last reference: the record and its open go
  EXPECT_FALSE(manager.ReleaseByHash(key));
  EXPECT_STREQ(manager.GetBundleName(key), "");
  EXPECT_EQ(manager.ReleaseBundleState(nullptr), kBundleRecordNew);
  EXPECT_FALSE(manager.ReleaseBundle(nullptr));
  Settle();
}

// A requested bundle goes requested -> file read -> ready (complete or failed), is reported to
// the server link once, and the listeners hear each step.
struct ReadyRow {
  const char* label;
  bool fileExists;
  std::vector<std::string> events;
};

class BundleReadyRows : public BundleMgrTest, public testing::WithParamInterface<ReadyRow> {};

TEST_P(BundleReadyRows, AreReportedOnceByUpdate) {
  const ReadyRow& row = GetParam();
  if (row.fileExists) WriteBundle("level.bndl", {{}, {{"a.txt", "a"}}});
  ASSERT_TRUE(manager.RequestBundle("level.bndl"));
  const uint32_t key = ComputeBundleKey("level.bndl");
  EXPECT_FALSE(manager.AllBundlesReady());
  for (int i = 0; i < 4; ++i) {
    Settle();
    manager.Update();
  }
  EXPECT_TRUE(manager.AllBundlesReady());
  EXPECT_EQ(listener.events, row.events);
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].first, key);
  EXPECT_TRUE(sink.sent[0].second);
  EXPECT_TRUE(manager.ReleaseByHash(key));
  EXPECT_EQ(listener.events.back(), "closed level.bndl");
  Settle();
}

// The server asks again for a bundle the client already holds (it resends every addition to a
// client it starts over with, having forgotten what that client held): the client reports it
// ready once more, or the server would wait for it for ever.
TEST_F(BundleMgrTest, RequestingAReadyBundleAgainReportsItAgain) {
  WriteBundle("level.bndl", {{}, {{"a.txt", "a"}}});
  const uint32_t key = ComputeBundleKey("level.bndl");
  for (size_t request = 1; request <= 2; ++request) {
    ASSERT_TRUE(manager.RequestBundle("level.bndl"));
    for (int i = 0; i < 4; ++i) {
      Settle();
      manager.Update();
    }
    ASSERT_EQ(sink.sent.size(), request) << "request " << request;
    EXPECT_EQ(sink.sent.back(), std::make_pair(key, true));
    EXPECT_EQ(GetBundleCollection().Count(), 1u) << "one bundle, opened once";
  }
  EXPECT_TRUE(manager.ReleaseByHash(key));
  EXPECT_TRUE(manager.ReleaseByHash(key));
  EXPECT_FALSE(manager.ReleaseByHash(key));
  Settle();
}

const ReadyRow kReadyRows[] = {
    {"Complete", true, {"requested level.bndl", "read level.bndl", "ready level.bndl"}},
    {"FailedIsReportedReadyAnyway", false, {"requested level.bndl", "ready level.bndl"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, BundleReadyRows, testing::ValuesIn(kReadyRows),
                         [](const testing::TestParamInfo<ReadyRow>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qv::test
