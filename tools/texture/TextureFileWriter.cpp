/*
 * Builds a texture from RGBA images and wraps it as the bytes of a texture file. BuildTextureImage
 * copies one image or six cube faces into an A8R8G8B8 image, makes the mips and converts the
 * result to the target format. WriteTextureFile puts a 12-byte header before the DDS form of such
 * an image. ParseTextureFormatName finds a pixel format by its name.
 */
#include "tools/texture/TextureFileWriter.h"

#include <cstring>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"

namespace qv::tools {

namespace {

// The DDS header and magic; the writer adds nothing else to the pixel buffer.
constexpr uint64_t kDdsHeaderBytes = 128;

void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// RGBA texels into an A8R8G8B8 level (B, G, R, A in memory).
void CopyRgbaToLevel(const RgbaPixels& pixels, uint8_t* level, uint32_t rowBytes) {
  for (uint32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* source = pixels.rgba.data() + static_cast<size_t>(y) * pixels.width * 4;
    // Level rows are stepped by rowBytes, which may be more than width * 4, while the source rows
    // are packed. A texel 10, 20, 30, 40 is stored as 30, 20, 10, 40.
    uint8_t* target = level + static_cast<size_t>(y) * rowBytes;
    for (uint32_t x = 0; x < pixels.width; ++x) {
      target[4 * x + 0] = source[4 * x + 2];
      target[4 * x + 1] = source[4 * x + 1];
      target[4 * x + 2] = source[4 * x + 0];
      target[4 * x + 3] = source[4 * x + 3];
    }
  }
}

// The context must point to a std::string. A later message replaces an earlier one.
void KeepError(void* context, const char* /*caption*/, const char* text) {
  *static_cast<std::string*>(context) = text;
}

uint32_t ChainLength(const CTextureImage& image) {
  uint32_t width = 0, height = 0, faces = 0, mips = 0;
  image.GetExtents(&width, &height, &faces, &mips);
  return mips;
}

}  // namespace

// The image is changed along the way, so its contents count only when this returns true.
bool BuildTextureImage(const std::vector<RgbaPixels>& faces, const TexturePixelFormat& format,
                       uint32_t mipCount, CTextureImage& image, std::string& error) {
  // Has to come before faces[0], which an empty list does not have.
  if (faces.size() != 1 && faces.size() != 6) {
    error = "a texture is made of one image, or six for a cube";
    return false;
  }
  const RgbaPixels& first = faces[0];
  const bool cube = faces.size() == 6;
  // CopyRgbaToLevel has no bounds checks of its own, so each face must hold exactly width * height
  // * 4 bytes before any is copied.
  for (const RgbaPixels& face : faces) {
    if (face.width == 0 || face.height == 0 ||
        face.rgba.size() != static_cast<size_t>(face.width) * face.height * 4) {
      error = "an image without texels";
      return false;
    }
    if (cube && (face.width != first.width || face.height != first.height || face.width != face.height)) {
      error = "the six faces of a cube must be square and of one size";
      return false;
    }
  }
  // The chain the target format keeps (block chains end at 4 texels), made in A8R8G8B8 first.
  CTextureImage shape;
  const bool shaped = cube ? shape.CreateCube(format, first.width, mipCount)
                           : shape.Create2D(format, first.width, first.height, mipCount);
  if (!shaped) {
    error = "the image is too large";
    return false;
  }
  // Only the mip count is wanted from shape, which is destroyed before the real image is created
  // so that the two are not held at once.
  const uint32_t mips = ChainLength(shape);
  shape.Destroy();
  const TexturePixelFormat& argb = GetDefaultPixelFormat();
  const bool made = cube ? image.CreateCube(argb, first.width, mips)
                         : image.Create2D(argb, first.width, first.height, mips);
  if (!made) {
    error = "the image is too large";
    return false;
  }
  for (uint32_t face = 0; face < faces.size(); ++face) {
    uint32_t width = 0, height = 0, rowBytes = 0;
    void* data = nullptr;
    if (!image.GetLevel(face, 0, &width, &height, &rowBytes, &data)) {
      error = "the image has no top level";
      return false;
    }
    CopyRgbaToLevel(faces[face], static_cast<uint8_t*>(data), rowBytes);
  }
  // Conversion comes last, so the mips are made from the A8R8G8B8 texels and not from converted
  // ones.
  if (mips > 1 && !GenerateMipmaps(image)) {
    error = "the mips could not be made";
    return false;
  }
  // Stays empty if the conversion fails without calling KeepError; the error text then ends
  // without a colon and reason.
  std::string reason;
  if (!ConvertTextureImage(image, format, &KeepError, &reason)) {
    error = "the texels cannot be converted to the format" + (reason.empty() ? std::string() : ": " + reason);
    return false;
  }
  return true;
}

bool WriteTextureFile(const TextureFileHeader& header, const CTextureImage& image,
                      std::vector<uint8_t>& bytes, std::string& error) {
  void* data = nullptr;
  uint64_t size = 0;
  image.GetBuffer(&data, &size);
  // The stream writes into this fixed buffer, so it must have room for the pixels and the DDS
  // header, and must outlive the stream.
  std::vector<uint8_t> dds(static_cast<size_t>(size + kDdsHeaderBytes));
  CMemoryStreamOut* stream = CreateMemoryOutStream(dds.data(), dds.size());
  if (stream == nullptr) {
    error = "no memory for the file";
    return false;
  }
  const bool saved = SaveTextureImageDds(image, *stream) && !stream->HasError();
  // The position is read before Release, after which the stream must not be used. It gives the
  // count of bytes to copy, which may be less than the buffer's size.
  const uint64_t written = stream->Tell();
  stream->Release();
  if (!saved) {
    error = "the image cannot be written as a DDS file";
    return false;
  }
  static constexpr uint8_t kMagic[4] = {'T', 'E', 'X', 'R'};
  // The output is replaced only now, so a failed save leaves the caller's bytes as they were. The
  // DDS data starts at byte 12, after the magic, a 32-bit 1 and four single bytes.
  bytes.assign(kMagic, kMagic + sizeof kMagic);
  PutU32(bytes, 1);
  bytes.push_back(header.dropAtLod2);
  bytes.push_back(header.dropAtLod1);
  bytes.push_back(header.dropOtherwise);
  bytes.push_back(header.mark ? 1 : 0);
  bytes.insert(bytes.end(), dds.begin(), dds.begin() + static_cast<std::ptrdiff_t>(written));
  return true;
}

bool ParseTextureFormatName(const std::string& name, TexturePixelFormat& format) {
  struct Named {
    const char* name;
    const TexturePixelFormat& (*get)();
  };
  // The table holds functions, so a format is fetched only on a match. Names are compared exactly:
  // "dxt1" is not found, and format then keeps its value.
  static const Named kNames[] = {
      {"A8R8G8B8", &GetDefaultPixelFormat},
      {"X8R8G8B8", &GetX8R8G8B8PixelFormat},
      {"R5G6B5", &GetR5G6B5PixelFormat},
      {"A1R5G5B5", &GetA1R5G5B5PixelFormat},
      {"A8", &GetA8PixelFormat},
      {"DXT1", &GetDxt1PixelFormat},
      {"DXT3", &GetDxt3PixelFormat},
      {"DXT5", &GetDxt5PixelFormat},
  };
  for (const Named& named : kNames) {
    if (name == named.name) {
      format = named.get();
      return true;
    }
  }
  return false;
}

}  // namespace qv::tools
