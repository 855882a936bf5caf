/*
 * Opens scalable fonts from files or memory and answers metric and bitmap requests through
 * FreeType. Opening builds a state object that owns the face together with the library and bytes
 * it depends on, and the constructor reads the vertical metrics from it once. Metrics are kept in
 * design units and multiplied by a scale per request, while rasterising sets a size on the face
 * and uses its single glyph slot. Creating and closing faces takes the library's lock; glyph
 * look-ups, advances, kerning and rasterising take the face's own.
 */
#include "kits/ui/text/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace uikit {

// One FT_Library for every face alive; FreeType wants face creation and destruction on one
// library serialised, so both go through this lock.
class CFreeTypeLibrary {
 public:
  // Holds just a weak reference, so the faces decide how long the library lives; once the last one
  // goes, the next call starts a new one. The static lock keeps two threads from each starting a
  // library.
  static std::shared_ptr<CFreeTypeLibrary> Get() {
    static std::mutex mutex;
    static std::weak_ptr<CFreeTypeLibrary> current;
    std::lock_guard lock(mutex);
    auto library = current.lock();
    if (library) return library;
    FT_Library handle = nullptr;
    if (FT_Init_FreeType(&handle) != 0) return nullptr;
    library = std::shared_ptr<CFreeTypeLibrary>(new CFreeTypeLibrary(handle));
    current = library;
    return library;
  }
  ~CFreeTypeLibrary() { FT_Done_FreeType(handle_); }

  FT_Face NewFace(const std::string* path, std::span<const uint8_t> bytes, long index) {
    std::lock_guard lock(mutex_);
    FT_Face face = nullptr;
    const FT_Error error =
        path != nullptr ? FT_New_Face(handle_, path->c_str(), index, &face)
                        : FT_New_Memory_Face(handle_, bytes.data(), static_cast<FT_Long>(bytes.size()), index, &face);
    return error == 0 ? face : nullptr;
  }
  void DoneFace(FT_Face face) {
    std::lock_guard lock(mutex_);
    FT_Done_Face(face);
  }

 private:
  explicit CFreeTypeLibrary(FT_Library handle) : handle_(handle) {}
  FT_Library handle_;
  std::mutex mutex_;
};

// The destructor closes the face first, and only then do the members go, the bytes before the
// library. A face must not outlive either, so the close has to stay in the destructor body.
struct CFreeTypeFace::SState {
  std::shared_ptr<CFreeTypeLibrary> library;
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // a memory face reads these while it lives
  FT_Face face = nullptr;
  ~SState() {
    if (face != nullptr) library->DoneFace(face);
  }
};

namespace {

uint32_t StyleOf(FT_Face face) {
  uint32_t style = 0;
  if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0) style |= kFontBold;
  if ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0) style |= kFontItalic;
  return style;
}

bool UsablePixelSize(float pixelSize) { return std::isfinite(pixelSize) && pixelSize > 0.0f; }

}  // namespace

CFreeTypeFace::CFreeTypeFace(std::unique_ptr<SState> state, std::string family, uint32_t style)
    : state_(std::move(state)), family_(std::move(family)), style_(style) {
  FT_Face face = state_->face;
  unitsPerEm_ = face->units_per_EM > 0 ? static_cast<float>(face->units_per_EM) : 1000.0f;
  ascender_ = static_cast<float>(face->ascender);
  // FreeType gives the descender as negative below the baseline; it is stored positive.
  descender_ = static_cast<float>(-face->descender);
  // Height is the full line distance. With ascender 800, descender 200 and height 1200 the gap is
  // 200; with height 900 it would be -100 and becomes 0.
  lineGap_ = std::max(0.0f, static_cast<float>(face->height) - ascender_ - descender_);
  if (ascender_ <= 0.0f && descender_ <= 0.0f) {
    // A face without vertical metrics (a bitmap-only face, say): an em box keeps lines apart.
    ascender_ = unitsPerEm_ * 0.8f;
    descender_ = unitsPerEm_ * 0.2f;
  }
  hasKerning_ = FT_HAS_KERNING(face);
}

