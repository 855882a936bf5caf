// Bundle requests through the resource manager, with a bundle and a bundle manager that only
// record what they are told: the loader reads the bundle's file, queue 0 completes it, and every
// reference and pending request the manager took is given back.

#include <sstream>

#include "tests/resource/core/ResourceTestSupport.h"

namespace qv::test {
namespace {

// Puts counters in place of the bundle and the bundle manager and runs the resource manager's own
// request path against them. A request marks the bundle as loading and adds a pending request; the
// loader calls Load, which queues the completion when it succeeds, and a pass over the main queue
// calls Complete. Each row scripts these steps in its own order and then compares state, calls and
// counters. The bundle starts with the test's single reference and must end with exactly that one.
class FakeBundle final : public IResourceBundle {
 public:
  enum class OnLoad { kSucceed, kRefuse, kClosedMeanwhile };
  FakeBundle(const char* name, OnLoad onLoad) : name_(name), onLoad_(onLoad) {}

  void AddRef() override { ++refs; }
  // Only counts and never deletes, so the bundle can live on the stack and be checked after the
  // manager has let go of it.
  void Release() override { --refs; }
  const char* GetName() const override { return name_.c_str(); }
  void AddPendingRequest() override { ++pending; }
  void DropPendingRequest() override { --pending; }
  int32_t GetPendingRequests() const override { return pending; }
  int GetState() override { return state; }
  void SetState(int value) override { state = value; }
  bool Load(IStreamIn&) override {
    ++loads;
    // Acts out a close during the read: the state is already unloaded when Load returns false, and
    // the manager must not replace it with failed, as it does for kRefuse.
    if (onLoad_ == OnLoad::kClosedMeanwhile) state = kUnloaded;
    if (onLoad_ != OnLoad::kSucceed) return false;
    // Called during the load, this only queues the completion; Complete has to wait for the next
    // pass over the main queue.
    GetResourceMgr().QueueBundleCompletion(this);
    return true;
  }
  void Complete() override {
    ++completes;
    state = kLoaded;
  }
  void Close() override {}
  bool IsComplete() override { return state == kLoaded; }
  bool GetCounts(uint32_t*, uint32_t*, uint32_t*) override { return false; }
  const char* GetLabel() override { return ""; }
  const char* GetItemName(uint32_t) override { return ""; }
  uint32_t GetItemSize(uint32_t) override { return 0; }

  std::atomic<int> refs{1};
  std::atomic<int32_t> pending{0};
  std::atomic<int> state{kUnloaded};
  int loads = 0;
  int completes = 0;

 private:
  std::string name_;
  OnLoad onLoad_;
};

struct RecordingEvents final : IBundleEvents {
  void NotifyListeners(IResourceBundle*) override { ++notified; }
  void OnBundleClosed(IResourceBundle*) override { ++closed; }
  // Releases at once instead of keeping a list, so the reference count can be checked without a
  // flush.
  void QueueRelease(IResourceBundle* bundle) override {
    ++releasesQueued;
    bundle->Release();
  }
  int notified = 0, closed = 0, releasesQueued = 0;
};

struct BundleRow {
  const char* label;
  bool fileExists;
  FakeBundle::OnLoad onLoad;
  const char* script;  // request, serve, fin, forget
  int state;
  int loads;
  int completes;
  int closed;
  int loaderReleases;  // references the loader handed to the bundle manager's release list
};

void PrintTo(const BundleRow& row, std::ostream* out) { *out << row.label << " (" << row.script << ")"; }

using OnLoad = FakeBundle::OnLoad;
// The forget rows end in kLoading because ForgetBundle withdraws the work without touching the
// state. Forgotten before the serve, the file is never read (0 loads) and the loader has no
// reference to hand over; forgotten after it, there is 1 load, but the queued completion is
// dropped.
const BundleRow kRows[] = {
    {"ReadThenCompletedOnTheMainQueue", true, OnLoad::kSucceed, "request,serve,fin", IResourceBundle::kLoaded, 1, 1, 0,
     1},
    {"MissingFileFails", false, OnLoad::kSucceed, "request,serve,fin", IResourceBundle::kFailed, 0, 0, 0, 1},
    {"RefusedFileFails", true, OnLoad::kRefuse, "request,serve,fin", IResourceBundle::kFailed, 1, 0, 0, 1},
    {"ClosedWhileReadStaysUnloaded", true, OnLoad::kClosedMeanwhile, "request,serve,fin", IResourceBundle::kUnloaded, 1,
     0, 0, 1},
    {"ForgottenBeforeTheLoaderIsNeverRead", true, OnLoad::kSucceed, "request,forget,serve,fin",
     IResourceBundle::kLoading, 0, 0, 1, 0},
    {"ForgottenAfterTheReadIsNeverCompleted", true, OnLoad::kSucceed, "request,serve,forget,fin",
     IResourceBundle::kLoading, 1, 0, 1, 1},
};

class BundleRequests : public ResourceCoreTest, public testing::WithParamInterface<BundleRow> {};

TEST_P(BundleRequests, EndInStateWithEverythingGivenBack) {
  const BundleRow& row = GetParam();
  if (row.fileExists) folder.WriteFile("level.bndl", "bundle");
  FakeBundle bundle("level.bndl", row.onLoad);
  RecordingEvents events;
  CResourceMgr& manager = GetResourceMgr();
  manager.SetBundleEvents(&events);

  std::stringstream script(row.script);
  for (std::string op; std::getline(script, op, ',');) {
    if (op == "request") {
      manager.RequestBundleLoad(&bundle);
      EXPECT_EQ(bundle.state.load(), IResourceBundle::kLoading);
      EXPECT_EQ(bundle.GetPendingRequests(), 1);
      EXPECT_EQ(manager.GetPendingCount(), 1);
    } else if (op == "serve") {
      Serve();
    } else if (op == "fin") {
      Finalise();
    } else if (op == "forget") {
      manager.ForgetBundle(&bundle);
    }
  }

  EXPECT_EQ(bundle.state.load(), row.state);
  EXPECT_EQ(bundle.loads, row.loads);
  EXPECT_EQ(bundle.completes, row.completes);
  // The same for rows that complete, fail or are forgotten: the outcome of a load adds no
  // notification of its own.
  EXPECT_EQ(events.notified, 1);
  EXPECT_EQ(events.closed, row.closed);
  EXPECT_EQ(events.releasesQueued, row.loaderReleases);
  EXPECT_EQ(bundle.GetPendingRequests(), 0);
  EXPECT_EQ(manager.GetPendingCount(), 0);
  EXPECT_EQ(manager.GetFinalizeQueue(kFinalizeQueueMain)->CountEntries(), 0u);
  EXPECT_EQ(bundle.refs.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, BundleRequests, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<BundleRow>& info) { return std::string(info.param.label); });

// No loader runs and no pass follows, so Shutdown alone has to give back the queued request's
// reference and pending count.
TEST_F(ResourceCoreTest, ShutdownGivesBackQueuedBundleRequests) {
  FakeBundle bundle("level.bndl", FakeBundle::OnLoad::kSucceed);
  GetResourceMgr().QueueBundleRequest(&bundle);
  GetResourceMgr().Shutdown();
  EXPECT_EQ(bundle.GetPendingRequests(), 0);
  EXPECT_EQ(bundle.refs.load(), 1);
  EXPECT_EQ(GetResourceMgr().GetPendingCount(), 0);
}

}  // namespace
}  // namespace qv::test
