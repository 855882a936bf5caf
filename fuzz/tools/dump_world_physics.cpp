// qv-dump's view of world collision data over hostile sub-resources: the engine's loader, then the
// JSON of what it accepted, the shape set shown field by field as the shape stream holds it.
// Beyond never crashing, leaking or reading out of bounds: the JSON is one complete object, and
// every shape the engine's factory made is shown whole (the dump reads exactly the bytes the
// factory read, never leaving any unshown).
#include <cstdint>
#include <string>

#include "engine/core/stream/Stream.h"
#include "fuzz/common/FuzzCheck.h"
#include "tools/dump/ContentDumps.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  qv::tools::LoadedWorldPhysics loaded;
  std::string error;
  if (!qv::tools::LoadWorldPhysics(*stream, loaded, error)) {
    Check(!error.empty() && loaded.data == nullptr);
    return 0;
  }
  qv::tools::JsonWriter out;
  qv::tools::WriteWorldPhysicsJson(loaded, out);
  const std::string& text = out.Text();
  Check(text.size() >= 2 && text.compare(text.size() - 2, 2, "}\n") == 0);
  // As a key: a quote, the word, a quote and a colon. A string value never holds that run (its
  // quotes are escaped, and a value is never followed by a colon), so a name cannot fake it.
  Check(text.find("\"unshownBytes\": ") == std::string::npos);
  return 0;
}
