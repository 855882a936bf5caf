#pragma once
#include "engine/client/ClientContent.h"
#include "engine/client/ClientRequestObjects.h"
#include "engine/client/ClientServices.h"
namespace qv {
// A machine without an online platform: no loader thread and no offers yet. The request object
// is the real one (ClientRequestObjects.h), and the client's session query and content-scan
// notice are its answers. The per-frame content-package scan still runs (over the user folder's
// content location) when the client's content packages are given; they are told the session
// state through this object.
class COnlineStub final : public IClientOnline, public IContentOnlineSide {
 public:
  // Both are handed to the request object (ClientRequestObject.h).
  explicit COnlineStub(CClientContent* content = nullptr, const IClientStateFlags* clientFlags = nullptr,
                       INetOnlineService* service = nullptr)
      : content_(content), requests_(clientFlags, service) {
    if (content_ != nullptr) content_->SetOnlineSide(this);
  }
  ~COnlineStub() override {
    if (content_ != nullptr) content_->SetOnlineSide(nullptr);
  }
  COnlineStub(const COnlineStub&) = delete;
  COnlineStub& operator=(const COnlineStub&) = delete;

  // IClientOnline
  void StartContentLoader() override {}
  void CreateRequestObject() override { requests_.Create(); }
  void RequestOfferRefresh() override {}
  void StartRequestObject() override { requests_.Start(); }
  void ScanContentPackages() override {
    if (content_ != nullptr) content_->ScanStep();
  }
  void UpdateOffers() override {}
  void UpdateRequestObject() override { requests_.Update(); }
  void StopRequestObject() override { requests_.Stop(); }
  void ClearOffers() override {}

  // IContentOnlineSide
  bool IsSessionActive() override { return requests_.IsSessionActive(); }
  void NoticeContentScan() override { requests_.NoticeContentScan(); }
  void PostOfferEvent(const CContentPackage& /*package*/, uint32_t /*value*/, uint32_t /*state*/) override {}
  void RecomputeOfferStates() override {}

  CClientRequestObjects& GetRequestObjects() { return requests_; }

 private:
  CClientContent* content_;
  CClientRequestObjects requests_;
};
}  // namespace qv
