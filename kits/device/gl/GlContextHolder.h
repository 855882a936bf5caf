// Who holds the device's GL context, and the GL objects waiting for the holder to delete them.
//
// A GL context is current on at most one thread. The device's rule: the thread that last
// acquired the context holds it until it releases it (IDevice::ReleaseThreadContext), or until
// the device ends. A call that needs GL acquires the context when nobody holds it; when another
// thread holds it, work that can wait (uploads, deletions, mipmap builds) waits for the holder,
// and work that cannot (draws, clears, copies, presents, queries, program links) is refused.
// Creating resources, locking CPU copies and setting state never need the context.
//
// The engine's sequence: the main thread creates the device, which lets go of the context at the
// end of creation; the render thread takes it at its first GL call and keeps it; meanwhile the
// game thread makes and locks Managed resources without it (objects released there queue their
// GL names, which the holder deletes at its next call); the render thread gives it up
// (ReleaseThreadContext) before it ends; the main thread takes it back for teardown. A reset on
// the main thread while the render thread idles is descriptor work and needs no hand-off.
//
// Every method is called under the device's lock.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "kits/device/gl/GlApi.h"
#include "kits/device/gl/GlContext.h"

namespace devicekit::gl {

enum class GlObjectKind : uint8_t {
  Texture,
  Renderbuffer,
  Buffer,
  Framebuffer,
  VertexArray,
  Program,
  Query,
  Sampler,
  Sync,
};

class CContextHolder {
 public:
  // The context is current on the calling thread, which holds it.
  explicit CContextHolder(std::unique_ptr<CGlContext> context);
  ~CContextHolder();
  CContextHolder(const CContextHolder&) = delete;
  CContextHolder& operator=(const CContextHolder&) = delete;

  CGlContext& Context() { return *context_; }

  // The calling thread holds the context: the last to acquire it, even when another context was
  // made current on it since (Acquire makes ours current again).
  bool HeldByCaller() const { return holder_ == std::this_thread::get_id(); }
  bool HeldByNobody() const { return holder_ == std::thread::id(); }
  // True when the calling thread holds the context afterwards (it held it, or took it because
  // nobody did). Pending deletions run then.
  bool Acquire();
  // The calling thread lets go (nothing when it does not hold the context).
  void Release();

  // Deletes at once when the caller holds the context, else queues for the holder.
  void Delete(GlObjectKind kind, GLuint name);
  void DeleteSync(GLsync sync);
  // Runs the queued deletions (the caller holds the context).
  void DrainDeletions();
  bool HasPendingDeletions() const { return !pending_.empty(); }

 private:
  struct Pending {
    GlObjectKind kind;
    GLuint name;
    GLsync sync;
  };
  static void DeleteNow(const Pending& pending);
  // Makes our context current on the calling thread again when another one took its place.
  bool MakeOursCurrent();
  // Deletes at once in our context when the caller holds it, else queues.
  void Queue(const Pending& pending);

  std::unique_ptr<CGlContext> context_;
  std::thread::id holder_;
  std::vector<Pending> pending_;
};

}  // namespace devicekit::gl
