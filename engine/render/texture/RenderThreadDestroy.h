// Ending the life of an object that must die on the render thread but whose last reference may
// go on any thread (texture references, parameter blocks): the caller hands over the object and
// the routine that destroys it.
//
// Contract
// - On the render thread (and, in single-thread mode, inside a command that a Kick runs inline)
//   the routine runs at once. Anywhere else it is posted on the process ring and published, so it
//   runs after every command already posted for the object.
// - A thread that does not own the ring's producer side borrows it for the one post (it waits
//   while another thread owns it, as every poster from a foreign thread does).
// - Nothing is lost: a post refused because a refused command of the caller was still waiting for
//   its Kick is retried once after that Kick; should it still fail the routine runs at once.
#pragma once

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {

template <typename T>
void DestroyOnRenderThread(T* object, void (*destroy)(T*)) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  if (ring.IsRenderThread()) {
    destroy(object);
    return;
  }
  const bool borrowed = !ring.IsProducer();
  if (borrowed) ring.ClaimProducer();
  bool posted = false;
  for (int attempt = 0; attempt < 2 && !posted; ++attempt) {
    ring.PostCall(destroy, object);
    // A failed Kick discards the refused command whole, ours with it.
    posted = ring.Kick();
  }
  if (borrowed) ring.ReleaseProducer();
  if (!posted) destroy(object);
}

}  // namespace qv
