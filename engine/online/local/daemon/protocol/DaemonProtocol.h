// The loopback daemon's protocol: the messages between "qv-onlined" (one LocalUniverse) and the
// engine processes that use it through RemoteClient.
//
// Contract
// - A message is a frame: u32 length (little-endian; the bytes that follow, at least 2 and at most
//   kMaxFrameBytes), then u16 message type (DaemonMessage), then the type's fields. Every number is
//   little-endian; a bool is one byte 0 or 1; an OnlineId is its u64 (ToU64); a text or a byte
//   string is u32 length then the bytes (no terminator). A decoder trusts no length or count: it
//   checks each against the bytes left and the caps below, and reports a clear error.
// - A connection opens with kHello from the client:
//     u32 version (kProtocolVersion), bytes token (kTokenBytes), text persona name (at most
//     kMaxPersonaBytes), u64 wanted id (honoured only by a daemon in test mode; 0: any).
//   The daemon answers kWelcome: u64 the user's id, u32 application id; or kError: text why, then
//   closes. A wrong or missing token gets kError and nothing else.
// - Then the client sends requests: u16 type (one per platform call, kFirstCall..), u32 sequence,
//   the call's arguments in the order of the call's parameters (out-parameters are not sent; a
//   buffer's capacity is sent as u32). The daemon answers each request in order with kAnswer:
//   u32 sequence, bool served (false: the connection's client lacks that interface; nothing
//   follows and the caller answers the call's failure value), then the call's return value (if
//   any) and its out-values in parameter order.
//   Texts and bytes copied into a caller's buffer travel as byte strings (the client cuts them).
//   A text in a request holds at most kMaxTextBytes and no zero byte (RemoteClient cuts longer
//   texts: the cap is above every text the universe takes, so a cut text is still refused or cut
//   by the universe as it would be in process); a buffer asked for is at most kMaxBufferRequest
//   bytes.
// - Between answers the daemon sends kItem (a UniverseItem for the connection's user): u8 kind,
//   u32 id, u64 handle, u32 index, bool ioFailure, bytes payload (at most kMaxItemPayload).
// - Bad input (an unknown type, a short or long body, a length over the cap) closes that
//   connection only.
//
// Threads: constants and plain functions.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr uint32_t kProtocolVersion = 2;
inline constexpr uint32_t kTokenBytes = 32;
inline constexpr uint32_t kMaxPersonaBytes = 128;
// Large enough for the biggest reliable peer-to-peer packet and a cloud file chunk with headers.
inline constexpr uint32_t kMaxFrameBytes = (1u << 20) + 4096;
inline constexpr uint32_t kMaxItemPayload = 64 * 1024;
// Buffers a client asks the daemon to fill (texts, packets, files) are capped at this size.
inline constexpr uint32_t kMaxBufferRequest = 1u << 20;
// Ids, keys and other texts a request carries: above the longest text the universe takes (a lobby
// value of 8192 bytes), so a text cut to it is one the universe refuses or cuts itself.
inline constexpr uint32_t kMaxTextBytes = 16384;
// Users of one DownloadLeaderboardEntriesForUsers request.
inline constexpr uint32_t kMaxUsersPerRequest = 1024;

enum class DaemonMessage : uint16_t {
  kHello = 1,
  kWelcome = 2,
  kError = 3,
  kAnswer = 4,
  kItem = 5,

  // ---- Calls (the OnlinePlatform surface; arguments and answers as in the call) ----
  kFirstCall = 100,
  // core
  kInitGameServer =
      100,  // u32 ip, u16 serverPort, u16 gamePort, u16 queryPort, u32 mode, text version -> bool
  kShutdownGameServer = 101,  // -> (nothing)
  kHasInterfaces = 102,       // -> u32 bits: 1 << DaemonInterface

  // user
  kGetUserId = 110,                  // -> id
  kIsLoggedOn = 111,                 // -> bool
  kIsBehindNat = 112,                // -> bool
  kRequestEncryptedAppTicket = 113,  // bytes data -> u64 handle
  kGetEncryptedAppTicket = 114,      // u32 capacity -> bool, bytes ticket
  kGetAuthSessionTicket = 115,       // u32 capacity -> u32 handle, bytes ticket
  kStartVoiceRecording = 116,
  kStopVoiceRecording = 117,
  kGetAvailableVoice = 118,  // -> u32 result, u32 bytes
  kGetVoice = 119,           // u32 capacity -> u32 result, bytes voice
  kDecompressVoice = 120,    // bytes compressed, u32 capacity, u32 rate -> u32 result, u32 written, bytes pcm
  kGetVoiceOptimalSampleRate = 121,  // -> u32

  // friends
  kGetPersonaName = 130,              // u32 capacity -> bool, bytes name
  kGetPersonaState = 131,             // -> u32
  kGetFriendCount = 132,              // u32 flags -> u32
  kGetFriendByIndex = 133,            // u32 index, u32 flags -> id
  kGetFriendPersonaName = 134,        // id, u32 capacity -> bool, bytes name
  kGetFriendPersonaState = 135,       // id -> u32
  kGetFriendGamePlayed = 136,         // id -> bool, u64 game, u32 ip, u16 port, u16 query port, id lobby
  kGetFriendRichPresence = 137,       // id, text key, u32 capacity -> bool, bytes value
  kSetRichPresence = 138,             // text key, text value -> bool
  kGetFriendRelationship = 139,       // id -> u32
  kHasFriend = 140,                   // id, u32 flags -> bool
  kGetMediumFriendAvatar = 141,       // id -> i32
  kGetUserRestrictions = 142,         // -> u32
  kSetInGameVoiceSpeaking = 143,      // id, bool
  kSetPlayedWith = 144,               // id
  kInviteUserToLobby = 145,           // id user, id lobby -> bool
  kActivateGameOverlay = 146,         // text dialog
  kActivateGameOverlayToUser = 147,   // text dialog, id
  kActivateGameOverlayToStore = 148,  // u32 app, u32 flag

