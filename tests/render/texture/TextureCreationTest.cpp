// Device textures made from images on the null device (textures limited to 1024 x 1024): the
// first uploaded mip, the levels and bytes that reach the device, what is refused, and the
// rewrite with and without the blur.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/image/TextureImage.h"
#include "engine/render/texture/Texture.h"
#include "tests/render/texture/NullTextureDevice.h"
#include "tests/render/texture/TextureFiles.h"

namespace qv {
namespace {

using devicekit::null::CallKind;
using test::NullTextureDeviceTest;

// Fills every level of the image with bytes that differ from level to level.
void FillImage(CTextureImage& image, uint32_t seed = 0) {
  // The pattern runs over the image's whole buffer in one piece, not level by level. Its period of
  // 251 is prime, so a level begins at the same phase as another only when their offsets differ by
  // a multiple of 251. A different seed shifts every byte, which lets a test tell a second fill
  // from the first.
  void* data = nullptr;
  uint64_t size = 0;
  image.GetBuffer(&data, &size);
  const std::vector<uint8_t> pattern = test::Pattern(static_cast<size_t>(size), seed);
  std::memcpy(data, pattern.data(), pattern.size());
}

// Copies `rows` packed rows of one mip. The caller gives the row count, and the length comes from
// the image's own rowBytes. A level the image does not have gives an empty vector, so comparing it
// with bytes read from the device fails instead of reading through an unset pointer.
std::vector<uint8_t> ImageLevelBytes(const CTextureImage& image, uint32_t face, uint32_t mip, uint32_t rows) {
  uint32_t width = 0, height = 0, rowBytes = 0;
  void* data = nullptr;
  if (!image.GetLevel(face, mip, &width, &height, &rowBytes, &data)) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + static_cast<size_t>(rowBytes) * rows);
}

using TextureFirstMip = NullTextureDeviceTest;

TEST_F(TextureFirstMip, FirstFittingMipAtOrBeyondTheDrop) {
  struct Case {
    const char* what;
    const TexturePixelFormat& format;
    uint32_t width, height;
    uint32_t drop;
    // Signed because -1 is the answer when no mip can be used.
    int32_t first;
  };
  // Each expected mip follows from halving. 4096 x 512 goes to 2048 x 256 and then 1024 x 128, so
  // mip 2 is the first within 1024. The chain of 256 x 256 has nine levels, 0 to 8, so a drop of
  // 40 ends at 8. The DXT5 chain 64, 32, 16, 8, 4 ends at index 4.
  const Case cases[] = {
      {"2048 with drop 1 on a 1024 device", GetDefaultPixelFormat(), 2048, 2048, 1, 1},
      {"2048 with drop 0 starts at the first fitting mip", GetDefaultPixelFormat(), 2048, 2048, 0, 1},
      {"the drop is kept when it fits", GetDefaultPixelFormat(), 256, 256, 3, 3},
      {"a drop past the chain takes the last mip", GetDefaultPixelFormat(), 256, 256, 40, 8},
      {"the width alone can be too large", GetDefaultPixelFormat(), 4096, 512, 0, 2},
      {"DXT1 2048 on a 1024 device", GetDxt1PixelFormat(), 2048, 2048, 0, 1},
      {"a DXT drop past the chain stops at its 4 x 4 end", GetDxt5PixelFormat(), 64, 64, 40, 4},
      {"a DXT level under 4 texels never fits", GetDxt1PixelFormat(), 16, 2, 0, -1},
  };
  for (const Case& c : cases) {
    CTextureImage image;
    // A mip count of 0 asks for the full chain, which the cases with a large drop depend on.
    ASSERT_TRUE(image.Create2D(c.format, c.width, c.height, 0)) << c.what;
    EXPECT_EQ(ChooseFirstMip(image, c.drop), c.first) << c.what;
  }
}

TEST_F(TextureFirstMip, NoTextureWhenNoMipFits) {
  // One 2048 level on a 1024 device: nothing at or beyond the drop fits, nothing before it.
  CTextureImage single;
  // The last argument limits the chain to a single level, so the drop of 3 used below lies past
  // its end and the search has only mip 0 to fall back on, which is too large.
  ASSERT_TRUE(single.Create2D(GetDefaultPixelFormat(), 2048, 2048, 1));
  EXPECT_EQ(ChooseFirstMip(single, 3), -1);
  EXPECT_EQ(CreateTextureFromImage(single, 3), nullptr);
  // SetUp empties the log after creating the device, so the calls seen here can only come from
  // this test.
  EXPECT_TRUE(TakeCalls(CallKind::CreateResource).empty()) << "nothing is made for a chain that never fits";
}

using TextureCreation = NullTextureDeviceTest;

TEST_F(TextureCreation, TwoDimensionalLevelsFromTheFirstMipCarryTheImageBytes) {
  CTextureImage image;
  // Mip 0 is too wide for the device, so even a drop of 0 uploads from mip 1, which is 1024 x 8.
  ASSERT_TRUE(image.Create2D(GetDefaultPixelFormat(), 2048, 16, 0));
  FillImage(image);
  CTexture* texture = CreateTextureFromImage(image, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetKind(), TextureKind::k2D);
  EXPECT_EQ(texture->GetWidth(), 1024);
  EXPECT_EQ(texture->GetHeight(), 8);
  EXPECT_EQ(texture->GetDepth(), 1);
  // Mips 1 .. 11 (1024 x 8 down to 1 x 1): 11 levels.
  const uint32_t levels = texture->GetDeviceTexture()->GetLevelCount();
  ASSERT_EQ(levels, 11u);
  uint64_t bytes = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    // Each side stops at 1 on its own: at level 4 the height is 8 >> 4 = 0 and is raised to 1
    // while the width is still 64.
    const uint32_t width = std::max(1024u >> level, 1u);
    const uint32_t height = std::max(8u >> level, 1u);
    // Four bytes a texel. The 11 levels hold 8192 + 2048 + 512 + 128 + 127 = 11007 texels, so the
    // sum ends at 44028 bytes.
    bytes += uint64_t{width} * height * 4;
    // Device level 0 holds image mip 1, hence the level + 1 on the image's side.
    EXPECT_EQ(test::ReadLevel(texture->GetDeviceTexture(), level, width * 4, height),
              ImageLevelBytes(image, 0, level + 1, height))
        << "level " << level;
  }
  EXPECT_EQ(texture->GetByteSize(), bytes);
  // Taking the log empties it and drops calls of other kinds, so this must come before
  // DestroyTexture; afterwards it would throw away the DestroyResource call that the last check
  // counts.
  const std::vector<devicekit::null::Call> created = TakeCalls(CallKind::CreateResource);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].args[1], static_cast<uint32_t>(devicekit::Pool::Managed));
  DestroyTexture(texture);
  EXPECT_EQ(TakeCalls(CallKind::DestroyResource).size(), 1u);
}

