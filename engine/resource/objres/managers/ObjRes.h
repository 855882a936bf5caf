// Loaded object resources and the manager that publishes them to the object managers (see
// ObjectResources.h for the whole contract).
#pragma once

#include <cstdint>

#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

class CResourceType;
class CObjResMgr;

struct ObjResListTag;
struct ObjResListenerTag;

// One loaded object resource: its name, its sub-resources (one per record of the file, in record
// order) and the uses the worlds bound to it hold.
class CObjRes : public ListNode<ObjResListTag> {
 public:
  static constexpr uint32_t kNameSize = 260;

  // One record of the file: the handler of its type (a counted reference, null for a record that
  // was skipped) and the object it loaded (null when skipped or when its load failed).
  struct SubResource {
    CResourceType* type = nullptr;
    void* data = nullptr;
  };

  // Room for `subResourceCount` records, all skipped until SetSubResource fills them.
  CObjRes(uint32_t value, uint32_t subResourceCount);
  // Gives back whatever the sub-resources still hold: finalised data is destroyed, data that was
  // never finalised is discarded, and the handler references are dropped.
  ~CObjRes();
  CObjRes(const CObjRes&) = delete;
  CObjRes& operator=(const CObjRes&) = delete;

  // Takes over the handler reference. Loader thread, before finalisation.
  void SetSubResource(uint32_t index, CResourceType* type, void* data);
  uint32_t GetSubResourceCount() const { return subCount_; }
  const SubResource& GetSubResource(uint32_t index) const { return subs_[index]; }

  // The name (cut to 259 characters) and its ComputeNameHash.
  void SetName(const char* name);
  const char* GetName() const { return name_; }
  uint32_t GetNameHash() const { return hash_; }
  // The file's stored value (the world's version id in replication).
  uint32_t GetValue() const { return value_; }
  uint64_t GetByteSize() const { return byteSize_; }

  // Released: the resource manager let go of it; it is going away and is freed once no world
  // uses it.
  bool IsReleased() const { return released_; }
  bool IsPublished() const { return published_; }
  int32_t GetUseCount() const { return uses_; }
  void AddUse() { ++uses_; }
  void ReleaseUse() {
    if (uses_ > 0) --uses_;
  }

 private:
  friend class CObjResMgr;
  // Finalises every sub-resource under the resource's name, in record order.
  void FinalizeSubResources();

  char name_[kNameSize] = {};
  uint32_t hash_ = 0;
  SubResource* subs_ = nullptr;
  uint32_t subCount_ = 0;
  uint64_t byteSize_ = 0;
  int32_t uses_ = 0;
  uint32_t value_ = 0;
  bool released_ = false;
  bool published_ = false;  // its sub-resources were finalised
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
  // Frees everything it still holds (process exit).
  ~CObjResMgr();
  CObjResMgr(const CObjResMgr&) = delete;
  CObjResMgr& operator=(const CObjResMgr&) = delete;

  // Registers / removes the "objres" resource type (finalisation queue 0). Engine client start-up
  // and termination.
  static bool RegisterType();
  static bool UnregisterType();

  // A listener may remove itself (and only itself) from inside a notification.
  void AddListener(IObjResListener* listener);
  void RemoveListener(IObjResListener* listener);

  // A finalised object resource waits here for the next Update ("objres" finalisation).
  void AddPending(CObjRes* resource);
  // Publishes the pending resources (a reload waits while its old version is still on the
  // released list): sub-resources finalised in record order, then every listener told.
  void Update();
  // The resource manager let go of it: listeners told (when it was published), then it joins the
  // released list, marked released.
  void Release(CObjRes* resource);
  // Frees every released resource that no world uses any more.
  void FreeUnused();

  // The published resource with this name hash, or null.
  CObjRes* FindByHash(uint32_t hash) const;

  bool HasPending() const { return !pending_.IsEmpty(); }
  bool HasReleased() const { return !released_.IsEmpty(); }

 private:
  IntrusiveList<CObjRes, ObjResListTag> published_;
  IntrusiveList<CObjRes, ObjResListTag> released_;
  IntrusiveList<CObjRes, ObjResListTag> pending_;
  IntrusiveList<IObjResListener, ObjResListenerTag> listeners_;
};

// The process-wide manager, built on first use.
CObjResMgr& GetObjectMgrRegistry();

}  // namespace qv
