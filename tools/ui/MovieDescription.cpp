/*
 * Turns a line-based text into a movie description and, through BuildMovie, into the bytes of a
 * movie. BuildMovieDesc cuts each line into words and an optional text after a lone colon, and
 * CParser picks a handler by the first word, which fills in the header or appends one entry to the
 * description. The "movie" line has to come before the other directives, partly because a
 * rectangle's default frame range is taken from its frame count. The first failure ends the run:
 * the handler gives the reason and the line loop puts the line number in front.
 */
#include "tools/ui/MovieDescription.h"

#include <charconv>
#include <cmath>

#include "tools/common/DescriptionWords.h"
#include "tools/ui/MovieWriter.h"

namespace qv::tools {
namespace {

using namespace uikit::movie;

// The whole text must be used up, so "12px" fails, as do an empty text, a sign and a value past 32
// bits.
bool ParseU32(const std::string& text, uint32_t& out) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseColour(std::string text, uint32_t& out) {
  // from_chars does not take a "0x" prefix in base 16, so it is cut off first; "0xFF8000" and
  // "FF8000" give the same value.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = text.substr(2);
  // Eight hex digits are the most that fit 32 bits.
  if (text.empty() || text.size() > 8) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// from_chars also reads "inf" and "nan", hence the test for a finite value.
bool ParseDouble(const std::string& text, double& out) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(out);
}

// Holds references to the loader and the description, so both must outlive it. One parser serves
// one description, since haveMovie_ is never reset.
class CParser {
 public:
  CParser(const MovieFileLoader& loadFile, SMovieDesc& out) : loadFile_(loadFile), out_(out) {}

  // False with the reason (without the line number) in error.
  bool Line(const std::vector<std::string>& words, const std::string& text, bool hasText, std::string& error) {
    // The caller skips lines without words, so there is a first word here. Text after the colon is
    // passed on to "text" and "var" alone.
    const std::string& d = words[0];
    if (!haveMovie_ && d != "movie") return Fail(error, "the first directive must be \"movie\"");
    if (d == "movie") return Movie(words, error);
    if (d == "rect") return Rect(words, error);
    if (d == "image") return Image(words, error);
    if (d == "text") return Text(words, text, error);
    if (d == "var") return Var(words, text, hasText, error);
    if (d == "button") return Button(words, error);
    if (d == "font") return Font(words, error);
    return Fail(error, "unknown directive \"" + d + "\"");
  }

  bool HaveMovie() const { return haveMovie_; }

 private:
  // Returns false so that a handler can set the reason and leave in one statement.
  static bool Fail(std::string& error, std::string why) {
    error = std::move(why);
    return false;
  }

  // Reads four words from index at and ignores later ones; checking the total count is up to the
  // caller.
  bool ReadRect(const std::vector<std::string>& w, size_t at, SRect& r, std::string& error) {
    if (w.size() < at + 4 || !ParseFloat(w[at], r.left) || !ParseFloat(w[at + 1], r.top) ||
        !ParseFloat(w[at + 2], r.right) || !ParseFloat(w[at + 3], r.bottom))
      return Fail(error, "expected LEFT TOP RIGHT BOTTOM");
    return true;
  }

  bool Movie(const std::vector<std::string>& w, std::string& error) {
    if (haveMovie_) return Fail(error, "\"movie\" given twice");
    auto& h = out_.header;
    if (w.size() != 5 || !ParseU32(w[1], h.stageWidth) || !ParseU32(w[2], h.stageHeight) ||
        !ParseFloat(w[3], h.frameRate) || !ParseU32(w[4], h.frameCount))
      return Fail(error, "usage: movie WIDTH HEIGHT FPS FRAMES");
    // Set only once the four values have parsed, which opens the way for the other directives.
    haveMovie_ = true;
    return true;
  }

