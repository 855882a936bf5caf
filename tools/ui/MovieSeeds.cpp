#include "tools/ui/MovieSeeds.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/ui/FontWriter.h"
#include "tools/ui/MovieDescription.h"

namespace qv::tools {
namespace {

constexpr std::string_view kTiny = "movie 1 1 1 1\n";

constexpr std::string_view kMenu = R"(movie 800 600 30 60
rect FF101020 0 0 800 600
rect 80FFFFFF 100 250 700 300 10 59
image ui/logo.tex 350 20 450 120
text title 100 130 700 190 Sans 40 FFFFFFFF centre : #TITLE
text startLabel 300 250 500 300 Sans 24 FFFFFF00 centre : #START
text score 600 550 790 590 Mono 16 FF00FF00 right multiline wrap markup : <b>0</b>
var lives number 3
var player string : Ada Lovelace
var sound bool true
button start 300 250 500 300 startLabel StartGame s:arena n:2 b:true
button quit 300 350 500 400 - Quit
)";

// Font bytes FreeType refuses.
constexpr std::string_view kRefusedFonts = R"(movie 1 1 1 1
font MenuFace bold face.ttf
font MenuFace italic face.ttf
)";

// Markup over an embedded face (by its family, and through the font map's "Mapped" name), a
// system face and one nobody has; kerned pairs, a wrapped long word, every tag and entity.
constexpr std::string_view kMarkupEmbeddedFont = R"(movie 320 200 30 2
font Block regular block.ttf
text title 0 0 320 50 Block 30 FFFFFFFF centre markup : <font face="Block" size="36" color="#ff8000">AV<b>VA</b></font> <i>lo</i> <u>Al</u> &amp;&lt;&gt;&quot;&apos;<br>oVAl<x>A</x>
text body 0 60 120 200 Mapped 16 FF00FF00 justify multiline wrap markup : AVAVAVAVAVAV lo <b>AA</b><br/><font face="DejaVu Sans" size="9">Av</font> <font face="Nobody">o</font>
text plain 130 60 320 200 Block 20 FFFFFFFF right multiline wrap : AVA Vo l
)";

// Plain text in system faces: each alignment, wrapping and not, one field hidden.
constexpr std::string_view kPlainTextFields = R"(movie 300 120 30 1
text left 0 0 300 30 Sans 14 FFFFFFFF left : Left AV Wa
text centre 0 30 150 120 Serif 12 FFFFFFFF centre multiline wrap : centred words that wrap twice over
text hidden 150 30 300 120 Mono 12 FFFFFFFF right multiline hidden : right<not markup>
)";

// A font whose one glyph is 2000 ems square (16 units per em), drawn at 16 pixels: a face must
// refuse to rasterise it rather than make a 32000-pixel bitmap.
constexpr std::string_view kOversizedGlyph = R"(movie 200 40 30 1
font Huge regular huge.ttf
text line 0 0 200 40 Huge 16 FFFFFFFF left : ||
)";

bool LoadSeedFont(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  if (path == "face.ttf") {
    bytes = {0, 1, 0, 0, 'f', 'o', 'n', 't'};
    return true;
  }
  if (path == "huge.ttf") {
    FontDesc font = SampleBlockFont("Huge", false, false);
    font.unitsPerEm = 16;
    font.glyphs.resize(1);
    font.glyphs.push_back({U'|', 16, {{{0, 0}, {0, 32000}, {32000, 32000}, {32000, 0}}}, {}});
    bytes = WriteFont(font);
    return true;
  }
  if (path == "block.ttf") {
    bytes = WriteFont(SampleBlockFont(kSeedFontFamily, false, false));
    return true;
  }
  error = "no seed font \"" + path + "\"";
  return false;
}

MovieSeed Build(std::string name, std::string_view description) {
  MovieSeed seed{std::move(name), {}};
  std::string error;
  if (!BuildMovie(description, &LoadSeedFont, seed.bytes, error)) {
    // The descriptions are fixed: one that does not build is a fault of this file.
    std::fprintf(stderr, "movie seed %s: %s\n", seed.name.c_str(), error.c_str());
    std::abort();
  }
  return seed;
}

}  // namespace

std::vector<MovieSeed> MovieSeeds() {
  return {Build("tiny", kTiny), Build("menu", kMenu), Build("fonts", kRefusedFonts),
          Build("markup_embedded_font", kMarkupEmbeddedFont), Build("plain_text_fields", kPlainTextFields), Build("oversized_glyph", kOversizedGlyph)};
}

}  // namespace qv::tools