TEST_F(TextureCreation, DxnAndNonSquareCubesAreRefusedWithoutADeviceCall) {
  CTextureImage dxn;
  ASSERT_TRUE(dxn.Create2D(GetDxnPixelFormat(), 16, 16, 0));
  EXPECT_EQ(CreateTextureFromImage(dxn, 0), nullptr);

  // A cube file whose faces are 8 x 4: refused when read, or when made into a texture.
  CTextureImage cube;
  test::DdsDescription d;
  d.width = 8;
  d.height = 4;
  d.cube = true;
  // Six faces of 8 x 4 texels at 4 bytes each, 768 bytes, so the pixel data is complete and only
  // the shape of the faces is wrong.
  const std::vector<uint8_t> file = test::MakeDds(d, test::Pattern(6 * 8 * 4 * 4));
  IStreamIn* stream = CreateMemoryStreamIn(file.data(), static_cast<uint32_t>(file.size()));
  const bool read = LoadTextureImageDds(*stream, cube);
  stream->Release();
  // Either stage may refuse the cube, so the texture step is checked only when the reader accepted
  // it.
  if (read) {
    EXPECT_EQ(CreateTextureFromImage(cube, 0), nullptr);
  }
  // Nothing has taken the log since SetUp, so this one check covers both the DXN image and the
  // cube.
  EXPECT_TRUE(TakeCalls(CallKind::CreateResource).empty());
}

