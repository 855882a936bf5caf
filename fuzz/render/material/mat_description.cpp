// A qv-material description from arbitrary text: whatever the tool builds must read back in the
// engine with one entry per parameter it described (same keys), and the effect it named.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/material/Material.h"
#include "engine/resource/core/HandleTable.h"
#include "fuzz/common/FuzzCheck.h"
#include "tools/material/MaterialDescription.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::tools::MaterialContent content;
  std::string error;
  if (!qv::tools::BuildMaterialContent(text, content, error)) {
    Check(!error.empty());
    return 0;
  }
  std::vector<uint8_t> bytes;
  const bool built = qv::tools::BuildMaterial(text, nullptr, bytes, error);
  if (!built) {
    // Only texture names long enough to push values past the 16-bit offsets are refused here.
    Check(!error.empty());
    return 0;
  }
  std::vector<uint32_t> keys;
  for (const qv::tools::MaterialParameter& parameter : content.parameters) {
    keys.push_back(static_cast<uint32_t>(parameter.type) << 28 |
                   (qv::ComputeNameHash(parameter.name.c_str()) & 0x0FFFFFFF));
  }
  std::sort(keys.begin(), keys.end());
  {
    qv::CMaterialBinding material;
    qv::IStreamIn* stream = qv::CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Check(material.Read(*stream));
    stream->Release();
    Check(material.GetEntryCount() == keys.size());
    for (uint32_t i = 0; i < material.GetEntryCount(); ++i) Check(material.GetEntries()[i].key == keys[i]);
    Check(material.GetDefaultEffectHash() ==
          (content.effectName.empty() ? 0u : qv::ComputeNameHash(content.effectName.c_str())));
  }
  Check(qv::CountResourceHandles() == 0);
  return 0;
}
