// CResourceBundle: one open bundle file by name. It is read on the resource loader thread (its
// embedded resources loaded straight from it), completed on the main thread (its named members
// started through the resource loaders of their extensions, in archive and data-offset order), and
// reports complete once every member is ready. A bundle whose "Patch\<name>" exists opens that
// patch bundle with itself and closes it with itself.
//
// Life: counted (interlocked). Opens, the collection's finds, requests and finalisation entries
// hold references; the last release (main thread only: the loader hands its references to the
// collection's release list) tells the bundle manager, leaves the collection and deletes.
// State: 0 unloaded, 1 failed, 2 loading, 3 loaded. The generation moves on the first open and the
// last close; a load that sees it move abandons its work and installs nothing.
//
// Threads and locks: Open, Close, Complete, IsComplete, the counts and items: main thread. Load:
// loader thread; it reads without the lock and installs under it. The lock is re-entrant (member
// loaders and listeners may call back into the bundle); a bundle's lock comes before a member
// bundle's and before the resource manager's locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/resource/core/ResourceBundleInterface.h"

namespace qv {

class IResourceLoader;
class ResourceHandle;

class CResourceBundle final : public IResourceBundle {
 public:
  CResourceBundle(const char* name, bool isPatch);
  CResourceBundle(const CResourceBundle&) = delete;
  CResourceBundle& operator=(const CResourceBundle&) = delete;

  // ---- IResourceBundle ----
  void AddRef() override { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() override;
  const char* GetName() const override { return name_.c_str(); }
  void AddPendingRequest() override { pending_.fetch_add(1, std::memory_order_acq_rel); }
  void DropPendingRequest() override { pending_.fetch_sub(1, std::memory_order_acq_rel); }
  int32_t GetPendingRequests() const override { return pending_.load(std::memory_order_acquire); }
  int GetState() override;
  void SetState(int state) override;
  bool Load(IStreamIn& stream) override;
  void Complete() override;
  void Close() override;
  bool IsComplete() override;
  bool GetCounts(uint32_t* members, uint32_t* loaded, uint32_t* bytes) override;
  const char* GetLabel() override;
  const char* GetItemName(uint32_t index) override;
  uint32_t GetItemSize(uint32_t index) override;

  // One more open (and reference); the first requests the load, with the patch overlay's.
  void Open();
  bool IsPatch() const { return isPatch_; }
  int32_t GetRefCount() const { return refs_.load(std::memory_order_relaxed); }
  uint16_t GetOpenCount();
  // The patch overlay while open, else null.
  CResourceBundle* GetPatch();
  // Member names in the order their loads are started (loaded bundles only).
  std::vector<std::string> GetMemberNames();

  // Nested bundles: true when `target` is this bundle or a bundle this one holds as a member,
  // directly or through other members. A bundle is only ever made a member of another that this
  // answers false for, so the members of loaded bundles never form a cycle.
  bool Reaches(const CResourceBundle& target);

 private:
  struct Member {
    const char* name = nullptr;
    IResourceLoader* loader = nullptr;
    void* item = nullptr;
  };
  // What a load installs and an unload takes away.
  struct Contents {
    std::vector<char> nameBlock;             // names, with a NUL after the block
    std::vector<std::string> folderMembers;  // member names the folder listings gave
    std::vector<Member> members;
    std::vector<ResourceHandle*> embedded;   // each with a lock and an extra reference
    const char* label = "";
  };

  ~CResourceBundle() = default;
  void Unload();
  static void GiveBack(Contents& contents);
  // Members with an item.
  uint32_t CountItemsLocked() const;

  std::recursive_mutex lock_;
  std::atomic<int32_t> refs_{1};
  std::atomic<int32_t> pending_{0};
  const std::string name_;
  const bool isPatch_;
  CResourceBundle* patch_ = nullptr;
  uint16_t openCount_ = 0;
  uint8_t generation_ = 0;
  int state_ = kUnloaded;
  Contents contents_;
  size_t firstMember_ = 0;    // members below it are known to be ready
  size_t firstEmbedded_ = 0;  // embedded handles below it are known to be loaded
  bool checkingComplete_ = false;
  bool installed_ = false;  // a load of the current open has installed its contents
};

}  // namespace qv
