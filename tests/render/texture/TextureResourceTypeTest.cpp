// The "tex" resource type run as the resource manager runs it, on the null device: which drop
// byte "TextureLOD" selects, the private mark, the levels a DXT file keeps, its size, and the
// files it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/targets/RendererPrivateData.h"
#include "engine/render/texture/TextureLoadReport.h"
#include "engine/render/texture/TextureResourceType.h"
#include "tests/render/texture/NullTextureDevice.h"
#include "tests/render/texture/TextureFiles.h"

namespace qv {
namespace {

using devicekit::null::CallKind;
using test::NullTextureDeviceTest;

// A 64 x 64 A8R8G8B8 file with its full chain (7 levels).
std::vector<uint8_t> FullChainArgb64() {
  test::DdsDescription d;
  d.width = 64;
  d.height = 64;
  d.mipCount = 7;
  // Sums every level at 4 bytes a texel, from 64 x 64 down to 1 x 1: 4 x (4096 + 1024 + 256 + 64 +
  // 16 + 4 + 1) = 21844 bytes. The loop ends because 1 / 2 is 0 in unsigned arithmetic.
  size_t bytes = 0;
  for (uint32_t side = 64; side >= 1; side /= 2) bytes += side * side * 4;
  return test::MakeDds(d, test::Pattern(bytes));
}

TEST(TextureLodSetting, SelectsTheDropByte) {
  struct Case {
    bool present;
    const char* text;
    uint32_t offset;
  };
  // The number is read with its base taken from the prefix, and reading stops at the first
  // character that doesn't fit, so "1x" is 1. Only 1 and 2 have bytes of their own (9 and 8);
  // absent, empty and other values share byte 10. "-1" wraps to 4294967295 and lands there, while
  // "-4294967295" wraps to 1. "4294967298" would become 2 if it were cut to 32 bits instead of
  // clamped.
  const Case cases[] = {
      {true, "1", 9},     {true, "2", 8},      {true, "0x2", 8},  {true, "010", 10},  // octal 8
      {false, "", 10},    {true, "", 10},      {true, "0", 10},   {true, "3", 10},
      {true, " 1", 9},    {true, "1x", 9},     {true, "02", 8},   {true, "0X1", 9},
      {true, "-1", 10},   {true, "-4294967295", 9},  // a 32-bit strtoul wraps the negation
      {true, "4294967298", 10},                      // and clamps what is too large
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextureLodDropOffset(c.present, c.text), c.offset) << "\"" << c.text << "\"";
  }
}

using TextureResource = NullTextureDeviceTest;

TEST_F(TextureResource, TextureLodPicksTheDropOfItsByte) {
  // Drops: 3 at "TextureLOD" 2, 1 at 1, 2 otherwise.
  const std::vector<uint8_t> file = test::MakeTex(3, 1, 2, 0, FullChainArgb64());
  struct Case {
    const char* value;  // null: no value
    uint32_t width;
  };
  // The 64 texel side is halved once per dropped level: a drop of 1 gives 32, 2 gives 16 and 3
  // gives 8.
  const Case cases[] = {{"1", 32}, {"2", 8}, {"0x2", 8}, {"010", 16}, {nullptr, 16}, {"7", 16}};
  for (const Case& c : cases) {
    // Without the clear, the null case would still see the value set by the case before it.
    clientValues.values.clear();
    if (c.value != nullptr) clientValues.values["TextureLOD"] = c.value;
    CTexture* texture = LoadTexture(file);
    ASSERT_NE(texture, nullptr) << (c.value ? c.value : "(absent)");
    EXPECT_EQ(texture->GetWidth(), c.width) << (c.value ? c.value : "(absent)");
    Unload(texture);
  }
}

// Any nonzero byte counts as set, and the stored value is the number 1 in each case, not the byte
// itself: 0x80 and 0xFF both read back as 1.
TEST_F(TextureResource, PrivateMarkOnlyWhenItsByteIsSet) {
  for (uint8_t mark : {0, 1, 0x80, 0xFF}) {
    CTexture* texture = LoadTexture(test::MakeTex(0, 0, 0, mark, FullChainArgb64()));
    ASSERT_NE(texture, nullptr);
    uint32_t value = 0;
    uint32_t size = sizeof value;
    const devicekit::HResult result =
        texture->GetDeviceTexture()->GetPrivateData(kRendererPrivateDataGuid, &value, &size);
    if (mark == 0) {
      EXPECT_NE(result, devicekit::kOk) << "an unmarked texture holds no private data";
    } else {
      ASSERT_EQ(result, devicekit::kOk) << "mark " << int{mark};
      EXPECT_EQ(size, 4u);
      EXPECT_EQ(value, 1u);
    }
    Unload(texture);
  }
}

TEST_F(TextureResource, DxtFileUploadsExactlyTheLevelsTheImageKept) {
  // 256 x 256 DXT1 with all 9 mips: the image keeps 256 .. 4 (7 levels); 2 x 2 and 1 x 1 are not
  // uploaded. Each kept level carries its own bytes from the file.
  test::DdsDescription d;
  d.width = 256;
  d.height = 256;
  d.mipCount = 9;
  d.fourCC = "DXT1";
  std::vector<size_t> offsets;
  size_t bytes = 0;
  // DXT1 stores 8 bytes per 4 x 4 block, and a partial block takes a whole one. The top level is
  // 64 x 64 blocks, 32768 bytes, so the second level starts at that offset; 2 x 2 and 1 x 1 still
  // take 8 bytes each.
  for (uint32_t side = 256; side >= 1; side /= 2) {
    offsets.push_back(bytes);
    bytes += static_cast<size_t>((side + 3) / 4) * ((side + 3) / 4) * 8;
  }
  const std::vector<uint8_t> pixels = test::Pattern(bytes, 11);
  // Setting 1 selects a drop byte that is 0 here, so no level is lost to the setting. The same
  // value shows up in the report's first line below.
  clientValues.values["TextureLOD"] = "1";
  CTexture* texture = LoadTexture(test::MakeTex(0, 0, 0, 0, test::MakeDds(d, pixels)));
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetDeviceTexture()->GetLevelCount(), 7u);

