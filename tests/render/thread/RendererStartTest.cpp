// The renderer's start-up and stop with recording render services: the orders of their steps on
// the threads they belong to, refusals, skipped steps, the windowed choice and the settings'
// defaults.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/thread/RenderConsoleSettings.h"
#include "engine/render/thread/RenderThreadSetting.h"
#include "engine/render/thread/RendererStart.h"
#include "engine/resource/core/ResourceLoader.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/render/thread/FakeClientValues.h"
#include "tests/render/thread/RecordingRenderSteps.h"

namespace qv::test {
namespace {

// Every kind the renderer registers a loader and a type for.
const char* const kKinds[] = {"tex", "fxo", "mesh", "wldmsh", "inst", "wldclnt", "mat", "txanm", "vid"};

// Asks the registry through a made-up name, so kind "tex" is looked up as "probe.tex". `queue` is
// written only when the type is found; after a miss the caller's own value, such as -1, is still
// there.
bool HasType(const char* kind, int* queue = nullptr) {
  ResourceTypeRef type;
  const std::string name = std::string("probe.") + kind;
  if (!GetResourceTypeRegistry().FindForName(name.c_str(), type)) return false;
  if (queue != nullptr) *queue = type->GetFinalizeQueue();
  return true;
}

// Compares the loader's address, so a loader that someone else registered under the kind gives
// false.
bool HasDefaultLoader(const char* kind) {
  return GetResourceLoaderRegistry().Find(kind) == GetDefaultResourceLoader();
}

// Where a posted command ran.
std::string g_ranOn;
// Kept beside the thread's name because in single-threaded mode the command runs on the main
// thread and still has to count as the render thread.
bool g_ranAsRenderThread = false;
// Posted by address, so it has no captures and leaves its results in the globals. They have no
// lock: the tests read them only after the Sync in PostAndSync.
void RecordWhereItRuns() {
  g_ranOn = GetCurrentThreadName();
  g_ranAsRenderThread = GetRenderCommandQueue().IsRenderThread();
}

// Puts recorders in place of the process-wide render services and client values. The globals get
// pointers to this fixture's members, so TearDown has to withdraw them before the members go.
class RendererStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRenderServiceSteps(&steps);
    SetRendererClientValues(&client);
    mainThread = GetCurrentThreadName();
  }
  void TearDown() override {
    // Comes first, while the recorders are still installed: the stop runs service steps, and a
    // render thread must be gone before its services are swapped. It does nothing when the test
    // has already stopped the renderer.
    StopRenderer();
    SetRenderServiceSteps(nullptr);
    SetRendererClientValues(nullptr);
    // Start changes this process-wide choice, so the build's own value is put back for the next
    // test.
    SetRendererThreaded(kRenderThreadedBuild);
    GetWindowedConsoleVar().Set(false);
    // A refused start leaves its loaders registered.
    for (const char* kind : kKinds) GetResourceLoaderRegistry().Remove(kind);
  }

  // The threading choice is a process-wide setting and no argument of StartRenderer, so it has to
  // be set first. Callers get only the answer; the device settings written to `out` are dropped.
  bool Start(bool threaded) {
    SetRendererThreaded(threaded);
    RendererRequest request;
    DeviceSettings out;
    return StartRenderer(request, out);
  }

  // Posts a command and waits until it has run.
  static void PostAndSync() {
    CRenderCommandQueue& ring = GetRenderCommandQueue();
    // A marker no thread is named by, so a command that never ran can't pass with the name left by
    // an earlier one.
    g_ranOn = "(not run)";
    ring.PostCall(&RecordWhereItRuns);
    ring.Kick();
    // Without this wait a threaded run could read the globals before the render thread has written
    // them.
    ring.Sync(false);
  }

  RecordingRenderSteps steps;
  FakeClientValues client;
  // Read from the running thread in SetUp, so the expectations hold whatever the test runner's
  // thread is called.
  std::string mainThread;
};

