// Running a small routine on the render thread from any thread: at once on the render thread
// (or inside a command a Kick runs inline in single-thread mode), else posted on the process ring
// and published, after every command already posted.
//
// - A thread that does not own the ring's producer side borrows it for the one post (waiting while
//   another thread owns it, as every poster from a foreign thread does).
// - A post refused because a refused command of the caller still waited for its Kick is tried once
//   more after that Kick; answers false when it could not be posted (nothing ran).
#pragma once

#include <utility>

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {

template <typename T, typename... Params, typename... Args>
bool RunOnRenderThread(T* target, void (T::*routine)(Params...), Args... args) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  if (ring.IsRenderThread()) {
    (target->*routine)(args...);
    return true;
  }
  const bool borrowed = !ring.IsProducer();
  if (borrowed) ring.ClaimProducer();
  bool posted = false;
  for (int attempt = 0; attempt < 2 && !posted; ++attempt) {
    ring.PostCall(target, routine, args...);
    // A failed Kick discards the refused command whole, ours with it.
    posted = ring.Kick();
  }
  if (borrowed) ring.ReleaseProducer();
  return posted;
}

}  // namespace qv
