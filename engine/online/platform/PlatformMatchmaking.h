// Lobbies: create, join, leave, their data and members, the lobby search and lobby chat.
// Contract
// - CreateLobby answers a handle whose only result is kLobbyCreated (513); JoinLobby answers a
//   handle whose only result is kLobbyEntered (504). A lobby search (RequestLobbyList) uses the
//   filters added since the last search and answers kLobbyMatchList (510); GetLobbyByIndex then
//   reads that search's results.
// - Keys and values are UTF-8, copied into the caller's buffers, cut and terminated.
// Threads: any thread (the layer is thread-safe).
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineRecords.h"
#include "engine/online/platform/PlatformCodes.h"

namespace qv {

class PlatformMatchmaking {
 public:
  virtual ~PlatformMatchmaking() = default;

  virtual PlatformCallHandle CreateLobby(LobbyType type, uint32_t maxMembers) = 0;  // -> 513
  virtual PlatformCallHandle JoinLobby(OnlineId lobby) = 0;                         // -> 504
  virtual void LeaveLobby(OnlineId lobby) = 0;

  virtual bool SetLobbyData(OnlineId lobby, const char* key, const char* value) = 0;
  // False (with an empty text) when the key is not set.
  virtual bool GetLobbyData(OnlineId lobby, const char* key, char* value, uint32_t capacity) = 0;
  virtual uint32_t GetLobbyDataCount(OnlineId lobby) = 0;
  virtual bool GetLobbyDataByIndex(OnlineId lobby, uint32_t index, char* key, uint32_t keyCapacity,
                                   char* value, uint32_t valueCapacity) = 0;
  virtual void SetLobbyGameServer(OnlineId lobby, uint32_t ip, uint16_t port, OnlineId server) = 0;
  // False when the lobby names no game server.
  virtual bool GetLobbyGameServer(OnlineId lobby, uint32_t* ip, uint16_t* port, OnlineId* server) = 0;
  virtual bool SetLobbyMemberLimit(OnlineId lobby, uint32_t limit) = 0;
  virtual uint32_t GetLobbyMemberLimit(OnlineId lobby) = 0;
  virtual uint32_t GetNumLobbyMembers(OnlineId lobby) = 0;
  virtual OnlineId GetLobbyMemberByIndex(OnlineId lobby, uint32_t index) = 0;

  virtual PlatformCallHandle RequestLobbyList() = 0;  // -> 510
  virtual void AddRequestLobbyListNumericalFilter(const char* key, int32_t value,
                                                  LobbyComparison comparison) = 0;
  virtual void AddRequestLobbyListStringFilter(const char* key, const char* value,
                                               LobbyComparison comparison) = 0;
  virtual void AddRequestLobbyListNearValueFilter(const char* key, int32_t value) = 0;
  virtual void AddRequestLobbyListResultCountFilter(uint32_t count) = 0;
  virtual OnlineId GetLobbyByIndex(uint32_t index) = 0;
  // Asks for a lobby's data (kLobbyDataUpdated follows); false when it cannot be asked.
  virtual bool RequestLobbyData(OnlineId lobby) = 0;

  virtual bool SendLobbyChatMsg(OnlineId lobby, const void* data, uint32_t size) = 0;
  // Bytes copied (at most `capacity`) of chat entry `index`.
  virtual uint32_t GetLobbyChatEntry(OnlineId lobby, uint32_t index, OnlineId* sender, void* data,
                                     uint32_t capacity, ChatEntryType* type) = 0;
};

}  // namespace qv
