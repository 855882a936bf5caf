// The system resources' textures on the renderer's device over the null back-end: solid textures
// of every texel value, the noise volume from its private generator (bit-identical on every
// run, matching the stated generator, leaving the process's generator alone), and creations the
// device refuses.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/render/system/SystemResources.h"
#include "engine/render/texture/Texture.h"
#include "tests/render/system/NoiseOracle.h"
#include "tests/render/system/TexelReadback.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

// Creates system textures on the null back-end and compares them texel by texel with values worked
// out apart from the code under test. A TextureHold owns each non-null result, ReadTexels copies
// its level 0 out, and for the noise volume test::NoiseVolumeTexels supplies the expected texels.
// The last test uses the fixture's creation allowance to make the device refuse, then looks for
// objects left alive.
class SystemTexturesTest : public test::NullRenderDeviceTest {};

// Destroys the texture at scope end.
struct TextureHold {
  explicit TextureHold(CTexture* t) : texture(t) {}
  ~TextureHold() { DestroyTexture(texture); }
  // A copy would destroy the same texture a second time at its own scope end.
  TextureHold(const TextureHold&) = delete;
  TextureHold& operator=(const TextureHold&) = delete;
  CTexture* texture;
};

TEST_F(SystemTexturesTest, ASolidTextureHoldsItsValueInEveryTexel) {
  struct Case {
    uint32_t width, height, value;
  };
  const Case cases[] = {
      {4, 4, 0xFF000000u}, {4, 4, 0xFFFFFFFFu}, {4, 4, 0x00000000u}, {4, 4, 0xFF7F7F7Fu},
      {4, 4, 0xFFCFCFCFu}, {4, 4, 0x7F7F7FFFu}, {3, 5, 0x12345678u},  // rows of an odd width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value << std::dec << " at " << c.width << " x "
                                    << c.height);
    // The hold ends with the loop pass, so the texture is gone before the next case and before the
    // fixture releases the device.
    TextureHold hold(CSystemResources::CreateSolidTexture(c.width, c.height, c.value));
    ASSERT_NE(hold.texture, nullptr);
    const test::Texels texels = test::ReadTexels(hold.texture->GetDeviceTexture());
    EXPECT_EQ(texels.format, devicekit::Format::A8R8G8B8);
    EXPECT_EQ(texels.width, c.width);
    EXPECT_EQ(texels.height, c.height);
    // For the 3 x 5 case this is 15 values. ReadTexels steps by the lock's pitch, so a fill that
    // put rows at the wrong distance would show here.
    EXPECT_EQ(texels.values, std::vector<uint32_t>(c.width * c.height, c.value));
  }
}

TEST_F(SystemTexturesTest, TheNoiseVolumeIsTheStatedGeneratorsOutputOnEveryRun) {
  const std::vector<uint32_t> expected = test::NoiseVolumeTexels();
  std::vector<uint32_t> first;
  // The second pass shows that the generator starts afresh: state carried over from the first
  // volume would change the texels.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first volume" : "second volume");
    TextureHold hold(CSystemResources::CreateNoiseVolume());
    ASSERT_NE(hold.texture, nullptr);
    const test::Texels texels = test::ReadTexels(hold.texture->GetDeviceTexture());
    EXPECT_EQ(texels.format, devicekit::Format::A8R8G8B8);
    EXPECT_EQ(texels.width, 16u);
    EXPECT_EQ(texels.height, 16u);
    EXPECT_EQ(texels.depth, 16u);
    EXPECT_EQ(hold.texture->GetDeviceTexture()->GetLevelCount(), 1u);
    // Fatal, because the checks below index the first four texels; a 16 x 16 x 16 volume has 4096.
    ASSERT_EQ(texels.values.size(), expected.size());
    // The first texels as the generator seeded 42 gives them (draws 175, 400, 17869, 30056, ...).
    EXPECT_EQ(texels.values[0], 0xEA01038Bu);
    EXPECT_EQ(texels.values[1], 0x3B7D643Eu);
    EXPECT_EQ(texels.values[2], 0xE97B0EFCu);
    EXPECT_EQ(texels.values[3], 0xB5693712u);
    EXPECT_EQ(test::HashTexels(texels.values, 256), test::HashTexels(expected, 256));
    EXPECT_EQ(texels.values, expected);
    if (run == 0) {
      first = texels.values;
    } else {
      EXPECT_EQ(texels.values, first) << "bit-identical";
    }
  }
}

TEST_F(SystemTexturesTest, TheNoiseVolumeLeavesTheProcessGeneratorAlone) {
  std::srand(7);
  // Braces evaluate the calls left to right, so untouched[i] is draw i after the seed.
  const int untouched[3] = {std::rand(), std::rand(), std::rand()};
  std::srand(7);
  // Seeding with 7 again restarts the same sequence. One draw is taken before the volume is made
  // and two after it, so a rand or srand call during creation would shift or restart the later
  // two.
  const int before = std::rand();
  TextureHold hold(CSystemResources::CreateNoiseVolume());
  ASSERT_NE(hold.texture, nullptr);
  EXPECT_EQ(before, untouched[0]);
  EXPECT_EQ(std::rand(), untouched[1]) << "the sequence goes on where it was";
  EXPECT_EQ(std::rand(), untouched[2]);
}

TEST_F(SystemTexturesTest, ARefusedCreationAnswersNull) {
  // Zero more than the creations counted so far, so the very next one is refused.
  AllowMoreCreations(0);
  EXPECT_EQ(CSystemResources::CreateSolidTexture(4, 4, 0xFF000000u), nullptr);
  EXPECT_EQ(CSystemResources::CreateNoiseVolume(), nullptr);
  AllowAllCreations();
  EXPECT_EQ(control->CountLiveObjects(), 0u) << "nothing half made stays";
}

}  // namespace
}  // namespace qv
