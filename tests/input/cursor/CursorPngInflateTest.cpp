// How much a PNG cursor entry costs to decode. The test binary wraps zlib's inflate (the PNG
// library calls it through the dynamic linker, so this definition is the one it reaches) to count
// the bytes inflated: a small picture padded with compressed text chunks must cost about its own
// pixels, not what each text chunk would inflate to.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/cursor/CursorFile.h"
#include "tests/input/cursor/CursorPictures.h"

namespace {
uint64_t g_inflated = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) int inflate(z_streamp stream, int flush) {
  using Inflate = int (*)(z_streamp, int);
  static const Inflate next = reinterpret_cast<Inflate>(dlsym(RTLD_NEXT, "inflate"));
  const uLong before = stream->total_out;
  const int result = next(stream, flush);
  g_inflated += stream->total_out - before;
  return result;
}

namespace qv::test {
namespace {

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(4 + n)));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
}

TEST(CursorPngInflateTest, CompressedTextChunksAreNotInflated) {
  const tools::CursorPicture picture = MakePicture({0xff0000, 0x00ff00}, 16, 16);
  // The chunks go after the header (8 bytes of signature, 25 of IHDR), where the library reads
  // every chunk before the pixels.
  const std::vector<uint8_t> png = PngEntry(picture);
  const std::vector<uint8_t> head(png.begin(), png.begin() + 33), rest(png.begin() + 33, png.end());

  // Each chunk: a 2 KB zlib stream of 2 MB of zeros.
  const std::vector<uint8_t> zeros(2u << 20, 0);
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(zeros.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), static_cast<uLong>(zeros.size()), 9), Z_OK);
  packed.resize(packedSize);
  for (const char* type : {"zTXt", "iTXt"}) {
    SCOPED_TRACE(type);
    std::vector<uint8_t> data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    if (std::string(type) == "iTXt") data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 1, 0, 0, 0};
    data.insert(data.end(), packed.begin(), packed.end());
    std::vector<uint8_t> padded = head;
    for (int i = 0; i < 200; ++i) PutChunk(padded, type, data);
    padded.insert(padded.end(), rest.begin(), rest.end());

    CursorImage image;
    std::string error;
    g_inflated = 0;
    ASSERT_TRUE(DecodeCursorFile(CursorFile(padded), image, error)) << error;
    EXPECT_EQ(image.rgba, picture.rgba);
    EXPECT_LT(g_inflated, 64u << 10);
  }
}

}  // namespace
}  // namespace qv::test
