// Session requests: hosting, lobbies, searches, properties, players and invitations
// (OnlineRequests.h).
#include "engine/online/events/OnlineEvents.h"
#include "engine/online/requests/OnlineRequests.h"
#include "engine/online/requests/RequestCapture.h"

namespace qv {

// The request owns the settings until Execute runs, so a request destroyed unrun frees them. At
// the call, release() gives the raw pointer to the provider and leaves the capture empty, which is
// why the lambda has to be mutable and why a second Execute would pass null. The listener is
// captured as a bare pointer that the request neither owns nor keeps alive.
OnlineRequestPtr MakeStartHostingRequest(std::unique_ptr<SessionSettings> settings,
                                         ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary,
                                 [settings = std::move(settings), listener](IOnlineProvider& p) mutable {
                                   return p.StartHosting(settings.release(), listener);
                                 });
}

// The capture copies the pointers, not the session record, so the record must still exist when the
// worker runs the request. The provider's answer becomes the answer of Execute unchanged, and a
// refusal posts nothing from here.
OnlineRequestPtr MakeJoinSessionRequest(SessionRecord* session, uint8_t user, ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary,
                                 [=](IOnlineProvider& p) { return p.JoinSession(session, user, listener); });
}

// The limit passes through unchecked, so the provider can receive any value from 0 to 255.
OnlineRequestPtr MakeCreateLocalSessionInfoRequest(uint8_t user, uint8_t playerLimit,
                                                   ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary, [=](IOnlineProvider& p) {
    return p.CreateLocalSessionInfo(user, playerLimit, listener);
  });
}

// Both bytes reach the provider in the caller's order and without a range check. They share a
// type, so swapping them would still compile.
OnlineRequestPtr MakeSetSessionMaxPlayersRequest(SessionRecord* session, uint8_t a, uint8_t b,
                                                 ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary, [=](IOnlineProvider& p) {
    return p.SetSessionMaxPlayers(session, a, b, listener);
  });
}

// Here data is a plain 32-bit number copied by value, unlike the pointer and length of
// MakeUnsupportedOp80Request, so no memory behind it is captured.
OnlineRequestPtr MakeUnsupportedOp33Request(SessionRecord* session, uint32_t a, uint32_t b, uint32_t data,
                                            ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary, [=](IOnlineProvider& p) {
    return p.UnsupportedOp33(session, a, b, data, listener);
  });
}

// Ownership moves as in MakeStartHostingRequest: the request holds the settings while it waits,
// and the provider gets the raw pointer when the request runs.
OnlineRequestPtr MakeCreateSessionRequest(std::unique_ptr<SessionSettings> settings,
                                          ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary,
                                 [settings = std::move(settings), listener](IOnlineProvider& p) mutable {
                                   return p.CreateSession(settings.release(), listener);
                                 });
}

// The caller's search result is empty once this returns, because it is moved into the request at
// creation and not when the request runs. To join the same result twice, the caller needs a second
// copy.
OnlineRequestPtr MakeJoinSearchResultRequest(std::unique_ptr<SessionSettings> searchResult,
                                             ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary,
                                 [settings = std::move(searchResult), listener](IOnlineProvider& p) mutable {
                                   return p.JoinSearchResult(settings.release(), listener);
                                 });
}

// The filters are handed over once, as session settings are, but the request carries the search
// kind instead of the ordinary one.
OnlineRequestPtr MakeSearchSessionsRequest(std::unique_ptr<SessionSearchFilters> filters,
                                           ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestSearch,
                                 [filters = std::move(filters), listener](IOnlineProvider& p) mutable {
                                   return p.SearchSessions(filters.release(), listener);
                                 });
}

// The provider's LAN search takes no word of its own; the caller's is not passed on.
OnlineRequestPtr MakeSearchLanSessionsRequest(uint32_t /*a*/, ISessionListener* listener) {
  // Only the listener is captured, so two requests made with different first arguments behave the
  // same.
  return MakeProviderCallRequest(kOnlineRequestSearch,
                                 [listener](IOnlineProvider& p) { return p.SearchLanSessions(listener); });
}

