// The renderer's further services as the engine client hands them to the game module, each
// registered under its own name beside "IRenderer.Default". None is registered yet: their
// operations arrive with the renderer's drawing services, and until then the client's getters
// answer null.
//
// Threads: main thread only.
#pragma once

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

inline constexpr char kRenderCustomDrawName[] = "IRenderCustomDraw.Default";
inline constexpr char kRenderTextureMgrName[] = "IRenderTextureMgr.Default";
inline constexpr char kRenderMovieMgrName[] = "IRenderMovieMgr.Default";
inline constexpr char kRenderDrawPrimName[] = "IRenderDrawPrim.Default";

class IRenderCustomDraw : public IBaseInterface {};
class IRenderTextureMgr : public IBaseInterface {};
class IRenderMovieMgr : public IBaseInterface {};
class IRenderDrawPrim : public IBaseInterface {};

}  // namespace qv
