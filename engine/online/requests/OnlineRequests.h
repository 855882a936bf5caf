// The queued operations of INetOnlineService as requests: one factory per queued operation,
// named after it, that captures the caller's arguments and gives the request of the operation's
// kind. The facade (engine/online/facade) runs the gate and picks the list, then queues the
// request with COnlineService::EnqueueRequest; the worker calls Execute, which calls the one
// provider operation of the request with the captured values.
//
// Contract
// - What is copied: identities (OnlinePlayerId) whole and arrays of them; UTF-16 texts into
//   buffers of 65, 255 or 18 characters (null: empty); leaderboard names; byte blocks, typed
//   values, detail records and column lists (a null array: none, and a count of 0 passed on); the
//   1280-byte leaderboard block whole (null: zeros).
//   Caller-owned records passed by pointer (session records, offer and content records, friend
//   records, listeners) are passed on as they are and must outlive the request; a null friend
//   record array passes a count of 0.
// - Records built by the core and filled by the caller (SessionSettings, SessionSearchFilters)
//   pass to the request, and from it to the provider operation, which takes them over.
// - A session source is held by reference (AddRef now, Release when the request is destroyed).
// - Finishing is the provider's, except on the failure paths: when the provider refuses,
//   RequestFriendsList, SetWatchedPlayers, RequestAvatarImage, RequestAvatarImages and
//   RequestPlayerInfo post their empty result to their listener (when there is one),
//   InviteToSession posts its invitation-sent (false) when it has a listener, and
//   ReleaseWatchedPlayers posts nothing; each then finishes itself (sink.FinishRequest with its
//   own token) and answers false.
// - Every request answers GetName with the empty text.
//
// Threads: the factories run on the caller's thread; Execute on the worker.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/net/online/OnlineProvider.h"
#include "engine/online/core/OnlineRequest.h"

