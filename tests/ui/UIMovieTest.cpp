/*
 * Checks that a CUIMovie turns engine calls into what its kit movie expects, by driving the
 * wrapper and reading what fakes recorded. The fixture makes the wrapper from a definition and
 * takes the fake movie behind it from the fake definition, which also exposes the two text layers.
 * Input and viewport tests compare converted numbers, while the draw test follows captured frames
 * into a recording renderer. Log order counts in several checks, so logs are emptied before the
 * step being examined.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/render/renderer/TestRenderer.h"
#include "engine/ui/UIMovie.h"
#include "engine/ui/UIMovieDef.h"
#include "engine/ui/UIText.h"
#include "tests/ui/FakeUIKit.h"
#include "tests/ui/RecordingUIRenderer.h"

namespace qv {
namespace {

using uikit::EEventType;

class UIMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    movie = def.CreateInstance();
    ASSERT_NE(movie, nullptr);
    kit = kitDef->lastMovie;
  }
  // Runs before the members are destroyed, so def is still there to take its instance back.
  void TearDown() override { def.DestroyInstance(movie); }

  // Held by the test as well as by def, so that lastMovie and textManagers can be read from it.
  uikit::TRef<test::FakeMovieDef> kitDef = uikit::MakeRef<test::FakeMovieDef>("menu.gfx");
  test::TestRenderer renderer;
  UIMovieDef def{uikit::TRef<uikit::IMovieDef>(kitDef.Get()), "menu.gfx", &renderer};
  CUIMovie* movie = nullptr;
  test::FakeMovie* kit = nullptr;
};

TEST_F(UIMovieTest, InputBecomesKitEventsRelativeToTheViewport) {
  // Only the view rectangle's left and top, 100 and 50, matter for input: they are subtracted from
  // each mouse position.
  movie->SetViewport({1024, 768}, {100, 50, 900, 650}, {0, 0, 1024, 768});
  struct Case {
    const char* what;
    void (*send)(CUIMovie&);
    EEventType type;
    float x, y;
    uint32_t button;
  };
  // Buttons 0 and 1 both become kit button 0, and from 2 up the number drops by one, so 5 becomes
  // 4. Positions outside the view go negative: (90, 40) gives (-10, -10). The difference is kept
  // in 16 bits, so 40100 - 100 = 40000 arrives as 40000 - 65536 = -25536.
  const Case mouse[] = {
      {"move at the corner", [](CUIMovie& m) { m.MouseMove(100, 50); }, EEventType::MouseMove, 0, 0, 0},
      {"down 0", [](CUIMovie& m) { m.MouseDown(0, 110, 60); }, EEventType::MouseDown, 10, 10, 0},
      {"down 1", [](CUIMovie& m) { m.MouseDown(1, 110, 60); }, EEventType::MouseDown, 10, 10, 0},
      {"down 2", [](CUIMovie& m) { m.MouseDown(2, 110, 60); }, EEventType::MouseDown, 10, 10, 1},
      {"up 3", [](CUIMovie& m) { m.MouseUp(3, 90, 40); }, EEventType::MouseUp, -10, -10, 2},
      {"up 4", [](CUIMovie& m) { m.MouseUp(4, 100, 50); }, EEventType::MouseUp, 0, 0, 3},
      {"down 5", [](CUIMovie& m) { m.MouseDown(5, 100, 50); }, EEventType::MouseDown, 0, 0, 4},
      {"16-bit difference", [](CUIMovie& m) { m.MouseMove(100 + 40000, 50); }, EEventType::MouseMove, -25536,
       0, 0},
  };
  for (const Case& c : mouse) {
    kit->events.clear();
    c.send(*movie);
    ASSERT_EQ(kit->events.size(), 1u) << c.what;
    const uikit::SEvent& e = kit->events[0];
    EXPECT_EQ(e.type, c.type) << c.what;
    EXPECT_EQ(e.x, c.x) << c.what;
    EXPECT_EQ(e.y, c.y) << c.what;
    EXPECT_EQ(e.button, c.button) << c.what;
  }

  kit->events.clear();
  // The wheel position is made relative like the others, 150 - 100 = 50, and the signed delta
  // passes through unchanged.
  movie->MouseWheel(150, 60, -120);
  movie->KeyDown(65, 'a', u'\u00e9', 3);
  movie->KeyUp(66, 'b', u'b', 1);
  movie->Resize();
  movie->SetFocus();
  movie->KillFocus();
  ASSERT_EQ(kit->events.size(), 6u);
  EXPECT_EQ(kit->events[0].type, EEventType::MouseWheel);
  EXPECT_EQ(kit->events[0].x, 50.0f);
  EXPECT_EQ(kit->events[0].wheelDelta, -120.0f);
  for (int i : {1, 2}) {
    const uikit::SEvent& key = kit->events[i];
    EXPECT_EQ(key.type, i == 1 ? EEventType::KeyDown : EEventType::KeyUp);
    EXPECT_EQ(key.keyCode, i == 1 ? 65u : 66u);
    EXPECT_EQ(key.asciiCode, i == 1 ? 'a' : 'b');
    EXPECT_EQ(key.wideCode, i == 1 ? u'\u00e9' : u'b');
    EXPECT_EQ(key.modifiers, i == 1 ? 3 : 1);
    EXPECT_EQ(key.keyboardIndex, 0);
  }
  EXPECT_EQ(kit->events[3].type, EEventType::Resize);
  EXPECT_EQ(kit->events[4].type, EEventType::SetFocus);
  EXPECT_EQ(kit->events[5].type, EEventType::KillFocus);
}

TEST_F(UIMovieTest, ViewportReachesTheMovieAndBothTextLayers) {
  // Rectangles come in as left, top, right, bottom and go out as position and size: 810 - 10 = 800
  // wide, 620 - 20 = 600 high, with a scissor of 100 by 200.
  movie->SetViewport({1280, 720}, {10, 20, 810, 620}, {5, 6, 105, 206});
  const uikit::SViewport v = kit->GetViewport();
  EXPECT_EQ(v.bufferWidth, 1280);
  EXPECT_EQ(v.bufferHeight, 720);
  EXPECT_EQ(v.left, 10);
  EXPECT_EQ(v.top, 20);
  EXPECT_EQ(v.width, 800);
  EXPECT_EQ(v.height, 600);
  EXPECT_EQ(v.scissorLeft, 5);
  EXPECT_EQ(v.scissorTop, 6);
  EXPECT_EQ(v.scissorWidth, 100);
  EXPECT_EQ(v.scissorHeight, 200);
  EXPECT_EQ(v.flags, uikit::kViewportScissor);
  EXPECT_EQ(v.scale, 1.0f);
  EXPECT_EQ(v.aspectRatio, 1.0f);
  // One layer lies under the movie and one over it; both need the same viewport or their text
  // would not line up with it.
  ASSERT_EQ(kitDef->textManagers.size(), 2u);
  for (const auto& layer : kitDef->textManagers) {
    ASSERT_EQ(layer->viewports.size(), 1u);
    EXPECT_EQ(layer->viewports[0].width, 800);
  }
}

TEST_F(UIMovieTest, ViewportSizesWrapRatherThanOverflow) {
  // Sizes are 32-bit differences: rectangles spanning the whole range wrap (here to -1 and 1),
  // and a size that is not positive leaves the text fields where they are.
  constexpr int32_t kMin = INT32_MIN;
  constexpr int32_t kMax = INT32_MAX;
  // Right minus left is 2^31 - 1 + 2^31 = 2^32 - 1, which is -1 in 32 bits; with the ends swapped
  // the result is 1. Plain signed subtraction would be undefined behaviour here.
  movie->SetViewport({1, 1}, {kMin, kMax, kMax, kMin}, {kMax, kMin, kMin, kMax});
  const uikit::SViewport v = kit->GetViewport();
  EXPECT_EQ(v.width, -1);
  EXPECT_EQ(v.height, 1);
  EXPECT_EQ(v.scissorWidth, 1);
  EXPECT_EQ(v.scissorHeight, -1);
  // The movie received a width of -1, but the text layer did not take it.
  EXPECT_EQ(movie->GetTextManager()->GetViewport().width, 1);
}

TEST_F(UIMovieTest, AdvanceStartsATextFrameThenPlaysWithCaptureAndDrawReachesTheUIRenderer) {
  // Has to exist before Draw, and as a local it is forgotten before the fixture's renderer goes.
  test::RecordingUIRenderer ui;
  movie->Advance(0.5f, 2);
  EXPECT_EQ(kit->calls, std::vector<std::string>{"Advance 0.500000 2 capture"});
  for (const auto& layer : kitDef->textManagers) EXPECT_EQ(layer->frames, 1);

  // Drops whatever was logged up to now, so the comparison covers this one draw.
  ui.script.log.clear();
  movie->Draw();
  // One frame: the first text layer, the movie, the second text layer.
  EXPECT_EQ(ui.script.log, (std::vector<std::string>{"begin", "frame", "display 0", "display 0", "display 0", "end"}));
  ASSERT_EQ(ui.script.frames.size(), 3u);
  EXPECT_EQ(ui.script.frames[0].Get(), kitDef->textManagers[0]->CapturedFrame().Get());
  EXPECT_EQ(ui.script.frames[1].Get(), kit->CapturedFrame().Get());
  EXPECT_EQ(ui.script.frames[2].Get(), kitDef->textManagers[1]->CapturedFrame().Get());
  // Two null frames would compare equal above, so each is also checked to be there.
  for (const auto& frame : ui.script.frames) EXPECT_TRUE(frame);

  renderer.DrawUIMovie(nullptr, movie);  // nothing for a null movie
  EXPECT_EQ(ui.script.frames.size(), 3u);
}

TEST_F(UIMovieTest, VariableAndCallOperationsReachTheKitMovie) {
  EXPECT_TRUE(movie->SetVariable("score", uikit::CValue(12), true));
  uikit::CValue value;
  ASSERT_TRUE(movie->GetVariable(&value, "score"));
  EXPECT_EQ(value.GetNumber(), 12.0);
  EXPECT_TRUE(movie->IsAvailable("score"));
  EXPECT_FALSE(movie->GetVariable(&value, "absent"));
  EXPECT_EQ(movie->GetVariableArraySize("list"), 7u);
  EXPECT_TRUE(movie->Invoke("known", nullptr, nullptr, 0));
  EXPECT_FALSE(movie->Invoke("unknown", nullptr, nullptr, 0));
  // The format and its argument reach the kit separately, as the log line "%d 42" shows; the
  // wrapper does not expand them.
  EXPECT_TRUE(movie->InvokeFormat("setText", nullptr, "%d", 42));
  movie->GotoFrame(4);
  // Frame 4 is passed on as it is but reads back as 3, so a frame number read here cannot be
  // handed straight back to GotoFrame.
  EXPECT_EQ(movie->GetCurrentFrame(), 3u);
  EXPECT_EQ(kit->calls,
            (std::vector<std::string>{"SetVariable score sticky", "Invoke known 0", "Invoke unknown 0",
                                      "InvokeFormat setText %d 42", "GotoFrame 4"}));
  // The reserved calls do not share one default: the first answers true, the others false and
  // zero.
  EXPECT_TRUE(movie->Reserved19());
  EXPECT_FALSE(movie->Reserved21());
  EXPECT_EQ(movie->Reserved25(), 0.0);
}

TEST(UIMovieDefs, InstancesAreCountedAndDestroyClearsThePointer) {
  auto kitDef = uikit::MakeRef<test::FakeMovieDef>("menu.gfx");
  UIMovieDef def(uikit::TRef<uikit::IMovieDef>(kitDef.Get()), "menu.gfx", nullptr);
  CUIMovie* first = def.CreateInstance();
  CUIMovie* second = def.CreateInstance();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(def.GetInstanceCount(), 2u);
  // A new instance stores its wrapper in the kit movie's user data.
  EXPECT_EQ(kitDef->lastMovie->GetUserData(), second);
  first->Draw();  // no renderer: nothing
  // The pointer is taken by reference and cleared, so repeating the call on the same variable
  // changes neither the count nor anything else. Another copy of the pointer would not be cleared.
  def.DestroyInstance(first);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(def.GetInstanceCount(), 1u);
  def.DestroyInstance(first);  // null: nothing
  EXPECT_EQ(def.GetInstanceCount(), 1u);
  def.DestroyInstance(second);
  EXPECT_EQ(def.GetInstanceCount(), 0u);
}

}  // namespace
}  // namespace qv
