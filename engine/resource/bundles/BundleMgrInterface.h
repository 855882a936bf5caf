// "IResourceBundleMgr.Default": the bundle manager as the engine client, the engine server and the
// game module reach it through the interface registry. It keeps one record per bundle name (by the
// hash of the name with its extension replaced by "objres"), polls the records' bundles once per
// client frame, tells listeners what happens to bundles, reports a client's ready bundles to its
// server (message 12) and keeps the engine server's replication told which bundles exist and which
// clients hold them.
//
// This header links nothing: the game module includes it and reaches the manager through the
// registry. Resource bundles (IResourceBundle) and client records (CClientLink) pass through it as
// opaque pointers.
//
// Record states: 5 new (declared, never requested), 0 closed, 1 requested, 2 file read, 3 ready.
// A bundle whose file failed is reported ready as well (the server learns that the client is done
// with it); the engine logs it.
//
// Threads: main thread only, every operation (records use plain reference counts).
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

class CClientLink;
class IResourceBundle;

inline constexpr char kResourceBundleMgrInterfaceName[] = "IResourceBundleMgr.Default";

inline constexpr int kBundleRecordClosed = 0;
inline constexpr int kBundleRecordRequested = 1;
inline constexpr int kBundleRecordFileRead = 2;
inline constexpr int kBundleRecordReady = 3;
inline constexpr int kBundleRecordNew = 5;

// What a listener hears, for the resource bundle concerned.
class IBundleListener {
 public:
  virtual ~IBundleListener() = default;
  virtual void OnLoadRequested(IResourceBundle* bundle) = 0;
  virtual void OnClosed(IResourceBundle* bundle) = 0;
  virtual void OnFileRead(IResourceBundle* bundle) = 0;
  virtual void OnReady(IResourceBundle* bundle) = 0;
};

// One record of the manager: counted, main thread only. Destroying it closes its resource bundle.
class IBundleRecord {
 public:
  virtual ~IBundleRecord() = default;
  virtual void AddRef() = 0;
  // Destroys the record at 0.
  virtual void Release() = 0;
  virtual int32_t GetRefCount() const = 0;
  // Drops a reference without ever destroying the record.
  virtual void DropRef() = 0;
  // Closes the bundle, unlinks and deletes the record whatever its count.
  virtual void Destroy() = 0;

  virtual int GetState() const = 0;
  virtual uint32_t GetNameHash() const = 0;
  virtual const char* GetName() const = 0;
  // The open resource bundle, null while none.
  virtual IResourceBundle* GetBundle() const = 0;
};

class IResourceBundleMgr : public IBaseInterface {
 public:
  // Nothing to do; kept for its place in the operations.
  virtual void Init() = 0;
  // Once per client frame: every record not yet ready whose bundle is complete or failed is
  // reported ready (OnBundleReady).
  virtual void Update() = 0;
  // Nothing to do; kept for its place in the operations.
  virtual void Term() = 0;
  // The record of the name (names that differ only in their extension share one), with one
  // reference for the caller. A new record starts in state 0 and, when an engine server runs, is
  // added to its replication. Null for a null or empty name.
  virtual IBundleRecord* DeclareBundle(const char* name) = 0;
  // False for null; else the record leaves the engine server's replication (when one runs) and
  // the caller's reference is released.
  virtual bool ReleaseBundle(IBundleRecord* record) = 0;
  // The record's state, then the caller's reference is released; 5 for null.
  virtual int ReleaseBundleState(IBundleRecord* record) = 0;
  // Appended unless present.
  virtual void AddListener(IBundleListener* listener) = 0;
  virtual void RemoveListener(IBundleListener* listener) = 0;
  // The resource manager's and the bundles' notifications.
  virtual void NotifyListeners(IResourceBundle* bundle) = 0;
  virtual void OnBundleClosed(IResourceBundle* bundle) = 0;
  virtual void OnBundleLoaded(IResourceBundle* bundle) = 0;
  virtual void OnBundleReady(IResourceBundle* bundle) = 0;
  // The server side of a client's message 12: sets or clears the client's bit in the replicated
  // bundle record of that hash. Nothing without an engine server or for a null client.
  virtual void SetClientBundleFlag(CClientLink* client, uint32_t bundleHash, bool loaded) = 0;
  // True while a bundle announced to the client has not been reported back by it.
  virtual bool AnyClientHasBundle(CClientLink* client) = 0;
  // The client's way to load a bundle: the record of the name gains a reference (or is made),
  // becomes requested and opens its resource bundle. Always true.
  virtual bool RequestBundle(const char* name) = 0;
  // Releases one reference on the record of that hash; false when none.
  virtual bool ReleaseByHash(uint32_t hash) = 0;
  // "" when no record has the hash.
  virtual const char* GetBundleName(uint32_t hash) = 0;
  // 0 when no record holds the bundle.
  virtual uint32_t GetBundleHash(IResourceBundle* bundle) = 0;
  virtual bool FileExists(const char* path) = 0;
  // False while any record is in state 0, 1 or 2.
  virtual bool AllBundlesReady() = 0;
};

}  // namespace qv