// The provider's reset takes a word the facade's operation does not have: 0.
OnlineRequestPtr MakeResetSessionSearchRequest(ISessionListener* listener) {
  return MakeProviderCallRequest(
      kOnlineRequestSearch, [listener](IOnlineProvider& p) { return p.ResetSessionSearch(0, listener); });
}

// The name is copied while the request is built, so the caller may reuse its buffer at once. The
// copy holds 64 characters and a terminator: a name of 70 loses its last 6. A null name reaches
// the provider as an empty text, not as a null pointer.
OnlineRequestPtr MakeSearchSessionsByNameRequest(uint32_t a, const char16_t* name, uint8_t b,
                                                 ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestSearch, [a, name = TCapturedText<kCapturedSearchName>(name), b,
                                                        listener](IOnlineProvider& p) {
    return p.SearchSessionsByName(a, name.Get(), b, listener);
  });
}

// The source is counted, so it stays alive while the request waits even if the caller drops its
// own reference. Moving the lambda into the request passes that one count along, and the request's
// destructor releases it.
OnlineRequestPtr MakeQuerySessionDetailsRequest(ISessionSource* source, ISessionListener* listener) {
  return MakeProviderCallRequest(
      kOnlineRequestOrdinary, [source = CSessionSourceRef(source), listener](IOnlineProvider& p) {
        // The address message is fetched when the request runs, not when it is queued, so it is
        // the one the source gives at that moment. Without a source the provider is still called,
        // with a null message.
        CNetMessageRead* message = source.Get() != nullptr ? source.Get()->GetAddressMessage() : nullptr;
        return p.QuerySessionDetails(message, listener);
      });
}

OnlineRequestPtr MakeRefreshSessionInfoRequest(uint8_t user, SessionRecord* session,
                                               ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary, [=](IOnlineProvider& p) {
    return p.RefreshSessionInfo(user, session, listener);
  });
}

// The property arrives by reference but is captured by value, so the caller's object may change or
// go away before the request runs. There is no listener to hand to the provider.
OnlineRequestPtr MakeSetSessionPropertyRequest(SessionRecord* session, const SessionProperty& property) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary, [session, property](IOnlineProvider& p) {
    return p.SetSessionProperty(session, property);
  });
}

// Adding a local user comes down to asking the provider for an auth ticket; no other provider call
// is made here.
OnlineRequestPtr MakeAddLocalUserToSessionRequest(SessionRecord* session, uint8_t user, uint32_t value,
                                                  ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary, [=](IOnlineProvider& p) {
    return p.RequestAuthTicket(session, user, value, listener);
  });
}

// The default capture copies what the player reference refers to, so the id outlives the caller's
// variable. The provider operation behind this request is SetPlayedWith.
OnlineRequestPtr MakeAddRemotePlayerToSessionRequest(SessionRecord* session, const OnlinePlayerId& player,
                                                     uint32_t b, uint32_t c, ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary, [=](IOnlineProvider& p) {
    return p.SetPlayedWith(session, player, b, c, listener);
  });
}

// The provider call is EndPlayerAuth, the counterpart of the RequestAuthTicket call made when a
// local user is added.
OnlineRequestPtr MakeRemoveLocalUserFromSessionRequest(SessionRecord* session, uint8_t user,
                                                       ISessionListener* listener) {
  return MakeProviderCallRequest(
      kOnlineRequestOrdinary, [=](IOnlineProvider& p) { return p.EndPlayerAuth(session, user, listener); });
}

// The player id is copied into the request, while the session stays a borrowed pointer.
OnlineRequestPtr MakeRemoveRemotePlayerFromSessionRequest(SessionRecord* session,
                                                          const OnlinePlayerId& player,
                                                          ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary, [=](IOnlineProvider& p) {
    return p.RemoveRemotePlayer(session, player, listener);
  });
}

