/*
 * Keeps a universe's lobbies in memory and answers users by queueing items on the context, as the
 * result of a call handle or as callbacks to members. Lobbies sit in one map keyed by the low half
 * of their id and are looked up afresh through Find, so the id of a removed lobby is an ordinary
 * miss. Open and Enter hold the membership rules; Create and Join wrap them in a call result.
 * Filters gather per user until RequestList consumes them and leaves ids for ListedByIndex. The
 * order of the member list matters: its front is the owner.
 */
#include "engine/online/local/lobbies/UniverseLobbies.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/core/string/UtfCodec.h"
#include "engine/online/local/universe/UniverseState.h"
#include "engine/online/platform/PlatformCallbacks.h"

namespace qv {

namespace {

// Works out to 0x01840000. Find compares the whole high half with it, so an id that has the lobby
// flag but differs in another high bit finds nothing.
constexpr uint32_t kLobbyIdHigh = (1u << 24) | (8u << 20) | kLobbyIdFlag;

// The decoder reports malformed bytes as the replacement character, but a text may also hold that
// character properly encoded. The two are told apart by the source bytes: exactly EF BF BD is
// accepted, anything else that decodes to it is refused.
bool IsWellFormedUtf8(const char* text, size_t size) {
  size_t at = 0;
  while (at < size) {
    size_t used = 0;
    const char32_t code = utf::DecodeUtf8(text + at, size - at, &used);
    if (code == utf::kReplacement && (used != 3 || std::memcmp(text + at, "\xEF\xBF\xBD", 3) != 0)) {
      return false;
    }
    at += used;
  }
  return true;
}

// A C text of at most `maxBytes` bytes of well-formed UTF-8 (its size in `size`).
bool IsBoundedText(const char* text, size_t maxBytes, size_t* size) {
  if (text == nullptr) return false;
  // Looks one byte past the limit and no further: for a limit of 255, a length of 256 means "too
  // long" without reading the rest of an unterminated text. `*size` is written only on success.
  const size_t length = strnlen(text, maxBytes + 1);
  if (length > maxBytes || !IsWellFormedUtf8(text, length)) return false;
  *size = length;
  return true;
}

// Copies `text` into `out`, cut at a character boundary to fit `capacity` with its terminator.
void CopyText(const std::string& text, char* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) return;
  size_t length = std::min<size_t>(text.size(), capacity - 1);
  // text[length] is the first byte left out. When it is a continuation byte the cut lies inside a
  // character, so the cut moves back to that character's lead byte. With the bytes 61 C3 A9 and
  // capacity 3, length starts at 2, sees A9, steps to 1, sees C3 and stops: the output is "a".
  if (length < text.size()) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

// The whole text must be one decimal number that fits 64 bits: "-7" parses, while "", "+5", " 5",
// "12a" and out-of-range digits give nothing.
std::optional<int64_t> ParseInteger(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [next, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || next != end || text.empty()) return std::nullopt;
  return value;
}

// The lobby's value stands on the left: kLessThan keeps lobbies whose value is below the filter's.
// Texts compare by bytes, not as numbers, so "10" is less than "9". A comparison outside the
// enumeration matches nothing.
template <typename T>
bool Compare(const T& lobbyValue, const T& filterValue, LobbyComparison comparison) {
  switch (comparison) {
    case LobbyComparison::kEqualOrLessThan:
      return lobbyValue <= filterValue;
    case LobbyComparison::kLessThan:
      return lobbyValue < filterValue;
    case LobbyComparison::kEqual:
      return lobbyValue == filterValue;
    case LobbyComparison::kGreaterThan:
      return lobbyValue > filterValue;
    case LobbyComparison::kEqualOrGreaterThan:
      return lobbyValue >= filterValue;
    case LobbyComparison::kNotEqual:
      return lobbyValue != filterValue;
  }
  return false;
}

}  // namespace

// Map nodes stay put, so the pointer survives the opening of other lobbies, but not the removal of
// this one in Leave.
UniverseLobbies::Lobby* UniverseLobbies::Find(OnlineId lobby) {
  if (!lobby.IsLobby() || lobby.high != kLobbyIdHigh) return nullptr;
  auto found = lobbies_.find(lobby.low);
  return found == lobbies_.end() ? nullptr : &found->second;
}

const UniverseLobbies::Lobby* UniverseLobbies::Find(OnlineId lobby) const {
  return const_cast<UniverseLobbies*>(this)->Find(lobby);
}

bool UniverseLobbies::IsMember(const Lobby& lobby, OnlineId user) {
  return std::any_of(lobby.members.begin(), lobby.members.end(),
                     [&](const OnlineId& member) { return member.Equals(user); });
}

// An invitation opens both private and friends-only lobbies. For friends-only, one member who
// counts the user as a friend is enough, and it need not be the owner.
bool UniverseLobbies::MayEnter(const Lobby& lobby, OnlineId user) {
  if (lobby.type == LobbyType::kPublic || lobby.type == LobbyType::kInvisible) return true;
  if (lobby.invited.count(user.ToU64()) != 0) return true;
  if (lobby.type != LobbyType::kFriendsOnly) return false;
  const UniverseUsers& users = context_.State().users;
  return std::any_of(lobby.members.begin(), lobby.members.end(), [&](const OnlineId& member) {
    return users.GetRelationship(member, user) == FriendRelationship::kFriend;
  });
}

// Reaches whoever is in the list at the moment of the call, so callers decide by their order of
// steps whether the user who comes or goes is told too.
void UniverseLobbies::PostToMembers(const Lobby& lobby, const UniverseItem& item) {
  for (const OnlineId& member : lobby.members) context_.Post(member, item);
}

bool UniverseLobbies::Exists(OnlineId lobby) const { return Find(lobby) != nullptr; }

OnlineId UniverseLobbies::Open(OnlineId user, LobbyType type, uint32_t maxMembers) {
  // The type arrives as a plain enum that may hold any number, so it is checked before it is
  // stored. A refusal returns an empty id and uses up no account number.
  if (static_cast<uint32_t>(type) > 3 || maxMembers < 1 || maxMembers > kLobbyMaxMembers || !user.IsValid()) {
    return OnlineId{};
  }
  Lobby lobby;
  lobby.id = OnlineId{nextAccount_++, kLobbyIdHigh};
  lobby.type = type;
  lobby.owner = user;
  lobby.memberLimit = maxMembers;
  lobby.members.push_back(user);
  // Copied before the lobby is moved into the map. Account numbers count upwards, which makes the
  // map's order the order of creation that RequestList relies on.
  const OnlineId id = lobby.id;
  lobbies_.emplace(id.low, std::move(lobby));
  return id;
}

// A refusal also goes through the handle: the caller gets a handle in either case and learns of
// the failure from the posted result.
PlatformCallHandle UniverseLobbies::Create(OnlineId user, LobbyType type, uint32_t maxMembers) {
  const PlatformCallHandle handle = context_.NewCallHandle();
  LobbyCreatedResult result;
  result.lobby = Open(user, type, maxMembers);
  result.result = result.lobby.IsValid() ? PlatformResult::kOk : PlatformResult::kFail;
  context_.Post(user, UniverseItem::CallResult(handle, result));
  return handle;
}

uint32_t UniverseLobbies::Enter(OnlineId user, OnlineId lobbyId) {
  Lobby* lobby = Find(lobbyId);
  if (lobby == nullptr) return kLobbyEnterDoesNotExist;
  // Checked before permission and room, so a member who enters again succeeds even in a full
  // lobby, and nobody is notified.
  if (IsMember(*lobby, user)) return kLobbyEnterSuccess;
  if (!MayEnter(*lobby, user)) return kLobbyEnterNotAllowed;
  if (lobby->members.size() >= lobby->memberLimit) return kLobbyEnterFull;
  LobbyDataUpdated arrived;
  arrived.lobby = lobby->id;
  arrived.member = user;
  arrived.success = true;
  // Posted before the newcomer joins the list, so the others hear of the arrival and the newcomer
  // does not.
  PostToMembers(*lobby, UniverseItem::Callback(arrived));
  lobby->members.push_back(user);
  // Entering spends the invitation: someone who leaves a private lobby needs a new one to return.
  // A refusal for lack of room comes earlier and leaves the invitation in place.
  lobby->invited.erase(user.ToU64());
  return kLobbyEnterSuccess;
}

PlatformCallHandle UniverseLobbies::Join(OnlineId user, OnlineId lobbyId) {
  const PlatformCallHandle handle = context_.NewCallHandle();
  LobbyEnteredResult result;
  result.enterResponse = Enter(user, lobbyId);
  if (result.enterResponse == kLobbyEnterSuccess) result.lobby = lobbyId;
  context_.Post(user, UniverseItem::CallResult(handle, result));
  return handle;
}

void UniverseLobbies::Leave(OnlineId user, OnlineId lobbyId) {
  Lobby* lobby = Find(lobbyId);
  if (lobby == nullptr) return;
  auto& members = lobby->members;
  auto it = std::find_if(members.begin(), members.end(),
                         [&](const OnlineId& member) { return member.Equals(user); });
  if (it == members.end()) return;
  // Erasing keeps the others in order of arrival, and doing it before the post keeps the notice
  // from the one who left.
  members.erase(it);
  // Removal drops the data, chat and invitations with the lobby. `lobby` and `members` dangle
  // after it, hence the immediate return.
  if (members.empty()) {
    lobbies_.erase(lobbyId.low);
    return;
  }
  // With members A, B, C and owner A, A's leaving makes B the owner. When someone else leaves, the
  // owner is already at the front and stays there.
  if (lobby->owner.Equals(user)) lobby->owner = members.front();
  LobbyDataUpdated left;
  left.lobby = lobby->id;
  left.member = user;
  left.success = true;
  PostToMembers(*lobby, UniverseItem::Callback(left));
}

bool UniverseLobbies::SetData(OnlineId user, OnlineId lobbyId, const char* key, const char* value) {
  Lobby* lobby = Find(lobbyId);
  size_t keySize = 0, valueSize = 0;
  if (lobby == nullptr || !lobby->owner.Equals(user)) return false;
  if (!IsBoundedText(key, kLobbyKeyMaxBytes, &keySize) || keySize == 0) return false;
  if (!IsBoundedText(value, kLobbyValueMaxBytes, &valueSize)) return false;
  std::string keyText(key, keySize);
  if (valueSize == 0) {
    // Removing a key that is not there changes nothing, so it succeeds without a notice.
    if (lobby->data.erase(keyText) == 0) return true;
  } else {
    auto found = lobby->data.find(keyText);
    // The limit applies to new keys only; a lobby with 256 keys can still change or remove them.
    if (found == lobby->data.end() && lobby->data.size() >= kLobbyMaxDataKeys) return false;
    // Writing the value already stored succeeds without a notice, which spares members callbacks
    // for repeated writes.
    if (found != lobby->data.end() && found->second == value) return true;
    lobby->data[keyText].assign(value, valueSize);
  }
  LobbyDataUpdated updated;
  updated.lobby = lobby->id;
  updated.member = lobby->id;
  updated.success = true;
  PostToMembers(*lobby, UniverseItem::Callback(updated));
  return true;
}

bool UniverseLobbies::GetData(OnlineId lobbyId, const char* key, char* value, uint32_t capacity) const {
  // Empties the output first, so a failed lookup leaves a terminated empty text instead of the
  // buffer's old bytes.
  CopyText(std::string(), value, capacity);
  const Lobby* lobby = Find(lobbyId);
  if (lobby == nullptr || key == nullptr) return false;
  // The read of the key is bounded at one byte over the limit. An overlong key becomes 256 bytes
  // here and cannot equal a stored key, which has at most 255.
  auto found = lobby->data.find(std::string(key, strnlen(key, kLobbyKeyMaxBytes + 1)));
  if (found == lobby->data.end()) return false;
  CopyText(found->second, value, capacity);
  return true;
}

uint32_t UniverseLobbies::DataCount(OnlineId lobbyId) const {
  const Lobby* lobby = Find(lobbyId);
  return lobby == nullptr ? 0 : static_cast<uint32_t>(lobby->data.size());
}

bool UniverseLobbies::DataByIndex(OnlineId lobbyId, uint32_t index, char* key, uint32_t keyCapacity,
                                  char* value, uint32_t valueCapacity) const {
  CopyText(std::string(), key, keyCapacity);
  CopyText(std::string(), value, valueCapacity);
  const Lobby* lobby = Find(lobbyId);
  if (lobby == nullptr || index >= lobby->data.size()) return false;
  // Indices follow the byte order of the keys, not the order of setting: after "b" and then "a",
  // index 0 is "a". Adding or removing a key can shift the others, so a walk by index assumes
  // unchanged data.
  auto entry = std::next(lobby->data.begin(), index);
  CopyText(entry->first, key, keyCapacity);
  CopyText(entry->second, value, valueCapacity);
  return true;
}

// True means that an answer was posted, not that the lobby exists; that is told by `success`. The
// asker need not be a member.
bool UniverseLobbies::RequestData(OnlineId user, OnlineId lobbyId) {
  if (!lobbyId.IsLobby()) return false;
  LobbyDataUpdated updated;
  updated.lobby = lobbyId;
  updated.member = lobbyId;
  updated.success = Find(lobbyId) != nullptr;
  context_.Post(user, UniverseItem::Callback(updated));
  return true;
}

bool UniverseLobbies::SetGameServer(OnlineId user, OnlineId lobbyId, uint32_t ip, uint16_t port,
                                    OnlineId server) {
  Lobby* lobby = Find(lobbyId);
  if (lobby == nullptr || !lobby->owner.Equals(user)) return false;
  lobby->hasServer = true;
  lobby->serverIp = ip;
  lobby->serverPort = port;
  lobby->server = server;
  LobbyDataUpdated updated;
  updated.lobby = lobby->id;
  updated.member = lobby->id;
  updated.success = true;
  PostToMembers(*lobby, UniverseItem::Callback(updated));
  return true;
}

// Null outputs are skipped, and on failure the outputs keep their old contents.
bool UniverseLobbies::GetGameServer(OnlineId lobbyId, uint32_t* ip, uint16_t* port, OnlineId* server) const {
  const Lobby* lobby = Find(lobbyId);
  if (lobby == nullptr || !lobby->hasServer) return false;
  if (ip != nullptr) *ip = lobby->serverIp;
  if (port != nullptr) *port = lobby->serverPort;
  if (server != nullptr) *server = lobby->server;
  return true;
}

bool UniverseLobbies::SetMemberLimit(OnlineId user, OnlineId lobbyId, uint32_t limit) {
  Lobby* lobby = Find(lobbyId);
  if (lobby == nullptr || !lobby->owner.Equals(user) || limit < 1 || limit > kLobbyMaxMembers) {
    return false;
  }
  // Lowering the limit removes nobody. With 5 members and a limit of 3, Enter refuses newcomers
  // until 2 members remain.
  lobby->memberLimit = limit;
  return true;
}

uint32_t UniverseLobbies::MemberLimit(OnlineId lobbyId) const {
  const Lobby* lobby = Find(lobbyId);
  return lobby == nullptr ? 0 : lobby->memberLimit;
}

uint32_t UniverseLobbies::MemberCount(OnlineId lobbyId) const {
  const Lobby* lobby = Find(lobbyId);
  return lobby == nullptr ? 0 : static_cast<uint32_t>(lobby->members.size());
}

// Index 0 is the owner. Later indices move down by one when an earlier member leaves.
OnlineId UniverseLobbies::MemberByIndex(OnlineId lobbyId, uint32_t index) const {
  const Lobby* lobby = Find(lobbyId);
  if (lobby == nullptr || index >= lobby->members.size()) return OnlineId{};
  return lobby->members[index];
}

OnlineId UniverseLobbies::Owner(OnlineId lobbyId) const {
  const Lobby* lobby = Find(lobbyId);
  return lobby == nullptr ? OnlineId{} : lobby->owner;
}

void UniverseLobbies::AddNumericalFilter(OnlineId user, const char* key, int32_t value,
                                         LobbyComparison comparison) {
  size_t size = 0;
  // A key that fails the check drops the filter silently, and the next search runs without it.
  if (!IsBoundedText(key, kLobbyKeyMaxBytes, &size)) return;
  Filter filter;
  filter.kind = Filter::Kind::kNumerical;
  filter.key.assign(key, size);
  filter.number = value;
  filter.comparison = comparison;
  searches_[user.ToU64()].filters.push_back(std::move(filter));
}

void UniverseLobbies::AddStringFilter(OnlineId user, const char* key, const char* value,
                                      LobbyComparison comparison) {
  size_t keySize = 0, valueSize = 0;
  if (!IsBoundedText(key, kLobbyKeyMaxBytes, &keySize)) return;
  if (!IsBoundedText(value, kLobbyValueMaxBytes, &valueSize)) return;
  Filter filter;
  filter.kind = Filter::Kind::kString;
  filter.key.assign(key, keySize);
  filter.text.assign(value, valueSize);
  filter.comparison = comparison;
  searches_[user.ToU64()].filters.push_back(std::move(filter));
}

// Excludes no lobby: Matches skips this kind, and RequestList uses it for sorting only.
void UniverseLobbies::AddNearValueFilter(OnlineId user, const char* key, int32_t value) {
  size_t size = 0;
  if (!IsBoundedText(key, kLobbyKeyMaxBytes, &size)) return;
  Filter filter;
  filter.kind = Filter::Kind::kNear;
  filter.key.assign(key, size);
  filter.number = value;
  searches_[user.ToU64()].filters.push_back(std::move(filter));
}

// The last call before a search wins; a count of 0 gives an empty list.
void UniverseLobbies::AddResultCountFilter(OnlineId user, uint32_t count) {
  searches_[user.ToU64()].resultCount = count;
}

// A lobby must pass all filters, so an empty list of filters lets it through.
bool UniverseLobbies::Matches(const Lobby& lobby, const std::vector<Filter>& filters) const {
  for (const Filter& filter : filters) {
    if (filter.kind == Filter::Kind::kNear) continue;
    auto found = lobby.data.find(filter.key);
    // A missing key fails kNotEqual as well, and so does a value that is not an integer under a
    // numerical filter.
    if (found == lobby.data.end()) return false;
    if (filter.kind == Filter::Kind::kString) {
      if (!Compare(found->second, filter.text, filter.comparison)) return false;
      continue;
    }
    const std::optional<int64_t> number = ParseInteger(found->second);
    if (!number || !Compare(*number, filter.number, filter.comparison)) return false;
  }
  return true;
}

PlatformCallHandle UniverseLobbies::RequestList(OnlineId user) {
  Search& search = searches_[user.ToU64()];
  std::vector<const Lobby*> listed;
  for (const auto& [account, lobby] : lobbies_) {
    if (lobby.type == LobbyType::kPublic && Matches(lobby, search.filters)) listed.push_back(&lobby);
  }

  // These pointers lead into search.filters, so the filters may be cleared only after the sort.
  std::vector<const Filter*> near;
  for (const Filter& filter : search.filters) {
    if (filter.kind == Filter::Kind::kNear) near.push_back(&filter);
  }
  if (!near.empty()) {
    // Distance to each near value in turn; a lobby without a numeric value sorts after the rest.
    auto distance = [](const Lobby& lobby, const Filter& filter) -> uint64_t {
      auto found = lobby.data.find(filter.key);
      // The largest value cannot be a real distance, since a 64-bit value and a 32-bit filter
      // value lie less than 2^64 - 1 apart. Lobbies without a number therefore sort last.
      if (found == lobby.data.end()) return std::numeric_limits<uint64_t>::max();
      const std::optional<int64_t> number = ParseInteger(found->second);
      if (!number) return std::numeric_limits<uint64_t>::max();
      // Subtracts the smaller from the larger in unsigned arithmetic, where a signed difference
      // could overflow. For 3 and -2, the -2 becomes 2^64 - 2 and the result wraps to 5.
      return *number > filter.number ? uint64_t(*number) - uint64_t(filter.number)
                                     : uint64_t(filter.number) - uint64_t(*number);
    };
    // The first near filter decides and later ones break ties: distances (1, 95) come before (2,
    // 0). The stable sort leaves full ties oldest first.
    std::stable_sort(listed.begin(), listed.end(), [&](const Lobby* left, const Lobby* right) {
      for (const Filter* filter : near) {
        const uint64_t a = distance(*left, *filter), b = distance(*right, *filter);
        if (a != b) return a < b;
      }
      return false;
    });
  }
  // Cut after sorting, so the nearest lobbies are the ones kept. The posted count is the count
  // after this cut.
  if (listed.size() > search.resultCount) listed.resize(search.resultCount);

  // Ids are kept rather than pointers, because a listed lobby may be removed before its user reads
  // the list.
  search.results.clear();
  for (const Lobby* lobby : listed) search.results.push_back(lobby->id);
  search.filters.clear();
  search.resultCount = kLobbySearchDefaultCount;

  const PlatformCallHandle handle = context_.NewCallHandle();
  LobbyMatchListResult result;
  result.lobbiesMatching = static_cast<uint32_t>(search.results.size());
  context_.Post(user, UniverseItem::CallResult(handle, result));
  return handle;
}

OnlineId UniverseLobbies::ListedByIndex(OnlineId user, uint32_t index) const {
  auto found = searches_.find(user.ToU64());
  if (found == searches_.end() || index >= found->second.results.size()) return OnlineId{};
  return found->second.results[index];
}

bool UniverseLobbies::SendChat(OnlineId user, OnlineId lobbyId, const void* data, uint32_t size) {
  Lobby* lobby = Find(lobbyId);
  if (lobby == nullptr || data == nullptr || size == 0 || size > kLobbyChatMaxBytes ||
      !IsMember(*lobby, user)) {
    return false;
  }
  ChatLine line;
  line.sender = user;
  line.type = ChatEntryType::kChatMessage;
  line.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  lobby->chat.push_back(std::move(line));
  // Dropping the oldest line raises firstChatIndex by one, so the remaining lines keep their
  // indices.
  if (lobby->chat.size() > kLobbyChatLogEntries) {
    lobby->chat.pop_front();
    ++lobby->firstChatIndex;
  }
  LobbyChatMessage message;
  message.lobby = lobby->id;
  message.sender = user;
  message.entryType = ChatEntryType::kChatMessage;
  // After 1025 messages the log holds 1024 lines and firstChatIndex is 1, so the newest has index
  // 1 + 1024 - 1 = 1024.
  message.entryIndex = lobby->firstChatIndex + static_cast<uint32_t>(lobby->chat.size()) - 1;
  PostToMembers(*lobby, UniverseItem::Callback(message));
  return true;
}

uint32_t UniverseLobbies::ChatEntry(OnlineId user, OnlineId lobbyId, uint32_t index, OnlineId* sender,
                                    void* data, uint32_t capacity, ChatEntryType* type) const {
  const Lobby* lobby = Find(lobbyId);
  // The test against firstChatIndex comes first, as the unsigned subtraction after it would wrap
  // for a line already dropped.
  if (lobby == nullptr || !IsMember(*lobby, user) || index < lobby->firstChatIndex ||
      index - lobby->firstChatIndex >= lobby->chat.size()) {
    if (type != nullptr) *type = ChatEntryType::kInvalid;
    return 0;
  }
  const ChatLine& line = lobby->chat[index - lobby->firstChatIndex];
  if (sender != nullptr) *sender = line.sender;
  if (type != nullptr) *type = line.type;
  // Without a buffer the sender and type are still filled in, so a return of 0 alone does not mean
  // a missing entry; kInvalid in `type` does.
  if (data == nullptr) return 0;
  // A message longer than the buffer is cut to its capacity, and the return value is the number of
  // bytes copied, not the full size.
  const auto copied = static_cast<uint32_t>(std::min<size_t>(capacity, line.bytes.size()));
  std::memcpy(data, line.bytes.data(), copied);
  return copied;
}

// Only records the permission; `to` is not told. Inviting the same user twice leaves one
// invitation, which Enter spends.
bool UniverseLobbies::Invite(OnlineId from, OnlineId lobbyId, OnlineId to) {
  Lobby* lobby = Find(lobbyId);
  if (lobby == nullptr || !IsMember(*lobby, from) || !to.IsValid()) return false;
  lobby->invited.insert(to.ToU64());
  return true;
}

bool UniverseLobbies::RaiseJoinRequest(OnlineId from, OnlineId lobbyId, OnlineId to) {
  // Inviting first means that `to` may already enter when the request arrives, and a refused
  // invitation posts nothing.
  if (!Invite(from, lobbyId, to)) return false;
  LobbyJoinRequested request;
  request.lobby = lobbyId;
  request.friendId = from;
  context_.Post(to, UniverseItem::Callback(request));
  return true;
}

}  // namespace qv
