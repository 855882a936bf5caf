// The tests' decoders. BMP and TGA are read here field by field from the formats' layouts; PNG and
// JPG through the codec libraries' own readers; DDS through the engine's DDS reader.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <setjmp.h>

#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/render/image/TextureImage.h"
#include "tests/render/imagefiles/ImageFilesTestSupport.h"

namespace qv::test {

namespace {

// Little-endian reads without a bounds check: callers test the file's length before using them.
uint32_t U16(const std::vector<uint8_t>& f, size_t at) { return f[at] | (f[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& f, size_t at) {
  // The top byte is cast before the shift: as a plain int, a value of 0x80 or more shifted by 24
  // would run into the sign bit.
  return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<uint32_t>(f[at + 3]) << 24);
}

Decoded Fail(const std::string& why) {
  Decoded d;
  d.error = why;
  return d;
}

// A picture with packed rows of 4 bytes per texel, all zero. The size is multiplied as size_t so
// that it does not wrap at 32 bits where size_t is wider.
Picture Blank(uint32_t width, uint32_t height) {
  return Picture{width, height, width * 4, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
}

}  // namespace

Decoded DecodeBmp(const std::vector<uint8_t>& f) {
  // 54 bytes are the 14-byte file header plus the smallest information header, 40 bytes, so the
  // fixed reads below stay inside the file.
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return Fail("no BMP signature");
  // The header's own size must match the file exactly, so missing or extra bytes are caught here.
  if (U32(f, 2) != f.size()) return Fail("file size field " + std::to_string(U32(f, 2)));
  const uint32_t offset = U32(f, 10);
  if (U32(f, 14) < 40) return Fail("information header too small");
  const int32_t width = static_cast<int32_t>(U32(f, 18));
  // Read as signed because the sign carries the row order: a negative height means that the top
  // row comes first.
  const int32_t height = static_cast<int32_t>(U32(f, 22));
  if (U16(f, 26) != 1 || U16(f, 28) != 32 || U32(f, 30) != 0) return Fail("not 32-bit BI_RGB");
  if (width <= 0 || height == 0) return Fail("bad size");
  const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
  const uint32_t stride = static_cast<uint32_t>(width) * 4;  // 32-bit rows end on 4 bytes already
  // Added up in 64 bits, so a large offset or height cannot wrap round and pass the test.
  if (offset + static_cast<uint64_t>(stride) * rows > f.size()) return Fail("pixels run past the end");
  Decoded d;
  d.hasAlpha = true;
  d.picture = Blank(static_cast<uint32_t>(width), rows);
  for (uint32_t r = 0; r < rows; ++r) {
    // With three rows stored bottom first, stored row 0 goes to row 2 and stored row 2 to row 0.
    const uint32_t y = height > 0 ? rows - 1 - r : r;  // positive height: bottom row first
    std::memcpy(d.picture.bytes.data() + y * stride, f.data() + offset + static_cast<size_t>(r) * stride,
                stride);
  }
  return d;
}

Decoded DecodeTga(const std::vector<uint8_t>& f) {
  if (f.size() < 18) return Fail("short header");
  const uint32_t idLength = f[0];
  // Type 2 is uncompressed true colour. Without a colour map the pixels follow directly after the
  // ID field.
  if (f[1] != 0 || f[2] != 2) return Fail("not uncompressed true colour without a colour map");
  const uint32_t width = U16(f, 12);
  const uint32_t height = U16(f, 14);
  const uint32_t depth = f[16];
  const uint32_t descriptor = f[17];
  // The low four bits of the descriptor give the number of alpha bits.
  if (depth != 32 || (descriptor & 0x0f) != 8) return Fail("not 32 bits with 8 alpha bits");
  if ((descriptor & 0x10) != 0) return Fail("right-to-left rows");
  const bool topDown = (descriptor & 0x20) != 0;
  // The ID field has a variable length, which byte 0 gives, and sits between the 18-byte header
  // and the pixels.
  const size_t start = 18 + idLength;
  const uint32_t stride = width * 4;
  if (start + static_cast<uint64_t>(stride) * height > f.size()) return Fail("pixels run past the end");
  Decoded d;
  d.hasAlpha = true;
  d.picture = Blank(width, height);
  for (uint32_t r = 0; r < height; ++r) {
    // TGA rows run from the bottom up unless the descriptor's 0x20 bit is set.
    const uint32_t y = topDown ? r : height - 1 - r;
    std::memcpy(d.picture.bytes.data() + y * stride, f.data() + start + static_cast<size_t>(r) * stride,
                stride);
  }
  // A version-2 footer, when present, is the last 26 bytes and ends with the signature.
  static const char kSignature[] = "TRUEVISION-XFILE.";
  // The signature is 17 characters and its closing zero byte, which the string literal supplies,
  // so 18 bytes are compared.
  if (f.size() >= start + static_cast<uint64_t>(stride) * height + 26 &&
      std::memcmp(f.data() + f.size() - 18, kSignature, 18) != 0) {
    return Fail("trailing bytes without a footer");
  }
  return d;
}

Decoded DecodePng(const std::vector<uint8_t>& f) {
  png_image image;
  // libpng's simplified reader wants the structure zeroed and its version set before the first
  // call.
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, f.data(), f.size())) return Fail(image.message);
  Decoded d;
  // Until it is overwritten below, format describes the file itself, so alpha and colour have to
  // be looked at first.
  d.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // A grey file is marked as an error but still decoded, so the caller gets the picture as well.
  if ((image.format & PNG_FORMAT_FLAG_COLOR) == 0) d.error = "grey image";
  // Asks libpng to convert to B, G, R, A, the byte order that the BMP and TGA pixels already have.
  image.format = PNG_FORMAT_BGRA;
  d.picture = Blank(image.width, image.height);
  // This call also frees libpng's state, whether it succeeds or not, so no separate clean-up
  // follows.
  if (!png_image_finish_read(&image, nullptr, d.picture.bytes.data(),
                             static_cast<png_int_32>(d.picture.rowBytes), nullptr)) {
    return Fail(image.message);
  }
  return d;
}

namespace {

struct JpegError {
  // Must stay the first member: JpegFail gets a pointer to the manager and casts it to the whole
  // structure.
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's default handler, which would end the process. The library does not
// expect this function to return, so it stores the text and jumps back to the setjmp in
// DecodeJpgInto.
void JpegFail(j_common_ptr info) {
  JpegError* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->message);
  longjmp(error->jump, 1);
}

// Plain C-style on purpose: nothing with a destructor lives between setjmp and a longjmp.
bool DecodeJpgInto(const std::vector<uint8_t>& f, Picture* picture, char* message) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.message[0] = '\0';
  // Returns 0 when first called and 1 when JpegFail jumps back here. It has to come before the
  // first libjpeg call that can fail, or the jump would have no target.
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    std::strcpy(message, error.message);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, f.data(), f.size());
  jpeg_read_header(&info, TRUE);
  // Set after jpeg_read_header, which fills in a default colour space, and before
  // jpeg_start_decompress, which acts on it.
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  // The pixel buffer was sized by JpgSize. If the library sees another size, the rows would not
  // fit, so decoding stops before any is written.
  if (info.output_width != picture->width || info.output_height != picture->height) {
    std::strcpy(message, "size differs from the header's first read");
    jpeg_destroy_decompress(&info);
    return false;
  }
  // jpeg_read_scanlines moves output_scanline forward, which is what ends the loop.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture->bytes.data() + static_cast<size_t>(info.output_scanline) * picture->rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool JpgSize(const std::vector<uint8_t>& f, uint32_t* width, uint32_t* height) {
  // SOF0 marker: FF C0, length, precision, height, width (big-endian).
  for (size_t i = 2; i + 9 < f.size(); ++i) {
    if (f[i] == 0xff && f[i + 1] == 0xc0) {
      *height = (f[i + 5] << 8) | f[i + 6];
      *width = (f[i + 7] << 8) | f[i + 8];
      return true;
    }
  }
  return false;
}

}  // namespace

