#include "engine/online/content/ContentLoader.h"

namespace qv {

namespace {

// No online platform and no content location: nothing to scan, so no scan is ever queued.
class CNoPlatformContentLoader final : public IContentLoader {
 public:
  bool RequestScan(uint32_t, uint8_t, const std::vector<CContentPackage*>&) override { return false; }
  ContentScanResultPtr TakeResult(bool) override { return nullptr; }
};

}  // namespace

IContentLoader& GetNoPlatformContentLoader() {
  static CNoPlatformContentLoader loader;
  return loader;
}

}  // namespace qv
