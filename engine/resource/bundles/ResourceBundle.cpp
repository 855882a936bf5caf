// A bundle's life on the main thread: opens and closes, the patch overlay, unloading, completeness
// and what it reports of its contents.

#include "engine/resource/bundles/ResourceBundle.h"

#include <algorithm>
#include <utility>

#include "engine/core/string/Strings.h"
#include "engine/resource/bundles/BundleCollection.h"
#include "engine/resource/bundles/BundleLoader.h"
#include "engine/resource/bundles/ZTBundleMgr.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceHandle.h"
#include "engine/resource/core/ResourceLoader.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/files/FileMgr.h"

namespace qv {

namespace {

// Joined with the bundle's own name to look for an overlay, so a bundle named "menu" looks for
// "Patch\menu".
constexpr char kPatchPrefix[] = "Patch\\";

}  // namespace

CResourceBundle::CResourceBundle(const char* name, bool isPatch) : name_(name), isPatch_(isPatch) {}

// Drops one reference. The last one ends the bundle in a fixed order: the manager and its
// listeners are told while the object is still whole, the collection forgets it so that no later
// find returns it, and only then is it deleted.
void CResourceBundle::Release() {
  // fetch_sub gives the count before the subtraction, so 1 means this was the last reference.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  GetResourceBundleMgr().OnBundleClosed(this);
  GetBundleCollection().Unlink(this);
  delete this;
}

int CResourceBundle::GetState() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return state_;
}

void CResourceBundle::SetState(int state) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  state_ = state;
}

uint16_t CResourceBundle::GetOpenCount() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return openCount_;
}

CResourceBundle* CResourceBundle::GetPatch() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return patch_;
}

// Each call takes a reference and an open, which one Close gives back. Only the step from 0 to 1
// opens the patch and requests the load; a second open just raises the count to 2.
void CResourceBundle::Open() {
  AddRef();
  bool first = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    first = ++openCount_ == 1;
    // A load still running for an earlier open compares this number with the one it started with
    // and drops its work when they differ.
    if (first) ++generation_;
  }
  if (!first) return;
  // The patch is opened before this bundle's own load is requested, so it is read first.
  if (!isPatch_) {
    const std::string patchName = std::string(kPatchPrefix) + name_;
    if (GetFileMgr().FileExists(patchName.c_str())) {
      // A patch is created with isPatch set, so its own Open looks for no further overlay.
      if (CResourceBundle* patch = GetBundleCollection().FindOrCreate(patchName.c_str(), true)) {
        patch->Open();
        // Locked only to store the pointer, so this bundle's lock is not held while the patch
        // opens.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        patch_ = patch;
      }
    }
  }
  GetResourceMgr().RequestBundleLoad(this);
}

// Undoes one Open. The last close, from 1 to 0, also closes the patch and unloads; earlier ones
// only lower the count and drop a reference.
void CResourceBundle::Close() {
  bool last = false;
  CResourceBundle* patch = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (openCount_ == 0) return;  // not open: no open's reference to give back
    last = --openCount_ == 0;
    if (last) {
      ++generation_;
      // Taken out under the lock, so this overlay is closed and released once only.
      patch = std::exchange(patch_, nullptr);
    }
  }
  if (last) {
    if (patch != nullptr) {
      patch->Close();
      // Close gave back the reference of the patch's Open; this one gives back the reference from
      // FindOrCreate.
      patch->Release();
    }
    Unload();
  }
  // Gives back the reference from Open and may delete this object, so nothing may follow it.
  Release();
}

// Empties the bundle under the lock but gives the contents back outside it, since releasing
// members can reach other bundles.
void CResourceBundle::Unload() {
  Contents taken;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    state_ = kUnloaded;
    // The swap moves whole vectors and keeps their buffers, so the name pointers in members and
    // the label stay valid inside taken.
    std::swap(taken, contents_);
    // Lets the load of a later open install again; Load returns early while this is set.
    installed_ = false;
    firstMember_ = 0;
    firstEmbedded_ = 0;
  }
  // Requests and entries of this bundle are withdrawn before anything of it is given back.
  GetResourceMgr().ForgetBundle(this);
  GiveBack(taken);
}

void CResourceBundle::GiveBack(Contents& contents) {
  for (ResourceHandle* handle : contents.embedded) {
    // The lock goes first, while the bundle's own reference still keeps the handle alive.
    handle->Unlock();
    handle->Release();
  }
  for (Member& member : contents.members) {
    // An empty item was never started, and its loader may be null too.
    if (member.item != nullptr) member.loader->Release(member.item);
  }
  contents = Contents{};
}

