/*
 * Draws a small triangle and runs it through the cursor writer to get named sample files in
 * memory. Each encoded entry is wrapped in a container of its own. The animation comes last
 * because its frames are containers already in the result list, picked by position.
 */
#include "tools/cursor/CursorWriter.h"

namespace qv::tools {
namespace {

// A 12 x 9 arrow-ish picture: an outlined triangle in up to `colours` colours, the rest clear.
CursorPicture Arrow(uint32_t colours, bool translucent) {
  static const uint32_t kPalette[] = {0xffffff, 0x000000, 0xff4020, 0x20c040, 0x3050ff, 0xffff00};
  CursorPicture picture{12, 9, std::vector<uint8_t>(12 * 9 * 4, 0)};
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x <= y && x < picture.width; ++x) {
      uint8_t* p = &picture.rgba[(y * picture.width + x) * 4];
      // The left edge and the diagonal take colour 1, or colour 0 when there is just one. With
      // four colours the inner pixel (1, 2) takes colour 3.
      const uint32_t rgb = kPalette[(x == 0 || x == y) ? 1 % colours : (x + y) % colours];
      p[0] = static_cast<uint8_t>(rgb >> 16);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb);
      // An alpha of 96 is below the encoder's limit of 128, so the diagonal gets its AND bit set
      // while 32-bit and PNG entries keep the alpha.
      p[3] = translucent && x == y ? 96 : 255;
    }
  }
  return picture;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleCursorFiles() {
  std::string error;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  auto cursor = [](std::vector<uint8_t> entry, uint16_t type = 2) {
    return WriteCursorContainer({{std::move(entry), 1, 1, 0, 0}}, type);
  };
  out.emplace_back("bitmap1.cur", cursor(EncodeBitmapEntry(Arrow(1, false), 1, error)));
  out.emplace_back("bitmap4.cur", cursor(EncodeBitmapEntry(Arrow(4, false), 4, error)));
  out.emplace_back("bitmap8.cur", cursor(EncodeBitmapEntry(Arrow(6, false), 8, error)));
  out.emplace_back("bitmap24.cur", cursor(EncodeBitmapEntry(Arrow(6, false), 24, error)));
  out.emplace_back("bitmap32.cur", cursor(EncodeBitmapEntry(Arrow(6, true), 32, error)));
  out.emplace_back("png.cur", cursor(EncodePngEntry(Arrow(6, true), error)));
  out.emplace_back("icon.ico", cursor(EncodeBitmapEntry(Arrow(4, false), 8, error), 1));
  // Positions 1 and 5 are bitmap4.cur and png.cur; adding a sample before them changes the frames.
  out.emplace_back("animated.ani", WriteAnimatedCursor({out[1].second, out[5].second}));
  return out;
}

}  // namespace qv::tools
