// Archive mounting at start-up: which archives end up mounted, in which search order, and the
// answer, for command lines, list files and user-folder archives.

#include <unistd.h>

#include <cstdlib>

#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/online/content/ContentLoader.h"
#include "engine/resource/mounting/GameArchives.h"
#include "tests/resource/files/FilesTestSupport.h"

namespace qv::test {
namespace {

using Names = std::vector<std::string>;

// Runs MountGameArchives against a working folder full of small archives and compares its answer
// and the mounted names in search order. A large table covers list files, command lines and
// user-folder archives. The fake loader and host stand in for the online side: they record what
// was asked, whether the caller waited, and how many mounts existed when the scan result arrived,
// which shows where the scan falls among the other steps. The working folder is process-wide, so
// the fixture saves and restores it.
class FakeLoader final : public IContentLoader {
 public:
  bool RequestScan(uint32_t kind, uint8_t flag, const std::vector<CContentPackage*>& known) override {
    requests.push_back({kind, flag, known.size()});
    return true;
  }
  ContentScanResultPtr TakeResult(bool wait) override {
    waits.push_back(wait);
    auto result = std::make_unique<ContentScanResult>();
    result->changes.push_back({kContentChangeAdded, new CContentPackage, 0});
    return result;
  }
  struct Request {
    uint32_t kind;
    uint8_t flag;
    size_t known;
  };
  std::vector<Request> requests;
  std::vector<bool> waits;
};

class FakeHost final : public IContentPackageHost {
 public:
  explicit FakeHost(CFileMgr& files) : files_(files) {}
  bool IsSessionActive() override { return sessionActive; }
  // One package listed twice is enough, because the loader only records how many it was given.
  std::vector<CContentPackage*> GetKnownPackages() override { return {&known, &known}; }
  void HandleContentScanResult(ContentScanResult& result) override {
    ++handled;
    changes = result.changes.size();
    // Taken at the moment of the call: it shows which sources had been mounted by then.
    mountsWhenHandled = files_.GetMounts().size();
  }
  bool sessionActive = false;
  int handled = 0;
  size_t changes = 0;
  size_t mountsWhenHandled = 0;

 private:
  CFileMgr& files_;
  CContentPackage known;
};

class GameArchivesTest : public FilesTest {
 protected:
  GameArchivesTest() {
    // With a null buffer getcwd allocates the string, which the destructor frees.
    previous_ = getcwd(nullptr, 0);
    // The working folder, with the archives the list files and command lines name.
    EXPECT_EQ(chdir(folder.Native().c_str()), 0);
    // The list files and arguments name these archives by relative path, so they resolve only
    // while the working folder is the test folder.
    for (const char* name : {"a", "b", "c", "x", "y", "DLC_1", "dlc_2", "semi;colon"}) {
      MakeArchive(std::string(name) + ".arch04", {{"x.txt", name}});
    }
    folder.WriteFile("bad.arch04", "not an archive");
    MakeArchive("bin/shipped.arch04", {{"x.txt", "shipped"}});
    // The sources point at members of this fixture, so a test can change args, host or loader up
    // to the call.
    sources.commandLine = &args;
    sources.contentLoader = &loader;
    sources.client = &host;
    sources.fileMgr = &files;
    sources.userFolder = folder.Engine("user");
    sources.shippedDataFolder = folder.Native("bin");
  }
  ~GameArchivesTest() override {
    EXPECT_EQ(chdir(previous_), 0);
    std::free(previous_);
  }

