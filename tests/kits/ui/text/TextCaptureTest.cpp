// Captured frames: glyph runs per font, size and colour at pen positions on the baseline, clipped
// to the object's rectangle; alignment; invisible objects; glow filters.
#include <gtest/gtest.h>

#include "kits/ui/text/TextEngine.h"
#include "tests/kits/ui/text/TextTestSupport.h"

namespace uikit {
namespace {

using texttest::LineAdvance;
using texttest::LineHeight;
using texttest::Runs;

// Lays out plain text in rectangles and checks the glyph runs of the captured frame against
// positions worked out from the face itself. Make creates an object from the current format_, and
// Capture begins a frame, captures the live objects and returns the result. face_ is resolved
// apart from the manager, so the expected advances and line heights do not come from the layout
// under test. Later tests cover clipping, object lifetime, frames that outlast a change of text,
// and translation.
class TextCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = CreateTextManager(SFontSources{}, nullptr);
    face_ = ResolveFont(SFontSources{}, "DejaVu Sans", 0, nullptr);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // face_ without checking it.
    ASSERT_TRUE(face_);
    SViewport viewport;
    viewport.width = 800;
    viewport.height = 600;
    manager_->SetViewport(viewport);
    format_.fontName = "DejaVu Sans";
    format_.fontSize = 20.0f;
    format_.color = 0xFF112233u;
  }
  // The caller must hold the returned reference until the capture: an object nobody holds is not
  // drawn.
  TRef<IText> Make(std::u16string_view text, SRectF rect) {
    auto object = manager_->CreateText();
    object->SetTextFormat(format_);
    object->SetRect(rect);
    object->SetText(text);
    return object;
  }
  TRef<CDrawFrame> Capture() {
    manager_->BeginFrame();
    manager_->Capture();
    return manager_->CapturedFrame();
  }

  TRef<ITextManager> manager_;
  TRef<IFont> face_;
  STextFormat format_;
};

TEST_F(TextCapture, PlainTextIsOneRunAtPenPositionsOnTheBaseline) {
  // Before the first capture there is no frame, and the reference is null.
  EXPECT_FALSE(manager_->CapturedFrame());
  auto text = Make(u"Hi AV", {100.0f, 50.0f, 400.0f, 100.0f});
  auto frame = Capture();
  ASSERT_TRUE(frame);
  const auto runs = Runs(*frame);
  ASSERT_EQ(runs.size(), 1u);
  const SGlyphRun& run = *runs[0];
  // The face resolved in SetUp and the one the manager found must be the same object, although
  // each started from its own empty sources.
  EXPECT_EQ(run.font.Get(), face_.Get());
  EXPECT_EQ(run.pixelSize, 20.0f);
  EXPECT_EQ(run.color, 0xFF112233u);
  EXPECT_EQ(run.text, u"Hi AV");
  ASSERT_EQ(run.glyphs.size(), 5u);
  const float baseline = 50.0f + face_->Ascent(20.0f);
  const std::u16string_view shown = u"Hi AV";
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.glyphs[i].glyphIndex, face_->GlyphIndex(shown[i]));
    // The advance up to and including glyph i, less that glyph's own advance, is where its pen
    // starts. For "V" this is the width of "Hi A" plus the kerning between "A" and "V", which the
    // width of "Hi A" alone would miss.
    EXPECT_NEAR(run.glyphs[i].x, 100.0f + LineAdvance(*face_, shown.substr(0, i + 1), 20.0f) -
                                     face_->Advance(face_->GlyphIndex(shown[i]), 20.0f),
                1e-3f);
    EXPECT_NEAR(run.glyphs[i].y, baseline, 1e-3f);
  }
  EXPECT_EQ(run.clip.left, 100.0f);
  EXPECT_EQ(run.clip.right, 400.0f);
}

TEST_F(TextCapture, AlignmentPlacesEachLineInTheRectangle) {
  const SRectF rect{100.0f, 100.0f, 500.0f, 300.0f};
  const float width = LineAdvance(*face_, u"Menu", 20.0f);
  const float height = LineHeight(*face_, 20.0f);
  const float ascent = face_->Ascent(20.0f);
  struct SCase {
    uint8_t alignment;
    uint8_t vertical;
    float x;
    float baseline;
  };
  // The rectangle spans 100 to 500 across and 100 to 300 down. Alignment 1 ends the line at 500
  // and 2 centres it on 300; vertical 1 puts the line's bottom at 300 and 2 centres it on 200.
  // Adding the ascent turns a line's top into its baseline.
  const SCase cases[] = {
      {0, 0, 100.0f, 100.0f + ascent},
      {1, 0, 500.0f - width, 100.0f + ascent},
      {2, 0, 300.0f - width / 2.0f, 100.0f + ascent},
      {3, 0, 100.0f, 100.0f + ascent},  // justify lays out as left
      {0, 1, 100.0f, 300.0f - height + ascent},
      {2, 2, 300.0f - width / 2.0f, 200.0f - height / 2.0f + ascent},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.alignment) + "/" + std::to_string(c.vertical));
    manager_ = CreateTextManager(SFontSources{}, nullptr);
    auto text = Make(u"Menu", rect);
    text->SetParagraphFormat({c.alignment, c.vertical});
    const auto runs = Runs(*Capture());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0]->glyphs.front().x, c.x, 1e-3f);
    EXPECT_NEAR(runs[0]->glyphs.front().y, c.baseline, 1e-3f);
  }
}

