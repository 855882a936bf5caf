#pragma once
#include "engine/client/ClientContent.h"
#include "engine/client/ClientServices.h"
namespace qv {
// A machine without an online platform: no loader thread, no request object, no offers. The
// per-frame content-package scan still runs (over the user folder's content location) when the
// client's content packages are given.
class COnlineStub final : public IClientOnline {
 public:
  explicit COnlineStub(CClientContent* content = nullptr) : content_(content) {}
  void StartContentLoader() override {}
  void CreateRequestObject() override {}
  void RequestOfferRefresh() override {}
  void StartRequestObject() override {}
  void ScanContentPackages() override {
    if (content_ != nullptr) content_->ScanStep();
  }
  void UpdateOffers() override {}
  void UpdateRequestObject() override {}
  void StopRequestObject() override {}
  void ClearOffers() override {}

 private:
  CClientContent* content_;
};
}  // namespace qv
