// CPlatformContentNotifier: tells the service listener when the installed content may have
// changed, and opens an offer's store page.
//
// - Start registers the content-installed callback (1005), which marks an installation pending;
//   Stop unregisters it.
// - Update posts the content-changed event (category 6, OnContentChanged) to the service listener
//   on the first update after start-up and on the first update after each installation.
// - RaiseContentChanged posts that event at once, finishes the request in flight, answers true.
// - ShowOfferInStore takes the store application id from the first id array that holds exactly
//   one id whose low 32 bits are not 0. Without such an id, or without the platform's friends or
//   utilities interface, the result is 7 (not shown); otherwise 6 (shown), and the store page opens
//   only while the overlay is enabled. The query's listener gets the offer-shown event (category 8:
//   a copy of the query, the result, false); the request in flight is finished; the answer is
//   false. Events are posted only to a listener that exists.
//
// Threads: the online worker (Update and the callback run inside the services' pump; the other
// two are queued operations).
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineProvider.h"
#include "engine/online/platform/OnlinePlatform.h"

namespace qv {

class CPlatformContentNotifier {
 public:
  static constexpr uint32_t kOfferShown = 6;
  static constexpr uint32_t kOfferNotShown = 7;

  // Everything is borrowed and outlives the notifier; `listener` may be null.
  CPlatformContentNotifier(OnlinePlatform& platform, IOnlineEventSink& sink,
                           IOnlineServiceListener* listener);

  void Start();
  void Stop();
  void Update();
  bool RaiseContentChanged();
  bool ShowOfferInStore(const OfferPurchaseRecord* purchase);

  // The store application id of an offer (0: none).
  static uint32_t FindStoreAppId(const OfferPurchaseRecord& purchase);

 private:
  void OnContentInstalled(const ContentInstalled& installed);
  void PostContentChanged();

  OnlinePlatform& platform_;
  IOnlineEventSink& sink_;
  IOnlineServiceListener* listener_;
  TPlatformCallback<CPlatformContentNotifier, ContentInstalled> installed_;
  uint8_t seenFlag_ = 0;
  bool installedPending_ = false;
};

}  // namespace qv
