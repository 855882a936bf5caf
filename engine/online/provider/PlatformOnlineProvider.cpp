// The provider's service-level operations, the fixed answers and the queued operations. The
// session-record getters are in ProviderSessions.cpp, the players' operations in
// ProviderPlayers.cpp, peer-to-peer in ProviderP2P.cpp.
#include "engine/online/provider/PlatformOnlineProvider.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/online/events/OnlineEvents.h"
#include "engine/online/provider/ProviderPut.h"

namespace qv {

namespace {

using provider_detail::Put;

// Event categories.
constexpr uint32_t kSessionCategory = 0;
// Shared by the four text requests 88, 89, 90 and 92, whose listeners all implement
// ITicketListener.
constexpr uint32_t kFixedTextCategory = 2;
constexpr uint32_t kOfferCategory = 8;
// Requests 180 and 182 both post under this category: 180 through MakeOnlineEvent, 182 through the
// event class below, because it has to own a buffer.
constexpr uint32_t kFixedRequestCategory = 13;

// An offer with no store page to open (no application id, or no friends or utilities interface).
constexpr uint32_t kOfferResultNotShown = 7;

// The result of request 182: carries its own copy of the data and a zero identifier.
class Request182DoneEvent final : public OnlineEvent {
 public:
  // Copies the bytes during construction, so the caller's buffer only has to stay valid until
  // QueueProviderRequest182 returns, however late the event fires.
  Request182DoneEvent(IProviderRequestListener* target, const void* data, uint32_t size)
      : OnlineEvent(kFixedRequestCategory, target), target_(target) {
    // Null data or a zero size leaves the copy empty. A null pointer passed with size 16, for
    // instance, is reported to the listener as 0 bytes, not 16.
    if (data != nullptr && size > 0) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      copy_.assign(bytes, bytes + size);
    }
  }

  // The pointers given to the listener refer to this event's own members, so they hold only as
  // long as the event does; a listener that needs the bytes later must copy them. With an empty
  // copy the size is 0 and the data pointer must not be read.
  bool Fire() override {
    target_->OnRequest182Done(copy_.data(), static_cast<uint32_t>(copy_.size()), identifier_, 0);
    return true;
  }

 private:
  // Borrowed: the event does not keep the listener alive, so the listener must still exist when
  // Fire runs.
  IProviderRequestListener* target_;
  std::vector<uint8_t> copy_;
  uint8_t identifier_[8] = {};
};

}  // namespace

// Only stores references and settings. The services are built by Initialize, so until then
// operations that look for them take their path without services.
CPlatformOnlineProvider::CPlatformOnlineProvider(IOnlineEventSink& sink, OnlinePlatform& platform,
                                                 const PlatformServicesSettings& settings)
    : sink_(sink), platform_(platform), settings_(settings) {}

// A virtual call made from a destructor resolves to this class, so an override of Shutdown in a
// derived provider does not run here. Such a provider has to clean up its own part in its own
// destructor.
CPlatformOnlineProvider::~CPlatformOnlineProvider() { Shutdown(); }

// Asks the sink which request is current instead of taking an identifier, so an operation must
// call this while its own request is the one being executed, not from a later callback.
void CPlatformOnlineProvider::FinishCurrent() { sink_.FinishRequest(sink_.GetCurrentRequest()); }

// ---- Service ----

bool CPlatformOnlineProvider::Initialize(uint16_t gamePort, IOnlineServiceListener* listener) {
  // Carries the outcome out of the locked block. The failure path calls Shutdown, which takes
  // lock_ itself, and a std::mutex must not be locked twice by one thread.
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // A repeated call keeps the running services and succeeds; its port, its listener and any
    // changed settings are ignored. Shutdown has to come first for new values to take effect.
    if (services_ != nullptr) {
      started = true;  // already running
    } else {
      // Read again on each real start, so a restart picks up the current configuration. The result
      // replaces the settings given to the constructor.
      if (settingsSource_ != nullptr) settings_ = settingsSource_();
      auto services = std::make_unique<CPlatformServices>(platform_, sink_, listener, settings_);
      // Runs on the local pointer before the guard is taken, so direct operations are not held up
      // during the start and cannot reach services whose Init has not returned.
      started = services->Init(gamePort);
      // Exclusive only for the pointer change. It waits for readers that are still inside and
      // keeps new ones from seeing services_ while it is being written.
      std::unique_lock<CServicesGuard> guard(servicesGuard_);
      // Stored even when Init failed, so that the Shutdown call below finds the object and tears
      // it down the same way as a running one.
      services_ = std::move(services);
    }
  }
  if (!started) {
    Shutdown();
    return false;
  }
  // Taken after the exclusive guard has been released, because holding both on one thread would
  // block it forever. This step also runs when the services were already up.
  ServicesReader services(*this);
  ApplySessionAcceptance(services.Get());
  return true;
}

