// The resource bundle manager as the rest of the engine sees it ("IResourceBundleMgr.Default"):
// records of the bundles the process has open and which clients of the engine server hold
// which bundle.
//
// Bundles are not loaded yet, so the manager keeps no records: its one operation today is the
// server's end of a client's "bundle ready" report, which it hands to the engine server's
// replication (through the IBundleFlagTarget the running server attaches). A hash the
// replication does not know is ignored there, so a remote client cannot make up bundles.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

class CClientLink;

inline constexpr char kResourceBundleMgrInterfaceName[] = "IResourceBundleMgr.Default";

// Who keeps the clients' bundle flags: the engine server while it runs.
class IBundleFlagTarget {
 public:
  virtual void SetClientBundleFlag(CClientLink* client, uint32_t bundleHash, bool loaded) = 0;

 protected:
  ~IBundleFlagTarget() = default;
};

class IResourceBundleMgr : public IBaseInterface {
 public:
  // A client reported a bundle loaded (or no longer loaded). Nothing happens without an engine
  // server, for a null client, or for a hash no bundle record has.
  virtual void SetClientBundleFlag(CClientLink* client, uint32_t bundleHash, bool loaded) = 0;
};

// The process's bundle manager.
IResourceBundleMgr& GetResourceBundleMgr();
// The engine server attaches itself while it runs; it detaches with null (only the attached
// target can detach).
void AttachBundleFlagTarget(IBundleFlagTarget* target);
void DetachBundleFlagTarget(IBundleFlagTarget* target);

}  // namespace qv
