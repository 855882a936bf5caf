/*
 * Checks what a movie instance draws and how time moves it on, using fake text managers so that no
 * fonts are involved. The fixture loads the menu movie and makes one instance; a test changes that
 * instance, then compares the items of a captured frame with expected quads and glyph runs. Some
 * tests put another instance in the fixture's movie member, and Draw() then works on that one.
 */
#include <gtest/gtest.h>

#include "tests/kits/ui/movie/MovieTestSupport.h"

namespace uikit::movie {
namespace {

using namespace test;

class MovieDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files.files["menu.gfx"] = Bytes(MenuMovie());
    images.known.insert("logo.tex");
    loader = CreateMovieLoader(files, texts.Factory());
    loader->SetTranslator(&translator);
    loader->SetImageCreator(&images);
    def = loader->CreateMovie("menu.gfx");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the movie
    // without checking the definition again.
    ASSERT_TRUE(def);
    movie = def->CreateInstance(SHeapDesc{});
  }

  // Captures first, because a movie that was never captured has no frame. The items are returned
  // by value, so they stay usable after the frame is released or replaced by a later capture.
  std::vector<SDrawItem> Draw() {
    movie->Capture();
    TRef<CDrawFrame> frame = movie->CapturedFrame();
    EXPECT_TRUE(frame);
    return frame ? frame->List().Items() : std::vector<SDrawItem>{};
  }

  CMemoryFiles files;
  CKeyTranslator translator;
  CFakeImages images;
  SFakeTextManagers texts;
  std::unique_ptr<ILoader> loader;
  TRef<IMovieDef> def;
  // Members are destroyed in reverse order: the movie goes first, then its definition and the
  // loader, and the fakes they were given last.
  TRef<IMovie> movie;
};

// One expected draw item: a quad's rect and colour (textured or not), or a glyph run's text and clip.
struct SExpected {
  SDrawItem::EKind kind;
  // For a glyph run this is the clip rectangle, which in the menu movie is the text field's own
  // rectangle.
  SRectF rect;
  uint32_t color;
  // Compared for quads only; the rows for glyph runs just leave it false.
  bool textured;
  std::u16string text;
};

// Fatal assertions in here leave this function but not the test that called it. The size check
// comes first so that both lists can be indexed with the same i.
void ExpectItems(const std::vector<SDrawItem>& items, const std::vector<SExpected>& expected) {
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const SDrawItem& item = items[i];
    const SExpected& e = expected[i];
    ASSERT_EQ(item.kind, e.kind) << i;
    const SRectF& r = item.kind == SDrawItem::EKind::Quad ? item.quad.rect : item.run.clip;
    EXPECT_FLOAT_EQ(r.left, e.rect.left) << i;
    EXPECT_FLOAT_EQ(r.top, e.rect.top) << i;
    EXPECT_FLOAT_EQ(r.right, e.rect.right) << i;
    EXPECT_FLOAT_EQ(r.bottom, e.rect.bottom) << i;
    if (item.kind == SDrawItem::EKind::Quad) {
      EXPECT_EQ(item.quad.color, e.color) << i;
      EXPECT_EQ(item.quad.texture.Get() != nullptr, e.textured) << i;
    } else {
      EXPECT_EQ(item.run.color, e.color) << i;
      EXPECT_EQ(item.run.text, e.text) << i;
    }
  }
}

constexpr auto kQuad = SDrawItem::EKind::Quad;
constexpr auto kRun = SDrawItem::EKind::GlyphRun;

TEST_F(MovieDrawTest, MenuDrawsItsQuadsThenItsGlyphRunsInOrder) {
  // There is no frame before the first capture.
  EXPECT_FALSE(movie->CapturedFrame());
  ExpectItems(Draw(), {
                          {kQuad, {0, 0, 800, 600}, 0xFF101020u, false, {}},
                          {kQuad, {350, 20, 450, 120}, 0xFFFFFFFFu, true, {}},
                          {kRun, {100, 130, 700, 190}, 0xFFFFFFFFu, false, u"TITLE!"},
                          {kRun, {300, 250, 500, 300}, 0xFFFFFF00u, false, u"START!"},
                          {kRun, {300, 350, 500, 400}, 0xFFFFFF00u, false, u"Quit"},
                          {kRun, {600, 550, 790, 590}, 0xFF00FF00u, false, u"0"},
                      });
}

