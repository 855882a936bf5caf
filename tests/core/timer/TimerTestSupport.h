// Shared helpers of the timer tests: saving a list to bytes and loading bytes into a list.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/timer/EngineTimer.h"

namespace qv::timer_test {

inline std::vector<uint8_t> SaveBytes(CTimerList& list) {
  std::vector<uint8_t> buffer(1 << 20);
  StreamOutPtr out(CreateMemoryOutStream(buffer.data(), buffer.size()));
  if (!out || !list.Save(*out)) return {};
  buffer.resize(out->Tell());
  return buffer;
}

inline bool LoadBytes(CTimerList& list, const std::vector<uint8_t>& bytes) {
  StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return in && list.Load(*in);
}

// A stream that cannot tell its size (it answers 0), over a caller's bytes.
class SizelessStreamIn final : public IStreamIn {
 public:
  explicit SizelessStreamIn(const std::vector<uint8_t>& bytes)
      : inner_(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()))) {}
  ~SizelessStreamIn() override = default;

  void Release() override {}
  int Read(void* buffer, size_t length) override { return inner_->Read(buffer, length); }
  bool HasError() const override { return inner_->HasError(); }
  bool CanSeek() const override { return false; }
  int Seek(uint64_t) override { return 1; }
  uint64_t Tell() override { return inner_->Tell(); }
  uint64_t Size() override { return 0; }
  uint32_t ReadWString16(char16_t* buffer, uint32_t capacity) override {
    return inner_->ReadWString16(buffer, capacity);
  }
  uint32_t ReadString16(char* buffer, uint32_t capacity) override {
    return inner_->ReadString16(buffer, capacity);
  }

 private:
  StreamInPtr inner_;
};

// Releases every timer of the list at the end of a test.
struct ListReleaser {
  CTimerList& list;
  ~ListReleaser() { list.Destroy(); }
};

}  // namespace qv::timer_test
