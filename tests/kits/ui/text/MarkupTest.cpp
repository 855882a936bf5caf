// Markup: formats split text into runs; entities and unknown tags; hostile input stays bounded.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kits/ui/text/TextEngine.h"
#include "tests/kits/ui/text/TextTestSupport.h"

namespace uikit {
namespace {

using texttest::LineHeight;
using texttest::Runs;

// Feeds markup strings to a text manager and checks what comes out as glyph runs, underline bars
// and extents. Most tests go through Show, which lays out one object in a rectangle large enough
// to clip nothing and returns its runs; the others call the manager themselves. The fixture's
// format supplies whatever a tag does not override, and its alpha of 0x80 differs from full so
// that colour tests can see where alpha comes from. Tests that need a clean start replace
// manager_.
class Markup : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = CreateTextManager(SFontSources{}, nullptr);
    format_.fontName = "DejaVu Sans";
    format_.fontSize = 16.0f;
    format_.color = 0x80000000u;
  }
  // The runs of one object showing `markup` in a large rectangle.
  std::vector<SGlyphRun> Show(std::u16string_view markup, const STextFilter* filter = nullptr) {
    // The object lives only as long as this call, so a later Show on the same manager captures its
    // own markup alone.
    auto text = manager_->CreateText();
    text->SetTextFormat(format_);
    text->SetRect({0.0f, 0.0f, 4000.0f, 4000.0f});
    text->SetMarkup(markup);
    if (filter != nullptr) text->SetFilters({filter, 1});
    manager_->Capture();
    std::vector<SGlyphRun> runs;
    // Runs gives pointers, so each run is copied to remain usable after the manager captures
    // again.
    for (const SGlyphRun* run : Runs(*manager_->CapturedFrame())) runs.push_back(*run);
    return runs;
  }

  TRef<ITextManager> manager_;
  STextFormat format_;
};

TEST_F(Markup, SizesColoursAndStylesSplitTextIntoRuns) {
  const auto runs =
      Show(u"Score <font size=\"32\" color=\"#FF0000\">1200</font> <b>best</b> <i>x</i> <font face=\"DejaVu Serif\">s</font>");
  // Each change of format starts a run, so the three single spaces between tagged words count too:
  // five texts and three spaces make 8. The assertion also guards the indexing of expected below.
  ASSERT_EQ(runs.size(), 8u);
  struct SExpect {
    std::u16string text;
    float size;
    uint32_t color;
    const char* family;
    uint32_t style;
  };
  const SExpect expected[] = {
      {u"Score ", 16.0f, 0x80000000u, "DejaVu Sans", 0},
      {u"1200", 32.0f, 0x80FF0000u, "DejaVu Sans", 0},  // the colour keeps the format's alpha
      {u" ", 16.0f, 0x80000000u, "DejaVu Sans", 0},
      {u"best", 16.0f, 0x80000000u, "DejaVu Sans", kFontBold},
      {u" ", 16.0f, 0x80000000u, "DejaVu Sans", 0},
      {u"x", 16.0f, 0x80000000u, "DejaVu Sans", kFontItalic},
      {u" ", 16.0f, 0x80000000u, "DejaVu Sans", 0},
      {u"s", 16.0f, 0x80000000u, "DejaVu Serif", 0},
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].text, expected[i].text);
    EXPECT_EQ(runs[i].pixelSize, expected[i].size);
    EXPECT_EQ(runs[i].color, expected[i].color);
    EXPECT_EQ(runs[i].font->FamilyName(), expected[i].family);
    EXPECT_EQ(runs[i].font->Style(), expected[i].style);
  }
  // Runs of one line share the baseline of its tallest font.
  EXPECT_EQ(runs[0].glyphs[0].y, runs[1].glyphs[0].y);
}

TEST_F(Markup, EntitiesUnknownTagsAndStrayBracketsKeepTheirText) {
  struct SCase {
    std::u16string_view markup;
    std::u16string_view shown;
  };
  // Known entities are decoded and unknown ones stay as typed. Unknown tags vanish but their
  // content stays, a "<" that opens no tag is plain text, and unclosed tags, stray closing tags or
  // bad attribute values lose no text.
  const SCase cases[] = {
      {u"a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;", u"a <b> & \"c\" 'd'"},
      {u"<span class=\"x\">kept</span> <P>too</P>", u"kept too"},
      {u"fish & chips &unknown;", u"fish & chips &unknown;"},
      {u"1 < 2", u"1 < 2"},
      {u"<b>unclosed bold", u"unclosed bold"},
      {u"</b></font>closing first", u"closing first"},
      {u"<font size='x' color='red' face=>odd values</font>", u"odd values"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.markup.begin(), c.markup.end()));
    std::u16string shown;
    // The runs are joined because a case may be split by its tags; only the whole text matters
    // here.
    for (const SGlyphRun& run : Show(c.markup)) shown += run.text;
    EXPECT_EQ(shown, c.shown);
    manager_ = CreateTextManager(SFontSources{}, nullptr);
  }
}

