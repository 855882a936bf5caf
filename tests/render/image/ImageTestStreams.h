// Memory streams for the image tests: reading a byte vector, and writing into one.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/image/TextureImage.h"

namespace qv::test {

inline bool LoadDdsBytes(const std::vector<uint8_t>& bytes, CTextureImage& image) {
  static const uint8_t kNothing = 0;
  StreamInPtr stream(CreateMemoryStreamIn(bytes.empty() ? &kNothing : bytes.data(), static_cast<uint32_t>(bytes.size())));
  return stream != nullptr && LoadTextureImageDds(*stream, image);
}

// The saved file, or nothing when saving failed.
inline std::vector<uint8_t> SaveDdsBytes(const CTextureImage& image) {
  void* data = nullptr;
  uint64_t size = 0;
  image.GetBuffer(&data, &size);
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + 4 + 124 + 64);
  CMemoryStreamOut* out = CreateMemoryOutStream(bytes.data(), bytes.size());
  const bool saved = SaveTextureImageDds(image, *out);
  const uint64_t written = out->Tell();
  out->Release();
  if (!saved) return {};
  bytes.resize(static_cast<size_t>(written));
  return bytes;
}

}  // namespace qv::test
