// "IResourceBundleMgr.Default": bundle records, listeners, per-frame polling and the links to the
// engine client's server link and the engine server's replication.

#include "engine/resource/bundles/ZTBundleMgr.h"

#include <algorithm>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/bundles/BundleCollection.h"
#include "engine/resource/bundles/ResourceBundle.h"
#include "engine/resource/core/ResourceBundleInterface.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/files/FileMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// Includes the closing NUL, so a record keeps at most 259 characters of a name.
constexpr size_t kRecordNameSize = 260;

// Both links are borrowed pointers, null while nothing is attached, and each use tests for that.
IBundleReadySink* g_readySink = nullptr;
IBundleReplication* g_replication = nullptr;

class CZTBundleMgr;
// Declared early because a record's Destroy and the hooks need the manager, whose object is
// defined further down.
CZTBundleMgr& Manager();

// One record per bundle key, with a plain count because it stays on the main thread. It starts
// with one reference, which belongs to whoever caused it to be made.
class CBundleRecord final : public IBundleRecord {
 public:
  CBundleRecord(const char* name, uint32_t hash) : hash_(hash) { StrCopy(name_, name, sizeof(name_)); }

  void AddRef() override { ++refs_; }
  void Release() override {
    // The test is for 0 or less because DropRef can leave a living record at 0; a Release after
    // that reaches -1 and must still destroy it.
    if (--refs_ <= 0) Destroy();
  }
  int32_t GetRefCount() const override { return refs_; }
  // Lowers the count without ever destroying the record, and stops at 0.
  void DropRef() override {
    if (refs_ > 0) --refs_;
  }
  void Destroy() override;

  int GetState() const override { return state_; }
  uint32_t GetNameHash() const override { return hash_; }
  const char* GetName() const override { return name_; }
  // Adds no reference: the pointer is good only while the record keeps its bundle.
  IResourceBundle* GetBundle() const override { return bundle_; }

  int32_t refs_ = 1;
  int state_ = kBundleRecordClosed;
  // Set by RequestBundle and null for a record that was only declared. The record owns an open and
  // a reference on it, which Destroy gives back.
  IResourceBundle* bundle_ = nullptr;
  uint32_t hash_;
  char name_[kRecordNameSize];
};

class CZTBundleMgr final : public IResourceBundleMgr {
 public:
  ~CZTBundleMgr() override {
    // Records still held at exit: the resource manager may be gone, so their bundles are left
    // alone; only the records go.
    for (CBundleRecord* record : records_) delete record;
    records_.clear();
  }

  const char* GetClassName() const override { return "CZTBundleMgr"; }
  void Init() override {}