// The 800 by 600 stage is stretched to 1600 by 300, so x doubles and y halves. The logo's 350, 20,
// 450, 120 becomes 700, 10, 900, 60, and the title's clip goes from left 100 to 200 and from
// bottom 190 to 95.
TEST_F(MovieDrawTest, ViewportScalesTheStage) {
  SViewport viewport;
  viewport.bufferWidth = 1600;
  viewport.bufferHeight = 900;
  viewport.width = 1600;
  viewport.height = 300;
  movie->SetViewport(viewport);
  EXPECT_EQ(movie->GetViewport().width, 1600);
  const auto items = Draw();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_FLOAT_EQ(items[1].quad.rect.left, 700.0f);
  EXPECT_FLOAT_EQ(items[1].quad.rect.top, 10.0f);
  EXPECT_FLOAT_EQ(items[1].quad.rect.right, 900.0f);
  EXPECT_FLOAT_EQ(items[1].quad.rect.bottom, 60.0f);
  EXPECT_FLOAT_EQ(items[2].run.clip.left, 200.0f);
  EXPECT_FLOAT_EQ(items[2].run.clip.bottom, 95.0f);
  // Text sizes follow the stage's height.
  EXPECT_FLOAT_EQ(items[2].run.pixelSize, 20.0f);
  // The viewport is also passed on to the instance's text manager.
  EXPECT_EQ(texts.last->viewport.width, 1600);

  // A zero-sized viewport is ignored rather than collapsing the stage.
  SViewport empty;
  empty.width = 0;
  movie->SetViewport(empty);
  EXPECT_EQ(movie->GetViewport().width, 1600);
}

TEST_F(MovieDrawTest, AdvancePlaysFramesAtTheFrameRateAndShowsRectanglesInTheirRange) {
  // 10 frames a second: the highlight bar (frames 5..9) comes in at frame 5 and the movie loops.
  EXPECT_NEAR(movie->Advance(0.05f, 0, false), 0.05f, 1e-4f);
  // A frame lasts 0.1 s, so half of it is still to go; Advance returns that remaining time.
  EXPECT_EQ(movie->GetCurrentFrame(), 0u);
  movie->Advance(0.06f, 0, false);
  // 0.05 + 0.06 = 0.11 s crosses one frame boundary.
  EXPECT_EQ(movie->GetCurrentFrame(), 1u);
  // Catching up is limited to frameCatchUp + 1 frames.
  movie->Advance(0.35f, 1, true);
  // About 0.36 s is waiting, which is three frames, but a catch-up of 1 allows two: 1 + 2 = 3.
  EXPECT_EQ(movie->GetCurrentFrame(), 3u);
  EXPECT_EQ(movie->CapturedFrame()->List().Items().size(), 6u);
  movie->Advance(0.2f, 4, true);
  // The frame left out above is not made up later: 0.2 s plays two frames, from 3 to 5.
  EXPECT_EQ(movie->GetCurrentFrame(), 5u);
  const auto& items = movie->CapturedFrame()->List().Items();
  ASSERT_EQ(items.size(), 7u);
  // The bar sits between the background and the logo, in the order of the movie's quads, and not
  // on top.
  EXPECT_EQ(items[1].quad.color, 0x80FFFFFFu);
  movie->Advance(0.5f, 10, false);
  // Five more frames lead from 5 to 10, which wraps to 0 in a movie of ten frames.
  EXPECT_EQ(movie->GetCurrentFrame(), 0u);

  movie->SetPaused(true);
  movie->Advance(1.0f, 10, false);
  EXPECT_EQ(movie->GetCurrentFrame(), 0u);
}

