// DXN levels of random blocks and odd sizes (DecodeFuzzInput.h); byte 0 is unused.
#include "fuzz/render/image/DecodeFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  qv::fuzz::CheckClippedDecode(qv::GetDxnPixelFormat(), data, size);
  return 0;
}
