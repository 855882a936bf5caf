// UTF-8 <-> UTF-16 conversion on arbitrary input. Checks that every output buffer sized by the
// length queries is filled exactly (exact-size heap buffers: the sanitizer catches overruns), that
// output is always well formed, that input round-trips exactly if and only if it was well formed,
// and that short buffers receive a whole-character prefix.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/string/TextConvert.h"
#include "fuzz/common/FuzzCheck.h"

using namespace qv;

namespace {

using qv::fuzz::Check;

// Well-formed UTF-8 after the table of valid byte sequences (written apart from the converter).
bool IsValidUtf8(const unsigned char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    const unsigned c = s[i];
    auto trail = [&](size_t k, unsigned low, unsigned high) {
      return i + k < n && s[i + k] >= low && s[i + k] <= high;
    };
    if (c <= 0x7F) {
      i += 1;
    } else if (c >= 0xC2 && c <= 0xDF && trail(1, 0x80, 0xBF)) {
      i += 2;
    } else if (c == 0xE0 && trail(1, 0xA0, 0xBF) && trail(2, 0x80, 0xBF)) {
      i += 3;
    } else if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && trail(1, 0x80, 0xBF) &&
               trail(2, 0x80, 0xBF)) {
      i += 3;
    } else if (c == 0xED && trail(1, 0x80, 0x9F) && trail(2, 0x80, 0xBF)) {
      i += 3;
    } else if (c == 0xF0 && trail(1, 0x90, 0xBF) && trail(2, 0x80, 0xBF) && trail(3, 0x80, 0xBF)) {
      i += 4;
    } else if (c >= 0xF1 && c <= 0xF3 && trail(1, 0x80, 0xBF) && trail(2, 0x80, 0xBF) &&
               trail(3, 0x80, 0xBF)) {
      i += 4;
    } else if (c == 0xF4 && trail(1, 0x80, 0x8F) && trail(2, 0x80, 0xBF) && trail(3, 0x80, 0xBF)) {
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

bool IsValidUtf16(const char16_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF) {
      if (i + 1 >= n || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

std::u16string ToWide(const char* text, size_t length) {
  const size_t units = Utf8ToUtf16Length(text, length);
  std::unique_ptr<char16_t[]> buffer(new char16_t[units + 1]);
  Check(Utf8ToUtf16(text, length, buffer.get(), units + 1) == units);
  Check(buffer[units] == u'\0');
  return std::u16string(buffer.get(), units);
}

std::string ToNarrow(const char16_t* text, size_t length) {
  const size_t bytes = Utf16ToUtf8Length(text, length);
  std::unique_ptr<char[]> buffer(new char[bytes + 1]);
  Check(Utf16ToUtf8(text, length, buffer.get(), bytes + 1) == bytes);
  Check(buffer[bytes] == '\0');
  return std::string(buffer.get(), bytes);
}

void CheckUtf8Input(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const std::u16string wide = ToWide(text, size);
  Check(IsValidUtf16(wide.data(), wide.size()));
  const std::string back = ToNarrow(wide.data(), wide.size());
  Check(IsValidUtf8(reinterpret_cast<const unsigned char*>(back.data()), back.size()));
  Check((back == std::string(text, size)) == IsValidUtf8(data, size));
  Check(ToWide(back.data(), back.size()) == wide);  // repaired text is stable

  // A short buffer gets a prefix of the full result that ends on a whole character.
  const size_t dstSize = size != 0 ? data[0] % 8 + 1 : 1;
  std::unique_ptr<char16_t[]> small(new char16_t[dstSize]);
  const size_t written = Utf8ToUtf16(text, size, small.get(), dstSize);
  Check(written < dstSize && small[written] == u'\0');
  Check(wide.compare(0, written, small.get(), written) == 0);
  Check(IsValidUtf16(small.get(), written));

  // The scoped buffers on the terminated prefix of the input.
  const std::string terminated(text, strnlen(text, size));
  const ConvertToWide32 scoped(terminated.c_str());
  Check(scoped.Get() == ToWide(terminated.data(), terminated.size()));
}

void CheckUtf16Input(const uint8_t* data, size_t size) {
  const size_t units = size / 2;
  std::u16string wide(units, u'\0');
  for (size_t i = 0; i < units; ++i) wide[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);

  const std::string narrow = ToNarrow(wide.data(), units);
  Check(IsValidUtf8(reinterpret_cast<const unsigned char*>(narrow.data()), narrow.size()));
  const std::u16string back = ToWide(narrow.data(), narrow.size());
  Check((back == wide) == IsValidUtf16(wide.data(), units));
  Check(ToNarrow(back.data(), back.size()) == narrow);

  const size_t dstSize = size != 0 ? data[0] % 8 + 1 : 1;
  std::unique_ptr<char[]> small(new char[dstSize]);
  const size_t written = Utf16ToUtf8(wide.data(), units, small.get(), dstSize);
  Check(written < dstSize && small[written] == '\0');
  Check(narrow.compare(0, written, small.get(), written) == 0);
  Check(IsValidUtf8(reinterpret_cast<const unsigned char*>(small.get()), written));

  const std::u16string terminated(wide.c_str());
  const ConvertToNarrow256 scoped(terminated.c_str());
  Check(scoped.Get() == ToNarrow(terminated.data(), terminated.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckUtf8Input(data, size);
  CheckUtf16Input(data, size);
  return 0;
}
