#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// A machine without an online platform or downloadable content: no loader thread, no offers,
// no packages to scan; every call does nothing.
class COnlineStub final : public IClientOnline {
 public:
  void StartContentLoader() override {}
  void CreateRequestObject() override {}
  void RequestOfferRefresh() override {}
  void StartRequestObject() override {}
  void ScanContentPackages() override {}
  void UpdateOffers() override {}
  void UpdateRequestObject() override {}
  void StopRequestObject() override {}
  void ClearOffers() override {}
};
}  // namespace qv
