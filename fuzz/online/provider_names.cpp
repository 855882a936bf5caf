// Persona names chosen by other users, read through the provider's name operations over a
// scripted platform.
//
// Input: the name's bytes (any bytes; the platform hands them over as they are, cut at the first
// zero byte by the reader).
//
// Properties:
// - GetPlayerNameNarrow writes at most 40 bytes: a terminated prefix of the name of at most 39
//   bytes, the whole name when it fits, else cut where no UTF-8 continuation byte follows and
//   within 3 bytes of the limit.
// - GetPlayerName writes at most 31 units and GetLocalPlayerName at most 32: at most 30 units,
//   terminated, no zero unit inside, every high surrogate followed by a low one and every low one
//   preceded by a high one; an ASCII name comes out as its first 30 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/online/provider/PlatformOnlineProvider.h"
#include "tests/online/fakes/ScriptedOnlinePlatform.h"

namespace {

using namespace qv;

void Check(bool condition) {
  if (!condition) std::abort();
}

class NullSink final : public IOnlineEventSink {
 public:
  void PostEvent(OnlineEvent* event) override { delete event; }
  OnlineRequestToken GetCurrentRequest() const override { return {0, 0}; }
  void FinishRequest(OnlineRequestToken) override {}
};

struct Stack {
  Stack() : provider(sink, platform) { Check(provider.Initialize(27015, nullptr)); }
  NullSink sink;
  ScriptedOnlinePlatform platform;
  CPlatformOnlineProvider provider;
};

const OnlineId kOther{42, (1u << 24) | (1u << 20) | 1u};

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A wide name in a buffer of `capacity` units (with `slack` sentinel units after it).
void CheckWide(const char16_t* name, size_t capacity, size_t slack, const std::string& narrow) {
  for (size_t i = capacity; i < capacity + slack; ++i) Check(name[i] == u'#');
  size_t length = 0;
  while (length < capacity && name[length] != 0) ++length;
  Check(length < capacity && length <= 30);
  for (size_t i = 0; i < length; ++i) {
    if (IsHigh(name[i])) Check(i + 1 < length && IsLow(name[i + 1]));
    if (IsLow(name[i])) Check(i > 0 && IsHigh(name[i - 1]));
  }
  bool ascii = true;
  for (unsigned char c : narrow) ascii = ascii && c < 0x80;
  if (ascii) {
    const size_t expected = narrow.size() < 30 ? narrow.size() : 30;
    Check(length == expected);
    for (size_t i = 0; i < length; ++i) Check(name[i] == static_cast<char16_t>(narrow[i]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  static Stack* stack = new Stack;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string visible = raw.substr(0, std::strlen(raw.c_str()));
  {
    auto lock = stack->platform.Lock();
    stack->platform.friendNames[kOther.ToU64()] = raw;
    stack->platform.personaName = raw;
  }
  const OnlinePlayerId player = OnlinePlayerId::ForPlatformUser(kOther);

  char narrow[40 + 8];
  std::memset(narrow, '#', sizeof(narrow));
  Check(stack->provider.GetPlayerNameNarrow(&player, narrow));
  for (size_t i = 40; i < sizeof(narrow); ++i) Check(narrow[i] == '#');
  const size_t length = strnlen(narrow, 40);
  Check(length <= 39);
  Check(std::memcmp(narrow, visible.data(), length) == 0);
  if (visible.size() <= 39) {
    Check(length == visible.size());
  } else {
    Check(length >= 36);
    Check((static_cast<unsigned char>(visible[length]) & 0xC0) != 0x80);
  }

  char16_t wide[31 + 4];
  std::fill(std::begin(wide), std::end(wide), u'#');
  Check(stack->provider.GetPlayerName(0, &player, wide));
  CheckWide(wide, 31, 4, visible);

  char16_t local[32 + 4];
  std::fill(std::begin(local), std::end(local), u'#');
  Check(stack->provider.GetLocalPlayerName(0, local));
  CheckWide(local, 32, 4, visible);
  return 0;
}
