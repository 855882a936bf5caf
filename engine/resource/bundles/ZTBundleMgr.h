// CZTBundleMgr: the engine's bundle manager behind "IResourceBundleMgr.Default"
// (BundleMgrInterface.h), and the two faces through which it reaches the engine client and the
// engine server without linking them: the client's server link (IBundleReadySink, for message 12)
// and the server's replication (IBundleReplication). Each attaches itself while it exists.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/resource/bundles/BundleMgrInterface.h"

namespace qv {

// The engine client's link to its server: reports a bundle loaded (message 12).
class IBundleReadySink {
 public:
  virtual void SendBundleReady(uint32_t bundleHash, bool loaded) = 0;

 protected:
  ~IBundleReadySink() = default;
};

// The engine server's replication of bundles.
class IBundleReplication {
 public:
  virtual bool AddBundleToReplication(uint32_t bundleKey) = 0;
  virtual bool RemoveBundleFromReplication(uint32_t bundleKey) = 0;
  virtual void SetClientBundleFlag(CClientLink* client, uint32_t bundleKey, bool loaded) = 0;
  virtual bool AnyClientHasBundle(CClientLink* client) = 0;

 protected:
  ~IBundleReplication() = default;
};

// The record key of a bundle name: the name hash of the name with its extension replaced by
// "objres" (appended when it has none).
uint32_t ComputeBundleKey(const char* name);

// The process's bundle manager (the registered object).
IResourceBundleMgr& GetResourceBundleMgr();

// Only the attached object can detach itself.
void AttachBundleReadySink(IBundleReadySink* sink);
void DetachBundleReadySink(IBundleReadySink* sink);
void AttachBundleReplication(IBundleReplication* replication);
void DetachBundleReplication(IBundleReplication* replication);

// Installs the bundle collection and the manager as the resource manager's bundle hooks (the
// engine client's bundle service does it at start-up; tests do it themselves). Idempotent.
void InstallBundleHooks();

}  // namespace qv
