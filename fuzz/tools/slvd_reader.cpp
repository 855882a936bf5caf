// The independent static-light-volume reader (tools/slvd) over hostile files. Beyond never
// crashing, leaking or reading out of bounds: a refusal says why, and an accepted file accounts
// for every byte (the header and one 72-byte record per grid point) and has a point along each axis.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/common/FuzzCheck.h"
#include "tools/slvd/SlvdReader.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::tools::slvd::File file;
  std::string error;
  if (!qv::tools::slvd::ReadFile(std::span<const uint8_t>(data, size), file, error)) {
    Check(!error.empty());
    return 0;
  }
  Check(file.version == 1);
  Check(file.x != 0 && file.y != 0 && file.z != 0);
  Check(uint64_t{file.x} * file.y * file.z == file.records.size());
  Check(20 + file.records.size() * 72 == size);
  return 0;
}
