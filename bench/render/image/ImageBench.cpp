// Block decoding of a 2048 x 2048 level, the engine's decoder against libsquish's DecompressImage
// (both into 32-bit texels, one thread each), and DDS loading of a 2048 x 2048 DXT5 file with its
// full chain against reading the same bytes from the same kind of stream into memory.
#include <benchmark/benchmark.h>
#include <squish.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/image/ImageConversion.h"
#include "engine/render/image/TextureImage.h"

namespace qv {
namespace {

// Side of the square level in texels. It is a multiple of 4, so the level splits into 512 x 512
// whole blocks: 2 MiB of DXT1 at 8 bytes a block or 4 MiB of DXT5 at 16, and 16 MiB once decoded.
constexpr uint32_t kSide = 2048;

// The fixed seed makes the bytes repeat from run to run, so both decoders, which pass seed 1 and
// the same size, work on identical blocks.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

void EngineDecode(benchmark::State& state, const TexturePixelFormat& format) {
  const std::vector<uint8_t> blocks = RandomBytes(format.LevelBytes(kSide, kSide), 1);
  std::vector<uint8_t> texels(size_t{kSide} * kSide * 4);
  for (auto _ : state) {
    DecodeDxtLevel(kSide, kSide, format, blocks.data(), static_cast<uint32_t>(format.RowBytes(kSide)), texels.data(),
                   kSide * 4);
    benchmark::DoNotOptimize(texels.data());
  }
  // Counts decoded output, not compressed input, so DXT1 and DXT5 rates compare directly although
  // their inputs differ in size.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texels.size()));
}

// The format only sizes the input here, and flags alone tells squish how to read it. The two must
// agree: kDxt5 over a DXT1-sized buffer would read twice its length.
void SquishDecode(benchmark::State& state, const TexturePixelFormat& format, int flags) {
  const std::vector<uint8_t> blocks = RandomBytes(format.LevelBytes(kSide, kSide), 1);
  std::vector<uint8_t> texels(size_t{kSide} * kSide * 4);
  for (auto _ : state) {
    squish::DecompressImage(texels.data(), kSide, kSide, blocks.data(), flags);
    benchmark::DoNotOptimize(texels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texels.size()));
}

void BM_DecodeDxt1_Engine(benchmark::State& state) { EngineDecode(state, GetDxt1PixelFormat()); }
void BM_DecodeDxt1_Squish(benchmark::State& state) { SquishDecode(state, GetDxt1PixelFormat(), squish::kDxt1); }
void BM_DecodeDxt5_Engine(benchmark::State& state) { EngineDecode(state, GetDxt5PixelFormat()); }
void BM_DecodeDxt5_Squish(benchmark::State& state) { SquishDecode(state, GetDxt5PixelFormat(), squish::kDxt5); }
BENCHMARK(BM_DecodeDxt1_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt1_Squish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt5_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt5_Squish)->Unit(benchmark::kMillisecond);

// A DDS file of a 2048 x 2048 DXT5 image with its full chain, written by the engine.
const std::vector<uint8_t>& DdsFile() {
  // Built on the first call and kept for the process. Both callers fetch it before their timed
  // loop, so building it is never measured.
  static const std::vector<uint8_t> file = [] {
    CTextureImage image;
    image.Create2D(GetDxt5PixelFormat(), kSide, kSide, 0);
    void* data = nullptr;
    uint64_t size = 0;
    image.GetBuffer(&data, &size);
    const std::vector<uint8_t> pixels = RandomBytes(static_cast<size_t>(size), 2);
    std::copy(pixels.begin(), pixels.end(), static_cast<uint8_t*>(data));
    // The spare 256 bytes leave room for the DDS headers (128 bytes, or 148 with the DX10
    // extension) ahead of the pixels.
    std::vector<uint8_t> bytes(static_cast<size_t>(size) + 256);
    CMemoryStreamOut* out = CreateMemoryOutStream(bytes.data(), bytes.size());
    SaveTextureImageDds(image, *out);
    // Trims the spare room to what was written. The position has to be read before the stream is
    // released.
    bytes.resize(static_cast<size_t>(out->Tell()));
    out->Release();
    return bytes;
  }();
  return file;
}

void BM_LoadDds(benchmark::State& state) {
  const std::vector<uint8_t>& file = DdsFile();
  for (auto _ : state) {
    // Reading moves the stream's position, so each pass opens a new one at the start of the file.
    StreamInPtr in(CreateMemoryStreamIn(file.data(), static_cast<uint32_t>(file.size())));
    CTextureImage image;
    if (!LoadTextureImageDds(*in, image)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(&image);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void BM_ReadSameBytes(benchmark::State& state) {
  const std::vector<uint8_t>& file = DdsFile();
  for (auto _ : state) {
    StreamInPtr in(CreateMemoryStreamIn(file.data(), static_cast<uint32_t>(file.size())));
    // A plain new[] leaves the bytes uninitialised; a vector would zero them first and add a
    // second pass over the memory to the baseline.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size()]);
    in->Read(copy.get(), file.size());
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_LoadDds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