// Polled until true. The two cursors remember how far the checks have got: if embedded handle 2 of
// 5 is not loaded, firstEmbedded_ stays at 2 and the next call starts there. Members are looked at
// only once all embedded handles are loaded.
bool CResourceBundle::IsComplete() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A member that leads back here (a cycle that slipped through) does not block itself.
  if (checkingComplete_) return true;
  if (state_ != kLoaded) return false;
  // The lock is held for the whole check, so only a nested call on the same thread can see this
  // flag set.
  checkingComplete_ = true;
  bool complete = true;
  std::vector<ResourceHandle*>& embedded = contents_.embedded;
  while (firstEmbedded_ < embedded.size()) {
    ResourceHandle* handle = embedded[firstEmbedded_];
    if (handle == nullptr || !handle->IsLoaded()) {
      complete = false;
      break;
    }
    ++firstEmbedded_;
  }
  std::vector<Member>& members = contents_.members;
  while (complete && firstMember_ < members.size()) {
    const Member& member = members[firstMember_];
    // A member without an item counts as done; otherwise one name that no loader could start would
    // keep the bundle incomplete forever.
    if (member.item != nullptr && !member.loader->IsReady(member.item)) {
      complete = false;
      break;
    }
    ++firstMember_;
  }
  checkingComplete_ = false;
  return complete;
}

uint32_t CResourceBundle::CountItemsLocked() const {
  return static_cast<uint32_t>(std::count_if(contents_.members.begin(), contents_.members.end(),
                                             [](const Member& m) { return m.item != nullptr; }));
}

// Counts members that have an item plus all embedded handles, and adds up sizes only for those
// already loaded. Any out pointer may be null; unless the bundle is loaded the others receive 0
// and the result is false.
bool CResourceBundle::GetCounts(uint32_t* members, uint32_t* loaded, uint32_t* bytes) {
  uint32_t m = 0, l = 0, b = 0;
  bool ok = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (state_ == kLoaded) {
      ok = true;
      for (const Member& member : contents_.members) {
        if (member.item == nullptr) continue;
        ++m;
        if (member.loader->IsLoaded(member.item)) {
          ++l;
          uint32_t size = 0;
          if (member.loader->GetSize(member.item, &size)) b += size;
        }
      }
      for (ResourceHandle* handle : contents_.embedded) {
        ++m;
        if (handle->IsLoaded()) {
          ++l;
          b += handle->GetDataSize();
        }
      }
    }
  }
  if (members != nullptr) *members = m;
  if (loaded != nullptr) *loaded = l;
  if (bytes != nullptr) *bytes = b;
  return ok;
}

// The text lives in the contents, so the pointer is good only until the bundle unloads.
const char* CResourceBundle::GetLabel() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return contents_.label;
}

// Items are numbered over the members that have an item, then the embedded handles. With members
// A, an empty one and B, and one embedded E, index 2 drops to 1 at A and to 0 at B, and so picks
// embedded[0], which is E.
const char* CResourceBundle::GetItemName(uint32_t index) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (state_ != kLoaded) return "";
  for (const Member& member : contents_.members) {
    if (member.item == nullptr) continue;
    if (index == 0) return member.name;
    --index;
  }
  return index < contents_.embedded.size() ? contents_.embedded[index]->GetName() : "";
}

// Uses the same numbering as GetItemName, so one index means the same item in both. A member that
// is not loaded, or has no known size, gives 0.
uint32_t CResourceBundle::GetItemSize(uint32_t index) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (state_ != kLoaded) return 0;
  for (const Member& member : contents_.members) {
    if (member.item == nullptr) continue;
    if (index == 0) {
      uint32_t size = 0;
      if (!member.loader->IsLoaded(member.item) || !member.loader->GetSize(member.item, &size)) return 0;
      return size;
    }
    --index;
  }
  return index < contents_.embedded.size() ? contents_.embedded[index]->GetDataSize() : 0;
}

// Returns copies, which outlive an unload, and includes members that have no item.
std::vector<std::string> CResourceBundle::GetMemberNames() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<std::string> names;
  for (const Member& member : contents_.members) names.emplace_back(member.name);
  return names;
}

bool CResourceBundle::Reaches(const CResourceBundle& target) {
  // Depth first over the member bundles of loaded bundles (main thread, where members are
  // installed and given back, so the pointers stay valid between the locks).
  std::vector<CResourceBundle*> visited;
  std::vector<CResourceBundle*> next{this};
  IResourceLoader* const bundleLoader = GetBundleLoader();
  while (!next.empty()) {
    CResourceBundle* bundle = next.back();
    next.pop_back();
    if (bundle == &target) return true;
    // Two members may share a nested bundle; it is expanded once.
    if (std::find(visited.begin(), visited.end(), bundle) != visited.end()) continue;
    visited.push_back(bundle);
    std::lock_guard<std::recursive_mutex> guard(bundle->lock_);
    for (const Member& member : bundle->contents_.members) {
      // The cast relies on the bundle loader's items being CResourceBundle pointers, hence the
      // loader comparison before it.
      if (member.item != nullptr && member.loader == bundleLoader) next.push_back(static_cast<CResourceBundle*>(member.item));
    }
  }
  return false;
}

}  // namespace qv
