// Fonts a movie carries are outside input: faces read from odd but well-formed fonts (written with
// the tools' font writer) measure and rasterise without fault.
#include <gtest/gtest.h>

#include "kits/ui/text/FreeTypeFace.h"
#include "tools/ui/FontWriter.h"

namespace uikit {
namespace {

using qv::tools::FontDesc;
using qv::tools::FontGlyph;

// A font of the missing-glyph box and one glyph for "|".
FontDesc OneGlyphFont(FontGlyph glyph) {
  FontDesc font = qv::tools::SampleBlockFont("Odd", false, false);
  font.glyphs.resize(1);
  glyph.character = U'|';
  font.glyphs.push_back(std::move(glyph));
  return font;
}

// A glyph whose ink covers no whole pixel gives FreeType an empty bitmap without a buffer.
TEST(HostileFont, AGlyphWithoutPixelsRasterisesToAnEmptyBitmap) {
  struct Case {
    const char* what;
    FontGlyph glyph;
    float pixelSize;
  };
  const Case cases[] = {
      {"a line of no width on a pixel edge", {0, 200, {{{100, 0}, {100, 700}, {100, 0}}}, {}}, 10.0f},
      {"a line of no height on a pixel edge", {0, 200, {{{0, 100}, {700, 100}, {0, 100}}}, {}}, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = qv::tools::WriteFont(OneGlyphFont(c.glyph));
    const TRef<CFreeTypeFace> face = CFreeTypeFace::OpenBytes(bytes, "Odd", 0);
    ASSERT_TRUE(face);
    const uint32_t glyph = face->GlyphIndex(U'|');
    ASSERT_NE(glyph, 0u);
    SGlyphBitmap bitmap;
    bitmap.coverage.assign(4, 1);
    EXPECT_TRUE(face->Rasterise(glyph, c.pixelSize, bitmap));
    EXPECT_EQ(bitmap.width * bitmap.height, 0);
    EXPECT_TRUE(bitmap.coverage.empty());
  }
}

}  // namespace
}  // namespace uikit
