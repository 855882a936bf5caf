// Arbitrary text as the daemon's token file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/online/local/daemon/protocol/DaemonTokenFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::DaemonToken token;
  std::string error;
  if (qv::ParseDaemonToken(std::string_view(reinterpret_cast<const char*>(data), size), token, error)) {
    // What parses formats back to the same text.
    if (qv::FormatDaemonToken(token) != std::string_view(reinterpret_cast<const char*>(data), size)) __builtin_trap();
  }
  return 0;
}
