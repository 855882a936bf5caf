#pragma once
// Lays styled text out in lines: glyphs placed by the font's advances and kerning, lines broken at
// '\n' and, with a wrap width, before the word that would pass it (a word wider than the width is
// broken between characters). Positions are relative to the line's left end and baseline.
#include <cstdint>
#include <vector>

#include "kits/ui/UIFont.h"
#include "kits/ui/text/StyledText.h"
#include "kits/ui/text/TextEngine.h"

namespace uikit {

// A format's face at its pixel size (the font map's scale applied).
struct SLayoutFont {
  TRef<IFont> font;
  float pixelSize = 0.0f;
  uint32_t color = 0;
  bool underline = false;
  float ascent = 0.0f;
  float descent = 0.0f;
  float lineHeight = 0.0f;  // ascent + descent + gap
};

struct SLaidGlyph {
  char32_t character = 0;
  uint32_t glyphIndex = 0;
  uint16_t font = 0;  // index into STextLayout::fonts
  float x = 0.0f;
  float advance = 0.0f;
};

struct SLaidLine {
  std::vector<SLaidGlyph> glyphs;
  float width = 0.0f;
  float ascent = 0.0f;
  float height = 0.0f;
};

struct STextLayout {
  std::vector<SLayoutFont> fonts;
  std::vector<SLaidLine> lines;
  float width = 0.0f;   // the widest line
  float height = 0.0f;  // the lines' heights added up
};

// wrapWidth <= 0: no wrapping.
STextLayout LayOutText(const SStyledText& text, const SFontSources& sources, float wrapWidth);

}  // namespace uikit