  const std::vector<devicekit::null::Call> created = TakeCalls(CallKind::CreateResource);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].args[3], static_cast<uint32_t>(devicekit::Format::Dxt1));
  uint64_t kept = 0;
  for (uint32_t level = 0; level < 7; ++level) {
    // Kept sides are multiples of 4, so the block count needs no rounding up: level 0 has 512
    // bytes a row and 64 block rows, level 6 a single block of 8 bytes. The sum over the seven
    // levels is 43688.
    const uint32_t side = 256u >> level;
    const uint32_t rowBytes = side / 4 * 8;
    kept += uint64_t{rowBytes} * (side / 4);
    const std::vector<uint8_t> expected(pixels.begin() + offsets[level],
                                        pixels.begin() + offsets[level] + rowBytes * (side / 4));
    EXPECT_EQ(test::ReadLevel(texture->GetDeviceTexture(), level, rowBytes, side / 4), expected) << "level " << level;
  }
  EXPECT_EQ(texture->GetByteSize(), kept);
  // The handler takes a void pointer, so the texture is converted to its interface first; the
  // untyped pointer then holds the interface's address. The size it states is 20 more than the
  // pixel bytes.
  EXPECT_EQ(type->GetSize(static_cast<ILoadedTexture*>(texture)), kept + 20);

  const std::vector<TextureLoadRecord> loads = GetTextureLoads();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].format, "DXT1");
  EXPECT_EQ(loads[0].keptLevels, 7u);
  // The file's level count is that of the levels the image kept, 7, and not the 9 in the DDS
  // header.
  EXPECT_EQ(loads[0].fileLevels, 7u);
  EXPECT_EQ(loads[0].bytes, kept);
  const std::vector<std::string> report = FormatTextureLoadReport();
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0], "[render] textures at TextureLOD 1: 1 loaded, " + std::to_string(kept) + " bytes uploaded");
  EXPECT_EQ(report[1], "[render] textures: textures\\test.tex DXT1 256 x 256, levels 7 of 7 from mip 0");
  Unload(texture);
}

TEST_F(TextureResource, DamagedFilesLoadNothing) {
  const std::vector<uint8_t> good = test::MakeTex(0, 0, 0, 0, FullChainArgb64());
  // Copies the good file and changes one byte, so each damaged case differs from a loadable file
  // in that place alone.
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The cuts follow the file's layout: magic at 0, version at 4, drop bytes at 8 to 10, image from
  // 12. The last case lacks a single byte, so the image's length has to be checked against its
  // header.
  const Case cases[] = {
      {"empty", {}},
      {"magic only", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
      {"other magic", with(0, 'X')},
      {"version 2", with(4, 2)},
      {"version 0", with(4, 0)},
      {"cut before the drop bytes", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"no image", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
      {"damaged image magic", with(12, 'X')},
      {"image cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.bytes), nullptr) << c.what;
  // The undamaged file must load, or the refusals above could come from the base file rather than
  // from the damage.
  void* data = Load(good);
  ASSERT_NE(data, nullptr);
  type->Discard(data);  // a load never finalised is freed whole (ASan)
}

TEST_F(TextureResource, RefusedImageFinalisesAsNothing) {
  // DXN has no device format: the file reads, but no texture comes of it.
  test::DdsDescription d;
  d.width = 16;
  d.height = 16;
  d.fourCC = "DXN ";
  // Sixteen blocks of 16 bytes make 256 bytes, so the pixel data is complete and the refusal can't
  // come from a short file.
  void* data = Load(test::MakeTex(0, 0, 0, 1, test::MakeDds(d, test::Pattern(16 * 16))));
  ASSERT_NE(data, nullptr);
  // The data isn't passed to Discard afterwards: finalising takes it over even when the answer is
  // null.
  EXPECT_EQ(type->Finalize(data, "textures\\normals.tex"), nullptr);
  EXPECT_TRUE(GetTextureLoads().empty());
  // Destroy has to accept the null that a refused finalisation leaves behind.
  type->Destroy(nullptr);
}

}  // namespace
}  // namespace qv
