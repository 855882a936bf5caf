// The records that pass through the online service: player and platform identities, session
// settings, session records, search filters, the game module's stats definitions, friend records,
// typed values and the offer and content records. The engine and the game module share them, so
// the records without pointers keep their exact byte sizes (checked below); the records that hold
// pointers or growable arrays are plain C++ structs used the same way by both sides.
//
// Threads: records are values; whoever holds one owns it unless an operation says it passes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

// A 64-bit platform identifier of a user, lobby or server, kept as two 32-bit halves. Low half:
// the account number. High half: bits 0-19 the instance, 20-23 the account type, 24-31 the
// universe. 0 is not a valid identifier.
struct OnlineId {
  uint32_t low = 0;
  uint32_t high = 0;

  static OnlineId FromU64(uint64_t value) {
    return OnlineId{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
  }
  uint64_t ToU64() const { return (uint64_t{high} << 32) | low; }
  uint32_t GetAccountNumber() const { return low; }
  uint32_t GetInstance() const { return high & 0xFFFFFu; }
  uint32_t GetAccountType() const { return (high >> 20) & 0xFu; }
  uint32_t GetUniverse() const { return high >> 24; }
  // Both halves equal.
  bool Equals(const OnlineId& other) const { return low == other.low && high == other.high; }
  // Account type 1-10 and universe 1-4; an individual account (1) also needs a nonzero account
  // number and an instance of at most 4, a clan (7) a nonzero account number and instance 0, a
  // game server (3) a nonzero account number.
  bool IsValid() const {
    const uint32_t type = GetAccountType();
    const uint32_t universe = GetUniverse();
    if (type < 1 || type > 10 || universe < 1 || universe > 4) return false;
    if (type == 1) return low != 0 && GetInstance() <= 4;
    if (type == 7) return low != 0 && GetInstance() == 0;
    if (type == 3) return low != 0;
    return true;
  }
  // A chat account (8) with the lobby flag (bit 18 of the high half).
  bool IsLobby() const { return GetAccountType() == 8 && (high & (1u << 18)) != 0; }
};

inline constexpr uint32_t kOnlinePlayerIdDataBytes = 112;
inline constexpr uint32_t kOnlinePlayerIdImageBytes = 124;

// The player identity: valid flag, 3 bytes nobody reads, kind (1 = a platform OnlineId in the
// first 8 data bytes, low half first; 2 = none), 112 data bytes, a trailing value. Passed and
// copied by value; its 124-byte image travels in net-group messages. Two identities are compared
// by the provider (INetOnlineService::ArePlayerIdsEqual), never byte by byte.
struct OnlinePlayerId {
  static constexpr uint32_t kKindPlatform = 1;
  static constexpr uint32_t kKindNone = 2;

  uint8_t valid = 0;
  uint8_t unread[3] = {};
  uint32_t kind = kKindNone;
  uint8_t data[kOnlinePlayerIdDataBytes] = {};
  uint32_t trailing = 0;

  void Clear() { *this = OnlinePlayerId{}; }
  // A valid identity of the platform kind for `id`.
  static OnlinePlayerId ForPlatformUser(OnlineId id) {
    OnlinePlayerId player;
    player.valid = 1;
    player.kind = kKindPlatform;
    const uint64_t value = id.ToU64();
    for (int i = 0; i < 8; ++i) player.data[i] = static_cast<uint8_t>(value >> (8 * i));
    return player;
  }
  // The platform id in the first 8 data bytes, whatever the kind.
  OnlineId GetStoredUser() const {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t{data[i]} << (8 * i);
    return OnlineId::FromU64(value);
  }
  // The platform id of a platform-kind identity; invalid (0) for any other kind.
  OnlineId GetPlatformUser() const { return kind == kKindPlatform ? GetStoredUser() : OnlineId{}; }
};
static_assert(sizeof(OnlinePlayerId) == kOnlinePlayerIdImageBytes);

// One session property: a zero-terminated name of up to 31 characters and a signed value.
struct SessionProperty {
  char name[32] = {};
  int32_t value = 0;
};
static_assert(sizeof(SessionProperty) == 36);

// What the online layer knows of a joined session beyond its record; the net group keeps it
// while it is in the session and frees it with the group.
class ISessionInfo {
 public:
  virtual ~ISessionInfo() = default;
};

// The settings of a session being hosted, created or joined (host settings): built by the core,
// filled by the caller's filler, then owned by the provider's operation. A default record asks
// for no password.
struct SessionSettings {
  SessionSettings() { properties.reserve(3); }
  std::vector<SessionProperty> properties;
  uint8_t localUserIndex = 255;
  uint8_t maxMembers = 0;  // the member or player limit
  uint8_t reserved = 0;
  uint8_t open = 1;
  uint8_t password = 0;  // 1 when joining needs a password
  uint8_t lanOnly = 0;
  char name[64] = {};    // zero-terminated UTF-8
  char version[32] = {};
  // Owned by whoever takes it out of the record (the joining net group); else freed with it.
  std::unique_ptr<ISessionInfo> info;

