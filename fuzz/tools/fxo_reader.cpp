// The independent ".fxo" reader (tools/fxoread) over hostile files: the container, then its
// payload. Beyond never crashing, leaking or reading out of bounds: a refusal says why; an
// accepted container of version 4 accounts for every byte (header, annotations, size word and
// payload), and one of version 3 for every byte once its payload is counted as the rest.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/common/FuzzCheck.h"
#include "tools/fxoread/FxoContainerReader.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  qv::tools::fxo::Container container;
  std::string error;
  if (!qv::tools::fxo::ReadContainer(file, container, error)) {
    Check(!error.empty());
  } else {
    size_t counted = 26 + (container.version == 4 ? 4 : 0) + container.payload.size();
    for (const qv::tools::fxo::ContainerAnnotation& a : container.annotations) counted += 5 + a.name.size() + a.value.size();
    Check(counted == size);
  }
  // The payload decoder reads the same bytes as a payload too, to reach it without a container.
  qv::tools::fxo::Payload payload;
  error.clear();
  if (!qv::tools::fxo::ReadPayload(file, payload, error)) Check(!error.empty());
  return 0;
}
