// CUIRenderer over a fake kit renderer, with the process ring single-threaded: every call from the
// test thread runs as a render-thread command at once.
#include <gtest/gtest.h>

#include <functional>

#include "FakeKitRenderer.h"
#include "engine/render/ui/UIRenderer.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "modules/console/ConsoleRepository.h"

namespace qv::test {
namespace {

using Log = std::vector<std::string>;

// A view whose trees are told apart by their viewport's left: 1 secondary first, 2 main,
// 3 secondary second.
UIMovieView View(bool first = true, bool main = true, bool second = true) {
  UIMovieView view;
  // Set even when a secondary tree gets no frame, so that skipping depends on the missing capture
  // and not on this flag.
  view.hasSecondary = true;
  const auto capture = [](uikit::SDisplayCapture& c, bool present, int tag) {
    // An absent tree keeps a null frame but still gets its tag, so it would show up in the log if
    // it were displayed by mistake.
    if (present) c.frame = uikit::MakeRef<uikit::CDrawFrame>(uikit::CDrawList{});
    c.viewport.left = tag;
  };
  capture(view.secondaryFirst, first, 1);
  capture(view.main, main, 2);
  capture(view.secondarySecond, second, 3);
  return view;
}

// What a full view logs: the main tree is drawn between the two secondary ones.
const Log kFrame = {"frame", "display 1", "display 2", "display 3", "end"};

// Strings logs together in order, so a case can write its set-up lines and then kFrame.
Log Join(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(UIRenderer, DrawingHappensOnlyWhenCreatedUnpausedAndBegun) {
  struct Case {
    const char* name;
    FakeKitScript script;
    // Brings the renderer into the state under test; the same full view is then drawn in each
    // case, so the log differs by state alone.
    std::function<void(CUIRenderer&)> before;
    Log expected;
  };
  FakeKitScript ok;
  FakeKitScript noInit;
  noInit.init = false;
  FakeKitScript no2D;
  no2D.make2D = false;
  FakeKitScript noBegin;
  noBegin.begin = false;
  // Each case owns a copy of its script and therefore starts with an empty log. The array is not
  // const because the fakes write into those copies.
  Case cases[] = {
      {"never created", ok, [](CUIRenderer&) {}, {}},
      {"layer refused", noInit, [](CUIRenderer& r) { r.Create(); }, {"init"}},
      {"no 2D renderer", no2D, [](CUIRenderer& r) { r.Create(); }, {"init"}},
      {"paused", ok, [](CUIRenderer& r) { r.Create(); r.OnDeviceLost(); }, {"init", "lost"}},
      {"begin refused", noBegin, [](CUIRenderer& r) { r.Create(); }, {"init", "begin"}},
      {"created", ok, [](CUIRenderer& r) { r.Create(); }, Join({{"init", "begin"}, kFrame})},
      {"restored", ok, [](CUIRenderer& r) { r.Create(); r.OnDeviceLost(); r.OnDeviceRestored(); },
       Join({{"init", "lost", "restored", "begin"}, kFrame})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFakeKitFactory factory(c.script);
    // Declared after the factory, so it is destroyed first and never outlives the factory it was
    // given.
    CUIRenderer renderer(factory);
    c.before(renderer);
    renderer.DrawMovie(View());
    EXPECT_EQ(c.script.log, c.expected);
  }
}

TEST(UIRenderer, TheLayerBeginsOnceAndTreesWithoutACaptureAreSkipped) {
  FakeKitScript script;
  CFakeKitFactory factory(script);
  CUIRenderer renderer(factory);
  renderer.Create();
  renderer.DrawMovie(View());
  // Removes the "init" and "begin" of the first draw. No "begin" is expected below, which shows
  // that later draws do not begin the layer again.
  script.log.clear();
  renderer.DrawMovie(View(false, true, true));
  renderer.DrawMovie(View(true, false, false));
  UIMovieView mainOnly = View();
  // Both secondary trees still carry captures here; the flag alone must keep them from being
  // displayed.
  mainOnly.hasSecondary = false;
  renderer.DrawMovie(mainOnly);
  EXPECT_EQ(script.log, (Log{"frame", "display 2", "display 3", "end", "frame", "display 1", "end", "frame",
                             "display 2", "end"}));
}

TEST(UIRenderer, TheFirstRestoreCreatesWhatStartUpCouldNot) {
  FakeKitScript script;
  script.init = false;
  CFakeKitFactory factory(script);
  CUIRenderer renderer(factory);
  renderer.Create();
  EXPECT_FALSE(renderer.IsCreated());
  renderer.OnDeviceLost();  // nothing to pause yet
  // The fake reads its answer at each Init, so the same factory now succeeds.
  script.init = true;
  renderer.OnDeviceRestored();
  EXPECT_TRUE(renderer.IsCreated());
  EXPECT_FALSE(renderer.IsPaused());
  // The second "init" comes from the restore. Neither "lost" nor "restored" appears, because there
  // was no created layer to tell.
  EXPECT_EQ(script.log, (Log{"init", "init"}));
  // The cast holds because the fake factory makes no other kind of layer.
  EXPECT_EQ(static_cast<CFakeLayer*>(renderer.GetLayer())->flags, 1u);
}

struct CallbackRecord {
  std::vector<uikit::ITextureManager*> calls;
};
void RecordCallback(uikit::ITextureManager* textures, void* user) {
  static_cast<CallbackRecord*>(user)->calls.push_back(textures);
}

TEST(UIRenderer, TheCallbackHearsOfTheTextureManagerWhileTheRendererIsCreated) {
  FakeKitScript script;
  CFakeKitFactory factory(script);
  CallbackRecord record;
  uikit::ITextureManager* textures = nullptr;
  {
    // The inner block ends the renderer's life before the last check, so the call made by its
    // destruction is recorded too.
    CUIRenderer renderer(factory);
    renderer.SetRenderCallback(&RecordCallback, &record);  // stored: nothing created yet
    EXPECT_TRUE(record.calls.empty());
    renderer.Create();
    // Remembered for comparison only; once the renderer is gone the pointer must not be followed.
    textures = renderer.GetLayer()->GetTextureManager();
    EXPECT_EQ(record.calls, (std::vector<uikit::ITextureManager*>{textures}));
    // Stores the null callback without calling the old one, so the count stays at 1.
    renderer.SetRenderCallback(nullptr, &record);  // a null callback only stores
    EXPECT_EQ(record.calls.size(), 1u);
    renderer.SetRenderCallback(&RecordCallback, &record);  // created: called at once
    EXPECT_EQ(record.calls.size(), 2u);
  }
  // The renderer's end takes its texture manager away.
  EXPECT_EQ(record.calls, (std::vector<uikit::ITextureManager*>{textures, textures, nullptr}));
}

TEST(UIRenderer, ReleasesOnTheRenderThreadHappenAtOnce) {
  FakeKitScript script;
  CFakeKitFactory factory(script);
  CUIRenderer renderer(factory);
  renderer.Create();
  bool gone = false;
  // A render-thread command (inline in single-thread mode) adds the object.
  struct Adder {
    CUIRenderer* renderer;
    uikit::CRefCounted* object;
    // Runs as a ring command, so the list sees the render thread as the caller. An object added
    // from another thread would be queued for the next idle turn instead.
    void Run() { renderer->GetDeferredReleases().Add(object); }
  } adder{&renderer, new CNotedObject(gone)};
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  // The test thread has to own the producer side before it pushes commands.
  ring.ClaimProducer();
  ring.PushCall(&adder, &Adder::Run);
  ring.Kick();
  // Already destroyed when Kick returns: the command ran inline and the list released the object
  // without queueing it.
  EXPECT_TRUE(gone);
  EXPECT_EQ(renderer.GetDeferredReleases().GetQueuedCount(), 0u);
  renderer.GetDeferredReleases().Add(nullptr);  // ignored
}

TEST(UIRenderer, TheConsoleCommandsSetTheProfileModes) {
  FakeKitScript script;
  CFakeKitFactory factory(script);
  // Installs the process-wide renderer, which is the one the console commands act on.
  ASSERT_TRUE(CreateUIRendererService(factory));
  ASSERT_NE(GetUIRenderer(), nullptr);
  struct Case {
    const char* command;
    uint64_t mode;
  };
  // Each mode is a 64-bit value written as its high and low halves. The high half must be widened
  // before the shift, since shifting a 32-bit integer by 32 is undefined. The clearing command
  // comes last, when the mode is no longer zero, so reading 0 proves that it did something.
  const Case cases[] = {
      {"Render.UI.ProfileBatch", (uint64_t{2303} << 32) | 150931711u},
      {"Render.UI.ProfileOverdraw", (uint64_t{1056} << 32) | 17826336u},
      {"Render.UI.ClearRenderProfiler", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(GetConsoleRepository().Execute(c.command, 0, nullptr));
    EXPECT_EQ(GetUIRenderer()->GetLayer()->GetProfileMode(), c.mode);
  }
  ForgetUIRendererService();
  EXPECT_EQ(GetUIRenderer(), nullptr);
  // Without a renderer the commands do nothing.
  EXPECT_TRUE(GetConsoleRepository().Execute("Render.UI.ProfileBatch", 0, nullptr));
}

}  // namespace
}  // namespace qv::test
