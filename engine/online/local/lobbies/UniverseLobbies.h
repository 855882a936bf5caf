// UniverseLobbies: the universe's lobbies: their members and owner, data, game server, the lobby
// search with its filters, lobby chat, invitations and join requests.
//
// Contract
// - A lobby's id is a chat account with the lobby flag: universe 1, type 8, bit 18 of the high
//   half, a fresh account number. Types: 0 private (joined only on an invitation or a member's
//   join request), 1 friends-only (the same, or by a friend of a member), 2 public (listed,
//   joined by anyone), 3 invisible (never listed, joined by anyone who knows its id).
// - Create answers a call handle whose only result is LobbyCreated (513); the creator is the
//   first member and owner. Join answers a handle whose only result is LobbyEntered (504) with an
//   enterResponse of LobbyEnterResponse; the lobby in the result is none unless it succeeded.
//   Leaving passes ownership to the longest-staying member; an empty lobby is removed. Members
//   still in the lobby receive LobbyDataUpdated (505) naming the member who came or went.
// - Only the owner changes data, the game server and the member limit. A data change posts 505
//   (member = the lobby) to every member; RequestData posts 505 to the asker alone. Setting an
//   empty value removes the key. Keys (1-kLobbyKeyMaxBytes bytes) and values (at most
//   kLobbyValueMaxBytes) must be well-formed UTF-8; a lobby keeps at most kLobbyMaxDataKeys keys.
//   Data is read by anyone who knows the lobby (it is public: no secrets in it).
// - A search uses the filters its user added since their last search, then forgets them; its
//   results stay readable by index until the user's next search. Only public lobbies are
//   listed (full ones too), oldest first, or by distance when near-value filters are given
//   (lobbies without that numeric key after the others). A numerical filter matches a lobby whose
//   value for the key is a decimal integer comparing with the filter's value as asked; a string
//   filter compares the texts byte by byte (kEqual, kNotEqual, or their order for the other
//   comparisons). A lobby without the key matches neither. kLobbySearchDefaultCount results at
//   most unless a result-count filter says otherwise.
// - Chat: a member's message (1-kLobbyChatMaxBytes bytes) is appended to the lobby's log and
//   LobbyChatMessage (507) with its entry index goes to every member, the sender included. A
//   lobby keeps its last kLobbyChatLogEntries entries; indices never repeat. Entries are read by
//   members only.
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/online/local/context/UniverseContext.h"

namespace qv {

inline constexpr uint32_t kLobbyMaxMembers = 250;
inline constexpr uint32_t kLobbyKeyMaxBytes = 255;
inline constexpr uint32_t kLobbyValueMaxBytes = 8192;
inline constexpr uint32_t kLobbyMaxDataKeys = 256;
inline constexpr uint32_t kLobbyChatMaxBytes = 4096;
inline constexpr uint32_t kLobbyChatLogEntries = 1024;
inline constexpr uint32_t kLobbySearchDefaultCount = 50;
// Bit 18 of an id's high half: the chat account is a lobby.
inline constexpr uint32_t kLobbyIdFlag = 1u << 18;

// LobbyEnteredResult::enterResponse.
enum LobbyEnterResponse : uint32_t {
  kLobbyEnterSuccess = 1,
  kLobbyEnterDoesNotExist = 2,
  kLobbyEnterNotAllowed = 3,  // private or friends-only, and neither invited nor a friend
  kLobbyEnterFull = 4,
};

class UniverseLobbies {
 public:
  explicit UniverseLobbies(UniverseContext& context) : context_(context) {}

  PlatformCallHandle Create(OnlineId user, LobbyType type, uint32_t maxMembers);
  PlatformCallHandle Join(OnlineId user, OnlineId lobby);
  // Create and Join without a call: the lobby (none when refused) and the enter response.
  // Puppets use them; the notifications to other members are the same.
  OnlineId Open(OnlineId user, LobbyType type, uint32_t maxMembers);
  uint32_t Enter(OnlineId user, OnlineId lobby);
  void Leave(OnlineId user, OnlineId lobby);
  bool Exists(OnlineId lobby) const;

