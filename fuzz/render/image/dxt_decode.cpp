// DXT1, DXT3 and DXT5 levels of random blocks and odd sizes (DecodeFuzzInput.h).
#include "fuzz/render/image/DecodeFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const qv::TexturePixelFormat* formats[3] = {&qv::GetDxt1PixelFormat(), &qv::GetDxt3PixelFormat(),
                                              &qv::GetDxt5PixelFormat()};
  qv::fuzz::CheckClippedDecode(*formats[data[0] % 3], data, size);
  return 0;
}