TEST_F(MovieDrawTest, AHugeStepPlaysOnlyTheCatchUpFrames) {
  // More frames due than any counter holds: still catch-up + 1 frames, and the next is a whole
  // frame away.
  struct SCase {
    float seconds;
    uint32_t catchUp;
    // The frame reached from 0, which is catchUp + 1.
    uint32_t frames;
  };
  for (const SCase& c : {SCase{3.0e38f, 0, 1}, SCase{1.0e30f, 2, 3}, SCase{1.0e19f, 1, 2}}) {
    SCOPED_TRACE(c.seconds);
    // Starts again from frame 0, so that the current frame equals the number of frames played.
    movie->GotoFrame(0);
    const float next = movie->Advance(c.seconds, c.catchUp, false);
    EXPECT_EQ(movie->GetCurrentFrame(), c.frames);
    // The backlog is thrown away instead of being carried over; otherwise the next frame would be
    // due at once.
    EXPECT_NEAR(next, 0.1f, 1e-4f);
  }
}

// Covers four ways for a thing to vanish: an unknown image, a hidden rectangle, a hidden text and
// a background with zero alpha.
TEST_F(MovieDrawTest, HiddenAndMissingThingsDrawNothing) {
  images.known.clear();
  // Images are looked up when a definition is made, so the fixture's definition already has its
  // logo and a new one is needed.
  TRef<IMovieDef> noLogo = loader->CreateMovie("menu.gfx");
  ASSERT_TRUE(noLogo);
  movie = noLogo->CreateInstance(SHeapDesc{});
  // Rectangles have no names of their own in the movie and are addressed by index; rect0 is the
  // full-stage one.
  const CValue hideRect[] = {CValue("rect0"), CValue(false)};
  ASSERT_TRUE(movie->Invoke("setVisible", nullptr, hideRect, 2));
  ASSERT_TRUE(movie->SetVariable("title.visible", CValue(false), ESetVarType::Normal));
  // Once a colour is set, the background is a quad over the whole stage, drawn before everything
  // else. It takes the place of the hidden rect0 in the list below.
  movie->SetBackgroundColor(0xFF203040u);
  ExpectItems(Draw(), {
                          {kQuad, {0, 0, 800, 600}, 0xFF203040u, false, {}},
                          {kRun, {300, 250, 500, 300}, 0xFFFFFF00u, false, u"START!"},
                          {kRun, {300, 350, 500, 400}, 0xFFFFFF00u, false, u"Quit"},
                          {kRun, {600, 550, 790, 590}, 0xFF00FF00u, false, u"0"},
                      });
  movie->SetBackgroundAlpha(0.0f);
  // The background quad is gone and the three visible texts remain.
  EXPECT_EQ(Draw().size(), 3u);
}

// A null factory means no text managers. Text values live in the movie itself, so setting and
// reading them still works, including the number 7 coming back as wide text.
TEST_F(MovieDrawTest, WithoutATextManagerTextsKeepTheirValuesButDrawNothing) {
  std::unique_ptr<ILoader> plain = CreateMovieLoader(files, nullptr);
  TRef<IMovieDef> plainDef = plain->CreateMovie("menu.gfx");
  ASSERT_TRUE(plainDef);
  EXPECT_FALSE(plainDef->CreateTextManager());
  movie = plainDef->CreateInstance(SHeapDesc{});
  ASSERT_TRUE(movie->SetVariable("score.text", CValue(7), ESetVarType::Normal));
  CValue score;
  ASSERT_TRUE(movie->GetVariable(&score, "score.text"));
  EXPECT_EQ(score.GetWideString(), u"7");
  // Draw() uses the instance made above; no item of it may be a glyph run.
  for (const SDrawItem& item : Draw()) EXPECT_EQ(item.kind, kQuad);
}

}  // namespace
}  // namespace uikit::movie
