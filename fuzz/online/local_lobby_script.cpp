// Runs a script of lobby and peer-to-peer calls, read from the input bytes, on a local universe
// with three users (two signed in, one not) and a clock the script moves. Every text, size,
// index, type and comparison comes from the input, as it would from a remote client.
//
// Input: a sequence of operations; each starts with an opcode byte, then its arguments (user and
// lobby picks are single bytes; texts are a length byte and that many bytes).
//
// Properties: nothing crashes; an owner is always a member and a lobby never has more members
// than it had room for when they entered; copied texts are terminated inside the caller's buffer
// and never cut a UTF-8 character; chat copies and packet reads never write past the capacity;
// a read larger than the buffer stores nothing and is counted as dropped.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/online/local/universe/LocalUniverse.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using namespace qv;
using fuzz::Check;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Int() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    return static_cast<int32_t>(value);
  }
  std::string Text() {
    const size_t length = Byte();
    std::string text;
    while (text.size() < length && !Done()) text.push_back(static_cast<char>(Byte()));
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A text stands alone when it is empty or starts a character (not a UTF-8 continuation byte
// where the original had more).
bool IsWholeCharacters(const std::string& copy, const std::string& original) {
  if (original.compare(0, copy.size(), copy) != 0) return false;
  if (copy.size() == original.size()) return true;
  return (static_cast<unsigned char>(original[copy.size()]) & 0xC0) != 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  LocalUniverseConfig config;
  config.seed = 7;
  LocalUniverse universe(config);
  uint32_t now = 0;
  universe.SetClock([&now] { return now; });
  const OnlineId users[3] = {universe.CreateUser("a"), universe.CreateUser("b"), universe.CreateUser("c")};
  universe.SignIn(users[0]);
  universe.SignIn(users[1]);
  std::vector<OnlineId> lobbies;

  auto user = [&] { return users[in.Byte() % 3]; };
  auto lobby = [&]() -> OnlineId {
    const uint8_t pick = in.Byte();
    if (lobbies.empty() || pick >= 0xF0) return OnlineId{pick, (1u << 24) | (8u << 20) | (1u << 18)};
    return lobbies[pick % lobbies.size()];
  };

  for (int steps = 0; !in.Done() && steps < 512; ++steps) {
    const uint8_t op = in.Byte();
    universe.Locked([&](UniverseState& state, auto&) {
      UniverseLobbies& l = state.lobbies;
      UniverseP2P& p = state.p2p;
      switch (op % 20) {
        case 0: {
          const OnlineId who = user();
          const auto type = static_cast<LobbyType>(in.Byte() % 5);
          const OnlineId opened = l.Open(who, type, in.Byte());
          if (opened.IsValid()) lobbies.push_back(opened);
          break;
        }
        case 1: {
          const OnlineId who = user(), id = lobby();
          const uint32_t before = l.MemberCount(id), limit = l.MemberLimit(id);
          l.Enter(who, id);
          Check(l.MemberCount(id) <= std::max(before, limit));
          break;
        }
        case 2:
          l.Leave(user(), lobby());
          break;
        case 3: {
          const OnlineId who = user(), id = lobby();
          const std::string key = in.Text(), value = in.Text();
          l.SetData(who, id, key.c_str(), value.c_str());
          break;
        }
        case 4: {
          const OnlineId id = lobby();
          const std::string key = in.Text();
          const uint32_t capacity = in.Byte() % 16;
          char out[17];
          std::memset(out, 'Z', sizeof out);
          const bool found = l.GetData(id, key.c_str(), out, capacity);
          Check(out[capacity] == 'Z');
          if (capacity > 0) Check(std::memchr(out, '\0', capacity) != nullptr);
          if (found && capacity > 0) {
            char full[8200];
            l.GetData(id, key.c_str(), full, sizeof full);
            Check(IsWholeCharacters(out, full));
          }
          break;
        }
        case 5: {
          const OnlineId id = lobby();
          const uint32_t index = in.Byte() % 4, capacity = in.Byte() % 8 + 1;
          char key[9], value[9];
          std::memset(key, 'Z', sizeof key);
          std::memset(value, 'Z', sizeof value);
          if (l.DataByIndex(id, index, key, capacity, value, capacity)) {
            Check(key[capacity] == 'Z' && value[capacity] == 'Z');
            Check(std::strlen(key) < capacity && std::strlen(value) < capacity);
            char fullKey[300], fullValue[300];
            l.DataByIndex(id, index, fullKey, sizeof fullKey, fullValue, sizeof fullValue);
            if (std::strlen(fullValue) < sizeof fullValue - 1) Check(IsWholeCharacters(value, fullValue));
            Check(IsWholeCharacters(key, fullKey));
          }
          break;
        }
        case 6: {
          const OnlineId who = user();
          const std::string key = in.Text();
          l.AddNumericalFilter(who, key.c_str(), in.Int(), static_cast<LobbyComparison>(in.Byte() % 8 - 2));
          break;
        }
        case 7: {
          const OnlineId who = user();
          const std::string key = in.Text(), value = in.Text();
          l.AddStringFilter(who, key.c_str(), value.c_str(), static_cast<LobbyComparison>(in.Byte() % 8 - 2));
          break;
        }
        case 8: {
          const OnlineId who = user();
          const std::string key = in.Text();
          l.AddNearValueFilter(who, key.c_str(), in.Int());
          break;
        }
        case 9:
          l.AddResultCountFilter(user(), in.Byte());
          break;
        case 10: {
          const OnlineId who = user();
          l.RequestList(who);
          for (uint32_t i = 0; l.ListedByIndex(who, i).IsValid(); ++i)
            Check(l.Exists(l.ListedByIndex(who, i)));
          break;
        }
        case 11: {
          const OnlineId who = user(), id = lobby();
          const std::string text = in.Text();
          l.SendChat(who, id, text.data(), static_cast<uint32_t>(text.size()));
          break;
        }
        case 12: {
          const OnlineId who = user(), id = lobby();
          const uint32_t index = in.Byte(), capacity = in.Byte() % 8;
          uint8_t out[9];
          std::memset(out, 0xAB, sizeof out);
          const uint32_t copied = l.ChatEntry(who, id, index, nullptr, out, capacity, nullptr);
          Check(copied <= capacity && out[capacity] == 0xAB);
          break;
        }
        case 13:
          l.SetMemberLimit(user(), lobby(), in.Byte());
          break;
        case 14: {
          const OnlineId from = user(), to = user();
          const std::string bytes = in.Text();
          const auto type = static_cast<P2PSendType>(in.Byte() % 5);
          const int32_t channel = static_cast<int32_t>(in.Byte() % 4) - 1;
          p.Send(from, to, bytes.data(), static_cast<uint32_t>(bytes.size()), type, channel);
          break;
        }
        case 15: {
          const OnlineId who = user();
          const uint32_t capacity = in.Byte() % 8;
          const int32_t channel = static_cast<int32_t>(in.Byte() % 4) - 1;
          uint8_t out[9];
          std::memset(out, 0xAB, sizeof out);
          uint32_t got = 0;
          const uint64_t droppedBefore = p.OversizeDropped(who);
          if (p.Read(who, out, capacity, &got, nullptr, channel)) {
            Check(out[capacity] == 0xAB);
            Check(p.OversizeDropped(who) == droppedBefore + (got > capacity ? 1 : 0));
            if (got > capacity) Check(capacity == 0 || out[0] == 0xAB);
          }
          break;
        }
        case 16:
          p.Accept(user(), user());
          break;
        case 17:
          p.CloseChannel(user(), user(), static_cast<int32_t>(in.Byte() % 4) - 1);
          break;
        case 18:
          now += static_cast<uint32_t>(in.Byte()) * 100;
          break;
        case 19:
          p.SetKnobs(P2PLinkKnobs{in.Byte() % 101u, in.Byte()});
          break;
      }
      for (const OnlineId& id : lobbies) {
        if (!l.Exists(id)) continue;
        Check(l.MemberCount(id) >= 1);
        bool ownerIsMember = false;
        for (uint32_t i = 0; i < l.MemberCount(id); ++i)
          ownerIsMember |= l.MemberByIndex(id, i).Equals(l.Owner(id));
        Check(ownerIsMember);
      }
    });
    std::vector<UniverseItem> items;
    for (const OnlineId& u : users) universe.TakeItems(u, items);
  }
  return 0;
}
