#pragma once
// Fonts of the UI kit: faces read by FreeType, found by name through the font provider (system
// font files), the font library (fonts that font movies carry) and the font map (a movie's font
// name to the name of the face to use). Main thread, except IFont's metric and rasterising
// operations, which any thread may call (a face serialises its own use).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kits/ui/UIRef.h"

namespace uikit {

inline constexpr uint32_t kFontBold = 0x1;
inline constexpr uint32_t kFontItalic = 0x2;

struct SGlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;  // from the pen position to the bitmap's left edge
  int top = 0;   // from the baseline up to the bitmap's top edge
  std::vector<uint8_t> coverage;  // width x height, 0 to 255
};

class IFont : public CRefCounted {
 public:
  virtual const std::string& FamilyName() const = 0;
  virtual uint32_t Style() const = 0;  // kFontBold | kFontItalic
  // 0 when the face has no glyph for the character.
  virtual uint32_t GlyphIndex(char32_t character) const = 0;
  // Horizontal advance of a glyph at a pixel size; kerning between two glyphs (0 without).
  virtual float Advance(uint32_t glyphIndex, float pixelSize) const = 0;
  virtual float Kerning(uint32_t left, uint32_t right, float pixelSize) const = 0;
  // Line metrics at a pixel size: ascent and descent (both positive) and the line gap.
  virtual float Ascent(float pixelSize) const = 0;
  virtual float Descent(float pixelSize) const = 0;
  virtual float LineGap(float pixelSize) const = 0;
  // The glyph's coverage at a pixel size; a glyph whose ink covers no whole pixel gives an empty
  // bitmap (true). False when it cannot be rasterised.
  virtual bool Rasterise(uint32_t glyphIndex, float pixelSize, SGlyphBitmap& out) const = 0;
};

// Finds a face by family name and style; null when it has none of that name.
class IFontProvider : public CRefCounted {
 public:
  virtual TRef<IFont> FindFont(std::string_view familyName, uint32_t style) = 0;
};

// Fonts carried by font movies, available to every movie loaded after them.
class IFontLibrary : public CRefCounted {
 public:
  virtual TRef<IFont> FindFont(std::string_view familyName, uint32_t style) = 0;
};

// A movie's font name to another font's name (with style flags and a size scale).
class IFontMap : public CRefCounted {
 public:
  virtual bool AddMapping(std::string_view original, std::string_view mapped, uint32_t flags, float scale) = 0;
  struct SMapping {
    std::string mapped;
    uint32_t flags = 0;
    float scale = 1.0f;
  };
  virtual bool Find(std::string_view original, SMapping& out) const = 0;
};

}  // namespace uikit
