/*
 * Runs CZTClient through start-up, frames, errors, world changes and termination, against fakes
 * that append a named step to one trace. Most tests arrange the fakes, clear the trace once
 * start-up is done, make one call and compare the trace with an expected list, so both missing and
 * reordered steps show up. The fixture owns the fakes, the arguments and a temporary folder.
 * Console commands and hooks that cannot capture the fixture reach its trace through a global
 * pointer, which has to be set before a client runs and cleared before the fakes go. Later tests
 * pass a null module, so that the client loads a real game module by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/client/ClientVars.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/platform/Platform.h"
#include "engine/input/actions/InputFace.h"
#include "tests/app/gamemodule/modules/GameTestModuleApi.h"
#include "tests/client/ClientFakes.h"

namespace qv::test {
namespace {

// The millisecond value stays at 1000 in these tests; seconds move only when something sleeps, so
// no test waits for real time. Neither is reset between tests.
uint32_t g_fakeMs = 1000;
double g_fakeSeconds = 0.0;
uint32_t FakeMs() { return g_fakeMs; }
double FakeSeconds() { return g_fakeSeconds; }
// Dividing by 1000.0 keeps the fraction: a sleep of 250 ms adds 0.25 s, where an integer division
// would add 0.
void FakeSleep(uint32_t ms) { g_fakeSeconds += ms / 1000.0; }
ClientClock FakeClock() { return ClientClock{&FakeMs, &FakeSeconds, &FakeSleep}; }

// Console lines from config files and the command line land here, in the shared trace.
Trace* g_markTrace = nullptr;
// Registered once for the whole process, so it outlives each fixture and must cope with there
// being no trace.
CConsoleCommand g_mark(
    "ClientTest.Mark",
    [](int argc, const char* const* argv) {
      // The last argument becomes the step name: "ClientTest.Mark cfg1" is traced as
      // "console.cfg1". With no arguments the step is just "console.".
      if (g_markTrace != nullptr)
        g_markTrace->push_back(std::string("console.") + (argc > 0 ? argv[argc - 1] : ""));
      return true;
    },
    "Test marker");

class ClientTest : public ::testing::Test {
 protected:
  // The members are constructed before this body runs, so the address of the fakes' trace is
  // already valid here.
  ClientTest() : messages_(QV_CLIENT_TEST_MESSAGE_FILE) {
    g_markTrace = &fakes_.trace;
    // The pending error is reached through free functions and not through a client, so a text left
    // by an earlier test would make the HasPendingError checks fail.
    ClearPendingError();
    args_.SetFromArgv(0, nullptr);
    dir_ = std::filesystem::temp_directory_path() /
           ("qv_client_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir_);
  }
  // Runs after the test body, when clients local to it are gone, but before fakes_ is destroyed,
  // so the marker command is not left with a dangling trace. The two console variables are global,
  // and without the reset a test that turns sound off would change the tests after it.
  ~ClientTest() override {
    g_markTrace = nullptr;
    ClearPendingError();
    ClientMaxFpsVar().Set(0.0f);
    ClientSoundEnableVar().Set(true);
    std::filesystem::remove_all(dir_);
  }
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the path is handed out.
  std::string WriteConfig(const char* name, const char* text) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path) << text;
    return path.string();
  }
  // The client gets the addresses of the fixture's fake module and arguments, so it must be
  // destroyed before the fixture. Arguments are set by the test before this call.
  std::unique_ptr<CZTClient> MakeClient() {
    return std::make_unique<CZTClient>(fakes_.Services(), FakeClock(), &fakes_.module, &args_);
  }

  ScopedEngineMessageFile messages_;
  FakeServices fakes_;
  ICommandLineArgsCommonImp args_;
  std::filesystem::path dir_;
};

// The steps of a successful start-up with two config files. Config files run in list order and the
// command line after them, so a command-line value can override one from a file. They come after
// the module has loaded and its shell exists, and the shell hears OnEngineInitialized once the
// class table is built.
const Trace kInitTrace = {"online.StartContentLoader",
                          "bundles.Init",
                          "ui.Create",
                          "online.CreateRequestObject",
                          "net.StartSockets",
                          "net.UseClientListener",
                          "world.ResetWorldLists",
                          "world.BuildQuadTree",
                          "world.CreateMainWorld",
                          "physics.Init",
                          "online.RequestOfferRefresh",
                          "online.StartRequestObject",
                          "archives.Mount",
                          "module.Load",
                          "module.CreateClientShell",
                          "input.Init",
                          "render.ClaimProducer",
                          "console.cfg1",
                          "console.cfg2",
                          "console.cmdline",
                          "res.RegisterLoaders",
                          "res.RegisterTypes",
                          "shell.GetObjectClasses",
                          "world.BuildClassTable",
                          "world.MakeClientCurrentSide",
                          "shell.OnEngineInitialized",
                          "net.SetDriverSettings",
                          "anim.Init"};

TEST_F(ClientTest, StartUpRunsEveryStepInOrder) {
  // The "+" argument and the word after it run as the console line "ClientTest.Mark cmdline",
  // which leaves the step "console.cmdline".
  const char* argv[] = {"quorvane", "+ClientTest.Mark", "cmdline"};
  args_.SetFromArgv(3, argv);
  ConfigFileList files{
      {WriteConfig("a.cfg", "ClientTest.Mark cfg1\n"), WriteConfig("b.cfg", "ClientTest.Mark cfg2\n")}};
  auto client = MakeClient();
  EXPECT_EQ(client->Init(files), 0);
  EXPECT_EQ(fakes_.trace, kInitTrace);
  EXPECT_FALSE(HasPendingError());
  EXPECT_EQ(client->GetClientShell(), &fakes_.module.shell);
}

// A plain function, since it is assigned as the client's message pump and has no fixture to refer
// to. It uses the trace pointer unchecked and so needs a live fixture.
bool PumpForTest() {
  g_markTrace->push_back("app.PumpMessages");
  return true;
}

TEST_F(ClientTest, HandshakeWaitPumpsTheWindowAndAsksTheShellWhetherToCancel) {
  // The pump is replaced in a copy of the services before the client is constructed from it.
  ClientServices services = fakes_.Services();
  services.pumpMessages = &PumpForTest;
  CZTClient client(services, FakeClock(), &fakes_.module, &args_);
  ASSERT_EQ(client.Init({}), 0);
  // Init hands these hooks to the network, and the fake keeps them. The test calls them itself,
  // standing in for a handshake that is waiting.
  const HandshakeHooks& hooks = fakes_.net.hooks;
  ASSERT_TRUE(hooks.pumpAndDispatch && hooks.quitRequested);

  fakes_.trace.clear();
  hooks.pumpAndDispatch();
  EXPECT_EQ(fakes_.trace, Trace{"app.PumpMessages"});
  EXPECT_FALSE(hooks.quitRequested());
  // The shell's state is read on each call: the same hook that has just answered false now answers
  // true.
  fakes_.module.shell.netState = kClientNetStateCancelJoin;
  EXPECT_TRUE(hooks.quitRequested());
}

// A nonzero answer from the shell does not cut start-up short. The trace still ends with
// "anim.Init", and the 7 comes back unchanged.
TEST_F(ClientTest, ShellAnswerIsTheStartUpResult) {
  fakes_.module.shell.initResult = 7;
  auto client = MakeClient();
  EXPECT_EQ(client->Init({}), 7);
  EXPECT_EQ(fakes_.trace.back(), "anim.Init");
}

// One start-up step made to fail, and what must be seen afterwards. The arrange functions capture
// nothing, which lets them convert to plain function pointers. lastStep is the last trace entry
// after Init, which need not be the step that failed.
struct FailureCase {
  const char* name;
  void (*arrange)(FakeServices&);
  int code;
  const char* lastStep;
  const char* pendingText;  // null: no pending error
  bool shellTold;
};

// Physics and archives stop at the failing step with a code and no text. The module, shell and
// input failures also release the video device and leave a pending text, so their traces end with
// "render.ReleaseVideo".
TEST_F(ClientTest, EachFailingStepGivesItsCodeAndText) {
  const FailureCase cases[] = {
      {"physics", [](FakeServices& f) { f.physics.ok = false; }, 1, "physics.Init", nullptr, false},
      {"archives", [](FakeServices& f) { f.archives.ok = false; }, 27, "archives.Mount", nullptr, false},
      {"module file", [](FakeServices& f) { f.module.loadOk = false; }, 29, "render.ReleaseVideo",
       "The game module \"Fake.so\" could not be loaded. Check that it is installed beside the program.",
       false},
      {"client shell", [](FakeServices& f) { f.module.shellOk = false; }, 30, "render.ReleaseVideo",
       "The game module \"Fake.so\" is not a usable game module: it did not create its client shell.", false},
      {"input", [](FakeServices& f) { f.inputDevices.ok = false; }, 28, "render.ReleaseVideo",
       "The input devices could not be started.", true},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // New fakes for each case, so a switched-off service or a recorded disconnect code does not
    // leak into the next. They are declared before the client and therefore outlive it.
    FakeServices fakes;
    g_markTrace = &fakes.trace;
    ClearPendingError();
    c.arrange(fakes);
    CZTClient client(fakes.Services(), FakeClock(), &fakes.module, &args_);
    EXPECT_EQ(client.Init({}), c.code);
    EXPECT_EQ(fakes.trace.back(), c.lastStep);
    if (c.pendingText == nullptr) {
      EXPECT_FALSE(HasPendingError());
    } else {
      EXPECT_EQ(GetPendingError(), c.pendingText);
      EXPECT_EQ(client.GetErrorText(), c.pendingText);
    }
    // Input is the one case in the table that reaches the shell, because its shell already exists
    // when input starts; that is why the code is a fixed 28. In the other cases the shell must
    // still hold 0.
    EXPECT_EQ(fakes.module.shell.lastDisconnectCode, c.shellTold ? 28u : 0u);
    // Termination has to work after a start-up that stopped halfway, and must still run through to
    // its final step.
    client.Terminate();
    EXPECT_EQ(fakes.trace.back(), "world.FreeMembers");
  }
  // The fakes of the last case are gone by now, so the pointer goes back to the fixture's trace.
  g_markTrace = &fakes_.trace;
}

// With a null module the client loads the library named after -ShellDLL. Each block has its own
// scope, so one client is destroyed before the arguments change for the next.
TEST_F(ClientTest, RealModuleMissingFileAndMissingExport) {
  {
    const char* argv[] = {"quorvane", "-ShellDLL", "NoSuchGameModule.so"};
    args_.SetFromArgv(3, argv);
    ClearPendingError();
    CZTClient client(fakes_.Services(), FakeClock(), nullptr, &args_);
    EXPECT_EQ(client.Init({}), 29);
    EXPECT_NE(GetPendingError().find("\"NoSuchGameModule.so\" could not be loaded"), std::string::npos)
        << GetPendingError();
  }
  {
    const char* argv[] = {"quorvane", "-ShellDLL", "GameTestNoCreateClient.so"};
    args_.SetFromArgv(3, argv);
    ClearPendingError();
    CZTClient client(fakes_.Services(), FakeClock(), nullptr, &args_);
    EXPECT_EQ(client.Init({}), 30);
    // The code is 30, as for a module that creates no shell, but the text differs: here the
    // library loads and the function itself is absent.
    EXPECT_EQ(GetPendingError(), "Game module does not support the function 'CreateClientShell'");
  }
  {
    const char* argv[] = {"quorvane", "-ShellDLL", "GameTestFull.so"};
    args_.SetFromArgv(3, argv);
    ClearPendingError();
    CZTClient client(fakes_.Services(), FakeClock(), nullptr, &args_);
    EXPECT_EQ(client.Init({}), 0);
    EXPECT_NE(client.GetClientShell(), nullptr);
    EXPECT_EQ(client.Frame(), 0);
    client.Terminate();
    // The shell belongs to the module, so the client must stop handing out its pointer after
    // termination. The destructor still runs on the terminated client when the block ends.
    EXPECT_EQ(client.GetClientShell(), nullptr);
  }
}

// The game module reads the engine's input service by name through the registry it shares with
// the engine, and finds the one object the engine registered.
TEST_F(ClientTest, GameModuleReachesTheRegisteredInputService) {
  const char* argv[] = {"quorvane", "-ShellDLL", "GameTestFull.so"};
  args_.SetFromArgv(3, argv);
  ClearPendingError();
  CZTClient client(fakes_.Services(), FakeClock(), nullptr, &args_);
  ASSERT_EQ(client.Init({}), 0);
  // A second handle to the library the client is running, used to call into the module directly.
  // It is given back before the client terminates, and inputOf is not called after that.
  ModuleHandle probe = PlatformLoadLibrary("GameTestFull.so");
  ASSERT_NE(probe, nullptr);
  auto inputOf =
      reinterpret_cast<GameTestPointerFunction>(PlatformGetProcAddress(probe, kGameTestInputService));
  ASSERT_NE(inputOf, nullptr);
  TInterfaceHolder<IEngineInput> engineInput(kEngineInputInterfaceName);
  ASSERT_NE(engineInput.GetInterface(), nullptr);
  EXPECT_STREQ(engineInput->GetClassName(), "CZTInput");
  // Compares addresses, not just names: a second input object registered under the same name on
  // the module's side would fail here.
  EXPECT_EQ(inputOf(), static_cast<void*>(engineInput.GetInterface()));
  PlatformFreeLibrary(probe);
  client.Terminate();
}

// The 20 steps of a frame outside a world, with no connection and no local server. Server messages
// are dispatched before the shell updates, so the shell sees their effect in the same frame.
const Trace kFrameTrace = {"online.ScanContentPackages",
                           "bundles.ReleasePending",
                           "res.FinalizePending",
                           "res.FreeUnusedObjRes",
                           "res.UpdateObjRes",
                           "input.Update",
                           "online.UpdateOffers",
                           "online.UpdateRequestObject",
                           "bundles.Update",
                           "net.UpdateStateMachines",
                           "net.Update",
                           "link.DispatchServerMessages",
                           "shell.Update",
                           "world.UpdateObjectManager",
                           "world.ReportMovedObjects",
                           "repl.ApplyPending",
                           "anim.AdvancePlaybacks",
                           "sound.Update",
                           "render.SetTime",
                           "storage.Update"};

TEST_F(ClientTest, FrameRunsEveryStepInOrder) {
  auto client = MakeClient();
  ASSERT_EQ(client->Init({}), 0);
  fakes_.trace.clear();
  EXPECT_EQ(client->Frame(), 0);
  EXPECT_EQ(fakes_.trace, kFrameTrace);

  // In a world with a connection and a local server: the rate notice and the server frame.
  fakes_.serverLink.connected = true;
  fakes_.serverLink.localServer = true;
  client->EnterWorld("arena", 0.0);
  // Cleared after EnterWorld, whose own steps would otherwise stand before the frame's.
  fakes_.trace.clear();
  EXPECT_EQ(client->Frame(), 0);
  Trace expected = kFrameTrace;
  // Each insertion puts its step in front of the one searched for: the rate notice between
  // "input.Update" and "online.UpdateOffers", the server frame between "net.Update" and the
  // dispatch. The search is repeated because inserting invalidates iterators. The list grows from
  // 20 to 22 steps.
  expected.insert(std::find(expected.begin(), expected.end(), "online.UpdateOffers"), "link.SendRateNotice");
  expected.insert(std::find(expected.begin(), expected.end(), "link.DispatchServerMessages"),
                  "link.RunLocalServerFrame");
  EXPECT_EQ(fakes_.trace, expected);
}

TEST_F(ClientTest, FrameErrorsResetOnTheNextFrame) {
  auto client = MakeClient();
  ASSERT_EQ(client->Init({}), 0);
  fakes_.serverLink.localServer = true;
  // The 0x2000000 bit marks an error that asks for a reset; the rest is the code, 0x31 or 49. The
  // frame stops at the failing step, yet returns 0.
  fakes_.serverLink.serverFrameResult = 0x2000031;
  fakes_.trace.clear();
  EXPECT_EQ(client->Frame(), 0);  // the main loop goes on
  EXPECT_EQ(fakes_.trace.back(), "link.RunLocalServerFrame");
  EXPECT_TRUE(client->IsResetPending());

  fakes_.serverLink.serverFrameResult = 0;
  // A plain 5 carries no reset bit, but a failed dispatch still ends the frame there and leaves a
  // reset pending.
  fakes_.serverLink.dispatchResult = 5;
  fakes_.trace.clear();
  EXPECT_EQ(client->Frame(), 0);
  // The pending reset is carried out before the frame's usual steps. Its four steps are the same
  // ones that open termination. Taking begin() + 4 relies on the frame having traced at least four
  // steps.
  const Trace head(fakes_.trace.begin(), fakes_.trace.begin() + 4);
  EXPECT_EQ(head,
            (Trace{"link.DropConnection", "net.DestroyDrivers", "link.Delete", "net.UseClientListener"}));
  EXPECT_EQ(fakes_.trace.back(), "link.DispatchServerMessages");
  EXPECT_TRUE(client->IsResetPending());
  EXPECT_FALSE(HasPendingError());
}

// Three outcomes by category: 42 has no bit and changes nothing, 0x2000000 asks for a reset and
// returns 0, and 0x4000000 ends the game and returns 1.
TEST_F(ClientTest, ErrorPathByCategoryBit) {
  auto client = MakeClient();
  ASSERT_EQ(client->Init({}), 0);
  EXPECT_EQ(client->ReportError(42), 0);
  EXPECT_FALSE(client->IsResetPending());
  EXPECT_EQ(client->ReportError(0x2000000 | 7), 0);
  EXPECT_TRUE(client->IsResetPending());
  // ReportError takes only a code, so the text for 48 is formatted first.
  client->FormatError(48, {});
  fakes_.trace.clear();
  EXPECT_EQ(client->ReportError(0x4000000 | 48), 1);
  EXPECT_EQ(fakes_.trace, (Trace{"shell.OnDisconnected", "render.ReleaseVideo"}));
  // The category bit is stripped before the shell is told: 0x4000000 | 48 arrives as 48.
  EXPECT_EQ(fakes_.module.shell.lastDisconnectCode, 48u);
  EXPECT_EQ(fakes_.module.shell.lastDisconnectText,
            u"The video device could not be restored. The game has to close.");
  EXPECT_EQ(GetPendingError(), "The video device could not be restored. The game has to close.");
}

TEST_F(ClientTest, SoundEnableOffStopsOnceOnOnlySets) {
  auto client = MakeClient();
  ASSERT_EQ(client->Init({}), 0);
  ClientSoundEnableVar().Set(false);
  // Two frames with sound off: the first stops the sounds, and the second must see that nothing
  // has changed and not stop them again.
  client->Frame();
  client->Frame();
  EXPECT_EQ(fakes_.sound.stopAllCount, 1);
  // Global sounds too: switching sound off silences everything.
  EXPECT_EQ(std::count(fakes_.trace.begin(), fakes_.trace.end(), "sound.StopAll(force)"), 1);
  EXPECT_FALSE(fakes_.sound.enabled);
  ClientSoundEnableVar().Set(true);
  client->Frame();
  EXPECT_TRUE(fakes_.sound.enabled);
  EXPECT_EQ(fakes_.sound.stopAllCount, 1);
}

TEST_F(ClientTest, TerminationRunsEveryStepInOrder) {
  auto client = MakeClient();
  ASSERT_EQ(client->Init({}), 0);
  fakes_.trace.clear();
  client.reset();  // destruction terminates
  // The shell hears OnPreTerm while the world still exists and OnEngineTerm after its classes are
  // destroyed. It is then destroyed before the module unloads, since its code lives in the module.
  // Some steps recur on purpose: the object manager is updated four times, because releasing the
  // world, applying replication and deleting it each leave it work to finish.
  const Trace expected = {"link.DropConnection",
                          "net.DestroyDrivers",
                          "link.Delete",
                          "net.UseClientListener",
                          "shell.OnPreTerm",
                          "world.ReleaseMainWorld",
                          "world.UpdateObjectManager",
                          "repl.ApplyPending",
                          "world.UpdateObjectManager",
                          "world.FreeQuadTree",
                          "res.FreeUnusedObjRes",
                          "world.DestroyClasses",
                          "shell.OnEngineTerm",
                          "world.UpdateObjectManager",
                          "module.DestroyClientShell",
                          "module.Unload",
                          "online.StopRequestObject",
                          "online.ClearOffers",
                          "input.Term",
                          "sound.Term",
                          "net.Shutdown",
                          "res.PurgeModels",
                          "res.StopRequests",
                          "res.PurgeUnused",
                          "res.UnregisterTypes",
                          "render.ShutdownVideo",
                          "ui.Destroy",
                          "res.RemoveLoaders",
                          "res.Shutdown",
                          "bundles.ReleasePending",
                          "physics.Term",
                          "archives.UnmountAll",
                          "storage.Shutdown",
                          "anim.Term",
                          "repl.Delete",
                          "world.UpdateObjectManager",
                          // what the bundles the replication gave back unloaded
                          "bundles.ReleasePending",
                          "res.Shutdown",
                          "res.FreeUnusedObjRes",
                          "world.ClearMovedObjects",
                          "world.FreeMembers"};
  EXPECT_EQ(fakes_.trace, expected);
}

TEST_F(ClientTest, DeviceSettingsFromConsoleValues) {
  auto client = MakeClient();
  // No console value names a device in this test, so this variable supplies the name. It is global
  // and not among those the fixture's destructor resets, hence the empty value at the end.
  ClientDeviceNameVar().Set("Fallback");
  // Executed on the client's own console state before Init, which is when the device settings are
  // filled from it.
  ExecuteConsoleLine(client->GetConsoleState(), "ScreenWidth 1920");
  ExecuteConsoleLine(client->GetConsoleState(), "Vsync 0");
  ASSERT_EQ(client->Init({}), 0);
  const DeviceSettings& d = client->GetDeviceSettings();
  EXPECT_EQ(d.width, 1920u);
  EXPECT_EQ(d.height, 0u);  // missing values read as 0
  EXPECT_STREQ(d.deviceName, "Fallback");
  EXPECT_EQ(d.vsync, 0u);
  ClientDeviceNameVar().Set("");
}

TEST_F(ClientTest, EngineClientInterfaceAsksTheCurrentClientToQuit) {
  auto client = MakeClient();
  TInterfaceHolder<IEngineClient> engineClient(kEngineClientInterfaceName);
  ASSERT_TRUE(engineClient);
  EXPECT_STREQ(engineClient->GetClassName(), "CZTClient");
  EXPECT_FALSE(client->IsQuitRequested());
  // The request goes through the registered interface and only sets a flag on the current client;
  // stopping is left to whoever reads IsQuitRequested.
  engineClient->RequestQuit();
  EXPECT_TRUE(client->IsQuitRequested());
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The shell leaves the world on the server's signal: the mirror of the server must go with it
// (the server sends everything again), and the client can enter again afterwards.
TEST_F(ClientTest, LeavingTheWorldEmptiesTheMirrorAndTheClientCanEnterAgain) {
  auto client = MakeClient();
  ASSERT_EQ(client->Init({}), 0);
  TInterfaceHolder<IEngineClient> engine(kEngineClientInterfaceName);
  ASSERT_TRUE(engine);
  // The steps that run in any case. Leaving an entered world puts the shell's notice in front and
  // the end of the physics simulation behind, so the shell can still use the simulation when told.
  const Trace leaving = {"repl.Clear", "world.UpdateObjectManager", "sound.StopAll", "res.PurgeModels",
                         "res.PurgeUnused"};
  Trace leavingTheWorld = leaving;
  leavingTheWorld.insert(leavingTheWorld.begin(), "shell.OnExitWorld");
  leavingTheWorld.push_back("physics.DestroySimulation");

  // The second visit shows that leaving clears what a new entry needs cleared. The times 12.5 and
  // 13.5 are exact in binary, so comparing them for equality is sound.
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    fakes_.trace.clear();
    EXPECT_TRUE(engine->EnterWorld("arena", 12.5 + visit));
    EXPECT_EQ(fakes_.trace, (Trace{"physics.CreateSimulation", "shell.OnEnterWorld"}));
    EXPECT_NE(client->GetPhysicsSimulation(), nullptr);
    EXPECT_EQ(fakes_.module.shell.serverTime, 12.5 + visit);
    EXPECT_TRUE(engine->IsInWorld());
    EXPECT_EQ(client->GetWorldName(), "arena");

    fakes_.trace.clear();
    engine->ExitWorld();
    EXPECT_EQ(fakes_.trace, leavingTheWorld);
    EXPECT_FALSE(engine->IsInWorld());
    EXPECT_EQ(client->GetPhysicsSimulation(), nullptr);
    EXPECT_EQ(client->GetWorldName(), "");
  }
  // A signal that finds the client outside the world still empties the mirror.
  fakes_.trace.clear();
  // Outside a world there is no shell notice and no simulation to destroy, so the shorter list is
  // expected.
  engine->ExitWorld();
  EXPECT_EQ(fakes_.trace, leaving);
}

TEST_F(ClientTest, SampleGameAsksToQuitAfterItsFrames) {
  const char* argv[] = {"quorvane", "-ShellDLL", "Game.so"};
  args_.SetFromArgv(3, argv);
  const std::string cfg = WriteConfig("game.cfg", "Game.Headless.QuitAfterFrames 3\n");
  CZTClient client(fakes_.Services(), FakeClock(), nullptr, &args_);
  ASSERT_EQ(client.Init(ConfigFileList{{cfg}}), 0);
  // With a count of 3, the request must be absent before frames 1, 2 and 3 and present once the
  // third has run.
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_FALSE(client.IsQuitRequested()) << frame;
    EXPECT_EQ(client.Frame(), 0);
  }
  EXPECT_TRUE(client.IsQuitRequested());
  // Goes through the client's console state, so it has to run while the client is alive.
  ExecuteConsoleLine(client.GetConsoleState(), "Game.Headless.QuitAfterFrames 0");
}

// The sample game's shell enters the server's world on its world information and leaves it on its
// signal, which empties the mirror of the server's objects.
TEST_F(ClientTest, SampleGameFollowsTheServersWorld) {
  const char* argv[] = {"quorvane", "-ShellDLL", "Game.so"};
  args_.SetFromArgv(3, argv);
  CZTClient client(fakes_.Services(), FakeClock(), nullptr, &args_);
  ASSERT_EQ(client.Init({}), 0);
  IClientShell* shell = client.GetClientShell();
  ASSERT_NE(shell, nullptr);
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    // The test calls the shell directly, in the server's place. The shell passes the name on
    // whole, folder and extension included.
    shell->OnWorldInfo("worlds\\arena.wld", 4.0);
    EXPECT_TRUE(client.IsInWorld());
    EXPECT_EQ(client.GetWorldName(), "worlds\\arena.wld");
    // Cleared on each visit, so that the "repl.Clear" found below comes from this signal and not
    // from the visit before.
    fakes_.trace.clear();
    shell->OnServerSignal();
    EXPECT_FALSE(client.IsInWorld());
    EXPECT_NE(std::find(fakes_.trace.begin(), fakes_.trace.end(), "repl.Clear"), fakes_.trace.end());
  }
}

}  // namespace
}  // namespace qv::test
