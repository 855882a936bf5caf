// The small TrueType fonts the tools write, read back through the kit's FreeType face: what movies
// that embed them (fuzz seeds, tests) rely on.
#include <gtest/gtest.h>

#include <algorithm>

#include "kits/ui/text/FreeTypeFace.h"
#include "kits/ui/text/TextEngine.h"
#include "tools/ui/FontWriter.h"

namespace uikit {
namespace {

TEST(FontWriter, TheBlockFontReadsBackWithItsGlyphsMetricsKerningAndStyle) {
  const std::vector<uint8_t> bytes = qv::tools::WriteFont(qv::tools::SampleBlockFont("Block", true, false));
  EXPECT_LT(bytes.size(), 2048u);
  const TRef<CFreeTypeFace> face = CFreeTypeFace::OpenBytes(bytes, "Block", kFontBold);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->NativeStyle(), kFontBold);
  EXPECT_EQ(face->StyleName(), "Bold");

  const uint32_t a = face->GlyphIndex(U'A');
  const uint32_t v = face->GlyphIndex(U'V');
  const uint32_t o = face->GlyphIndex(U'o');
  ASSERT_NE(a, 0u);
  ASSERT_NE(v, 0u);
  ASSERT_NE(o, 0u);
  EXPECT_EQ(face->GlyphIndex(U'Z'), 0u);
  // 1000 units to the em: 100 pixels give a tenth of each value.
  EXPECT_FLOAT_EQ(face->Advance(a, 100.0f), 60.0f);
  EXPECT_FLOAT_EQ(face->Advance(face->GlyphIndex(U' '), 100.0f), 30.0f);
  EXPECT_FLOAT_EQ(face->Ascent(100.0f), 80.0f);
  EXPECT_FLOAT_EQ(face->Descent(100.0f), 20.0f);
  EXPECT_FLOAT_EQ(face->LineGap(100.0f), 9.0f);
  EXPECT_FLOAT_EQ(face->Kerning(a, v, 100.0f), -8.0f);
  EXPECT_FLOAT_EQ(face->Kerning(v, a, 100.0f), -8.0f);
  EXPECT_EQ(face->Kerning(a, o, 100.0f), 0.0f);

  // "o" is a square with a hole: its middle row is covered at the edges and empty inside.
  SGlyphBitmap bitmap;
  ASSERT_TRUE(face->Rasterise(o, 100.0f, bitmap));
  ASSERT_GT(bitmap.width, 30);
  ASSERT_GT(bitmap.height, 30);
  const uint8_t* middle = bitmap.coverage.data() + static_cast<size_t>(bitmap.height / 2) * bitmap.width;
  EXPECT_EQ(middle[2], 255);
  EXPECT_EQ(middle[bitmap.width / 2], 0);
  ASSERT_TRUE(face->Rasterise(face->GlyphIndex(U'l'), 24.0f, bitmap));
  EXPECT_NE(std::count(bitmap.coverage.begin(), bitmap.coverage.end(), 255), 0);
}

}  // namespace
}  // namespace uikit