namespace qv {

using OnlineRequestPtr = std::unique_ptr<OnlineRequest>;

// ---- Content offers and installed content (kinds 8, 9, 6) ----
OnlineRequestPtr MakeQueryOffersRequest(const OfferQueryRecord* query);
OnlineRequestPtr MakeShowOfferInStoreRequest(const OfferPurchaseRecord* purchase);
OnlineRequestPtr MakeRequestOfferRefreshRequest(const OfferQueryRecord* query);
OnlineRequestPtr MakeReportInstalledContentRequest(const InstalledContentRecord* record);
OnlineRequestPtr MakeReportContentValuesRequest(const ContentValueRecord* record);
OnlineRequestPtr MakeRaiseContentChangedRequest();

// ---- Sessions (kind 0; searches kind 1) ----
OnlineRequestPtr MakeStartHostingRequest(std::unique_ptr<SessionSettings> settings,
                                         ISessionListener* listener);
OnlineRequestPtr MakeJoinSessionRequest(SessionRecord* session, uint8_t user, ISessionListener* listener);
OnlineRequestPtr MakeCreateLocalSessionInfoRequest(uint8_t user, uint8_t playerLimit,
                                                   ISessionListener* listener);
OnlineRequestPtr MakeSetSessionMaxPlayersRequest(SessionRecord* session, uint8_t a, uint8_t b,
                                                 ISessionListener* listener);
OnlineRequestPtr MakeUnsupportedOp33Request(SessionRecord* session, uint32_t a, uint32_t b, uint32_t data,
                                            ISessionListener* listener);
OnlineRequestPtr MakeCreateSessionRequest(std::unique_ptr<SessionSettings> settings,
                                          ISessionListener* listener);
OnlineRequestPtr MakeJoinSearchResultRequest(std::unique_ptr<SessionSettings> searchResult,
                                             ISessionListener* listener);
OnlineRequestPtr MakeSearchSessionsRequest(std::unique_ptr<SessionSearchFilters> filters,
                                           ISessionListener* listener);
OnlineRequestPtr MakeSearchLanSessionsRequest(uint32_t a, ISessionListener* listener);
OnlineRequestPtr MakeResetSessionSearchRequest(ISessionListener* listener);
OnlineRequestPtr MakeSearchSessionsByNameRequest(uint32_t a, const char16_t* name, uint8_t b,
                                                 ISessionListener* listener);
OnlineRequestPtr MakeQuerySessionDetailsRequest(ISessionSource* source, ISessionListener* listener);
OnlineRequestPtr MakeRefreshSessionInfoRequest(uint8_t user, SessionRecord* session,
                                               ISessionListener* listener);
OnlineRequestPtr MakeSetSessionPropertyRequest(SessionRecord* session, const SessionProperty& property);
OnlineRequestPtr MakeAddLocalUserToSessionRequest(SessionRecord* session, uint8_t user, uint32_t value,
                                                  ISessionListener* listener);
// a is the local user index (the talkers'), b the value and c the tag passed on.
OnlineRequestPtr MakeAddRemotePlayerToSessionRequest(SessionRecord* session, const OnlinePlayerId& player,
                                                     uint32_t b, uint32_t c, ISessionListener* listener);
OnlineRequestPtr MakeRemoveLocalUserFromSessionRequest(SessionRecord* session, uint8_t user,
                                                       ISessionListener* listener);
OnlineRequestPtr MakeRemoveRemotePlayerFromSessionRequest(SessionRecord* session,
                                                          const OnlinePlayerId& player,
                                                          ISessionListener* listener);
OnlineRequestPtr MakeUnsupportedOp73Request(uint32_t a, const void* data, uint32_t bytes, uint32_t b);
OnlineRequestPtr MakeQueueProviderRequest74Request(uint32_t a, ISessionListener* listener);
OnlineRequestPtr MakeQueueProviderRequest75Request(uint32_t a, ISessionListener* listener);
OnlineRequestPtr MakeEndSessionRequest(SessionRecord* session, ISessionListener* listener);
OnlineRequestPtr MakeUnsupportedOp79Request(SessionRecord* session, uint32_t a, ISessionListener* listener);
OnlineRequestPtr MakeUnsupportedOp80Request(SessionRecord* session, uint32_t a, const void* data,
                                            uint32_t bytes, ISessionListener* listener);
OnlineRequestPtr MakeInviteToSessionRequest(IOnlineEventSink& sink, uint8_t user,
                                            const OnlinePlayerId& invitee, const OnlinePlayerId& second,
                                            const char16_t* a, const char16_t* b, ISessionListener* listener);
OnlineRequestPtr MakeUnsupportedOp187Request(uint8_t a, uint32_t b);

// ---- Text requests and the login ticket (kind 2), kinds 3, 11 and 13 ----
OnlineRequestPtr MakeQueueProviderRequest88Request(const char16_t* a, const char16_t* b,
                                                   ITicketListener* listener);
OnlineRequestPtr MakeQueueProviderRequest89Request(const char16_t* a, ITicketListener* listener);
OnlineRequestPtr MakeQueueProviderRequest90Request(const char16_t* a, const char16_t* b,
                                                   ITicketListener* listener);
OnlineRequestPtr MakeQueueProviderRequest92Request(const char16_t* a, const char16_t* b, const char16_t* c,
                                                   ITicketListener* listener);
OnlineRequestPtr MakeUnsupportedOp94Request(uint32_t a, uint32_t b);
OnlineRequestPtr MakeRequestBackendLoginTicketRequest(ITicketListener* listener);
OnlineRequestPtr MakeUnsupportedOp127Request(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
OnlineRequestPtr MakeUnsupportedOp128Request(uint8_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
OnlineRequestPtr MakeQueueProviderRequest180Request(IProviderRequestListener* listener);
OnlineRequestPtr MakeQueueProviderRequest182Request(const void* data, uint32_t bytes,
                                                    IProviderRequestListener* listener);
OnlineRequestPtr MakeUnsupportedOp184Request(uint8_t a, uint32_t b);

// ---- Friends, players and avatars (kind 7, background) ----
OnlineRequestPtr MakeRequestPlayerNameRequest(uint32_t a, const OnlinePlayerId& player,
                                              IFriendsListener* listener);
OnlineRequestPtr MakeSetWatchedPlayersRequest(IOnlineEventSink& sink, uint32_t a, FriendRecord* players,
                                              uint32_t count, IFriendsListener* listener);
OnlineRequestPtr MakeReleaseWatchedPlayersRequest(IOnlineEventSink& sink, uint8_t user);
OnlineRequestPtr MakeRequestAvatarImageRequest(IOnlineEventSink& sink, uint32_t a,
                                               const OnlinePlayerId& player, uint32_t b, uint32_t c,
                                               uint32_t sizeClass, IFriendsListener* listener);
OnlineRequestPtr MakeRequestAvatarImagesRequest(IOnlineEventSink& sink, uint32_t a,
                                                const OnlinePlayerId* players, uint32_t count,
                                                uint32_t sizeClass, IFriendsListener* listener);
OnlineRequestPtr MakeRequestPlayerInfoRequest(IOnlineEventSink& sink, const OnlinePlayerId& player,
                                              IFriendsListener* listener);
OnlineRequestPtr MakeRequestFriendsListRequest(IOnlineEventSink& sink, uint8_t user,
                                               IFriendsListener* listener);
OnlineRequestPtr MakeUnsupportedOp123Request(uint8_t user);

// ---- Leaderboards (kind 4) ----
// Until leaderboards have their own records, the board name is the block's zero-terminated text
// (within its 1280 bytes), the value 0 and the column count `count` (0 when the values or the
// details are missing).
OnlineRequestPtr MakeWriteLeaderboardRequest(uint8_t user, const OnlinePlayerId& player, const uint8_t* block,
                                             uint32_t count, const OnlineTypedValue* values,
                                             const LeaderboardDetail* details,
                                             ILeaderboardListener* listener);
OnlineRequestPtr MakeGetLeaderboardEntryCountRequest(const char* board, ILeaderboardListener* listener);
OnlineRequestPtr MakeReadLeaderboardRangeRequest(const char* board, uint32_t firstRank, uint32_t rows,
                                                 uint32_t columnCount, const StatsColumn* const* columns,
                                                 ILeaderboardListener* listener);
OnlineRequestPtr MakeReadLeaderboardAroundUserRequest(const char* board, const OnlinePlayerId& player,
                                                      uint32_t rows, uint32_t columnCount,
                                                      const StatsColumn* const* columns,
                                                      ILeaderboardListener* listener);
OnlineRequestPtr MakeReadLeaderboardForUsersRequest(const char* board, uint32_t playerCount,
                                                    const OnlinePlayerId* players, uint32_t columnCount,
                                                    const StatsColumn* const* columns,
                                                    ILeaderboardListener* listener);

}  // namespace qv