CFreeTypeFace::~CFreeTypeFace() = default;

TRef<CFreeTypeFace> CFreeTypeFace::OpenFile(const std::string& path, std::string_view family, long faceIndex) {
  auto state = std::make_unique<SState>();
  state->library = CFreeTypeLibrary::Get();
  if (!state->library) return nullptr;
  state->face = state->library->NewFace(&path, {}, faceIndex);
  // Metrics scale from design units, so a face without scalable outlines is refused. Returning
  // destroys the state, which closes a face that did open.
  if (state->face == nullptr || (state->face->face_flags & FT_FACE_FLAG_SCALABLE) == 0) return nullptr;
  std::string name = family.empty() ? std::string(state->face->family_name != nullptr ? state->face->family_name : "")
                                    : std::string(family);
  // Read before the state is moved: arguments are evaluated in no fixed order, and a moved-from
  // state is null.
  const uint32_t style = StyleOf(state->face);
  return TRef<CFreeTypeFace>::Adopt(new CFreeTypeFace(std::move(state), std::move(name), style));
}

TRef<CFreeTypeFace> CFreeTypeFace::OpenBytes(std::span<const uint8_t> bytes, std::string_view family,
                                             uint32_t style) {
  if (bytes.empty()) return nullptr;
  auto state = std::make_unique<SState>();
  state->library = CFreeTypeLibrary::Get();
  if (!state->library) return nullptr;
  // FreeType does not copy a memory font, so the state keeps its own copy and the caller's bytes
  // may go after this call.
  state->bytes = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
  state->face = state->library->NewFace(nullptr, *state->bytes, 0);
  if (state->face == nullptr || (state->face->face_flags & FT_FACE_FLAG_SCALABLE) == 0) return nullptr;
  // The caller's style is recorded rather than the font's flags, which NativeStyle still reports.
  return TRef<CFreeTypeFace>::Adopt(
      new CFreeTypeFace(std::move(state), std::string(family), style & (kFontBold | kFontItalic)));
}

uint32_t CFreeTypeFace::NativeStyle() const { return StyleOf(state_->face); }

std::string CFreeTypeFace::StyleName() const {
  return state_->face->style_name != nullptr ? state_->face->style_name : "";
}

// Pixels per design unit: 16 pixels at 2048 units per em gives 0.0078125, so an advance of 1024
// units becomes 8 pixels. An unusable size gives 0, and with it zero metrics.
float CFreeTypeFace::Scale(float pixelSize) const {
  return UsablePixelSize(pixelSize) ? pixelSize / unitsPerEm_ : 0.0f;
}

// A character the face lacks gives index 0, the missing-glyph box, rather than an error.
uint32_t CFreeTypeFace::GlyphIndex(char32_t character) const {
  std::lock_guard lock(mutex_);
  return FT_Get_Char_Index(state_->face, static_cast<FT_ULong>(character));
}

// Caches unscaled advances, so one entry per glyph serves every pixel size and does not depend on
// the size Rasterise last set.
float CFreeTypeFace::Advance(uint32_t glyphIndex, float pixelSize) const {
  const float scale = Scale(pixelSize);
  std::lock_guard lock(mutex_);
  auto found = advances_.find(glyphIndex);
  if (found == advances_.end()) {
    FT_Fixed units = 0;
    // A failure is cached as 0 too, so the glyph takes no width and is not asked for again.
    if (FT_Get_Advance(state_->face, glyphIndex, FT_LOAD_NO_SCALE, &units) != 0) units = 0;
    found = advances_.emplace(glyphIndex, static_cast<float>(units)).first;
  }
  return found->second * scale;
}

float CFreeTypeFace::Kerning(uint32_t left, uint32_t right, float pixelSize) const {
  if (!hasKerning_) return 0.0f;
  const float scale = Scale(pixelSize);
  std::lock_guard lock(mutex_);
  FT_Vector delta{};
  if (FT_Get_Kerning(state_->face, left, right, FT_KERNING_UNSCALED, &delta) != 0) return 0.0f;
  return static_cast<float>(delta.x) * scale;
}

