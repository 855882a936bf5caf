// Receiving platform notifications and asynchronous call results.
//
// Contract
// - A PlatformCallback is registered for one callback id (OnlinePlatform::RegisterCallback) and
//   receives every notification of that id until it is unregistered. A PlatformCallResult is
//   registered for one call handle (OnlinePlatform::RegisterCallResult) and receives that call's
//   result once: the result structure and an input/output-failure flag (when set, the structure
//   holds nothing meaningful). The registration ends just before the handler runs, so a handler
//   may register the object again for a new call.
// - Handlers run only inside OnlinePlatform::RunCallbacks, on the thread that calls it.
//   Registering and unregistering may happen on any thread; after Unregister returns, the object
//   receives nothing more (unless a RunCallbacks on another thread is already inside its handler).
// - TPlatformCallResult (OnlinePlatform.h) holds one pending call: Set with a new handle first
//   drops the old one, whose result then never arrives; Clear drops it. The handle is cleared
//   before the handler runs.
//
// Threads: see above. Result structures are values; pointers in them never point into the layer.
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineRecords.h"
#include "engine/online/platform/PlatformCodes.h"

namespace qv {

// ---- Notification structures (callback ids) ----

struct PersonaStateChanged {
  static constexpr PlatformCallbackId kId = PlatformCallbackId::kPersonaStateChanged;
  OnlineId user;
  uint32_t changeFlags = 0;
};

struct LobbyJoinRequested {
  static constexpr PlatformCallbackId kId = PlatformCallbackId::kLobbyJoinRequested;
  OnlineId lobby;
  OnlineId friendId;
};

struct LobbyInvite {
  static constexpr PlatformCallbackId kId = PlatformCallbackId::kLobbyInvite;
  OnlineId user;
  OnlineId lobby;
  uint64_t gameId = 0;
};

struct LobbyDataUpdated {
  static constexpr PlatformCallbackId kId = PlatformCallbackId::kLobbyDataUpdated;
  OnlineId lobby;
  OnlineId member;  // the lobby itself when the lobby's data changed
  bool success = false;
};

struct LobbyChatMessage {
  static constexpr PlatformCallbackId kId = PlatformCallbackId::kLobbyChatMessage;
  OnlineId lobby;
  OnlineId sender;
  ChatEntryType entryType = ChatEntryType::kInvalid;
  uint32_t entryIndex = 0;  // for GetLobbyChatEntry
};

struct ContentInstalled {
  static constexpr PlatformCallbackId kId = PlatformCallbackId::kContentInstalled;
  uint32_t appId = 0;
};

struct P2PSessionRequest {
  static constexpr PlatformCallbackId kId = PlatformCallbackId::kP2PSessionRequest;
  OnlineId remote;
};

struct P2PSessionConnectFailed {
  static constexpr PlatformCallbackId kId = PlatformCallbackId::kP2PSessionConnectFailed;
  OnlineId remote;
  P2PSessionError error = P2PSessionError::kNone;
};

// ---- Call-result structures ----

struct EncryptedTicketResult {
  static constexpr PlatformCallResultId kId = PlatformCallResultId::kEncryptedTicket;
  PlatformResult result = PlatformResult::kNone;
};

struct LobbyEnteredResult {
  static constexpr PlatformCallResultId kId = PlatformCallResultId::kLobbyEntered;
  OnlineId lobby;
  uint32_t chatPermissions = 0;
  bool locked = false;
  uint32_t enterResponse = 0;
};

struct LobbyMatchListResult {
  static constexpr PlatformCallResultId kId = PlatformCallResultId::kLobbyMatchList;
  uint32_t lobbiesMatching = 0;  // GetLobbyByIndex answers indices below this
};

struct LobbyCreatedResult {
  static constexpr PlatformCallResultId kId = PlatformCallResultId::kLobbyCreated;
  PlatformResult result = PlatformResult::kNone;
  OnlineId lobby;
};

// A leaderboard's handle; 0 is none.
using LeaderboardHandle = uint64_t;
// A downloaded set of entries (GetDownloadedLeaderboardEntry).
using LeaderboardEntriesHandle = uint64_t;

struct LeaderboardFoundResult {
  static constexpr PlatformCallResultId kId = PlatformCallResultId::kLeaderboardFound;
  LeaderboardHandle board = 0;
  bool found = false;
};

struct LeaderboardEntriesResult {
  static constexpr PlatformCallResultId kId = PlatformCallResultId::kLeaderboardEntriesDownloaded;
  LeaderboardHandle board = 0;
  LeaderboardEntriesHandle entries = 0;
  uint32_t entryCount = 0;
};

struct LeaderboardScoreUploadedResult {
  static constexpr PlatformCallResultId kId = PlatformCallResultId::kLeaderboardScoreUploaded;
  bool success = false;
  LeaderboardHandle board = 0;
  int32_t score = 0;
  bool scoreChanged = false;
  int32_t newGlobalRank = 0;
  int32_t previousGlobalRank = 0;
};

// ---- Receivers ----

class PlatformCallback {
 public:
  explicit PlatformCallback(PlatformCallbackId id) : id_(id) {}
  virtual ~PlatformCallback() = default;
  PlatformCallbackId GetId() const { return id_; }
  // `data` is the structure of GetId() (`size` bytes).
  virtual void Run(const void* data, uint32_t size) = 0;

 private:
  PlatformCallbackId id_;
};

class PlatformCallResult {
 public:
  explicit PlatformCallResult(PlatformCallResultId id) : id_(id) {}
  virtual ~PlatformCallResult() = default;
  PlatformCallResultId GetId() const { return id_; }
  // `data` is the structure of GetId() (`size` bytes); ignore it when `ioFailure` is set.
  virtual void Run(const void* data, uint32_t size, bool ioFailure, PlatformCallHandle handle) = 0;

 private:
  PlatformCallResultId id_;
};

}  // namespace qv
