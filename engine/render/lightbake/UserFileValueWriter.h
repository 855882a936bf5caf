// A value writer (engine/render/scene/ValueWriter.h) over a user file of the file manager: the
// file is written under a temporary name and renamed over the real one when the writer is
// released without a failure, so a failed or abandoned write leaves any earlier file as it was.
//
// Threads: whichever thread owns the writer.
#pragma once

#include "engine/core/stream/Stream.h"
#include "engine/render/scene/ValueWriter.h"

namespace qv {

class CUserFileValueWriter final : public CValueWriter {
 public:
  // Null when the name is refused (absolute, "..", a drive) or the file cannot be created.
  static CUserFileValueWriter* Open(const char* name);

  // Stores the file when every write succeeded, then frees the writer.
  void Release() override;
  // Drops what was written (an earlier file stays), then frees the writer.
  void Abandon();
  // Whether a write failed so far.
  bool HasError() const;

  bool CanSeek() override;
  void Seek(uint64_t position) override;
  uint64_t Tell() override;
  CValueWriter& WriteBytes(const void* data, size_t length) override;
  bool WriteBytesChecked(const void* data, size_t length) override;

  CValueWriter& WriteDouble(double value) override;
  CValueWriter& WriteFloat(float value) override;
  CValueWriter& WriteBool(bool value) override;
  CValueWriter& WriteInt64(int64_t value) override;
  CValueWriter& WriteUInt64(uint64_t value) override;
  CValueWriter& WriteInt32(int32_t value) override;
  CValueWriter& WriteUInt32(uint32_t value) override;
  CValueWriter& WriteChar16(char16_t value) override;
  CValueWriter& WriteLength(uint16_t length) override;
  CValueWriter& WriteUInt16(uint16_t value) override;
  CValueWriter& WriteInt8(int8_t value) override;
  CValueWriter& WriteChar(char value) override;
  CValueWriter& WriteByte(uint8_t value) override;

 private:
  explicit CUserFileValueWriter(IStreamOut* stream) : stream_(stream) {}
  ~CUserFileValueWriter() override = default;
  CValueWriter& WriteLittleEndian(uint64_t bits, size_t bytes);

  IStreamOut* stream_;
};

}  // namespace qv