  void SetArgs(const Names& arguments) {
    // The first entry is the program name; the arguments under test follow it. The pointers borrow
    // from strings that may be temporaries, so they hold only during this call.
    std::vector<const char*> argv = {"quorvane"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    args.SetFromArgv(static_cast<int>(argv.size()), argv.data());
  }
  // The file names of the mounts in search order.
  Names Mounted() const {
    Names out;
    // Without a separator find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
    // path.
    for (const MountInfo& mount : files.GetMounts()) out.push_back(mount.path.substr(mount.path.find_last_of("\\/") + 1));
    return out;
  }

  ICommandLineArgsCommonImp args;
  FakeLoader loader;
  FakeHost host{files};
  GameArchiveSources sources;

 private:
  char* previous_ = nullptr;
};

TEST_F(GameArchivesTest, MountsWhatTheSourcesName) {
  // The answer is false when the list file fails or when nothing at all gets mounted. A bad line
  // stops the work there: a and b stay mounted, while c and the -arch archive x are never tried. A
  // bad -arch archive is merely skipped. In "-arch -arch x.arch04" the first key takes the second
  // "-arch" as its value, which cannot be mounted; then that second one is read as a key and takes
  // x.
  const struct {
    const char* what;
    Names args;
    std::vector<std::pair<std::string, std::string>> lists;  // list files: name, contents
    Names userFiles;  // in Custom\AdditionalContent: archives made with these names
    bool result;
    Names mounted;
  } cases[] = {
      {"nothing at all", {}, {}, {}, false, {}},
      {"an empty list file", {}, {{"default.archcfg", ""}}, {}, false, {}},
      {"list lines, the last searched first", {}, {{"default.archcfg", "a.arch04\r\n\r\nb.arch04"}}, {}, true,
       {"b.arch04", "a.arch04"}},
      {"';' starts a comment only at a line's start", {}, {{"default.archcfg", ";a.arch04\nsemi;colon.arch04\n"}}, {},
       true, {"semi;colon.arch04"}},
      {"a bad line after two good ones", {"-arch", "x.arch04"}, {{"default.archcfg", "a.arch04\nb.arch04\nbad.arch04\nc.arch04"}},
       {}, false, {"b.arch04", "a.arch04"}},
      {"a missing listed archive fails the same way", {}, {{"default.archcfg", "a.arch04\nmissing.arch04"}}, {}, false,
       {"a.arch04"}},
      {"a line too long fails the file", {}, {{"default.archcfg", "a.arch04\n" + std::string(1100, 'z')}}, {}, false,
       {"a.arch04"}},
      {"-arch archives come before the list's, the last first", {"-arch", "x.arch04", "-arch", "y.arch04"},
       {{"default.archcfg", "a.arch04"}}, {}, true, {"y.arch04", "x.arch04", "a.arch04"}},
      {"-arch alone", {"-ARCH", "x.arch04"}, {}, {}, true, {"x.arch04"}},
      {"a -arch archive that cannot be mounted is skipped", {"-arch", "missing.arch04", "-arch", "bad.arch04"},
       {{"default.archcfg", "a.arch04"}}, {}, true, {"a.arch04"}},
      {"nothing but bad -arch archives", {"-arch", "bad.arch04"}, {}, {}, false, {}},
      {"a value is examined as a key too", {"-arch", "-arch", "x.arch04"}, {}, {}, true, {"x.arch04"}},
      {"-archcfg names the list file, a later one wins", {"-archcfg", "one.cfg", "-ArchCfg", "two.cfg"},
       {{"one.cfg", "a.arch04"}, {"two.cfg", "b.arch04"}, {"default.archcfg", "c.arch04"}}, {}, true, {"b.arch04"}},
      {"a named list file that is missing is no error", {"-archcfg", "none.cfg", "-arch", "x.arch04"},
       {{"default.archcfg", "c.arch04"}}, {}, true, {"x.arch04"}},
      {"-archcfg as the last argument is ignored", {"-archcfg"}, {{"default.archcfg", "a.arch04"}}, {}, true,
       {"a.arch04"}},
      {"DLC archives first, the greatest name first", {"-arch", "x.arch04"},
       {{"default.archcfg", "DLC_1.arch04\na.arch04\ndlc_2.arch04"}}, {}, true,
       {"dlc_2.arch04", "DLC_1.arch04", "x.arch04", "a.arch04"}},
      {"user-folder archives, searched last", {},
       {{"default.archcfg", "a.arch04"}}, {"u1.Arch04", "U2.ARCH04", "u0.arch04.txt", "junk.Arch04"}, true,
       {"a.arch04", "U2.ARCH04", "u1.Arch04"}},
      {"user-folder archives alone", {}, {}, {"u1.Arch04"}, true, {"u1.Arch04"}},
      {"the shipped list beside the executable, its lines from there", {}, {{"bin/default.archcfg", "shipped.arch04"}},
       {}, true, {"shipped.arch04"}},
      {"the working folder's list before the shipped one", {},
       {{"default.archcfg", "a.arch04"}, {"bin/default.archcfg", "shipped.arch04"}}, {}, true, {"a.arch04"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files.UnmountAll();
    std::filesystem::remove_all(folder.Native("user"));
    // Any list left from an earlier case would be picked up again, the shipped one included, since
    // it serves when the working folder has none.
    for (const char* list : {"default.archcfg", "one.cfg", "two.cfg", "bin/default.archcfg"}) {
      std::filesystem::remove(folder.Native(list));
    }
    for (const auto& [name, contents] : c.lists) folder.WriteFile(name, contents);
    for (const std::string& name : c.userFiles) {
      const std::string path = "user/Custom/AdditionalContent/" + name;
      // The one user file that is not an archive; it is skipped without making the call fail.
      // "u0.arch04.txt" is a real archive, so only its name keeps it out.
      if (name == "junk.Arch04") {
        folder.WriteFile(path, "junk");
      } else {
        MakeArchive(path, {{"x.txt", name}});
      }
    }
    // The files were removed and written behind the manager's back, so paths remembered from the
    // case before no longer hold.
    InvalidatePathCache();
    SetArgs(c.args);

    EXPECT_EQ(MountGameArchives(sources), c.result);
    // Search order is the reverse of mount order except for DLC. For the list DLC_1, a, dlc_2 with
    // -arch x, the two DLC archives lead by name, then x, mounted after the list, then a.
    EXPECT_EQ(Mounted(), c.mounted);
  }
}

// The scan is asked for first and its result handed over after the list file, before "-arch".
TEST_F(GameArchivesTest, TheContentScanRunsBesideTheListFile) {
  folder.WriteFile("default.archcfg", "a.arch04\nb.arch04");
  SetArgs({"-arch", "x.arch04"});
  // The loader always has a result with one added package, so the host must be handed exactly one
  // change.
  EXPECT_TRUE(MountGameArchives(sources));
  ASSERT_EQ(loader.requests.size(), 1u);
  EXPECT_EQ(loader.requests[0].kind, 2u);
  EXPECT_EQ(loader.requests[0].flag, 255);
  EXPECT_EQ(loader.requests[0].known, 2u);
  // One entry that is true: the result was taken once, and the caller was ready to wait for it.
  EXPECT_EQ(loader.waits, std::vector<bool>({true}));
  EXPECT_EQ(host.handled, 1);
  EXPECT_EQ(host.changes, 1u);
  // Both archives of the list file are mounted by now and x.arch04 is not, which places the
  // hand-over between the two steps.
  EXPECT_EQ(host.mountsWhenHandled, 2u);
  EXPECT_EQ(Mounted(), Names({"x.arch04", "b.arch04", "a.arch04"}));
}

TEST_F(GameArchivesTest, NoScanDuringAnOnlineSessionOrAfterAFailedListFile) {
  // An active session rules out the request itself, not just the taking of its result, while the
  // list file is mounted as usual.
  host.sessionActive = true;
  folder.WriteFile("default.archcfg", "a.arch04");
  EXPECT_TRUE(MountGameArchives(sources));
  EXPECT_TRUE(loader.requests.empty());
  EXPECT_TRUE(loader.waits.empty());
  EXPECT_EQ(host.handled, 0);

  host.sessionActive = false;
  // Without this a.arch04 would stay mounted from the first half.
  files.UnmountAll();
  folder.WriteFile("default.archcfg", "bad.arch04");
  EXPECT_FALSE(MountGameArchives(sources));
  // The request goes out before the list file is read, so the failure cannot prevent it. The
  // result is then never taken, and the host hears nothing.
  EXPECT_EQ(loader.requests.size(), 1u);
  EXPECT_TRUE(loader.waits.empty());
}

// Without an online platform no scan is queued, and nothing else changes.
TEST_F(GameArchivesTest, WithoutAnOnlinePlatform) {
  // Loader and client are both null here, so every step that uses them has to be left out while
  // the list file is still mounted.
  sources.contentLoader = nullptr;
  sources.client = nullptr;
  folder.WriteFile("default.archcfg", "a.arch04");
  EXPECT_TRUE(MountGameArchives(sources));
  EXPECT_EQ(Mounted(), Names({"a.arch04"}));
}

}  // namespace
}  // namespace qv::test
