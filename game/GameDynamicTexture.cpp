/*
 * Keeps a small picture moving by rewriting its texels on the CPU. Start obtains the texture and
 * an animation reference from one service, Frame locks the texture, fills it and commits it, and
 * Stop releases both. A null texture_ is the off state: Frame then returns early, before Start as
 * well as after Stop.
 */
#include "game/GameDynamicTexture.h"

#include <cstdio>
#include <cstring>

#include "engine/render/renderer/RenderServices.h"
#include "engine/render/image/TexturePixelFormat.h"
#include "engine/render/texture/TextureRef.h"

namespace game {

namespace {

// Masks and shifts share one channel order: red, green, blue, alpha. Each shift is the position of
// its mask's lowest bit, so 0x00FF0000 goes with 16.
qv::TexturePixelFormat A8R8G8B8() {
  qv::TexturePixelFormat format;
  format.kind = qv::PixelFormatKind::kUncompressed;
  format.bytesPerPixel = 4;
  const uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  const uint8_t shifts[4] = {16, 8, 0, 24};
  for (int channel = 0; channel < 4; ++channel) {
    format.masks[channel] = masks[channel];
    format.shifts[channel] = shifts[channel];
    format.bitCounts[channel] = 8;
  }
  return format;
}

// Diagonal bands sliding one texel a frame over a slow colour drift.
uint32_t PatternTexel(uint32_t x, uint32_t y, uint64_t frame) {
  // Dropping the high half is harmless: the pattern repeats every 256 frames, which divides 2^32,
  // so the wrap shows no jump.
  const auto step = static_cast<uint32_t>(frame);
  // Bands are 8 texels wide along the diagonal: a sum of 7 gives 0 and 0x40, a sum of 8 gives 1
  // and 0xFF.
  const uint32_t band = ((x + y + step) / 8) % 2 != 0 ? 0xFFu : 0x40u;
  const uint32_t red = (x * 4 + step) & 0xFFu;
  const uint32_t green = (y * 4 + 2 * step) & 0xFFu;
  return 0xFF000000u | red << 16 | green << 8 | band;
}

}  // namespace

void CGameDynamicTexture::Start(qv::IRenderTextureMgr* textures) {
  // Releases what an earlier Start obtained before the pointers are filled again.
  Stop();
  textures_ = textures;
  if (textures_ == nullptr) return;
  textures_->CreateDynamicTexture(&texture_, kSide, kSide, A8R8G8B8(), 2, false);
  made_ = texture_ != nullptr;
  textures_->FindTexture(&animation_, kAnimationName);
  animationAnimated_ = animation_ != nullptr && animation_->IsAnimated();
}

void CGameDynamicTexture::Frame(uint64_t frame) {
  if (texture_ == nullptr) return;
  uint32_t rowBytes = 0;
  auto* pixels = static_cast<uint8_t*>(texture_->Lock(&rowBytes));
  // Without a lock there is nothing to commit, so the frame counts as skipped and the pattern
  // picks up at the next frame number.
  if (pixels == nullptr) {
    ++skipped_;
    return;
  }
  for (uint32_t y = 0; y < kSide; ++y) {
    // Rows advance by the pitch Lock reported, which may exceed the 256 bytes of 64 texels.
    uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t texel = PatternTexel(x, y, frame);
      std::memcpy(row + 4 * x, &texel, 4);  // little-endian: B, G, R, A in memory
    }
  }
  texture_->Commit();
  ++written_;
}

qv::ICountedTextureObject* CGameDynamicTexture::GetTextureSource() const { return texture_; }

void CGameDynamicTexture::Stop() {
  if (texture_ != nullptr) texture_->Release();
  // Nulling the pointer lets Stop run again, as the destructor does, without a second release.
  texture_ = nullptr;
  if (animation_ != nullptr) animation_->Release();
  animation_ = nullptr;
}

std::string CGameDynamicTexture::ReportLine() const {
  if (!made_) {
    return textures_ == nullptr ? "Game: dynamic texture: no texture service" : "Game: dynamic texture: not made";
  }
  // Stop leaves textures_ and the totals in place, so a report may follow it, but the service must
  // still exist then.
  uint64_t commits = 0;
  uint64_t uploads = 0;
  textures_->GetDynamicTextureCounts(&commits, &uploads);
  char line[320];
  std::snprintf(line, sizeof line,
                "Game: dynamic texture %u x %u written in %llu frames (%llu skipped while uploading), renderer "
                "commits %llu, uploads %llu; texture animation %s %s",
                kSide, kSide, static_cast<unsigned long long>(written_), static_cast<unsigned long long>(skipped_),
                static_cast<unsigned long long>(commits), static_cast<unsigned long long>(uploads), kAnimationName,
                animationAnimated_ ? "referenced (animated)" : "not referenced");
  return line;
}

}  // namespace game
