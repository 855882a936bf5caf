// CTextureImage: a texture held in system memory: a pixel format, a kind (2D, cube or volume), a
// table of levels (one per face or slice and mip) and one buffer with all the pixels. Texture
// files are read into images (the DDS reader below, behind "tex" resources), dynamic textures
// write into them, tools build them and write them out, and the texture code turns them into
// device textures.
//
// Layouts of the buffer: 2D: mips 0..n-1. Cube: for each face 0..5, its mips 0..n-1. Volume: for
// each mip, its slices 0..d-1 (each a level record with the slice as its face), the depth halving
// from mip to mip like width and height.
// Mip chains: each next level halves each dimension (3 or less becomes 1). An uncompressed chain
// runs until both dimensions are 1; a block-format chain stops at the first level with either
// dimension at 4 or less.
//
// Contract
// - An image belongs to one thread at a time; nothing here is shared.
// - Every Create* frees what the image held first and leaves it empty (kind kEmpty) when an
//   allocation fails. Readers answer false on bad or short input, leaving the image partly filled.
// - Sizes are computed in 64 bits; the DDS reader refuses sides above 16384, depth above 2048,
//   more mips than the full chain, 1 to 4 bytes per pixel only, and data larger than the stream
//   before it allocates.
#pragma once

#include <cstdint>

#include "engine/render/image/TexturePixelFormat.h"

namespace qv {

class IStreamIn;
class IStreamOut;

enum class TextureImageKind : uint32_t { kEmpty = 0, k2D = 1, kCube = 2, kVolume = 3 };

// A level record.
struct TextureImageLevel {
  uint32_t face = 0;  // face (cube) or slice (volume)
  uint32_t mip = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;
  uint64_t offset = 0;  // of the level in the buffer
};

class CTextureImage {
 public:
  CTextureImage() = default;  // empty, default descriptor
  ~CTextureImage();
  CTextureImage(const CTextureImage&) = delete;
  CTextureImage& operator=(const CTextureImage&) = delete;

  // Mip count 0 means the full chain; a larger count is cut to it. False (image emptied) when an
  // allocation fails or a size cannot be held.
  bool Create2D(const TexturePixelFormat& format, uint32_t width, uint32_t height, uint32_t mipCount);
  bool CreateCube(const TexturePixelFormat& format, uint32_t edge, uint32_t mipCount);
  // The full chain is the longer of the 2D chain of width and height and the levels the depth
  // takes to halve down to 1; levels whose depth reached 1 keep one slice.
  bool Create3D(const TexturePixelFormat& format, uint32_t width, uint32_t height, uint32_t depth, uint32_t mipCount);

  const TexturePixelFormat& GetFormat() const { return format_; }
  TextureImageKind GetKind() const { return kind_; }
  uint32_t GetLevelCount() const { return levelCount_; }
  const TextureImageLevel* GetLevels() const { return levels_; }

  // False when the image has no such level.
  bool GetLevel(uint32_t face, uint32_t mip, uint32_t* width, uint32_t* height, uint32_t* rowBytes, void** data) const;
  bool GetLevelByIndex(uint32_t index, uint32_t* width, uint32_t* height, uint32_t* rowBytes, void** data) const;
  void GetBuffer(void** data, uint64_t* size) const;

  // The largest width and height, and one more than the largest face and mip index.
  void GetExtents(uint32_t* width, uint32_t* height, uint32_t* faceCount, uint32_t* mipCount) const;
  // False when the image has no such mip.
  bool GetMipExtents(uint32_t mip, uint32_t* width, uint32_t* height, uint32_t* sliceCount) const;
  bool GetVolumeLevel(uint32_t mip, uint32_t* width, uint32_t* height, uint32_t* sliceCount, uint32_t* rowBytes,
                      uint32_t* sliceBytes, void** data) const;
  // The bytes of every level at or after a mip.
  uint64_t CountBytesFrom(uint32_t firstMip) const;

  void Swap(CTextureImage& other);
  // Frees the level table and the buffer; kind kEmpty.
  void Destroy();

 private:
  // The number of levels of the volume mip that starts at level `index`.
  uint32_t SliceCountAt(uint32_t index) const;

  TexturePixelFormat format_ = GetDefaultPixelFormat();
  TextureImageKind kind_ = TextureImageKind::kEmpty;
  TextureImageLevel* levels_ = nullptr;
  uint32_t levelCount_ = 0;
  uint8_t* buffer_ = nullptr;
  uint64_t bufferBytes_ = 0;
};

// Frees what the image holds (as CTextureImage::Destroy).
void DestroyTextureImage(CTextureImage& image);

// Receives a failure a conversion reports: a caption (may be empty) and the text.
using ImageErrorCallback = void (*)(void* context, const char* caption, const char* text);

// Converts every level into `format` (a new image of the same kind, size and chain, swapped in);
// nothing to do when the image is already in it. False when any level fails (the image is then
// unchanged). The callback, when given, hears why.
bool ConvertTextureImage(CTextureImage& image, const TexturePixelFormat& format, ImageErrorCallback onError = nullptr,
                         void* context = nullptr);
// Makes every mip from the one above with a box filter (in A8R8G8B8, then back to the format).
bool GenerateMipmaps(CTextureImage& image);

// DDS files.
bool LoadTextureImageDds(IStreamIn& stream, CTextureImage& image);
bool SaveTextureImageDds(const CTextureImage& image, IStreamOut& stream);

}  // namespace qv