  bool Rect(const std::vector<std::string>& w, std::string& error) {
    SRectangleDesc r;
    if ((w.size() != 6 && w.size() != 8) || !ParseColour(w[1], r.color))
      return Fail(error, "usage: rect COLOUR LEFT TOP RIGHT BOTTOM [FIRST LAST]");
    if (!ReadRect(w, 2, r.rect, error)) return false;
    // Without a range the rectangle lasts to the final frame: 30 frames give 29. A frame count of
    // 0 is handled apart because 0 - 1 would wrap to 4294967295.
    r.lastFrame = out_.header.frameCount > 0 ? out_.header.frameCount - 1 : 0;
    if (w.size() == 8 && (!ParseU32(w[6], r.firstFrame) || !ParseU32(w[7], r.lastFrame)))
      return Fail(error, "bad frame range");
    out_.rectangles.push_back(r);
    return true;
  }

  bool Image(const std::vector<std::string>& w, std::string& error) {
    SImageDesc image;
    if (w.size() != 6) return Fail(error, "usage: image URL LEFT TOP RIGHT BOTTOM");
    image.url = w[1];
    if (!ReadRect(w, 2, image.rect, error)) return false;
    out_.images.push_back(std::move(image));
    return true;
  }

  bool Text(const std::vector<std::string>& w, const std::string& text, std::string& error) {
    STextFieldDesc f;
    // Nine words are the directive and its eight required values; options start at index 9.
    if (w.size() < 9) return Fail(error, "usage: text NAME LEFT TOP RIGHT BOTTOM FONT SIZE COLOUR [OPTION]... [: TEXT]");
    f.name = w[1];
    if (!ReadRect(w, 2, f.rect, error)) return false;
    f.fontName = w[6];
    if (!ParseFloat(w[7], f.fontSize)) return Fail(error, "bad font size");
    if (!ParseColour(w[8], f.color)) return Fail(error, "bad colour");
    // Alignments replace one another, so the last one given counts, while the flag options add up.
    for (size_t i = 9; i < w.size(); ++i) {
      const std::string& o = w[i];
      if (o == "left") f.alignment = 0;
      else if (o == "right") f.alignment = 1;
      else if (o == "centre") f.alignment = 2;
      else if (o == "justify") f.alignment = 3;
      else if (o == "multiline") f.flags |= kTextMultiline;
      else if (o == "wrap") f.flags |= kTextWordWrap;
      else if (o == "markup") f.flags |= kTextMarkup;
      else if (o == "hidden") f.flags |= kTextHidden;
      else return Fail(error, "unknown text option \"" + o + "\"");
    }
    f.text = text;
    out_.textFields.push_back(std::move(f));
    return true;
  }

  bool Var(const std::vector<std::string>& w, const std::string& text, bool hasText, std::string& error) {
    SVariableDesc v;
    if (w.size() < 3) return Fail(error, "usage: var NAME number N | bool true|false | string [: TEXT]");
    v.name = w[1];
    // A number that does not parse falls through the other branches to the usage message.
    if (w[2] == "number" && w.size() == 4 && ParseDouble(w[3], v.value.number)) {
      v.value.kind = EMovieValueKind::Number;
    } else if (w[2] == "bool" && w.size() == 4 && (w[3] == "true" || w[3] == "false")) {
      v.value.kind = EMovieValueKind::Bool;
      v.value.flag = w[3] == "true";
    } else if (w[2] == "string" && w.size() == 3) {
      v.value.kind = EMovieValueKind::String;
      // "string" without a colon gives an empty value.
      v.value.text = hasText ? text : std::string();
    } else {
      return Fail(error, "usage: var NAME number N | bool true|false | string [: TEXT]");
    }
    out_.variables.push_back(std::move(v));
    return true;
  }

