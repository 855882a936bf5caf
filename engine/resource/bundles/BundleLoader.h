// The resource loader of "bndl" members: a bundle that names another bundle opens it as a nested
// bundle, ready when that one has no pending requests and is complete or failed.
//
// A bundle is never opened as a member of itself, directly or through other bundles: while a
// bundle starts its members (BundleLoaderParentScope) the loader refuses a name that is the
// bundle's own or one of the bundles above it, and logs the refusal.
//
// Threads: main thread only, like every resource loader.
#pragma once

namespace qv {

class CResourceBundle;
class IResourceLoader;

IResourceLoader* GetBundleLoader();

// While it lives, bundles the loader opens are members of `parent`.
class BundleLoaderParentScope {
 public:
  explicit BundleLoaderParentScope(CResourceBundle& parent);
  ~BundleLoaderParentScope();
  BundleLoaderParentScope(const BundleLoaderParentScope&) = delete;
  BundleLoaderParentScope& operator=(const BundleLoaderParentScope&) = delete;

 private:
  CResourceBundle* previous_;
};

}  // namespace qv
