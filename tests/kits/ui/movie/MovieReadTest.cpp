/*
 * Checks what the movie reader accepts and refuses, using movies made by the tool-side writer. A
 * valid description goes through WriteMovie into bytes and back through ReadMovie, and the result
 * must equal the start. The refusal tests begin from the same menu movie and break it either
 * before serialising, by editing the description, or afterwards, by editing the bytes. The
 * table-driven ones also look for a fragment of the error text, so a case cannot pass because an
 * unrelated check happened to fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kits/ui/movie/MovieReader.h"
#include "tests/kits/ui/movie/MovieTestSupport.h"

namespace uikit::movie {
namespace {

using test::MenuMovie;

// MenuMovie has no fonts, so this variant gives the round trip and the truncation test a font
// entry to cover. The eight font bytes only have to come back unchanged.
SMovieDesc FontMovie() {
  SMovieDesc m = MenuMovie();
  m.fonts.push_back({"Menu Sans", 1, {0, 1, 0, 0, 0, 7, 8, 9}});
  return m;
}

TEST(MovieRead, WrittenMovieReadsBackEqual) {
  // The braced list keeps both temporary movies alive for the whole loop, so binding them by
  // reference is valid.
  for (const SMovieDesc& movie : {MenuMovie(), FontMovie()}) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(qv::tools::WriteMovie(movie, bytes, error)) << error;
    SMovieDesc back;
    ASSERT_TRUE(ReadMovie(bytes, back, error)) << error;
    EXPECT_EQ(back, movie);
    // The header is also read on its own, because ReadMovieHeader is a separate entry point and
    // has to agree with the full read.
    SMovieHeader header;
    ASSERT_TRUE(ReadMovieHeader(bytes, header, error)) << error;
    EXPECT_EQ(header, movie.header);
  }
}

TEST(MovieRead, HeaderReadsWithoutTheScene) {
  std::vector<uint8_t> bytes = test::Bytes(MenuMovie());
  // Cuts the file right after the header. The header-only read must still succeed, while the full
  // read further down must fail because the scene is gone.
  bytes.resize(kHeaderSize);
  SMovieHeader header;
  std::string error;
  ASSERT_TRUE(ReadMovieHeader(bytes, header, error)) << error;
  EXPECT_EQ(header.stageWidth, 800u);
  EXPECT_EQ(header.frameCount, 10u);
  SMovieDesc desc;
  EXPECT_FALSE(ReadMovie(bytes, desc, error));
}

// Every cut of a valid file is refused with a reason, never read past its end.
TEST(MovieRead, EveryTruncationIsRefused) {
  const std::vector<uint8_t> bytes = test::Bytes(FontMovie());
  // Runs from the empty file up to one byte short of the whole, so the complete file, which would
  // be accepted, is left out.
  for (size_t size = 0; size < bytes.size(); ++size) {
    SMovieDesc desc;
    std::string error;
    EXPECT_FALSE(ReadMovie(std::span(bytes.data(), size), desc, error)) << size;
    EXPECT_FALSE(error.empty()) << size;
  }
}

// One row of the table below. The change is a std::function and not a plain function pointer
// because some of the lambdas capture the NaN value.
struct SCorruption {
  const char* what;
  std::function<void(SMovieDesc&)> change;
  const char* expected;  // part of the error text
};

TEST(MovieRead, RefusesEachInconsistentField) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The rows index into MenuMovie, so changing its contents can change what a row tests. For
  // example, the movie has 10 frames, numbered 0 to 9, and lastFrame is inclusive, so setting it
  // to 10 is the smallest overrun. Likewise "score" is already a text field, which makes the
  // renamed variable a duplicate across kinds.
  const SCorruption cases[] = {
      {"zero stage width", [](SMovieDesc& m) { m.header.stageWidth = 0; }, "stage size"},
      {"huge stage height", [](SMovieDesc& m) { m.header.stageHeight = kMaxStageSize + 1; }, "stage size"},
      {"zero frame rate", [](SMovieDesc& m) { m.header.frameRate = 0.0f; }, "frame rate"},
      {"NaN frame rate", [nan](SMovieDesc& m) { m.header.frameRate = nan; }, "frame rate"},
      // So slow that a frame would last for ever.
      {"subnormal frame rate", [](SMovieDesc& m) { m.header.frameRate = 1e-45f; }, "frame rate"},
      {"no frames", [](SMovieDesc& m) { m.header.frameCount = 0; }, "frame count"},
      {"rect range past the end", [](SMovieDesc& m) { m.rectangles[1].lastFrame = 10; }, "frame range"},
      {"rect range backwards", [](SMovieDesc& m) { m.rectangles[1].firstFrame = 9, m.rectangles[1].lastFrame = 8; },
       "frame range"},
      {"inverted rect", [](SMovieDesc& m) { m.rectangles[0].rect = {10, 0, 5, 5}; }, "rect"},
      {"NaN coordinate", [nan](SMovieDesc& m) { m.images[0].rect.top = nan; }, "coordinate"},
      {"far coordinate", [](SMovieDesc& m) { m.images[0].rect.right = 1e9f; }, "coordinate"},
      {"empty image url", [](SMovieDesc& m) { m.images[0].url.clear(); }, "url"},
      {"too long url", [](SMovieDesc& m) { m.images[0].url.assign(kMaxUrlLength + 1, 'a'); }, "longer"},
      {"name with a dot", [](SMovieDesc& m) { m.textFields[0].name = "menu.title"; }, "bad name"},
      {"empty name", [](SMovieDesc& m) { m.variables[0].name.clear(); }, "bad name"},
      {"name used by two kinds", [](SMovieDesc& m) { m.variables[0].name = "score"; }, "used twice"},
      {"text not UTF-8", [](SMovieDesc& m) { m.textFields[0].text = "\xC3("; }, "UTF-8"},
      {"font size zero", [](SMovieDesc& m) { m.textFields[1].fontSize = 0.0f; }, "font size"},
      {"font size huge", [](SMovieDesc& m) { m.textFields[1].fontSize = kMaxFontSize * 2; }, "font size"},
      {"unknown alignment", [](SMovieDesc& m) { m.textFields[2].alignment = 4; }, "alignment"},
      {"unknown text flag", [](SMovieDesc& m) { m.textFields[2].flags = 0x10; }, "text flags"},
      {"infinite number", [](SMovieDesc& m) { m.variables[0].value.number = INFINITY; }, "finite"},
      {"label of no field", [](SMovieDesc& m) { m.buttons[0].label = "nowhere"; }, "label"},
      {"bad call name", [](SMovieDesc& m) { m.buttons[0].call = "start game"; }, "call"},
      {"too many arguments", [](SMovieDesc& m) { m.buttons[0].args.resize(kMaxButtonArgs + 1); }, "arguments"},
      {"too many buttons", [](SMovieDesc& m) {
         // Adds kMaxButtons + 1 buttons to the two already there. Their names b0, b1 and so on are
         // distinct, so the count is what gets refused and not a repeated name.
         for (uint32_t i = 0; i <= kMaxButtons; ++i) m.buttons.push_back({"b" + std::to_string(i), {}, "", "Go", {}});
       }, "more than"},
      {"empty font family", [](SMovieDesc& m) { m.fonts.push_back({"", 0, {1}}); }, "family"},
      {"unknown font style", [](SMovieDesc& m) { m.fonts.push_back({"F", 4, {1}}); }, "style"},
      {"empty font file", [](SMovieDesc& m) { m.fonts.push_back({"F", 0, {}}); }, "font file size"},
  };
  for (const SCorruption& c : cases) {
    SMovieDesc movie = MenuMovie();
    c.change(movie);
    // SerialiseMovie turns even an inconsistent description into bytes, which WriteMovie refuses
    // to do, so the reader's own checks can be reached.
    const std::vector<uint8_t> bytes = qv::tools::SerialiseMovie(movie);
    SMovieDesc back;
    std::string error;
    EXPECT_FALSE(ReadMovie(bytes, back, error)) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    std::vector<uint8_t> written;
    std::string writeError;
    // The writer has to refuse the same description, which keeps its rules in step with the
    // reader's.
    EXPECT_FALSE(qv::tools::WriteMovie(movie, written, writeError)) << c.what;
  }
}

// Damage to the raw bytes the writer never makes.
TEST(MovieRead, RefusesDamagedBytes) {
  const std::vector<uint8_t> good = test::Bytes(MenuMovie());
  struct SByteCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* expected;
  };
  // The rows rely on fixed header offsets: magic at 0, version at 4, flags at 6 and the scene size
  // at 24 to 27, low byte first. The edits to b[24] do not carry into the next byte, so they need
  // a menu whose low size byte is neither 0x00 nor 0xFF.
  const SByteCase cases[] = {
      {"magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "QVMV"},
      {"version", [](std::vector<uint8_t>& b) { b[4] = 2; }, "version"},
      {"flags", [](std::vector<uint8_t>& b) { b[6] = 1; }, "flags"},
      {"scene size too small", [](std::vector<uint8_t>& b) { b[24] -= 1; }, "scene size"},
      {"bytes after the scene",
       [](std::vector<uint8_t>& b) {
         // The extra byte and the raised size go together. The header then agrees with the file
         // length, and the only thing left to refuse is the byte the scene does not use.
         b.push_back(0);
         b[24] += 1;
       },
       "after the scene"},
      {"unknown value kind",
       [](std::vector<uint8_t>& b) {
         // The first variable's kind byte follows its name "lives".
         const std::string name = "lives";
         // Takes the first match, so no string stored earlier in the menu may contain "lives", and
         // the variable must exist for the write below to be valid.
         const auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
         *(at + static_cast<long>(name.size())) = 7;
       },
       "value kind"},
      {"scene size huge", [](std::vector<uint8_t>& b) { b[27] = 0x7F; }, "scene"},
  };
  for (const SByteCase& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    SMovieDesc back;
    std::string error;
    EXPECT_FALSE(ReadMovie(bytes, back, error)) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace uikit::movie
