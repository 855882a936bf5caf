// The client's real game-archive service: start-up mounts the archives (failure: 27) and prints
// each one, termination unmounts them.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/client/ClientArchives.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/resource/files/FileMgr.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/client/ClientFakes.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tools/archive/ArchiveWriter.h"

namespace qv::test {
namespace {

// Runs the client with fake services except for the archive service, which is real and works on a
// temporary folder holding one small archive.
class ClientArchivesTest : public ::testing::Test {
 protected:
  ClientArchivesTest() : messages_(QV_CLIENT_TEST_MESSAGE_FILE) {
    ClearPendingError();
    // A user folder of the test's own: the real one may hold archives of its own.
    SetUserDirectoryOverride(folder.Engine("user").c_str());
    tools::ArchiveWriter writer;
    writer.SetStore(true);
    EXPECT_TRUE(writer.AddMember("config\\game.cfg", "settings"));
    EXPECT_TRUE(writer.Write(folder.Native("game.Arch04")));
    // The archive was written behind the back of the engine's path cache, which might still
    // remember the file as absent.
    InvalidatePathCache();
  }
  ~ClientArchivesTest() override {
    // The override and the pending error are shared by the whole process, so they are undone for
    // the tests that follow.
    SetUserDirectoryOverride("");
    ClearPendingError();
  }

  // A client whose archives come from a list file with these contents.
  int StartWithList(const std::string& list) {
    folder.WriteFile("list.archcfg", list);
    const std::string listPath = folder.Engine("list.archcfg");
    const char* argv[] = {"quorvane", "-archcfg", listPath.c_str()};
    // The count of 3 includes the program name in front of the option and its value.
    args.SetFromArgv(3, argv);
    ClientServices services = fakes.Services();
    services.archives = &archives;
    client = std::make_unique<CZTClient>(services, DefaultClientClock(), &fakes.module, &args);
    return client->Init({});
  }

  TempTestFolder folder;
  ScopedEngineMessageFile messages_;
  FakeServices fakes;
  ICommandLineArgsCommonImp args;
  CFileMgr files;
  CClientArchives archives{&args, &files};
  // Declared last and so destroyed first, while the services, arguments and archives it was given
  // still exist.
  std::unique_ptr<CZTClient> client;
};

TEST_F(ClientArchivesTest, StartUpFailsWithItsCodeWhenTheArchivesCannotBeMounted) {
  EXPECT_EQ(StartWithList(folder.Engine("missing.Arch04")), 27);
  // Mounting comes before the game module is loaded, so a failed mount must leave the module
  // untouched.
  EXPECT_EQ(std::count(fakes.trace.begin(), fakes.trace.end(), "module.Load"), 0);
  EXPECT_FALSE(HasPendingError());
  // Termination has to cope with a client whose start-up stopped halfway.
  client->Terminate();
  EXPECT_TRUE(files.GetMounts().empty());
}

TEST_F(ClientArchivesTest, MountedArchivesAreReportedAndGoAtTermination) {
  // Starts capturing before the client does, since the mount line is printed during Init.
  CConsoleOutputCapture console;
  ASSERT_EQ(StartWithList(folder.Engine("game.Arch04")), 0);
  ASSERT_EQ(files.GetMounts().size(), 1u);
  StreamInPtr stream(files.OpenFile("config\\game.cfg"));
  EXPECT_TRUE(stream);
  // Let go before Terminate unmounts the archive the stream reads from.
  stream.reset();
  bool reported = false;
  for (const auto& line : console.Lines()) {
    reported |= line.text == "[files] archive mounted: " + folder.Engine("game.Arch04") + "\n";
  }
  EXPECT_TRUE(reported);

  client->Terminate();
  EXPECT_TRUE(files.GetMounts().empty());
  EXPECT_EQ(files.OpenFile("config\\game.cfg"), nullptr);
}

}  // namespace
}  // namespace qv::test
