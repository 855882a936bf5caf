// The loaded object of a "tex" resource as the user interface reads it: the texture's pixels and
// size. The renderer's texture kind makes these; the user-interface manager binds them to kit
// images through the renderer's user-interface texture manager. Main thread.
#pragma once

#include <cstdint>

namespace qv {

struct TextureResource {
  const void* data = nullptr;
  uint32_t dataSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace qv
