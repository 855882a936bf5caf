// Writes the seed corpora of dds_load, dxt_decode and dxn_decode with the independent DDS
// writer: image_fuzz_seeds <folder holding corpus/>.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/dds/DdsWriter.h"

namespace {

using qv::tools::DdsLayout;
using qv::tools::DdsShape;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed before the write result is looked at, so a short write does not leave it
  // open, and a failed flush counts as an error too.
  return std::fclose(file) == 0 && ok;
}

// The size comes from the layout, so the data always fits the header it is written with. Seed 1
// gives 1, 132, 7 (263 less 256) and so on; as 131 is odd, 256 bytes pass before the pattern
// repeats.
std::vector<uint8_t> Payload(const DdsLayout& layout, uint8_t seed) {
  std::vector<uint8_t> payload(qv::tools::DdsPayloadBytes(layout));
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 131 + seed);
  return payload;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: image_fuzz_seeds <fuzz/render/image>\n");
    return 2;
  }
  const std::string root = std::string(argv[1]) + "/corpus/";
  struct Seed {
    const char* name;
    DdsLayout layout;
  };
  std::vector<Seed> seeds;
  // An uncompressed format passes a null code with a bit count and masks; a block format passes
  // its four-letter code with zeros for the rest.
  auto add = [&](const char* name, DdsShape shape, uint32_t w, uint32_t h, uint32_t d, uint32_t mips,
                 const char* fourCC, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    DdsLayout layout;
    layout.shape = shape;
    layout.width = w;
    layout.height = h;
    layout.depth = d;
    layout.mipCount = mips;
    layout.fourCC = fourCC;
    layout.bitCount = bits;
    layout.masks[0] = r;
    layout.masks[1] = g;
    layout.masks[2] = b;
    layout.masks[3] = a;
    seeds.push_back({name, layout});
  };
  add("argb_8x4_mips.dds", DdsShape::kFlat, 8, 4, 1, 4, nullptr, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
  add("rgb565_5x3.dds", DdsShape::kFlat, 5, 3, 1, 1, nullptr, 16, 0xf800, 0x7e0, 0x1f, 0);
  // Three pixels of 3 bytes make a 9-byte row, which is not a multiple of four, so padding
  // mistaken for pixels would show.
  add("rgb24_3x3.dds", DdsShape::kFlat, 3, 3, 1, 2, nullptr, 24, 0xff0000, 0xff00, 0xff, 0);
  add("a8_4x4.dds", DdsShape::kFlat, 4, 4, 1, 1, nullptr, 8, 0, 0, 0, 0xff);
  // Five levels go from 16 down to 1; the last two, 2 and 1, are smaller than a 4 by 4 block.
  add("dxt1_16x16_all_mips.dds", DdsShape::kFlat, 16, 16, 1, 5, "DXT1", 0, 0, 0, 0, 0);
  // Neither side is a multiple of four, so the edge blocks are only partly covered: 6 by 6 needs 2
  // by 2 blocks.
  add("dxt3_6x6.dds", DdsShape::kFlat, 6, 6, 1, 1, "DXT3", 0, 0, 0, 0, 0);
  add("dxt5_8x8_mips.dds", DdsShape::kFlat, 8, 8, 1, 4, "DXT5", 0, 0, 0, 0, 0);
  add("dxn_8x4.dds", DdsShape::kFlat, 8, 4, 1, 1, "DXN ", 0, 0, 0, 0, 0);
  add("cube_argb_4.dds", DdsShape::kCube, 4, 4, 1, 3, nullptr, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
  add("cube_dxt1_8.dds", DdsShape::kCube, 8, 8, 1, 2, "DXT1", 0, 0, 0, 0, 0);
  // Depth halves along with the sides: 4x2x4, 2x1x2, 1x1x1.
  add("volume_argb_4x2x4.dds", DdsShape::kVolume, 4, 2, 4, 3, nullptr, 32, 0xff0000, 0xff00, 0xff, 0);
  add("volume_dxt5_8x8x2.dds", DdsShape::kVolume, 8, 8, 2, 4, "DXT5", 0, 0, 0, 0, 0);
  // Runs on through both loops, so each file has its own byte pattern: 1 to 12 for the DDS files,
  // 13 to 18 for the decoder inputs.
  uint8_t seed = 1;
  for (const Seed& s : seeds) {
    const auto file = qv::tools::WriteDds(qv::tools::DescribeDds(s.layout), Payload(s.layout, seed++));
    // The corpus folders must exist already, since fopen does not create them. The first failure
    // ends the run.
    if (!WriteFile(root + "dds_load/" + s.name, file)) return 1;
  }
  // Decoder inputs: format byte, width, height, then the block bytes of a DXT file's payload.
  const struct {
    const char* corpus;
    const char* name;
    // These are the raw input bytes: width and height are stored less one, and format is the index
    // the DXT target takes modulo 3. The DXN target ignores it.
    uint8_t format, width, height;
    const char* fourCC;
  } blocks[] = {
      {"dxt_decode", "dxt1_7x5", 0, 6, 4, "DXT1"},     {"dxt_decode", "dxt3_9x2", 1, 8, 1, "DXT3"},
      {"dxt_decode", "dxt5_13x13", 2, 12, 12, "DXT5"}, {"dxt_decode", "dxt1_1x1", 0, 0, 0, "DXT1"},
      {"dxn_decode", "dxn_6x6", 0, 5, 5, "DXN "},      {"dxn_decode", "dxn_3x1", 0, 2, 0, "DXN "},
  };
  for (const auto& b : blocks) {
    DdsLayout layout;
    // The decoder adds one to each byte in the same way, so 6 and 4 stand for the 7 by 5 level
    // that the seed's name gives. Values must stay below 64, where the decoder's modulo would
    // change them.
    layout.width = b.width + 1u;
    layout.height = b.height + 1u;
    layout.fourCC = b.fourCC;
    // These three bytes must come first, because the decoder skips exactly three before it reads
    // blocks.
    std::vector<uint8_t> input = {b.format, b.width, b.height};
    const std::vector<uint8_t> payload = Payload(layout, seed++);
    input.insert(input.end(), payload.begin(), payload.end());
    if (!WriteFile(root + b.corpus + "/" + b.name, input)) return 1;
  }
  return 0;
}
