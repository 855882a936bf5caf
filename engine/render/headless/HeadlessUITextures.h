// The headless renderer's user-interface side: a texture manager that makes plain kit textures
// and remembers what each was made from, and the record of the movies it was asked to draw (the
// frames the movie and its text fields captured). Tests and the run report read both; nothing is
// drawn. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "kits/ui/UIKit.h"

namespace qv {

class CUIMovie;

struct HeadlessUITextureRecord {
  void* engineTexture = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
};

class CHeadlessUITextureManager final : public uikit::ITextureManager {
 public:
  uikit::TRef<uikit::ITexture> CreateTexture(void* engineTexture, const void* data, uint32_t width,
                                             uint32_t height, uikit::IImage& image) override;
  const std::vector<HeadlessUITextureRecord>& GetTextures() const { return textures_; }

 private:
  std::vector<HeadlessUITextureRecord> textures_;
};

// One DrawUIMovie: the frames in drawing order (the first text layer, the movie, the second text
// layer); a frame is null when nothing was captured yet.
struct HeadlessUIDrawRecord {
  CUIMovie* wrapper = nullptr;
  uikit::TRef<uikit::CDrawFrame> firstTextLayer;
  uikit::TRef<uikit::CDrawFrame> movie;
  uikit::TRef<uikit::CDrawFrame> secondTextLayer;
};

}  // namespace qv