// Takes the services out under the guard, then shuts them down outside it. Calling it again, or
// before any Initialize, finds null and still answers true.
bool CPlatformOnlineProvider::Shutdown() {
  // Declared before the local pointer and so released after it: the services are shut down and
  // destroyed while lock_ is still held, and neither Update nor a new Initialize can overlap the
  // teardown.
  std::lock_guard<std::mutex> lock(lock_);
  std::unique_ptr<CPlatformServices> services;
  {
    // Waits for direct operations still inside the services; later ones find none.
    std::unique_lock<CServicesGuard> guard(servicesGuard_);
    // Moving from a unique_ptr leaves it null, which is what later readers test for.
    services = std::move(services_);
  }
  // The guard is already free here, so a direct operation arriving during a slow teardown gets its
  // answer without services at once instead of waiting.
  if (services != nullptr) services->Shutdown();
  return true;
}

// Asks the platform, not services_, so the answer does not depend on whether Initialize has been
// called.
bool CPlatformOnlineProvider::IsServiceRunning() { return platform_.IsRunning(); }

// lock_ stays held for the whole update and is not recursive, so nothing that runs inside the
// services' Update may call Initialize or Shutdown on this provider from the same thread. Without
// services the call does nothing and still answers true.
bool CPlatformOnlineProvider::Update() {
  std::lock_guard<std::mutex> lock(lock_);
  // Only Initialize and Shutdown replace the services, both under this lock.
  if (services_ != nullptr) services_->Update();
  return true;
}

// The datagram is dropped and reported as sent; a true result says nothing about delivery.
bool CPlatformOnlineProvider::SendDatagram(const uint8_t*, uint32_t, const uint8_t*, uint16_t) {
  return true;
}

// ---- Offers and content ----

bool CPlatformOnlineProvider::UnsupportedOp13(const OfferQueryRecord*) {
  FinishCurrent();
  return false;
}
// Answers without FinishCurrent, unlike operation 13 above, and leaves the output unwritten, so
// callers must not read it after false.
bool CPlatformOnlineProvider::UnsupportedOp14(uint32_t*) { return false; }

