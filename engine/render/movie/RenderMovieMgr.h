// The movie manager ("IRenderMovieMgr.Default") as the engine client hands it to the game module,
// and as shader parameters naming a movie reach it.
//
// Threads: main thread, except where an operation says otherwise.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/params/TextureSources.h"

namespace qv {

inline constexpr char kRenderMovieMgrName[] = "IRenderMovieMgr.Default";

// The movie manager's operations keep their order: the sound set-up comes before OpenMovie when
// it arrives, the lookups and playback controls after it.
class IRenderMovieMgr : public IBaseInterface {
 public:
  // A new open movie of the "vid" resource `name` with one reference for the caller; null when it
  // cannot be made. `flags`: 2 mipmapped plane textures, 4 never skip frames, 8 play once,
  // 0x80 start paused. Also called on the render thread (a shader parameter naming a movie).
  virtual IRenderMovie* OpenMovie(const char* name, uint32_t flags) = 0;
};

}  // namespace qv
