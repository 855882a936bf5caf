/*
 * Runs the program's entry inside the test process, through EngineMain or AppMain, with fakes for
 * the client, the shell and the video device. The entry's own steps and the fakes' calls land in
 * one trace, so a test can check how they interleave. Most tests set a configure function that
 * scripts the client's frames by number, call Run, and then look at the exit code, the trace, the
 * recorded input and the texts shown. The command line, the pending error, the key queues and the
 * app state belong to the whole process, so the fixture resets what an earlier run could leave
 * behind before each test.
 */
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/entry/AppState.h"
#include "engine/app/entry/ProgramEntry.h"
#include "engine/app/errors/EngineErrors.h"
#include "engine/app/instance/SingleInstance.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/console/ConsoleOutput.h"
#include "modules/console/ConsoleRepository.h"
#include "tests/app/entry/EntryFakes.h"
#include "tests/app/window/SdlEventInjection.h"

namespace qv::test {
namespace {

using testing::ElementsAre;

// SetUp writes this text to the message file, and the lost-device test expects it back in the
// message shown.
constexpr char kVideoText[] = "The video device could not be restored.";

// Replaces the process's command line, with the program name put in front as argv[0]. An empty
// list therefore leaves no switches, which is how the switches of an earlier test or case are
// dropped. A failed ASSERT returns from this helper alone; the calling test goes on.
void SetArgs(std::vector<const char*> args) {
  static TInterfaceHolder<ICommandLineArgs> commandLine("ICommandLineArgs.Default");
  args.insert(args.begin(), "quorvane");
  ASSERT_TRUE(commandLine->SetFromArgv(static_cast<int>(args.size()), args.data()));
}

class ProgramEntryTest : public testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before the entry starts SDL's video, so that the window is created without a
    // display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetArgs({});
    ClearPendingError();
    GetKeyEventQueue().ClearKeyDowns();
    GetKeyEventQueue().ClearKeyUps();
    // One file per process: ctest runs these tests side by side, and a shared file would be
    // truncated under a test that is reading it.
    messageFile_ = testing::TempDir() + "entry_enginemsg_" + std::to_string(getpid()) + ".txt";
    // The file is closed before the scoped message file takes its path: until then the text may
    // still sit in stdio's buffer and a reader would find the file empty.
    FILE* file = std::fopen(messageFile_.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "[ErrorMsg]\nUNABLETORESTOREVIDEO=%s\n", kVideoText);
    std::fclose(file);
    scopedFile_ = std::make_unique<ScopedEngineMessageFile>(messageFile_.c_str());

    // configure runs before the client is handed over, so a result or pending error it sets is in
    // place when Init is called. The lambda captures the fixture, which has to outlive the run.
    services.createClient = [this]() -> std::unique_ptr<IClientRuntime> {
      auto client = std::make_unique<FakeClient>(trace, &shell);
      configure(*client);
      configFiles = &client->configFiles;
      return client;
    };
    services.video = &video;
    // The entry's steps share the trace with the fakes' calls; this is what puts "ClientInit"
    // directly before "client.Init" in the expected lists.
    services.trace = [this](const char* step) { trace.push_back(step); };
    services.headless = true;
  }

  void TearDown() override {
    scopedFile_.reset();
    std::remove(messageFile_.c_str());
  }

  // Runs EngineMain to its end and gives its exit code, with the client's frames wrapped to save
  // its configuration files and the message texts caught in shown. configure stays wrapped
  // afterwards, so a test that runs more than once sets it anew each time.
  int Run() {
    // Keep what Init received: the client is freed at shutdown.
    std::function<void(FakeClient&)> inner = configure;
    // inner is a copy because configure is overwritten here: a lambda that called configure itself
    // would call itself without end.
    configure = [this, inner](FakeClient& c) {
      inner(c);
      // Taken after inner has run, so it is the test's own frame function, or the client's default
      // when the test set none.
      auto frame = c.onFrame;
      c.onFrame = [this, frame](FakeClient& client, int n) {
        // Copied in each frame, so a run whose Init fails reaches no frame and leaves seenFiles as
        // it was.
        seenFiles = client.configFiles;
        return frame(client, n);
      };
    };
    // Each message becomes one "caption|text" string, so a single comparison covers both parts.
    // The sink is scoped to this call and covers the whole run, shutdown included.
    ScopedErrorMessageSink sink([this](std::string_view caption, std::string_view text) {
      shown.push_back(std::string(caption) + "|" + std::string(text));
    });
    return EngineMain(services, nullptr);
  }

