// CNetOnlineService 13-28: content offers, installed content and the offer flags. Offer and
// content records pick list 1 with their list flag (settingsMode); a null record queues on list 0
// and reaches the provider as null.
#include "engine/online/core/OnlineService.h"
#include "engine/online/facade/NetOnlineServiceFacade.h"
#include "engine/online/requests/OnlineRequests.h"

namespace qv {

namespace {

// Picks the list for QueueRequest. It works for any record type with a settingsMode member, and a
// nonzero value of any kind selects list 1.
template <typename Record>
bool OnSecondList(const Record* record) {
  // The null test has to come first, because callers pass their record on unchecked.
  return record != nullptr && record->settingsMode != 0;
}

}  // namespace

bool CNetOnlineService::QueryOffers(const OfferQueryRecord* query) {
  return QueueRequest(MakeQueryOffersRequest(query), OnSecondList(query));
}
// Answered by the provider during the call. Nothing is queued, so it does not wait behind requests
// made earlier.
bool CNetOnlineService::GetOfferQueryLimit(uint32_t* limit) { return Provider().UnsupportedOp14(limit); }
bool CNetOnlineService::ShowOfferInStore(const OfferPurchaseRecord* purchase) {
  return QueueRequest(MakeShowOfferInStoreRequest(purchase), OnSecondList(purchase));
}
bool CNetOnlineService::GetOfferInstallStatus(uint8_t user, uint64_t offerId, uint32_t* status) {
  return Provider().UnsupportedOp16(user, offerId, status);
}
// Queued only when the provider says a refresh is needed; false (nothing queued) otherwise.
bool CNetOnlineService::RequestOfferRefresh(const OfferQueryRecord* query) {
  // Starts as false so that a provider that answers true without writing the flag does not trigger
  // a refresh.
  bool needed = false;
  // Both answers count: the return value says whether the question could be answered, the flag
  // says what the answer is. Returning here comes before the request is built, so there is nothing
  // to clean up.
  if (!IsOfferRefreshNeeded(&needed) || !needed) return false;
  return QueueRequest(MakeRequestOfferRefreshRequest(query), OnSecondList(query));
}
bool CNetOnlineService::IsOfferRefreshNeeded(bool* needed) { return Provider().UnsupportedOp18(needed); }
bool CNetOnlineService::ReportInstalledContent(const InstalledContentRecord* record) {
  return QueueRequest(MakeReportInstalledContentRequest(record), OnSecondList(record));
}
bool CNetOnlineService::ReportContentValues(const ContentValueRecord* record) {
  return QueueRequest(MakeReportContentValuesRequest(record), OnSecondList(record));
}
// Involves neither the queue nor the provider. The listener gets status 2 inside this call, before
// it returns, so the caller must be ready for the callback by then. A null request or listener is
// skipped and the answer is still true.
bool CNetOnlineService::RefreshUserStatus(const StatusRequest* request) {
  if (request != nullptr && request->listener != nullptr) request->listener->OnStatus(2);
  return true;
}
// There is no record to take a list flag from, so the request goes on list 0.
bool CNetOnlineService::RaiseContentChanged() {
  return QueueRequest(MakeRaiseContentChangedRequest(), false);
}
bool CNetOnlineService::GetOfferBusyFlag(bool* flag) { return Provider().UnsupportedOp23(flag); }
bool CNetOnlineService::SetOfferBusyFlag(bool flag) { return Provider().UnsupportedOp24(flag); }
bool CNetOnlineService::UnsupportedOp25(bool* flag) { return Provider().UnsupportedOp25(flag); }
bool CNetOnlineService::UnsupportedOp26(bool* flag) { return Provider().UnsupportedOp26(flag); }
bool CNetOnlineService::UnsupportedOp27(bool* flag) { return Provider().UnsupportedOp27(flag); }
bool CNetOnlineService::UnsupportedOp28(bool* flag) { return Provider().UnsupportedOp28(flag); }

}  // namespace qv
