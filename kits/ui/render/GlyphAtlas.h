// The glyph atlas: one managed A8 texture into which glyphs are rasterised (IFont::Rasterise) as
// they are first drawn, packed on shelves with a texel of space around each. When a glyph does
// not fit any more, the atlas is emptied (Reset) and refilled; the renderer draws what it queued
// before that. Rendering thread.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>

#include "kits/device/Device.h"
#include "kits/ui/UIKit.h"
#include "kits/ui/UIFont.h"

namespace uikit {

struct SAtlasGlyph {
  bool empty = true;  // no ink (a space): nothing to draw
  int left = 0;       // bitmap placement from the pen position (UIFont.h)
  int top = 0;
  int width = 0;
  int height = 0;
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};

class CGlyphAtlas {
 public:
  static constexpr uint32_t kSize = 512;

  ~CGlyphAtlas() { Release(); }
  bool Create(devicekit::IDevice& device);
  void Release();
  devicekit::ITexture* Texture() const { return texture_; }

  enum class EFind : uint8_t { Found, Full, Failed };
  // The glyph's place, rasterising it when new. Full: the atlas has no room left (Reset and ask
  // again); Failed: the glyph cannot be drawn (no raster, or larger than the atlas).
  EFind Find(IFont& font, uint32_t glyphIndex, float pixelSize, SAtlasGlyph& out);
  void Reset();

 private:
  using Key = std::tuple<const IFont*, uint32_t, uint32_t>;
  struct Entry {
    TRef<IFont> font;  // keeps the key's font alive while the entry lives
    SAtlasGlyph glyph;
  };
  bool Place(int width, int height, int& x, int& y);
  void Upload(const SGlyphBitmap& bitmap, int x, int y);

  devicekit::ITexture* texture_ = nullptr;
  std::map<Key, Entry> entries_;
  int shelfTop_ = 0;
  int shelfHeight_ = 0;
  int shelfX_ = 0;
};

}  // namespace uikit
