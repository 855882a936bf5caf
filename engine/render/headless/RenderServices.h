// The renderer's further services as the engine client hands them to the game module, each
// registered under its own name beside "IRenderer.Default". None is registered yet: their
// operations arrive with the renderer's drawing services, and until then the client's getters
// answer null.
//
// Threads: main thread only, except where an operation says otherwise.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

class IRenderMovie;

inline constexpr char kRenderCustomDrawName[] = "IRenderCustomDraw.Default";
inline constexpr char kRenderTextureMgrName[] = "IRenderTextureMgr.Default";
inline constexpr char kRenderMovieMgrName[] = "IRenderMovieMgr.Default";
inline constexpr char kRenderDrawPrimName[] = "IRenderDrawPrim.Default";

class IRenderCustomDraw : public IBaseInterface {};
class IRenderTextureMgr : public IBaseInterface {};
// The movie manager's operations keep their order: the sound set-up comes before OpenMovie when
// it arrives, the lookups and playback controls after it.
class IRenderMovieMgr : public IBaseInterface {
 public:
  // A new open movie of the "vid" resource `name` with one reference for the caller; null when it
  // cannot be made. `flags`: 2 mipmapped plane textures, 4 never skip frames, 8 play once,
  // 0x80 start paused. Also called on the render thread (a shader parameter naming a movie).
  virtual IRenderMovie* OpenMovie(const char* name, uint32_t flags) = 0;
};
class IRenderDrawPrim : public IBaseInterface {};

}  // namespace qv
