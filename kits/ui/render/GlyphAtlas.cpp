/*
 * Caches rasterised glyphs in one square texture and hands out their texture coordinates. Find
 * looks a glyph up by font, index and size; on a miss it rasterises, asks Place for a spot on the
 * current shelf, copies the coverage in with Upload and records the entry. Space is never given
 * back glyph by glyph, so a full atlas can only be emptied as a whole. Create must have succeeded
 * before Find can return anything but Failed.
 */
#include "kits/ui/render/GlyphAtlas.h"

#include <bit>
#include <cstring>

namespace uikit {

namespace {
constexpr int kPadding = 1;
}  // namespace

bool CGlyphAtlas::Create(devicekit::IDevice& device) {
  Release();
  if (devicekit::Failed(device.CreateTexture(kSize, kSize, 1, 0, devicekit::Format::A8, devicekit::Pool::Managed,
                                             &texture_))) {
    texture_ = nullptr;
    return false;
  }
  // Start from empty coverage: the padding around glyphs must read as nothing.
  devicekit::LockedRect locked;
  if (devicekit::Succeeded(texture_->LockRect(0, &locked, nullptr, 0))) {
    for (uint32_t row = 0; row < kSize; ++row)
      std::memset(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(row) * locked.pitch, 0, kSize);
    texture_->UnlockRect(0);
  }
  return true;
}

void CGlyphAtlas::Release() {
  entries_.clear();
  shelfTop_ = shelfHeight_ = shelfX_ = 0;
  if (texture_ != nullptr) texture_->Release();
  texture_ = nullptr;
}

// Keeps the texture but forgets the places, so coordinates handed out earlier may soon point at
// other glyphs. Quads that use them must be drawn first.
void CGlyphAtlas::Reset() {
  entries_.clear();
  shelfTop_ = shelfHeight_ = shelfX_ = 0;
}

bool CGlyphAtlas::Place(int width, int height, int& x, int& y) {
  const int size = static_cast<int>(kSize);
  const int w = width + kPadding;
  const int h = height + kPadding;
  // A shelf is as high as its tallest glyph plus padding. After a 10 by 12 glyph at the origin the
  // next starts at x 11, and a following shelf would start at y 13 or lower.
  if (shelfX_ + w > size) {  // next shelf
    shelfTop_ += shelfHeight_;
    shelfX_ = 0;
    shelfHeight_ = 0;
  }
  if (shelfTop_ + h > size || w > size) return false;
  x = shelfX_;
  y = shelfTop_;
  shelfX_ += w;
  if (h > shelfHeight_) shelfHeight_ = h;
  return true;
}

void CGlyphAtlas::Upload(const SGlyphBitmap& bitmap, int x, int y) {
  devicekit::Rect rect{x, y, x + bitmap.width, y + bitmap.height};
  devicekit::LockedRect locked;
  if (devicekit::Failed(texture_->LockRect(0, &locked, &rect, 0))) return;
  for (int row = 0; row < bitmap.height; ++row) {
    // Coverage rows are packed tightly while texture rows are pitch bytes apart, so each row is
    // copied on its own.
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(row) * locked.pitch,
                bitmap.coverage.data() + static_cast<size_t>(row) * bitmap.width, static_cast<size_t>(bitmap.width));
  }
  texture_->UnlockRect(0);
}

CGlyphAtlas::EFind CGlyphAtlas::Find(IFont& font, uint32_t glyphIndex, float pixelSize, SAtlasGlyph& out) {
  // Written as a negation so that a NaN size is refused too.
  if (texture_ == nullptr || !(pixelSize > 0.0f)) return EFind::Failed;
  // The size is compared by its bits, so 12.0 and 12.5 are separate entries.
  const Key key{&font, glyphIndex, std::bit_cast<uint32_t>(pixelSize)};
  if (const auto found = entries_.find(key); found != entries_.end()) {
    out = found->second.glyph;
    return EFind::Found;
  }
  SGlyphBitmap bitmap;
  if (!font.Rasterise(glyphIndex, pixelSize, bitmap)) return EFind::Failed;
  SAtlasGlyph glyph;
  glyph.left = bitmap.left;
  glyph.top = bitmap.top;
  glyph.width = bitmap.width;
  glyph.height = bitmap.height;
  // A glyph without ink, or with too little coverage data for its size, takes no space and is
  // still cached, with empty left true.
  const bool ink = bitmap.width > 0 && bitmap.height > 0 &&
                   bitmap.coverage.size() >= static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height);
  if (ink) {
    // Checked before Place because emptying the atlas would not help: reporting Full here would
    // make the caller reset and retry in vain. The largest side that fits is 511.
    if (bitmap.width + kPadding > static_cast<int>(kSize) || bitmap.height + kPadding > static_cast<int>(kSize))
      return EFind::Failed;
    int x = 0;
    int y = 0;
    if (!Place(bitmap.width, bitmap.height, x, y)) return EFind::Full;
    Upload(bitmap, x, y);
    const float scale = 1.0f / static_cast<float>(kSize);
    glyph.empty = false;
    glyph.u0 = static_cast<float>(x) * scale;
    glyph.v0 = static_cast<float>(y) * scale;
    glyph.u1 = static_cast<float>(x + bitmap.width) * scale;
    glyph.v1 = static_cast<float>(y + bitmap.height) * scale;
  }
  // Reached only once the glyph has its place, so after Full the same call can be repeated
  // following a Reset.
  entries_.emplace(key, Entry{TRef<IFont>(&font), glyph});
  out = glyph;
  return EFind::Found;
}

}  // namespace uikit