  // Moves requested bundles on to ready. Each frame it asks every record that has a bundle and is
  // not yet ready for its status, and reports those that are complete or have failed.
  void Update() override {
    // A copy: a listener may add or release records.
    const std::vector<CBundleRecord*> records = records_;
    for (CBundleRecord* record : records) {
      // IsLinked comes first because a listener called for an earlier record may have destroyed
      // this one; the pointer may be followed only once it is found in the live list.
      if (!IsLinked(record) || record->state_ == kBundleRecordReady || record->bundle_ == nullptr) continue;
      const int status = StatusOf(record->bundle_);
      if (status == kBundleStatusFailed) {
        // Reported ready all the same: the server waits for the client to be done with it.
        GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                     "bundles: \"%s\" failed to load; it is reported ready anyway\n", record->name_);
        // Sets the record to ready, so the warning above is printed once per request and not every
        // frame.
        OnBundleReady(record->bundle_);
      } else if (status == kBundleStatusComplete) {
        OnBundleReady(record->bundle_);
      }
    }
  }

  void Term() override {}

  // Gives the caller a reference to the record of this name without opening the bundle. A new
  // record stays closed, and Update passes over it until RequestBundle gives it a bundle.
  IBundleRecord* DeclareBundle(const char* name) override {
    if (name == nullptr || *name == '\0') return nullptr;
    const uint32_t hash = ComputeBundleKey(name);
    if (CBundleRecord* record = FindByHash(hash)) {
      record->AddRef();
      return record;
    }
    CBundleRecord* record = MakeRecord(name, hash);
    if (g_replication != nullptr) g_replication->AddBundleToReplication(hash);
    return record;
  }

  bool ReleaseBundle(IBundleRecord* record) override {
    if (record == nullptr) return false;
    // The hash is read before the release below, which may delete the record.
    if (g_replication != nullptr) g_replication->RemoveBundleFromReplication(record->GetNameHash());
    record->Release();
    return true;
  }

  int ReleaseBundleState(IBundleRecord* record) override {
    if (record == nullptr) return kBundleRecordNew;
    // Read first, because Release may delete the record.
    const int state = record->GetState();
    record->Release();
    return state;
  }

  void AddListener(IBundleListener* listener) override {
    // A listener added twice is kept once, so it hears each event once.
    if (listener != nullptr && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
      listeners_.push_back(listener);
  }

  void RemoveListener(IBundleListener* listener) override { std::erase(listeners_, listener); }

  void NotifyListeners(IResourceBundle* bundle) override {
    ForEachListener([&](IBundleListener* l) { l->OnLoadRequested(bundle); });
  }

  // Reached from the last release of a bundle, before its deletion, so listeners may still read
  // from it. When a record's Destroy caused that release the record is already unlinked, and only
  // the listeners are told.
  void OnBundleClosed(IResourceBundle* bundle) override {
    if (CBundleRecord* record = FindByBundle(bundle)) record->state_ = kBundleRecordClosed;
    ForEachListener([&](IBundleListener* l) { l->OnClosed(bundle); });
  }

  // The file is read and the members are started, but they may not be ready; Update goes on
  // polling until they are.
  void OnBundleLoaded(IResourceBundle* bundle) override {
    if (CBundleRecord* record = FindByBundle(bundle)) record->state_ = kBundleRecordFileRead;
    ForEachListener([&](IBundleListener* l) { l->OnFileRead(bundle); });
  }

  void OnBundleReady(IResourceBundle* bundle) override {
    if (CBundleRecord* record = FindByBundle(bundle)) {
      // Set before the report and the listeners, so a listener that requests the bundle again puts
      // the state back to requested and that change is kept.
      record->state_ = kBundleRecordReady;
      // Only bundles that have a record are reported, since the hash comes from it; the listeners
      // hear of the others as well.
      if (g_readySink != nullptr) g_readySink->SendBundleReady(record->hash_, true);
    }
    ForEachListener([&](IBundleListener* l) { l->OnReady(bundle); });
  }

  void SetClientBundleFlag(CClientLink* client, uint32_t bundleHash, bool loaded) override {
    if (client != nullptr && g_replication != nullptr) g_replication->SetClientBundleFlag(client, bundleHash, loaded);
  }

  bool AnyClientHasBundle(CClientLink* client) override {
    return client != nullptr && g_replication != nullptr && g_replication->AnyClientHasBundle(client);
  }

  // Each call with a name adds one reference to the record, to be given back by a release such as
  // ReleaseByHash. Two requests for one name therefore share a record and one open, and the bundle
  // closes when the last reference goes.
  bool RequestBundle(const char* name) override {
    if (name == nullptr || *name == '\0') return true;
    const uint32_t hash = ComputeBundleKey(name);
    CBundleRecord* record = FindByHash(hash);
    if (record != nullptr) {
      record->AddRef();
    } else {
      // A new record starts with one reference, so both branches leave exactly one for this
      // request.
      record = MakeRecord(name, hash);
    }
    // Requested again: Update reports it ready once more (a server that asks again has forgotten
    // that this client holds it, and waits for the report).
    record->state_ = kBundleRecordRequested;
    // A record that already has its bundle shares that open: a second one would never be closed.
    if (record->bundle_ == nullptr) {
      // The record may have been declared under another spelling with the same key; it now carries
      // the name that is opened.
      StrCopy(record->name_, name, sizeof(record->name_));
      record->bundle_ = GetBundleCollection().OpenBundle(name);
    }
    return true;
  }

  // Gives back one reference; if it was the last, the record is destroyed and its bundle closed.
  bool ReleaseByHash(uint32_t hash) override {
    CBundleRecord* record = FindByHash(hash);
    if (record == nullptr) return false;
    record->Release();
    return true;
  }

  // The pointer leads into the record and ends with it.
  const char* GetBundleName(uint32_t hash) override {
    const CBundleRecord* record = FindByHash(hash);
    return record != nullptr ? record->name_ : "";
  }

  uint32_t GetBundleHash(IResourceBundle* bundle) override {
    const CBundleRecord* record = FindByBundle(bundle);
    return record != nullptr ? record->hash_ : 0;
  }

  bool FileExists(const char* path) override { return path != nullptr && GetFileMgr().FileExists(path); }

  // True when no record is closed, requested or file read, and so also when there are no records.
  // A record that was only declared is still closed and keeps the answer false.
  bool AllBundlesReady() override {
    return std::none_of(records_.begin(), records_.end(), [](const CBundleRecord* r) {
      return r->state_ == kBundleRecordClosed || r->state_ == kBundleRecordRequested ||
             r->state_ == kBundleRecordFileRead;
    });
  }

  void Unlink(CBundleRecord* record) { std::erase(records_, record); }

 private:
  static int StatusOf(IResourceBundle* bundle) {
    // Pending requests outweigh the state: a bundle marked loaded with one request outstanding
    // still counts as loading, so it is not reported too early.
    if (bundle->GetPendingRequests() > 0) return kBundleStatusLoading;
    switch (bundle->GetState()) {
      case IResourceBundle::kFailed:
        return kBundleStatusFailed;
      case IResourceBundle::kLoaded:
        // Loaded means the members have been started, complete that they are ready as well; Update
        // acts only on the second.
        return bundle->IsComplete() ? kBundleStatusComplete : kBundleStatusLoaded;
      case IResourceBundle::kLoading:
        return kBundleStatusLoading;
      default:
        return kBundleStatusUnloaded;
    }
  }

  CBundleRecord* MakeRecord(const char* name, uint32_t hash) {
    auto* record = new CBundleRecord(name, hash);
    records_.insert(records_.begin(), record);  // the front of the ring
    return record;
  }
  // Compares addresses only, so it may be asked about a record that has been deleted.
  bool IsLinked(const CBundleRecord* record) const {
    return std::find(records_.begin(), records_.end(), record) != records_.end();
  }
  CBundleRecord* FindByHash(uint32_t hash) const {
    for (CBundleRecord* record : records_) {
      if (record->hash_ == hash) return record;
    }
    return nullptr;
  }
  CBundleRecord* FindByBundle(const IResourceBundle* bundle) const {
    // Records without a bundle hold null, so a null argument would otherwise match one of them.
    if (bundle == nullptr) return nullptr;
    for (CBundleRecord* record : records_) {
      if (record->bundle_ == bundle) return record;
    }
    return nullptr;
  }
  template <class Call>
  void ForEachListener(Call call) {
    // The copy is walked to its end, so a listener removed during the round is still called and
    // has to stay alive until the round is over.
    const std::vector<IBundleListener*> listeners = listeners_;  // a listener may remove itself
    for (IBundleListener* listener : listeners) call(listener);
  }

  std::vector<CBundleRecord*> records_;
  std::vector<IBundleListener*> listeners_;
};

