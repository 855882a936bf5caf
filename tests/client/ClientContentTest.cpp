// The client's content packages: scan results applied in passes (mount retries, removals,
// rescans), the scans the client starts and when it starts none, the content location check, and
// packages dropped into a real content location reaching the file manager.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/client/ClientArchives.h"
#include "engine/client/ClientContent.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/stream/Stream.h"
#include "engine/online/content/LocalContentLoader.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/resource/mounting/GameArchives.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tools/archive/ArchiveWriter.h"

namespace qv::test {
namespace {

constexpr char kLocation[] = "\\content\\";

// The tests never delete the package themselves; it is handed over inside an Added change.
CContentPackage* NewPackage(const std::string& fileName, const std::string& folder = kLocation) {
  auto* package = new CContentPackage;
  package->folder = folder;
  package->fileName = fileName;
  return package;
}

// The result's value is left alone here, because handling the result is what decides it.
ContentScanResultPtr MakeResult(std::vector<ContentChange> changes, uint32_t kind = 1) {
  auto result = std::make_unique<ContentScanResult>();
  result->kind = kind;
  result->flag = 0;
  result->error = 0;
  result->changes = std::move(changes);
  return result;
}

// Hands out queued results; RequestScan and ScanNow are recorded.
class ScriptedLoader final : public IContentLoader {
 public:
  bool RequestScan(uint32_t kind, uint8_t, const std::vector<CContentPackage*>& known) override {
    // Keeps only the number of known packages, since the list itself changes as results are
    // applied.
    requests.push_back({kind, known.size()});
    return accept;
  }
  ContentScanResultPtr TakeResult(bool) override {
    // Null stands for a scan that is still running as well as for an empty script, so a test can
    // hold a scan in progress by leaving the queue empty.
    if (!finished || results.empty()) return nullptr;
    ContentScanResultPtr result = std::move(results.front());
    results.pop_front();
    return result;
  }
  // Hands back what the test left there (by default nothing is running between its steps).
  ContentScanResultPtr Cancel() override {
    ++cancels;
    // Moves the result out, so a second Cancel returns null.
    return std::move(leftOver);
  }
  // Uses up one scripted entry per call and appends its changes to those already in the list. With
  // no entry left the scan counts as failed.
  bool ScanNow(const ContentChange&, std::vector<ContentChange>& changes) override {
    ++scansNow;
    if (scanNowResults.empty()) return false;
    for (const ContentChange& change : scanNowResults.front()) changes.push_back(change);
    scanNowResults.pop_front();
    return true;
  }

  struct Request {
    uint32_t kind;
    size_t known;
  };
  std::vector<Request> requests;
  std::deque<ContentScanResultPtr> results;
  std::deque<std::vector<ContentChange>> scanNowResults;
  ContentScanResultPtr leftOver;
  bool accept = true;
  // While false, queued results are held back, as with a scan that has not finished yet.
  bool finished = true;
  int cancels = 0;
  int scansNow = 0;
};

struct OfferEvent {
  std::string fileName;
  uint32_t state;
  bool operator==(const OfferEvent&) const = default;
};

class RecordingOnline final : public IContentOnlineSide {
 public:
  bool IsSessionActive() override { return sessionActive; }
  void NoticeContentScan() override { ++notices; }
  // Copies the file name instead of keeping the package, which may be gone by the time the test
  // looks at the events.
  void PostOfferEvent(const CContentPackage& package, uint32_t, uint32_t state) override {
    events.push_back({package.fileName, state});
  }
  void RecomputeOfferStates() override { ++recomputes; }
  bool sessionActive = false;
  int notices = 0;
  int recomputes = 0;
  std::vector<OfferEvent> events;
};

// Each path fails its first `failures` mounts.
class FlakyMounts final : public IContentMounts {
 public:
  FileMount* Mount(const std::string& path, size_t) override {
    attempts.push_back(path);
    // One countdown serves all paths. With failures at 1 the first call returns null and the
    // second mounts; after that the counter only falls further below zero, so mounting succeeds
    // until a test sets it again.
    if (failures-- > 0) return nullptr;
    // The mount stays owned here until the fixture ends, so the pointer given to the client
    // remains valid even after Unmount, which only records the path.
    made.push_back(std::make_unique<FileMount>(MountKind::Archive, path, path));
    return made.back().get();
  }
  void Unmount(FileMount* mount) override { unmounted.push_back(mount->Path()); }
  int failures = 0;
  std::vector<std::string> attempts;
  std::vector<std::string> unmounted;
  std::vector<std::unique_ptr<FileMount>> made;
};

struct Notice {
  uint32_t value;
  bool full;
  bool changed;
};

class RecordingListener final : public IContentScanListener {
 public:
  void OnContentScanHandled(uint32_t value, bool full, bool changed) override {
    notices.push_back({value, full, changed});
  }
  std::vector<Notice> notices;
};

// Puts the client's content code on scripted fakes: no files, threads or real mounts are involved,
// and each pass can be counted.
class ClientContentTest : public ::testing::Test {
 protected:
  ClientContentTest() {
    ClientContentSources sources;
    sources.loader = &loader;
    sources.online = &online;
    sources.mounts = &mounts;
    sources.location = kLocation;
    content = std::make_unique<CClientContent>(sources);
    // The listener is never removed, which works because it is declared before content and
    // outlives it.
    content->AddListener(&listener);
  }

