/*
 * Starts, updates and stops the connection to the online platform, and obtains and keeps the
 * backend login ticket. Each update first runs the platform's callbacks, then compares the online
 * state with the last one seen, and then updates the parts. A ticket request is answered from the
 * stored ticket if there is one; otherwise it starts a platform call whose result arrives later in
 * OnTicket. The ticket is shared between threads under a mutex, while the pending requester
 * belongs to the worker.
 */
#include "engine/online/services/PlatformServices.h"

#include <vector>

#include "engine/online/events/OnlineEvents.h"

namespace qv {

namespace {
constexpr uint32_t kFixedCategory = 2;
constexpr uint32_t kServiceCategory = 6;
}  // namespace

// Members are built in declaration order, parts before listener_ and sink_, so the parts must be
// given the parameters and not those members.
CPlatformServices::CPlatformServices(OnlinePlatform& platform, IOnlineEventSink& sink,
                                     IOnlineServiceListener* listener,
                                     const PlatformServicesSettings& settings)
    : platform_(platform),
      friends_(platform, sink, listener),
      p2p_(platform),
      leaderboards_(platform, sink),
      matchmaking_(platform, sink, listener),
      content_(platform, sink, listener),
      listener_(listener),
      sink_(sink),
      settings_(settings) {}

CPlatformServices::~CPlatformServices() {
  // Nothing may stay registered with a platform that outlives us, whatever the caller did.
  ticketCall_.Clear();
  content_.Stop();
  p2p_.Teardown();
}

bool CPlatformServices::Init(uint16_t gamePort) {
  if (!platform_.IsClientPresent() && !platform_.Init()) return false;
  // If matchmaking then fails, the notifier stays started until Shutdown or the destructor stops
  // it.
  content_.Start();
  return matchmaking_.Init(gamePort);
}

void CPlatformServices::Shutdown() {
  if (platform_.IsClientPresent()) {
    // Matchmaking goes first, while the platform client is still there.
    matchmaking_.Shutdown();
    platform_.Shutdown();
  }
  // From here on the steps run without a client too, so they also clean up after a failed Init.
  ticketCall_.Clear();
  content_.Stop();
  matchmaking_.Teardown();
  leaderboards_.Teardown();
  p2p_.Teardown();
  friends_.Teardown();
  ticketRequester_ = nullptr;
}

void CPlatformServices::Update() {
  platform_.RunCallbacks();

  const bool wasLoggedOn = loggedOn_, wasOffline = offline_;
  GetOnlineState(&loggedOn_, &offline_);
  // Both flags start false, a pair GetOnlineState cannot produce, so the first pass always counts
  // as a change. A change of offline_ alone repeats the same notLoggedOn value.
  if ((loggedOn_ != wasLoggedOn || offline_ != wasOffline) && listener_ != nullptr) {
    const bool notLoggedOn = !loggedOn_;
    sink_.PostEvent(MakeOnlineEvent(kServiceCategory, listener_,
                                    &IOnlineServiceListener::OnOnlineStateChanged, notLoggedOn));
    listener_->OnOnlineStateDirect(notLoggedOn);
  }

  friends_.Update();
  p2p_.Update();
  matchmaking_.Update();
  content_.Update();
}

void CPlatformServices::GetOnlineState(bool* loggedOn, bool* offline) {
  PlatformUser* user = platform_.User();
  const bool on = user != nullptr && user->IsLoggedOn();
  // Stays true when logged on but without a friends interface.
  bool off = true;
  if (on) {
    if (PlatformFriends* friends = platform_.Friends())
      off = friends->GetPersonaState() == PersonaState::kOffline;
  }
  if (loggedOn != nullptr) *loggedOn = on;
  if (offline != nullptr) *offline = off;
}

void CPlatformServices::PostLoginTicket(ITicketListener* requester, bool ok) {
  if (requester != nullptr) {
    sink_.PostEvent(MakeOnlineEvent(kFixedCategory, requester, &ITicketListener::OnLoginTicket, ok));
  }
}

bool CPlatformServices::RequestLoginTicket(ITicketListener* requester) {
  bool valid;
  {
    // The lock covers only this read, so it is not held while posting or calling the platform.
    std::lock_guard<std::mutex> lock(ticketMutex_);
    valid = ticketValid_;
  }
  bool answer = true;
  if (valid) {
    PostLoginTicket(requester, true);
  } else if (ticketCall_.IsPending()) {
    answer = false;  // the first requester alone hears the pending call's outcome
  } else {
    PlatformUser* user = platform_.User();
    const PlatformCallHandle handle =
        user != nullptr ? user->RequestEncryptedAppTicket(settings_.ticketData.data(),
                                                          static_cast<uint32_t>(settings_.ticketData.size()))
                        : kInvalidPlatformCall;
    if (handle == kInvalidPlatformCall) {
      // No call could be made: the requester hears the failure now instead of never.
      PostLoginTicket(requester, false);
      answer = false;
    } else {
      // Stored before the call is registered, so OnTicket finds its requester.
      ticketRequester_ = requester;
      ticketCall_.Set(platform_, handle, this, &CPlatformServices::OnTicket);
    }
  }
  sink_.FinishRequest(sink_.GetCurrentRequest());
  return answer;
}

void CPlatformServices::OnTicket(const EncryptedTicketResult& result, bool ioFailure) {
  bool ok = false;
  if (!ioFailure && result.result == PlatformResult::kOk) {
    if (PlatformUser* user = platform_.User()) {
      // Fetched into a local buffer, so a failed fetch leaves the stored ticket untouched and the
      // platform call needs no lock.
      std::vector<uint8_t> received(kTicketCapacity);
      uint32_t size = 0;
      // The size check protects the copy below: 1024 bytes fit, 1025 are refused.
      if (user->GetEncryptedAppTicket(received.data(), kTicketCapacity, &size) && size <= kTicketCapacity) {
        std::lock_guard<std::mutex> lock(ticketMutex_);
        std::copy(received.begin(), received.begin() + size, ticket_.begin());
        ticketSize_ = size;
        ticketValid_ = true;
        ok = true;
      }
    }
  }
  ITicketListener* requester = ticketRequester_;
  ticketRequester_ = nullptr;
  PostLoginTicket(requester, ok);
}

bool CPlatformServices::GetLoginTicket(uint8_t* ticket, uint32_t* size) {
  std::lock_guard<std::mutex> lock(ticketMutex_);
  if (!ticketValid_) return false;
  // Writes only the ticket's own bytes and leaves the rest of the caller's buffer as it was. A
  // null ticket asks for the size alone.
  if (ticket != nullptr) std::copy(ticket_.begin(), ticket_.begin() + ticketSize_, ticket);
  if (size != nullptr) *size = ticketSize_;
  return true;
}

}  // namespace qv
