// qv-texture run as a user runs it, its files read back through the engine's "tex" resource type
// on the null device: the header bytes it writes, the top level's texels and the box-filtered
// mips, the block chain of a DXT file, and the inputs it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/render/texture/NullTextureDevice.h"
#include "tests/tools/ToolProcess.h"
#include "tools/texture/PngFiles.h"

namespace qv {
namespace {

using test::NullTextureDeviceTest;

// Turns generated texels into PNG files, feeds them to qv-texture and checks the result both as
// raw bytes and as a loaded texture. Texels makes the pixels, the fixture's Png and Run put them
// on disk and start the tool in the same folder, and ReadBytes fetches the output for LoadTexture.
// TextureLOD is set before each load because it decides how many top levels are dropped, and a
// texture goes back through Unload once its checks are done. ReadBytes opens in binary mode so no
// byte is translated, and gives an empty vector when the file cannot be opened.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// RGBA texels whose channels all differ, alpha included.
tools::RgbaPixels Texels(uint32_t width, uint32_t height) {
  tools::RgbaPixels pixels;
  pixels.width = width;
  pixels.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // At 16 x 8 no channel wraps: red ends at 15 * 15 = 225, green at 7 * 30 = 210, blue falls
      // to 200 - 45 - 7 = 148 and alpha to 255 - 105 = 150. With 16 rows green wraps from y = 9
      // on, where 270 becomes 14.
      pixels.rgba.insert(pixels.rgba.end(),
                         {static_cast<uint8_t>(x * 15), static_cast<uint8_t>(y * 30),
                          static_cast<uint8_t>(200 - x * 3 - y), static_cast<uint8_t>(255 - x * y)});
    }
  }
  return pixels;
}

// Holds one folder for the whole test, so a picture written by Png can be named in the arguments
// of Run and the tool's output read back from the same place.
class TextureTool : public NullTextureDeviceTest {
 protected:
  std::string Png(const char* name, const tools::RgbaPixels& pixels) {
    std::string error;
    // EXPECT is used because ASSERT cannot return from a function that gives a value; after a
    // failed write the path is still returned and the test goes on.
    EXPECT_TRUE(tools::WritePng(folder.Native(name), pixels, error)) << error;
    return folder.Native(name);
  }
  test::ToolRun Run(std::vector<std::string> args) {
    return test::RunTool(QV_TEXTURE_TOOL, std::move(args), folder);
  }

  test::TempTestFolder folder;
};

TEST_F(TextureTool, ArgbFileKeepsTheTexelsAndBoxFiltersTheMips) {
  const tools::RgbaPixels texels = Texels(16, 8);
  const std::string png = Png("in.png", texels);
  const std::string out = folder.Native("out.tex");
  const test::ToolRun run = Run({"--drop", "2,1,0", "--mark", out, png});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const std::vector<uint8_t> bytes = ReadBytes(out);
  // The checks below take iterators up to byte 16, so a shorter file has to stop the test here.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TEXR");
  // Bytes 4 to 7 hold the number 1, low byte first. Bytes 8 to 10 are the --drop list in the order
  // given, and byte 11 is the 1 that comes from --mark.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 12),
            (std::vector<uint8_t>{1, 0, 0, 0, 2, 1, 0, 1}));
  // The picture data is an ordinary DDS file placed behind the 12 header bytes.
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "DDS ");

  clientValues.values["TextureLOD"] = "0";  // drop byte 10: nothing dropped
  CTexture* texture = LoadTexture(bytes);
  ASSERT_NE(texture, nullptr);
  // The levels are 16x8, 8x4, 4x2, 2x1 and 1x1: the shorter side stays at 1 while the longer one
  // goes on halving. Had the 2 or the 1 of the drop list been applied, fewer would be left.
  ASSERT_EQ(texture->GetDeviceTexture()->GetLevelCount(), 5u);  // 16x8 .. 1x1
  // The top level: RGBA texels as B, G, R, A.
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < texels.rgba.size(); i += 4) {
    expected.insert(expected.end(),
                    {texels.rgba[i + 2], texels.rgba[i + 1], texels.rgba[i], texels.rgba[i + 3]});
  }
  EXPECT_EQ(test::ReadLevel(texture->GetDeviceTexture(), 0, 16 * 4, 8), expected);
  // Mip 1: each byte the floor of the mean of its 2 x 2 source bytes.
  std::vector<uint8_t> mip1;
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      for (uint32_t c = 0; c < 4; ++c) {
        // Keeps c fixed, so each channel is averaged by itself. The values are widened because
        // four bytes can add up to 1020. For the red of the first texel the sources are 0, 15, 0
        // and 15, and 30 >> 2 gives 7.
        auto at = [&](uint32_t sx, uint32_t sy) {
          return static_cast<uint32_t>(expected[(sy * 16 + sx) * 4 + c]);
        };
        mip1.push_back(static_cast<uint8_t>(
            (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) >>
            2));
      }
    }
  }
  EXPECT_EQ(test::ReadLevel(texture->GetDeviceTexture(), 1, 8 * 4, 4), mip1);
  Unload(texture);
}

