/*
 * Places styled characters one after another on a baseline and cuts them into lines. A builder
 * walks the characters once, resolving each format to a font on first use and adding glyphs to a
 * pending line. A line break, the wrap width or the end of the text finishes that line, which
 * fixes its width and height, adds it to the layout and resets the pen. Glyph positions are
 * relative to their own line, so a word carried to the next line has to be shifted back.
 */
#include "kits/ui/text/TextLayout.h"

#include <algorithm>
#include <optional>

namespace uikit {

namespace {

bool IsBreakingSpace(char32_t c) { return c == U' ' || c == U'\t'; }

class CLineBuilder {
 public:
  CLineBuilder(const SStyledText& text, const SFontSources& sources, float wrapWidth, STextLayout& out)
      : text_(text), sources_(sources), wrapWidth_(wrapWidth), out_(out), resolved_(text.formats.size()) {}

  void Run() {
    for (const SStyledChar& styled : text_.chars) {
      const uint16_t font = FontFor(styled.format);
      if (styled.character == U'\n') {
        Finish(font, false);
        continue;
      }
      Place(styled.character, font);
    }
    // Text ending in '\n' gets one more, empty line, so "a\n" has two lines. Empty text has none.
    if (!text_.chars.empty() && (!line_.glyphs.empty() || text_.chars.back().character == U'\n')) {
      Finish(FontFor(text_.chars.back().format), false);
    }
  }

 private:
  // Fonts are added in the order the text first uses their formats, so a font index can differ
  // from its format index. A format that no character uses is not resolved.
  uint16_t FontFor(uint16_t format) {
    std::optional<uint16_t>& slot = resolved_[format];
    if (slot) return *slot;
    const STextFormat& f = text_.formats[format];
    uint32_t style = 0;
    if (f.bold) style |= kFontBold;
    if (f.italic) style |= kFontItalic;
    float scale = 1.0f;
    SLayoutFont font;
    font.font = ResolveFont(sources_, f.fontName, style, &scale);
    font.pixelSize = std::clamp(f.fontSize * scale, kMinTextPixelSize, kMaxTextPixelSize);
    font.color = f.color;
    font.underline = f.underline;
    if (font.font) {
      font.ascent = font.font->Ascent(font.pixelSize);
      font.descent = font.font->Descent(font.pixelSize);
      font.lineHeight = font.ascent + font.descent + font.font->LineGap(font.pixelSize);
    }
    out_.fonts.push_back(std::move(font));
    slot = static_cast<uint16_t>(out_.fonts.size() - 1);
    return *slot;
  }

  void Place(char32_t character, uint16_t fontIndex) {
    // The reference stays valid throughout, because fonts are added only in FontFor, which has
    // already run for this character.
    const SLayoutFont& font = out_.fonts[fontIndex];
    SLaidGlyph glyph;
    glyph.character = character;
    glyph.font = fontIndex;
    // Other control characters keep glyph index 0 and no advance. A tab is as wide as a space.
    if (font.font && (character >= 0x20 || character == U'\t')) {
      glyph.glyphIndex = font.font->GlyphIndex(character == U'\t' ? U' ' : character);
      glyph.advance = font.font->Advance(glyph.glyphIndex, font.pixelSize);
    }
    float kerning = 0.0f;
    if (!line_.glyphs.empty() && line_.glyphs.back().font == fontIndex && font.font) {
      kerning = font.font->Kerning(line_.glyphs.back().glyphIndex, glyph.glyphIndex, font.pixelSize);
    }
    const bool space = IsBreakingSpace(character);
    // Spaces do not trigger a wrap; they may hang past the width. With a width of 50 and glyphs 10
    // wide, the second b of "aaa bbb" would end at 60. The first b, at x 40, moves to a new line
    // at 0, the pen goes from 50 to 10, and the second b lands there.
    if (wrapWidth_ > 0.0f && !space && !line_.glyphs.empty() && pen_ + kerning + glyph.advance > wrapWidth_) {
      if (breakAt_ > 0 && breakAt_ < line_.glyphs.size()) {
        // The word started after the last space moves to a new line.
        std::vector<SLaidGlyph> word(line_.glyphs.begin() + static_cast<ptrdiff_t>(breakAt_), line_.glyphs.end());
        const float wordEnd = pen_;  // Finish puts the pen back at the line's start
        line_.glyphs.resize(breakAt_);
        Finish(fontIndex, true);
        const float shift = word.front().x;
        for (SLaidGlyph& moved : word) moved.x -= shift;
        pen_ = wordEnd - shift;
        line_.glyphs = std::move(word);
      }
      // Finish clears breakAt_, so after a word has moved only the width test counts. If the line
      // ended in a space, breakAt_ is still set and the new character simply starts the next line.
      if (breakAt_ > 0 || pen_ + kerning + glyph.advance > wrapWidth_) {
        // A word wider than the line, or nothing but spaces before: break between characters.
        Finish(fontIndex, true);
      }
      // The glyph it would have kerned with is on the line before. A glyph wider than the whole
      // width is still placed, so each wrapped line holds at least one.
      if (line_.glyphs.empty()) kerning = 0.0f;
    }
    glyph.x = pen_ + kerning;
    pen_ = glyph.x + glyph.advance;
    line_.glyphs.push_back(glyph);
    if (space) breakAt_ = line_.glyphs.size();
  }

  // Ends the current line; a wrapped line's width leaves out its trailing spaces.
  void Finish(uint16_t breakFont, bool wrapped) {
    SLaidLine& line = line_;
    line.width = pen_;
    if (wrapped) {
      line.width = 0.0f;
      for (auto it = line.glyphs.rbegin(); it != line.glyphs.rend(); ++it) {
        if (!IsBreakingSpace(it->character)) {
          line.width = it->x + it->advance;
          break;
        }
      }
    }
    // Nothing on the line gives it a height, so the font of the line break does. This keeps the
    // blank line in "a\n\nb" visible.
    if (line.glyphs.empty()) {
      line.ascent = out_.fonts[breakFont].ascent;
      line.height = out_.fonts[breakFont].lineHeight;
    }
    for (const SLaidGlyph& glyph : line.glyphs) {
      line.ascent = std::max(line.ascent, out_.fonts[glyph.font].ascent);
      line.height = std::max(line.height, out_.fonts[glyph.font].lineHeight);
    }
    out_.width = std::max(out_.width, line.width);
    out_.height += line.height;
    out_.lines.push_back(std::move(line));
    // The line was moved from, so it needs a fresh value before the next glyph.
    line_ = SLaidLine{};
    pen_ = 0.0f;
    breakAt_ = 0;
  }

  const SStyledText& text_;
  const SFontSources& sources_;
  float wrapWidth_;
  STextLayout& out_;
  std::vector<std::optional<uint16_t>> resolved_;
  SLaidLine line_;
  float pen_ = 0.0f;
  size_t breakAt_ = 0;  // where the line may wrap: the index after its last space, 0 for nowhere
};

}  // namespace

STextLayout LayOutText(const SStyledText& text, const SFontSources& sources, float wrapWidth) {
  STextLayout layout;
  CLineBuilder(text, sources, wrapWidth, layout).Run();
  return layout;
}

}  // namespace uikit
