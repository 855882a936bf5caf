// CFileStreamAdapter: a user file opened for writing through the file manager, presented as the
// value writer the image and light-volume writers write through. Each primitive write is one
// write call on the file (1, 2, 4 or 8 bytes, little-endian); destroying the adapter closes the
// file.
//
// The user file is the file layer's atomic output: it only replaces the name when the stream
// closes without any failed write. A writer that gives up for a reason of its own (a codec error)
// calls Abandon, which marks the output failed so the temporary file is removed on close.
//
// Contract
// - OpenUserFile answers null when the name is refused by the user-file rules or the file cannot
//   be created; the adapter then does not exist, so nothing can be written.
// - Writes after a failure or after Release fail (Failed() stays true); they never crash.
// - Release closes the file now (the CValueWriter operation); the destructor calls it.
// - Thread: whichever thread owns the adapter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/stream/Stream.h"
#include "engine/render/scene/ValueWriter.h"

namespace qv {

class CFileStreamAdapter final : public CValueWriter {
 public:
  // The user file `name` (the user folder; never the cloud), or null.
  static std::unique_ptr<CFileStreamAdapter> OpenUserFile(const char* name);

  // Takes the output (null gives an adapter whose every write fails); it is released on close.
  explicit CFileStreamAdapter(IStreamOut* stream);
  ~CFileStreamAdapter() override;
  CFileStreamAdapter(const CFileStreamAdapter&) = delete;
  CFileStreamAdapter& operator=(const CFileStreamAdapter&) = delete;

  // The output, for writers that take a stream (the DDS writer). Only valid before Release.
  IStreamOut& Stream() { return *stream_; }
  bool IsOpen() const { return stream_ != nullptr; }
  // Some write failed, the output was abandoned, or the adapter is closed without its stream.
  bool Failed() const;
  // Marks the output failed: nothing will be kept of it.
  void Abandon();
  // Closes the output and answers whether everything written before was written.
  bool Close();

  // CValueWriter.
  void Release() override;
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
  // `bytes` little-endian bytes of value in one write.
  CValueWriter& WriteLittleEndian(uint64_t value, size_t bytes);

  IStreamOut* stream_ = nullptr;
  bool failed_ = false;  // remembered past Release
};

}  // namespace qv