TEST_F(TextureTool, BlockFormatsKeepTheirChainAndCubesTheirFaces) {
  const std::string png = Png("in.png", Texels(16, 16));
  struct Case {
    std::vector<std::string> options;
    size_t inputs;
    devicekit::Format format;
    uint32_t levels;
    TextureKind kind;
  };
  // Block formats stop at the 4 x 4 level, the size of one block, so 16 x 16 gives three levels,
  // while R5G6B5 goes down to 1 x 1 and gives five. The --mips row shows that the option cuts the
  // chain short, at 2 instead of 3.
  const Case cases[] = {
      {{"--format", "DXT1"}, 1, devicekit::Format::Dxt1, 3, TextureKind::k2D},  // 16, 8, 4
      {{"--format", "DXT3"}, 1, devicekit::Format::Dxt3, 3, TextureKind::k2D},
      {{"--format", "DXT5", "--mips", "2"}, 1, devicekit::Format::Dxt5, 2, TextureKind::k2D},
      {{"--format", "R5G6B5"}, 1, devicekit::Format::R5G6B5, 5, TextureKind::k2D},
      {{"--format", "DXT1", "--cube"}, 6, devicekit::Format::Dxt1, 3, TextureKind::kCube},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(folder.Native("out.tex"));
    // The inputs follow the output path. For the cube the same square picture is passed six times,
    // once for each face.
    for (size_t i = 0; i < c.inputs; ++i) args.push_back(png);
    const test::ToolRun run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << c.options[1] << ": " << run.err;
    clientValues.values["TextureLOD"] = "0";
    CTexture* texture = LoadTexture(ReadBytes(folder.Native("out.tex")));
    ASSERT_NE(texture, nullptr) << c.options[1];
    EXPECT_EQ(texture->GetKind(), c.kind) << c.options[1];
    EXPECT_EQ(texture->GetDeviceTexture()->GetLevelCount(), c.levels) << c.options[1];
    devicekit::SurfaceDesc desc;
    // GetLevelDesc is reached through the 2D or the cube interface, so the cast has to follow the
    // kind of the case.
    if (c.kind == TextureKind::k2D) {
      static_cast<devicekit::ITexture*>(texture->GetDeviceTexture())->GetLevelDesc(0, &desc);
    } else {
      static_cast<devicekit::ICubeTexture*>(texture->GetDeviceTexture())->GetLevelDesc(0, &desc);
    }
    EXPECT_EQ(desc.format, c.format) << c.options[1];
    Unload(texture);
  }
}

TEST_F(TextureTool, RefusedInputsWriteNothing) {
  const std::string square = Png("square.png", Texels(8, 8));
  const std::string odd = Png("odd.png", Texels(6, 6));
  const std::string wide = Png("wide.png", Texels(8, 4));
  {
    // The block closes the stream, which puts the text on disk before the tool opens the file.
    std::ofstream notPng(folder.Native("not.png"), std::ios::binary);
    notPng << "not a picture";
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
  };
  const std::string out = folder.Native("refused.tex");
  // Exit 2 marks what the command line alone shows to be wrong, such as five inputs for a cube.
  // Exit 1 marks what appears only once the inputs are opened, such as a sixth face of 8 x 4 or a
  // side of 6 for DXT1.
  const Case cases[] = {
      {"unknown format", {"--format", "DXT9", out, square}, 2},
      {"bad drop list", {"--drop", "1,2", out, square}, 2},
      {"drop past a byte", {"--drop", "1,2,256", out, square}, 2},
      {"unknown option", {"--fast", out, square}, 2},
      {"no input", {out}, 2},
      {"a cube of five faces", {"--cube", out, square, square, square, square, square}, 2},
      {"a cube with a non-square face", {"--cube", out, square, square, square, square, square, wide}, 1},
      {"DXT1 of a side that is no multiple of 4", {"--format", "DXT1", out, odd}, 1},
      {"missing input", {out, folder.Native("missing.png")}, 1},
      {"not a PNG", {out, folder.Native("not.png")}, 1},
  };
  for (const Case& c : cases) {
    const test::ToolRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err;
    EXPECT_FALSE(run.err.empty()) << c.what;
    EXPECT_TRUE(folder.ReadFile("refused.tex").empty()) << c.what << " left a file";
  }
}

}  // namespace
}  // namespace qv
