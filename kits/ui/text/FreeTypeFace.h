#pragma once
// A FreeType face behind IFont. Faces share one FreeType library per process, made with the first
// face and freed with the last. Metrics come from the face's design units scaled to the pixel
// size, so they need no hinting state; rasterising sets the size, so every FT_Face call of a face
// is made under the face's own lock (any thread may ask).
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kits/ui/UIFont.h"

namespace uikit {

// The largest pixel size a face rasterises; larger requests are refused so hostile sizes cannot
// ask for huge bitmaps.
inline constexpr float kMaxRasterPixelSize = 1024.0f;
// The most ems a glyph's ink may span each way (plus a pixel of edge on each side) for it to be
// rasterised: a hostile font's glyph larger than that is refused rather than rendered.
inline constexpr double kMaxGlyphEms = 4.0;

class CFreeTypeLibrary;

class CFreeTypeFace final : public IFont {
 public:
  // Null when FreeType cannot open the file (or the bytes) as a face. `family` empty: the face's
  // own family name. `faceIndex` picks a face inside a collection.
  static TRef<CFreeTypeFace> OpenFile(const std::string& path, std::string_view family = {}, long faceIndex = 0);
  static TRef<CFreeTypeFace> OpenBytes(std::span<const uint8_t> bytes, std::string_view family, uint32_t style);

  const std::string& FamilyName() const override { return family_; }
  uint32_t Style() const override { return style_; }
  uint32_t GlyphIndex(char32_t character) const override;
  float Advance(uint32_t glyphIndex, float pixelSize) const override;
  float Kerning(uint32_t left, uint32_t right, float pixelSize) const override;
  float Ascent(float pixelSize) const override;
  float Descent(float pixelSize) const override;
  float LineGap(float pixelSize) const override;
  bool Rasterise(uint32_t glyphIndex, float pixelSize, SGlyphBitmap& out) const override;

  // The style the face's own flags give (kFontBold | kFontItalic).
  uint32_t NativeStyle() const;
  // The face's own style name ("Book", "Bold Oblique").
  std::string StyleName() const;

 private:
  struct SState;
  explicit CFreeTypeFace(std::unique_ptr<SState> state, std::string family, uint32_t style);
  ~CFreeTypeFace() override;
  float Scale(float pixelSize) const;

  std::unique_ptr<SState> state_;
  std::string family_;
  uint32_t style_ = 0;
  float unitsPerEm_ = 1.0f;
  float ascender_ = 0.0f;
  float descender_ = 0.0f;  // positive
  float lineGap_ = 0.0f;
  bool hasKerning_ = false;
  mutable std::mutex mutex_;
  mutable std::unordered_map<uint32_t, float> advances_;  // design units, by glyph
};

}  // namespace uikit
