/*
 * Turns a movie description into file bytes, either unchecked or proved by reading them back.
 * SerialiseMovie fills a scene buffer first, because the header placed before it carries the
 * scene's size, then joins the two. WriteMovie passes those bytes through the kit's reader and
 * compares the result with its input, so anything CBytes had to clamp or cut ends as an error and
 * not as a damaged file. The order and width of the fields written here must agree with ReadMovie.
 */
#include "tools/ui/MovieWriter.h"

#include <cstring>

#include "kits/ui/movie/MovieReader.h"

namespace qv::tools {
namespace {

using namespace uikit::movie;

// Appends to a vector it only refers to, so the vector must outlive it. SerialiseMovie also
// inserts font bytes straight into the same vector between calls.
class CBytes {
 public:
  explicit CBytes(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  // Low byte first, whatever the host's order: 0x1234 goes out as 34 12. The wider writers are
  // built on this one.
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
  }
  // Lengths past 16 bits are cut here; the read-back check then refuses the text.
  void Str(const std::string& s) {
    U16(static_cast<uint16_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void Rect(const SRect& r) {
    F32(r.left);
    F32(r.top);
    F32(r.right);
    F32(r.bottom);
  }
  void Value(const SMovieValue& v) {
    U8(static_cast<uint8_t>(v.kind));
    switch (v.kind) {
      case EMovieValueKind::Number: F64(v.number); break;
      case EMovieValueKind::String: Str(v.text); break;
      case EMovieValueKind::Bool: U8(v.flag ? 1 : 0); break;
    }
  }
  // Clamps where a plain cast would wrap: 65537 entries are announced as 65535, not as 1. The
  // loops still write all the entries.
  void Count(size_t n) { U16(n > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(n)); }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace

std::vector<uint8_t> SerialiseMovie(const SMovieDesc& movie) {
  std::vector<uint8_t> scene;
  CBytes s(scene);
  s.Count(movie.rectangles.size());
  for (const auto& r : movie.rectangles) {
    s.U32(r.color);
    s.Rect(r.rect);
    s.U32(r.firstFrame);
    s.U32(r.lastFrame);
  }
  s.Count(movie.images.size());
  for (const auto& i : movie.images) {
    s.Str(i.url);
    s.Rect(i.rect);
  }
  s.Count(movie.textFields.size());
  for (const auto& f : movie.textFields) {
    s.Str(f.name);
    s.Rect(f.rect);
    s.Str(f.text);
    s.Str(f.fontName);
    s.F32(f.fontSize);
    s.U32(f.color);
    s.U8(f.alignment);
    s.U8(f.flags);
  }
  s.Count(movie.variables.size());
  for (const auto& v : movie.variables) {
    s.Str(v.name);
    s.Value(v.value);
  }
  s.Count(movie.buttons.size());
  for (const auto& b : movie.buttons) {
    s.Str(b.name);
    s.Rect(b.rect);
    s.Str(b.label);
    s.Str(b.call);
    // The argument count has one byte, so 300 arguments are announced as 255 while all 300 follow.
    s.U8(static_cast<uint8_t>(b.args.size() > 255 ? 255 : b.args.size()));
    for (const auto& a : b.args) s.Value(a);
  }
  s.Count(movie.fonts.size());
  for (const auto& f : movie.fonts) {
    s.Str(f.family);
    s.U8(f.style);
    s.U32(static_cast<uint32_t>(f.bytes.size()));
    scene.insert(scene.end(), f.bytes.begin(), f.bytes.end());
  }

  std::vector<uint8_t> out;
  CBytes h(out);
  for (char c : kMovieMagic) h.U8(static_cast<uint8_t>(c));
  h.U16(kMovieVersion);
  h.U16(0);
  h.U32(movie.header.stageWidth);
  h.U32(movie.header.stageHeight);
  h.F32(movie.header.frameRate);
  h.U32(movie.header.frameCount);
  h.U32(static_cast<uint32_t>(scene.size()));
  out.insert(out.end(), scene.begin(), scene.end());
  return out;
}

bool WriteMovie(const SMovieDesc& movie, std::vector<uint8_t>& out, std::string& error) {
  std::vector<uint8_t> bytes = SerialiseMovie(movie);
  SMovieDesc check;
  if (!ReadMovie(bytes, check, error)) return false;
  if (!(check == movie)) {
    // Only a count or length past 16 bits gets here (cut on the way out).
    error = "a count or length does not fit the format";
    return false;
  }
  // Reached only once the check has passed, so a failed call leaves the caller's out as it was.
  out = std::move(bytes);
  return true;
}

}  // namespace qv::tools
