/*
 * Turns the bytes of a movie file into a description, or refuses them with the first reason found.
 * Both readers run a cursor over the caller's bytes and share one header check; the full reader
 * then takes the six sections in file order, since nothing in the file says where a section
 * starts. Failure is kept in the cursor: later reads give zero or empty values, so several fields
 * can be read before one check. Text fields, variables and buttons share one set of names, and
 * buttons look up their labels among the text fields already read. After a refusal the output may
 * be partly filled.
 */
#include "kits/ui/movie/MovieReader.h"
#include "kits/ui/movie/Utf.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

namespace uikit::movie {
namespace {

// A bounds-checked cursor; the first failure sticks and names what was being read.
class CCursor {
 public:
  explicit CCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  size_t Remaining() const { return bytes_.size() - pos_; }

  // Keeps the first reason, as later ones may only follow from it. The reason must not be empty,
  // because an empty text means no failure.
  void Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
  }

  bool Take(void* out, size_t size, const char* what) {
    if (Failed()) return false;
    // Compares with what is left instead of adding size to the position, so a huge size cannot
    // overflow. A refused read leaves the output and the position as they were.
    if (Remaining() < size) {
      Fail(std::string("truncated ") + what);
      return false;
    }
    std::memcpy(out, bytes_.data() + pos_, size);
    pos_ += size;
    return true;
  }
  uint8_t U8(const char* what) {
    uint8_t v = 0;
    Take(&v, 1, what);
    return v;
  }
  // Built by shifts, so the result does not depend on the machine's byte order: bytes 34 12 (hex)
  // give 0x1234. A failed read gives 0.
  uint16_t U16(const char* what) {
    uint8_t b[2] = {};
    Take(b, 2, what);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t U32(const char* what) {
    uint8_t b[4] = {};
    Take(b, 4, what);
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  }
  // Any bit pattern gets through, NaN and infinity included, so callers test the value themselves.
  float F32(const char* what) {
    const uint32_t bits = U32(what);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // The low half comes first. If only the high half is missing, the result is built from the low
  // half alone, so check Failed() before using it.
  double F64(const char* what) {
    const uint64_t low = U32(what);
    const uint64_t high = U32(what);
    const uint64_t bits = low | (high << 32);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  // The limit counts bytes, not characters. The text is returned unchecked; callers test for UTF-8
  // where they need it.
  std::string Str(uint32_t maxLength, const char* what) {
    const uint16_t length = U16(what);
    if (Failed()) return {};
    if (length > maxLength) {
      Fail(std::string(what) + " longer than " + std::to_string(maxLength) + " bytes");
      return {};
    }
    if (Remaining() < length) {
      Fail(std::string("truncated ") + what);
      return {};
    }
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    return s;
  }
  // Returns a view into the caller's bytes, not a copy, so it must not outlive them.
  std::span<const uint8_t> Block(size_t size, const char* what) {
    if (Failed()) return {};
    if (Remaining() < size) {
      Fail(std::string("truncated ") + what);
      return {};
    }
    auto block = bytes_.subspan(pos_, size);
    pos_ += size;
    return block;
  }

 private:
  std::span<const uint8_t> bytes_;
  // Never passes the end of the bytes, or Remaining() would wrap to a huge number.
  size_t pos_ = 0;
  std::string error_;
};

// Starts an error text; the index counts from 0, so "button 2: " is the third button.
std::string Entry(const char* kind, size_t index) { return std::string(kind) + " " + std::to_string(index) + ": "; }

SRect ReadRect(CCursor& in, const std::string& where) {
  SRect r;
  r.left = in.F32("rect");
  r.top = in.F32("rect");
  r.right = in.F32("rect");
  r.bottom = in.F32("rect");
  if (in.Failed()) return r;
  for (float v : {r.left, r.top, r.right, r.bottom}) {
    // NaN needs the finite test, since comparing it with the limit is false and would let it
    // through.
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) {
      in.Fail(where + "rect coordinate out of range");
      return r;
    }
  }
  // Equal edges pass, so a rect may have no width or height.
  if (r.left > r.right || r.top > r.bottom) in.Fail(where + "rect has its right or bottom before its left or top");
  return r;
}

SMovieValue ReadValue(CCursor& in, const std::string& where) {
  SMovieValue v;
  const uint8_t kind = in.U8("value kind");
  if (in.Failed()) return v;
  switch (kind) {
    case 0:
      v.kind = EMovieValueKind::Number;
      v.number = in.F64("number");
      if (!in.Failed() && !std::isfinite(v.number)) in.Fail(where + "number is not finite");
      break;
    case 1:
      v.kind = EMovieValueKind::String;
      v.text = in.Str(kMaxTextLength, "string value");
      if (!in.Failed() && !IsValidUtf8(v.text)) in.Fail(where + "string value is not UTF-8");
      break;
    case 2: {
      v.kind = EMovieValueKind::Bool;
      const uint8_t b = in.U8("bool");
      if (!in.Failed() && b > 1) in.Fail(where + "bool is neither 0 nor 1");
      v.flag = b == 1;
      break;
    }
    default:
      in.Fail(where + "unknown value kind " + std::to_string(kind));
  }
  return v;
}

// Gives 0 on failure, so the caller's loop does not run: with a cap of 64, a count of 65 fails and
// reads no entry.
uint32_t ReadCount(CCursor& in, uint32_t cap, const char* what) {
  const uint16_t count = in.U16(what);
  if (!in.Failed() && count > cap) in.Fail(std::string("more than ") + std::to_string(cap) + " " + what);
  return in.Failed() ? 0 : count;
}

// Also records the name, so a variable "score" is refused after a text field "score". Names that
// differ in case are different names.
bool CheckName(CCursor& in, const std::string& name, std::set<std::string>& names, const std::string& where) {
  if (in.Failed()) return false;
  if (!IsValidSceneName(name)) {
    in.Fail(where + "bad name \"" + name + "\"");
    return false;
  }
  if (!names.insert(name).second) {
    in.Fail(where + "name \"" + name + "\" used twice");
    return false;
  }
  return true;
}

bool ReadHeaderFrom(CCursor& in, SMovieHeader& out, uint32_t& sceneSize) {
  char magic[4] = {};
  if (!in.Take(magic, 4, "header")) return false;
  if (std::memcmp(magic, kMovieMagic, 4) != 0) {
    in.Fail("not a movie (no QVMV mark)");
    return false;
  }
  const uint16_t version = in.U16("header");
  const uint16_t flags = in.U16("header");
  out.stageWidth = in.U32("header");
  out.stageHeight = in.U32("header");
  out.frameRate = in.F32("header");
  out.frameCount = in.U32("header");
  sceneSize = in.U32("header");
  if (in.Failed()) return false;
  // The chain reports one reason, version first. The frame rate test also divides: a rate of 1e-39
  // is finite and above 0, but its frame time of 1e39 is too large for a float.
  if (version != kMovieVersion) in.Fail("unsupported version " + std::to_string(version));
  else if (flags != 0) in.Fail("unknown header flags");
  else if (out.stageWidth < 1 || out.stageWidth > kMaxStageSize || out.stageHeight < 1 ||
           out.stageHeight > kMaxStageSize)
    in.Fail("stage size out of range");
  else if (!std::isfinite(out.frameRate) || out.frameRate <= 0.0f || out.frameRate > kMaxFrameRate ||
           !std::isfinite(1.0f / out.frameRate))
    in.Fail("frame rate out of range");
  else if (out.frameCount < 1 || out.frameCount > kMaxFrames)
    in.Fail("frame count out of range");
  else if (sceneSize > kMaxSceneSize)
    in.Fail("scene too large");
  return !in.Failed();
}

}  // namespace

// Tests plain ASCII ranges, so the locale has no effect and letters outside ASCII are refused.
// Button call names follow the same rule.
bool IsValidSceneName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Does not compare the scene size with the bytes present, so the first 28 bytes of a file are
// enough. Header fields may be written to the output even when it is refused.
bool ReadMovieHeader(std::span<const uint8_t> bytes, SMovieHeader& out, std::string& error) {
  CCursor in(bytes);
  uint32_t sceneSize = 0;
  if (!ReadHeaderFrom(in, out, sceneSize)) {
    error = in.Error();
    return false;
  }
  return true;
}

bool ReadMovie(std::span<const uint8_t> bytes, SMovieDesc& out, std::string& error) {
  // Entries are appended below, so anything left from an earlier read must go first.
  out = SMovieDesc{};
  CCursor in(bytes);
  uint32_t sceneSize = 0;
  if (!ReadHeaderFrom(in, out.header, sceneSize)) {
    error = in.Error();
    return false;
  }
  // Must match exactly: a 100 byte file has to state a scene of 72 bytes after its 28 byte header.
  if (in.Remaining() != sceneSize) {
    error = "scene size " + std::to_string(sceneSize) + " does not match the " + std::to_string(in.Remaining()) +
            " bytes after the header";
    return false;
  }
  std::set<std::string> names;

  const uint32_t rectangles = ReadCount(in, kMaxRectangles, "rectangles");
  for (uint32_t i = 0; i < rectangles && !in.Failed(); ++i) {
    const std::string where = Entry("rectangle", i);
    SRectangleDesc r;
    r.color = in.U32("rectangle");
    r.rect = ReadRect(in, where);
    r.firstFrame = in.U32("rectangle");
    r.lastFrame = in.U32("rectangle");
    // The last frame is inclusive and counts from 0: in a movie of 10 frames, 0 to 9 fits and 5 to
    // 10 is refused.
    if (!in.Failed() && (r.firstFrame > r.lastFrame || r.lastFrame >= out.header.frameCount))
      in.Fail(where + "frame range outside the movie");
    // A refused entry is still added; the loop condition then ends the section.
    out.rectangles.push_back(r);
  }

  const uint32_t images = ReadCount(in, kMaxImages, "images");
  for (uint32_t i = 0; i < images && !in.Failed(); ++i) {
    const std::string where = Entry("image", i);
    SImageDesc image;
    image.url = in.Str(kMaxUrlLength, "image url");
    // No early exit is needed here, as the rect read below does nothing once the cursor has
    // failed.
    if (!in.Failed() && (image.url.empty() || !IsValidUtf8(image.url))) in.Fail(where + "bad url");
    image.rect = ReadRect(in, where);
    out.images.push_back(std::move(image));
  }

  const uint32_t fields = ReadCount(in, kMaxTextFields, "text fields");
  for (uint32_t i = 0; i < fields && !in.Failed(); ++i) {
    const std::string where = Entry("text field", i);
    STextFieldDesc f;
    f.name = in.Str(kMaxNameLength, "text field name");
    CheckName(in, f.name, names, where);
    f.rect = ReadRect(in, where);
    f.text = in.Str(kMaxTextLength, "text");
    if (!in.Failed() && !IsValidUtf8(f.text)) in.Fail(where + "text is not UTF-8");
    f.fontName = in.Str(kMaxNameLength, "font name");
    if (!in.Failed() && !IsValidUtf8(f.fontName)) in.Fail(where + "font name is not UTF-8");
    f.fontSize = in.F32("font size");
    f.color = in.U32("text colour");
    f.alignment = in.U8("alignment");
    f.flags = in.U8("text flags");
    // Leaves before the range checks, which would otherwise judge the zeros of failed reads.
    if (in.Failed()) break;
    if (!std::isfinite(f.fontSize) || f.fontSize <= 0.0f || f.fontSize > kMaxFontSize)
      in.Fail(where + "font size out of range");
    else if (f.alignment > 3)
      in.Fail(where + "unknown alignment");
    else if ((f.flags & ~kTextFlagsMask) != 0)
      in.Fail(where + "unknown text flags");
    out.textFields.push_back(std::move(f));
  }

  const uint32_t variables = ReadCount(in, kMaxVariables, "variables");
  for (uint32_t i = 0; i < variables && !in.Failed(); ++i) {
    const std::string where = Entry("variable", i);
    SVariableDesc v;
    v.name = in.Str(kMaxNameLength, "variable name");
    CheckName(in, v.name, names, where);
    v.value = ReadValue(in, where);
    out.variables.push_back(std::move(v));
  }

  const uint32_t buttons = ReadCount(in, kMaxButtons, "buttons");
  for (uint32_t i = 0; i < buttons && !in.Failed(); ++i) {
    const std::string where = Entry("button", i);
    SButtonDesc b;
    b.name = in.Str(kMaxNameLength, "button name");
    CheckName(in, b.name, names, where);
    b.rect = ReadRect(in, where);
    b.label = in.Str(kMaxNameLength, "button label");
    b.call = in.Str(kMaxNameLength, "button call");
    if (in.Failed()) break;
    // An empty label counts as found, because a button may have none. The search needs the text
    // fields section to be complete, which the file order ensures.
    bool labelFound = b.label.empty();
    for (const auto& f : out.textFields) labelFound = labelFound || f.name == b.label;
    if (!labelFound) in.Fail(where + "label \"" + b.label + "\" is no text field");
    else if (!IsValidSceneName(b.call)) in.Fail(where + "bad call name \"" + b.call + "\"");
    // After a failure above this gives 0, so no arguments are read. A count over the cap fails
    // first and stops the loop before its first pass.
    const uint8_t argCount = in.U8("argument count");
    if (!in.Failed() && argCount > kMaxButtonArgs) in.Fail(where + "too many arguments");
    for (uint32_t a = 0; a < argCount && !in.Failed(); ++a) b.args.push_back(ReadValue(in, where));
    out.buttons.push_back(std::move(b));
  }

  const uint32_t fonts = ReadCount(in, kMaxFonts, "fonts");
  for (uint32_t i = 0; i < fonts && !in.Failed(); ++i) {
    const std::string where = Entry("font", i);
    SFontDesc font;
    font.family = in.Str(kMaxNameLength, "font family");
    // Families are not put in the name set, so the bold and italic files of one family can both be
    // present.
    if (!in.Failed() && (font.family.empty() || !IsValidUtf8(font.family))) in.Fail(where + "bad family name");
    font.style = in.U8("font style");
    if (!in.Failed() && font.style > 3) in.Fail(where + "unknown font style");
    const uint32_t size = in.U32("font size");
    if (in.Failed()) break;
    // Checked before the bytes are taken, which bounds the copy made for each font.
    if (size == 0 || size > kMaxFontBytes) {
      in.Fail(where + "font file size out of range");
      break;
    }
    const auto block = in.Block(size, "font bytes");
    // Copied, so the description does not depend on the input bytes staying alive.
    font.bytes.assign(block.begin(), block.end());
    out.fonts.push_back(std::move(font));
  }

  // The scene size matched the file, but the sections may still end early; this catches what they
  // leave over.
  if (!in.Failed() && in.Remaining() != 0) in.Fail(std::to_string(in.Remaining()) + " bytes after the scene");
  if (in.Failed()) {
    error = in.Error();
    return false;
  }
  return true;
}

}  // namespace uikit::movie