  // Counts entries equal to the whole string, so "client.StopAllSounds" would not count a forced
  // stop, which is recorded with "(force)" at its end.
  int Count(const char* entry) const {
    return static_cast<int>(std::count(trace.begin(), trace.end(), entry));
  }

  // Three separate records: trace has the steps and the fakes' calls, input what the input handler
  // was told, shown the messages. They are declared before the fakes that hold references to them,
  // so they are destroyed after them.
  Trace trace;
  Trace input;
  Trace shown;
  FakeShell shell{trace, input};
  FakeVideo video{trace};
  EntryServices services;
  std::function<void(FakeClient&)> configure = [](FakeClient&) {};
  ConfigFileList* configFiles = nullptr;
  ConfigFileList seenFiles;
  std::string messageFile_;
  std::unique_ptr<ScopedEngineMessageFile> scopedFile_;
};

TEST_F(ProgramEntryTest, StartsRunsAndShutsDownInOrder) {
  EXPECT_EQ(Run(), 0);
  // The default frame asks to quit at once, hence one client.Frame. Shutdown undoes the session
  // notifications, the accessibility keys and the keyboard hook in the reverse of their start
  // order. The client is the exception: it is constructed before the window and also terminated
  // before it.
  EXPECT_THAT(trace,
              ElementsAre("EngineMain", "ClientConstructed", "WindowCreated", "KeyboardHookInstalled",
                          "AccessibilityKeysSaved", "SessionNotificationsOn", "EngineInit", "ClientInit",
                          "client.Init", "WindowShown", "AccessibilityHotKeysOff", "MainLoop", "client.Frame",
                          "shell.CanQuit", "RendererSync", "video.Sync", "SessionNotificationsOff",
                          "AccessibilityKeysRestored", "KeyboardHookRemoved", "ClientTerminated",
                          "client.Terminate", "WindowDestroyed"));
  EXPECT_TRUE(shown.empty());
  // The fourth place is the additive user file, which has no default name and stays empty without
  // its switch.
  EXPECT_THAT(seenFiles.files, ElementsAre("projectconsole.cfg", "settings.cfg", "autoexec.cfg", ""));
  EXPECT_FALSE(IsAppRunning());
}

