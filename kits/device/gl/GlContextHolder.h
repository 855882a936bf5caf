// Who holds the device's GL context, and the GL objects waiting for the holder to delete them.
//
// A GL context is current on at most one thread. The device's rule: the thread that last
// acquired the context holds it until it releases it (IDevice::ReleaseThreadContext), or until
// the device ends. A call that needs GL acquires the context when nobody holds it; when another
// thread holds it, work that can wait (uploads, deletions, mipmap builds) waits for the holder,
// and work that cannot (draws, clears, copies, presents) is refused. Creating resources, locking
// CPU copies and setting state never need the context.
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

  std::unique_ptr<CGlContext> context_;
  std::thread::id holder_;
  std::vector<Pending> pending_;
};

}  // namespace devicekit::gl
