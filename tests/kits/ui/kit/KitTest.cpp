/*
 * Exercises the kit through GetKit() with system fonts, so the glyph runs checked here carry fonts
 * and glyph indices and not just text. The fixture sets up a loader over in-memory files; the
 * drawing tests turn a definition into an instance, advance or capture it, then read the draw
 * items of the captured frame. The remaining tests cover embedded fonts, text measuring, images
 * and font maps, which need no movie instance.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "kits/ui/UIKit.h"
#include "tests/kits/ui/movie/MovieTestSupport.h"

namespace uikit {
namespace {

using namespace movie::test;

// An absolute path, so the font test needs this file installed on the machine; it fails with the
// path in its message when the file is absent.
constexpr const char* kBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A file that cannot be opened gives an empty vector and no error, so callers have to check for
// emptiness. Binary mode keeps the bytes from being translated.
std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files.files["menu.gfx"] = Bytes(MenuMovie());
    // Without a path builder the image is asked for by the name the movie uses. If it were not
    // known here, the logo quad would be missing and the item counts below would drop by one.
    images.known.insert("logo.tex");
    loader = GetKit().CreateLoader(files);
    loader->SetTranslator(&translator);
    loader->SetImageCreator(&images);
    loader->SetFontProvider(GetKit().CreateSystemFontProvider());
  }

  // Returns null after recording a failure, because a fatal assertion cannot be used in a function
  // that returns a value. The local definition reference is dropped on return, so the tests use
  // the instance without holding its definition.
  TRef<IMovie> LoadMenu() {
    TRef<IMovieDef> def = loader->CreateMovie("menu.gfx");
    EXPECT_TRUE(def);
    return def ? def->CreateInstance(SHeapDesc{}) : nullptr;
  }

  CMemoryFiles files;
  CKeyTranslator translator;
  CFakeImages images;
  // Declared last so that it is destroyed first: it was handed the addresses of the translator and
  // image creator above.
  std::unique_ptr<ILoader> loader;
};

TEST_F(KitTest, MenuMovieDrawsQuadsThenGlyphRunsOfItsTexts) {
  TRef<IMovie> movie = LoadMenu();
  ASSERT_TRUE(movie);
  movie->Advance(0.0f, 0, true);
  TRef<CDrawFrame> frame = movie->CapturedFrame();
  ASSERT_TRUE(frame);
  const auto& items = frame->List().Items();
  // Two quads (the background and the logo) and four texts. The highlight bar belongs to frames 5
  // to 9 and the movie is still at frame 0.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].kind, SDrawItem::EKind::Quad);
  EXPECT_EQ(items[0].quad.color, 0xFF101020u);
  EXPECT_EQ(items[1].kind, SDrawItem::EKind::Quad);
  EXPECT_TRUE(items[1].quad.texture);
  const std::u16string texts[] = {u"TITLE!", u"START!", u"Quit", u"0"};
  const SRectF rects[] = {{100, 130, 700, 190}, {300, 250, 500, 300}, {300, 350, 500, 400}, {600, 550, 790, 590}};
  for (size_t i = 0; i < 4; ++i) {
    // The runs follow the two quads, so text i is item 2 + i: the title is item 2 and the score
    // item 5.
    const SDrawItem& item = items[2 + i];
    ASSERT_EQ(item.kind, SDrawItem::EKind::GlyphRun) << i;
    const SGlyphRun& run = item.run;
    EXPECT_EQ(run.text, texts[i]);
    ASSERT_TRUE(run.font);
    // These texts give one glyph per UTF-16 unit, so "TITLE!" has to give six.
    ASSERT_EQ(run.glyphs.size(), texts[i].size()) << i;
    for (size_t g = 0; g < run.glyphs.size(); ++g) {
      // Glyph 0 is the font's missing-glyph shape; a non-zero index shows that the font has the
      // character.
      EXPECT_NE(run.glyphs[g].glyphIndex, 0u);
      EXPECT_GE(run.glyphs[g].x, rects[i].left) << i;
      EXPECT_LT(run.glyphs[g].x, rects[i].right) << i;
      EXPECT_GT(run.glyphs[g].y, rects[i].top) << i;
      EXPECT_LE(run.glyphs[g].y, rects[i].bottom) << i;
      // Positions have to grow strictly from left to right, which catches glyphs piled on one
      // spot.
      if (g > 0) { EXPECT_GT(run.glyphs[g].x, run.glyphs[g - 1].x); }
    }
  }
  EXPECT_FLOAT_EQ(items[2].run.pixelSize, 40.0f);
  EXPECT_EQ(items[5].run.color, 0xFF00FF00u);
}

// The stage is 800 by 600, so a 1600 by 1200 viewport scales both axes by 2 and the title's size
// goes from 40 to 80 pixels. The first frame is kept and read after the second capture, so a
// capture must not alter frames already handed out.
TEST_F(KitTest, DoublingTheViewportDoublesTextPlacesAndSizes) {
  TRef<IMovie> movie = LoadMenu();
  movie->Capture();
  const TRef<CDrawFrame> before = movie->CapturedFrame();
  SViewport viewport;
  viewport.bufferWidth = viewport.width = 1600;
  viewport.bufferHeight = viewport.height = 1200;
  movie->SetViewport(viewport);
  movie->Capture();
  const TRef<CDrawFrame> after = movie->CapturedFrame();
  ASSERT_EQ(before->List().Items().size(), after->List().Items().size());
  // Starts at 2 because the first two items are quads, which have no run to compare.
  for (size_t i = 2; i < after->List().Items().size(); ++i) {
    const SGlyphRun& a = before->List().Items()[i].run;
    const SGlyphRun& b = after->List().Items()[i].run;
    EXPECT_FLOAT_EQ(b.pixelSize, 2 * a.pixelSize) << i;
    EXPECT_FLOAT_EQ(b.clip.left, 2 * a.clip.left) << i;
    EXPECT_FLOAT_EQ(b.clip.bottom, 2 * a.clip.bottom) << i;
  }
}

TEST_F(KitTest, FontMovieFontsGoIntoTheLibrary) {
  const std::vector<uint8_t> ttf = ReadFile(kBoldFontFile);
  ASSERT_FALSE(ttf.empty()) << kBoldFontFile;
  movie::SMovieDesc fonts;
  fonts.header = {1, 1, 1.0f, 1};
  fonts.fonts.push_back({"MenuFace", kFontBold, ttf});
  files.files["fonts.gfx"] = Bytes(fonts);
  // The same description is used again with four bytes that are no font. The first movie was
  // already serialised above, so it keeps the proper font.
  fonts.fonts[0].bytes = {1, 2, 3, 4};
  files.files["junk_fonts.gfx"] = Bytes(fonts);

  TRef<IFontLibrary> library = GetKit().CreateFontLibrary();
  ASSERT_TRUE(library);
  TRef<IMovieDef> fontMovie = loader->CreateMovie("fonts.gfx");
  ASSERT_TRUE(fontMovie);
  // The font is then found under the name and style stored in the movie, not under those inside
  // the font file's path.
  EXPECT_TRUE(GetKit().AddFontsFrom(*library, *fontMovie));
  TRef<IFont> font = library->FindFont("MenuFace", kFontBold);
  ASSERT_TRUE(font);
  EXPECT_NE(font->GlyphIndex(U'A'), 0u);

  // A movie without fonts, and one whose font FreeType refuses, add nothing.
  TRef<IMovieDef> menu = loader->CreateMovie("menu.gfx");
  // Loading still succeeds: the embedded bytes are not checked as a font until they are added to a
  // library.
  TRef<IMovieDef> junk = loader->CreateMovie("junk_fonts.gfx");
  ASSERT_TRUE(menu);
  ASSERT_TRUE(junk);
  TRef<IFontLibrary> empty = GetKit().CreateFontLibrary();
  EXPECT_FALSE(GetKit().AddFontsFrom(*empty, *menu));
  EXPECT_FALSE(GetKit().AddFontsFrom(*empty, *junk));
}

// The manager comes from the definition, with no instance made. The longer text starts with the
// shorter one, so its width has to be greater whatever font answers for "Sans".
TEST_F(KitTest, DefinitionTextManagerMeasuresWithTheLoadersFonts) {
  TRef<IMovieDef> def = loader->CreateMovie("menu.gfx");
  ASSERT_TRUE(def);
  TRef<ITextManager> manager = def->CreateTextManager();
  ASSERT_TRUE(manager);
  STextFormat format;
  format.fontName = "Sans";
  format.fontSize = 20.0f;
  float shortWidth = 0, longWidth = 0, height = 0;
  ASSERT_TRUE(manager->GetTextExtent(u"Go", format, 0.0f, false, shortWidth, height));
  ASSERT_TRUE(manager->GetTextExtent(u"Go further", format, 0.0f, false, longWidth, height));
  EXPECT_GT(shortWidth, 0.0f);
  EXPECT_GT(longWidth, shortWidth);
  EXPECT_GT(height, 0.0f);
}

TEST_F(KitTest, ImagesAndFontMapsAreMade) {
  TRef<IImage> image = GetKit().CreateImage(64, 32);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width(), 64u);
  EXPECT_EQ(image->Height(), 32u);
  // A new image has its size from the start but no texture until one is set.
  EXPECT_EQ(image->GetTexture(), nullptr);
  TRef<ITexture> texture = MakeRef<CFakeTexture>();
  image->SetTexture(texture);
  EXPECT_EQ(image->GetTexture(), texture.Get());

  TRef<IFontMap> map = GetKit().CreateFontMap();
  ASSERT_TRUE(map);
  EXPECT_TRUE(map->AddMapping("$Title", "DejaVu Sans", kFontBold, 1.5f));
  IFontMap::SMapping found;
  ASSERT_TRUE(map->Find("$Title", found));
  EXPECT_EQ(found.mapped, "DejaVu Sans");
}

}  // namespace
}  // namespace uikit
