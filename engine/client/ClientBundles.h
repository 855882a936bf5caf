// The engine client's bundle service: sets the bundles up at start-up (the resource manager's
// bundle hooks, the bundle manager's initialisation, and its link to the server for message 12),
// flushes the bundle collection's release list (each frame before the main finalisation queue
// runs, and at termination) and updates the bundle manager each frame.
//
// Threads: main thread only, like the client.
#pragma once

#include "engine/client/ClientServices.h"
#include "engine/resource/bundles/ZTBundleMgr.h"

namespace qv {

class CClientServerLink;

class CClientBundles final : public IClientBundles, private IBundleReadySink {
 public:
  // The link must outlive this object.
  explicit CClientBundles(CClientServerLink& link) : link_(link) {}
  ~CClientBundles() override;

  void Init() override;
  void ReleasePending() override;
  void Update() override;

 private:
  // A ready bundle is reported to the server while the client is connected to one.
  void SendBundleReady(uint32_t bundleHash, bool loaded) override;

  CClientServerLink& link_;
};

}  // namespace qv