TEST_F(TextureCreation, CubeFacesReachTheirFaces) {
  CTextureImage image;
  ASSERT_TRUE(image.CreateCube(GetDefaultPixelFormat(), 8, 0));
  FillImage(image, 7);
  // A drop of 1 skips the 8 x 8 mip, so the device's levels are again one behind the image's.
  CTexture* texture = CreateTextureFromImage(image, 1);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetKind(), TextureKind::kCube);
  EXPECT_EQ(texture->GetWidth(), 4);
  auto* cube = static_cast<devicekit::ICubeTexture*>(texture->GetDeviceTexture());
  ASSERT_EQ(cube->GetLevelCount(), 3u);  // 4, 2, 1
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t level = 0; level < 3; ++level) {
      const uint32_t side = 4u >> level;
      devicekit::LockedRect locked;
      // A cube level is locked per face, so the 2D ReadLevel helper cannot be used. The image's
      // face index is used directly as the CubeFace value, so a texture with its faces in another
      // order fails here.
      ASSERT_EQ(cube->LockRect(static_cast<devicekit::CubeFace>(face), level, &locked, nullptr,
                               devicekit::lock::kReadOnly),
                devicekit::kOk);
      std::vector<uint8_t> bytes;
      for (uint32_t y = 0; y < side; ++y) {
        // The device's pitch may be larger than side * 4, so rows are found by the pitch and only
        // their texel bytes are kept.
        const auto* row = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
        bytes.insert(bytes.end(), row, row + side * 4);
      }
      cube->UnlockRect(static_cast<devicekit::CubeFace>(face), level);
      EXPECT_EQ(bytes, ImageLevelBytes(image, face, level + 1, side))
          << "face " << face << " level " << level;
    }
  }
  DestroyTexture(texture);
}

class TextureCreationWithoutMipCubes : public NullTextureDeviceTest {
 protected:
  void ScriptCaps(devicekit::DeviceCaps& caps) override {
    // Clears this one bit and leaves the other capabilities as scripted. SetUp calls the hook
    // before it creates the device, so the renderer sees the change from the start.
    caps.textureCaps &= ~devicekit::caps::kTextureCapsMipCubeMap;
  }
};

class TextureCreationWithSmallVolumes : public NullTextureDeviceTest {
 protected:
  void ScriptCaps(devicekit::DeviceCaps& caps) override { caps.maxVolumeExtent = 32; }
};

// Volumes have their own limit, below the 2D one here: the first mip must fit it in all three
// sides, or the device refuses the texture although a smaller mip would have been taken.
TEST_F(TextureCreationWithSmallVolumes, VolumesStartAtTheFirstMipWithinTheVolumeLimit) {
  struct Case {
    const char* what;
    uint32_t width, height, depth;
    uint32_t drop;
    int32_t first;
  };
  // The deepest side can decide alone: 16 x 16 x 128 becomes 8 x 8 x 64 and then 4 x 4 x 32, so
  // mip 2 is the first with every side within 32.
  const Case cases[] = {
      {"every side too large at mip 0", 64, 64, 64, 0, 1},
      {"only the depth too large", 16, 16, 128, 0, 2},
      {"a drop that fits is kept", 64, 64, 64, 2, 2},
      {"fits at once", 32, 8, 4, 0, 0},
  };
  for (const Case& c : cases) {
    CTextureImage image;
    ASSERT_TRUE(image.Create3D(GetDefaultPixelFormat(), c.width, c.height, c.depth, 0)) << c.what;
    EXPECT_EQ(ChooseFirstMip(image, c.drop), c.first) << c.what;
    CTexture* texture = CreateTextureFromImage(image, c.drop);
    EXPECT_NE(texture, nullptr) << c.what;
    // Reached with null when the expectation above fails; DestroyTexture accepts that, so the
    // remaining cases still run.
    DestroyTexture(texture);
  }
  // 2D images keep the 2D limit.
  CTextureImage flat;
  // 256 is over the volume limit of 32 but under the 2D limit of 1024, so a mix-up of the two
  // would give a mip other than 0.
  ASSERT_TRUE(flat.Create2D(GetDefaultPixelFormat(), 256, 256, 0));
  EXPECT_EQ(ChooseFirstMip(flat, 0), 0);
}