// The parameter is the threaded choice: true starts a render thread, false runs the same steps on
// the main thread.
class RendererStartModeTest : public RendererStartTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RendererStartModeTest, StartAndStopRunTheirStepsInOrderOnTheirThreads) {
  const bool threaded = GetParam();
  // With no render thread both names are the same, so one expected table serves both modes.
  const std::string renderThread = threaded ? "Render Thread" : mainThread;
  ASSERT_TRUE(Start(threaded));
  EXPECT_TRUE(IsRendererStarted());

  // The first four steps belong to the main thread and the other fourteen to the render thread.
  // The device comes before the first resource type, and the state machine begins last, under a
  // name that tells the mode.
  const std::vector<RecordedStep> expectedStart = {
      {"custom-draw memory", mainThread},
      {"device create", mainThread},
      {"type tex", mainThread},
      {"movie manager", mainThread},
      {"type mesh", renderThread},
      {"type wldmsh", renderThread},
      {"type vid", renderThread},
      {"type inst", renderThread},
      {"type wldclnt", renderThread},
      {"type txanm", renderThread},
      {"type mat", renderThread},
      {"system resources", renderThread},
      {"draw primitives", renderThread},
      {"ui renderer", renderThread},
      {"block bloom", renderThread},
      {"block velocity pass", renderThread},
      {"block ambient occlusion", renderThread},
      {threaded ? "state machine begin threaded" : "state machine begin single", renderThread},
  };
  const std::vector<RecordedStep> started = steps.Steps();
  // Has to end the test on a mismatch, because the loop below indexes both lists by the size of
  // the recorded one.
  ASSERT_EQ(started.size(), expectedStart.size());
  for (size_t i = 0; i < started.size(); ++i) {
    EXPECT_EQ(started[i].name, expectedStart[i].name) << i;
    EXPECT_EQ(started[i].thread, expectedStart[i].thread) << started[i].name;
  }
  // Covers all nine kinds, while the steps above name only eight types: "fxo" is registered
  // without a recorded step, so only this loop checks it.
  for (const char* kind : kKinds) {
    int queue = -1;
    EXPECT_TRUE(HasDefaultLoader(kind)) << kind;
    EXPECT_TRUE(HasType(kind, &queue)) << kind;
    EXPECT_EQ(queue, kFinalizeQueueRender) << kind;
  }

  // Commands posted now run on the render thread (inline, as the render thread, when single).
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ASSERT_EQ(ring.IsSingleThreadMode(), !threaded);
  if (threaded) {
    // Asked only with a real render thread, since in single-threaded mode the calling thread
    // stands for the render thread as well.
    EXPECT_EQ(CRenderCommandQueue::GetThreadKind(), kThreadKindMain);
  }
  PostAndSync();
  EXPECT_EQ(g_ranOn, renderThread);
  EXPECT_TRUE(g_ranAsRenderThread);

  // Drops the start's steps, so that the list compared below holds the stop alone.
  steps.Clear();
  StopRenderer();
  EXPECT_FALSE(IsRendererStarted());
  // Not the start's order reversed: the resources and blocks go first, then the types with "tex"
  // last, and the device only after every type is gone.
  const std::vector<std::string> expectedStop = {
      "system resources release",
      "draw primitives release",
      "block release bloom",
      "block release velocity pass",
      "block release ambient occlusion",
      "type gone mesh",
      "type gone wldmsh",
      "type gone inst",
      "type gone txanm",
      "type gone vid",
      "type gone mat",
      "type gone wldclnt",
      "type gone tex",
      "device release",
      "named instances clear",
      "state machine end",
      "ui renderer forget",
  };
  EXPECT_EQ(steps.Names(), expectedStop);
  // In both modes: the stop's steps run on the main thread even when a render thread ran most of
  // the start.
  for (const RecordedStep& step : steps.Steps()) EXPECT_EQ(step.thread, mainThread) << step.name;
  for (const char* kind : kKinds) {
    EXPECT_EQ(GetResourceLoaderRegistry().Find(kind), nullptr) << kind;
    EXPECT_FALSE(HasType(kind)) << kind;
  }
  // After the stop, commands run at once on the posting thread again.
  ASSERT_TRUE(ring.IsSingleThreadMode());
  PostAndSync();
  EXPECT_EQ(g_ranOn, mainThread);

