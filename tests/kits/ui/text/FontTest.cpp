// Faces, the system provider, the font library from bytes, the font map and the fallback face.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

#include "kits/ui/text/TextEngine.h"
#include "tests/kits/ui/text/TextTestSupport.h"

namespace uikit {
namespace {

using texttest::kDejaVuSansPath;
using texttest::ReadFileBytes;

// Follows a font request from a name and style to a usable face. The system provider, the font
// library and the font map are first asked directly, then the library and the map are put into
// SFontSources and reached through ResolveFont, which ends on a default face when nothing matches.
// Faces found on the way are measured and rasterised, to show that they work and refuse bad sizes
// and glyphs.
TEST(SystemFontProvider, FindsDejaVuFamiliesByNameAndStyleIgnoringCase) {
  auto provider = CreateSystemFontProvider();
  struct SCase {
    const char* name;
    uint32_t style;
    const char* family;
  };
  const SCase cases[] = {
      {"DejaVu Sans", 0, "DejaVu Sans"},
      {"dejavu sans", kFontBold, "DejaVu Sans"},
      {"DEJAVU SANS MONO", kFontItalic, "DejaVu Sans Mono"},
      {"DejaVu Serif", kFontBold | kFontItalic, "DejaVu Serif"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto face = provider->FindFont(c.name, c.style);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->FamilyName(), c.family);
    EXPECT_EQ(face->Style(), c.style);
  }
  EXPECT_FALSE(provider->FindFont("No Such Family", 0));
}

TEST(FreeTypeFace, MetricsScaleWithThePixelSizeAndRasteriseGivesCoverage) {
  auto face = CreateSystemFontProvider()->FindFont("DejaVu Sans", 0);
  ASSERT_TRUE(face);
  const uint32_t glyph = face->GlyphIndex(U'H');
  ASSERT_NE(glyph, 0u);
  // Glyph 0 is a font's missing-glyph entry, so 0 is the answer for a character the face lacks.
  EXPECT_EQ(face->GlyphIndex(U'\U0010FFFD'), 0u);
  EXPECT_GT(face->Advance(glyph, 10.0f), 0.0f);
  // Advances grow in proportion to the size. Rounding each one to whole pixels could break this
  // equality and make text widths jump between sizes.
  EXPECT_FLOAT_EQ(face->Advance(glyph, 20.0f), 2.0f * face->Advance(glyph, 10.0f));
  EXPECT_FLOAT_EQ(face->Ascent(32.0f), 2.0f * face->Ascent(16.0f));
  EXPECT_GT(face->Descent(16.0f), 0.0f);
  EXPECT_GE(face->LineGap(16.0f), 0.0f);
  // NaN fails every ordered comparison, so a plain "size <= 0" test would let it through; the
  // advance has to come out as 0 instead of carrying NaN into a line's width.
  EXPECT_EQ(face->Advance(glyph, std::numeric_limits<float>::quiet_NaN()), 0.0f);

  SGlyphBitmap bitmap;
  ASSERT_TRUE(face->Rasterise(glyph, 24.0f, bitmap));
  EXPECT_GT(bitmap.width, 0);
  EXPECT_GT(bitmap.height, 10);
  EXPECT_GT(bitmap.top, 10);  // a capital stands on the baseline
  ASSERT_EQ(bitmap.coverage.size(), static_cast<size_t>(bitmap.width * bitmap.height));
  // At 24 pixels the strokes of "H" are wide enough to cover whole pixels, so some coverage must
  // reach the full 255.
  EXPECT_NE(std::count(bitmap.coverage.begin(), bitmap.coverage.end(), 255), 0);

  // Three refusals: a size of zero, a size far too large to render, and a glyph index beyond those
  // in the face.
  EXPECT_FALSE(face->Rasterise(glyph, 0.0f, bitmap));
  EXPECT_FALSE(face->Rasterise(glyph, 1e9f, bitmap));
  EXPECT_FALSE(face->Rasterise(0xFFFFFFu, 12.0f, bitmap));
}

TEST(FreeTypeFace, OneFaceServesSeveralThreadsAtOnce) {
  auto face = CreateSystemFontProvider()->FindFont("DejaVu Sans", 0);
  ASSERT_TRUE(face);
  const uint32_t glyph = face->GlyphIndex(U'g');
  SGlyphBitmap expected;
  ASSERT_TRUE(face->Rasterise(glyph, 17.0f, expected));
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        SGlyphBitmap bitmap;
        face->Rasterise(glyph, 9.0f + static_cast<float>((i + t) % 3) * 4.0f, bitmap);
        // Only 17-pixel bitmaps, where the remainder is 2, can be compared with the expected one.
        if (bitmap.coverage != expected.coverage && (i + t) % 3 == 2) ++mismatches;
        face->Advance(face->GlyphIndex(static_cast<char32_t>(U'a' + i % 26)), 12.0f);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(ResolveFont, AnUnknownNameFallsBackToTheDefaultFace) {
  SFontSources sources;
  float scale = 0.0f;
  // No library or map is set here. The unknown name is replaced, but the requested bold style is
  // kept and the scale is 1, as no mapping applies.
  auto face = ResolveFont(sources, "Nobody's Font", kFontBold, &scale);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->FamilyName(), "DejaVu Sans");
  EXPECT_EQ(face->Style(), kFontBold);
  EXPECT_EQ(scale, 1.0f);
  // An empty name also ends on a face, and a caller that needs no scale may pass null.
  EXPECT_TRUE(ResolveFont(sources, "", 0, nullptr));
}

TEST(FontLibrary, FacesFromBytesAreFoundByTheirGivenNameAndOutliveTheBytes) {
  auto library = CreateFontLibrary();
  {
    std::vector<uint8_t> bytes = ReadFileBytes(kDejaVuSansPath);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(AddFontToLibrary(*library, "Menu Face", kFontItalic, bytes));
    // Zeroing the bytes before they are freed makes a face that still read the caller's buffer
    // fail for certain, where freed memory might by chance keep its old contents.
    std::fill(bytes.begin(), bytes.end(), 0);  // the library keeps its own copy
  }
  // The name given to AddFontToLibrary is what counts, in either case of letters, not the family
  // name stored in the font.
  auto face = library->FindFont("menu face", kFontItalic);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->FamilyName(), "Menu Face");
  EXPECT_EQ(face->Style(), kFontItalic);
  // A style the family lacks falls back to the family's nearest one.
  EXPECT_TRUE(library->FindFont("Menu Face", kFontBold));
  SGlyphBitmap bitmap;
  EXPECT_TRUE(face->Rasterise(face->GlyphIndex(U'A'), 12.0f, bitmap));