  // utils, apps
  kGetAppId = 160,           // -> u32
  kGetImageRgba = 161,       // i32 image, u32 bytes -> bool, bytes pixels
  kIsOverlayEnabled = 162,   // -> bool
  kIsAntiCheatBanned = 163,  // -> bool

  // user stats
  kFindLeaderboard = 170,             // text name -> u64 handle
  kUploadLeaderboardScore = 171,      // u64 board, u32 method, i32 score, u32 n, n x i32 -> u64 handle
  kDownloadLeaderboardEntries = 172,  // u64 board, u32 request, i32 first, i32 last -> u64
  kDownloadLeaderboardEntriesForUsers = 173,  // u64 board, u32 n, n x id -> u64 handle
  kGetDownloadedLeaderboardEntry = 174,       // u64 entries, u32 index, u32 maxDetails -> bool, id user,
                                              //   i32 rank, i32 score, u32 detailCount, u32 n, n x i32
  kGetLeaderboardEntryCount = 175,            // u64 board -> i32

  // matchmaking
  kCreateLobby = 180,              // u32 type, u32 max -> u64 handle
  kJoinLobby = 181,                // id -> u64 handle
  kLeaveLobby = 182,               // id
  kSetLobbyData = 183,             // id, text key, text value -> bool
  kGetLobbyData = 184,             // id, text key, u32 capacity -> bool, bytes value
  kGetLobbyDataCount = 185,        // id -> u32
  kGetLobbyDataByIndex = 186,      // id, u32 index, u32 keyCap, u32 valueCap -> bool, bytes key, bytes value
  kSetLobbyGameServer = 187,       // id, u32 ip, u16 port, id server
  kGetLobbyGameServer = 188,       // id -> bool, u32 ip, u16 port, id server
  kSetLobbyMemberLimit = 189,      // id, u32 -> bool
  kGetLobbyMemberLimit = 190,      // id -> u32
  kGetNumLobbyMembers = 191,       // id -> u32
  kGetLobbyMemberByIndex = 192,    // id, u32 -> id
  kRequestLobbyList = 193,         // -> u64 handle
  kAddLobbyNumericalFilter = 194,  // text key, i32 value, i32 comparison
  kAddLobbyStringFilter = 195,     // text key, text value, i32 comparison
  kAddLobbyNearValueFilter = 196,  // text key, i32 value
  kAddLobbyResultCountFilter = 197,  // u32 count
  kGetLobbyByIndex = 198,            // u32 index -> id
  kRequestLobbyData = 199,           // id -> bool
  kSendLobbyChatMsg = 200,           // id, bytes -> bool
  kGetLobbyChatEntry = 201,          // id, u32 index, u32 capacity -> u32 copied, id sender, u8 type, bytes

  // server browser (responses stay with the client; items carry the request or query)
  kRequestLanServerList = 210,  // u32 app -> u64 request
  kGetServerDetails = 211,      // u64 request, u32 server -> bool, details (DaemonWire.h)
  kGetServerCount = 212,        // u64 request -> u32
  kReleaseRequest = 213,        // u64 request
  kCancelQuery = 214,           // u64 request
  kServerRules = 215,           // u32 ip, u16 port -> i32 query
  kPingServer = 216,            // u32 ip, u16 port -> i32 query

  // networking
  kSendP2PPacket = 220,  // id peer, bytes, u32 type, i32 channel -> bool
  kReadP2PPacket = 221,  // u32 capacity, i32 channel -> bool, u32 size, id sender, bytes (when it fit)
  kAcceptP2PSessionWithUser = 222,   // id -> bool
  kGetP2PSessionState = 223,         // id -> bool, bool active, bool connecting, u8 error
  kCloseP2PChannelWithUser = 224,    // id, i32 channel -> bool
  kGetOversizePacketsDropped = 225,  // -> u64

  // remote storage
  kGetFileSize = 230,         // text name -> i32
  kFileRead = 231,            // text name, i32 capacity -> i32 read, bytes
  kFileWrite = 232,           // text name, bytes -> bool
  kGetFileCount = 233,        // -> i32
  kGetFileNameAndSize = 234,  // i32 index, u32 capacity -> bool, bytes name, i32 size

  // game server (after kInitGameServer succeeded)
  kGsSetProduct = 240,          // text
  kGsSetGameDescription = 241,  // text
  kGsLogOnAnonymous = 242,
  kGsLogOff = 243,
  kGsSetModDir = 244,             // text
  kGsSetMaxPlayerCount = 245,     // u32
  kGsSetBotPlayerCount = 246,     // u32
  kGsSetServerName = 247,         // text
  kGsSetPasswordProtected = 248,  // bool
  kGsEnableHeartbeats = 249,      // bool
  kGsSetKeyValue = 250,           // text key, text value
  kGsGetPublicIp = 251,           // -> u32
  kGsGetServerId = 252,           // -> id
  kGsBeginAuthSession = 253,      // bytes ticket, id user -> u32
  kGsEndAuthSession = 254,        // id

  kLastCall = 254,
};

// The sub-interfaces a connection's client has (bits of kHasInterfaces' answer).
enum class DaemonInterface : uint32_t {
  kUser = 0,
  kFriends = 1,
  kUtils = 2,
  kApps = 3,
  kUserStats = 4,
  kMatchmaking = 5,
  kServerBrowser = 6,
  kNetworking = 7,
  kRemoteStorage = 8,
  kGameServer = 9,
};

}  // namespace qv