float CFreeTypeFace::Ascent(float pixelSize) const { return ascender_ * Scale(pixelSize); }
float CFreeTypeFace::Descent(float pixelSize) const { return descender_ * Scale(pixelSize); }
float CFreeTypeFace::LineGap(float pixelSize) const { return lineGap_ * Scale(pixelSize); }

// Fills `out` with a tightly packed 8-bit coverage bitmap. False means refused or failed; true
// with a zero size means a glyph without ink. `out` is cleared first and filled after the last
// check, so a failure leaves it empty.
bool CFreeTypeFace::Rasterise(uint32_t glyphIndex, float pixelSize, SGlyphBitmap& out) const {
  out = SGlyphBitmap{};
  if (!UsablePixelSize(pixelSize) || pixelSize > kMaxRasterPixelSize) return false;
  // Held until the pixels are copied, because the size and the glyph slot belong to the face and
  // the next load overwrites them.
  std::lock_guard lock(mutex_);
  FT_Face face = state_->face;
  if (glyphIndex >= static_cast<uint32_t>(face->num_glyphs)) return false;
  // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is a pixel: 12.5 pixels
  // becomes 800. A tiny size that rounds to 0 is raised to 1 below.
  const auto size26 = static_cast<FT_F26Dot6>(std::lround(pixelSize * 64.0f));
  if (FT_Set_Char_Size(face, 0, std::max<FT_F26Dot6>(size26, 1), 72, 72) != 0) return false;
  if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_TARGET_NORMAL) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  // A font a movie carries is outside input: a glyph may reach far past its em (tiny units per em,
  // coordinates at the limit, hinting that moves points), and FreeType would make and fill a
  // bitmap of its whole box, gigabytes at a few pixels. Its ink is measured (hinted, in 26.6
  // pixels) before anything is rendered.
  const double most = kMaxGlyphEms * static_cast<double>(pixelSize) + 2.0;
  // The limit at 16 pixels is 4 * 16 + 2 = 66 pixels each way. The control box is cheap to get and
  // contains the whole outline, so it can err only on the large side.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box{};
    FT_Outline_Get_CBox(&slot->outline, &box);
    if (static_cast<double>(box.xMax - box.xMin) / 64.0 > most ||
        static_cast<double>(box.yMax - box.yMin) / 64.0 > most) {
      return false;
    }
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
  // Checked again on the real bitmap, which also covers glyphs that were not outlines.
  if (bitmap.width > most || bitmap.rows > most) return false;
  // Ink that covers no whole pixel (a hairline on a pixel edge) leaves a bitmap of no width or no
  // height, and FreeType gives it no buffer: nothing to copy.
  if (bitmap.width == 0 || bitmap.rows == 0) return true;
  // A mono row packs eight pixels to a byte, so a width of 10 needs 2 bytes.
  const size_t rowBytes = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ? bitmap.width : (bitmap.width + 7) / 8;
  // The copy walks down from the buffer's start, so a negative pitch or one shorter than a row is
  // refused.
  if (bitmap.buffer == nullptr || bitmap.pitch < 0 || static_cast<size_t>(bitmap.pitch) < rowBytes) return false;
  out.width = static_cast<int>(bitmap.width);
  out.height = static_cast<int>(bitmap.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.coverage.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  for (int y = 0; y < out.height; ++y) {
    const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    uint8_t* target = out.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      std::memcpy(target, row, static_cast<size_t>(out.width));
    } else {
      // The leftmost pixel is the highest bit: x = 9 reads byte 1, shifted right by 6. Set bits
      // become 255, so mono glyphs blend like grey ones.
      for (int x = 0; x < out.width; ++x) target[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0 ? 255 : 0;
    }
  }
  return true;
}

}  // namespace uikit