// The length passed on is that of the copy, not the caller's number: null data with a length of 16
// arrives as null and 0. A non-null block of length 0 also arrives as null.
OnlineRequestPtr MakeUnsupportedOp73Request(uint32_t a, const void* data, uint32_t bytes, uint32_t b) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary,
                                 [a, copy = CCapturedBytes(data, bytes), b](IOnlineProvider& p) {
                                   return p.UnsupportedOp73(a, copy.Get(), copy.Count(), b);
                                 });
}

// Differs from the request for operation 75 only in the provider operation it calls, so a change
// to the captures of one usually belongs in both.
OnlineRequestPtr MakeQueueProviderRequest74Request(uint32_t a, ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary,
                                 [=](IOnlineProvider& p) { return p.QueueProviderRequest74(a, listener); });
}

OnlineRequestPtr MakeQueueProviderRequest75Request(uint32_t a, ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary,
                                 [=](IOnlineProvider& p) { return p.QueueProviderRequest75(a, listener); });
}

// The record is borrowed until the request runs, so it must not be freed merely because its end
// has been queued.
OnlineRequestPtr MakeEndSessionRequest(SessionRecord* session, ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary,
                                 [=](IOnlineProvider& p) { return p.EndSession(session, listener); });
}

OnlineRequestPtr MakeUnsupportedOp79Request(SessionRecord* session, uint32_t a, ISessionListener* listener) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary,
                                 [=](IOnlineProvider& p) { return p.UnsupportedOp79(session, a, listener); });
}

// The block is copied at creation and freed with the request, so the pointer given to the provider
// is good only while the request exists.
OnlineRequestPtr MakeUnsupportedOp80Request(SessionRecord* session, uint32_t a, const void* data,
                                            uint32_t bytes, ISessionListener* listener) {
  return MakeProviderCallRequest(
      kOnlineRequestOrdinary, [session, a, copy = CCapturedBytes(data, bytes), listener](IOnlineProvider& p) {
        return p.UnsupportedOp80(session, a, copy.Get(), copy.Count(), listener);
      });
}

// Unlike the other session requests, this one reports a refusal itself, which is why it needs the
// sink. The first text keeps at most 17 characters and the second at most 254, so swapping them
// would cut a long message short.
OnlineRequestPtr MakeInviteToSessionRequest(IOnlineEventSink& sink, uint8_t user,
                                            const OnlinePlayerId& invitee, const OnlinePlayerId& second,
                                            const char16_t* a, const char16_t* b,
                                            ISessionListener* listener) {
  return MakeReportingRequest(
      kOnlineRequestOrdinary, sink,
      [user, invitee, second, a = TCapturedText<kCapturedShortText>(a),
       b = TCapturedText<kCapturedLongText>(b), listener](IOnlineProvider& p) {
        // Both ids are passed as addresses of the copies inside the request, so they stay valid
        // only until the request is destroyed.
        return p.InviteToSession(user, &invitee, &second, a.Get(), b.Get(), listener);
      },
      [user, invitee, listener](IOnlineEventSink& s) {
        // Returning here skips only the event; the request is still finished afterwards by
        // TReportingRequest.
        if (listener == nullptr) return;
        // The false marks the invitation as not sent. User and invitee come from this lambda's own
        // captures, which Execute copied before the provider call, so they can be read even if the
        // request is already gone.
        s.PostEvent(MakeOnlineEvent(kOnlineRequestOrdinary, listener, &ISessionListener::OnInviteSent, user,
                                    invitee, false));
      });
}

// Carries two numbers and no listener, so the provider's answer is its only result.
OnlineRequestPtr MakeUnsupportedOp187Request(uint8_t a, uint32_t b) {
  return MakeProviderCallRequest(kOnlineRequestOrdinary,
                                 [a, b](IOnlineProvider& p) { return p.UnsupportedOp187(a, b); });
}

}  // namespace qv