  bool SetData(OnlineId user, OnlineId lobby, const char* key, const char* value);
  bool GetData(OnlineId lobby, const char* key, char* value, uint32_t capacity) const;
  uint32_t DataCount(OnlineId lobby) const;
  bool DataByIndex(OnlineId lobby, uint32_t index, char* key, uint32_t keyCapacity, char* value,
                   uint32_t valueCapacity) const;
  bool RequestData(OnlineId user, OnlineId lobby);

  bool SetGameServer(OnlineId user, OnlineId lobby, uint32_t ip, uint16_t port, OnlineId server);
  bool GetGameServer(OnlineId lobby, uint32_t* ip, uint16_t* port, OnlineId* server) const;
  bool SetMemberLimit(OnlineId user, OnlineId lobby, uint32_t limit);
  uint32_t MemberLimit(OnlineId lobby) const;
  uint32_t MemberCount(OnlineId lobby) const;
  OnlineId MemberByIndex(OnlineId lobby, uint32_t index) const;
  OnlineId Owner(OnlineId lobby) const;

  void AddNumericalFilter(OnlineId user, const char* key, int32_t value, LobbyComparison comparison);
  void AddStringFilter(OnlineId user, const char* key, const char* value, LobbyComparison comparison);
  void AddNearValueFilter(OnlineId user, const char* key, int32_t value);
  void AddResultCountFilter(OnlineId user, uint32_t count);
  PlatformCallHandle RequestList(OnlineId user);  // -> 510
  OnlineId ListedByIndex(OnlineId user, uint32_t index) const;

  bool SendChat(OnlineId user, OnlineId lobby, const void* data, uint32_t size);
  uint32_t ChatEntry(OnlineId user, OnlineId lobby, uint32_t index, OnlineId* sender, void* data,
                     uint32_t capacity, ChatEntryType* type) const;

  // `from`, a member, lets `to` join a private or friends-only lobby.
  bool Invite(OnlineId from, OnlineId lobby, OnlineId to);
  // `from`, a member, asks `to` to join: `to` is invited and receives LobbyJoinRequested (333)
  // with the lobby and `from` as the friend.
  bool RaiseJoinRequest(OnlineId from, OnlineId lobby, OnlineId to);

 private:
  struct ChatLine {
    OnlineId sender;
    ChatEntryType type = ChatEntryType::kChatMessage;
    std::vector<uint8_t> bytes;
  };
  struct Lobby {
    OnlineId id;
    LobbyType type = LobbyType::kPublic;
    OnlineId owner;
    uint32_t memberLimit = 0;
    std::vector<OnlineId> members;  // in order of arrival
    std::set<uint64_t> invited;
    std::map<std::string, std::string> data;
    bool hasServer = false;
    uint32_t serverIp = 0;
    uint16_t serverPort = 0;
    OnlineId server;
    std::deque<ChatLine> chat;
    uint32_t firstChatIndex = 0;  // entry index of chat.front()
  };
  struct Filter {
    enum class Kind : uint8_t { kNumerical, kString, kNear } kind = Kind::kNumerical;
    std::string key;
    std::string text;
    int64_t number = 0;
    LobbyComparison comparison = LobbyComparison::kEqual;
  };
  struct Search {
    std::vector<Filter> filters;
    uint32_t resultCount = kLobbySearchDefaultCount;
    std::vector<OnlineId> results;
  };

  Lobby* Find(OnlineId lobby);
  const Lobby* Find(OnlineId lobby) const;
  static bool IsMember(const Lobby& lobby, OnlineId user);
  bool MayEnter(const Lobby& lobby, OnlineId user);
  bool Matches(const Lobby& lobby, const std::vector<Filter>& filters) const;
  void PostToMembers(const Lobby& lobby, const UniverseItem& item);

  UniverseContext& context_;
  uint32_t nextAccount_ = 1;
  std::map<uint32_t, Lobby> lobbies_;  // by account number: creation order
  std::unordered_map<uint64_t, Search> searches_;
};

}  // namespace qv
