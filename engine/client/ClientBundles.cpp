/*
 * Drives the bundle manager and collection, and between Init and destruction acts as the ready
 * sink that relays finished bundles to the server, dropping reports made without a connection.
 */
#include "engine/client/ClientBundles.h"

#include "engine/client/ServerLink.h"
#include "engine/resource/bundles/BundleCollection.h"

namespace qv {

CClientBundles::~CClientBundles() { DetachBundleReadySink(this); }

void CClientBundles::Init() {
  InstallBundleHooks();
  AttachBundleReadySink(this);
  GetResourceBundleMgr().Init();
}

void CClientBundles::ReleasePending() { GetBundleCollection().FlushReleased(); }

void CClientBundles::Update() { GetResourceBundleMgr().Update(); }

void CClientBundles::SendBundleReady(uint32_t bundleHash, bool loaded) {
  if (link_.IsConnected()) link_.SendBundleReady(bundleHash, loaded);
}

}  // namespace qv