TEST_F(TextureCreationWithoutMipCubes, CubesKeepOneLevel) {
  CTextureImage image;
  // The image has the five levels 16, 8, 4, 2 and 1, so the single device level comes from the
  // missing capability and not from a short chain.
  ASSERT_TRUE(image.CreateCube(GetDefaultPixelFormat(), 16, 0));
  CTexture* texture = CreateTextureFromImage(image, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetDeviceTexture()->GetLevelCount(), 1u);
  EXPECT_EQ(texture->GetByteSize(), 6u * 16 * 16 * 4) << "only the uploaded level counts";
  DestroyTexture(texture);
}

TEST_F(TextureCreation, VolumeSlicesReachTheirSlices) {
  CTextureImage image;
  ASSERT_TRUE(image.Create3D(GetDefaultPixelFormat(), 8, 4, 4, 0));
  FillImage(image, 3);
  CTexture* texture = CreateTextureFromImage(image, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetKind(), TextureKind::kVolume);
  EXPECT_EQ(texture->GetDepth(), 4);
  auto* volume = static_cast<devicekit::IVolumeTexture*>(texture->GetDeviceTexture());
  // Mip 0 fits and the drop is 0, so device level and image mip have the same number here.
  for (uint32_t level = 0; level < volume->GetLevelCount(); ++level) {
    uint32_t width = 0, height = 0, slices = 0, rowBytes = 0, sliceBytes = 0;
    void* data = nullptr;
    ASSERT_TRUE(image.GetVolumeLevel(level, &width, &height, &slices, &rowBytes, &sliceBytes, &data));
    devicekit::LockedBox locked;
    ASSERT_EQ(volume->LockBox(level, &locked, nullptr, devicekit::lock::kReadOnly), devicekit::kOk);
    for (uint32_t slice = 0; slice < slices; ++slice) {
      for (uint32_t y = 0; y < height; ++y) {
        // Device and image each have their own row and slice strides, so both addresses are worked
        // out separately, and only width * 4 bytes are compared to leave out any padding.
        const auto* device = static_cast<const uint8_t*>(locked.bits) +
                             static_cast<size_t>(slice) * locked.slicePitch +
                             static_cast<size_t>(y) * locked.rowPitch;
        const auto* expected = static_cast<const uint8_t*>(data) + static_cast<size_t>(slice) * sliceBytes +
                               static_cast<size_t>(y) * rowBytes;
        EXPECT_EQ(std::memcmp(device, expected, width * 4), 0) << "level " << level << " slice " << slice;
      }
    }
    volume->UnlockBox(level);
  }
  DestroyTexture(texture);
}

// The blur written plainly: each channel byte of an A8R8G8B8 texel is the average (integer
// division by 5) of that byte in the texel and its four neighbours, clamped to the level.
std::vector<uint8_t> BlurredArgb(const std::vector<uint8_t>& texels, int width, int height) {
  std::vector<uint8_t> out(texels.size());
  // Clamping makes a texel at the edge stand in for its missing neighbours. A corner therefore
  // counts itself three times: with 100 in the corner, 104 to its right and 120 below, the result
  // is (3 * 100 + 104 + 120) / 5 = 104. The value is returned as int so that the sum of five
  // bytes, up to 1275, does not wrap.
  auto at = [&](int x, int y, int c) {
    x = x < 0 ? 0 : (x >= width ? width - 1 : x);
    y = y < 0 ? 0 : (y >= height ? height - 1 : y);
    return static_cast<int>(texels[(y * width + x) * 4 + c]);
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        out[(y * width + x) * 4 + c] = static_cast<uint8_t>(
            (at(x, y, c) + at(x, y - 1, c) + at(x, y + 1, c) + at(x + 1, y, c) + at(x - 1, y, c)) / 5);
      }
    }
  }
  return out;
}

