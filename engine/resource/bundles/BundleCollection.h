// CBundleCollection: every resource bundle the process has, once by name (ASCII case ignored),
// and the release list through which the loader thread gives bundles back to the main thread.
//
// Threads: FindOrCreate, Unlink, OpenBundle and FlushReleased on the main thread; QueueRelease on
// any thread (the loader's). One lock guards the bundles and the release list; nothing else is
// called under it.
#pragma once

#include <mutex>
#include <vector>

namespace qv {

class CResourceBundle;

class CBundleCollection {
 public:
  // The bundle of the name with a new reference, or a new bundle (reference count 1). Null for a
  // null or empty name.
  CResourceBundle* FindOrCreate(const char* name, bool isPatch);
  // FindOrCreate (not a patch), then one open: the caller owns the reference and the open.
  CResourceBundle* OpenBundle(const char* name);
  // The bundle's last release takes it out.
  void Unlink(CResourceBundle* bundle);
  // Takes over one reference, released by the next FlushReleased.
  void QueueRelease(CResourceBundle* bundle);
  // Releases every bundle queued so far (the engine client: every frame before finalising the
  // main queue, and at termination).
  void FlushReleased();
  size_t Count();

 private:
  std::mutex lock_;
  std::vector<CResourceBundle*> bundles_;
  std::vector<CResourceBundle*> releases_;
  std::vector<CResourceBundle*> swap_;
};

CBundleCollection& GetBundleCollection();

}  // namespace qv
