#include "engine/resource/objres/managers/ObjRes.h"

#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/core/ResourceType.h"
#include "engine/resource/objres/managers/ObjList.h"
#include "engine/resource/objres/managers/ObjProps.h"

namespace qv {

CObjRes::CObjRes(uint32_t value, uint32_t subResourceCount)
    : subs_(subResourceCount > 0 ? new SubResource[subResourceCount] : nullptr),
      subCount_(subResourceCount),
      byteSize_(sizeof(CObjRes) + uint64_t{subResourceCount} * sizeof(SubResource)),
      value_(value) {}

CObjRes::~CObjRes() {
  for (uint32_t i = 0; i < subCount_; ++i) {
    SubResource& sub = subs_[i];
    if (sub.type == nullptr) continue;
    if (sub.data != nullptr) {
      // Only finalised data may be destroyed: it may sit in a manager. Data that never got that far
      // is the loader's and is discarded.
      if (published_) {
        sub.type->Destroy(sub.data);
      } else {
        sub.type->Discard(sub.data);
      }
    }
    sub.type->Release();
  }
  delete[] subs_;
}

void CObjRes::SetSubResource(uint32_t index, CResourceType* type, void* data) {
  if (index >= subCount_) {
    if (type != nullptr) {
      if (data != nullptr) type->Discard(data);
      type->Release();
    }
    return;
  }
  subs_[index] = SubResource{type, data};
}

void CObjRes::SetName(const char* name) {
  StrCopy(name_, name != nullptr ? name : "", kNameSize);
  hash_ = ComputeNameHash(name_, 0);
}

void CObjRes::FinalizeSubResources() {
  published_ = true;
  for (uint32_t i = 0; i < subCount_; ++i) {
    SubResource& sub = subs_[i];
    if (sub.type == nullptr || sub.data == nullptr) continue;
    // A sub-resource keeps its object whatever finalisation answers: a list whose property
    // database is missing is simply not entered in its manager, and is destroyed with the rest.
    if (void* final = sub.type->Finalize(sub.data, name_)) sub.data = final;
    byteSize_ += sub.type->GetSize(sub.data);
  }
}

CObjResMgr::~CObjResMgr() {
  listeners_.UnlinkAll();
  for (auto* list : {&pending_, &published_, &released_}) {
    while (CObjRes* resource = list->First()) {
      IntrusiveList<CObjRes, ObjResListTag>::Remove(*resource);
      delete resource;
    }
  }
}

void CObjResMgr::AddListener(IObjResListener* listener) {
  if (listener != nullptr) listeners_.PushBack(*listener);
}

void CObjResMgr::RemoveListener(IObjResListener* listener) {
  if (listener != nullptr) IntrusiveList<IObjResListener, ObjResListenerTag>::Remove(*listener);
}

void CObjResMgr::AddPending(CObjRes* resource) {
  if (resource == nullptr) return;
  IntrusiveList<CObjRes, ObjResListTag>::Remove(*resource);
  pending_.PushBack(*resource);
}

void CObjResMgr::Update() {
  CObjRes* resource = pending_.First();
  while (resource != nullptr) {
    CObjRes* next = pending_.Next(*resource);
    bool oldStillHeld = false;
    for (const CObjRes& old : released_)
      oldStillHeld = oldStillHeld || old.GetNameHash() == resource->GetNameHash();
    if (!oldStillHeld) {
      IntrusiveList<CObjRes, ObjResListTag>::Remove(*resource);
      published_.PushBack(*resource);
      resource->FinalizeSubResources();
      for (IObjResListener* listener = listeners_.First(); listener != nullptr;) {
        IObjResListener* following = listeners_.Next(*listener);
        listener->OnPublished(resource);
        listener = following;
      }
    }
    resource = next;
  }
}

void CObjResMgr::Release(CObjRes* resource) {
  if (resource == nullptr || resource->released_) return;
  // Nobody was told of a resource that was never published: nobody is told it goes.
  if (resource->published_) {
    for (IObjResListener* listener = listeners_.First(); listener != nullptr;) {
      IObjResListener* following = listeners_.Next(*listener);
      listener->OnReleased(resource);
      listener = following;
    }
  }
  IntrusiveList<CObjRes, ObjResListTag>::Remove(*resource);
  released_.PushBack(*resource);
  resource->released_ = true;
}

void CObjResMgr::FreeUnused() {
  CObjRes* resource = released_.First();
  while (resource != nullptr) {
    CObjRes* next = released_.Next(*resource);
    if (resource->GetUseCount() == 0) {
      IntrusiveList<CObjRes, ObjResListTag>::Remove(*resource);
      delete resource;
    }
    resource = next;
  }
}

CObjRes* CObjResMgr::FindByHash(uint32_t hash) const {
  for (CObjRes& resource : published_) {
    if (resource.GetNameHash() == hash) return &resource;
  }
  return nullptr;
}

CObjResMgr& GetObjectMgrRegistry() {
  // The resources it frees at exit leave the list and property managers: those are built first so
  // that they are destroyed after it.
  GetObjListMgr();
  GetObjPropsMgr();
  static CObjResMgr manager;
  return manager;
}

}  // namespace qv