  // Names in list order, so tests can check which packages are listed and in what sequence.
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (const CContentPackage* package : content->GetPackages()) names.push_back(package->fileName);
    return names;
  }

  ScriptedLoader loader;
  RecordingOnline online;
  FlakyMounts mounts;
  RecordingListener listener;
  std::unique_ptr<CClientContent> content;
};

// One handled result may take up to three passes. With two failures the states are failed, failed,
// mounted; with three the package is dropped and never listed. Each pass makes one mount attempt
// and posts one offer event.
TEST_F(ClientContentTest, AFailedMountIsTriedAgainByTheNextPassAndTheThirdPassGivesUp) {
  struct Case {
    int failures;
    std::vector<uint32_t> states;
    bool listed;
  };
  const Case cases[] = {
      {0, {kOfferStateMounted}, true},
      {1, {kOfferStateMountFailed, kOfferStateMounted}, true},
      {2, {kOfferStateMountFailed, kOfferStateMountFailed, kOfferStateMounted}, true},
      {3, {kOfferStateMountFailed, kOfferStateMountFailed, kOfferStateMountFailed}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failures);
    // Each case adds the same file name, so the package listed by the case before has to go first.
    content->UnmountContentPackages();
    online.events.clear();
    mounts.attempts.clear();
    mounts.failures = c.failures;
    auto result = MakeResult({{kContentChangeAdded, NewPackage("dlc.Arch04"), 7}});
    content->HandleContentScanResult(*result);

    std::vector<uint32_t> states;
    for (const OfferEvent& event : online.events) states.push_back(event.state);
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(mounts.attempts.size(), c.states.size());
    // The mount path is the package's folder and file name joined as they are; the folder already
    // ends in a separator.
    EXPECT_EQ(mounts.attempts.front(), std::string(kLocation) + "dlc.Arch04");
    EXPECT_EQ(Listed().empty(), !c.listed);
  }
  // Counted per handled result, not per pass: four cases give 4, although together they took nine
  // passes.
  EXPECT_EQ(online.recomputes, 4);
  EXPECT_EQ(online.notices, 4);
}

// A removal is reported to listeners as a change only if the package's own changed flag is set;
// unmounting and delisting happen either way.
TEST_F(ClientContentTest, RemovalUnmountsAndCountsAsAChangeWhenThePackageSaysSo) {
  for (const bool changedFlag : {true, false}) {
    SCOPED_TRACE(changedFlag);
    mounts.unmounted.clear();
    listener.notices.clear();
    CContentPackage* added = NewPackage("gone.Arch04");
    added->changed = changedFlag;
    auto first = MakeResult({{kContentChangeAdded, added, 0}});
    content->HandleContentScanResult(*first);
    ASSERT_EQ(Listed(), std::vector<std::string>{"gone.Arch04"});

    // The pointer comes from the client's own list, because a removal naming a package the client
    // does not hold is ignored.
    auto second = MakeResult({{kContentChangeRemoved, content->GetKnownPackages()[0], 0}});
    content->HandleContentScanResult(*second);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(mounts.unmounted, std::vector<std::string>{std::string(kLocation) + "gone.Arch04"});
    ASSERT_EQ(listener.notices.size(), 2u);
    // Adding the package was not reported as a change, even with its flag set.
    EXPECT_FALSE(listener.notices[0].changed);
    EXPECT_EQ(listener.notices[1].changed, changedFlag);
  }
}

TEST_F(ClientContentTest, RemovalOfAPackageTheClientNeverListedIsIgnored) {
  // Lives on the stack, so the client must neither take it over nor delete it. The null package in
  // the same result must not be followed either.
  CContentPackage stranger;
  auto result = MakeResult({{kContentChangeRemoved, &stranger, 0}, {kContentChangeRemoved, nullptr, 0},
                            {kContentChangeFoundAgain, &stranger, 0}});
  content->HandleContentScanResult(*result);
  EXPECT_TRUE(mounts.unmounted.empty());
  EXPECT_TRUE(online.events.empty());
  EXPECT_FALSE(listener.notices.back().changed);
}

// A rescan change makes the client call ScanNow and treat what it finds in the next pass. The
// third pass is the last and starts no scan, so two rescans in a row give two calls and the value
// 1, while a package found by the second call is still mounted in the third pass.
TEST_F(ClientContentTest, ARescanFeedsTheNextPassUntilTheThirdPass) {
  struct Case {
    const char* name;
    // What each ScanNow call finds; fewer entries than calls: the call fails.
    std::vector<std::vector<uint32_t>> scans;
    int scansNow;
    std::vector<std::string> listed;
    uint32_t value;
  };
  const Case cases[] = {
      {"rescan finds a package", {{kContentChangeAdded}}, 1, {"scanned.Arch04"}, 0},
      {"rescan fails", {}, 1, {}, 1},
      {"rescans keep asking for rescans", {{kContentChangeRescan}, {kContentChangeRescan}}, 2, {}, 1},
      {"a package found by the second rescan", {{kContentChangeRescan}, {kContentChangeAdded}}, 2,
       {"scanned.Arch04"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content->UnmountContentPackages();
    loader.scansNow = 0;
    loader.scanNowResults.clear();
    for (const auto& kinds : c.scans) {
      std::vector<ContentChange> changes;
      for (uint32_t kind : kinds) {
        // Only an added change brings a package; a rescan carries null.
        changes.push_back({kind, kind == kContentChangeAdded ? NewPackage("scanned.Arch04") : nullptr, 0});
      }
      loader.scanNowResults.push_back(changes);
    }
    auto result = MakeResult({{kContentChangeRescan, nullptr, 5}});
    content->HandleContentScanResult(*result);
    EXPECT_EQ(loader.scansNow, c.scansNow);
    EXPECT_EQ(Listed(), c.listed);
    // The value is 0 when the rescans led to a package and 1 when they failed or ran out of
    // passes. Listeners receive the same value.
    EXPECT_EQ(result->value, c.value);
    EXPECT_EQ(listener.notices.back().value, c.value);
  }
}

// The check applies to folder and file name together, so a path that climbs out is refused
// whichever part holds the dots. A drive letter or a leading separator in the name is refused too,
// as is an empty name.
TEST_F(ClientContentTest, PackagesOutsideTheContentLocationAreRefusedAndNeverMounted) {
  struct Case {
    const char* folder;
    const char* fileName;
  };
  // The last entry begins with the same letters as the location but is a different folder, so
  // comparing without the closing separator would let it through. The fifth spells out the
  // location inside the file name and then climbs out again.
  const Case hostile[] = {
      {kLocation, "..\\escape.Arch04"},
      {kLocation, "sub\\..\\..\\escape.Arch04"},
      {"\\content\\..\\", "escape.Arch04"},
      {"\\elsewhere\\", "dlc.Arch04"},
      {"\\", "content\\..\\escape.Arch04"},
      {kLocation, "\\abs.Arch04"},
      {kLocation, "C:\\abs.Arch04"},
      {kLocation, "c:drive.Arch04"},
      {kLocation, ""},
      {"\\contentx\\", "dlc.Arch04"},
  };
  CConsoleOutputCapture console;
  for (const Case& c : hostile) {
    SCOPED_TRACE(std::string(c.folder) + "|" + c.fileName);
    auto result = MakeResult({{kContentChangeAdded, NewPackage(c.fileName, c.folder), 0}});
    content->HandleContentScanResult(*result);
    // The attempts are never cleared in this loop, so this covers the earlier cases as well.
    EXPECT_TRUE(mounts.attempts.empty());
    EXPECT_TRUE(Listed().empty());
  }
  size_t refusals = 0;
  // Searching backwards from position 0 matches only at the start of the line, and each match adds
  // 1.
  for (const auto& line : console.Lines()) refusals += line.text.rfind("[content] package refused: ", 0) == 0;
  // Exactly one line per entry: a refused package is not tried again in later passes as a failed
  // mount would be.
  EXPECT_EQ(refusals, std::size(hostile));

  // Below the location, also in a sub-folder, and matched ignoring case.
  for (const Case& c : {Case{kLocation, "dlc.Arch04"}, Case{kLocation, "more\\dlc2.Arch04"},
                        Case{"\\CONTENT\\", "dlc3.Arch04"}}) {
    auto result = MakeResult({{kContentChangeAdded, NewPackage(c.fileName, c.folder), 0}});
    content->HandleContentScanResult(*result);
  }
  EXPECT_EQ(Listed(), (std::vector<std::string>{"dlc.Arch04", "more\\dlc2.Arch04", "dlc3.Arch04"}));
}

// Follows a scan through its stages. A new kind cancels what is running, requests a full scan,
// applies its result if it is ready and then requests a follow-up. Asking for the same kind again
// only marks a scan as wanted.
TEST_F(ClientContentTest, StartContentScanRunsTwoScansForANewKindAndOtherwiseWantsOne) {
  // Lets the full scan finish at once. Nothing is queued for the follow-up, which therefore stays
  // in progress.
  loader.results.push_back(MakeResult({{kContentChangeAdded, NewPackage("a.Arch04"), 0}}, 2));
  EXPECT_EQ(content->StartContentScan(4, false), 0);
  EXPECT_EQ(loader.cancels, 1);
  ASSERT_EQ(loader.requests.size(), 2u);
  EXPECT_EQ(loader.requests[0].kind, kContentScanKindFull);
  EXPECT_EQ(loader.requests[1].kind, kContentScanKindFollowUp);
  EXPECT_EQ(loader.requests[1].known, 1u);  // the first scan's package is listed by then
  EXPECT_EQ(content->GetScanKind(), kContentScanKindFollowUp);
  EXPECT_TRUE(listener.notices.back().full);

  // The follow-up finishes in a frame; the same kind again is only wanted, and a frame starts it.
  loader.results.push_back(MakeResult({}, 3));
  // Taking the follow-up's result ends the scan and leaves none in progress.
  content->ScanStep();
  EXPECT_EQ(content->GetScanKind(), 0u);
  EXPECT_EQ(content->StartContentScan(4, false), 0);
  // Still two: the unforced repeat has sent nothing to the loader yet.
  EXPECT_EQ(loader.requests.size(), 2u);
  EXPECT_TRUE(content->IsScanWanted());
  content->ScanStep();
  ASSERT_EQ(loader.requests.size(), 3u);
  EXPECT_EQ(loader.requests[2].kind, 4u);
  EXPECT_EQ(content->GetScanKind(), kContentScanKindFrame);
  EXPECT_FALSE(content->IsScanWanted());

  // Forced: cancelled and started over, even for the same kind; a full scan that has not finished
  // stays in progress for the frames to take.
  EXPECT_EQ(content->StartContentScan(4, true), 0);
  EXPECT_EQ(loader.cancels, 2);
  // One more request and not two: with no result queued the full scan is unfinished, so no
  // follow-up is requested.
  EXPECT_EQ(loader.requests.size(), 4u);
  EXPECT_EQ(content->GetScanKind(), kContentScanKindFull);
}

// During a session both forced and unforced requests return 0 and are dropped, not kept for later.
TEST_F(ClientContentTest, NoScanStartsWhileAnOnlineSessionIsActive) {
  online.sessionActive = true;
  EXPECT_TRUE(content->IsSessionActive());
  EXPECT_EQ(content->StartContentScan(2, true), 0);
  EXPECT_EQ(content->StartContentScan(2, false), 0);
  content->ScanStep();
  EXPECT_TRUE(loader.requests.empty());
  EXPECT_EQ(loader.cancels, 0);
  EXPECT_FALSE(content->IsScanWanted());

  // A wanted scan waits for the session to end.
  online.sessionActive = false;
  // Kind 0 is not new to a fresh client, so this only marks the scan as wanted; a new kind would
  // have reached the loader at once. The request is made before the session starts, which is why
  // it survives.
  content->StartContentScan(0, false);
  online.sessionActive = true;
  content->ScanStep();
  EXPECT_TRUE(loader.requests.empty());
  online.sessionActive = false;
  content->ScanStep();
  EXPECT_EQ(loader.requests.size(), 1u);
}

// The argument selects which scans count as ready. The follow-up passes for 1 but not for 0, a
// full or frame scan passes for 0, and with no scan in progress the answer for 1 is false.
TEST_F(ClientContentTest, IsContentReadyFollowsTheScanInProgress) {
  EXPECT_FALSE(content->IsContentReady(1));  // none

  loader.finished = false;  // a loader still scanning: the full scan stays in progress
  content->StartContentScan(1, false);
  ASSERT_EQ(content->GetScanKind(), kContentScanKindFull);
  EXPECT_TRUE(content->IsContentReady(0));

  loader.finished = true;
  // A single result finishes the full scan only, so the client stops in the follow-up.
  loader.results.push_back(MakeResult({}, 2));
  content->StartContentScan(1, true);
  ASSERT_EQ(content->GetScanKind(), kContentScanKindFollowUp);
  EXPECT_TRUE(content->IsContentReady(1));
  EXPECT_FALSE(content->IsContentReady(0));

  // Ends the follow-up, so that the unforced request below is only wanted and the next step starts
  // a frame scan.
  loader.results.push_back(MakeResult({}, 3));
  content->ScanStep();
  content->StartContentScan(1, false);
  content->ScanStep();
  ASSERT_EQ(content->GetScanKind(), kContentScanKindFrame);
  EXPECT_TRUE(content->IsContentReady(0));
}

TEST_F(ClientContentTest, MountAndUnmountOperations) {
  auto result = MakeResult({{kContentChangeAdded, NewPackage("a.Arch04"), 0},
                            {kContentChangeAdded, NewPackage("b.Arch04"), 0}});
  content->HandleContentScanResult(*result);
  // Taken after the result was handled, since handling it recomputes the offer states as well.
  const int recomputes = online.recomputes;
  EXPECT_EQ(content->MountContentPackages(1), 0);
  EXPECT_EQ(online.recomputes, recomputes + 1);
  // Mounting again keeps the two packages listed once each.
  EXPECT_EQ(Listed().size(), 2u);
  EXPECT_EQ(content->UnmountContentPackages(), 0);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(mounts.unmounted.size(), 2u);
}

TEST_F(ClientContentTest, AResultTheClientDidNotAskForIsNeverApplied) {
  // Left in the loader by another requester: its removal names a package this client never had.
  CContentPackage stranger;
  // Cancel hands this result back, and the client has to discard it. Applying it would mount a
  // package it never asked about and follow a pointer to an object on the stack.
  loader.leftOver = MakeResult({{kContentChangeAdded, NewPackage("stale.Arch04"), 0},
                                {kContentChangeRemoved, &stranger, 0}}, 2);
  content->StartContentScan(5, false);
  EXPECT_EQ(loader.cancels, 1);
  EXPECT_TRUE(mounts.attempts.empty());
  EXPECT_TRUE(Listed().empty());
  // Empty because Cancel gave the result away, which shows that the client did take it.
  EXPECT_EQ(loader.leftOver, nullptr);
}

// Close ends the running scan, unmounts everything and blocks further scans until Open is called.
TEST_F(ClientContentTest, AfterTerminationNoSlotScansOrMountsUntilTheNextStart) {
  auto result = MakeResult({{kContentChangeAdded, NewPackage("a.Arch04"), 0}});
  content->HandleContentScanResult(*result);
  // Keeps the full scan running, so that Close has something to cancel.
  loader.finished = false;
  content->StartContentScan(1, false);
  ASSERT_EQ(content->GetScanKind(), kContentScanKindFull);

  content->Close();  // terminating with the full scan still running
  // One cancel came from starting the scan, the second from Close.
  EXPECT_EQ(loader.cancels, 2);
  EXPECT_EQ(content->GetScanKind(), 0u);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(mounts.unmounted, std::vector<std::string>{std::string(kLocation) + "a.Arch04"});

  loader.finished = true;
  // Ready to be taken: if any of the calls below started a scan, late.Arch04 would be mounted.
  loader.results.push_back(MakeResult({{kContentChangeAdded, NewPackage("late.Arch04"), 0}}, 2));
  const size_t requests = loader.requests.size();
  EXPECT_EQ(content->StartContentScan(2, true), 0);
  EXPECT_EQ(content->StartContentScan(2, false), 0);
  content->ScanStep();
  EXPECT_EQ(loader.requests.size(), requests);
  // The one attempt is a.Arch04 from before the close.
  EXPECT_EQ(mounts.attempts.size(), 1u);
  EXPECT_FALSE(content->IsContentReady(1));

  content->Open();
  content->StartContentScan(2, true);
  // The result queued while closed is picked up now, so the client works normally after reopening.
  EXPECT_EQ(Listed(), std::vector<std::string>{"late.Arch04"});
}

// The real loader of the content location and the real file manager over a temporary user folder.
class ContentLocationTest : public ::testing::Test {
 protected:
  ContentLocationTest() {
    SetUserDirectoryOverride(folder.Engine("user").c_str());
    // Exists before any scan, so tests can drop packages into it directly.
    folder.MakeFolder("user/Custom/AdditionalContent");
  }
  ~ContentLocationTest() override { SetUserDirectoryOverride(""); }

  // Writes a small archive with one member into the content location. The path cache is cleared
  // afterwards because the file was created without the engine's knowledge.
  void Drop(const std::string& name, const std::string& member) {
    tools::ArchiveWriter writer;
    writer.SetStore(true);
    EXPECT_TRUE(writer.AddMember(member, "package data"));
    EXPECT_TRUE(writer.Write(folder.Native("user/Custom/AdditionalContent/" + name)));
    InvalidatePathCache();
  }
  // The stream is closed on return, so no open stream stands in the way of a later unmount.
  bool Readable(const char* name) {
    StreamInPtr stream(files.OpenFile(name));
    return stream != nullptr;
  }

  TempTestFolder folder;
  CFileMgr files;
  ICommandLineArgsCommonImp args;
  CClientArchives archives{&args, &files};
  // Refers to an object owned by archives, so it has to be declared after it.
  CClientContent& content = *archives.GetContentPackages();
};

TEST_F(ContentLocationTest, ADroppedPackageIsMountedByTheNextScanAndUnmountedWhenRemoved) {
  EXPECT_EQ(GetUserContentLocation(), folder.Engine("user") + "\\" + kUserArchiveFolder + "\\");
  CConsoleOutputCapture console;
  RecordingListener listener;
  content.AddListener(&listener);
  content.Open();  // as start-up mounting does
  content.StartContentScan(1, false);
  content.ScanStep();
  // The location is still empty, so the first scan finds nothing; it also uses up the new kind,
  // which makes the next request an unforced repeat.
  EXPECT_TRUE(content.GetPackages().empty());

  Drop("extra_dlc.Arch04", "dlc\\extra.txt");
  content.StartContentScan(1, false);  // the same kind: wanted, started by the next frame
  content.ScanStep();
  // One step starts the wanted scan and a later one takes its result, so a single step would not
  // be enough.
  content.ScanStep();
  ASSERT_EQ(content.GetPackages().size(), 1u);
  EXPECT_EQ(content.GetPackages()[0]->fileName, "extra_dlc.Arch04");
  EXPECT_TRUE(Readable("dlc\\extra.txt"));
  bool reported = false;
  for (const auto& line : console.Lines()) {
    reported |= line.text == "[content] package mounted: " + folder.Engine("user") +
                                 "\\Custom\\AdditionalContent\\extra_dlc.Arch04\n";
  }
  EXPECT_TRUE(reported);

  std::filesystem::remove(folder.Native("user/Custom/AdditionalContent/extra_dlc.Arch04"));
  // Without this the engine could go on seeing the deleted file.
  InvalidatePathCache();
  content.StartContentScan(1, false);
  content.ScanStep();
  content.ScanStep();
  EXPECT_TRUE(content.GetPackages().empty());
  EXPECT_FALSE(Readable("dlc\\extra.txt"));
  EXPECT_TRUE(files.GetMounts().empty());
  // The real loader marks its packages so that their removal counts as a change.
  EXPECT_TRUE(listener.notices.back().changed);
  // The listener is a local, while content lives until the fixture is destroyed.
  content.RemoveListener(&listener);
}

TEST_F(ContentLocationTest, APackageMountedAtStartUpIsListedOnceAndGoesAtTermination) {
  Drop("sample_dlc.Arch04", "dlc\\sample.txt");
  // This list is never written, so no other archive is mounted and the counts below concern the
  // package alone.
  const std::string noList = folder.Engine("no.archcfg");
  const char* argv[] = {"quorvane", "-archcfg", noList.c_str()};
  args.SetFromArgv(3, argv);
  archives.MountGameArchives();
  ASSERT_EQ(files.GetMounts().size(), 1u);  // the start-up mount is taken over, not doubled
  ASSERT_EQ(content.GetPackages().size(), 1u);
  const CContentPackage& package = *content.GetPackages()[0];
  EXPECT_NE(package.mount, nullptr);
  // Package and file manager have to share one mount object; a second mount of the same file would
  // give a different pointer.
  EXPECT_EQ(package.mount, files.FindMount((package.folder + package.fileName).c_str()));
  // Ends the life of the package referred to above, which is why it is not used after this.
  archives.UnmountAll();
  EXPECT_TRUE(content.GetPackages().empty());
  EXPECT_FALSE(Readable("dlc\\sample.txt"));

  // A careless game module asking for a scan after termination mounts nothing.
  content.StartContentScan(7, true);
  content.ScanStep();
  EXPECT_TRUE(files.GetMounts().empty());
}

TEST_F(ContentLocationTest, AScanAskedForBeforeStartUpDoesNotMountAPackageTwice) {
  Drop("early.Arch04", "dlc\\early.txt");
  const std::string noList = folder.Engine("no.archcfg");
  const char* argv[] = {"quorvane", "-archcfg", noList.c_str()};
  args.SetFromArgv(3, argv);
  content.StartContentScan(1, true);  // a careless game module, before the client started
  // Whatever the early scan left behind, start-up must end with a single mount and a single listed
  // package.
  archives.MountGameArchives();
  EXPECT_EQ(files.GetMounts().size(), 1u);
  EXPECT_EQ(content.GetPackages().size(), 1u);
  EXPECT_TRUE(Readable("dlc\\early.txt"));
  archives.UnmountAll();
  EXPECT_TRUE(files.GetMounts().empty());
}

TEST_F(ContentLocationTest, AnArchiveReportedTwiceIsListedOnceAndKeepsItsMount) {
  Drop("twice.Arch04", "dlc\\twice.txt");
  ScriptedLoader loader;
  ClientContentSources sources;
  sources.loader = &loader;
  sources.fileMgr = &files;
  // A second client on the same file manager: the loader is scripted to report duplicates, but
  // mounting is real.
  CClientContent client(sources);
  const std::string location = GetUserContentLocation();
  // The two names differ only in case and mean the same archive, so the second must not be listed.
  auto result = MakeResult({{kContentChangeAdded, NewPackage("twice.Arch04", location), 0},
                            {kContentChangeAdded, NewPackage("TWICE.Arch04", location), 0}});
  client.HandleContentScanResult(*result);
  ASSERT_EQ(client.GetPackages().size(), 1u);
  ASSERT_EQ(files.GetMounts().size(), 1u);

  // A later report of the same archive does not take over the listed package's mount either.
  auto again = MakeResult({{kContentChangeAdded, NewPackage("twice.Arch04", location), 0}});
  client.HandleContentScanResult(*again);
  EXPECT_EQ(client.GetPackages().size(), 1u);
  // Fails if dropping the duplicate had also released the mount that the listed package still
  // uses.
  EXPECT_TRUE(Readable("dlc\\twice.txt"));
  client.UnmountContentPackages();
  EXPECT_TRUE(files.GetMounts().empty());
}

// Puts one good archive among files that share its extension but cannot be mounted. The good one
// has to be listed all the same, so a bad neighbour must not stop the scan.
TEST_F(ContentLocationTest, HostileFilesInTheContentLocationAreNeverMounted) {
  const std::string location = "user/Custom/AdditionalContent/";
  Drop("good.Arch04", "dlc\\good.txt");
  std::string truncated;
  {
    // The inner block closes the file before the shortened copy is written.
    std::ifstream in(folder.Native(location + "good.Arch04"), std::ios::binary);
    truncated.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The first half is genuine archive data, so the file starts out like a valid archive and only
  // its end is missing.
  truncated.resize(truncated.size() / 2);
  folder.WriteFile(location + "truncated.Arch04", truncated);
  folder.WriteFile(location + "empty.Arch04", "");
  folder.WriteFile(location + "garbage.Arch04", std::string(4096, '\x7f'));
  folder.WriteFile(location + "..\\..\\escape.Arch04", "x");  // separators inside a name
  folder.WriteFile(location + "C:drive.Arch04", "x");
  // With its extension the name has 247 characters, close to the usual limit of 255, so the file
  // can still be created while its full path becomes long.
  folder.WriteFile(location + std::string(240, 'n') + ".Arch04", "x");
  folder.MakeFolder(location + "folder.Arch04");
  // A link to a folder and a link to nothing: both carry the right extension, but neither leads to
  // a regular file.
  std::filesystem::create_directory_symlink(folder.Native(location + "folder.Arch04"),
                                            folder.Native(location + "dirlink.Arch04"));
  std::filesystem::create_symlink(folder.Native("missing"), folder.Native(location + "dangling.Arch04"));
  InvalidatePathCache();

  content.Open();  // as start-up mounting does
  content.StartContentScan(1, true);
  content.ScanStep();
  // Exactly one package, so nothing else in the folder slipped into the list beside the good one.
  ASSERT_EQ(content.GetPackages().size(), 1u);
  EXPECT_EQ(content.GetPackages()[0]->fileName, "good.Arch04");
  EXPECT_EQ(files.GetMounts().size(), 1u);
  EXPECT_TRUE(Readable("dlc\\good.txt"));
}

}  // namespace
}  // namespace qv::test
