// The object-resource writer: builds "OBJR" version-6 containers as
// engine/resource/objres/ObjResContainer.h reads them. Records are written in the order added; put
// the property database before the object list, since the engine finalises them in that order.
//
// Threads: one writer belongs to one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qv::tools {

class ObjResWriter {
 public:
  void SetValue(uint32_t value) { value_ = value; }
  // A record keyed by the name hash of a resource type name ("ObjRes.ObjList", ...).
  void AddRecord(std::string_view typeName, std::span<const uint8_t> bytes);
  void AddRecordWithKey(uint32_t typeKey, std::span<const uint8_t> bytes);

  std::vector<uint8_t> Build() const;
  // Where each record's 8-byte head starts in the built file, in record order.
  std::vector<uint64_t> RecordOffsets() const;

 private:
  struct Record {
    uint32_t key;
    std::vector<uint8_t> bytes;
  };
  uint32_t value_ = 0;
  std::vector<Record> records_;
};

}  // namespace qv::tools
