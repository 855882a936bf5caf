// Loading world bytes the way the "wldclnt" handler's load does, for the world client tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/render/worldclient/WorldClientStore.h"

namespace qv::test {

struct WorldClientDestroyer {
  void operator()(CWorldClientData* data) const { WorldClientStore::Destroy(data); }
};
using WorldClientPtr = std::unique_ptr<CWorldClientData, WorldClientDestroyer>;

inline WorldClientPtr LoadWorldClient(const std::vector<uint8_t>& bytes, const char** why = nullptr) {
  static const uint8_t kNothing = 0;
  StreamInPtr stream(
      CreateMemoryStreamIn(bytes.empty() ? &kNothing : bytes.data(), static_cast<uint32_t>(bytes.size())));
  if (stream == nullptr) return nullptr;
  return WorldClientPtr(WorldClientStore::Read(*stream, why));
}

}  // namespace qv::test