  // Stopping again does nothing.
  steps.Clear();
  StopRenderer();
  EXPECT_TRUE(steps.Names().empty());
}

// Bool() gives false and true; the function names the two runs by mode instead of by index.
INSTANTIATE_TEST_SUITE_P(Modes, RendererStartModeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Threaded") : std::string("SingleThreaded");
                         });

TEST_F(RendererStartTest, RefusedDeviceMakesNoThreadAndLeavesTheLoaders) {
  steps.failing = {"device create"};
  EXPECT_FALSE(Start(true));
  EXPECT_FALSE(IsRendererStarted());
  // A failing step is still recorded, so "device create" is in the list. Nothing follows it, not
  // even the "tex" type.
  EXPECT_EQ(steps.Names(), (std::vector<std::string>{"custom-draw memory", "device create"}));
  for (const char* kind : kKinds) {
    EXPECT_TRUE(HasDefaultLoader(kind)) << kind;
    EXPECT_FALSE(HasType(kind)) << kind;
  }
  // No render thread will ever consume the ring: posts run at once instead of waiting for good.
  ASSERT_TRUE(GetRenderCommandQueue().IsSingleThreadMode());
  PostAndSync();
  EXPECT_EQ(g_ranOn, mainThread);

  // Nothing was started, so there is nothing to stop; a later start succeeds.
  steps.Clear();
  StopRenderer();
  EXPECT_TRUE(steps.Names().empty());
  steps.failing.clear();
  // Left running on purpose: TearDown stops it.
  EXPECT_TRUE(Start(true));
}

TEST_F(RendererStartTest, SecondStartIsRefusedWhileOneRuns) {
  ASSERT_TRUE(Start(true));
  steps.Clear();
  // The refusal comes before the first step, so the running renderer's services are not touched.
  EXPECT_FALSE(Start(true));
  EXPECT_TRUE(steps.Names().empty());
  EXPECT_TRUE(IsRendererStarted());
}

TEST_F(RendererStartTest, FailedServiceStepIsLoggedAndStartGoesOn) {
  // "device create" is missing here because its failure refuses the whole start, while a failure
  // of these is only logged.
  const char* const failingSteps[] = {
      "custom-draw memory",
      "type tex",
      "movie manager",
      "type mesh",
      "system resources",
      "draw primitives",
      "ui renderer",
      "block velocity pass",
      "state machine begin threaded",
  };
  for (const char* failing : failingSteps) {
    SCOPED_TRACE(failing);
    steps.Clear();
    steps.failing = {failing};
    // Made anew for each step, so the count below covers the lines of this start alone.
    CConsoleOutputCapture capture;
    ASSERT_TRUE(Start(true));
    // Every later step still ran.
    const std::vector<std::string> names = steps.Names();
    ASSERT_FALSE(names.empty());
    // Holds for the last row too, where this very step fails, because failing steps are recorded
    // like the others.
    EXPECT_EQ(names.back(), "state machine begin threaded");
    int failureLines = 0;
    for (const CConsoleOutputCapture::Line& line : capture.Lines()) {
      if (line.text.find("[render] start-up step failed") != std::string::npos) ++failureLines;
    }
    EXPECT_EQ(failureLines, 1);
    // Needed inside the loop: the next Start would be refused while this renderer runs.
    StopRenderer();
  }
  // A type that was not made is not registered, the others are.
  steps.failing = {"type mesh"};
  ASSERT_TRUE(Start(false));
  EXPECT_FALSE(HasType("mesh"));
  EXPECT_TRUE(HasType("wldmsh"));
}

