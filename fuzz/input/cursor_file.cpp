// The cursor file decoder on arbitrary bytes. Whatever it is given it answers, and a decoded
// picture is always whole: dimensions 1 to 256, width * height * 4 bytes of RGBA, the hotspot
// inside; a refusal always says why and leaves the picture empty.

#include <cstdint>

#include "engine/input/cursor/CursorFile.h"
#include "fuzz/common/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qv::fuzz::Check;
  qv::CursorImage image;
  std::string error;
  if (qv::DecodeCursorFile({data, size}, image, error)) {
    Check(error.empty());
    Check(image.width >= 1 && image.width <= qv::kMaxCursorDimension);
    Check(image.height >= 1 && image.height <= qv::kMaxCursorDimension);
    Check(image.rgba.size() == size_t{image.width} * image.height * 4);
    Check(image.hotspotX < image.width && image.hotspotY < image.height);
  } else {
    Check(!error.empty());
    Check(image.width == 0 && image.height == 0 && image.rgba.empty());
  }
  return 0;
}
