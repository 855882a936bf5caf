// The decoder's I/O: libavformat reads the movie only through these callbacks, over a memory
// block or a file the decoder opened itself.
#include <algorithm>
#include <cstring>

#include "kits/video/DecoderState.h"

namespace videokit {
namespace {

// Feeds libavformat from a file or a memory block through read and seek callbacks. CreateMovieIo
// ties them to a MovieSource, which must stay at its address as long as the context lives. Files
// use the FILE's own position, while blocks use source.position, counted from begin.
constexpr int kIoBufferSize = 32768;

int64_t SourceSize(const MovieSource& source) {
  if (source.file != nullptr) return source.fileSize;
  return static_cast<int64_t>(source.block->size() - source.begin);
}

int ReadSource(void* opaque, uint8_t* buffer, int size) {
  auto& source = *static_cast<MovieSource*>(opaque);
  if (size <= 0) return 0;
  if (source.file != nullptr) {
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), source.file);
    // Zero bytes must be reported as the end of the file, not as a read of length 0.
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
  }
  const size_t total = source.block->size() - source.begin;
  if (source.position >= total) return AVERROR_EOF;
  const size_t count = std::min(static_cast<size_t>(size), total - source.position);
  std::memcpy(buffer, source.block->data() + source.begin + source.position, count);
  source.position += count;
  return static_cast<int>(count);
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  auto& source = *static_cast<MovieSource*>(opaque);
  const int64_t size = SourceSize(source);
  // A size query: answers without moving the position.
  if ((whence & AVSEEK_SIZE) != 0) return size;
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR:
      base = source.file != nullptr ? static_cast<int64_t>(std::ftell(source.file))
                                    : static_cast<int64_t>(source.position);
      break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
  }
  // Tested before adding, since signed overflow is undefined.
  if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset)) return AVERROR(EINVAL);
  const int64_t target = base + offset;
  // The end itself is a valid target: with 1000 bytes, SEEK_END and -100 gives 900, and 1000 makes
  // the next read report the end.
  if (target < 0 || target > size) return AVERROR(EINVAL);
  if (source.file != nullptr) {
    // The cast fits because the size itself came from ftell as a long.
    if (std::fseek(source.file, static_cast<long>(target), SEEK_SET) != 0) return AVERROR(EIO);
  } else {
    source.position = static_cast<size_t>(target);
  }
  return target;
}

}  // namespace

// Runs after the State destructor's body, so the I/O context reading this file is already gone.
MovieSource::~MovieSource() {
  if (file != nullptr) std::fclose(file);
}

AVIOContext* CreateMovieIo(MovieSource& source) {
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) return nullptr;
  AVIOContext* io = avio_alloc_context(buffer, kIoBufferSize, 0, &source, ReadSource, nullptr, SeekSource);
  // Without a context nothing else owns the buffer.
  if (io == nullptr) av_free(buffer);
  return io;
}

int RefuseNestedOpen(AVFormatContext* /*format*/, AVIOContext** io, const char* /*url*/, int /*flags*/,
                     AVDictionary** /*options*/) {
  // Cleared so that the demuxer finds no stale context after the refusal.
  if (io != nullptr) *io = nullptr;
  return AVERROR(EPERM);
}

}  // namespace videokit
