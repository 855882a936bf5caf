/*
 * Passes a client's bundle flag on to whichever target is attached, through one static manager
 * that is registered under the interface name and also returned by GetResourceBundleMgr; without a
 * target or a client the call does nothing.
 */
#include "engine/resource/bundles/ResourceBundleMgr.h"

namespace qv {

namespace {

IBundleFlagTarget* g_flagTarget = nullptr;

class CZTBundleMgr final : public IResourceBundleMgr {
 public:
  const char* GetClassName() const override { return "CZTBundleMgr"; }

  void SetClientBundleFlag(CClientLink* client, uint32_t bundleHash, bool loaded) override {
    if (client != nullptr && g_flagTarget != nullptr) g_flagTarget->SetClientBundleFlag(client, bundleHash, loaded);
  }
};

CZTBundleMgr g_bundleMgr;

}  // namespace

QV_REGISTER_INTERFACE_OBJECT(g_bundleMgr, kResourceBundleMgrInterfaceName);

IResourceBundleMgr& GetResourceBundleMgr() { return g_bundleMgr; }

void AttachBundleFlagTarget(IBundleFlagTarget* target) { g_flagTarget = target; }

void DetachBundleFlagTarget(IBundleFlagTarget* target) {
  // A target that a later attach has replaced leaves its successor in place.
  if (g_flagTarget == target) g_flagTarget = nullptr;
}

}  // namespace qv