TEST_F(TextCapture, WrappingFollowsTheRectangleWidthWhenMultilineAndWrapAreOn) {
  const float twoWords = LineAdvance(*face_, u"alpha beta", 20.0f);
  // The width holds "alpha beta" with 2 pixels to spare, so "gamma" has to wrap once wrapping is
  // on.
  auto text = Make(u"alpha beta gamma", {0.0f, 0.0f, twoWords + 2.0f, 200.0f});
  EXPECT_EQ(Runs(*Capture()).size(), 1u);
  text->SetWordWrap(true);
  EXPECT_EQ(Runs(*Capture()).size(), 1u);  // wrapping needs a multiline object
  text->SetMultiline(true);
  const auto runs = Runs(*Capture());
  ASSERT_EQ(runs.size(), 2u);
  // The space at the break stays with the first line, so the second starts with its word at the
  // left edge.
  EXPECT_EQ(runs[0]->text, u"alpha beta ");
  EXPECT_EQ(runs[1]->text, u"gamma");
  EXPECT_EQ(runs[1]->glyphs.front().x, 0.0f);
  EXPECT_NEAR(runs[1]->glyphs.front().y - runs[0]->glyphs.front().y, LineHeight(*face_, 20.0f), 1e-3f);
}

TEST_F(TextCapture, GlyphsOutsideTheRectangleOrViewportAreDropped) {
  const float hi = LineAdvance(*face_, u"Hi", 20.0f);
  // The right edge lies 0.01 short of the end of "Hi": the "i" is cut by it but kept, while
  // everything after starts beyond it and is dropped.
  auto clipped = Make(u"Hi there", {10.0f, 10.0f, 10.0f + hi - 0.01f, 40.0f});
  // Starts at x 900, past the 800-pixel viewport, though inside its own rectangle.
  auto offscreen = Make(u"gone", {900.0f, 10.0f, 1000.0f, 40.0f});
  // The rectangle is one line and one pixel high. The second line starts a pixel above its bottom
  // and is kept; the third starts a full line lower and is dropped.
  auto below = Make(u"one\ntwo\nthree", {0.0f, 100.0f, 200.0f, 101.0f + LineHeight(*face_, 20.0f)});
  const auto runs = Runs(*Capture());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0]->text, u"Hi");
  EXPECT_EQ(runs[1]->text, u"one");
  EXPECT_EQ(runs[2]->text, u"two");  // partly inside the rectangle
}

TEST_F(TextCapture, InvisibleAndReleasedObjectsDrawNothing) {
  auto shown = Make(u"shown", {0.0f, 0.0f, 300.0f, 50.0f});
  auto hidden = Make(u"hidden", {0.0f, 60.0f, 300.0f, 110.0f});
  auto released = Make(u"released", {0.0f, 120.0f, 300.0f, 170.0f});
  hidden->SetVisible(false);
  // This was the only reference held here, so the manager must not keep the object alive or go on
  // drawing it.
  released = nullptr;
  const auto runs = Runs(*Capture());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]->text, u"shown");
  // An object that outlives its manager keeps answering.
  manager_ = nullptr;
  shown->SetText(u"still here");
  EXPECT_EQ(shown->GetText(), u"still here");
}

TEST_F(TextCapture, AnEarlierFrameStaysAsCapturedWhenTheTextChanges) {
  auto text = Make(u"before", {0.0f, 0.0f, 300.0f, 50.0f});
  // first keeps its frame across the next capture, so the second has to go into a new frame
  // instead of refilling this one.
  auto first = Capture();
  text->SetText(u"after");
  auto second = Capture();
  EXPECT_EQ(Runs(*first)[0]->text, u"before");
  EXPECT_EQ(Runs(*second)[0]->text, u"after");
}

// Translates only text that starts with "#", so "#KEY" becomes "translated KEY". For other text it
// returns false and leaves the output untouched.
class CUpperTranslator final : public ITranslator {
 public:
  bool Translate(std::u16string_view text, std::u16string& translated) override {
    if (text.empty() || text[0] != u'#') return false;
    translated = u"translated ";
    translated.append(text.substr(1));
    return true;
  }
};

TEST_F(TextCapture, TheTranslatorIsAskedForEveryText) {
  CUpperTranslator translator;
  manager_ = CreateTextManager(SFontSources{}, &translator);
  auto text = Make(u"#KEY", {0.0f, 0.0f, 400.0f, 50.0f});
  EXPECT_EQ(text->GetText(), u"translated KEY");
  text->SetMarkup(u"#<b>X</b>");
  // Translation comes before the markup is parsed: the string becomes "translated <b>X</b>", whose
  // first run ends where the bold begins.
  EXPECT_EQ(Runs(*Capture())[0]->text, u"translated ");
  text->SetText(u"plain");
  // When the translator returns false, the object keeps the text it was given.
  EXPECT_EQ(text->GetText(), u"plain");
}

}  // namespace
}  // namespace uikit