// A kind or loader that another owner registered first stays registered, and stays theirs, when the
// renderer stops.
TEST_F(RendererStartTest, StopLeavesWhatOthersRegisteredFirst) {
  // Only its address matters to the test, so each method gives an empty answer.
  class OtherLoader final : public IResourceLoader {
   public:
    void* Load(const char*) override { return nullptr; }
    void Release(void*) override {}
    bool IsLoaded(void*) override { return false; }
    bool GetSize(void*, uint32_t*) override { return false; }
  } otherLoader;
  // The test keeps its own reference until the Release at the end, so the address compared after
  // the stop still belongs to a live object.
  CResourceType* otherType = new RecordingRenderSteps::Refusing();
  ASSERT_TRUE(GetResourceTypeRegistry().Add("tex", otherType, kFinalizeQueueMain));
  ASSERT_TRUE(GetResourceLoaderRegistry().Add("mat", &otherLoader));

  // Has to exist before the start, which is when the clash is reported.
  CConsoleOutputCapture capture;
  ASSERT_TRUE(Start(true));
  bool toldOfTheClash = false;
  for (const CConsoleOutputCapture::Line& line : capture.Lines()) {
    toldOfTheClash |= line.text.find("\"tex\" resource type is registered already") != std::string::npos;
  }
  EXPECT_TRUE(toldOfTheClash);
  StopRenderer();

  ResourceTypeRef tex;
  ASSERT_TRUE(GetResourceTypeRegistry().FindForName("probe.tex", tex));
  EXPECT_EQ(tex.Get(), otherType);
  EXPECT_EQ(GetResourceLoaderRegistry().Find("mat"), &otherLoader);
  // The counterpart: "mesh" was registered by the renderer itself, so both its type and its loader
  // are gone.
  EXPECT_FALSE(HasType("mesh"));
  EXPECT_EQ(GetResourceLoaderRegistry().Find("mesh"), nullptr);
  // Gives back the lookup's reference before the type is removed and released.
  tex.Reset();
  GetResourceTypeRegistry().Remove("tex");
  // The registry points at a local object, so the entry has to go before this function returns;
  // TearDown's removal would come too late.
  GetResourceLoaderRegistry().Remove("mat");
  otherType->Release();
}

TEST_F(RendererStartTest, WindowedChoiceFollowsFullscreenElseTheWindowedVariable) {
  struct Case {
    const char* fullscreen;  // null: the client has no such value
    bool windowedVariable;
    bool windowed;
  };
  // Without a Fullscreen value the variable decides. With one, only the exact text "True" means
  // fullscreen: "true" and "1" give a window even though the variable is off, and "True" wins over
  // a variable that is on.
  const Case cases[] = {
      {nullptr, false, false}, {nullptr, true, true}, {"True", true, false},
      {"true", false, true},   {"1", false, true},    {"False", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fullscreen != nullptr ? c.fullscreen : "(none)") +
                 (c.windowedVariable ? " Windowed 1" : " Windowed 0"));
    client.values.clear();
    if (c.fullscreen != nullptr) client.values["Fullscreen"] = c.fullscreen;
    // Set while no renderer runs, when posted updates run at once, so the copy read by the device
    // creation is up to date before Start.
    GetWindowedConsoleVar().Set(c.windowedVariable);
    ASSERT_TRUE(Start(true));
    EXPECT_EQ(steps.lastWindowed, c.windowed);
    // Turned to the wrong answer first, so the check after the reset passes only if the reset made
    // the choice again.
    steps.lastWindowed = !c.windowed;
    RendererRequest request;
    DeviceSettings out;
    EXPECT_TRUE(ResetRenderer(request, out));
    EXPECT_EQ(steps.lastWindowed, c.windowed) << "reset";
    StopRenderer();
  }
}

// Holds the render thread inside a command until the test lets it go.
CEvent g_renderHeld;
CEvent g_renderRelease;
// Reports that the render thread is inside the command, then blocks it. The wait has no time
// limit, so whoever posts this must set g_renderRelease before syncing or stopping.
void HoldRenderThread() {
  g_renderHeld.Set();
  g_renderRelease.Wait(CEvent::kInfinite);
}