Decoded DecodeJpg(const std::vector<uint8_t>& f) {
  uint32_t width = 0;
  uint32_t height = 0;
  if (f.size() < 4 || f[0] != 0xff || f[1] != 0xd8 || !JpgSize(f, &width, &height)) {
    return Fail("no baseline JPEG frame");
  }
  Decoded d;
  // The vector is allocated here, outside DecodeJpgInto, because a longjmp there must not skip a
  // destructor.
  d.picture = Blank(width, height);
  char message[JMSG_LENGTH_MAX] = {};
  if (!DecodeJpgInto(f, &d.picture, message)) return Fail(message);
  return d;
}

Decoded DecodeDds(const std::vector<uint8_t>& f) {
  // An empty vector may have a null data pointer, so it is turned away before a stream is made
  // from it.
  if (f.empty()) return Fail("empty");
  StreamInPtr stream(CreateMemoryStreamIn(f.data(), static_cast<uint32_t>(f.size())));
  CTextureImage image;
  if (stream == nullptr || !LoadTextureImageDds(*stream, image)) return Fail("the DDS reader refused it");
  if (!(image.GetFormat() == GetDefaultPixelFormat())) return Fail("not A8R8G8B8");
  // The other decoders give one flat picture, so mip chains, cubes and volumes are refused even
  // when the reader accepts them.
  if (image.GetKind() != TextureImageKind::k2D || image.GetLevelCount() != 1) return Fail("not one 2D level");
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;
  void* data = nullptr;
  image.GetLevel(0, 0, &width, &height, &rowBytes, &data);
  Decoded d;
  d.hasAlpha = true;
  d.picture = Blank(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    // Copied row by row, from the level's own row size to the packed rows of the picture.
    std::memcpy(d.picture.bytes.data() + y * width * 4, static_cast<uint8_t*>(data) + y * rowBytes,
                width * 4);
  }
  return d;
}

}  // namespace qv::test
