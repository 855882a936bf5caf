#pragma once
// Helpers shared by the text engine's tests: the system's default face and the expected width of a
// line computed from the face's own advances and kerning.
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "kits/ui/text/TextEngine.h"

namespace uikit::texttest {

inline constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<uint8_t> ReadFileBytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline float LineAdvance(const IFont& font, std::u16string_view text, float pixelSize) {
  float width = 0.0f;
  uint32_t previous = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t glyph = font.GlyphIndex(text[i]);
    if (i > 0) width += font.Kerning(previous, glyph, pixelSize);
    width += font.Advance(glyph, pixelSize);
    previous = glyph;
  }
  return width;
}

inline float LineHeight(const IFont& font, float pixelSize) {
  return font.Ascent(pixelSize) + font.Descent(pixelSize) + font.LineGap(pixelSize);
}

inline std::vector<const SGlyphRun*> Runs(const CDrawFrame& frame) {
  std::vector<const SGlyphRun*> runs;
  for (const SDrawItem& item : frame.List().Items()) {
    if (item.kind == SDrawItem::EKind::GlyphRun) runs.push_back(&item.run);
  }
  return runs;
}

}  // namespace uikit::texttest