TEST_F(Markup, UnderlineDrawsABarUnderItsRun) {
  auto text = manager_->CreateText();
  text->SetTextFormat(format_);
  text->SetRect({0.0f, 0.0f, 400.0f, 100.0f});
  text->SetMarkup(u"plain <u>under</u>");
  manager_->Capture();
  const auto& items = manager_->CapturedFrame()->List().Items();
  // The items are the run "plain ", the run "under" and the bar, in that order. y grows downwards,
  // so a bar below the baseline has the larger y.
  ASSERT_EQ(items.size(), 3u);
  ASSERT_EQ(items[2].kind, SDrawItem::EKind::Quad);
  const SGlyphRun& under = items[1].run;
  EXPECT_EQ(under.text, u"under");
  EXPECT_NEAR(items[2].quad.rect.left, under.glyphs.front().x, 1e-3f);
  EXPECT_GT(items[2].quad.rect.top, under.glyphs.front().y);
  EXPECT_EQ(items[2].quad.color, format_.color);
}

TEST_F(Markup, AGlowFilterDrawsTheTextInItsColourUnderneath) {
  const STextFilter glow{1, 4.0f, 0xFF00FF00u};
  const auto runs = Show(u"lit <b>up</b>", &glow);
  // Both runs are drawn twice: items 0 and 1 in the glow colour, then 2 and 3 in the text's own.
  // The glow comes first so that the text covers it.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].color, 0xFF00FF00u);
  EXPECT_EQ(runs[1].color, 0xFF00FF00u);
  EXPECT_EQ(runs[2].color, format_.color);
  EXPECT_EQ(runs[3].color, format_.color);
  EXPECT_EQ(runs[0].glyphs[0].x, runs[2].glyphs[0].x);
  // A filter of another kind is kept but draws nothing.
  manager_ = CreateTextManager(SFontSources{}, nullptr);
  const STextFilter other{7, 1.0f, 0xFFFFFFFFu};
  EXPECT_EQ(Show(u"lit", &other).size(), 1u);
}

TEST_F(Markup, HostileMarkupNeverCrashesAndStaysBounded) {
  std::u16string deep;
  // Leaves 10000 tags open, with sizes running from 1 to 9, to strain anything that nests or
  // recurses per tag.
  for (int i = 0; i < 5000; ++i) deep += u"<font size=\"" + std::u16string(1, u'1' + i % 9) + u"\"><b>";
  deep += u"deep";
  std::u16string manyFormats;
  // The colours run through #0000AA, #0000BB and so on to #0000FF, so neighbouring pieces always
  // differ and cannot share a format.
  for (int i = 0; i < 3000; ++i) manyFormats += u"<font color=\"#0000" + std::u16string(2, u'A' + i % 6) + u"\">x</font>";
  // A lone high surrogate, a lone low one, then the valid pair for U+1F600.
  const std::u16string invalid = {u'a', static_cast<char16_t>(0xD800), u'b', static_cast<char16_t>(0xDC00),
                                  static_cast<char16_t>(0xD83D), static_cast<char16_t>(0xDE00), u'c'};
  const std::u16string cases[] = {
      deep,
      manyFormats,
      u"<font size=\"99999999999999999999\">huge</font>",
      u"<font size=\"0\">tiny</font>",
      u"<font face=\"" + std::u16string(100000, u'f') + u"\">long face</font>",
      u"<<<<>>>><b<i<u>>>&&&&;;<br<br>",
      u"<font",
      invalid,
      std::u16string(20000, u'<'),
  };
  for (const std::u16string& markup : cases) {
    float width = -1.0f;
    float height = -1.0f;
    // Measuring with a wrap width and capturing without one take the same input through both uses
    // of the layout. The starting value of -1 exposes an output that was never written.
    ASSERT_TRUE(manager_->GetTextExtent(markup, format_, 300.0f, true, width, height));
    EXPECT_GE(width, 0.0f);
    EXPECT_GE(height, 0.0f);
    EXPECT_TRUE(std::isfinite(width) && std::isfinite(height));
    for (const SGlyphRun& run : Show(markup)) {
      // Sizes are clamped to 1 to 512, so size 0 still gives at least 1 and the twenty-digit
      // number at most 512.
      EXPECT_GE(run.pixelSize, 1.0f);
      EXPECT_LE(run.pixelSize, 512.0f);
    }
  }
  // Lone surrogates show as U+FFFD; a valid pair stays one character.
  std::u16string shown;
  for (const SGlyphRun& run : Show(invalid)) shown += run.text;
  EXPECT_EQ(shown, (std::u16string{u'a', 0xFFFD, u'b', 0xFFFD, 0xD83D, 0xDE00, u'c'}));
}

TEST_F(Markup, AHugeFormatSizeIsClampedForPlainTextToo) {
  format_.fontSize = 1e30f;
  float width = 0.0f;
  float height = 0.0f;
  // Markup is off here, so the size comes straight from the format and must meet the same limit of
  // 512 that sizes in tags do.
  ASSERT_TRUE(manager_->GetTextExtent(u"x", format_, 0.0f, false, width, height));
  auto face = ResolveFont(SFontSources{}, "DejaVu Sans", 0, nullptr);
  EXPECT_NEAR(height, LineHeight(*face, 512.0f), 1e-2f);
}

}  // namespace
}  // namespace uikit
