// Error templates and message files are data: arbitrary template text and inserts must format
// into well-formed UTF-8 that fits the caller's buffer, or give "<Unknown error>", and never crash.
//
// Input: byte 0 picks the buffer size, byte 1 the insert count (0..4); each insert is a kind byte
// and then 8 bytes (signed), 4 bytes (unsigned) or a length byte and that many bytes (text). The
// rest is the template; it is also tried as a whole message file.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/errors/EngineErrors.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/string/TextConvert.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Byte(uint8_t& out) { return Bytes(&out, 1); }
  bool Bytes(void* out, size_t count) {
    if (size_ - at_ < count) return false;
    std::memcpy(out, data_ + at_, count);
    at_ += count;
    return true;
  }
  std::string Rest() const { return std::string(reinterpret_cast<const char*>(data_ + at_), size_ - at_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Well-formed: converting to UTF-16 and back gives the same bytes. Returns the UTF-16 length.
size_t CheckWellFormed(const std::string& text) {
  const size_t units = qv::Utf8ToUtf16Length(text.data(), text.size());
  std::u16string wide(units, u'\0');
  qv::Utf8ToUtf16(text.data(), text.size(), wide.data(), wide.size() + 1);
  std::string back(qv::Utf16ToUtf8Length(wide.data(), wide.size()), '\0');
  qv::Utf16ToUtf8(wide.data(), wide.size(), back.data(), back.size() + 1);
  if (back != text || text.find('\0') != std::string::npos) std::abort();
  return units;
}

void CheckResult(int result, const std::string& out, size_t bufferUnits) {
  const size_t limit = bufferUnits > qv::kEngineErrorBufferSize ? qv::kEngineErrorBufferSize : bufferUnits;
  if (CheckWellFormed(out) > limit - 1) std::abort();
  if (result == 1) {
    if (std::string(qv::kUnknownEngineErrorText).compare(0, out.size(), out) != 0) std::abort();
  } else if (result != 0 || out.empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  uint8_t sizeByte = 0, count = 0;
  if (!reader.Byte(sizeByte) || !reader.Byte(count)) return 0;
  // Mostly the full buffer, sometimes a small one or one larger than the limit.
  const size_t bufferUnits = sizeByte == 0 ? 100000 : sizeByte < 128 ? sizeByte : qv::kEngineErrorBufferSize;

  std::vector<qv::ErrorInsert> inserts;
  for (uint8_t i = 0; i < count % 5; ++i) {
    uint8_t kind = 0;
    if (!reader.Byte(kind)) return 0;
    if (kind % 3 == 0) {
      int64_t value = 0;
      if (!reader.Bytes(&value, sizeof(value))) return 0;
      inserts.emplace_back(value);
    } else if (kind % 3 == 1) {
      uint32_t value = 0;
      if (!reader.Bytes(&value, sizeof(value))) return 0;
      inserts.emplace_back(value);
    } else {
      uint8_t length = 0;
      if (!reader.Byte(length)) return 0;
      std::string text(length, '\0');
      if (!reader.Bytes(text.data(), text.size())) return 0;
      inserts.emplace_back(std::move(text));
    }
  }
  const std::string rest = reader.Rest();

  std::string out;
  const bool fits = qv::FormatErrorTemplate(rest, inserts, out, bufferUnits);
  if (!fits && !out.empty()) std::abort();
  if (fits) CheckWellFormed(out);

  // As the one value of a message file, and as a whole message file.
  const int result =
      qv::FormatEngineErrorFromText("[ErrorMsg]\nSERVERERROR=" + rest + "\n", 49, inserts, out, bufferUnits);
  CheckResult(result, out, bufferUnits);
  CheckResult(qv::FormatEngineErrorFromText(rest, 78, inserts, out, bufferUnits), out, bufferUnits);

  std::string decoded = rest;
  qv::DecodeProfileText(decoded);
  if (rest.size() >= 2 && static_cast<unsigned char>(rest[0]) == 0xFF &&
      static_cast<unsigned char>(rest[1]) == 0xFE) {
    CheckWellFormed(decoded.find('\0') == std::string::npos ? decoded : std::string());
  } else if (decoded != rest) {
    std::abort();
  }
  return 0;
}
