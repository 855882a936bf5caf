// Text extents: advances and kerning along a line, lines and wrapping, markup sizes.
#include <gtest/gtest.h>

#include "kits/ui/text/TextEngine.h"
#include "tests/kits/ui/text/TextTestSupport.h"

namespace uikit {
namespace {

using texttest::LineAdvance;
using texttest::LineHeight;

class TextExtent : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = CreateTextManager(SFontSources{}, nullptr);
    face_ = ResolveFont(SFontSources{}, "DejaVu Sans", 0, nullptr);
    ASSERT_TRUE(face_);
    format_.fontName = "DejaVu Sans";
    format_.fontSize = 20.0f;
  }
  std::pair<float, float> Extent(std::u16string_view text, float wrap = 0.0f, bool markup = false) {
    float width = -1.0f;
    float height = -1.0f;
    EXPECT_TRUE(manager_->GetTextExtent(text, format_, wrap, markup, width, height));
    return {width, height};
  }

  TRef<ITextManager> manager_;
  TRef<IFont> face_;
  STextFormat format_;
};

TEST_F(TextExtent, OneLineIsTheSumOfAdvancesAndKerning) {
  for (std::u16string_view text : {u"Score: 1200", u"AVAWAY To", u"W"}) {
    const auto [width, height] = Extent(text);
    EXPECT_NEAR(width, LineAdvance(*face_, text, 20.0f), 1e-3f);
    EXPECT_NEAR(height, LineHeight(*face_, 20.0f), 1e-3f);
  }
  EXPECT_EQ(Extent(u""), std::make_pair(0.0f, 0.0f));
}

TEST_F(TextExtent, KerningPairsChangeTheWidthWhereTheFaceKernsThem) {
  // DejaVu's kern table narrows "AV".
  const float kern = face_->Kerning(face_->GlyphIndex(U'A'), face_->GlyphIndex(U'V'), 20.0f);
  EXPECT_LT(kern, 0.0f);
  const float plain = face_->Advance(face_->GlyphIndex(U'A'), 20.0f) + face_->Advance(face_->GlyphIndex(U'V'), 20.0f);
  EXPECT_NEAR(Extent(u"AV").first, plain + kern, 1e-3f);
}

TEST_F(TextExtent, LineBreaksGiveTheWidestLineAndOneLineHeightEach) {
  const float line = LineHeight(*face_, 20.0f);
  const float longer = LineAdvance(*face_, u"a longer line", 20.0f);
  for (std::u16string_view text : {u"short\na longer line", u"short\r\na longer line", u"short\ra longer line"}) {
    const auto [width, height] = Extent(text);
    EXPECT_NEAR(width, longer, 1e-3f);
    EXPECT_NEAR(height, 2.0f * line, 1e-3f);
  }
  EXPECT_NEAR(Extent(u"one<br>two<BR/>three", 0.0f, true).second, 3.0f * line, 1e-3f);
  EXPECT_NEAR(Extent(u"trailing\n").second, 2.0f * line, 1e-3f);
}

TEST_F(TextExtent, WrappingBreaksBeforeTheWordThatWouldPassTheWidth) {
  const float line = LineHeight(*face_, 20.0f);
  const float twoWords = LineAdvance(*face_, u"alpha beta", 20.0f);
  const float wrap = twoWords + 1.0f;
  // "alpha beta" fits; "gamma" goes to the next line; trailing spaces do not count.
  const auto [width, height] = Extent(u"alpha beta gamma", wrap);
  EXPECT_NEAR(width, twoWords, 1e-3f);
  EXPECT_NEAR(height, 2.0f * line, 1e-3f);
  // Without a wrap width the text stays on one line.
  EXPECT_NEAR(Extent(u"alpha beta gamma").second, line, 1e-3f);
  // A word wider than the width is broken between characters, never lost.
  const auto [narrowWidth, narrowHeight] = Extent(u"unbreakable", 30.0f);
  EXPECT_LE(narrowWidth, 30.0f);
  EXPECT_GE(narrowHeight, 3.0f * line);
  EXPECT_NEAR(Extent(u"W", 1.0f).first, LineAdvance(*face_, u"W", 20.0f), 1e-3f);
}

TEST_F(TextExtent, AWordThatCrossesTheWidthMovesWholeToTheNextLine) {
  const float line = LineHeight(*face_, 20.0f);
  // The last letter of each word passes the width, so the word already begun moves down and its
  // line is the word's own width.
  struct SCase {
    std::u16string_view text;
    std::u16string_view moved;
    std::u16string_view fits;
  };
  for (const SCase& c : {SCase{u"a abcdefgh", u"abcdefgh", u"a abcdefg"},
                         SCase{u"to Wavy", u"Wavy", u"to Wav"}}) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const float wrap = (LineAdvance(*face_, c.fits, 20.0f) + LineAdvance(*face_, c.text, 20.0f)) / 2.0f;
    const auto [width, height] = Extent(c.text, wrap);
    EXPECT_NEAR(width, LineAdvance(*face_, c.moved, 20.0f), 1e-3f);
    EXPECT_NEAR(height, 2.0f * line, 1e-3f);
  }
}

TEST_F(TextExtent, TheLargestSizeOnALineSetsItsHeight) {
  const auto [width, height] = Extent(u"small <font size=\"40\">BIG</font> small", 0.0f, true);
  EXPECT_NEAR(height, LineHeight(*face_, 40.0f), 1e-3f);
  const float expected = LineAdvance(*face_, u"small ", 20.0f) + LineAdvance(*face_, u"BIG", 40.0f) +
                         LineAdvance(*face_, u" small", 20.0f);
  EXPECT_NEAR(width, expected, 1e-2f);
}

}  // namespace
}  // namespace uikit