  const std::vector<uint8_t> garbage(4096, 0x5A);
  EXPECT_FALSE(AddFontToLibrary(*library, "Broken", 0, garbage));
  EXPECT_FALSE(AddFontToLibrary(*library, "Empty", 0, {}));
  // A refused font leaves no entry behind under its name.
  EXPECT_FALSE(library->FindFont("Broken", 0));

  SFontSources sources;
  sources.library = library;
  auto resolved = ResolveFont(sources, "MENU FACE", kFontItalic, nullptr);
  // The same object, not merely an equal face: ResolveFont hands on what the library returns, and
  // the library gives one face for repeated requests.
  EXPECT_EQ(resolved.Get(), face.Get());
}

TEST(FontMap, MapsANameToAnotherFaceWithStyleFlagsAndScale) {
  auto map = CreateFontMap();
  EXPECT_TRUE(map->AddMapping("$Title", "DejaVu Serif", kFontBold, 1.5f));
  // A scale of 0 and an empty name are both refused when added; the Find of "$Bad" below shows
  // that nothing was stored.
  EXPECT_FALSE(map->AddMapping("$Bad", "DejaVu Sans", 0, 0.0f));
  EXPECT_FALSE(map->AddMapping("", "DejaVu Sans", 0, 1.0f));
  IFontMap::SMapping mapping;
  ASSERT_TRUE(map->Find("$title", mapping));
  EXPECT_EQ(mapping.mapped, "DejaVu Serif");
  EXPECT_FALSE(map->Find("$Bad", mapping));

  SFontSources sources;
  sources.map = map;
  float scale = 0.0f;
  // The request asks for style 0, so the bold face can only come from the mapping's flags. The
  // scale starts at 0 to show that 1.5 was written.
  auto face = ResolveFont(sources, "$Title", 0, &scale);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->FamilyName(), "DejaVu Serif");
  EXPECT_EQ(face->Style(), kFontBold);
  EXPECT_EQ(scale, 1.5f);

  // A mapping to a face nobody has still ends on the default face, with the mapping's scale.
  ASSERT_TRUE(map->AddMapping("$Lost", "Missing Face", 0, 0.5f));
  face = ResolveFont(sources, "$Lost", 0, &scale);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->FamilyName(), "DejaVu Sans");
  EXPECT_EQ(scale, 0.5f);
}

}  // namespace
}  // namespace uikit
