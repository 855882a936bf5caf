/*
 * Writes typed values as little-endian bytes to a user file stream. The typed writes funnel
 * through WriteLittleEndian and WriteBytes into WriteBytesChecked, which marks the stream when a
 * write fails. That mark is the only failure state, so chained calls can go unchecked until the
 * end. Release or Abandon ends the writer, and it must not be used afterwards.
 */
#include "engine/render/lightbake/UserFileValueWriter.h"

#include <bit>
#include <cstring>

#include "engine/resource/files/FileMgr.h"

namespace qv {

// The writer is allocated here and frees itself, so the caller must end it with Release or
// Abandon.
CUserFileValueWriter* CUserFileValueWriter::Open(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  IStreamOut* stream = GetFileMgr().OpenUserFileWrite(name, true);
  if (stream == nullptr) return nullptr;
  return new CUserFileValueWriter(stream);
}

void CUserFileValueWriter::Release() {
  stream_->Release();
  delete this;
}

void CUserFileValueWriter::Abandon() {
  // The mark has to come before the release, which would otherwise store the file.
  stream_->SetError();
  Release();
}

bool CUserFileValueWriter::HasError() const { return stream_->HasError(); }

bool CUserFileValueWriter::CanSeek() { return stream_->CanSeek(); }

void CUserFileValueWriter::Seek(uint64_t position) {
  // A nonzero answer is a failure; it is recorded on the stream because Seek returns nothing.
  if (stream_->Seek(position) != 0) stream_->SetError();
}

uint64_t CUserFileValueWriter::Tell() { return stream_->Tell(); }

CValueWriter& CUserFileValueWriter::WriteBytes(const void* data, size_t length) {
  WriteBytesChecked(data, length);
  return *this;
}

bool CUserFileValueWriter::WriteBytesChecked(const void* data, size_t length) {
  // An empty write never reaches the stream or reads data, but still reports an earlier failure.
  if (length == 0) return !stream_->HasError();
  if (stream_->Write(data, length) != 0) {
    stream_->SetError();
    return false;
  }
  return !stream_->HasError();
}

CValueWriter& CUserFileValueWriter::WriteLittleEndian(uint64_t bits, size_t bytes) {
  uint8_t raw[8];
  // Shifting makes the byte order independent of the processor: 0x01020304 in 4 bytes is written
  // as 04 03 02 01. The buffer limits bytes to 8.
  for (size_t i = 0; i < bytes; ++i) raw[i] = static_cast<uint8_t>(bits >> (8 * i));
  return WriteBytes(raw, bytes);
}

CValueWriter& CUserFileValueWriter::WriteDouble(double value) {
  // The bit pattern is written unchanged, so NaNs and signed zeros survive.
  return WriteLittleEndian(std::bit_cast<uint64_t>(value), 8);
}
CValueWriter& CUserFileValueWriter::WriteFloat(float value) {
  return WriteLittleEndian(std::bit_cast<uint32_t>(value), 4);
}
CValueWriter& CUserFileValueWriter::WriteBool(bool value) { return WriteLittleEndian(value ? 1 : 0, 1); }
CValueWriter& CUserFileValueWriter::WriteInt64(int64_t value) {
  return WriteLittleEndian(static_cast<uint64_t>(value), 8);
}
CValueWriter& CUserFileValueWriter::WriteUInt64(uint64_t value) { return WriteLittleEndian(value, 8); }
CValueWriter& CUserFileValueWriter::WriteInt32(int32_t value) {
  return WriteLittleEndian(static_cast<uint32_t>(value), 4);
}
CValueWriter& CUserFileValueWriter::WriteUInt32(uint32_t value) { return WriteLittleEndian(value, 4); }
CValueWriter& CUserFileValueWriter::WriteChar16(char16_t value) { return WriteLittleEndian(value, 2); }
CValueWriter& CUserFileValueWriter::WriteLength(uint16_t length) { return WriteLittleEndian(length, 2); }
CValueWriter& CUserFileValueWriter::WriteUInt16(uint16_t value) { return WriteLittleEndian(value, 2); }
CValueWriter& CUserFileValueWriter::WriteInt8(int8_t value) {
  return WriteLittleEndian(static_cast<uint8_t>(value), 1);
}
CValueWriter& CUserFileValueWriter::WriteChar(char value) {
  return WriteLittleEndian(static_cast<uint8_t>(value), 1);
}
CValueWriter& CUserFileValueWriter::WriteByte(uint8_t value) { return WriteLittleEndian(value, 1); }

}  // namespace qv
