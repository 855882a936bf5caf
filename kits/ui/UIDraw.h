#pragma once
// What a movie or a text manager draws: a list of textured quads and glyph runs in viewport
// pixels, in drawing order. The kit fills a CDrawList on the main thread (Display); a renderer
// draws it (rasterising glyphs through the font they name, UIFont.h) on its own thread, so a
// list owns copies of everything it refers to except textures and fonts, which it keeps alive
// with references.
#include <cstdint>
#include <string>
#include <vector>

#include "kits/ui/UIRef.h"

namespace uikit {

class IFont;
class ITexture;

struct SRectF {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
};

// A rectangle filled with a colour (0xAARRGGBB), or with a texture's [u0,v0]-[u1,v1] part
// modulated by that colour.
struct SDrawQuad {
  SRectF rect;
  uint32_t color = 0xFFFFFFFFu;
  TRef<ITexture> texture;  // null: a solid fill
  float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
};

struct SDrawGlyph {
  uint32_t glyphIndex = 0;  // the font's glyph index
  float x = 0.0f;           // pen position on the baseline, viewport pixels
  float y = 0.0f;
};

// Glyphs of one font, size and colour, clipped to `clip`.
struct SGlyphRun {
  TRef<IFont> font;
  float pixelSize = 0.0f;
  uint32_t color = 0xFF000000u;
  SRectF clip;
  std::u16string text;  // what the run shows, for records and tests
  std::vector<SDrawGlyph> glyphs;
};

struct SDrawItem {
  enum class EKind : uint8_t { Quad, GlyphRun };
  EKind kind = EKind::Quad;
  SDrawQuad quad;
  SGlyphRun run;
};

class CDrawList {
 public:
  void AddQuad(SDrawQuad quad) {
    SDrawItem item;
    item.kind = SDrawItem::EKind::Quad;
    item.quad = std::move(quad);
    items_.push_back(std::move(item));
  }
  void AddGlyphRun(SGlyphRun run) {
    SDrawItem item;
    item.kind = SDrawItem::EKind::GlyphRun;
    item.run = std::move(run);
    items_.push_back(std::move(item));
  }
  const std::vector<SDrawItem>& Items() const { return items_; }
  void Clear() { items_.clear(); }

 private:
  std::vector<SDrawItem> items_;
};

}  // namespace uikit
