/*
 * Checks the tool code that turns a line-based text description into a movie. BuildMovieDesc stops
 * at the description structure, while BuildMovie goes on to the serialised bytes and also refuses
 * movies the reader would not accept. Both take a callback that supplies the contents of font
 * files, so the tests need no disk. Failures come back as false with a message in the error
 * string.
 */
#include <gtest/gtest.h>

#include "kits/ui/movie/MovieReader.h"
#include "tests/kits/ui/movie/MovieTestSupport.h"
#include "tools/ui/MovieDescription.h"

namespace uikit::movie {
namespace {

using namespace test;

// The menu movie of MovieTestSupport.h, as a description.
constexpr const char* kMenu = R"(# the test menu
movie 800 600 10 10
rect FF101020 0 0 800 600
rect 0x80FFFFFF 100 250 700 300 5 9
image logo.tex 350 20 450 120
text title 100 130 700 190 Sans 40 FFFFFFFF centre : #TITLE
text startLabel 300 250 500 300 Sans 24 FFFFFF00 centre : #START
text quitLabel 300 350 500 400 Sans 24 FFFFFF00 centre : Quit
text score 600 550 790 590 Mono 16 FF00FF00 right : 0
var lives number 3
var player string : Ada
var sound bool true
button start 300 250 500 300 startLabel StartGame s:arena n:2
button quit 300 350 500 400 quitLabel Quit
)";

// A file callback that refuses every request. It serves descriptions that embed nothing, and its
// message shows up in the error case for a font line.
bool NoFiles(const std::string&, std::vector<uint8_t>&, std::string& error) {
  error = "no files here";
  return false;
}

// The description has to match the hand-built menu movie both as a structure and byte for byte. It
// succeeds with NoFiles although it names logo.tex, so an image line stores the name and does not
// load the file.
TEST(MovieDescription, BuildsTheMovieItDescribes) {
  SMovieDesc movie;
  std::string error;
  ASSERT_TRUE(qv::tools::BuildMovieDesc(kMenu, NoFiles, movie, error)) << error;
  EXPECT_EQ(movie, MenuMovie());
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(qv::tools::BuildMovie(kMenu, NoFiles, bytes, error)) << error;
  EXPECT_EQ(bytes, Bytes(MenuMovie()));
}

TEST(MovieDescription, TextsKeepSpacesAndFlagsAndFontsAreEmbedded) {
  const char* text =
      "movie 100 50 30 1\n"
      "text note 0 0 100 50 Serif 12 FF000000 multiline wrap markup hidden justify :  <b>Hello</b>   world  \n"
      "var empty string\n"
      "button go 0 0 10 10 - Go b:false s:#KEY\n"
      "font Menu bolditalic menu.ttf\n";
  const auto load = [](const std::string& path, std::vector<uint8_t>& bytes, std::string&) {
    // The first byte is the length of the path, which lets the test see what path was asked for:
    // "menu.ttf" has 8 characters, giving {8, 1, 2} below.
    bytes = {static_cast<uint8_t>(path.size()), 1, 2};
    return true;
  };
  SMovieDesc movie;
  std::string error;
  ASSERT_TRUE(qv::tools::BuildMovieDesc(text, load, movie, error)) << error;
  ASSERT_EQ(movie.textFields.size(), 1u);
  // Spaces at both ends of the text are dropped, while the three inside it stay.
  EXPECT_EQ(movie.textFields[0].text, "<b>Hello</b>   world");
  EXPECT_EQ(movie.textFields[0].flags, kTextMultiline | kTextWordWrap | kTextMarkup | kTextHidden);
  EXPECT_EQ(movie.textFields[0].alignment, 3);
  // A string variable without a colon and value is an empty string, not an error.
  EXPECT_EQ(movie.variables[0].value, String(""));
  // A lone "-" in the label column means that the button has no label.
  EXPECT_EQ(movie.buttons[0].label, "");
  // The # inside an argument is part of the string, unlike the # that opens the comment line in
  // kMenu.
  EXPECT_EQ(movie.buttons[0].args, (std::vector<SMovieValue>{Bool(false), String("#KEY")}));
  ASSERT_EQ(movie.fonts.size(), 1u);
  EXPECT_EQ(movie.fonts[0].style, 3);
  EXPECT_EQ(movie.fonts[0].bytes, (std::vector<uint8_t>{8, 1, 2}));
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(qv::tools::BuildMovie(text, load, bytes, error)) << error;
}

TEST(MovieDescription, RefusesBadLinesWithTheirNumber) {
  // Most rows break one rule on a given line and expect that line's number. The empty description
  // has no line to blame, and the last two rows parse cleanly and fail later, so these expect no
  // number. In the last row the range 0 to 5 does not fit a movie with one frame.
  const struct {
    const char* text;
    // A fragment of the message, found anywhere in it, so the wording around it may change without
    // touching the table.
    const char* expected;
  } cases[] = {
      {"", "no \"movie\""},
      {"rect FFFFFFFF 0 0 1 1\n", "line 1: the first directive must be \"movie\""},
      {"movie 10 10 30 1\nmovie 10 10 30 1\n", "line 2: \"movie\" given twice"},
      {"movie 10 10 30\n", "line 1: usage: movie"},
      {"movie 10 10 30 1\nrect GG 0 0 1 1\n", "line 2: usage: rect"},
      {"movie 10 10 30 1\nimage a.tex 0 0 one 1\n", "line 2: expected LEFT"},
      {"movie 10 10 30 1\ntext t 0 0 1 1 Sans 12 FF000000 bold\n", "line 2: unknown text option"},
      {"movie 10 10 30 1\nvar v number x\n", "line 2: usage: var"},
      {"movie 10 10 30 1\nbutton b 0 0 1 1 - Go x:1\n", "line 2: bad argument"},
      {"movie 10 10 30 1\nfont F heavy f.ttf\n", "line 2: unknown font style"},
      {"movie 10 10 30 1\nfont F bold f.ttf\n", "line 2: f.ttf: no files here"},
      {"movie 10 10 30 1\nwobble\n", "line 2: unknown directive"},
      // Lines that parse but make a movie the reader refuses.
      {"movie 10 10 30 1\nbutton b 0 0 1 1 nolabel Go\n", "label"},
      {"movie 10 10 30 1\nrect FFFFFFFF 0 0 1 1 0 5\n", "frame range"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(qv::tools::BuildMovie(c.text, NoFiles, bytes, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
  }
}

}  // namespace
}  // namespace uikit::movie
