// The process ring with a real render thread for tests: a consumer thread (thread kind 2) that
// runs the ring from construction until Stop, and a gate that holds it inside one command, so a
// test can tell what waits for the render thread from what ran at once.
#pragma once

#include <atomic>
#include <thread>

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv::test {

// Posts one command on the process ring and kicks it, borrowing the producer side when the
// calling thread does not own it.
template <typename Write>
void PostOnProcessRing(Write write) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  const bool borrowed = !ring.IsProducer();
  if (borrowed) ring.ClaimProducer();
  write(ring);
  ring.Kick();
  if (borrowed) ring.ReleaseProducer();
}

class ProcessRenderThread {
 public:
  ProcessRenderThread() : ring_(GetRenderCommandQueue()) {
    ring_.SetSingleThreadMode(false);
    thread_ = std::thread([this] {
      CRenderCommandQueue::SetThreadKind(kThreadKindRender);
      while (ring_.ExecuteOne()) {
      }
    });
    id_ = thread_.get_id();
  }
  ~ProcessRenderThread() { Stop(); }
  ProcessRenderThread(const ProcessRenderThread&) = delete;
  ProcessRenderThread& operator=(const ProcessRenderThread&) = delete;

  // Runs everything posted, puts the ring back in single-thread mode and joins. The calling thread
  // keeps the producer side only when it owned it before.
  void Stop() {
    if (!thread_.joinable()) return;
    const bool owned = ring_.IsProducer();
    ring_.ClaimProducer();
    ring_.PostStop();
    thread_.join();
    if (!owned) ring_.ReleaseProducer();
  }
  std::thread::id Id() const { return id_; }

 private:
  CRenderCommandQueue& ring_;
  std::thread thread_;
  std::thread::id id_;
};

// Holds the render thread inside a posted command until Open.
class RenderGate {
 public:
  void Post() {
    PostOnProcessRing([this](CRenderCommandQueue& ring) { ring.PostCall(this, &RenderGate::Hold); });
  }
  void Open() {
    open_.store(true);
    open_.notify_all();
  }

 private:
  void Hold() { open_.wait(false); }

  std::atomic<bool> open_{false};
};

}  // namespace qv::test
