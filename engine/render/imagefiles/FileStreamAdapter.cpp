/*
 * Turns typed values into little-endian bytes and passes them to an output stream that the adapter
 * owns. The typed writes go through WriteLittleEndian and WriteBytes to WriteBytesChecked, the one
 * place that writes to the stream. A failure there or in Seek sets failed_, which is never
 * cleared, so a caller can chain many writes and ask once at the end. Close gives that answer and
 * ends the stream's life.
 */
#include "engine/render/imagefiles/FileStreamAdapter.h"

#include <cstring>

#include "engine/resource/files/FileMgr.h"

namespace qv {

std::unique_ptr<CFileStreamAdapter> CFileStreamAdapter::OpenUserFile(const char* name) {
  if (name == nullptr) return nullptr;
  IStreamOut* stream = GetFileMgr().OpenUserFileWrite(name, true);
  if (stream == nullptr) return nullptr;
  return std::make_unique<CFileStreamAdapter>(stream);
}

CFileStreamAdapter::CFileStreamAdapter(IStreamOut* stream) : stream_(stream), failed_(stream == nullptr) {}

CFileStreamAdapter::~CFileStreamAdapter() { Release(); }

// The stream is asked too, because a writer using Stream() directly, such as the DDS writer,
// bypasses failed_.
bool CFileStreamAdapter::Failed() const { return failed_ || stream_ == nullptr || stream_->HasError(); }

void CFileStreamAdapter::Abandon() {
  failed_ = true;
  // failed_ stops later writes through the adapter; the stream needs its own mark because it
  // decides on closing whether the file is kept.
  if (stream_ != nullptr) stream_->SetError();
}

bool CFileStreamAdapter::Close() {
  // Must be read before Release, which clears stream_ and so makes Failed() true.
  const bool written = !Failed();
  Release();
  return written;
}

void CFileStreamAdapter::Release() {
  // Makes a second call harmless, as when the destructor runs after Close.
  if (stream_ == nullptr) return;
  // The stream's error has to be copied while the stream still exists.
  if (stream_->HasError()) failed_ = true;
  stream_->Release();
  stream_ = nullptr;
}

bool CFileStreamAdapter::CanSeek() { return stream_ != nullptr && stream_->CanSeek(); }

void CFileStreamAdapter::Seek(uint64_t position) {
  if (stream_ == nullptr || stream_->Seek(position) != 0) failed_ = true;
}

uint64_t CFileStreamAdapter::Tell() { return stream_ != nullptr ? stream_->Tell() : 0; }

CValueWriter& CFileStreamAdapter::WriteBytes(const void* data, size_t length) {
  WriteBytesChecked(data, length);
  return *this;
}

bool CFileStreamAdapter::WriteBytesChecked(const void* data, size_t length) {
  if (stream_ == nullptr || failed_) {
    failed_ = true;
    return false;
  }
  // An empty write succeeds without reaching the stream, but only while nothing has failed.
  if (length == 0) return true;
  if (stream_->Write(data, length) != 0) failed_ = true;
  return !failed_;
}

// `bytes` must be at most 8, the size of the buffer. Shifting makes the order independent of the
// host: 0x1234 in 2 bytes goes out as 34 12.
CValueWriter& CFileStreamAdapter::WriteLittleEndian(uint64_t value, size_t bytes) {
  uint8_t out[8];
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  return WriteBytes(out, bytes);
}

CValueWriter& CFileStreamAdapter::WriteDouble(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return WriteLittleEndian(bits, 8);
}

// Copies the bit pattern without converting the value: 1.0f is 0x3f800000 and goes out as 00 00 80
// 3f.
CValueWriter& CFileStreamAdapter::WriteFloat(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return WriteLittleEndian(bits, 4);
}

CValueWriter& CFileStreamAdapter::WriteBool(bool value) { return WriteLittleEndian(value ? 1 : 0, 1); }
CValueWriter& CFileStreamAdapter::WriteInt64(int64_t value) {
  return WriteLittleEndian(static_cast<uint64_t>(value), 8);
}
CValueWriter& CFileStreamAdapter::WriteUInt64(uint64_t value) { return WriteLittleEndian(value, 8); }
CValueWriter& CFileStreamAdapter::WriteInt32(int32_t value) {
  return WriteLittleEndian(static_cast<uint32_t>(value), 4);
}
CValueWriter& CFileStreamAdapter::WriteUInt32(uint32_t value) { return WriteLittleEndian(value, 4); }
CValueWriter& CFileStreamAdapter::WriteChar16(char16_t value) { return WriteLittleEndian(value, 2); }
CValueWriter& CFileStreamAdapter::WriteLength(uint16_t length) { return WriteLittleEndian(length, 2); }
CValueWriter& CFileStreamAdapter::WriteUInt16(uint16_t value) { return WriteLittleEndian(value, 2); }
// The cast through uint8_t keeps the two's complement byte, so -1 is written as ff.
CValueWriter& CFileStreamAdapter::WriteInt8(int8_t value) {
  return WriteLittleEndian(static_cast<uint8_t>(value), 1);
}
CValueWriter& CFileStreamAdapter::WriteChar(char value) {
  return WriteLittleEndian(static_cast<uint8_t>(value), 1);
}
CValueWriter& CFileStreamAdapter::WriteByte(uint8_t value) { return WriteLittleEndian(value, 1); }

}  // namespace qv