void CBundleRecord::Destroy() {
  // Unlinked before the bundle is closed, so that callbacks from the close find no record that is
  // about to go.
  Manager().Unlink(this);
  if (IResourceBundle* bundle = bundle_) {
    bundle_ = nullptr;
    // Close gives back the open and its reference; the record's own reference keeps the bundle
    // alive until the Release below.
    bundle->Close();
    bundle->Release();
  }
  delete this;
}

// The resource manager's bundle hooks: the manager's notifications and the collection.
class CBundleHooks final : public IBundleEvents {
 public:
  void NotifyListeners(IResourceBundle* bundle) override { Manager().NotifyListeners(bundle); }
  void OnBundleClosed(IResourceBundle* bundle) override { Manager().OnBundleClosed(bundle); }
  void QueueRelease(IResourceBundle* bundle) override {
    // The last release must happen on the main thread, so the reference is queued there instead of
    // being dropped here. The cast requires every bundle passed in to be a CResourceBundle.
    GetBundleCollection().QueueRelease(static_cast<CResourceBundle*>(bundle));
  }
  IResourceBundle* OpenBundle(const char* name) override { return GetBundleCollection().OpenBundle(name); }
};

CBundleHooks g_hooks;
CZTBundleMgr g_bundleMgr;

CZTBundleMgr& Manager() { return g_bundleMgr; }

}  // namespace

QV_REGISTER_INTERFACE_OBJECT(g_bundleMgr, kResourceBundleMgrInterfaceName);

// The key is the hash of the name with its extension replaced, so names that differ only in
// extension share a record. In the longest case 259 characters, ".objres" and the NUL take 267 of
// the 268 bytes.
uint32_t ComputeBundleKey(const char* name) {
  char keyName[kRecordNameSize + 8] = {};
  StrCopy(keyName, name, kRecordNameSize);
  ReplaceExtension(keyName, sizeof(keyName), "objres");  // always fits: 8 characters are spare
  return ComputeNameHash(keyName);
}

IResourceBundleMgr& GetResourceBundleMgr() { return g_bundleMgr; }

void AttachBundleReadySink(IBundleReadySink* sink) { g_readySink = sink; }
void DetachBundleReadySink(IBundleReadySink* sink) {
  // An owner that goes away after another has attached must not cut off the newer one.
  if (g_readySink == sink) g_readySink = nullptr;
}
void AttachBundleReplication(IBundleReplication* replication) { g_replication = replication; }
void DetachBundleReplication(IBundleReplication* replication) {
  if (g_replication == replication) g_replication = nullptr;
}

// g_hooks is a static object, so the pointer handed over stays good while the program runs.
void InstallBundleHooks() { GetResourceMgr().SetBundleEvents(&g_hooks); }

}  // namespace qv