  bool Button(const std::vector<std::string>& w, std::string& error) {
    SButtonDesc b;
    if (w.size() < 8) return Fail(error, "usage: button NAME LEFT TOP RIGHT BOTTOM LABEL CALL [ARG]...");
    b.name = w[1];
    if (!ReadRect(w, 2, b.rect, error)) return false;
    // A lone "-" stands for a button without a label.
    b.label = w[6] == "-" ? std::string() : w[6];
    b.call = w[7];
    for (size_t i = 8; i < w.size(); ++i) {
      const std::string& a = w[i];
      SMovieValue v;
      // Cuts off the two-character prefix. "s:" alone is an empty string, but "n:" alone is an
      // error because an empty text is no number.
      const std::string rest = a.size() > 2 ? a.substr(2) : std::string();
      // rfind from position 0 can only match at the start, which makes it a prefix test.
      if (a.rfind("n:", 0) == 0 && ParseDouble(rest, v.number)) {
        v.kind = EMovieValueKind::Number;
      } else if (a.rfind("s:", 0) == 0) {
        v.kind = EMovieValueKind::String;
        v.text = rest;
      } else if (a == "b:true" || a == "b:false") {
        v.kind = EMovieValueKind::Bool;
        v.flag = a == "b:true";
      } else {
        return Fail(error, "bad argument \"" + a + "\" (n:NUMBER, s:WORD, b:true, b:false)");
      }
      b.args.push_back(std::move(v));
    }
    out_.buttons.push_back(std::move(b));
    return true;
  }

  bool Font(const std::vector<std::string>& w, std::string& error) {
    SFontDesc f;
    if (w.size() != 4) return Fail(error, "usage: font FAMILY regular|bold|italic|bolditalic FILE");
    f.family = w[1];
    if (w[2] == "regular") f.style = 0;
    else if (w[2] == "bold") f.style = 1;
    else if (w[2] == "italic") f.style = 2;
    else if (w[2] == "bolditalic") f.style = 3;
    else return Fail(error, "unknown font style \"" + w[2] + "\"");
    std::string why;
    // An empty loader counts as a file that cannot be read, and a loader that fails without a
    // reason gets a general one.
    if (!loadFile_ || !loadFile_(w[3], f.bytes, why)) return Fail(error, w[3] + ": " + (why.empty() ? "cannot read" : why));
    out_.fonts.push_back(std::move(f));
    return true;
  }

  const MovieFileLoader& loadFile_;
  SMovieDesc& out_;
  bool haveMovie_ = false;
};

}  // namespace

bool BuildMovieDesc(std::string_view text, const MovieFileLoader& loadFile, SMovieDesc& out, std::string& error) {
  // Clears what an earlier call left in out. After a failure it may hold the entries of the lines
  // before the bad one.
  out = SMovieDesc{};
  CParser parser(loadFile, out);
  size_t lineNumber = 0;
  // A final newline adds no extra line, because start then equals the text's size.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Blank and comment lines are counted too, so messages match the line numbers an editor shows.
    ++lineNumber;
    // Accepts files with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // The words before a lone ":", and the text after it.
    std::string_view head = line;
    std::string tail;
    bool hasText = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const bool startsWord = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
      const bool endsWord = i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t';
      // Only a colon with a blank or the line's edge on both sides divides the line, so "n:5" and
      // "s:word" remain words. The first such colon wins: in "var a string : b : c" the text is "b
      // : c".
      if (line[i] == ':' && startsWord && endsWord) {
        head = line.substr(0, i);
        std::string_view rest = line.substr(i + 1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        tail = std::string(rest);
        hasText = true;
        break;
      }
    }
    const std::vector<std::string> words = SplitWords(head);
    // "#" starts a comment only as the first character of the first word. A comment may contain a
    // lone colon, but a line that begins with one is an error.
    if (words.empty() || words[0][0] == '#') {
      if (hasText && words.empty()) {
        error = "line " + std::to_string(lineNumber) + ": text without a directive";
        return false;
      }
      continue;
    }
    std::string why;
    if (!parser.Line(words, tail, hasText, why)) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    }
  }
  // Reached by a text that is empty or has nothing but blank and comment lines.
  if (!parser.HaveMovie()) {
    error = "no \"movie\" line";
    return false;
  }
  return true;
}

bool BuildMovie(std::string_view text, const MovieFileLoader& loadFile, std::vector<uint8_t>& out,
                std::string& error) {
  uikit::movie::SMovieDesc movie;
  // A faulty description leaves out untouched, since only WriteMovie receives it.
  if (!BuildMovieDesc(text, loadFile, movie, error)) return false;
  return WriteMovie(movie, out, error);
}

}  // namespace qv::tools
