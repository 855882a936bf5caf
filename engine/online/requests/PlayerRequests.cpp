// Background requests: friends, watched players, player names and information, avatars
// (OnlineRequests.h). All but RequestPlayerName and UnsupportedOp123 finish themselves when the
// provider refuses, after posting the empty result their listener would otherwise have waited
// for in vain.
#include "engine/online/events/OnlineEvents.h"
#include "engine/online/requests/OnlineRequests.h"
#include "engine/online/requests/RequestCapture.h"

namespace qv {

OnlineRequestPtr MakeRequestPlayerNameRequest(uint32_t a, const OnlinePlayerId& player,
                                              IFriendsListener* listener) {
  // The capture copies the player, and &player in the call is the address of that copy, which
  // lives as long as the request does and no longer.
  return MakeProviderCallRequest(kOnlineRequestBackground, [a, player, listener](IOnlineProvider& p) {
    // The provider takes 8 bits here, so just the low byte of a survives: 257 arrives as 1.
    return p.RequestPlayerName(static_cast<uint8_t>(a), &player, listener);
  });
}

OnlineRequestPtr MakeSetWatchedPlayersRequest(IOnlineEventSink& sink, uint32_t a, FriendRecord* players,
                                              uint32_t count, IFriendsListener* listener) {
  // The records stay the caller's; without them there are none to watch, whatever the count says.
  if (players == nullptr) count = 0;
  // The capture by value happens after count was corrected, so the provider gets the 0 that goes
  // with a null array. Moving the correction below this call would lose it.
  return MakeReportingRequest(
      kOnlineRequestBackground, sink,
      [=](IOnlineProvider& p) {
        return p.SetWatchedPlayers(static_cast<uint8_t>(a), players, count, listener);
      },
      [listener](IOnlineEventSink& s) {
        // Without a listener there is nobody to tell, but the request still finishes itself after
        // this returns.
        if (listener == nullptr) return;
        s.PostEvent(MakeOnlineEvent(kOnlineRequestBackground, listener,
                                    &IFriendsListener::OnWatchedPlayersSet, false));
      });
}

OnlineRequestPtr MakeReleaseWatchedPlayersRequest(IOnlineEventSink& sink, uint8_t user) {
  // The second callable is empty because the operation has no listener to answer. The reporting
  // form is still needed, as it is what finishes the request when the provider refuses.
  return MakeReportingRequest(
      kOnlineRequestBackground, sink, [user](IOnlineProvider& p) { return p.ReleaseWatchedPlayers(user); },
      [](IOnlineEventSink&) {});
}

OnlineRequestPtr MakeRequestAvatarImageRequest(IOnlineEventSink& sink, uint32_t a,
                                               const OnlinePlayerId& player, uint32_t b, uint32_t c,
                                               uint32_t sizeClass, IFriendsListener* listener) {
  // Capturing by value copies the player itself even though the parameter is a reference, so
  // &player points into the request and not at the caller's object.
  return MakeReportingRequest(
      kOnlineRequestBackground, sink,
      [=](IOnlineProvider& p) { return p.RequestAvatarImage(a, &player, b, c, sizeClass, listener); },
      [a, player, listener](IOnlineEventSink& s) {
        if (listener == nullptr) return;
        // The empty result repeats a and the player, so a listener waiting for several avatars can
        // tell which one failed; the image pointer is null and the numbers after it are 0.
        s.PostEvent(MakeOnlineEvent(kOnlineRequestBackground, listener, &IFriendsListener::OnAvatar, a,
                                    player, static_cast<const uint8_t*>(nullptr), 0u, 0u));
      });
}

OnlineRequestPtr MakeRequestAvatarImagesRequest(IOnlineEventSink& sink, uint32_t a,
                                                const OnlinePlayerId* players, uint32_t count,
                                                uint32_t sizeClass, IFriendsListener* listener) {
  // The copied list supplies both pointer and count, so a null array with a count of 10 asks for 0
  // players.
  return MakeReportingRequest(
      kOnlineRequestBackground, sink,
      [a, list = TCapturedArray<OnlinePlayerId>(players, count), sizeClass, listener](IOnlineProvider& p) {
        return p.RequestAvatarImages(a, list.Get(), list.Count(), sizeClass, listener);
      },
      // The list is the request's copy and goes with it: the empty result names no players.
      [a, listener](IOnlineEventSink& s) {
        if (listener == nullptr) return;
        // The provider receives a in full, but this event carries its low byte: 258 is reported as
        // 2. The null list goes with a count of 0, and the final false marks the failure.
        s.PostEvent(MakeOnlineEvent(kOnlineRequestBackground, listener, &IFriendsListener::OnAvatarsDone,
                                    static_cast<uint8_t>(a), static_cast<const OnlinePlayerId*>(nullptr), 0u,
                                    false));
      });
}

OnlineRequestPtr MakeRequestPlayerInfoRequest(IOnlineEventSink& sink, const OnlinePlayerId& player,
                                              IFriendsListener* listener) {
  // Each of the two callables holds its own copy of the player, so the refusal report does not
  // rely on what the provider call was given.
  return MakeReportingRequest(
      kOnlineRequestBackground, sink,
      [player, listener](IOnlineProvider& p) { return p.RequestPlayerInfo(&player, listener); },
      [player, listener](IOnlineEventSink& s) {
        if (listener == nullptr) return;
        FriendRecord record;  // the requested player, empty name and presence
        // The id is filled in so that the listener can match the failed answer to the player it
        // asked about.
        record.id = player;
        s.PostEvent(MakeOnlineEvent(kOnlineRequestBackground, listener, &IFriendsListener::OnPlayerInfo,
                                    false, record));
      });
}

OnlineRequestPtr MakeRequestFriendsListRequest(IOnlineEventSink& sink, uint8_t user,
                                               IFriendsListener* listener) {
  return MakeReportingRequest(
      kOnlineRequestBackground, sink,
      [user, listener](IOnlineProvider& p) { return p.RequestFriendsList(user, listener); },
      [listener](IOnlineEventSink& s) {
        if (listener == nullptr) return;
        // Unlike the other empty results here, this one has no success flag: the listener sees a
        // null list with a count of 0 and must not read through the pointer.
        s.PostEvent(MakeOnlineEvent(kOnlineRequestBackground, listener, &IFriendsListener::OnFriendsList,
                                    static_cast<const FriendRecord*>(nullptr), 0u));
      });
}

// Takes no listener, so a refusal has no empty result to post and the plain provider call is
// enough.
OnlineRequestPtr MakeUnsupportedOp123Request(uint8_t user) {
  return MakeProviderCallRequest(kOnlineRequestBackground,
                                 [user](IOnlineProvider& p) { return p.UnsupportedOp123(user); });
}

}  // namespace qv