bool CPlatformOnlineProvider::ShowOfferInStore(const OfferPurchaseRecord* purchase) {
  // The reader lives until the end of this if statement, so it covers the whole call into the
  // services and is gone before the fallback below runs. This path does not call FinishCurrent:
  // the request must be finished exactly once, and here that is left to the services.
  if (ServicesReader services{*this}) return services->Content().ShowOfferInStore(purchase);
  // The listener comes from the purchase record itself, so a null record leaves nobody to tell.
  // The request is finished in either case.
  if (purchase != nullptr && purchase->listener != nullptr) {
    sink_.PostEvent(MakeOnlineEvent(kOfferCategory, purchase->listener, &IOfferListener::OnOfferShown,
                                    *purchase, kOfferResultNotShown, false));
  }
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::UnsupportedOp16(uint8_t, uint64_t, uint32_t*) { return false; }
bool CPlatformOnlineProvider::UnsupportedOp17(const OfferQueryRecord*) {
  FinishCurrent();
  return false;
}
bool CPlatformOnlineProvider::UnsupportedOp18(bool*) { return false; }
bool CPlatformOnlineProvider::UnsupportedOp19(const InstalledContentRecord*) {
  FinishCurrent();
  return false;
}
bool CPlatformOnlineProvider::UnsupportedOp20(const ContentValueRecord*) {
  FinishCurrent();
  return false;
}
bool CPlatformOnlineProvider::ReservedFalse(uint32_t) { return false; }

bool CPlatformOnlineProvider::RaiseContentChanged() {
  // Same split as ShowOfferInStore: with services the call and its request are theirs, without
  // them the request is finished here and no event is posted.
  if (ServicesReader services{*this}) return services->Content().RaiseContentChanged();
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::UnsupportedOp23(bool*) { return false; }
bool CPlatformOnlineProvider::UnsupportedOp24(bool) { return false; }
// The return value and the flag are separate answers: true says that the question was answered,
// the flag holds the answer. Operations 26 and 27 also return true but write false.
bool CPlatformOnlineProvider::UnsupportedOp25(bool* flag) {
  Put(flag, true);
  return true;
}
bool CPlatformOnlineProvider::UnsupportedOp26(bool* flag) {
  Put(flag, false);
  return true;
}
bool CPlatformOnlineProvider::UnsupportedOp27(bool* flag) {
  Put(flag, false);
  return true;
}
bool CPlatformOnlineProvider::UnsupportedOp28(bool* flag) {
  Put(flag, true);
  return true;
}

// ---- Sessions (queued: finished at once) ----

bool CPlatformOnlineProvider::StartHosting(SessionSettings* settings, ISessionListener*) {
  // Ownership passes with the call, even though it answers false, so the caller must neither use
  // nor free the settings afterwards. Deleting null is a no-op.
  delete settings;  // taken over
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::JoinSession(SessionRecord*, uint8_t, ISessionListener*) {
  // Unlike the settings of StartHosting, the session record is not freed here and stays with the
  // caller. The listener is not called, so false is the only sign of the outcome.
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::CreateLocalSessionInfo(uint8_t, uint8_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::SetSessionMaxPlayers(SessionRecord*, uint8_t, uint8_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::UnsupportedOp33(SessionRecord*, uint32_t, uint32_t, uint32_t,
                                              ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::CreateSession(SessionSettings* settings, ISessionListener*) {
  delete settings;  // taken over
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::JoinSearchResult(SessionSettings* searchResult, ISessionListener*) {
  // The search result is freed although nothing is joined, so a caller that wants to try again
  // needs a new one.
  delete searchResult;  // taken over
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::ResetSessionSearch(uint32_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::SearchLanSessions(ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::SearchSessions(SessionSearchFilters* filters, ISessionListener*) {
  // Freed on this path too; the filters cannot be reused for a second search.
  delete filters;  // taken over
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::UnsupportedOp39(bool* flag) {
  Put(flag, true);
  return true;
}

bool CPlatformOnlineProvider::SearchSessionsByName(uint32_t, const char16_t*, uint8_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::RefreshSessionInfo(uint8_t, SessionRecord*, ISessionListener*) {
  // Answered without finishing: the request stays in flight until the watchdog ends it.
  return false;
}

bool CPlatformOnlineProvider::QuerySessionDetails(CNetMessageRead*, ISessionListener*) {
  FinishCurrent();
  return false;
}

// The property is not stored, so a later GetSessionProperty has nothing to return and answers
// false as well.
bool CPlatformOnlineProvider::SetSessionProperty(SessionRecord*, const SessionProperty&) {
  FinishCurrent();
  return false;
}

// False here means that the property was not written; the caller's structure keeps its earlier
// contents.
bool CPlatformOnlineProvider::GetSessionPropertyDirect(const SessionRecord*, SessionProperty*) {
  return false;
}
bool CPlatformOnlineProvider::GetSessionProperty(const SessionRecord*, SessionProperty*) { return false; }
bool CPlatformOnlineProvider::SendSessionChat(SessionRecord*, const char16_t*, const char16_t*) {
  return false;
}
bool CPlatformOnlineProvider::SetChatListener(ISessionListener*) { return false; }
bool CPlatformOnlineProvider::SetAvatarListener(IFriendsListener*) { return false; }
bool CPlatformOnlineProvider::UnsupportedOp63(uint32_t) { return false; }
bool CPlatformOnlineProvider::UnsupportedOp64(uint32_t, uint32_t) { return false; }
bool CPlatformOnlineProvider::UnsupportedOp65(uint32_t, uint32_t) { return false; }

bool CPlatformOnlineProvider::RequestAuthTicket(SessionRecord*, uint32_t, uint32_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::SetPlayedWith(SessionRecord*, OnlinePlayerId, uint32_t, uint32_t,
                                            ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::EndPlayerAuth(SessionRecord*, uint32_t, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::RemoveRemotePlayer(SessionRecord*, OnlinePlayerId, ISessionListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::UnsupportedOp73(uint32_t, const void*, uint32_t, uint32_t) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::QueueProviderRequest74(uint32_t, ISessionListener* listener) {
  // The listener is optional: without one no event is posted, but the request is still finished
  // and the answer is still true.
  if (listener != nullptr) {
    sink_.PostEvent(MakeOnlineEvent(kSessionCategory, listener, &ISessionListener::OnRequest74Done, true));
  }
  FinishCurrent();
  return true;
}

bool CPlatformOnlineProvider::QueueProviderRequest75(uint32_t, ISessionListener* listener) {
  if (listener != nullptr) {
    // Same pattern as request 74, but the callback takes no arguments.
    sink_.PostEvent(MakeOnlineEvent(kSessionCategory, listener, &ISessionListener::OnRequest75Done));
  }
  FinishCurrent();
  return true;
}

// Neither frees the record nor finishes a request, in contrast to EndSession below, which does
// finish one.
bool CPlatformOnlineProvider::LeaveSession(SessionRecord*) { return false; }

bool CPlatformOnlineProvider::EndSession(SessionRecord*, ISessionListener*) {
  // The record stays the caller's: only the session part that ends it would free it.
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::UnsupportedOp78(bool* flag) {
  Put(flag, false);
  return true;
}
bool CPlatformOnlineProvider::UnsupportedOp79(SessionRecord*, uint32_t, ISessionListener*) {
  FinishCurrent();
  return false;
}
bool CPlatformOnlineProvider::UnsupportedOp80(SessionRecord*, uint32_t, const void*, uint32_t,
                                              ISessionListener*) {
  FinishCurrent();
  return false;
}
// With no return value, the flag is the whole answer of this group; operations 83 and 85 write
// true where this one writes false.
void CPlatformOnlineProvider::UnsupportedOp81(bool* flag) { Put(flag, false); }
void CPlatformOnlineProvider::UnsupportedOp82(OnlinePlayerId, uint32_t) {}
void CPlatformOnlineProvider::UnsupportedOp83(bool* flag) { Put(flag, true); }
void CPlatformOnlineProvider::UnsupportedOp85(bool* flag) { Put(flag, true); }
bool CPlatformOnlineProvider::UnsupportedOp87(bool* flag) {
  Put(flag, false);
  return true;
}

// ---- Text requests and the login ticket ----

bool CPlatformOnlineProvider::QueueProviderRequest88(const char16_t*, const char16_t*,
                                                     ITicketListener* listener) {
  if (listener != nullptr) {
    // The callback receives 0 and then 1. The typed literals keep both arguments uint32_t, where a
    // bare 0 or 1 would be passed as int.
    sink_.PostEvent(MakeOnlineEvent(kFixedTextCategory, listener, &ITicketListener::OnRequest88Done,
                                    uint32_t{0}, uint32_t{1}));
  }
  FinishCurrent();
  // False although an event may have been posted, whereas request 74 posts and answers true. A
  // caller cannot tell from the result whether its listener will be called.
  return false;
}

bool CPlatformOnlineProvider::QueueProviderRequest89(const char16_t*, ITicketListener* listener) {
  if (listener != nullptr) {
    sink_.PostEvent(MakeOnlineEvent(kFixedTextCategory, listener, &ITicketListener::OnRequest89Done,
                                    uint32_t{0}, uint32_t{1}));
  }
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::QueueProviderRequest90(const char16_t*, const char16_t*,
                                                     ITicketListener* listener) {
  if (listener != nullptr) {
    // One argument more than requests 88, 89 and 92: the callback gets 0, 0, 1, so the 1 is in
    // third place instead of second.
    sink_.PostEvent(MakeOnlineEvent(kFixedTextCategory, listener, &ITicketListener::OnRequest90Done,
                                    uint32_t{0}, uint32_t{0}, uint32_t{1}));
  }
  FinishCurrent();
  return false;
}

void CPlatformOnlineProvider::UnsupportedOp91(bool* flag) { Put(flag, false); }

bool CPlatformOnlineProvider::QueueProviderRequest92(const char16_t*, const char16_t*, const char16_t*,
                                                     ITicketListener* listener) {
  if (listener != nullptr) {
    sink_.PostEvent(MakeOnlineEvent(kFixedTextCategory, listener, &ITicketListener::OnRequest92Done,
                                    uint32_t{0}, uint32_t{1}));
  }
  FinishCurrent();
  return false;
}

void CPlatformOnlineProvider::UnsupportedOp93(bool* flag) { Put(flag, false); }

bool CPlatformOnlineProvider::UnsupportedOp94(uint32_t, uint32_t) {
  FinishCurrent();
  return false;
}

void CPlatformOnlineProvider::UnsupportedOp95(bool* flag) { Put(flag, true); }

bool CPlatformOnlineProvider::RequestBackendLoginTicket(ITicketListener* requester) {
  // The reader is held until RequestLoginTicket has returned, so Shutdown cannot destroy the
  // services during the call. Finishing the request is left to the services on this path.
  if (ServicesReader services{*this}) return services->RequestLoginTicket(requester);
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::GetBackendLoginTicket(const uint8_t** data, uint32_t* size) {
  if (data == nullptr || size == nullptr) return false;
  // Held to the end of the function, so two first callers cannot both fill the copy. The order is
  // this mutex first, then the services guard inside the reader; code needing both must keep it.
  std::lock_guard<std::mutex> copyLock(ticketCopyMutex_);
  // Once the copy exists the services are not consulted, so the ticket is still handed out after
  // Shutdown. Before that, a call without services answers false.
  if (!haveTicketCopy_) {
    ServicesReader services(*this);
    if (!services) return false;
    // GetLoginTicket is given no capacity, so the buffer must have the full kTicketCapacity from
    // the start.
    std::vector<uint8_t> ticket(CPlatformServices::kTicketCapacity);
    uint32_t ticketSize = 0;
    // A failed attempt leaves haveTicketCopy_ false and the stored copy untouched, so the next
    // call tries again.
    if (!services->GetLoginTicket(ticket.data(), &ticketSize)) return false;
    // Cuts the buffer to the bytes really written: if the services report 240, the vector ends at
    // 240 and that is the size callers receive.
    ticket.resize(ticketSize);
    // A valid ticket never changes, so one copy serves every caller until the provider goes.
    ticketCopy_ = std::move(ticket);
    // Set only after the move, so the flag is never true without the ticket in place.
    haveTicketCopy_ = true;
  }
  *data = ticketCopy_.data();
  *size = static_cast<uint32_t>(ticketCopy_.size());
  // The pointer handed out refers to the provider's own vector: callers must not free it and may
  // read it without a lock until the provider is destroyed. That holds only while nothing modifies
  // ticketCopy_ after this flag is set.
  return true;
}
// Zero is a real answer here, reported with true; operation 186 also writes 0 but returns false.
bool CPlatformOnlineProvider::ReservedZero(uint32_t, uint32_t, uint32_t* value) {
  Put(value, 0u);
  return true;
}

// ---- Fixed answers of the player range ----

bool CPlatformOnlineProvider::ProviderUserOp122(uint8_t, uint32_t) { return false; }
bool CPlatformOnlineProvider::UnsupportedOp123(uint8_t) {
  FinishCurrent();
  return false;
}
bool CPlatformOnlineProvider::UnsupportedOp124(bool* flag) {
  Put(flag, false);
  return true;
}
bool CPlatformOnlineProvider::UnsupportedOp125(uint32_t) { return false; }
bool CPlatformOnlineProvider::UnsupportedOp126(uint32_t) { return false; }

bool CPlatformOnlineProvider::UnsupportedOp127(uint8_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::UnsupportedOp128(uint8_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  FinishCurrent();
  return false;
}

// ---- Leaderboards (queued: finished at once) ----

bool CPlatformOnlineProvider::WriteLeaderboard(uint8_t, const char*, OnlinePlayerId, uint32_t, uint32_t,
                                               const LeaderboardDetail*, const OnlineTypedValue*,
                                               ILeaderboardListener*) {
  // The board, details and values are neither read nor kept, so the caller may release them as
  // soon as the call returns. The listener hears nothing.
  FinishCurrent();
  return false;
}

void CPlatformOnlineProvider::UnsupportedOp143(bool* flag) { Put(flag, true); }

bool CPlatformOnlineProvider::GetLeaderboardEntryCount(const char*, ILeaderboardListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::ReadLeaderboard(const char*, uint32_t, uint32_t, uint32_t,
                                              const StatsColumn* const*, ILeaderboardListener*) {
  // No rows are delivered and the listener is not called, so a caller must treat false as the end
  // of the read and not wait for a callback.
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::ReadLeaderboardAroundUser(const char*, OnlinePlayerId, uint32_t, uint32_t,
                                                        const StatsColumn* const*, ILeaderboardListener*) {
  FinishCurrent();
  return false;
}

bool CPlatformOnlineProvider::ReadLeaderboardForUsers(const char*, uint32_t, const OnlinePlayerId*, uint32_t,
                                                      const StatsColumn* const*, ILeaderboardListener*) {
  FinishCurrent();
  return false;
}

void CPlatformOnlineProvider::UnsupportedOp148(bool* flag) { Put(flag, true); }

// ---- Voice (no peer-to-peer part) ----

void CPlatformOnlineProvider::EnableVoicePackets(uint8_t) {}
// No talker is recorded, which is why the unregister calls below have nothing to undo and the
// talking queries answer false for everyone.
bool CPlatformOnlineProvider::RegisterTalker(OnlinePlayerId, uint32_t, uint32_t, uint32_t) { return false; }
void CPlatformOnlineProvider::UnregisterTalker(uint8_t) {}
void CPlatformOnlineProvider::UnregisterTalkerForUser(OnlinePlayerId, uint32_t, uint32_t, uint32_t) {}
void CPlatformOnlineProvider::IsVoicePacketsEnabled(uint8_t, bool* enabled) { Put(enabled, false); }
void CPlatformOnlineProvider::SetActiveVoiceUser(uint32_t, uint32_t) {}
// Both the output and the return value are false, unlike IsVoicePacketsEnabled, which has only the
// output.
bool CPlatformOnlineProvider::IsVoiceChatAllowed(uint8_t, bool* allowed) {
  Put(allowed, false);
  return false;
}
void CPlatformOnlineProvider::StartVoiceRecording(uint8_t) {}
void CPlatformOnlineProvider::StopVoiceRecording(uint8_t) {}
void CPlatformOnlineProvider::GetAvailableVoice(uint8_t, uint32_t* bytes) { Put(bytes, 0u); }
// Reports 0 bytes and leaves the data buffer untouched, matching GetAvailableVoice, so a loop that
// reads while bytes are available ends at once.
void CPlatformOnlineProvider::GetVoice(uint8_t, void*, uint32_t, uint32_t* bytes) { Put(bytes, 0u); }
void CPlatformOnlineProvider::SubmitRemoteVoice(OnlinePlayerId, uint32_t, const void*, uint32_t) {}
void CPlatformOnlineProvider::SetTalkerEnabled(uint8_t, OnlinePlayerId, uint32_t, uint32_t) {}
void CPlatformOnlineProvider::IsLocalTalking(uint8_t, bool* talking) { Put(talking, false); }
void CPlatformOnlineProvider::IsRemoteTalking(OnlinePlayerId, uint32_t, bool* talking) {
  Put(talking, false);
}
void CPlatformOnlineProvider::UnsupportedOp165(bool* flag) { Put(flag, false); }
void CPlatformOnlineProvider::ProviderUserOp166(uint8_t, OnlinePlayerId, bool* flag) { Put(flag, false); }
void CPlatformOnlineProvider::UnsupportedOp171(bool* flag) { Put(flag, true); }
bool CPlatformOnlineProvider::EnableLocalVoiceUser(uint32_t, uint32_t, uint32_t) { return false; }
void CPlatformOnlineProvider::DisableLocalVoiceUser(uint32_t) {}
void CPlatformOnlineProvider::UnsupportedOp174(uint32_t) {}
void CPlatformOnlineProvider::UnsupportedOp175(uint32_t, uint32_t, uint32_t) {}
void CPlatformOnlineProvider::SendVoicePacket(uint8_t, const void*, uint32_t, uint32_t) {}
void CPlatformOnlineProvider::UnsupportedOp177(bool* flag) { Put(flag, true); }

// ---- Fixed-answer requests ----

bool CPlatformOnlineProvider::QueueProviderRequest180(IProviderRequestListener* listener) {
  if (listener != nullptr) {
    // The callback receives three zeros. As with request 74, the answer is true whether or not
    // there was a listener.
    sink_.PostEvent(MakeOnlineEvent(kFixedRequestCategory, listener,
                                    &IProviderRequestListener::OnRequest180Done, uint32_t{0}, uint32_t{0},
                                    uint32_t{0}));
  }
  FinishCurrent();
  return true;
}

bool CPlatformOnlineProvider::UnsupportedOp181(bool* flag) {
  Put(flag, false);
  return true;
}

uint32_t CPlatformOnlineProvider::QueueProviderRequest182(const void* data, uint32_t size,
                                                          IProviderRequestListener* listener) {
  // Built directly because the event must own its bytes. The pointer goes to the sink and is not
  // deleted here.
  if (listener != nullptr) sink_.PostEvent(new Request182DoneEvent(listener, data, size));
  FinishCurrent();
  // The answer is 1 even with a null listener, when no event was posted, so it does not promise a
  // callback.
  return 1;
}

void CPlatformOnlineProvider::UnsupportedOp183(uint32_t, uint32_t) {}
// Finishes its request and answers true without any event; operation 187 does the same but answers
// false.
bool CPlatformOnlineProvider::UnsupportedOp184(uint8_t, uint32_t) {
  FinishCurrent();
  return true;
}
bool CPlatformOnlineProvider::UnsupportedOp185(bool* flag) {
  Put(flag, false);
  return true;
}
bool CPlatformOnlineProvider::UnsupportedOp186(uint32_t* value) {
  // Written even though the call answers false, so the caller's value is overwritten with 0 and
  // does not survive as a default.
  Put(value, 0u);
  return false;
}
bool CPlatformOnlineProvider::UnsupportedOp187(uint8_t, uint32_t) {
  FinishCurrent();
  return false;
}
bool CPlatformOnlineProvider::UnsupportedOp188(bool* flag) {
  Put(flag, false);
  return true;
}
void CPlatformOnlineProvider::ProviderUserOp189(uint8_t) {}
bool CPlatformOnlineProvider::UnsupportedOp190(bool* flag) {
  Put(flag, false);
  return true;
}
void CPlatformOnlineProvider::ProviderUserOp191(uint8_t) {}
bool CPlatformOnlineProvider::UnsupportedOp192(bool* flag) {
  Put(flag, false);
  return true;
}
void CPlatformOnlineProvider::ProviderUserOp193(uint8_t) {}
bool CPlatformOnlineProvider::UnsupportedOp194(bool* flag) {
  Put(flag, false);
  return true;
}
void CPlatformOnlineProvider::ProviderUserOp195(uint8_t) {}

// Both getters give the address of the sink passed to the constructor, so the result is not null
// and the two are interchangeable. The sink is borrowed; callers must not delete it.
IOnlineEventSink* CPlatformOnlineProvider::GetEventSink() { return &sink_; }
IOnlineEventSink* CPlatformOnlineProvider::GetEventSinkAgain() { return &sink_; }

}  // namespace qv
