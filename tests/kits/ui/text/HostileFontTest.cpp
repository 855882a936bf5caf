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

// A glyph far larger than its em would have FreeType make and fill a bitmap of its whole box: at
// 16 units per em, a square of 32000 units is a 32000-pixel square at 16 pixels (gigabytes). It is
// refused before anything is rendered; a large glyph within four ems still rasterises.
TEST(HostileFont, AGlyphFarLargerThanItsEmIsRefusedBeforeItIsRendered) {
  struct Case {
    const char* what;
    uint16_t unitsPerEm;
    int16_t width;  // font units
    int16_t height;
    float pixelSize;
    bool rasterised;
  };
  const Case cases[] = {
      {"2000 ems square", 16, 32000, 32000, 1.0f, false},
      {"2000 ems tall", 16, 100, 32000, 1.0f, false},
      {"2000 ems wide", 16, 32000, 100, 1.0f, false},
      {"just over four ems", 1000, 4300, 4300, 10.0f, false},
      {"just under four ems", 1000, 3900, 3900, 10.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FontDesc font = OneGlyphFont({0, 200, {{{0, 0}, {0, c.height}, {c.width, c.height}, {c.width, 0}}}, {}});
    font.unitsPerEm = c.unitsPerEm;
    const TRef<CFreeTypeFace> face = CFreeTypeFace::OpenBytes(qv::tools::WriteFont(font), "Odd", 0);
    ASSERT_TRUE(face);
    SGlyphBitmap bitmap;
    EXPECT_EQ(face->Rasterise(face->GlyphIndex(U'|'), c.pixelSize, bitmap), c.rasterised);
    EXPECT_EQ(bitmap.coverage.empty(), !c.rasterised);
  }
}

}  // namespace
}  // namespace uikit
