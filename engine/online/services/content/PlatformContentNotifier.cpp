/*
 * Turns content-installed callbacks into content-changed events and answers requests to open an
 * offer's store page. The callback only sets a flag; Update posts the event on a later pass and
 * clears the flag, so several installations between two passes give one event. The two request
 * methods also finish the sink's current request, whatever the outcome.
 */
#include "engine/online/services/content/PlatformContentNotifier.h"

#include "engine/online/events/OnlineEvents.h"

namespace qv {

namespace {
constexpr uint32_t kServiceCategory = 6;
constexpr uint32_t kOfferCategory = 8;
}  // namespace

CPlatformContentNotifier::CPlatformContentNotifier(OnlinePlatform& platform, IOnlineEventSink& sink,
                                                   IOnlineServiceListener* listener)
    : platform_(platform),
      sink_(sink),
      listener_(listener),
      installed_(this, &CPlatformContentNotifier::OnContentInstalled) {}

void CPlatformContentNotifier::Start() { installed_.Register(platform_); }
void CPlatformContentNotifier::Stop() { installed_.Unregister(); }

void CPlatformContentNotifier::OnContentInstalled(const ContentInstalled&) { installedPending_ = true; }

void CPlatformContentNotifier::PostContentChanged() {
  if (listener_ != nullptr) {
    sink_.PostEvent(MakeOnlineEvent(kServiceCategory, listener_, &IOnlineServiceListener::OnContentChanged));
  }
}

void CPlatformContentNotifier::Update() {
  // seenFlag_ starts at 0, so the first pass gets through with nothing installed; after that only
  // a pending installation does.
  if (!installedPending_ && seenFlag_ == 1) return;
  PostContentChanged();
  installedPending_ = false;
  seenFlag_ = 1;
}

bool CPlatformContentNotifier::RaiseContentChanged() {
  PostContentChanged();
  sink_.FinishRequest(sink_.GetCurrentRequest());
  return true;
}

uint32_t CPlatformContentNotifier::FindStoreAppId(const OfferPurchaseRecord& purchase) {
  // The first usable entry wins. A single id of 0x00000001000001F4 gives 500, while
  // 0x0000000500000000 has a zero low half, so the search moves on.
  for (const OfferIdArray& entry : purchase.idArrays) {
    // An 8-byte item's first 32-bit word is its low half.
    if (entry.ids.size() == 1 && static_cast<uint32_t>(entry.ids[0]) != 0) {
      return static_cast<uint32_t>(entry.ids[0]);
    }
  }
  return 0;
}

bool CPlatformContentNotifier::ShowOfferInStore(const OfferPurchaseRecord* purchase) {
  if (purchase != nullptr) {
    const uint32_t appId = FindStoreAppId(*purchase);
    PlatformFriends* friends = platform_.Friends();
    PlatformUtils* utils = platform_.Utils();
    uint32_t result = kOfferNotShown;
    if (appId != 0 && friends != nullptr && utils != nullptr) {
      // Set before the overlay test, so the result depends only on the id and the two interfaces.
      result = kOfferShown;
      if (utils->IsOverlayEnabled()) friends->ActivateGameOverlayToStore(appId, 0);
    }
    if (purchase->listener != nullptr) {
      sink_.PostEvent(MakeOnlineEvent(kOfferCategory, purchase->listener, &IOfferListener::OnOfferShown,
                                      *purchase, result, false));
    }
  }
  // Outside the null test, so a call without a purchase still finishes the request.
  sink_.FinishRequest(sink_.GetCurrentRequest());
  return false;
}

}  // namespace qv
