// The resource loader of "bndl" members: a bundle that names another bundle opens it as a nested
// bundle, ready when that one has no pending requests and is complete or failed.
//
// A bundle is never opened as a member of itself, directly or through other bundles: while a
// bundle starts its members (BundleLoaderParentScope) the loader refuses a bundle that is the
// parent or already holds it through its members (CResourceBundle::Reaches), and logs the
// refusal. Since every member link is checked when it is made, however the bundles of a cycle
// are opened and in whatever order they complete, the link that would close it is refused.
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