TEST_F(TextureCreation, UpdateRewritesTheLevelsWithAndWithoutTheBlur) {
  CTextureImage image;
  ASSERT_TRUE(image.Create2D(GetDefaultPixelFormat(), 5, 3, 1));
  FillImage(image);
  CTexture* texture = CreateTextureFromImage(image, 0);
  ASSERT_NE(texture, nullptr);
  // Refilled after the texture was made, with every byte different from the first fill, so the
  // checks below pass only if UpdateTexture really writes the level.
  FillImage(image, 100);
  // A copy taken before either update, so the blurred result is also checked against texels that
  // the first update cannot have changed.
  const std::vector<uint8_t> source = ImageLevelBytes(image, 0, 0, 3);

  ASSERT_TRUE(UpdateTexture(*texture, image, false));
  EXPECT_EQ(test::ReadLevel(texture->GetDeviceTexture(), 0, 5 * 4, 3), source);
  ASSERT_TRUE(UpdateTexture(*texture, image, true));
  // Every texel of the full row, each channel on its own.
  EXPECT_EQ(test::ReadLevel(texture->GetDeviceTexture(), 0, 5 * 4, 3), BlurredArgb(source, 5, 3));
  DestroyTexture(texture);
}

TEST_F(TextureCreation, BlurAveragesTheChannelsOfPackedTexelsApart) {
  // R5G6B5: a full-red texel among black ones. Averaging bytes would carry red bits into green.
  CTextureImage image;
  ASSERT_TRUE(image.Create2D(GetR5G6B5PixelFormat(), 3, 3, 1));
  uint32_t width = 0, height = 0, rowBytes = 0;
  void* data = nullptr;
  ASSERT_TRUE(image.GetLevel(0, 0, &width, &height, &rowBytes, &data));
  auto* bytes = static_cast<uint8_t*>(data);
  // Clears the 6 texel bytes of each row, three texels of 2 bytes, stepping by the image's own row
  // size.
  for (uint32_t y = 0; y < 3; ++y) std::memset(bytes + y * rowBytes, 0, 6);
  // The low byte comes first; the offset is one full row plus one 2-byte texel.
  bytes[rowBytes + 2] = 0x00;  // texel (1, 1) = 0xF800
  bytes[rowBytes + 3] = 0xF8;
  CTexture* texture = CreateTextureFromImage(image, 0);
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(UpdateTexture(*texture, image, true));
  const std::vector<uint8_t> out = test::ReadLevel(texture->GetDeviceTexture(), 0, 6, 3);
  auto texel = [&](int x, int y) {
    // Joins the low and high byte; the shift binds tighter than the or.
    return static_cast<uint16_t>(out[y * 6 + x * 2] | out[y * 6 + x * 2 + 1] << 8);
  };
  // Red is 31 in one of the five texels, so 31 / 5 = 6 and the texel is 0x3000. Averaging the high
  // byte instead gives 0xF8 / 5 = 0x31, that is 0x3100, whose extra bit lies in green.
  const uint16_t fifth = static_cast<uint16_t>((31 / 5) << 11);  // red 6, green and blue 0
  EXPECT_EQ(texel(1, 1), fifth);
  // At an edge the clamped neighbour is the black texel itself, so red still enters the sum once
  // and the result equals the centre's.
  EXPECT_EQ(texel(0, 1), fifth);
  EXPECT_EQ(texel(1, 0), fifth);
  EXPECT_EQ(texel(0, 0), 0);  // the corner does not touch the centre
  DestroyTexture(texture);
}

TEST_F(TextureCreation, UpdateRefusesImagesThatDoNotMatchTheTexture) {
  CTextureImage image;
  ASSERT_TRUE(image.Create2D(GetDefaultPixelFormat(), 8, 8, 1));
  CTexture* texture = CreateTextureFromImage(image, 0);
  ASSERT_NE(texture, nullptr);
  CTextureImage larger;
  ASSERT_TRUE(larger.Create2D(GetDefaultPixelFormat(), 16, 16, 1));
  EXPECT_FALSE(UpdateTexture(*texture, larger, false));
  CTextureImage narrower;
  // The same 8 x 8 size with 2 bytes a texel instead of 4, so only the format can be the reason
  // for the refusal.
  ASSERT_TRUE(narrower.Create2D(GetR5G6B5PixelFormat(), 8, 8, 1));
  EXPECT_FALSE(UpdateTexture(*texture, narrower, false));
  CTextureImage dxn;
  ASSERT_TRUE(dxn.Create2D(GetDxnPixelFormat(), 8, 8, 1));
  EXPECT_FALSE(UpdateTexture(*texture, dxn, false));
  DestroyTexture(texture);
  // Destroying null must be accepted, as callers may pass on the result of a refused creation.
  DestroyTexture(nullptr);
}

}  // namespace
}  // namespace qv
