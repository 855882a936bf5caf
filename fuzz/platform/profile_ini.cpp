// The INI reader on arbitrary text. The first bytes choose the section and key to look up (so they
// sometimes match what the text holds) and the output size. The answer must be terminated within
// the size, equal the count returned, and be either the default or a piece of the input.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/platform/Platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t outSize = data[0] % 40;  // 0 included
  const size_t sectionLength = data[1] % 8;
  const size_t keyLength = data[2] % 8;
  data += 3;
  size -= 3;
  if (sectionLength + keyLength > size) return 0;
  const std::string section(reinterpret_cast<const char*>(data), sectionLength);
  const std::string key(reinterpret_cast<const char*>(data + sectionLength), keyLength);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  static const char kDefault[] =
      "\x01"
      "default"
      "\x02";
  std::vector<char> out(outSize);  // exactly the size given, so an overrun is caught
  const uint32_t count = qv::GetProfileStringFromText(text.data(), text.size(), section.c_str(), key.c_str(),
                                                      kDefault, out.empty() ? nullptr : out.data(), outSize);
  if (outSize == 0) {
    if (count != 0) std::abort();
    return 0;
  }
  if (count >= outSize || out[count] != '\0' || std::strlen(out.data()) != count) std::abort();
  const std::string_view answer(out.data(), count);
  if (std::string_view(kDefault).substr(0, count) != answer && text.find(answer) == std::string_view::npos) {
    std::abort();
  }
  return 0;
}