// Setting "Windowed" changes at once the value the console shows, but the copy the device creation
// reads only once the render thread has run the posted update.
TEST_F(RendererStartTest, WindowedReachesItsLiveValueOnlyThroughTheRenderThread) {
  ASSERT_TRUE(Start(true));
  CRenderConsoleVarBool& windowed = GetWindowedConsoleVar();
  // Both events outlive a test, and a signal left from an earlier run would let the render thread
  // straight through.
  g_renderHeld.Reset();
  g_renderRelease.Reset();
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.PostCall(&HoldRenderThread);
  ring.Kick();
  // Only once the render thread is known to be inside the command is the variable's update sure to
  // stay queued behind it.
  ASSERT_EQ(g_renderHeld.Wait(CEvent::kInfinite), CEvent::kSignalled);

  const char* const argument[] = {"1"};
  // These checks are EXPECTs because an ASSERT would return with the render thread still held, and
  // TearDown's stop would wait for it.
  EXPECT_TRUE(windowed.Execute(1, argument));
  EXPECT_TRUE(windowed.Get());
  EXPECT_FALSE(windowed.GetRender());
  // The client has no Fullscreen value here, so the choice falls to the variable, and to its
  // render copy.
  EXPECT_FALSE(ChooseWindowed());

  // Must come before the Sync, which would otherwise wait for a thread that nobody lets go.
  g_renderRelease.Set();
  ring.Sync(false);
  EXPECT_TRUE(windowed.GetRender());
  EXPECT_TRUE(ChooseWindowed());
}

TEST_F(RendererStartTest, SettingsGetTheirDefaultsOnlyWhereMissing) {
  using Values = std::map<std::string, std::string>;
  struct Case {
    Values before;
    // The names the start wrote, in the order it wrote them.
    std::vector<std::string> written;
  };
  // The second row keeps its 2048 and gets only the other two names. The third shows that "0"
  // counts as a value, not as missing.
  const Case cases[] = {
      {{}, {"TextureLOD", "ShadowMapSize", "DrawShadows"}},
      {{{"ShadowMapSize", "2048"}}, {"TextureLOD", "DrawShadows"}},
      {{{"TextureLOD", "0"}, {"ShadowMapSize", "512"}, {"DrawShadows", "0"}}, {}},
  };
  const Values defaults = {{"TextureLOD", "1"}, {"ShadowMapSize", "1024"}, {"DrawShadows", "1"}};
  for (const Case& c : cases) {
    client.values = c.before;
    client.written.clear();
    ASSERT_TRUE(Start(false));
    StopRenderer();
    EXPECT_EQ(client.written, c.written);
    for (const auto& [name, text] : defaults) {
      auto kept = c.before.find(name);
      // A value that was there before must be unchanged, so ShadowMapSize stays 2048 in the second
      // case; a missing one must have its default, 1024 in the first.
      EXPECT_EQ(client.values[name], kept != c.before.end() ? kept->second : text) << name;
    }
  }
}

TEST_F(RendererStartTest, ResetReleasesResetsAndRestoresOnlyWhenTheDeviceTakesIt) {
  ASSERT_TRUE(Start(true));
  RendererRequest request;
  DeviceSettings out;
  steps.Clear();
  EXPECT_TRUE(ResetRenderer(request, out));
  EXPECT_EQ(steps.Names(), (std::vector<std::string>{"device release for reset", "device reset",
                                                     "device restore after reset"}));
  steps.Clear();
  steps.failing = {"device reset"};
  // The release has already run when the device refuses, and no restore follows it.
  EXPECT_FALSE(ResetRenderer(request, out));
  EXPECT_EQ(steps.Names(), (std::vector<std::string>{"device release for reset", "device reset"}));
}

// The default services clear the process's named-instance table at stop, so a restarted renderer
// numbers every key from 0 again.
TEST_F(RendererStartTest, StopWithTheDefaultServicesRestartsNamedInstanceNumbering) {
  // Null brings back the default services, whose stop clears the real table; the recorder would
  // only note the step.
  SetRenderServiceSteps(nullptr);
  constexpr uint32_t kKey = 0x5A17u;
  ASSERT_TRUE(Start(true));
  EXPECT_EQ(GetNamedInstanceTable().Register(kKey, 10), 0);
  EXPECT_EQ(GetNamedInstanceTable().Register(kKey, 11), 1);
  StopRenderer();
  // Value 11 had number 1 before the stop. It gets 0 now because the table is empty and numbers
  // are given in order of registration.
  EXPECT_EQ(GetNamedInstanceTable().Register(kKey, 11), 0);
  // The table belongs to the process, so the entry just made would shift the numbers of later
  // tests.
  GetNamedInstanceTable().Clear();
}

}  // namespace
}  // namespace qv::test
