// The hardware report's display-memory text: any bytes parse to a byte count without reading past
// the text, the same every time; a text without a digit is 0; the count in megabytes never wraps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/render/hardware/DisplayMemory.h"
#include "engine/render/hardware/HardwareReport.h"
#include "fuzz/common/FuzzCheck.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const uint64_t bytes = qv::ParseDisplayMemoryText(text);
  // The same text parses to the same count.
  Check(qv::ParseDisplayMemoryText(text) == bytes);
  // No digit, no memory.
  if (text.find_first_of("0123456789") == std::string_view::npos) Check(bytes == 0);
  // Megabytes round to nearest and never wrap.
  const uint32_t megabytes = qv::BytesToMegabytes(bytes);
  Check(megabytes == UINT32_MAX || (megabytes >= bytes / 1048576 && megabytes <= bytes / 1048576 + 1));
  return 0;
}
