/*
 * Gathers keyed byte records and writes them one after another behind a short header. Records are
 * stored as copies, so the caller's buffers may go once they are added. Nothing merges or sorts
 * them: two records with the same key are both written, in the order added.
 */
#include "tools/objres/ObjResWriter.h"

#include <string>

#include "engine/core/string/NameHash.h"
#include "engine/resource/objres/ObjResContainer.h"

namespace qv::tools {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

void ObjResWriter::AddRecord(std::string_view typeName, std::span<const uint8_t> bytes) {
  // The view need not end in a NUL, so it is copied to a string before hashing.
  AddRecordWithKey(ComputeNameHash(std::string(typeName).c_str()), bytes);
}

void ObjResWriter::AddRecordWithKey(uint32_t typeKey, std::span<const uint8_t> bytes) {
  records_.push_back(Record{typeKey, std::vector<uint8_t>(bytes.begin(), bytes.end())});
}

std::vector<uint8_t> ObjResWriter::Build() const {
  std::vector<uint8_t> out;
  PutU32(out, objres::kObjResMagic);
  PutU32(out, objres::kObjResVersion);
  PutU32(out, value_);
  PutU32(out, static_cast<uint32_t>(records_.size()));
  for (const Record& record : records_) {
    PutU32(out, record.key);
    PutU32(out, static_cast<uint32_t>(record.bytes.size()));
    out.insert(out.end(), record.bytes.begin(), record.bytes.end());
  }
  return out;
}

std::vector<uint64_t> ObjResWriter::RecordOffsets() const {
  std::vector<uint64_t> offsets;
  // Must follow the layout Build writes, which has no padding: after a 5-byte record, the next
  // head starts 8 + 5 = 13 bytes later.
  uint64_t offset = objres::kObjResHeaderSize;
  for (const Record& record : records_) {
    offsets.push_back(offset);
    offset += objres::kObjResRecordHeadSize + record.bytes.size();
  }
  return offsets;
}

}  // namespace qv::tools
