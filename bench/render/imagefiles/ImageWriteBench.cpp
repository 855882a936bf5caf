// PNG and JPG writing of a screen-like picture (ramps, hard-edged panels, a little noise) at
// 256 x 144 and 1280 x 720: the engine's writers over an output that discards the bytes, against
// libpng and libjpeg encoding the same rows with the same settings into a discarding sink. The
// ratio is what the engine's path (the opacity scan, the adapter, the checks) adds to the codec.
// One more case writes the PNG as a real user file (temporary name, rename) for the file cost.
#include <benchmark/benchmark.h>
#include <png.h>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "engine/core/stream/StreamBase.h"
#include "engine/render/imagefiles/ImageFiles.h"
#include "engine/render/imagefiles/ImageWriters.h"

namespace qv {
namespace {

std::vector<uint8_t> ScreenLikePicture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes(size_t{width} * height * 4);
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int grain = static_cast<int>(noise >> 30) - 2;  // -2..1
      uint8_t* px = bytes.data() + (size_t{y} * width + x) * 4;
      const bool panel = ((x / 64) + (y / 48)) % 3 == 0;
      px[0] = static_cast<uint8_t>(panel ? 200 : 60 + 120 * x / width + grain);
      px[1] = static_cast<uint8_t>(panel ? 180 : 40 + 150 * y / height + grain);
      px[2] = static_cast<uint8_t>(panel ? 30 : 90 + grain);
      px[3] = 255;
    }
  }
  return bytes;
}

class DiscardOut final : public CStreamOutBase {
 public:
  void Release() override {}
  int Write(const void*, size_t length) override {
    bytes += length;
    return 0;
  }
  bool CanSeek() const override { return false; }
  int Seek(uint64_t) override { return FailWrite(); }
  uint64_t Tell() override { return bytes; }
  uint64_t bytes = 0;
};

void Ours(benchmark::State& state, ImageFileType type) {
  const auto width = static_cast<uint32_t>(state.range(0));
  const auto height = static_cast<uint32_t>(state.range(1));
  const std::vector<uint8_t> pixels = ScreenLikePicture(width, height);
  uint64_t fileBytes = 0;
  for (auto _ : state) {
    DiscardOut sink;
    CFileStreamAdapter out(&sink);
    if (!WriteBgraPixels(out, type, pixels.data(), width, height, width * 4))
      state.SkipWithError("write failed");
    fileBytes = sink.bytes;
  }
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

// ---- libpng alone: RGB from B, G, R, X rows, zlib level 3, Sub and Up filters, 64 KB chunks, as the engine
// asks ----

void PngSink(png_structp png, png_bytep, size_t length) {
  *static_cast<uint64_t*>(png_get_io_ptr(png)) += length;
}
void PngFlush(png_structp) {}

// libpngDefaults: zlib level 6 and all five filters, for the file size and time the engine's choice trades.
bool PngDirect(const uint8_t* pixels, uint32_t width, uint32_t height, uint64_t* bytes, bool libpngDefaults) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, bytes, PngSink, PngFlush);
  if (!libpngDefaults) {
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
  }
  png_set_compression_buffer_size(png, 64 * 1024);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + size_t{y} * width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void LibpngAlone(benchmark::State& state, bool libpngDefaults) {
  const auto width = static_cast<uint32_t>(state.range(0));
  const auto height = static_cast<uint32_t>(state.range(1));
  const std::vector<uint8_t> pixels = ScreenLikePicture(width, height);
  uint64_t fileBytes = 0;
  for (auto _ : state) {
    fileBytes = 0;
    if (!PngDirect(pixels.data(), width, height, &fileBytes, libpngDefaults))
      state.SkipWithError("libpng failed");
  }
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

// ---- libjpeg alone: quality 90, B, G, R, X rows, a 64 KB buffer that is thrown away when full ----

struct JpegSink {
  jpeg_destination_mgr manager;
  JOCTET buffer[64 * 1024];
  uint64_t bytes = 0;
};

void JpegStart(j_compress_ptr info) {
  auto* sink = reinterpret_cast<JpegSink*>(info->dest);
  sink->manager.next_output_byte = sink->buffer;
  sink->manager.free_in_buffer = sizeof(sink->buffer);
}
boolean JpegEmpty(j_compress_ptr info) {
  auto* sink = reinterpret_cast<JpegSink*>(info->dest);
  sink->bytes += sizeof(sink->buffer);
  JpegStart(info);
  return TRUE;
}
void JpegTerm(j_compress_ptr info) {
  auto* sink = reinterpret_cast<JpegSink*>(info->dest);
  sink->bytes += sizeof(sink->buffer) - sink->manager.free_in_buffer;
}

uint64_t JpegDirect(const uint8_t* pixels, uint32_t width, uint32_t height, JpegSink& sink) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  sink.bytes = 0;
  sink.manager.init_destination = JpegStart;
  sink.manager.empty_output_buffer = JpegEmpty;
  sink.manager.term_destination = JpegTerm;
  info.dest = &sink.manager;
  info.image_width = width;
  info.image_height = height;
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t{info.next_scanline} * width * 4);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return sink.bytes;
}

void LibjpegAlone(benchmark::State& state) {
  const auto width = static_cast<uint32_t>(state.range(0));
  const auto height = static_cast<uint32_t>(state.range(1));
  const std::vector<uint8_t> pixels = ScreenLikePicture(width, height);
  auto sink = std::make_unique<JpegSink>();
  uint64_t fileBytes = 0;
  for (auto _ : state) fileBytes = JpegDirect(pixels.data(), width, height, *sink);
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

// ---- the whole save: a user file in a private folder (temporary name, then the rename) ----

void PngUserFile(benchmark::State& state) {
  const auto width = static_cast<uint32_t>(state.range(0));
  const auto height = static_cast<uint32_t>(state.range(1));
  const std::vector<uint8_t> pixels = ScreenLikePicture(width, height);
  std::string folder = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  SetUserDirectoryOverride(folder.c_str());
  for (auto _ : state) {
    if (!SaveBgraPixelsToFile("shot.png", ImageFileType::kPng, pixels.data(), width, height, width * 4)) {
      state.SkipWithError("save failed");
    }
  }
  SetUserDirectoryOverride("");
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({256, 144})->Args({1280, 720})->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(Ours, Png, ImageFileType::kPng)->Apply(Sizes);
BENCHMARK_CAPTURE(LibpngAlone, SameSettings, false)->Apply(Sizes);
BENCHMARK_CAPTURE(LibpngAlone, Level6AllFilters, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, Jpg, ImageFileType::kJpg)->Apply(Sizes);
BENCHMARK(LibjpegAlone)->Apply(Sizes);
BENCHMARK(PngUserFile)->Args({1280, 720})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
