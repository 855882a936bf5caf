/*
 * Keeps one list of bundles, searched by name, and a queue of references waiting to be given back.
 * The list holds plain pointers and no reference of its own, so a bundle must be unlinked before
 * it is destroyed. QueueRelease stores a reference and FlushReleased later drops it.
 */
#include "engine/resource/bundles/BundleCollection.h"

#include <algorithm>
#include <utility>

#include "engine/core/string/Strings.h"
#include "engine/resource/bundles/ResourceBundle.h"

namespace qv {

CResourceBundle* CBundleCollection::FindOrCreate(const char* name, bool isPatch) {
  if (name == nullptr || *name == '\0') return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  for (CResourceBundle* bundle : bundles_) {
    if (StrICompare(bundle->GetName(), name) == 0) {
      bundle->AddRef();
      return bundle;
    }
  }
  auto* bundle = new CResourceBundle(name, isPatch);
  bundles_.push_back(bundle);
  return bundle;
}

CResourceBundle* CBundleCollection::OpenBundle(const char* name) {
  CResourceBundle* bundle = FindOrCreate(name, false);
  if (bundle != nullptr) bundle->Open();
  return bundle;
}

void CBundleCollection::Unlink(CResourceBundle* bundle) {
  std::lock_guard<std::mutex> guard(lock_);
  std::erase(bundles_, bundle);
}

void CBundleCollection::QueueRelease(CResourceBundle* bundle) {
  std::lock_guard<std::mutex> guard(lock_);
  releases_.push_back(bundle);
}

void CBundleCollection::FlushReleased() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    std::swap(releases_, swap_);
  }
  // Done without the lock, since a last release calls Unlink, which takes the same non-recursive
  // mutex. A bundle queued meanwhile waits for the next flush.
  for (CResourceBundle* bundle : swap_) bundle->Release();
  swap_.clear();
}

size_t CBundleCollection::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return bundles_.size();
}

CBundleCollection& GetBundleCollection() {
  static CBundleCollection collection;
  return collection;
}

}  // namespace qv