// Console text printed while the engine runs collects in the entry's console output sink, whose
// colour is reset every loop turn.
TEST_F(ProgramEntryTest, ConsoleTextCollectsInTheOutputSinkWhileRunning) {
  std::string collected;
  uint32_t colourAfterTurn = 0;
  configure = [&](FakeClient& client) {
    client.onFrame = [&](FakeClient& c, int n) {
      CConsoleOutput* sink = GetAppState().consoleOutput;
      // A result other than zero ends the loop, so a missing sink fails the checks below instead
      // of crashing on a null pointer.
      if (sink == nullptr) return 1;
      // Frame 1 prints in a colour of its own; the colour is read in frame 2, after a loop turn
      // has had the chance to reset it.
      if (n == 1) {
        GetConsoleRepository().Print(0xff7f0000u, 0, "entry-sink-check");
        collected = sink->Text();
        return 0;
      }
      colourAfterTurn = sink->Colour();
      c.quitRequested = true;
      return 0;
    };
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(collected.find("entry-sink-check"), std::string::npos);
  EXPECT_EQ(colourAfterTurn, kConsoleOutputColourDefault);
  EXPECT_EQ(GetAppState().consoleOutput, nullptr);
}

TEST_F(ProgramEntryTest, ConfigurationFilesFollowTheirSwitches) {
  SetArgs({"-projectconfig", "p.cfg", "-settingsconfig", "s.cfg", "-userconfig", "u.cfg",
           "-useradditiveconfig", "a.cfg"});
  // Only the settings file goes through this resolver: "s.cfg" comes back with the folder in
  // front, while the other three names arrive as given.
  services.resolveSettingsPath = [](const std::string& name) { return "\\full\\" + name; };
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(seenFiles.files, ElementsAre("p.cfg", "\\full\\s.cfg", "u.cfg", "a.cfg"));
}

// A failed start-up goes straight to the same shutdown, shows one text and never ends with 0.
TEST_F(ProgramEntryTest, FailedEngineInitShowsItsTextAndShutsDown) {
  struct Case {
    int result;
    const char* pending;
    const char* caption;
    std::vector<std::string> shown;
  };
  // Result 27 has a text of its own and 5 falls back to the unknown-error text, both under the
  // caption "Error". With 29 the text posted by Init is shown instead, under the program's name or
  // the value of -caption.
  const Case cases[] = {
      {27, nullptr, nullptr, {std::string("Error|") + kGameResourcesErrorText}},
      {5, nullptr, nullptr, {std::string("Error|") + kUnknownClientErrorText}},
      {29, "Game.so is missing", nullptr, {"Quorvane|Game.so is missing"}},
      {29, "Game.so is missing", "My Game", {"My Game|Game.so is missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    trace.clear();
    shown.clear();
    if (c.caption) {
      SetArgs({"-caption", c.caption});
    } else {
      SetArgs({});
    }
    configure = [&c](FakeClient& client) {
      client.initResult = c.result;
      client.pendingOnInit = c.pending;
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(shown, c.shown);
    // The steps of a normal run without WindowShown, AccessibilityHotKeysOff, MainLoop and the
    // frames. client.Terminate is still expected although Init failed.
    std::vector<std::string> expected = {"EngineMain",
                                         "ClientConstructed",
                                         "WindowCreated",
                                         "KeyboardHookInstalled",
                                         "AccessibilityKeysSaved",
                                         "SessionNotificationsOn",
                                         "EngineInit",
                                         "ClientInit",
                                         "client.Init",
                                         "RendererSync",
                                         "video.Sync",
                                         "SessionNotificationsOff",
                                         "AccessibilityKeysRestored",
                                         "KeyboardHookRemoved",
                                         "ClientTerminated",
                                         "client.Terminate",
                                         "WindowDestroyed"};
    // A text posted as pending is shown as the very last step, after the window is gone. The cases
    // without one show their text too, but leave no such step in the trace.
    if (c.pending) expected.push_back("FinalErrorShown");
    EXPECT_EQ(trace, expected);
    EXPECT_FALSE(HasPendingError());
  }
}

TEST_F(ProgramEntryTest, RefusedQuitKeepsTheLoopRunningUntilTheShellAgrees) {
  shell.refusals = 3;
  configure = [](FakeClient& client) {
    client.onFrame = [](FakeClient&, int n) {
      // The quit is posted once, yet its code 3 is still the exit code after three refusals. The
      // shell is asked a fourth time and agrees, with one more frame run after each refusal: 2 + 3
      // = 5.
      if (n == 2) PostQuitMessage(3);
      return 0;
    };
  };
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(shell.canQuitAsked, 4);
  // Frames 1 and 2 before the quit, then one per refusal.
  EXPECT_EQ(Count("client.Frame"), 5);
}

TEST_F(ProgramEntryTest, NonZeroFrameResultEndsTheLoop) {
  // The 7 ends the loop on frame 3 but does not become the exit code, and the shell is not asked,
  // so it cannot refuse this kind of end.
  configure = [](FakeClient& client) { client.onFrame = [](FakeClient&, int n) { return n == 3 ? 7 : 0; }; };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Count("client.Frame"), 3);
  EXPECT_EQ(shell.canQuitAsked, 0);
}

TEST_F(ProgramEntryTest, LostDeviceIsRestoredAndAFailedRestoreEndsWithError48) {
  // The device is reported lost twice: the first restore succeeds and the run goes on, the second
  // fails and posts the error. The frame function never asks to quit, so the end and the exit code
  // 1 come from the failed restore.
  video.lostTurns = 2;
  video.restoreAnswers = {true, false};
  configure = [](FakeClient& client) { client.onFrame = [](FakeClient&, int) { return 0; }; };
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Count("video.Release"), 2);
  EXPECT_EQ(Count("video.Restore"), 2);
  EXPECT_EQ(Count("client.Frame"), 2);  // the same turn's pump sees the quit
  EXPECT_THAT(shown, ElementsAre(std::string("Quorvane|") + kVideoText));
}

// Xlib lets nothing return once the display is gone: the same ordered shutdown runs from inside
// the call that found it, the text goes to stderr alone, and the process ends with code 1.
TEST_F(ProgramEntryTest, ALostDisplayEndsTheRunInOrderWithExitCode1) {
  // In this style the child process starts the test binary afresh and runs this test up to the
  // statement, instead of going on from a fork that may have lost other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  configure = [](FakeClient& client) {
    client.onFrame = [](FakeClient&, int n) {
      if (n == 2) OnDisplayLost();
      return 0;
    };
  };
  // std::atexit takes a plain function, so its lambda can capture nothing and reaches the trace
  // through a static. Exiting unwinds no stack, so the fixture that owns the trace still exists
  // when the handler reads it.
  static Trace* steps = &trace;
  // The message comes first because the steps are printed only as the process exits. The second
  // client.Frame is followed directly by RendererSync: the shell is not asked, since a lost
  // display leaves nothing to refuse.
  EXPECT_EXIT(
      {
        // Runs once the process ends: the steps taken, as the trace holds them.
        std::atexit([] {
          for (const std::string& step : *steps) std::fprintf(stderr, "step %s\n", step.c_str());
        });
        Run();
      },
      testing::ExitedWithCode(1),
      "Quorvane: The connection to the display was lost\\.\n"
      "step EngineMain\n.*step MainLoop\nstep client\\.Frame\nstep client\\.Frame\n"
      "step RendererSync\nstep video\\.Sync\nstep SessionNotificationsOff\nstep AccessibilityKeysRestored\n"
      "step KeyboardHookRemoved\nstep ClientTerminated\nstep client\\.Terminate\nstep WindowDestroyed\n"
      "step FinalErrorShown\n");
}

// The client ends with the entry's shutdown alone. A process that ends without it (a library
// calling exit(), as Xlib's own handler does when the display goes) must not terminate the client
// from a static destructor, after the statics it reaches may be gone.
TEST(ProgramEntryExitTest, AnExitWithoutTheShutdownLeavesTheClientAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static bool destroyed = false;
  // The client is parked in the app state as during a run, then the process exits without the
  // entry's shutdown. Destroying the client sets the flag, and the handler turns it into exit code
  // 3, which fails the test. It uses _Exit because calling exit again from an exit handler is
  // undefined.
  EXPECT_EXIT(
      {
        // Registered before the record exists, so it runs after the record's destructor would.
        std::atexit([] { std::_Exit(destroyed ? 3 : 0); });
        static Trace trace;
        auto client = std::make_unique<FakeClient>(trace, nullptr);
        client->onDestroy = [] { destroyed = true; };
        GetAppState().client = std::move(client);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

class ProgramEntryInputTest : public ProgramEntryTest {
 protected:
  // Aims the event at the running program's window, so it is of use only from inside a frame. The
  // qualified name is needed: this member hides the namespace's function of the same name.
  static void PushWindowEvent(SDL_WindowEventID id) { test::PushWindowEvent(GetAppState().window, id); }

  // Runs the program, handing frame 1 to `events`; the program quits on frame 2.
  int RunWithEvents(std::function<void()> events) {
    // The events are made in frame 1, after its key dispatch. The next turn handles them and frame
    // 2 dispatches the queued keys before it asks to quit, so two frames are enough to see
    // everything arrive.
    configure = [events](FakeClient& client) {
      client.onFrame = [events](FakeClient& c, int n) {
        if (n == 1) events();
        if (n == 2) c.quitRequested = true;
        return 0;
      };
    };
    return Run();
  }
};

TEST_F(ProgramEntryInputTest, WindowEventsReachTheInputHandlerAsTheTableSays) {
  video.cooperative = false;  // a deactivation releases the device
  EXPECT_EQ(RunWithEvents([] {
              PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
              PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // already suspended: nothing
              PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
              PostSessionChange(kSessionLock);
              PostSessionChange(kSessionUnlock);
              PushKey(true, SDL_SCANCODE_A, SDLK_a);
              PushKey(false, SDL_SCANCODE_A, SDLK_a);
              PushKey(true, SDL_SCANCODE_A, SDLK_a, 0, true);    // auto-repeat, count 1: passed on
              PushKey(true, SDL_SCANCODE_A, SDLK_a, KMOD_LALT);  // a system key: never queued
              PushKey(true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);   // key down and its Char
              PushWheel(2, 10, 20);
              PushWheel(-1, 10, 20);
              PushButton(true, SDL_BUTTON_X1, 5, 6);
              PushButton(false, SDL_BUTTON_X1, 5, 6);
              PushButton(true, SDL_BUTTON_X2, 7, 8);
              PushButton(true, SDL_BUTTON_LEFT, 1, 1, 2);  // double click: left alone
              PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
            }),
            0);
  // Activation, Char, mouse and wheel entries are recorded as the events are handled; keys wait in
  // their queues until frame 2, so they stand after "Leave". Presses are dispatched before
  // releases: both A presses and Escape come before "KeyUp 65 0", although A was released before
  // its second press. The Alt press is missing, and the X buttons arrive as 4 and 5.
  EXPECT_THAT(input,
              ElementsAre("Deactivate", "Activate", "Deactivate", "Activate", "Char 27", "Wheel 2 10,20",
                          "Wheel -1 10,20", "ButtonDown 4 5,6", "ButtonUp 4 5,6", "ButtonDown 5 7,8", "Leave",
                          "KeyDown 65 0", "KeyDown 65 0", "KeyDown 27 0", "KeyUp 65 0"));
  // Two of each: one pair for the focus loss and return, one for the session lock and unlock. The
  // repeated focus loss adds none.
  EXPECT_EQ(Count("video.Release"), 2);
  EXPECT_EQ(Count("video.Restore"), 2);
}

TEST_F(ProgramEntryInputTest, ClosingTheWindowStopsEverySoundBeforeTheShellIsAsked) {
  // One refusal shows that the sounds are stopped by the close itself and not by each question:
  // the shell is asked twice, but a single stop is recorded.
  shell.refusals = 1;
  configure = [](FakeClient& client) {
    client.onFrame = [](FakeClient&, int n) {
      if (n == 1) PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
      return 0;
    };
  };
  EXPECT_EQ(Run(), 0);
  const auto stop = std::find(trace.begin(), trace.end(), "client.StopAllSounds(force)");
  ASSERT_NE(stop, trace.end());
  // A distance of 1 means that the question is the very next entry after the stop, with no step
  // between them.
  EXPECT_EQ(std::find(trace.begin(), trace.end(), "shell.CanQuit") - stop, 1);
  EXPECT_EQ(Count("client.StopAllSounds(force)"), 1);
  EXPECT_EQ(shell.canQuitAsked, 2);
}

TEST_F(ProgramEntryInputTest, SystemKeysFlagKeepsActivationAlone) {
  configure = [](FakeClient& client) {
    // With this flag neither the focus loss nor the session lock reaches the input handler, so
    // input stays empty.
    client.blockSystemKeys = true;
    client.onFrame = [](FakeClient& c, int n) {
      if (n == 1) {
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        PostSessionChange(kSessionLock);
      }
      if (n == 2) c.quitRequested = true;
      return 0;
    };
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(input.empty());
  EXPECT_EQ(Count("video.Release"), 0);
}

TEST_F(ProgramEntryInputTest, KeyQueuesDropHighRepeatsAndOverflow) {
  EXPECT_EQ(RunWithEvents([] {
              // Handed straight to the window procedure, so it takes its place in the queue before
              // the C presses that follow and can carry a repeat count of its own in lParam.
              WindowMessage repeated;
              repeated.type = WindowMessageType::KeyDown;
              repeated.wParam = 'B';
              repeated.lParam = 2;  // repeat count 2: queued, never passed on
              AppWndProc(repeated);
              for (int i = 0; i < 105; ++i) PushKey(true, SDL_SCANCODE_C, SDLK_c);
            }),
            0);
  // 100 places: the repeated B and 99 of the C presses; the rest are lost.
  EXPECT_EQ(std::count(input.begin(), input.end(), "KeyDown 67 0"), 99);
  // The B used up a place in the queue and is dropped only at dispatch. That is why 99 C presses
  // fit and not 100, and 6 of the 105 are lost.
  EXPECT_EQ(std::count(input.begin(), input.end(), "KeyDown 66 0"), 0);
}

TEST(ProgramEntryAppMainTest, ToolControlSkipsTheGuardAndHidesTheWindow) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  Trace trace, input;
  FakeShell shell(trace, input);
  // Starts as true, and the tool values as zero, so a run that never reaches a frame fails the
  // checks at the end.
  bool visible = true;
  int tool[2] = {};
  EntryServices services;
  services.headless = true;
  services.createClient = [&]() -> std::unique_ptr<IClientRuntime> {
    auto client = std::make_unique<FakeClient>(trace, &shell);
    // Read inside a frame, while the window and the app state belong to the running program. "1 7"
    // is split at the space: 1 goes to toolControl and 7 to toolControl2.
    client->onFrame = [&](FakeClient& c, int) {
      visible = IsGameWindowVisible(GetAppState().window);
      tool[0] = GetAppState().toolControl;
      tool[1] = GetAppState().toolControl2;
      c.quitRequested = true;
      return 0;
    };
    return client;
  };
  // An argument over the kept length is cut, and the run says so.
  const std::string longValue(300, 'x');
  // The long value is argv[4], counting the program name as 0, and its 300 characters exceed the
  // 259 that are kept; the warning names that index.
  const char* argv[] = {"quorvane", "-RunningUnderToolControl", "1 7", "+Some.Value", longValue.c_str()};
  testing::internal::CaptureStderr();
  EXPECT_EQ(AppMain(5, argv, services), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Warning: command-line argument 4 is longer than 259 characters and was cut"),
            std::string::npos);
  EXPECT_FALSE(visible);
  EXPECT_EQ(tool[0], 1);
  EXPECT_EQ(tool[1], 7);
}

TEST(ProgramEntryAppMainTest, SecondInstanceRaisesTheFirstAndEndsWithZero) {
  // mkdtemp replaces the six X in place, so folder then names a new folder of this test's own and
  // tests running side by side do not meet in it.
  std::string folder = testing::TempDir() + "entry_instance_XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  CSingleInstanceGuard first;
  ASSERT_EQ(first.Acquire(folder.c_str()), SingleInstanceResult::kFirstInstance);
  int raises = 0;
  first.SetRaiseHandler([](void* n) { ++*static_cast<int*>(n); }, &raises);

  bool constructed = false;
  EntryServices services;
  services.headless = true;
  // The same folder as the guard above; sharing it is what makes this run the second instance.
  services.instanceFolder = folder.c_str();
  services.createClient = [&]() -> std::unique_ptr<IClientRuntime> {
    constructed = true;
    // Not expected to be called: the second instance has to end before it builds a client, and
    // constructed would show otherwise.
    return nullptr;
  };
  const char* argv[] = {"quorvane"};
  EXPECT_EQ(AppMain(1, argv, services), 0);
  EXPECT_FALSE(constructed);
  // The first instance hears of the second only when it polls. The loop gives the request up to 50
  // polls, 2 ms apart, and stops at the first raise.
  for (int i = 0; i < 50 && raises == 0; ++i) {
    first.Poll();
    SDL_Delay(2);
  }
  EXPECT_EQ(raises, 1);
}

}  // namespace
}  // namespace qv::test
