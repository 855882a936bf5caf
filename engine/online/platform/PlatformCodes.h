// The numbers an online platform speaks in: callback and call-result ids, result codes, voice
// results, peer-to-peer session errors, persona states, account types, lobby kinds and
// comparisons. Providers read them from platform results and pass them in platform calls, so
// their values are fixed.
//
// Threads: constants only.
#pragma once

#include <cstdint>

namespace qv {

// Notifications a platform raises on its own (delivered to registered PlatformCallback objects).
enum class PlatformCallbackId : uint32_t {
  kPersonaStateChanged = 304,
  kLobbyJoinRequested = 333,
  kLobbyInvite = 503,
  kLobbyDataUpdated = 505,
  kLobbyChatMessage = 507,
  kContentInstalled = 1005,
  kP2PSessionRequest = 1202,
  kP2PSessionConnectFailed = 1203,
};

// Results of asynchronous calls (delivered to the PlatformCallResult registered on the handle the
// call answered).
enum class PlatformCallResultId : uint32_t {
  kEncryptedTicket = 154,                // RequestEncryptedAppTicket
  kLobbyEntered = 504,                   // JoinLobby only
  kLobbyMatchList = 510,                 // RequestLobbyList
  kLobbyCreated = 513,                   // CreateLobby only
  kLeaderboardFound = 1104,              // FindLeaderboard
  kLeaderboardEntriesDownloaded = 1105,  // DownloadLeaderboardEntries, ...ForUsers
  kLeaderboardScoreUploaded = 1106,      // UploadLeaderboardScore
};

// A pending asynchronous call; 0 means the call could not be made.
using PlatformCallHandle = uint64_t;
inline constexpr PlatformCallHandle kInvalidPlatformCall = 0;

// The outcome code of platform results.
enum class PlatformResult : uint32_t {
  kNone = 0,
  kOk = 1,
  kFail = 2,
  kNoConnection = 3,
};

// Answers of the voice calls.
enum class PlatformVoiceResult : uint32_t {
  kOk = 0,
  kNotInitialized = 1,
  kNotRecording = 2,
  kNoData = 3,
  kBufferTooSmall = 4,  // DecompressVoice also reports the size it needs
  kDataCorrupted = 5,
  kRestricted = 6,
};

// Why a peer-to-peer session failed (P2PSessionState::error).
enum class P2PSessionError : uint8_t {
  kNone = 0,
  kPeerNotRunningProgram = 1,
  kPeerUnreachable = 2,
  kPeerNotConnected = 3,
  kTimeout = 4,
};

enum class PersonaState : uint32_t {
  kOffline = 0,
  kOnline = 1,
  kBusy = 2,
  kAway = 3,
  kSnooze = 4,
  kLookingToTrade = 5,
  kLookingToPlay = 6,
};

// OnlineId::GetAccountType.
enum class OnlineAccountType : uint32_t {
  kInvalid = 0,
  kIndividual = 1,
  kMultiseat = 2,
  kGameServer = 3,
  kAnonymousGameServer = 4,
  kPending = 5,
  kContentServer = 6,
  kClan = 7,
  kChat = 8,
  kConsoleUser = 9,
  kAnonymousUser = 10,
};

// Which users GetFriendCount, GetFriendByIndex and HasFriend count (bits).
enum class FriendFlags : uint32_t {
  kNone = 0,
  kBlocked = 1,
  kFriendshipRequested = 2,
  kImmediate = 4,
};

enum class FriendRelationship : uint32_t {
  kNone = 0,
  kBlocked = 1,
  kRequestRecipient = 2,
  kFriend = 3,
  kRequestInitiator = 4,
  kIgnored = 5,
  kIgnoredFriend = 6,
};

// GetUserRestrictions bits.
enum PlatformUserRestriction : uint32_t {
  kRestrictionUnknown = 1,
  kRestrictionAnyChat = 2,
  kRestrictionVoiceChat = 4,
  kRestrictionGroupChat = 8,
  kRestrictionRating = 16,
  kRestrictionGameInvites = 32,
  kRestrictionTrading = 64,
};

enum class LobbyType : uint32_t {
  kPrivate = 0,
  kFriendsOnly = 1,
  kPublic = 2,
  kInvisible = 3,
};

// Filters of RequestLobbyList: how a lobby's value compares with the filter's.
enum class LobbyComparison : int32_t {
  kEqualOrLessThan = -2,
  kLessThan = -1,
  kEqual = 0,
  kGreaterThan = 1,
  kEqualOrGreaterThan = 2,
  kNotEqual = 3,
};

enum class ChatEntryType : uint8_t {
  kInvalid = 0,
  kChatMessage = 1,
  kTyping = 2,
  kInviteGame = 3,
  kEmote = 4,
  kLeftConversation = 6,
  kEntered = 7,
  kWasKicked = 8,
  kWasBanned = 9,
  kDisconnected = 10,
};

// How a game server presents itself (InitGameServer).
enum class GameServerMode : uint32_t {
  kInvalid = 0,
  kNoAuthentication = 1,
  kAuthentication = 2,
  kAuthenticationAndSecure = 3,
};

enum class BeginAuthResult : uint32_t {
  kOk = 0,
  kInvalidTicket = 1,
  kDuplicateRequest = 2,
  kInvalidVersion = 3,
  kGameMismatch = 4,
  kExpiredTicket = 5,
};

enum class LeaderboardUploadMethod : uint32_t {
  kNone = 0,
  kKeepBest = 1,
  kForceUpdate = 2,
};

enum class LeaderboardDataRequest : uint32_t {
  kGlobal = 0,
  kGlobalAroundUser = 1,
  kFriends = 2,
  kUsers = 3,
};

enum class LeaderboardSortMethod : uint32_t { kNone = 0, kAscending = 1, kDescending = 2 };
enum class LeaderboardDisplayType : uint32_t {
  kNone = 0,
  kNumeric = 1,
  kTimeSeconds = 2,
  kTimeMilliseconds = 3
};

}  // namespace qv
