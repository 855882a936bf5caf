// The counted-string reads (stream methods and free functions) over a memory stream of arbitrary
// bytes. The first bytes of the input are a program: each picks a read and a capacity; the rest
// is the stream's content. Every read is checked against a small model of the memory stream:
// the buffer, the position, the error flag and the result must match exactly. Beyond that: a
// buffer with room is always terminated within its capacity, nothing is written past it, and the
// position never passes the size.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

constexpr size_t kProgramSize = 8;
constexpr int kMaxReads = 512;
constexpr uint8_t kUntouched = 0xa5;

// What the memory stream does, written out plainly.
struct Model {
  const uint8_t* data;
  uint64_t size;
  uint64_t position = 0;
  bool error = false;

  bool Read(uint8_t* out, uint64_t length) {
    if (error || length > size - position) {
      if (length > 0) std::memset(out, 0, length);
      error = true;
      return false;
    }
    if (length > 0) std::memcpy(out, data + position, length);
    position += length;
    return true;
  }
  void Skip(uint64_t length) {
    uint8_t scratch[256];
    while (length > 0) {
      const uint64_t piece = std::min<uint64_t>(length, sizeof(scratch));
      if (!Read(scratch, piece)) return;
      length -= piece;
    }
  }
  uint16_t Count() {
    uint8_t bytes[2];
    Read(bytes, 2);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  }
  // The stream methods: the whole text, or an empty text with the characters left in the stream
  // (nothing more read, the error flag untouched).
  uint32_t Method(uint8_t* buffer, uint32_t capacity, size_t charSize) {
    const uint16_t count = Count();
    if (count + 1u > capacity) {
      if (capacity > 0) std::memset(buffer, 0, charSize);
      return count;
    }
    if (count > 0) Read(buffer, uint64_t{count} * charSize);
    std::memset(buffer + count * charSize, 0, charSize);
    return count;
  }
  // The free functions: as much as fits, the rest skipped.
  uint32_t Truncating(uint8_t* buffer, uint32_t capacity, size_t charSize) {
    const uint16_t count = Count();
    const uint32_t kept = capacity == 0 ? 0 : std::min<uint32_t>(count, capacity - 1);
    if (kept > 0) Read(buffer, uint64_t{kept} * charSize);
    if (capacity > 0) std::memset(buffer + kept * charSize, 0, charSize);
    if (count > kept) Skip(uint64_t{count - kept} * charSize);
    return kept;
  }
};

// Six bits of a program byte give the capacity; the largest value stands for one that always fits.
uint32_t CapacityOf(uint8_t op) {
  const uint32_t small = op >> 2;
  return small == 63 ? 70000 : small;
}

bool TerminatedWithin(const uint8_t* buffer, uint32_t capacity, size_t charSize) {
  for (uint32_t i = 0; i < capacity; ++i) {
    if (std::all_of(buffer + i * charSize, buffer + (i + 1) * charSize, [](uint8_t b) { return b == 0; }))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t programSize = std::min(size, kProgramSize);
  if (programSize == 0) return 0;
  const uint8_t* content = data + programSize;
  const size_t contentSize = std::min<size_t>(size - programSize, UINT32_MAX);

  qv::StreamInPtr stream(
      qv::CreateMemoryStreamIn(contentSize > 0 ? content : nullptr, static_cast<uint32_t>(contentSize)));
  Check(stream != nullptr);
  Model model{content, contentSize};

  for (int step = 0; step < kMaxReads && !model.error; ++step) {
    const uint8_t op = data[step % programSize];
    const uint32_t capacity = CapacityOf(op);
    const size_t charSize = (op & 1) != 0 ? 2 : 1;
    const bool method = (op & 2) != 0;

    // Exactly the capacity: any write past it is an overrun the sanitizer reports.
    const size_t bytes = size_t{capacity} * charSize;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes]);
    std::vector<uint8_t> expected(bytes, kUntouched);
    std::memset(buffer.get(), kUntouched, bytes);

    uint32_t result = 0;
    uint32_t modelResult = 0;
    if (charSize == 1) {
      auto* text = reinterpret_cast<char*>(buffer.get());
      result = method ? stream->ReadString16(text, capacity) : qv::ReadString16(*stream, text, capacity);
    } else {
      // A byte buffer may not be aligned for char16_t; read into an aligned one of the same size.
      std::unique_ptr<char16_t[]> wide(new char16_t[capacity]);
      std::memcpy(wide.get(), buffer.get(), bytes);
      result = method ? stream->ReadWString16(wide.get(), capacity)
                      : qv::ReadWString16(*stream, wide.get(), capacity);
      std::memcpy(buffer.get(), wide.get(), bytes);
    }
    modelResult = method ? model.Method(expected.data(), capacity, charSize)
                         : model.Truncating(expected.data(), capacity, charSize);

    Check(result == modelResult);
    Check(bytes == 0 || std::memcmp(buffer.get(), expected.data(), bytes) == 0);
    Check(stream->Tell() == model.position);
    Check(stream->HasError() == model.error);
    Check(stream->Tell() <= stream->Size());
    if (capacity > 0) Check(TerminatedWithin(buffer.get(), capacity, charSize));
  }
  return 0;
}
