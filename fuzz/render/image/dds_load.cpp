// A DDS file from arbitrary bytes: loading must refuse or give an image whose every level lies in
// its buffer; a loaded image written out and read again gives the same image; small images also
// convert to A8R8G8B8 (decoding every block format on odd sizes).
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/image/TextureImage.h"
#include "fuzz/common/FuzzCheck.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const uint8_t kNothing = 0;
  qv::StreamInPtr in(qv::CreateMemoryStreamIn(size != 0 ? data : &kNothing, static_cast<uint32_t>(size)));
  Check(in != nullptr);
  qv::CTextureImage image;
  if (!qv::LoadTextureImageDds(*in, image)) return 0;

  void* buffer = nullptr;
  uint64_t bufferBytes = 0;
  image.GetBuffer(&buffer, &bufferBytes);
  Check(bufferBytes <= size);  // nothing larger than the file was made
  uint32_t width = 0, height = 0, faces = 0, mips = 0;
  image.GetExtents(&width, &height, &faces, &mips);
  uint64_t sum = 0;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t mip = 0; mip < mips; ++mip) {
      uint32_t w = 0, h = 0, row = 0;
      void* level = nullptr;
      if (!image.GetLevel(face, mip, &w, &h, &row, &level)) continue;
      const uint64_t levelBytes = image.GetFormat().LevelBytes(w, h);
      const auto* bytes = static_cast<const uint8_t*>(level);
      Check(bytes >= static_cast<uint8_t*>(buffer) && bytes + levelBytes <= static_cast<uint8_t*>(buffer) + bufferBytes);
      sum += bytes[0] + bytes[levelBytes - 1];  // ASan checks both ends
    }
  }
  Check(image.CountBytesFrom(0) == bufferBytes);
  (void)sum;

  std::vector<uint8_t> saved(static_cast<size_t>(bufferBytes) + 128);
  qv::CMemoryStreamOut* out = qv::CreateMemoryOutStream(saved.data(), saved.size());
  Check(qv::SaveTextureImageDds(image, *out));
  saved.resize(static_cast<size_t>(out->Tell()));
  out->Release();
  qv::StreamInPtr again(qv::CreateMemoryStreamIn(saved.data(), static_cast<uint32_t>(saved.size())));
  qv::CTextureImage reloaded;
  Check(qv::LoadTextureImageDds(*again, reloaded));
  Check(reloaded.GetFormat() == image.GetFormat() && reloaded.GetKind() == image.GetKind());
  Check(reloaded.GetLevelCount() == image.GetLevelCount());
  void* reloadedBuffer = nullptr;
  uint64_t reloadedBytes = 0;
  reloaded.GetBuffer(&reloadedBuffer, &reloadedBytes);
  Check(reloadedBytes == bufferBytes && std::memcmp(reloadedBuffer, buffer, bufferBytes) == 0);

  if (uint64_t{width} * height * faces <= 4096) {
    Check(qv::ConvertTextureImage(image, qv::GetDefaultPixelFormat()));
  }
  return 0;
}
