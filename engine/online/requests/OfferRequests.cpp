// Content offers, installed-content reports and the content-changed request (OnlineRequests.h).
// The records are the caller's and are passed on as they are.
#include "engine/online/requests/OnlineRequests.h"
#include "engine/online/requests/RequestCapture.h"

namespace qv {

OnlineRequestPtr MakeQueryOffersRequest(const OfferQueryRecord* query) {
  // Only the pointer is captured. The provider sees the record as it is when the worker runs the
  // request, so the caller must neither free nor change it before then.
  return MakeProviderCallRequest(kOnlineRequestOffers,
                                 [query](IOnlineProvider& p) { return p.UnsupportedOp13(query); });
}

OnlineRequestPtr MakeShowOfferInStoreRequest(const OfferPurchaseRecord* purchase) {
  return MakeProviderCallRequest(kOnlineRequestOffers,
                                 [purchase](IOnlineProvider& p) { return p.ShowOfferInStore(purchase); });
}

// Takes the same record type and uses the same request kind as MakeQueryOffersRequest; only the
// provider operation differs.
OnlineRequestPtr MakeRequestOfferRefreshRequest(const OfferQueryRecord* query) {
  return MakeProviderCallRequest(kOnlineRequestOffers,
                                 [query](IOnlineProvider& p) { return p.UnsupportedOp17(query); });
}

OnlineRequestPtr MakeReportInstalledContentRequest(const InstalledContentRecord* record) {
  // Reports go under the installed-content kind, not the offers kind. With no listener to take,
  // the provider's answer is all that the call hands back.
  return MakeProviderCallRequest(kOnlineRequestInstalledContent,
                                 [record](IOnlineProvider& p) { return p.UnsupportedOp19(record); });
}

OnlineRequestPtr MakeReportContentValuesRequest(const ContentValueRecord* record) {
  return MakeProviderCallRequest(kOnlineRequestInstalledContent,
                                 [record](IOnlineProvider& p) { return p.UnsupportedOp20(record); });
}

OnlineRequestPtr MakeRaiseContentChangedRequest() {
  // Nothing is captured, so this request has no lifetime rule for the caller to keep.
  return MakeProviderCallRequest(kOnlineRequestContentChanged,
                                 [](IOnlineProvider& p) { return p.RaiseContentChanged(); });
}

}  // namespace qv