  // Grows the property array's room to `count` rounded up to an even number.
  void Reserve(size_t count) { properties.reserve((count + 1) & ~size_t{1}); }
};

// The property table of a session record: 16 buckets by the low 4 bits of the name's hash;
// entries are compared by hash only.
struct SessionPropertyTable {
  struct Entry {
    uint32_t hash = 0;
    SessionProperty property;
  };
  std::vector<Entry> buckets[16];
};

// The description of a game or lobby session, made by the provider, handed to listeners and
// released with INetOnlineService::ReleaseSessionInfo.
struct SessionRecord {
  char name[64] = {};     // zero-terminated UTF-8
  char version[32] = {};  // zero-terminated UTF-8
  uint8_t password = 0;
  uint8_t behindNat = 0;
  uint8_t lan = 0;
  uint8_t maxPlayers = 0;
  uint8_t players = 0;
  uint16_t queryPing = 0;  // milliseconds; 0 when not measured
  uint32_t publicIp = 0;   // IPv4, host order
  uint32_t privateIp = 0;
  OnlineId server;  // the game server (for lobbies: the hosting user)
  OnlineId lobby;   // invalid for a LAN server
  SessionPropertyTable properties;
  class IOnlineListener* refreshListener = nullptr;
  uint8_t owned = 0;
  uint8_t lobbySession = 0;
};

// One search filter: a comparison (-2..3 the platform's lobby comparisons, 4 near value), a
// property name and a value.
struct SessionSearchFilter {
  uint32_t comparison = 0;
  char name[32] = {};
  int32_t value = 0;
};
static_assert(sizeof(SessionSearchFilter) == 40);

// The filter list of a session search: made by the core, filled by the caller's filler, then
// owned by the search.
class SessionSearchFilters {
 public:
  virtual ~SessionSearchFilters() = default;
  virtual void AddFilter(const SessionSearchFilter& filter, int32_t value) {
    SessionSearchFilter entry = filter;
    entry.value = value;
    if (entries.size() == entries.capacity()) entries.reserve((entries.size() + 2) & ~size_t{1});
    entries.push_back(entry);
  }
  virtual void SetMaxResults(uint32_t count) { maxResults = count; }
  virtual void Reserved() {}

  std::vector<SessionSearchFilter> entries;
  uint32_t maxResults = 50;
};

// ---- The game module's stats definitions (read by the core) ----

// 252 bytes of text, then a u16 and a u8; always copied whole.
struct StatsLabel {
  uint8_t bytes[255] = {};
};
static_assert(sizeof(StatsLabel) == 255);

struct StatsColumn {
  char name[780] = {};
  uint32_t columnId = 0;  // 0xF000 rank, 0xF001 persona name, 0xF002 score, else a detail index
  StatsLabel label;
  uint32_t value = 0;
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;
};
static_assert(offsetof(StatsColumn, columnId) == 780 && offsetof(StatsColumn, label) == 784 &&
              offsetof(StatsColumn, value) == 1040 && offsetof(StatsColumn, flag1) == 1044 &&
              sizeof(StatsColumn) == 1048);

struct StatsEntry {
  char name[519] = {};
  StatsLabel label;
  uint32_t columnCount = 0;
  StatsColumn* columns = nullptr;
};

// Built and owned by the game module, which keeps it alive while the engine runs.
struct StatsDefinitionTable {
  uint32_t count = 0;
  StatsEntry* entries = nullptr;
};

// ---- Leaderboards ----

// Type 0 i32 (low 4 bytes), 1 i64, 2 u32 copied, 3 u64 copied, 4 none, 5 text.
struct OnlineTypedValue {
  uint32_t type = 4;
  uint32_t unused = 0;
  uint8_t value[8] = {};
};
static_assert(sizeof(OnlineTypedValue) == 16);

// One detail record of a leaderboard upload.
struct LeaderboardDetail {
  uint8_t bytes[16] = {};
};
static_assert(sizeof(LeaderboardDetail) == 16);

inline constexpr uint32_t kLeaderboardBlockBytes = 1280;

// ---- Friends ----

struct FriendRecord {
  OnlinePlayerId id;
  char16_t name[31] = {};
  char16_t presence[64] = {};
  uint8_t unused[2] = {};
  uint32_t online = 0;  // 0 offline, 2 otherwise
  uint8_t playingThisGame = 0;
  uint8_t unused2[3] = {};
};
static_assert(offsetof(FriendRecord, name) == 124 && offsetof(FriendRecord, presence) == 186 &&
              offsetof(FriendRecord, online) == 316 && offsetof(FriendRecord, playingThisGame) == 320 &&
              sizeof(FriendRecord) == 324);

// ---- Content offers and installed content (the list flag picks the core's second list) ----

class IOfferListener;

struct OfferIdArray {
  std::vector<uint64_t> ids;
};

struct OfferQueryRecord {
  uint8_t userIndex = 0;
  std::vector<OfferIdArray> idArrays;
  uint8_t generation = 0;
  uint8_t settingsMode = 0;  // the list flag
  uint32_t queryKind = 0;
  uint32_t flag = 0;
  uint32_t refreshInterval = 0;
  uint32_t secondWord = 0;
  IOfferListener* listener = nullptr;
};

struct OfferPurchaseRecord {
  uint8_t userIndex = 0;
  uint8_t settingsMode = 0;  // the list flag
  std::vector<OfferIdArray> idArrays;
  std::vector<uint8_t> categories;
  uint8_t directInstall = 0;
  uint8_t secondFlag = 0;
  uint32_t value = 0;
  IOfferListener* listener = nullptr;
};

struct InstalledContentRecord {
  uint8_t userIndex = 0;
  uint8_t generation = 0;
  uint8_t settingsMode = 0;  // the list flag
  std::vector<uint32_t> contentIds;
  IOfferListener* listener = nullptr;
};

struct ContentValueRecord {
  uint8_t userIndex = 0;
  uint8_t settingsMode = 0;  // the list flag
  std::vector<std::pair<uint32_t, uint32_t>> values;
  IOfferListener* listener = nullptr;
};

}  // namespace qv
