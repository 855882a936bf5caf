// Loaded object resources and the manager that publishes them (see ObjectResources.h).
#pragma once

#include <cstdint>

#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

struct ObjResListTag;
struct ObjResListenerTag;

// One loaded object resource. Worlds bound to it hold one use each; a released resource is going
// away and is freed by its loader once no world uses it.
class CObjRes : public ListNode<ObjResListTag> {
 public:
  static constexpr uint32_t kNameSize = 260;

  CObjRes() = default;
  // The name (cut to 259 characters) and its ComputeNameHash.
  explicit CObjRes(const char* name);
  CObjRes(const CObjRes&) = delete;
  CObjRes& operator=(const CObjRes&) = delete;

  void SetName(const char* name);
  const char* GetName() const { return name_; }
  uint32_t GetNameHash() const { return hash_; }

  bool IsReleased() const { return released_; }
  int32_t GetUseCount() const { return uses_; }
  void AddUse() { ++uses_; }
  void ReleaseUse() {
    if (uses_ > 0) --uses_;
  }

 private:
  friend class CObjResMgr;
  char name_[kNameSize] = {};
  uint32_t hash_ = 0;
  int32_t uses_ = 0;
  bool released_ = false;
};

// Told when an object resource is published and when it is released.
class IObjResListener : public ListNode<ObjResListenerTag> {
 public:
  virtual ~IObjResListener() = default;
  virtual void OnPublished(CObjRes* resource) = 0;
  virtual void OnReleased(CObjRes* resource) = 0;
};

class CObjResMgr {
 public:
  CObjResMgr() = default;
  ~CObjResMgr();
  CObjResMgr(const CObjResMgr&) = delete;
  CObjResMgr& operator=(const CObjResMgr&) = delete;

  // A listener may remove itself (and only itself) from inside a notification.
  void AddListener(IObjResListener* listener);
  void RemoveListener(IObjResListener* listener);

  // Joins the published resources (leaving any list it was in) and tells every listener.
  void Publish(CObjRes* resource);
  // Tells every listener, then leaves the published list and is marked released (going away).
  void Release(CObjRes* resource);
  // Forgets a released resource (its loader frees it).
  void Forget(CObjRes* resource);

  // The published resource with this name hash, or null.
  CObjRes* FindByHash(uint32_t hash) const;

 private:
  IntrusiveList<CObjRes, ObjResListTag> published_;
  IntrusiveList<CObjRes, ObjResListTag> released_;
  IntrusiveList<IObjResListener, ObjResListenerTag> listeners_;
};

// The process-wide manager.
CObjResMgr& GetObjResMgr();

}  // namespace qv
