/*
 * Moves object resources through two intrusive lists, published then released, and tells the
 * listeners at each step. The manager links resources and listeners but owns neither. FindByHash
 * searches published resources only, and Forget unlinks a resource before its loader frees it.
 */
#include "engine/resource/objres/ObjRes.h"

#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"

namespace qv {

CObjRes::CObjRes(const char* name) { SetName(name); }

void CObjRes::SetName(const char* name) {
  StrCopy(name_, name != nullptr ? name : "", kNameSize);
  // Hashes the stored copy, so a name cut to fit is looked up by its cut form.
  hash_ = ComputeNameHash(name_, 0);
}

CObjResMgr::~CObjResMgr() {
  published_.UnlinkAll();
  released_.UnlinkAll();
  listeners_.UnlinkAll();
}

void CObjResMgr::AddListener(IObjResListener* listener) {
  if (listener != nullptr) listeners_.PushBack(*listener);
}

void CObjResMgr::RemoveListener(IObjResListener* listener) {
  if (listener != nullptr) IntrusiveList<IObjResListener, ObjResListenerTag>::Remove(*listener);
}

void CObjResMgr::Publish(CObjRes* resource) {
  if (resource == nullptr) return;
  resource->released_ = false;
  published_.PushBack(*resource);
  // The resource is linked first, so a listener can already find it with FindByHash.
  for (IObjResListener& listener : listeners_) listener.OnPublished(resource);
}

void CObjResMgr::Release(CObjRes* resource) {
  if (resource == nullptr) return;
  // Listeners run before the move and the mark, so a published resource can still be found while
  // they let go of it.
  for (IObjResListener& listener : listeners_) listener.OnReleased(resource);
  released_.PushBack(*resource);
  resource->released_ = true;
}

void CObjResMgr::Forget(CObjRes* resource) {
  if (resource != nullptr) IntrusiveList<CObjRes, ObjResListTag>::Remove(*resource);
}

CObjRes* CObjResMgr::FindByHash(uint32_t hash) const {
  for (CObjRes& resource : published_) {
    if (resource.GetNameHash() == hash) return &resource;
  }
  return nullptr;
}

CObjResMgr& GetObjResMgr() {
  static CObjResMgr manager;
  return manager;
}

}  // namespace qv
