// An object-resource container from arbitrary bytes. The walk must hand over exactly the records
// a plain model of the format finds (same keys, sizes and offsets, in order), each as a stream of
// exactly its bytes, however much of it the visitor reads, and stop with an error exactly where
// the model stops.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

uint32_t U32(const uint8_t* data, uint64_t offset) {
  uint32_t value;
  std::memcpy(&value, data + offset, 4);
  return value;
}

struct ModelRecord {
  uint32_t key;
  uint32_t size;
  uint64_t offset;
};

// The records the model finds and whether the whole container is sound.
bool Model(const uint8_t* data, uint64_t size, std::vector<ModelRecord>& records) {
  if (size < 16 || U32(data, 0) != qv::objres::kObjResMagic || U32(data, 4) != 6) return false;
  const uint64_t count = U32(data, 12);
  if (8 * count > size - 16) return false;
  uint64_t at = 16;
  for (uint64_t i = 0; i < count; ++i) {
    if (size - at < 8) return false;
    const uint32_t recordSize = U32(data, at + 4);
    if (recordSize > size - at - 8) return false;
    records.push_back({U32(data, at), recordSize, at + 8});
    at += 8 + uint64_t{recordSize};
  }
  return true;
}

// Reads a part of each record chosen by its key: nothing, a byte, all of it, or one byte too many.
class Visitor final : public qv::objres::IObjResVisitor {
 public:
  Visitor(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

  void OnRecord(const qv::objres::ObjResRecord& record, qv::IStreamIn& bytes) override {
    Check(record.index == seen.size() && bytes.Size() == record.size && bytes.Tell() == 0);
    Check(record.offset <= size_ && record.size <= size_ - record.offset);
    seen.push_back({record.typeKey, record.size, record.offset});
    const uint64_t want[] = {0, record.size > 0 ? 1u : 0u, record.size, uint64_t{record.size} + 1};
    const uint64_t length = want[record.typeKey & 3];
    std::vector<uint8_t> buffer(length);
    const int failed = bytes.Read(buffer.data(), buffer.size());
    Check((failed != 0) == (length > record.size));
    if (failed == 0) {
      Check(length == 0 || std::memcmp(buffer.data(), data_ + record.offset, length) == 0);
    } else {
      Check(bytes.HasError() && std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));
    }
  }

  std::vector<ModelRecord> seen;

 private:
  const uint8_t* data_;
  uint64_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  std::vector<ModelRecord> expected;
  const bool sound = Model(data, size, expected);
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  Visitor visitor(data, size);
  const char* error = nullptr;
  const bool walked = qv::objres::WalkObjRes(*stream, visitor, &error);
  Check(walked == sound);
  Check(walked || (error != nullptr && error[0] != '\0'));
  Check(visitor.seen.size() == expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    Check(visitor.seen[i].key == expected[i].key && visitor.seen[i].size == expected[i].size &&
          visitor.seen[i].offset == expected[i].offset);
  }
  if (walked) {
    const uint64_t end = expected.empty() ? 16 : expected.back().offset + expected.back().size;
    Check(stream->Tell() == end && !stream->HasError());
  }
  return 0;
}
